// The program's handlers reached as an open edit ends (the editor's exit) may take rows away or add
// some. A step that adds, moves or takes rows ends the edit first and reads its places afterwards,
// or it would write past the last row or into another row. The Enter advance that appends a row,
// under an exit handler that removes a row: every row that stands keeps its texts, and the new row
// comes empty at the end, above the footer rows.
#include "grid/ExGrid.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>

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
