// Columns hidden or shown beside an open edit whose end's handler frees the grid.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"
#include "tests/support/FastTyping.h"

namespace {

QString original(int c, int r) {
    return QStringLiteral("c%1r%2").arg(c).arg(r);
}

}  // namespace

namespace {

struct EditEndRoad {
    const char* name;
    std::function<void(TExStringGrid&)> setup;
    std::function<void(TExStringGrid&)> run;
};

}  // namespace

// A spin editor open in row 3, column 3 while the program hides or shows a column left of it (or
// a range across it); the program's handler of the edit's end frees the grid. The step stops there
// and touches nothing of the grid again (the sanitizers watch).
TEST(ColumnsShownBesideAnEdit, TheStepStopsWhereTheEditsEndFreedTheGrid) {
    const auto hideFirst = [](TExStringGrid& g) { g.HideColumn(1); };
    const EditEndRoad roads[] = {
        {"the hidden column left of it shown", hideFirst, [](TExStringGrid& g) { g.UnHideColumn(1); }},
        {"every hidden column shown", hideFirst, [](TExStringGrid& g) { g.UnHideColumnsAll(); }},
        {"a column left of it hidden", nullptr, [](TExStringGrid& g) { g.HideColumn(1); }},
        {"columns left and right of it hidden", nullptr, [](TExStringGrid& g) { g.HideColumns(1, 6); }},
    };
    for (const EditEndRoad& road : roads) {
        SCOPED_TRACE(road.name);
        QWidget form;
        form.resize(520, 320);
        form.show();
        form.activateWindow();
        ASSERT_TRUE(testing_support::waitForWindowActive(&form));
        auto* g = new TExStringGrid(&form);
        QPointer<TExStringGrid> keep(g);
        g->setGeometry(0, 0, 480, 280);
        g->SetColCount(8);
        g->SetRowCount(8);
        for (int r = 1; r < 8; ++r)
            for (int c = 1; c < 8; ++c) g->SetCells(c, r, original(c, r));
        g->SetOptions(g->Options().include(plat::goEditing));
        int calls = 0;
        const auto free = [&] {
            if (calls++ == 0) delete keep.data();
        };
        g->OnGetEditorType = [](QObject*, int, int, TEditorType& E) { E = edSpinEdit; };
        if (road.setup) road.setup(*g);
        g->show();
        g->SetCol(g->DisplColIndex(3));
        g->SetRow(3);
        g->setFocus();
        testing_support::postTyping(&form, {testing_support::namedKey(Qt::Key_F2), testing_support::charKey(u'7')});
        for (int i = 0; i < 6; ++i) QApplication::processEvents();
        QWidget* f = QApplication::focusWidget();
        ASSERT_TRUE(f && f != g->viewport() && g->isAncestorOf(f)) << "no editor opened";
        g->OnEditingDone = [&](QObject*) { free(); };
        road.run(*g);
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
        if (keep) g->OnEditingDone = nullptr;
        EXPECT_EQ(calls, 1) << "the step did not end the edit";
        EXPECT_TRUE(keep.isNull());
        delete keep.data();
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
    }
}
