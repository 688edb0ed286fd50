#pragma once
// A shown grid scrolled to its bottom-right edge, resized by the program or through a layout, as a
// user's resize of its window runs it. A larger size leaves room beyond the last row and column, and
// the layout the resize runs scrolls the grid back (a smaller one scrolls nothing). The scroll notice
// (OnTopLeftChanged) is the program's code: here it may free the grid. Qt goes on with the grid after
// the resize event, so the notice comes once Qt is done: not inside the resize call, once, with the
// top-left as it then stands. The sanitizers watch the freeing cases.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

namespace testing_support {

struct ResizeNoticeCase {
    const char* name;
    bool byWindow;  // the window is resized and its layout places the grid; else the grid itself
    int width, height;  // the new size of what is resized
    bool scrolls;  // the resize leaves room beyond the edge, so the layout scrolls the grid back
    bool frees;    // the notice frees the grid
};

inline const ResizeNoticeCase kResizeNoticeCases[] = {
    {"the program makes it larger, the notice frees it", false, 640, 520, true, true},
    {"the program makes it larger", false, 640, 520, true, false},
    {"the program makes it smaller", false, 200, 120, false, false},
    {"its window made larger, the notice frees it", true, 660, 540, true, true},
    {"its window made larger", true, 660, 540, true, false},
    {"its window made smaller", true, 220, 140, false, false},
};

// A shown window holding a grid of 12 columns and 40 rows, 320 x 220, alone or above another
// widget in a layout (which goes on to what follows the grid after the grid's resize).
template <class Grid>
std::unique_ptr<QWidget> shownGridWindow(QPointer<Grid>& grid, bool ByWindow) {
    auto window = std::make_unique<QWidget>();
    grid = new Grid(window.get());
    if (ByWindow) {
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(grid);
        auto* below = new QWidget(window.get());
        below->setFixedHeight(20);
        layout->addWidget(below);
    }
    grid->SetColCount(12);
    grid->SetRowCount(40);
    grid->SetDefaultColWidth(64);
    grid->SetDefaultRowHeight(24);
    window->resize(320, 220);
    grid->resize(320, 220);
    window->show();
    QApplication::processEvents();
    return window;
}

template <class Grid>
void resizeAtTheEdge(const ResizeNoticeCase& c) {
    SCOPED_TRACE(c.name);
    QPointer<Grid> grid;
    auto window = shownGridWindow(grid, c.byWindow);
    // Both writes stop at the last place that still fills the grid.
    grid->SetTopRow(grid->RowCount() - 1);
    grid->SetLeftCol(grid->ColCount() - 1);
    QApplication::processEvents();
    const int top = grid->TopRow(), left = grid->LeftCol();
    ASSERT_GT(top, grid->FixedRows()) << "the grid never scrolled: the case shows nothing";
    ASSERT_GT(left, grid->FixedCols()) << "the grid never scrolled: the case shows nothing";

    int notices = 0;
    int seenTop = -1, seenLeft = -1;
    bool resizing = false, insideResize = false;
    grid->OnTopLeftChanged = [&](QObject*) {
        ++notices;
        insideResize = insideResize || resizing;
        seenTop = grid->TopRow();
        seenLeft = grid->LeftCol();
        if (c.frees) delete grid.data();
    };
    resizing = true;
    if (c.byWindow)
        window->resize(c.width, c.height);
    else
        grid->resize(c.width, c.height);
    resizing = false;
    for (int i = 0; i < 4; ++i) QApplication::processEvents();

    EXPECT_FALSE(insideResize) << "the scroll notice ran inside the resize, where Qt still goes on with the grid";
    if (!c.scrolls) {
        EXPECT_EQ(notices, 0) << "a resize that leaves no room scrolled the grid";
        ASSERT_TRUE(grid);
        EXPECT_EQ(grid->TopRow(), top);
        EXPECT_EQ(grid->LeftCol(), left);
        return;
    }
    EXPECT_EQ(notices, 1) << "the scroll the resize made is told once";
    if (c.frees) {
        EXPECT_TRUE(grid.isNull()) << "the notice that frees the grid never came";
        return;
    }
    ASSERT_TRUE(grid);
    EXPECT_LT(grid->TopRow(), top) << "the larger grid did not scroll back";
    EXPECT_EQ(seenTop, grid->TopRow()) << "the notice told a top row the grid no longer has";
    EXPECT_EQ(seenLeft, grid->LeftCol()) << "the notice told a left column the grid no longer has";
    grid->OnTopLeftChanged = nullptr;
}

// The same grid at its bottom edge made smaller: the scroll position stays, and the vertical bar,
// whose span grew, moves its thumb. Writing the bars may reach the program's code (here a
// descendant's step after the bars' position is written), which may free the grid, so the bars are
// written once Qt is done with the grid too: the step runs, not inside the resize call, and the
// thumb then stands where the grid's position puts it.
struct ResizeBarCase {
    const char* name;
    bool byWindow;
    bool frees;  // the descendant's step frees the grid
};

inline const ResizeBarCase kResizeBarCases[] = {
    {"the program makes it smaller", false, false},
    {"the program makes it smaller, the bars' step frees it", false, true},
    {"its window made smaller", true, false},
    {"its window made smaller, the bars' step frees it", true, true},
};

template <class Base>
class BarStepGrid : public Base {
public:
    using Base::Base;
    std::function<void()> onBars;

protected:
    void UpdateScrollPos() override {
        Base::UpdateScrollPos();
        if (onBars) onBars();
    }
};

template <class Base>
void barOfASmallerGrid(const ResizeBarCase& c) {
    using Grid = BarStepGrid<Base>;
    SCOPED_TRACE(c.name);
    QPointer<Grid> grid;
    auto window = shownGridWindow(grid, c.byWindow);
    grid->SetTopRow(grid->RowCount() - 1);
    QApplication::processEvents();
    const int top = grid->TopRow();
    ASSERT_GT(top, grid->FixedRows()) << "the grid never scrolled: the case shows nothing";
    QScrollBar* bar = grid->verticalScrollBar();
    const int before = bar->value();

    int steps = 0;
    bool resizing = false, insideResize = false;
    grid->onBars = [&] {
        ++steps;
        insideResize = insideResize || resizing;
        if (c.frees) delete grid.data();
    };
    resizing = true;
    if (c.byWindow)
        window->resize(220, 140);
    else
        grid->resize(200, 120);
    resizing = false;
    for (int i = 0; i < 4; ++i) QApplication::processEvents();

    EXPECT_FALSE(insideResize) << "the bars were written inside the resize, where Qt still goes on with the grid";
    if (c.frees) {
        EXPECT_EQ(steps, 1) << "the step ran on after it freed the grid, or never";
        EXPECT_TRUE(grid.isNull()) << "the step that frees the grid never came";
        return;
    }
    EXPECT_GE(steps, 1) << "the bars the resize moved were never written";
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->TopRow(), top) << "a smaller grid scrolled";
    EXPECT_LT(bar->value(), before) << "the thumb stayed where the shorter span no longer puts it";
    grid->onBars = nullptr;
}

}  // namespace testing_support
