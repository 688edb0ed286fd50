// An explicit check of the grid's cells through a cell checker: every cell the user sees is
// checked, hidden columns or not; and a check stops, touching nothing of the grid again, when the
// program's code it calls (a move handler while the cursor visits the cells, or the checker itself)
// frees the grid. AddressSanitizer watches the runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <functional>
#include <string>

#include "controls/ExStringGridCheck.h"
#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"

namespace {

// A check with the base checker takes earlier marks off every cell it reaches.
TEST(CellCheck, ACheckReachesEveryShownColumnWithAColumnHidden) {
    const struct {
        const char* name;
        std::function<bool(TExStringGrid&)> check;
    } checks[] = {
        {"CheckGrid", [](TExStringGrid& g) { return g.CheckGrid(false); }},
        {"CheckRow", [](TExStringGrid& g) { return g.CheckRow(false, 1); }},
    };
    for (const auto& check : checks) {
        SCOPED_TRACE(check.name);
        TExStringGrid g;
        g.SetColCount(6);
        g.SetRowCount(3);
        for (int c = 1; c < 6; ++c) g.SetCells(c, 1, QStringLiteral("<e>v%1</e>").arg(c));
        g.HideColumn(2);
        TExStringGridCheck base;
        base.UseCorrect = true;
        g.SetCellChecker(&base);
        EXPECT_TRUE(check.check(g));
        // Every shown column, by the real column under it.
        for (int d = 1; d < g.ColCount(); ++d) {
            const int real = g.RealColIndex(d);
            EXPECT_EQ(g.GridCells(real, 1), QStringLiteral("v%1").arg(real)) << "shown column " << d;
        }
        g.SetCellChecker(nullptr);
    }
}

// The checker frees the grid from one of its hooks (the program's code: a message shown from it may
// close the window that holds the grid), or does nothing but count what it is asked.
class FreeingChecker : public TExStringGridCheck {
public:
    enum Where { Nowhere, InStart, InCorrect, InMark, InStop };
    Where where = Nowhere;
    QPointer<TExStringGrid> grid;
    QPoint goneAt{-1, -1};      // the cell being checked when the grid went
    int otherCellsAfter = 0;    // cell hooks for other cells once the grid was gone
    int startsAfter = 0;

    void cellHook(Where at, int32_t ACol, int32_t ARow) {
        if (!grid) {
            if (QPoint(ACol, ARow) != goneAt) ++otherCellsAfter;
            return;
        }
        if (at == where) {
            goneAt = QPoint(ACol, ARow);
            delete grid.data();
        }
    }
    void StartCheck() override {
        if (!grid) ++startsAfter;
        else if (where == InStart) delete grid.data();
    }
    void StopCheck() override {
        if (grid && where == InStop) delete grid.data();
    }
    QString Correct(int32_t ACol, int32_t ARow, const QString& s) override {
        cellHook(InCorrect, ACol, ARow);
        return s;
    }
    QString MarkError(int32_t ACol, int32_t ARow, const QString& s) override {
        cellHook(InMark, ACol, ARow);
        return s;
    }
};

struct FreeCase {
    const char* name;
    FreeingChecker::Where where;  // Nowhere: the move handler frees the grid
};

class CellCheckFreed : public testing::TestWithParam<FreeCase> {};

TEST_P(CellCheckFreed, TheCheckStopsAndTouchesNothingOfTheGrid) {
    const FreeCase& c = GetParam();
    QWidget form;
    form.resize(400, 300);
    auto* raw = new TExStringGrid(&form);
    raw->setGeometry(0, 0, 380, 280);
    raw->SetColCount(4);
    raw->SetRowCount(5);
    for (int r = 1; r < 5; ++r)
        for (int col = 1; col < 4; ++col) raw->SetCells(col, r, QStringLiteral("x"));
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    QPointer<TExStringGrid> g(raw);

    FreeingChecker checker;
    checker.grid = g;
    checker.UseCorrect = true;
    checker.UseMarkError = true;
    checker.where = c.where;
    const bool byMoveHandler = c.where == FreeingChecker::Nowhere;
    checker.GotoCell = byMoveHandler;
    if (byMoveHandler) {
        // The cursor starts at (1, 1): the move to the second checked cell frees the grid.
        raw->OnSelectCell = [g](QObject*, int ACol, int ARow, bool&) {
            if ((ACol != 1 || ARow != 1) && g) delete g.data();
        };
    }
    raw->SetCellChecker(&checker);
    (void)raw->CheckGrid(false);
    EXPECT_TRUE(g.isNull());
    // A move handler frees the grid before its cell is checked: no cell hook may follow at all.
    EXPECT_EQ(checker.otherCellsAfter, 0) << "the check went on over other cells after the grid went";
    EXPECT_EQ(checker.startsAfter, 0);
    if (g) delete g.data();
}

INSTANTIATE_TEST_SUITE_P(
    Moments, CellCheckFreed,
    testing::Values(FreeCase{"MoveHandlerWhileTheCursorVisitsTheCells", FreeingChecker::Nowhere},
                    FreeCase{"CheckerAtStart", FreeingChecker::InStart},
                    FreeCase{"CheckerCorrecting", FreeingChecker::InCorrect},
                    FreeCase{"CheckerMarking", FreeingChecker::InMark},
                    FreeCase{"CheckerAtStop", FreeingChecker::InStop}),
    [](const testing::TestParamInfo<FreeCase>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// The checker's hooks also run when an edit of a cell is validated (AutoCorrect, AutoMarkError);
// one that frees the grid there (a message from it closes the window) ends the validation: nothing
// of the grid is touched again (AddressSanitizer watches the run).
class ValidationFreeingChecker : public TExStringGridCheck {
public:
    QPointer<TExStringGrid> grid;
    bool inCorrect = true;
    QString Correct(int32_t, int32_t, const QString& s) override {
        if (inCorrect && grid) delete grid.data();
        return s;
    }
    QString MarkError(int32_t, int32_t, const QString& s) override {
        if (!inCorrect && grid) delete grid.data();
        return s;
    }
};

class CellCheckValidation : public testing::TestWithParam<bool> {};

TEST_P(CellCheckValidation, ACheckerThatFreesTheGridEndsTheValidation) {
    {
        const bool inCorrect = GetParam();
        QWidget form;
        form.resize(520, 320);
        auto* raw = new TExStringGrid(&form);
        raw->setGeometry(0, 0, 480, 280);
        raw->SetColCount(4);
        raw->SetRowCount(6);
        plat::TGridOptions o = raw->Options();
        o.include(plat::goEditing);
        raw->SetOptions(o);
        form.show();
        ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        raw->viewport()->setFocus();
        QPointer<TExStringGrid> g(raw);
        ValidationFreeingChecker checker;
        checker.grid = g;
        checker.inCorrect = inCorrect;
        checker.AutoCorrect = inCorrect;
        checker.AutoMarkError = !inCorrect;
        raw->SetCellChecker(&checker);
        raw->SetCol(2);
        raw->SetRow(2);
        for (const char c : {'a', 'b'}) QTest::keyClick(QApplication::focusWidget(), c);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_TRUE(g.isNull());
        if (g) delete g.data();
    }
}

INSTANTIATE_TEST_SUITE_P(Hooks, CellCheckValidation, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return std::string(i.param ? "AutoCorrect" : "AutoMarkError"); });

}  // namespace
