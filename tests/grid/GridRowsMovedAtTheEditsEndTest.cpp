// The program's handlers reached as an open edit ends (the editor's exit) may take rows away or add
// some. A step that adds, moves or takes rows ends the edit first and reads its places afterwards,
// or it would write past the last row or into another row. The Enter advance that appends a row,
// under an exit handler that removes a row: every row that stands keeps its texts, and the new row
// comes empty at the end, above the footer rows. Rows hidden or shown again as the edit ends: none
// is lost, and each keeps its marks.
#include "grid/ExGrid.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

std::vector<QString> column(const TExStringGrid& g, int c) {
    std::vector<QString> out;
    for (int r = 0; r < g.RowCount(); ++r) out.push_back(g.Cells(c, r));
    return out;
}

}  // namespace

TEST(GridRowsMovedAtTheEditsEnd, TheEnterAdvanceAppendsAfterAnExitHandlerTookARowAway) {
    // Fixed footer rows put the new row in by InsertRows; none grows the count.
    for (const int footers : {0, 1}) {
        SCOPED_TRACE(footers);
        QWidget form;
        form.resize(520, 320);
        auto* g = new TExStringGrid(&form);
        g->setGeometry(0, 0, 480, 280);
        g->SetColCount(3);
        g->SetRowCount(6);
        g->SetFixedFooters(footers);
        plat::TGridOptions o = g->Options();
        o.include(plat::goEditing);
        g->SetOptions(o);
        g->Navigation().SetAdvanceOnEnter(true);
        g->Navigation().SetAdvanceInsert(true);
        for (int r = 1; r < 6; ++r) g->SetCells(1, r, QStringLiteral("r%1").arg(r));
        form.show();
        form.activateWindow();
        ASSERT_TRUE(testing_support::waitForWindowActive(&form));
        // The last row above the footers, its second column.
        const int last = 5 - footers;
        g->FocusCell(2, last);
        g->viewport()->setFocus();
        QTest::keyClick(g->viewport(), Qt::Key_F2);
        QApplication::processEvents();
        auto* editor = g->NormalEdit();
        ASSERT_TRUE(editor && editor->hasFocus());
        int exits = 0;
        editor->OnExit = [&](QObject*) {
            if (exits++ == 0) g->RemoveRows(1, 1);
        };
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        ASSERT_EQ(exits, 1);
        // Row 1 went and the rest moved up; a new empty row came in above the footer rows.
        std::vector<QString> names{"", "r2", "r3", "r4", "r5"};
        names.insert(names.begin() + (5 - footers), "");
        EXPECT_EQ(column(*g, 1), names);
        editor->OnExit = nullptr;
    }
}

namespace {

// A grid of 8 rows (one fixed) whose second column names each row; editAt opens an edit whose
// editor's first exit runs `reshape`.
struct EditedGrid {
    QWidget form;
    TExStringGrid* g = nullptr;
    int exits = 0;

    void build() {
        form.resize(520, 320);
        g = new TExStringGrid(&form);
        g->setGeometry(0, 0, 480, 280);
        g->SetColCount(3);
        g->SetRowCount(8);
        plat::TGridOptions o = g->Options();
        o.include(plat::goEditing);
        g->SetOptions(o);
        for (int r = 1; r < 8; ++r) g->SetCells(1, r, QStringLiteral("r%1").arg(r));
        form.show();
        form.activateWindow();
        ASSERT_TRUE(testing_support::waitForWindowActive(&form));
    }
    void editAt(int row, const std::function<void(TExStringGrid&)>& reshape) {
        g->FocusCell(2, row);
        g->viewport()->setFocus();
        QTest::keyClick(g->viewport(), Qt::Key_F2);
        QApplication::processEvents();
        auto* editor = g->NormalEdit();
        ASSERT_TRUE(editor && editor->hasFocus());
        QTest::keyClicks(editor, "typed");
        exits = 0;
        editor->OnExit = [this, reshape](QObject*) {
            if (exits++ == 0) reshape(*g);
        };
    }
    // Every row's name, the hidden ones too, in order.
    std::vector<QString> allNames() {
        std::vector<QString> out;
        for (int r = 0; r < g->TotalRowCount(); ++r) out.push_back(g->AllCells(1, r));
        return out;
    }
};

const struct Reshape {
    const char* name;
    std::function<void(TExStringGrid&)> run;
} kReshapes[] = {
    {"RemoveRow1", [](TExStringGrid& g) { g.RemoveRows(1, 1); }},
    {"InsertAt1", [](TExStringGrid& g) { g.InsertRows(1, 1); }},
};

}  // namespace

