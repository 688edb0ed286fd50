// A cell checker's hooks and the handler of the cursor's visit are the program's code: they may
// change the grid without freeing it (remove the row being checked, sort the rows). The text a
// check or an edit writes back belongs to the record it was read from; it never lands in another
// record that now stands at the same shown row.
#include "controls/ExStringGridCheck.h"
#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Upper-cases what it checks; once, at the first cell of row 1, runs the given change.
class ChangingChecker : public TExStringGridCheck {
public:
    enum Where { InCorrect, InMark };
    Where where = InCorrect;
    std::function<void()> change;
    bool done = false;
    void hook(Where at, int32_t ARow) {
        if (at == where && ARow == 1 && !done && change) {
            done = true;
            change();
        }
    }
    QString Correct(int32_t, int32_t ARow, const QString& s) override {
        hook(InCorrect, ARow);
        return s.toUpper();
    }
    QString MarkError(int32_t, int32_t ARow, const QString& s) override {
        hook(InMark, ARow);
        return s;
    }
};

// Column 1 holds "b", "a", "c" in rows 1..3 under a fixed row and a fixed column.
struct Grid {
    QWidget form;
    TExStringGrid* g;
    Grid() : g(new TExStringGrid(&form)) {
        form.resize(420, 300);
        g->setGeometry(0, 0, 400, 280);
        g->SetColCount(2);
        g->SetRowCount(4);
        g->SetCells(1, 1, "b");
        g->SetCells(1, 2, "a");
        g->SetCells(1, 3, "c");
        plat::TGridOptions o = g->Options();
        o.include(plat::goEditing);
        g->SetOptions(o);
        form.show();
        EXPECT_TRUE(testing_support::waitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        g->viewport()->setFocus();
    }
    QStringList column() const {
        QStringList out;
        for (int r = 1; r < g->RowCount(); ++r) out << g->Cells(1, r);
        return out;
    }
};

struct ChangeCase {
    const char* name;
    ChangingChecker::Where where;
    bool sort;  // false: the row being checked is removed
    QStringList records;  // the records left, each by its own letter in any case, in row order
};

const ChangeCase kChanges[] = {
    // "b" went with its row: "a" and "c" are left (checked or not), nobody receives "B".
    {"CorrectRemovesTheCheckedRow", ChangingChecker::InCorrect, false, {"a", "c"}},
    {"MarkRemovesTheCheckedRow", ChangingChecker::InMark, false, {"a", "c"}},
    // The rows sorted under the check: every record keeps its own letter.
    {"CorrectSortsTheRows", ChangingChecker::InCorrect, true, {"a", "b", "c"}},
    {"MarkSortsTheRows", ChangingChecker::InMark, true, {"a", "b", "c"}},
};

void applyChange(TExStringGrid& g, bool sort) {
    if (sort) {
        g.SortSettings().SetColumn(1);
        g.QSort();
    } else {
        g.RemoveRows(1, 1);
    }
}

}  // namespace

TEST(CheckerChangesGrid, AnExplicitCheckWritesNoRecordsTextIntoAnother) {
    for (const ChangeCase& c : kChanges) {
        SCOPED_TRACE(c.name);
        Grid f;
        ChangingChecker checker;
        checker.UseCorrect = true;
        checker.UseMarkError = true;
        checker.where = c.where;
        checker.change = [&] { applyChange(*f.g, c.sort); };
        f.g->SetCellChecker(&checker);
        (void)f.g->CheckCol(false, 1);
        QStringList letters = f.column();
        for (QString& t : letters) t = t.toLower();
        EXPECT_EQ(letters, c.records) << f.column().join(',').toStdString();
        f.g->SetCellChecker(nullptr);
    }
}

// The cursor visits each checked cell (GotoCell); the visit's handler removes the row it arrives
// at the first time. The text read before the visit is not written over the record that moved up.
TEST(CheckerChangesGrid, AVisitHandlerRemovingTheRowLeavesTheNextRecordItsText) {
    Grid f;
    TExStringGridCheck checker;  // the base checker: takes marks off, changes nothing else
    checker.UseCorrect = true;
    checker.GotoCell = true;
    f.g->SetCells(1, 1, "<e>b</e>");
    bool removed = false;
    f.g->OnSelectCell = [&](QObject*, int, int ARow, bool&) {
        if (ARow == 1 && !removed) {
            removed = true;
            f.g->RemoveRows(1, 1);
        }
    };
    f.g->SetCol(0);  // the cursor starts off the checked column
    f.g->SetCellChecker(&checker);
    (void)f.g->CheckCol(false, 1);
    ASSERT_TRUE(removed);
    EXPECT_EQ(f.column(), (QStringList{"a", "c"})) << f.column().join(',').toStdString();
    f.g->SetCellChecker(nullptr);
}