// Rows shown again go back in, the edit's end reaching a handler that takes a row away or adds one:
// none is lost.
TEST(GridRowsMovedAtTheEditsEnd, HiddenRowsComeBackWholeAfterAnExitHandlerReshapedTheGrid) {
    const struct Unhide {
        const char* name;
        std::function<void(TExStringGrid&)> run;
        // The row asked for by its place names another row once the handler moved the rows: it
        // stays hidden, and comes back with the rest.
        int stayHidden;
    } unhides[] = {
        {"UnHideRow", [](TExStringGrid& g) { g.UnHideRow(3); }, 1},
        {"UnHideRowsAll", [](TExStringGrid& g) { g.UnHideRowsAll(); }, 0},
    };
    for (const Unhide& unhide : unhides)
        for (const Reshape& reshape : kReshapes) {
            SCOPED_TRACE(testing::Message() << unhide.name << ", " << reshape.name);
            EditedGrid e;
            ASSERT_NO_FATAL_FAILURE(e.build());
            e.g->SetRowModified(3, true);
            e.g->HideRow(3);
            ASSERT_EQ(e.g->NumHiddenRows(), 1);
            ASSERT_NO_FATAL_FAILURE(e.editAt(5, reshape.run));
            std::vector<QString> names = e.allNames();
            unhide.run(*e.g);
            QApplication::processEvents();
            EXPECT_EQ(e.exits, 1);
            EXPECT_EQ(e.g->NumHiddenRows(), unhide.stayHidden);
            e.g->UnHideRowsAll();
            EXPECT_EQ(e.g->NumHiddenRows(), 0);
            // What stands is what stood, less the row the handler took or with the one it added.
            std::vector<QString> now = e.allNames(), expected = names;
            if (reshape.name == std::string("RemoveRow1"))
                expected.erase(expected.begin() + 1);
            else
                expected.insert(expected.begin() + 1, QString());
            std::sort(now.begin(), now.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(now, expected);
            // The hidden row came back marked. The edited row's own mark comes from the edit's end.
            for (int r = 0; r < e.g->RowCount(); ++r)
                if (e.g->Cells(1, r) != "r6") EXPECT_EQ(e.g->GetRowModified(r), e.g->Cells(1, r) == "r3") << "row " << r;
        }
}

// Rows hidden as the edit's end reaches a handler that takes a row away or adds one: every row keeps
// its marks, shown or hidden and shown again.
TEST(GridRowsMovedAtTheEditsEnd, HiddenRowsKeepTheirMarksAfterAnExitHandlerReshapedTheGrid) {
    const struct Hide {
        const char* name;
        std::function<void(TExStringGrid&)> run;
    } hides[] = {
        {"HideRows", [](TExStringGrid& g) { g.HideRows(3, 4); }},
        {"HideRowsEx", [](TExStringGrid& g) { g.HideRowsEx(3, 4); }},
        {"HideRowList", [](TExStringGrid& g) { g.HideRowList({3, 4}); }},
    };
    for (const Hide& hide : hides)
        for (const Reshape& reshape : kReshapes) {
            SCOPED_TRACE(testing::Message() << hide.name << ", " << reshape.name);
            EditedGrid e;
            ASSERT_NO_FATAL_FAILURE(e.build());
            // Rows 2 to 5 modified, rows 3 and 5 disabled, each named by its text.
            std::map<QString, std::pair<bool, bool>> marks;
            for (int r = 1; r < 8; ++r) {
                const bool modified = r >= 2 && r <= 5, enabled = r != 3 && r != 5;
                e.g->SetRowModified(r, modified);
                e.g->SetRowEnabled(r, enabled);
                marks[e.g->Cells(1, r)] = {modified, enabled};
            }
            ASSERT_NO_FATAL_FAILURE(e.editAt(6, reshape.run));
            // The edited row's own modified mark comes from the edit's end: not compared.
            marks.erase("r6");
            const auto check = [&](const char* when) {
                for (int r = 1; r < e.g->RowCount(); ++r) {
                    const QString name = e.g->Cells(1, r);
                    const auto at = marks.find(name);
                    const std::pair<bool, bool> want = at == marks.end() ? std::pair{false, true} : at->second;
                    if (name != "r6") EXPECT_EQ(e.g->GetRowModified(r), want.first) << when << ", row " << r;
                    EXPECT_EQ(e.g->GetRowEnabled(r), want.second) << when << ", row " << r;
                }
            };
            hide.run(*e.g);
            QApplication::processEvents();
            EXPECT_EQ(e.exits, 1);
            check("hidden");
            e.g->UnHideRowsAll();
            QApplication::processEvents();
            EXPECT_EQ(e.g->NumHiddenRows(), 0);
            check("shown again");
        }
}