// The same hooks during an edit's validation (AutoCorrect, AutoMarkError): the typed value goes
// into the edited record, or nowhere when that record went; never into the record after it.
TEST(CheckerChangesGrid, AnEditsValidationWritesIntoTheEditedRecordOnly) {
    struct Case {
        const char* name;
        ChangingChecker::Where where;
        bool sort;
        QStringList after;
    } const cases[] = {
        {"CorrectRemovesTheEditedRow", ChangingChecker::InCorrect, false, {"a", "c"}},
        {"MarkRemovesTheEditedRow", ChangingChecker::InMark, false, {"a", "c"}},
        // "b" was edited to "z" (the cell shows the typed text while the edit is open): sorted, its
        // record is the last; "a" and "c" keep theirs.
        {"CorrectSortsTheRows", ChangingChecker::InCorrect, true, {"a", "c", "Z"}},
        {"MarkSortsTheRows", ChangingChecker::InMark, true, {"a", "c", "Z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid f;
        ChangingChecker checker;
        checker.AutoCorrect = true;
        checker.AutoMarkError = true;
        checker.where = c.where;
        checker.change = [&] { applyChange(*f.g, c.sort); };
        f.g->SetCellChecker(&checker);
        f.g->SetCol(1);
        f.g->SetRow(1);
        QTest::keyClick(QApplication::focusWidget(), 'z');
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(f.column(), c.after) << f.column().join(',').toStdString();
        f.g->SetCellChecker(nullptr);
    }
}

// The validation handler removes a row above the edited one: the edited record moves up a row.
// The row's modified mark goes on the edited record, not on the record that now stands at the
// cursor's old place.
TEST(CheckerChangesGrid, TheModifiedMarkGoesOnTheEditedRecord) {
    Grid f;
    f.g->SetRowCount(5);
    f.g->SetCells(1, 4, "d");
    bool removed = false;
    f.g->OnCellValidate = [&](QObject*, int, int, QString&, bool&) {
        if (!removed) {
            removed = true;
            f.g->RemoveRows(1, 1);
        }
    };
    f.g->SetCol(1);
    f.g->SetRow(3);  // "c"
    QTest::keyClick(QApplication::focusWidget(), 'z');
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(removed);
    ASSERT_EQ(f.column(), (QStringList{"a", "z", "d"})) << f.column().join(',').toStdString();
    QStringList marked;
    for (int r = 1; r < f.g->RowCount(); ++r)
        if (f.g->GetRowModified(r)) marked << f.g->Cells(1, r);
    EXPECT_EQ(marked, QStringList{"z"}) << marked.join(',').toStdString();
}

// The checker's Correct hook, asked during an edit's validation, moves or inserts columns (the
// validation handler's column is followed; the hook's must be too). The typed value goes into the
// edited column where it now stands; the column that took its old place keeps its text.
TEST(CheckerChangesGrid, ACorrectHookMovingColumnsLeavesTheOtherColumnAlone) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> change;
    } const cases[] = {
        {"MovesTheEditedColumnRight", [](TExStringGrid& g) { (void)g.MoveColumn(1, 2); }},
        {"InsertsAColumnLeftOfIt", [](TExStringGrid& g) { g.InsertCols(0, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid f;
        f.g->SetColCount(3);
        f.g->SetCells(1, 1, "b");
        f.g->SetCells(2, 1, "other");
        ChangingChecker checker;
        checker.AutoCorrect = true;
        checker.where = ChangingChecker::InCorrect;
        checker.change = [&] { c.change(*f.g); };
        f.g->SetCellChecker(&checker);
        f.g->SetCol(1);
        f.g->SetRow(1);
        QTest::keyClick(QApplication::focusWidget(), 'z');
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(checker.done) << "the hook was not reached";
        QStringList row;
        for (int col = 0; col < f.g->AllColCount(); ++col) row << f.g->GridCells(col, 1);
        EXPECT_TRUE(row.contains("other")) << row.join('|').toStdString();
        EXPECT_TRUE(row.contains("Z")) << row.join('|').toStdString();
        f.g->SetCellChecker(nullptr);
    }
}
