// The pointer moving over a shown grid: hints, sizing with its hint, moved columns and what they
// take along, hot cells, the thin scroll indicators, balloons and cell snapshots.
#include "grid/ExGrid.h"
#include "grid/ExGridGraphics.h"
#include "grid/ExGridLook.h"
#include "grid/ExGridParts.h"
#include "controls/ExGridPopups.h"
#include "platform/CallOut.h"
#include "tests/support/EventWait.h"
#include "tests/support/PointerEventRoads.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Counts only direct children of the grid, each successful cast adding 1, so two windows left
// behind by repeated switching would show as 2.
int balloonWindows(const TExStringGrid& g) {
    int n = 0;
    for (QObject* o : g.children()) n += dynamic_cast<TBalloonWindow*>(o) != nullptr;
    return n;
}

// A shown grid of 8 columns and 10 rows, every normal cell holding "c<real column>r<row>".
struct Fixture {
    // Owns the grid as its child and deletes it at the end. A test may also delete the grid
    // itself: a QObject takes itself out of its parent's list, so nothing is deleted twice, but g
    // then dangles.
    QWidget form;
    TExStringGrid* g;
    // A grid passed in must come from new, because the form becomes its parent and deletes it.
    // Subclasses with hooks or counters are tested this way.
    explicit Fixture(TExStringGrid* grid = nullptr) : g(grid ? grid : new TExStringGrid) {
        g->setParent(&form);
        form.resize(640, 360);
        g->setGeometry(0, 0, 620, 340);
        // The counts come before the texts so that every cell written below exists. The tests rely
        // on the single fixed column and row the grid starts with: normal cells run from column 1
        // to 7 and from row 1 to 9.
        g->SetColCount(8);
        g->SetRowCount(10);
        for (int c = 0; c < 8; ++c) {
            // The loop over rows starts at 1, so row 0 holds the headers H0 to H7, while the fixed
            // column 0 holds texts such as c0r4.
            g->SetCells(c, 0, QStringLiteral("H%1").arg(c));
            for (int r = 1; r < 10; ++r) g->SetCells(c, r, QStringLiteral("c%1r%2").arg(c).arg(r));
        }
        form.show();
        // Positions and grabbed pictures are only meaningful once the window is on screen. It is
        // an EXPECT because the ASSERT macros return from the function, which a constructor does
        // not allow.
        EXPECT_TRUE(testing_support::waitForWindowExposed(&form));
    }
    // Reads the whole set, changes one member and writes it back, so the options a test switched
    // on earlier stay on.
    void setOption(plat::TGridOption o, bool on) {
        plat::TGridOptions opts = g->Options();
        on ? opts.include(o) : opts.exclude(o);
        g->SetOptions(opts);
    }
    // The rectangle is in the coordinates of the viewport, the same ones that move, press and
    // release take. As in any QRect, right() and bottom() name the last pixel inside, hence the +
    // 1 where a test means the pixel beyond.
    QRect rect(int col, int row) const { return g->CellRect(col, row).toQRect(); }
    QWidget* cells() const { return g->viewport(); }
    // Sends the move straight to the viewport, and its handlers have run when this returns, so a
    // test can check the result on the next line. The system's pointer stays where it was. A drag
    // has to pass the held button, or the grid sees a move with nothing pressed.
    void move(QPoint to, Qt::MouseButtons held = Qt::NoButton) {
        // A move event names no button of its own; the buttons that are down go into the argument
        // after it.
        QMouseEvent e(QEvent::MouseMove, QPointF(to), cells()->mapToGlobal(QPointF(to)), Qt::NoButton, held,
                      Qt::NoModifier);
        QApplication::sendEvent(cells(), &e);
    }
    void press(QPoint at) { QTest::mousePress(cells(), Qt::LeftButton, {}, at); }
    void release(QPoint at) { QTest::mouseRelease(cells(), Qt::LeftButton, {}, at); }
    // Asks the grid for the hint directly, without a hint window or a delay. Only the position is
    // filled in beforehand; the grid writes the place and kind of the hint into the same record,
    // which a caller gets through out if it wants it.
    QString hintAt(QPoint at, TExStringGrid::TCellHintInfo* out = nullptr) {
        QString hint;
        TExStringGrid::TCellHintInfo info;
        info.CursorPos = at;
        g->ComputeCellHint(hint, info);
        if (out) *out = info;
        return hint;
    }
    // Collects a row's texts from left to right, so one comparison shows both a wrong text and a
    // wrong column order.
    std::vector<QString> row(int r) const {
        std::vector<QString> v;
        for (int c = 0; c < g->AllColCount(); ++c) v.push_back(g->Cells(c, r));
        return v;
    }
};

}  // namespace

// One cell with markup is asked for its hint under the four combinations of the HTML option and a
// handler; comments and the floating footer follow on the same grid.
TEST(ExGridMouseMove, CellHintsFollowTheOptionsAndTheDialogsHandler) {
    Fixture f;
    f.g->SetHintShowCells(true);
    f.g->SetCells(2, 3, QStringLiteral("<b>12</b>"));
    const QPoint at = f.rect(2, 3).center();
    struct Case {
        const char* name;
        bool html, handler;
        QString expected;
    } cases[] = {
        {"tags removed", false, false, QStringLiteral("12")},
        {"HTMLHint keeps the tags", true, false, QStringLiteral("<b>12</b>")},
        {"handler wins over the text", false, true, QStringLiteral("from the dialog")},
        {"handler wins with HTMLHint", true, true, QStringLiteral("from the dialog")},
    };
    for (const Case& c : cases) {
        f.g->SetHTMLHint(c.html);
        // All cases share one grid, so the handler of an earlier case has to go before a case
        // without one.
        f.g->OnGridHint = nullptr;
        if (c.handler)
            f.g->OnGridHint = [](QObject*, int, int, QString& hint) { hint = QStringLiteral("from the dialog"); };
        TExStringGrid::TCellHintInfo info;
        EXPECT_EQ(f.hintAt(at, &info), c.expected) << c.name;
        // The hint starts level with the top of its cell, wherever in the cell the pointer is.
        EXPECT_EQ(info.HintPos.y(), f.rect(2, 3).top()) << c.name;
        // The HTML window is wanted only for the cell's own marked-up text. A handler's text gets
        // the plain one even with the option on, as in the fourth case.
        EXPECT_EQ(info.HTMLWindow, c.html && !c.handler) << c.name;
    }
    f.g->OnGridHint = nullptr;

    // A comment cell shows its comment at the cell's top-right corner.
    f.g->SetHintShowCells(false);
    // The hints for cell texts were switched off just before, so the text that comes back can only
    // be the comment.
    f.g->AddComment(4, 5, QStringLiteral("checked by the service"));
    TExStringGrid::TCellHintInfo info;
    EXPECT_EQ(f.hintAt(f.rect(4, 5).center(), &info), "checked by the service");
    // right() is the cell's last pixel, so the hint begins on the first pixel beyond it.
    EXPECT_EQ(info.HintPos, QPoint(f.rect(4, 5).right() + 1, f.rect(4, 5).top()));

    // The floating footer's row never asks the dialog.
    std::vector<int> asked;
    // This handler gets the row before the column. The cell asked about below is column 1, row 2,
    // so recording the wrong argument would give 1 instead of 2.
    f.g->OnGridHint = [&](QObject*, int r, int, QString&) { asked.push_back(r); };
    f.g->FloatingFooter().SetFooterStyle(fsFixedLastRow);
    f.g->FloatingFooter().SetVisible(true);
    const int last = f.g->RowCount() - 1;
    const QRect footer = f.rect(1, last);
    // A footer row outside the view has an empty rectangle and no point to ask about; only the
    // ordinary cell is asked then.
    if (!footer.isEmpty()) f.hintAt(footer.center());
    f.hintAt(f.rect(1, 2).center());
    // The list must hold exactly one entry. Had the footer asked as well, its row 9 would stand in
    // front of the 2.
    EXPECT_EQ(asked, std::vector<int>{2});
}

// The same width has to appear in the hint, in the handler's last call and in the column after the
// release.
TEST(ExGridMouseMove, SizingHintShowsTheWidthTheReleaseGives) {
    Fixture f;
    f.setOption(plat::goColSizing, true);
    f.g->SetHintShowSizing(true);
    std::vector<int> sizing;
    // Called during the drag, so the widths are collected and only the last one is compared with
    // the result.
    f.g->OnColumnSizing = [&](QObject*, int col, int w) {
        EXPECT_EQ(col, 2);
        sizing.push_back(w);
    };
    const QRect head = f.rect(2, 0);
    // Pressed a pixel inside the border: the width counts from where the border was taken.
    const QPoint at(head.right() - 1, head.center().y());
    f.press(at);
    // Without a sizing under way the rest would test nothing, so the test stops here.
    ASSERT_EQ(f.g->GridState(), plat::gsColSizing);
    // How far the press was from the border the width describes, negative when inside it. For a
    // cell at 100 with a width of 64, a press at 162 gives 162 - 164 = -2.
    const int pressOfs = at.x() - (head.left() + f.g->ColWidths(2));
    const QPoint to(at.x() + 37, at.y());
    f.move(to, Qt::LeftButton);
    // Taking the offset off again leaves the old width plus the distance dragged: with a width of
    // 64 pressed at 162, the pointer ends at 199 and 199 - 100 + 2 is 101, which is 64 + 37.
    // Without it the column would jump by the offset as soon as the drag began.
    const int expected = to.x() - head.left() - pressOfs;
    EXPECT_EQ(f.g->SizingHint(), QStringLiteral("cw=<b>%1</b>").arg(expected));
    EXPECT_TRUE(f.g->ScrollHintWindow()->isVisible());
    ASSERT_FALSE(sizing.empty());
    EXPECT_EQ(sizing.back(), expected);
    f.release(to);
    EXPECT_EQ(f.g->ColWidths(2), expected);
    EXPECT_TRUE(f.g->SizingHint().isEmpty()) << "the release closes the hint";
    EXPECT_FALSE(f.g->ScrollHintWindow()->isVisible());
}

// The row counterpart of the column's sizing: the offset of the press from the border is kept
// through the drag, so 15 pixels down make the row exactly 15 higher.
TEST(ExGridMouseMove, RowSizingHintShowsTheHeightTheReleaseGives) {
    Fixture f;
    f.setOption(plat::goRowSizing, true);
    f.g->SetHintShowSizing(true);
    const QRect head = f.rect(0, 4);
    // The press is on the header cell's last pixel, in the fixed column, where the grid takes rows
    // by their lower border.
    const QPoint at(head.center().x(), head.bottom());
    f.press(at);
    ASSERT_EQ(f.g->GridState(), plat::gsRowSizing);
    const int pressOfs = at.y() - (head.top() + f.g->RowHeights(4));
    const QPoint to(at.x(), at.y() + 15);
    f.move(to, Qt::LeftButton);
    const int expected = to.y() - head.top() - pressOfs;
    EXPECT_EQ(f.g->SizingHint(), QStringLiteral("rh=<b>%1</b>").arg(expected));
    f.release(to);
    EXPECT_EQ(f.g->RowHeights(4), expected);
}

// Drags row 2 by its header onto row 5 and checks the order, the arrows beside the target and the
// number of reports.
TEST(ExGridMouseMove, RowsDraggedByTheirHeadersMoveOnce) {
    Fixture f;
    f.setOption(plat::goRowMoving, true);
    std::vector<std::pair<int, int>> moved;
    f.g->OnRowMoved = [&](QObject*, int from, int to) { moved.emplace_back(from, to); };
    const QPoint from = f.rect(0, 2).center(), to = f.rect(0, 5).center();
    f.press(from);
    // A first short move gets the drag going before the jump to the target row.
    f.move(QPoint(from.x(), from.y() + 10), Qt::LeftButton);
    f.move(to, Qt::LeftButton);
    EXPECT_EQ(f.g->MoveRowInd(), 5);
    EXPECT_TRUE(f.g->ArrowWindow(arrLeft)->isVisible());
    EXPECT_TRUE(f.g->ArrowWindow(arrRight)->isVisible());
    f.release(to);
    // Row 2 now stands at 5 and rows 3 to 5 have each moved up by one, so place 2 holds what was
    // row 3.
    EXPECT_EQ(f.g->Cells(3, 5), "c3r2");
    EXPECT_EQ(f.g->Cells(3, 2), "c3r3");
    // The pointer moved twice during the drag, but the handler hears one move, with the start and
    // the final place.
    EXPECT_EQ(moved, (std::vector<std::pair<int, int>>{{2, 5}}));

    // The floating footer's row stays last: nothing is dropped onto it.
    f.g->FloatingFooter().SetFooterStyle(fsFixedLastRow);
    f.g->FloatingFooter().SetVisible(true);
    const int last = f.g->RowCount() - 1;
    const QString footer = f.g->Cells(3, last);
    // The call from the program is held to the same rule as the mouse: the footer's text stays and
    // the handler is not called, so the list above keeps its single entry.
    f.g->MoveRow(4, last);
    EXPECT_EQ(f.g->Cells(3, last), footer);
    EXPECT_EQ(moved.size(), 1u);
}

// The handler refuses column 3 only. Column 2 is pressed in the same way first, which shows that
// the press really is on a border.
TEST(ExGridMouseMove, ColumnSizeRefusalKeepsTheBorderNormal) {
    Fixture f;
    f.setOption(plat::goColSizing, true);
    f.g->OnColumnSize = [](QObject*, int col, bool& allow) { allow = col != 3; };
    for (int col : {2, 3}) {
        const QPoint border(f.rect(col, 0).right() - 1, f.rect(col, 0).center().y());
        f.move(border);
        f.press(border);
        EXPECT_EQ(f.g->GridState(), col == 3 ? plat::gsNormal : plat::gsColSizing) << col;
        // The release ends the sizing that column 2 began, so the press on column 3 starts from
        // the normal state.
        f.release(border);
    }
}

// Settings that name a column by its index must go on naming the same column. Moving 2 to 5 shifts
// columns 3, 4 and 5 one to the left, so 5 becomes 4; moving 5 to 2 shifts 2, 3 and 4 to the
// right, so 2 becomes 3.
TEST(ExGridMouseMove, MovedColumnsTakeSortAndIndexColumnsAlong) {
    struct Case {
        const char* name;
        int from, to, before, after;
    } cases[] = {
        {"moved right past it", 2, 5, 5, 4},
        {"moved left past it", 5, 2, 2, 3},
        {"the moved column itself", 2, 5, 2, 5},
        {"left of the move", 2, 5, 1, 1},
        {"right of the move", 2, 5, 6, 6},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh grid, since a move changes the order the next case would start
        // from.
        Fixture f;
        f.g->SortSettings().SetColumn(c.before);
        f.g->SortIndexes().AddIndex(c.before, true);
        // Column 7 lies outside every move in the table. It shows that a second sort index keeps
        // its column and its own direction while the first one is renumbered.
        f.g->SortIndexes().AddIndex(7, false);
        f.g->MoveColumn(c.from, c.to);
        EXPECT_EQ(f.g->SortSettings().Column(), c.after) << c.name;
        EXPECT_EQ(f.g->SortIndexes().SortColumns(0), c.after) << c.name;
        EXPECT_EQ(f.g->SortIndexes().SortColumns(1), 7) << c.name;
        EXPECT_FALSE(f.g->SortIndexes().SortDirections(1)) << c.name << ": the direction stays";
    }
}

// The texts of a hidden row have to be reordered with the shown ones, or the row would come back
// with its cells under the wrong headers.
TEST(ExGridMouseMove, HiddenRowTextsAndSynchronisedGridsFollowAMove) {
    Fixture f;
    f.g->HideRow(3);
    // Column 1 goes to place 4 while row 3 is hidden, so columns 2 to 4 each close up by one place
    // in that row too.
    f.g->MoveColumn(1, 4);
    f.g->UnHideRowsAll();
    const std::vector<QString> moved = {"c0r3", "c2r3", "c3r3", "c4r3", "c1r3", "c5r3", "c6r3", "c7r3"};
    EXPECT_EQ(f.row(3), moved);
    EXPECT_EQ(f.g->Cells(4, 2), "c1r2");

    // Two grids that follow each other's moves move once each.
    Fixture other;
    f.g->SyncGrid().SetGrid(other.g);
    f.g->SyncGrid().SetMoveColumn(true);
    // Each grid now names the other as its partner, so a move passed on could come back and be
    // made again.
    other.g->SyncGrid().SetGrid(f.g);
    other.g->SyncGrid().SetMoveColumn(true);
    f.g->MoveColumn(2, 6);
    // This grid stood at 0, 2, 3, 4, 1, 5, 6, 7 after the first move, so place 2 held column 3,
    // which goes to 6. Passed back and made twice, the move would leave column 4 there. The other
    // grid was still in its first order and moves its column 2.
    EXPECT_EQ(f.g->Cells(6, 5), "c3r5");
    EXPECT_EQ(other.g->Cells(6, 5), "c2r5");
    EXPECT_EQ(other.g->Cells(2, 5), "c3r5");
}

TEST(ExGridMouseMove, ColumnDraggedPastAHiddenColumnMovesAsMoveColumnDoes) {
    // The same move is made once by dragging and once by a call on equal grids, and everything
    // that can be read is compared.
    Fixture byMouse, byCall;
    for (Fixture* f : {&byMouse, &byCall}) {
        f->setOption(plat::goColMoving, true);
        // The order is set while every column still stands in its own place, before one is hidden,
        // so both grids start from the same numbering.
        f->g->SetColumnOrder();
        f->g->HideColumn(3);
    }
    // Display column 2 (real 2) over display column 4 (real 5), past the hidden real column 3.
    const QPoint from = byMouse.rect(2, 0).center();
    const QPoint to = byMouse.rect(4, 0).center();
    byMouse.press(from);
    ASSERT_EQ(byMouse.g->GridState(), plat::gsColMoving);
    byMouse.move(QPoint(from.x() + 10, from.y()), Qt::LeftButton);
    byMouse.move(to, Qt::LeftButton);
    // The target is a display index: the hidden column is not counted in it.
    EXPECT_EQ(byMouse.g->MoveColInd(), 4);
    EXPECT_TRUE(byMouse.g->ArrowWindow(arrDown)->isVisible());
    byMouse.release(to);
    // The call takes the display indexes the drag worked with, 2 and 4, not the real columns 2 and
    // 5.
    byCall.g->MoveColumn(2, 4);
    EXPECT_EQ(byMouse.g->ColumnOrder(), byCall.g->ColumnOrder());
    // Runs over all eight columns, so a hidden flag that travelled to a neighbour during the drag
    // would show.
    for (int c = 0; c < 8; ++c) EXPECT_EQ(byMouse.g->IsHiddenColumn(c), byCall.g->IsHiddenColumn(c)) << c;
    for (int r = 0; r < 10; ++r) EXPECT_EQ(byMouse.row(r), byCall.row(r)) << r;
    // Two grids that both ignored the move would agree in everything above. A fresh fixture
    // supplies the original row to rule that out.
    EXPECT_NE(byMouse.row(1), Fixture().row(1)) << "the column did move";
    EXPECT_FALSE(byMouse.g->ArrowWindow(arrDown)->isVisible()) << "the release takes the arrows away";
}

TEST(ExGridMouseMove, TheHeaderOrAPictureOfTheCellsFollowsTheMove) {
    // The two settings choose between two followers: a button with the header's caption, or a
    // window with a picture of the cells.
    for (bool showCells : {false, true}) {
        Fixture f;
        f.setOption(plat::goColMoving, true);
        f.g->DragDropSettings().SetShowCells(showCells);
        const QPoint from = f.rect(2, 0).center(), to = f.rect(5, 0).center();
        f.press(from);
        // A 2 pixel move is still a click with an unsteady hand. The button may not have been made
        // yet or may exist hidden; both are accepted.
        f.move(QPoint(from.x() + 2, from.y()), Qt::LeftButton);
        EXPECT_TRUE(f.g->MoveButton() == nullptr || !f.g->MoveButton()->isVisible()) << "not before 3 pixels";
        f.move(to, Qt::LeftButton);
        QWidget* follower = showCells ? f.g->MoveForm() : static_cast<QWidget*>(f.g->MoveButton());
        ASSERT_NE(follower, nullptr) << showCells;
        EXPECT_TRUE(follower->isVisible()) << showCells;
        // It keeps the place the press had in the header cell.
        const QPoint pressInCell = from - f.rect(2, 0).topLeft();
        // The follower's corner is the pointer's screen position less the offset of the press
        // within the header. A press 30 pixels into the cell keeps the follower's left edge 30
        // pixels left of the pointer.
        EXPECT_EQ(follower->pos(), f.cells()->mapToGlobal(to) - pressInCell) << showCells;
        if (!showCells) {
            EXPECT_EQ(f.g->MoveButton()->Caption(), "H2");
            EXPECT_EQ(follower->size(), f.rect(2, 0).size());
        }
        f.release(to);
        // The picture's window is gone after the release, while the header button may be kept
        // hidden for the next drag.
        EXPECT_TRUE(f.g->MoveForm() == nullptr) << showCells;
        EXPECT_FALSE(f.g->MoveButton() && f.g->MoveButton()->isVisible()) << showCells;
        EXPECT_EQ(f.g->Cells(5, 1), "c2r1") << showCells;
    }
}

// The header that follows a column's move is painted from the grid's drawing of the header cell,
// whose handlers may free the grid and the header with it: nothing of it runs inside the header's
// paint event (Qt goes on with the header's window after it), whether its window repaints or its
// caption changes; the header cell is still drawn, once Qt is done.
TEST(ExGridMouseMove, TheHeaderFollowingTheMoveCallsNothingOutInItsPaint) {
#if !CONF_CALLOUT_INJECTION
    GTEST_SKIP() << "call outs are counted in the test build only";
#else
    // Each road makes the header draw itself again in a different way: a repaint asked of the
    // window, and a change of what it shows.
    const std::pair<const char*, std::function<void(THeaderDragButton*)>> roads[] = {
        {"its window's repaint", [](THeaderDragButton* b) { b->update(); }},
        {"a new caption", [](THeaderDragButton* b) { b->SetCaption(QStringLiteral("moved")); }},
    };
    for (const auto& [name, go] : roads) {
        SCOPED_TRACE(name);
        Fixture f;
        f.setOption(plat::goColMoving, true);
        f.g->DragDropSettings().SetShowCells(false);
        const QPoint from = f.rect(2, 0).center(), to = f.rect(5, 0).center();
        f.press(from);
        f.move(QPoint(from.x() + 2, from.y()), Qt::LeftButton);
        f.move(to, Qt::LeftButton);
        THeaderDragButton* button = f.g->MoveButton();
        ASSERT_TRUE(button && button->isVisible());
        // The button is a window of its own and has to be on screen before its paint events can be
        // watched.
        ASSERT_TRUE(testing_support::waitForWindowExposed(button));
        int asked = 0;
        // Set only now, so the texts read while the drag was starting are not counted.
        f.g->OnGetDisplText = [&](QObject*, int32_t, int32_t, QString&) { ++asked; };
        // While it is in scope it counts the call outs made during this button's paint events, and
        // it remembers where the first one came from.
        const plat::injection::TCallOutsInside inPaint(button, QEvent::Paint);
        go(button);
        // A repaint asked for with update() waits in the event queue, so the queue has to run
        // before anything can be counted.
        QApplication::processEvents();
        // Without this check a header that was not redrawn at all would pass the next one, with
        // nothing called anywhere.
        EXPECT_GT(asked, 0) << "the header cell was not drawn again";
        EXPECT_EQ(inPaint.Count(), 0) << "called out in the paint at " << inPaint.First();
        // The handler holds a reference to asked, which is destroyed before the fixture. It is
        // removed before the release reads texts again and before the grid is taken down.
        f.g->OnGetDisplText = nullptr;
        f.release(to);
    }
#endif
}

// A move can be refused at the start, for the column, or later, for the place. Either way the
// row's texts must be as before after a full press, drag and release.
TEST(ExGridMouseMove, RefusedMovesLeaveTheColumnsAlone) {
    struct Case {
        const char* name;
        bool refuseStart, refusePlace;
    } cases[] = {{"OnColumnMove refuses", true, false}, {"OnColumnMoving refuses the place", false, true}};
    for (const Case& c : cases) {
        Fixture f;
        f.setOption(plat::goColMoving, true);
        const std::vector<QString> before = f.row(1);
        f.g->OnColumnMove = [&](QObject*, int col, bool& allow) {
            // The question at the start is about the column pressed, not the one the pointer ends
            // on.
            EXPECT_EQ(col, 2);
            allow = !c.refuseStart;
        };
        f.g->OnColumnMoving = [&](QObject*, int, bool& allow) { allow = !c.refusePlace; };
        const QPoint from = f.rect(2, 0).center(), to = f.rect(5, 0).center();
        f.press(from);
        f.move(QPoint(from.x() + 10, from.y()), Qt::LeftButton);
        f.move(to, Qt::LeftButton);
        // A refused start leaves the grid in its normal state, so the moves and the release that
        // follow have nothing to act on.
        if (c.refuseStart) EXPECT_EQ(f.g->GridState(), plat::gsNormal) << c.name;
        // A refused place is only marked as not allowed; it is the release that then drops
        // nothing.
        if (c.refusePlace) EXPECT_FALSE(f.g->MoveAllowed()) << c.name;
        f.release(to);
        EXPECT_EQ(f.row(1), before) << c.name;
    }
}

// Walks the pointer over fixed cells, normal cells and a cell button, checking after each step
// what is hot.
TEST(ExGridMouseMove, HotRowsFixedCellsAndButtons) {
    Fixture f;
    f.g->SetHoverRow(true);
    f.g->SetHoverFixedCells(hfAll);
    f.move(f.rect(0, 4).center());
    EXPECT_EQ(f.g->HoverRowIdx(), 4);
    // Hot cells are told as a point of column and row, with (-1, -1) for none.
    EXPECT_EQ(f.g->HoverFixedCell(), QPoint(0, 4));
    // The hot row follows the pointer onto a normal cell, while the hot fixed cell is given up.
    f.move(f.rect(3, 5).center());
    EXPECT_EQ(f.g->HoverRowIdx(), 5);
    EXPECT_EQ(f.g->HoverFixedCell(), QPoint(-1, -1)) << "a normal cell is not hot";
    f.move(f.rect(3, 0).center());
    EXPECT_EQ(f.g->HoverFixedCell(), QPoint(3, 0));
    QEvent leave(QEvent::Leave);
    // The leave event is what clears the hot marks, since no further move arrives to do it once
    // the pointer is outside.
    QApplication::sendEvent(f.cells(), &leave);
    EXPECT_EQ(f.g->HoverRowIdx(), -1);
    EXPECT_EQ(f.g->HoverFixedCell(), QPoint(-1, -1));

    f.g->AddButton(2, 3, 20, 16, QStringLiteral("..."), 2, 1);
    // Draws the grid at once, so the button's rectangle is asked of a grid that has already
    // painted the button.
    f.g->viewport()->repaint();
    const QRect button = f.g->CellButtonRect(2, 3).toQRect();
    ASSERT_FALSE(button.isEmpty());
    f.move(button.center());
    EXPECT_EQ(f.g->HoverButton(), QPoint(2, 3));
    f.move(QPoint(f.rect(2, 3).right() - 1, f.rect(2, 3).bottom() - 1));
    // Confirms that the point is inside the cell but beside its button; otherwise the next check
    // would prove nothing about the button's edge.
    ASSERT_FALSE(button.contains(QPoint(f.rect(2, 3).right() - 1, f.rect(2, 3).bottom() - 1)));
    EXPECT_EQ(f.g->HoverButton(), QPoint(-1, -1));
}

// Entering and leaving a link must each be reported once, together with the change of the cursor.
TEST(ExGridMouseMove, AnchorsUnderThePointer) {
    Fixture f;
    f.g->SetCells(2, 3, QStringLiteral("<a href=\"pump.htm\">pump</a>"));
    std::vector<QString> events;
    // The row comes before the column here, so cell (2, 3) is told as 3,2.
    f.g->OnAnchorEnter = [&](QObject*, int r, int c, const QString& a) {
        events.push_back(QStringLiteral("enter %1,%2 %3").arg(r).arg(c).arg(a));
    };
    f.g->OnAnchorExit = [&](QObject*, int, int, const QString& a) { events.push_back("exit " + a); };
    const QRect r = f.rect(2, 3);
    f.move(QPoint(r.left() + 8, r.center().y()));
    EXPECT_EQ(f.cells()->cursor().shape(), Qt::PointingHandCursor);
    // A second move within the same link must not report another enter; the list at the end has
    // room for one only.
    f.move(QPoint(r.left() + 10, r.center().y()));
    f.move(f.rect(4, 5).center());
    EXPECT_NE(f.cells()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(events, (std::vector<QString>{"enter 3,2 pump.htm", "exit pump.htm"}));
}

// Starts on a header and drags, with the selection expected to cover full rows or full columns of
// normal cells. The expected rectangles are left, top, right, bottom.
TEST(ExGridMouseMove, DraggingOverRowOrColumnHeadersSelectsThemWhole) {
    struct Case {
        const char* name;
        bool rows;
        int fromCol, fromRow, toCol, toRow;
        plat::TGridRect expected;
    } cases[] = {
        {"rows downwards", true, 0, 2, 0, 5, {1, 2, 7, 5}},
        {"rows upwards", true, 0, 6, 0, 3, {1, 3, 7, 6}},
        {"over the cells the row counts", true, 0, 2, 4, 4, {1, 2, 7, 4}},
        {"columns rightwards", false, 2, 0, 5, 0, {2, 1, 5, 9}},
        {"columns leftwards", false, 5, 0, 3, 0, {3, 1, 5, 9}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.g->MouseActions().SetRowSelect(c.rows);
        // Exactly one of the two modes is on in each case, so a drag along the wrong headers could
        // not select by accident.
        f.g->MouseActions().SetColSelect(!c.rows);
        const QPoint from = f.rect(c.fromCol, c.fromRow).center(), to = f.rect(c.toCol, c.toRow).center();
        f.move(from);
        // The mode is settled by the move alone, before any button is down, and the press then
        // acts on it.
        EXPECT_EQ(f.g->MouseSelectMode(), c.rows ? msRow : msColumn) << c.name;
        f.press(from);
        f.move(to, Qt::LeftButton);
        // The rectangle is in ascending order whatever the direction of the drag: from row 6 up to
        // row 3 it reads 3 to 6, over columns 1 to 7.
        EXPECT_EQ(f.g->Selection(), c.expected) << c.name;
        f.release(to);
    }
}

// One bar serves the cells in turn: it comes and goes with the pointer, and each cell keeps its
// own position.
TEST(ExGridMouseMove, ACellScrollBarIsPlacedWhileThePointerIsOverItsCell) {
    Fixture f;
    // A taller row gives the bar room for its buttons and its track.
    f.g->SetRowHeights(3, 60);
    f.g->AddScrollBar(2, 3, false);
    f.g->SetScrollProp(2, 3, {50, 500});
    f.g->AddScrollBar(4, 3, false);
    f.g->SetScrollProp(4, 3, {500, 100});  // all of it shows: no bar
    std::vector<int> positions;
    f.g->OnScrollCell = [&](QObject*, int, int, int, int, int pos) { positions.push_back(pos); };
    f.move(f.rect(2, 3).center());
    QScrollBar* bar = f.g->CellScrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    const QRect cell = f.rect(2, 3);
    // The bar is 17 pixels wide and ends on the cell's last column of pixels. It leaves one pixel
    // free above and below, hence the height less 2.
    EXPECT_EQ(bar->geometry(), QRect(cell.right() + 1 - 17, cell.top() + 1, 17, cell.height() - 2));
    EXPECT_EQ(bar->maximum(), 500);
    // triggerAction works like a click on the bar, so the grid's handling runs as it would for a
    // user. The page brings 100 and the single step back takes 10 off.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(f.g->GetScrollPosition(2, 3), 100);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(f.g->GetScrollPosition(2, 3), 90);
    EXPECT_EQ(positions, (std::vector<int>{100, 90}));
    f.move(f.rect(4, 3).center());
    EXPECT_FALSE(bar->isVisible());
    f.move(f.rect(2, 3).center());
    EXPECT_TRUE(bar->isVisible());
    // The bar was hidden over another cell in between, so its value has to be restored from what
    // cell (2, 3) kept.
    EXPECT_EQ(bar->value(), 90);
    f.move(f.rect(1, 1).center());
    EXPECT_FALSE(bar->isVisible());
}

// Moves the pointer over the places with a meaning of their own, all on one grid, so each case
// also shows that the mode of the one before is given up.
TEST(ExGridMouseMove, SelectModesAndFixedSizingFollowThePointer) {
    Fixture f;
    f.g->MouseActions().SetAllSelect(true);
    f.g->MouseActions().SetSizeFixedCol(true);
    f.g->SetSelectionRectangle(true);
    f.g->SetSelectionResizer(true);
    f.g->SelectCells(2, 2, 3, 4);
    const QRect corner = f.rect(3, 4);
    // The border's place beside the fixed column. One pixel past it still takes the border and
    // three pixels past it no longer do, as the last two cases show.
    const int fixedBorder = f.g->ColWidths(0) + 1;
    struct Case {
        const char* name;
        QPoint at;
        TMouseSelectMode mode;
        bool sizeFixed;
    } cases[] = {
        {"top-left corner", f.rect(0, 0).center(), msAll, false},
        {"selection's handle", QPoint(corner.right() + 1, corner.bottom() + 1), msResize, false},
        {"a plain cell", f.rect(5, 6).center(), msNormal, false},
        {"at the fixed column's border", QPoint(fixedBorder + 1, f.rect(1, 6).center().y()), msNormal, true},
        {"3 pixels off it", QPoint(fixedBorder + 3, f.rect(1, 6).center().y()), msNormal, false},
    };
    for (const Case& c : cases) {
        f.move(c.at);
        EXPECT_EQ(f.g->MouseSelectMode(), c.mode) << c.name;
        EXPECT_EQ(f.g->SizeFixedCol(), c.sizeFixed) << c.name;
    }
    // A web address in plain text shows the hand while URLShow is on.
    f.g->SetURLShow(true);
    f.g->SetCells(6, 7, QStringLiteral("see http://example.org"));
    f.move(f.rect(6, 7).center());
    EXPECT_EQ(f.cells()->cursor().shape(), Qt::PointingHandCursor);
    f.move(f.rect(5, 7).center());
    EXPECT_NE(f.cells()->cursor().shape(), Qt::PointingHandCursor);
}

// The fixed area's border let go: the sizing's end handler (or the size handler after it) may free
// the grid, and the release ends there.
TEST(ExGridMouseMove, AFixedAreaSizingWhoseEndHandlerFreesTheGridEndsTheRelease) {
    for (bool cols : {true, false})
        for (bool inSizeHandler : {false, true}) {
            if (!cols && inSizeHandler) continue;  // rows have no size handler
            SCOPED_TRACE(std::string(cols ? "fixed column" : "fixed row") + (inSizeHandler ? ", size handler" : ""));
            Fixture f;
            cols ? f.g->MouseActions().SetSizeFixedCol(true) : f.g->MouseActions().SetSizeFixedRow(true);
            // The pointer turns null when the grid is deleted, which is the only way to ask about
            // it later: f.g keeps its old value.
            QPointer<TExStringGrid> alive(f.g);
            // Both handlers may call this: deleting through the cleared pointer a second time does
            // nothing. They do nothing after it either, because the handler object belongs to the
            // grid being deleted.
            const auto free = [&] { delete alive.data(); };
            if (inSizeHandler)
                f.g->OnUpdateColumnSize = [&](QObject*, int, int&) { free(); };
            else if (cols)
                f.g->OnEndColumnSize = [&](QObject*, int) { free(); };
            else
                f.g->OnEndRowSize = [&](QObject*, int) { free(); };
            const int before = cols ? f.g->ColWidths(0) : f.g->RowHeights(0);
            const QPoint border = cols ? QPoint(before + 1, f.rect(2, 6).center().y())
                                       : QPoint(f.rect(4, 2).center().x(), before + 1);
            f.move(border);
            f.press(border);
            const QPoint to = border + (cols ? QPoint(43, 0) : QPoint(0, 17));
            f.move(to, Qt::LeftButton);
            // The drag itself must leave the grid alive, so that the deletion happens within the
            // release.
            ASSERT_FALSE(alive.isNull());
            f.release(to);
            // Shows that the handler did run. Getting here at all means that the release went back
            // through a grid that no longer exists without touching it.
            EXPECT_TRUE(alive.isNull());
        }
}

// Follows one drag of the fixed area's border from hovering to the release, for the column and the
// row. It checks the cursor, the state, the hint and the handlers at each stage.
TEST(ExGridMouseMove, FixedAreaBordersAreDraggedToANewSize) {
    struct Case {
        const char* name;
        bool cols;  // the fixed column's right border, else the fixed row's bottom border
    } cases[] = {{"fixed column", true}, {"fixed row", false}};
    for (const Case& c : cases) {
        Fixture f;
        f.g->SetHintShowSizing(true);
        c.cols ? f.g->MouseActions().SetSizeFixedCol(true) : f.g->MouseActions().SetSizeFixedRow(true);
        std::vector<int> sizing, ended;
        // Index and position are packed into one number: index 0 gives the position itself, while
        // a report for column 1 at 108 would read 10108.
        f.g->OnColumnSizing = [&](QObject*, int col, int x) { sizing.push_back(col * 10000 + x); };
        f.g->OnRowSizing = [&](QObject*, int row, int y) { sizing.push_back(row * 10000 + y); };
        f.g->OnEndColumnSize = [&](QObject*, int col) { ended.push_back(col); };
        f.g->OnEndRowSize = [&](QObject*, int row) { ended.push_back(row); };
        // The dialog rounds a dragged column to whole tens.
        f.g->OnUpdateColumnSize = [](QObject*, int, int& w) { w = (w + 5) / 10 * 10; };
        // The current cell is set away from the border, so that a press taken for a click would
        // visibly move it.
        f.g->FocusCell(3, 3);
        const int before = c.cols ? f.g->ColWidths(0) : f.g->RowHeights(0);
        // Over the border in a normal row (column), where the header's own sizing never reaches.
        const QPoint border = c.cols ? QPoint(before + 1, f.rect(2, 6).center().y())
                                     : QPoint(f.rect(4, 2).center().x(), before + 1);
        f.move(border);
        EXPECT_TRUE(c.cols ? f.g->SizeFixedCol() : f.g->SizeFixedRow()) << c.name;
        EXPECT_EQ(f.cells()->cursor().shape(), c.cols ? Qt::SplitHCursor : Qt::SplitVCursor) << c.name;
        f.press(border);
        // Holds the index of the fixed column or row being sized, here 0, and goes back to -1 when
        // the sizing ends.
        EXPECT_EQ(c.cols ? f.g->SizingFixedCol() : f.g->SizingFixedRow(), 0) << c.name;
        EXPECT_EQ(std::pair(f.g->Col(), f.g->Row()), std::pair(3, 3)) << c.name << ": the press selects nothing";
        const QPoint to = border + (c.cols ? QPoint(43, 0) : QPoint(0, 17));
        f.move(to, Qt::LeftButton);
        // The only fixed column begins at the view's left edge, so the pointer's own coordinate is
        // the new size. A width of 64 is pressed at 65 and dragged to 108; the hint says 108 and
        // the handler rounds it to (108 + 5) / 10 * 10 = 110.
        const int dragged = c.cols ? to.x() : to.y();
        EXPECT_EQ(f.g->SizingHint(), QStringLiteral("%1=<b>%2</b>").arg(c.cols ? "cw" : "rh").arg(dragged)) << c.name;
        EXPECT_EQ(sizing, std::vector<int>{dragged}) << c.name << ": reported for the first one with the pointer";
        EXPECT_EQ(f.cells()->cursor().shape(), c.cols ? Qt::SplitHCursor : Qt::SplitVCursor) << c.name;
        f.release(to);
        if (c.cols)
            EXPECT_EQ(f.g->ColWidths(0), (dragged + 5) / 10 * 10) << c.name << ": the dialog's width wins";
        else
            EXPECT_EQ(f.g->RowHeights(0), dragged) << c.name;
        EXPECT_EQ(ended, std::vector<int>{0}) << c.name;
        EXPECT_EQ(c.cols ? f.g->SizingFixedCol() : f.g->SizingFixedRow(), -1) << c.name;
        EXPECT_TRUE(f.g->SizingHint().isEmpty()) << c.name;
        EXPECT_EQ(std::pair(f.g->Col(), f.g->Row()), std::pair(3, 3)) << c.name;
    }
    // Without the option the same press is a click on the cell beside the border.
    Fixture f;
    // One pixel past the fixed column's width is already column 1, so the click is expected to
    // land on cell (1, 6).
    const QPoint border(f.g->ColWidths(0) + 1, f.rect(2, 6).center().y());
    f.move(border);
    EXPECT_FALSE(f.g->SizeFixedCol());
    f.press(border);
    f.release(border);
    EXPECT_EQ(f.g->SizingFixedCol(), -1);
    EXPECT_EQ(std::pair(f.g->Col(), f.g->Row()), std::pair(1, 6));
}

// Selecting into a column that is partly out of view normally scrolls it in. With the option on,
// the view must stay as it is for as long as the button is held.
TEST(ExGridMouseMove, KeepHorizScrollHoldsTheColumnsWhileTheButtonIsDown) {
    for (const bool keep : {false, true}) {
        Fixture f;
        // Thirty columns are wider than the view, so one of them is cut off at its right edge.
        f.g->SetColCount(30);
        f.setOption(plat::goRangeSelect, true);
        f.g->Navigation().SetKeepHorizScroll(keep);
        const int left = f.g->LeftCol();
        // The last column that shows only in part: selecting into it brings it into view.
        const int partial = left + f.g->VisibleColCount();
        const QRect r = f.rect(partial, 3);
        ASSERT_FALSE(r.isEmpty());
        f.press(f.rect(2, 3).center());
        // Two pixels inside the cut-off column are enough to extend the selection into it.
        f.move(QPoint(r.left() + 2, r.center().y()), Qt::LeftButton);
        // One comparison serves both settings: the left column is unchanged exactly when the
        // option is on.
        EXPECT_EQ(f.g->LeftCol() == left, keep) << (keep ? "kept" : "scrolled");
        f.release(QPoint(r.left() + 2, r.center().y()));
    }
}

TEST(ExGridMouseMove, OfficeLookLightsTheHeaderCellUnderThePointer) {
    Fixture f;
    // Takes a picture of one cell as drawn now, so the highlight is checked on screen and not only
    // in the grid's state.
    const auto look = [&](int col, int row) { return f.cells()->grab(f.rect(col, row)).toImage(); };
    f.move(f.rect(3, 4).center());
    EXPECT_EQ(f.g->HotFixedCell(), QPoint(-1, -1)) << "other looks have no hot header";
    f.g->SetLook(glOffice2007);
    // Taken with the pointer over a normal cell, so both pictures show headers without a
    // highlight.
    const QImage plain = look(3, 0), plainRowHeader = look(0, 4);
    struct Case {
        const char* name;
        QPoint at;
        QPoint hot;
    } cases[] = {
        {"a header cell", f.rect(3, 0).center(), QPoint(3, 0)},
        {"the next header cell", f.rect(4, 0).center(), QPoint(4, 0)},
        {"a fixed column's cell", f.rect(0, 4).center(), QPoint(0, 4)},
        {"a normal cell", f.rect(3, 4).center(), QPoint(-1, -1)},
    };
    for (const Case& c : cases) {
        f.move(c.at);
        EXPECT_EQ(f.g->HotFixedCell(), c.hot) << c.name;
        // The cases run in a row on one grid: when the pointer goes on to (4, 0), the picture of
        // (3, 0) must equal the plain one again.
        EXPECT_EQ(look(3, 0) != plain, c.hot == QPoint(3, 0)) << c.name;
        EXPECT_EQ(look(0, 4) != plainRowHeader, c.hot == QPoint(0, 4)) << c.name;
    }
    // Leaving the grid puts the header back.
    f.move(f.rect(3, 0).center());
    // The header has to be lit before the leave, or the picture after it would prove nothing.
    ASSERT_NE(look(3, 0), plain);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(f.cells(), &leave);
    EXPECT_EQ(f.g->HotFixedCell(), QPoint(-1, -1));
    EXPECT_EQ(look(3, 0), plain);
}

// Asks the rule directly for the four kinds of cell, so no window has to be shown. The corner
// belongs to the fixed row and to the fixed column, so either option makes it hot.
TEST(ExGridMouseMove, HoverFixedCellByOption) {
    TExStringGrid g;
    g.SetFixedCols(1);
    g.SetFixedRows(1);
    struct Case {
        THoverFixedCells opt;
        bool corner, header, rowHeader, normal;
    } cases[] = {
        {hfNone, false, false, false, false},
        {hfAll, true, true, true, false},
        {hfFixedRows, true, true, false, false},
        {hfFixedColumns, true, false, true, false},
    };
    for (const Case& c : cases) {
        g.SetHoverFixedCells(c.opt);
        EXPECT_EQ(g.IsHoverFixedCell(0, 0), c.corner) << int(c.opt);
        EXPECT_EQ(g.IsHoverFixedCell(2, 0), c.header) << int(c.opt);
        EXPECT_EQ(g.IsHoverFixedCell(0, 2), c.rowHeader) << int(c.opt);
        EXPECT_EQ(g.IsHoverFixedCell(2, 2), c.normal) << int(c.opt);
    }
}

// Checks the arithmetic of the thin scroll indicator on plain numbers, without a window.
TEST(ExGridScrollIndicator, ThumbAndPagingByTable) {
    using M = TScrollControl::TMetrics;
    // Half way, the track is 200 - 20 = 180 and the thumb starts at 20 + 180 * 50 / 100 = 110. Its
    // length, 180 * 10 / 101 = 17, is raised to 20. In the proportional case, 400 * 10 / 21 gives
    // 190.
    struct Case {
        const char* name;
        M m;
        bool shown;
        int start, length;
        int pageAt, page;  // a press at pageAt pages to page (-1: no paging)
    } cases[] = {
        // Extent, fixed extent, end extent, row 0's extent; count, fixed, visible, first.
        {"all rows visible", {200, 20, 0, 20, 10, 1, 9, 1}, false, 0, 0, 150, -1},
        {"half way", {200, 20, 0, 20, 101, 1, 10, 51}, true, 110, 20, 150, 61},
        {"page up", {200, 20, 0, 20, 101, 1, 10, 51}, true, 110, 20, 50, 41},
        {"short thumb grows to 20", {200, 20, 0, 20, 100001, 1, 10, 1}, true, 20, 20, 100, 11},
        {"thumb kept inside at the end", {200, 20, 0, 20, 101, 1, 10, 91}, true, 180, 20, 100, 81},
        {"paging never passes the last page", {200, 20, 0, 20, 101, 1, 10, 85}, true, 171, 20, 199, 91},
        {"proportional thumb", {420, 20, 0, 20, 21, 1, 10, 1}, true, 20, 190, 300, 11},
        {"footer rows shorten the track", {220, 20, 20, 20, 101, 1, 10, 51}, true, 110, 20, 150, 61},
        {"no normal rows", {200, 20, 0, 20, 1, 1, 0, 1}, false, 0, 0, 150, -1},
        {"every row fixed", {200, 200, 0, 20, 10, 10, 0, 10}, false, 0, 0, 150, -1},
        {"no extent", {0, 0, 0, 20, 101, 1, 10, 51}, false, 0, 0, 0, -1},
        {"no taller than row 0", {20, 20, 0, 20, 101, 1, 10, 51}, false, 0, 0, 10, -1},
        {"track shorter than the least thumb", {35, 20, 0, 20, 101, 1, 10, 51}, false, 0, 0, 30, -1},
        {"track just holds the least thumb", {40, 20, 0, 20, 101, 1, 10, 51}, true, 20, 20, 39, -1},
    };
    for (const Case& c : cases) {
        const TScrollControl::TThumb t = TScrollControl::ThumbOf(c.m);
        EXPECT_EQ(t.Shown, c.shown) << c.name;
        if (c.shown) {
            EXPECT_EQ(t.Start, c.start) << c.name;
            EXPECT_EQ(t.Length, c.length) << c.name;
            // A thumb in view is long enough to be taken hold of and stays inside the control.
            // With row 91 first it would start at 182, so it is pulled back to 180.
            EXPECT_GE(t.Length, TScrollControl::MinThumb) << c.name;
            EXPECT_LE(t.Start + t.Length, c.m.Extent) << c.name;
        }
        // A press past the thumb goes one page from the first row, 51 + 10 = 61, and one before it
        // goes back to 41. From 85 the page stops at 101 - 10 = 91, and a press on the thumb or
        // without one gives -1.
        EXPECT_EQ(TScrollControl::PageTarget(c.m, c.pageAt), c.page) << c.name;
    }
    // Dragging: a control no taller than row 0 has nothing to drag along.
    EXPECT_EQ(TScrollControl::DragTarget({20, 0, 0, 20, 101, 1, 10, 51}, 5, 51, 15), -1);
    // An extent smaller than the fixed one leaves a negative track, which must be turned away
    // before any division.
    EXPECT_EQ(TScrollControl::DragTarget({1, 20, 0, 20, 101, 1, 10, 51}, 0, 51, 1), -1);
    // 180 pixels for 101 rows: 18 pixels move 10 rows, and never past the last page.
    EXPECT_EQ(TScrollControl::DragTarget({200, 20, 0, 20, 101, 1, 10, 51}, 110, 51, 128), 61);
    // The drag is measured from the press at 110, when row 51 was first. A pointer far outside the
    // control is held to the last page, which begins at 91.
    EXPECT_EQ(TScrollControl::DragTarget({200, 20, 0, 20, 101, 1, 10, 51}, 110, 51, 400), 91);
    // In the other direction the limit is row 1, the first one that is not fixed.
    EXPECT_EQ(TScrollControl::DragTarget({200, 20, 0, 20, 101, 1, 10, 51}, 110, 51, -400), 1);
}

TEST(ExGridScrollIndicator, ClickBelowTheThumbPagesTheGrid) {
    Fixture f;
    // Enough rows for a thumb to be shown: when all of them fit, there is nothing to scroll and no
    // thumb.
    f.g->SetRowCount(200);
    f.g->SetScrollType(ssMetro);
    TScrollControl* bar = f.g->VScrollControl();
    ASSERT_NE(bar, nullptr);
    const TScrollControl::TMetrics m = bar->Metrics();
    const TScrollControl::TThumb t = TScrollControl::ThumbOf(m);
    ASSERT_TRUE(t.Shown);
    // Five pixels past the thumb's end is on the track, so the click moves one page on from the
    // first normal row.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(2, t.Start + t.Length + 5));
    EXPECT_EQ(f.g->TopRow(), 1 + f.g->VisibleRowCount());
    // On the thumb a drag scrolls.
    const TScrollControl::TThumb t2 = TScrollControl::ThumbOf(bar->Metrics());
    // The page has moved the thumb, so its place is worked out again and the press is two pixels
    // inside the new one.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(2, t2.Start + 2));
    EXPECT_TRUE(bar->Dragging());
    QMouseEvent drag(QEvent::MouseMove, QPointF(2, t2.Start + 40), bar->mapToGlobal(QPointF(2, t2.Start + 40)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &drag);
    // The first row has to be beyond where the click on the track left it, so it is the drag that
    // scrolled.
    EXPECT_GT(f.g->TopRow(), 1 + f.g->VisibleRowCount());
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(2, t2.Start + 40));
    EXPECT_FALSE(bar->Dragging());
}

// Whatever the order of switching, the grid must have one balloon window while balloons are on and
// none while they are off.
TEST(ExGridBalloons, OneWindowWhateverTheToggling) {
    TExStringGrid g;
    g.BalloonInit();
    g.BalloonInit();
    EXPECT_EQ(balloonWindows(g), 1);
    g.BalloonDone();
    EXPECT_EQ(balloonWindows(g), 0);
    for (int i = 0; i < 10; ++i) {
        g.Balloon().SetEnable(true);
        EXPECT_EQ(balloonWindows(g), 1) << i;
        g.Balloon().SetEnable(false);
        EXPECT_EQ(balloonWindows(g), 0) << i;
    }
    // Set while there is no window: switching on has to hand the stored settings to the window it
    // makes.
    g.Balloon().SetInitialDelay(250);
    g.Balloon().SetTransparency(55);
    g.Balloon().SetEnable(true);
    ASSERT_NE(g.BalloonWindow(), nullptr);
    EXPECT_EQ(g.BalloonWindow()->InitialDelay(), 250);
    EXPECT_EQ(g.BalloonWindow()->Title(), "ToolTipText");
    // The pointer, the wheel and clicks pass through a balloon to the cells below it.
    EXPECT_TRUE(g.BalloonWindow()->windowFlags().testFlag(Qt::WindowTransparentForInput));
    // The setting counts transparency and the window counts opacity, so 55 becomes (255 - 55) /
    // 255.
    EXPECT_DOUBLE_EQ(g.BalloonWindow()->windowOpacity(), 200 / 255.0);
}

TEST(ExGridBalloons, BalloonShowsTheCellsBalloonText) {
    Fixture f;
    f.g->Balloon().SetEnable(true);
    f.g->AddBalloon(3, 4, QStringLiteral("Pump"), QStringLiteral("Running since 8:00"), 1);
    TBalloonWindow* w = f.g->BalloonWindow();
    ASSERT_NE(w, nullptr);
    // Popup is called directly with a place in the cells, which spares the test the delay; the
    // cell and its text are found from that place.
    w->Popup(f.rect(3, 4).center());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Text(), "Running since 8:00");
    // Another cell pops it.
    f.move(f.rect(5, 6).center());
    EXPECT_FALSE(w->isVisible());
}

// A balloon handler that switches balloons off takes the window away under its pop-up: the pop-up
// ends there and the grid goes on without a balloon.
TEST(ExGridBalloons, AHandlerSwitchingBalloonsOffEndsThePopup) {
    Fixture f;
    f.g->Balloon().SetEnable(true);
    f.g->AddBalloon(3, 4, QStringLiteral("Pump"), QStringLiteral("Running since 8:00"), 1);
    // Guards the window with a pointer that turns null on deletion, since the handler destroys it
    // while its own Popup is still running.
    QPointer<TBalloonWindow> w = f.g->BalloonWindow();
    ASSERT_NE(w, nullptr);
    int asked = 0;
    // Switches the balloons off from inside the question for their text, the point at which the
    // window still has work to do.
    f.g->OnCellBalloon = [&](QObject*, int, int, QString&, QString&, int&) {
        ++asked;
        f.g->Balloon().SetEnable(false);
    };
    w->Popup(f.rect(3, 4).center());
    EXPECT_EQ(asked, 1);
    // The window is really gone, not merely hidden, and Popup came back without using it.
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(f.g->BalloonWindow(), nullptr);
    f.move(f.rect(5, 6).center());
    EXPECT_EQ(asked, 1) << "no balloon is asked for once they are off";
}

// The pointer resting over a cell with a balloon text brings the balloon up.
TEST(ExGridBalloons, ThePointerAtRestBringsTheBalloonUp) {
    Fixture f;
    // The shortest delay that still goes through the timer. It is set before the balloons are
    // switched on, so the window has it from the start.
    f.g->Balloon().SetInitialDelay(1);
    f.g->Balloon().SetEnable(true);
    f.g->AddBalloon(3, 4, QStringLiteral("Pump"), QStringLiteral("Running since 8:00"), 1);
    TBalloonWindow* w = f.g->BalloonWindow();
    ASSERT_NE(w, nullptr);
    const QPoint at = f.rect(3, 4).center();
    // The sent events alone do not move the system's pointer, and the checks below depend on where
    // it really is when a leave arrives.
    QCursor::setPos(f.cells()->mapToGlobal(at));
    QApplication::processEvents();
    f.move(at);
    // The cell's hint window coming up over the cells sends a leave while the pointer stays.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(f.cells(), &leave);
    // Waits on the event loop until the balloon shows, at most five seconds, and goes on as soon
    // as it does.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->isVisible(); }, 5000));
    EXPECT_EQ(w->Text(), "Running since 8:00");
    // The pointer truly leaving the grid takes it down.
    QCursor::setPos(f.cells()->mapToGlobal(QPoint(-50, -50)));
    // The same event as before, but now with the pointer outside the cells, and this time the
    // balloon must go.
    QApplication::sendEvent(f.cells(), &leave);
    EXPECT_FALSE(w->isVisible());
}

TEST(ExGridSnapshot, CornersInAnyOrderGiveOnePicture) {
    Fixture f;
    f.g->viewport()->repaint();
    std::unique_ptr<QWidget> ordered, swapped, upside;
    // The rectangle is left, top, right, bottom. The next two calls give the same cells with left
    // and right exchanged, and then with both pairs exchanged.
    ASSERT_TRUE(f.g->SelectionToForm({1, 1, 3, 3}, ordered));
    ASSERT_TRUE(f.g->SelectionToForm({3, 1, 1, 3}, swapped));
    ASSERT_TRUE(f.g->SelectionToForm({3, 3, 1, 1}, upside));
    const auto picture = [](const std::unique_ptr<QWidget>& w) {
        return w->findChild<QLabel*>(QStringLiteral("Image"))->pixmap().toImage();
    };
    const QImage a = picture(ordered);
    // The cells span right - left + 1 pixels; the picture is one more than that in each direction.
    EXPECT_EQ(a.width(), f.rect(3, 3).right() - f.rect(1, 1).left() + 2);
    EXPECT_EQ(a.height(), f.rect(3, 3).bottom() - f.rect(1, 1).top() + 2);
    EXPECT_EQ(picture(swapped), a);
    EXPECT_EQ(picture(upside), a);
    // The picture holds the cells as the screen shows them.
    const QImage screen = f.cells()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Both pictures are brought to the same format first, so the comparison is about the pixels
    // and not about how they are stored.
    EXPECT_EQ(a.convertToFormat(QImage::Format_RGB32),
              screen.copy(f.rect(1, 1).left() + 1, f.rect(1, 1).top() + 1, a.width(), a.height()));
    // Each snapshot comes back hidden and set up to float above other windows without taking the
    // focus; showing it is left to the caller.
    for (const std::unique_ptr<QWidget>* w : {&ordered, &swapped, &upside}) {
        EXPECT_FALSE((*w)->isVisible());
        EXPECT_EQ((*w)->focusPolicy(), Qt::NoFocus);
        EXPECT_TRUE((*w)->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        EXPECT_TRUE((*w)->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_DOUBLE_EQ((*w)->windowOpacity(), 192 / 255.0);
    }
}

// Only the cell under the pointer is read, at any row count.
TEST(ExGridMouseMove, AMoveReadsTheSameCellsAtAMillionRows) {
    // Counts the texts read through the virtual call and passes each one on unchanged, so the grid
    // behaves as usual.
    struct Counting : TExStringGrid {
        // Mutable because the overridden read is const.
        mutable int reads = 0;
        bool DoGetDisplText(int c, int r, QString& v) const override {
            ++reads;
            return TExStringGrid::DoGetDisplText(c, r, v);
        }
    };
    auto* g = new Counting;
    Fixture f(g);
    // Set after the fixture has filled its ten rows; the rows added here have no texts of their
    // own.
    g->SetRowCount(1'000'001);
    g->SetHovering(true);
    g->SetHintShowCells(true);
    g->SetHoverRow(true);
    g->SetURLShow(true);
    std::vector<int> counts;
    // Once near the start and once near the end: any work that grew with the rows above the
    // pointer would make the two counts differ.
    for (int top : {1, 999'980}) {
        g->SetTopRow(top);
        QApplication::processEvents();
        // The events waiting after the scroll, such as repaints, have been dealt with, so only the
        // moves are counted from here.
        g->reads = 0;
        // The column repeats every 5 moves and the row every 7, so 35 different cells are visited
        // before the first one comes again. The last row used is 999,987, still inside the grid.
        for (int i = 0; i < 100; ++i) f.move(f.rect(1 + i % 5, top + 1 + i % 7).center());
        counts.push_back(g->reads);
    }
    EXPECT_EQ(counts[0], counts[1]);
    // At most two reads for each move on average, whatever the size of the grid.
    EXPECT_LE(counts[1], 2 * 100);
}

// ---------------------------------------------------------------- appearance settings objects

TEST(ExGridSettingsAppearance, BackGroundDefaultsAndAssign) {
    TExStringGrid g;
    TBackGround& b = g.BackGround();
    EXPECT_EQ(b.Top(), 0);
    EXPECT_EQ(b.Left(), 0);
    EXPECT_EQ(b.Display(), bdTile);
    EXPECT_EQ(b.Cells(), bcNormal);
    EXPECT_EQ(b.Color(), TColor(0xFF000005));
    EXPECT_EQ(b.ColorTo(), TColor(0xFF00000F));
    EXPECT_TRUE(b.Bitmap().Empty());
    // The grid's writer copies a whole background, so every field is assigned.
    TExStringGrid other;
    other.BackGround().SetTop(4);
    other.BackGround().SetLeft(6);
    other.BackGround().SetDisplay(bdGradientVert);
    other.BackGround().SetCells(bcAll);
    other.BackGround().SetColor(0x123456);
    other.BackGround().SetColorTo(0x654321);
    b.Assign(&other.BackGround());
    EXPECT_EQ(b.Top(), 4);
    EXPECT_EQ(b.Left(), 6);
    EXPECT_EQ(b.Display(), bdGradientVert);
    EXPECT_EQ(b.Cells(), bcAll);
    EXPECT_EQ(b.Color(), TColor(0x123456));
    EXPECT_EQ(b.ColorTo(), TColor(0x654321));
}

// The receiver copies both values, while the change event belongs to the colour's setter alone.
TEST(ExGridSettingsAppearance, ShowModifiedDefaultsEventAndAssign) {
    TShowModified a, b;
    EXPECT_FALSE(a.Enabled());
    EXPECT_EQ(a.Color(), TColor(0x00FFFF));
    int changes = 0;
    a.OnChange = [&](QObject*) { ++changes; };
    a.SetEnabled(true);
    EXPECT_EQ(changes, 0) << "Enabled is stored only";
    a.SetColor(0x0000FF);
    EXPECT_EQ(changes, 1);
    b.Assign(&a);
    EXPECT_TRUE(b.Enabled());
    EXPECT_EQ(b.Color(), TColor(0x0000FF));
    // Back to zero, so the count after the copy is not confused with the one from the colour.
    changes = 0;
    a.Assign(&b);
    EXPECT_EQ(changes, 0) << "Assign fires nothing";
}

TEST(ExGridSettingsAppearance, BalloonSettingsDefaultsEventAndAssign) {
    TBalloonSettings a, b;
    EXPECT_FALSE(a.Enable());
    EXPECT_EQ(a.TextColor(), TColor(0x1FFFFFFF));
    EXPECT_EQ(a.BackgroundColor(), TColor(0x1FFFFFFF));
    EXPECT_EQ(a.InitialDelay(), -1);
    EXPECT_EQ(a.AutoHideDelay(), -1);
    EXPECT_EQ(a.ReshowDelay(), -1);
    EXPECT_EQ(a.Transparency(), 0);
    int changes = 0;
    // The handler is on the receiving object, which is still switched off, so the copy really
    // changes Enable and still must not call it.
    b.OnEnableChange = [&](QObject*) { ++changes; };
    a.SetEnable(true);
    a.SetTextColor(0x112233);
    a.SetBackgroundColor(0x445566);
    a.SetInitialDelay(10);
    a.SetAutoHideDelay(20);
    a.SetReshowDelay(30);
    a.SetTransparency(99);
    b.Assign(&a);
    EXPECT_EQ(changes, 0) << "Assign fires nothing";
    EXPECT_TRUE(b.Enable());
    EXPECT_EQ(b.TextColor(), TColor(0x112233));
    EXPECT_EQ(b.BackgroundColor(), TColor(0x445566));
    EXPECT_EQ(b.InitialDelay(), 10);
    EXPECT_EQ(b.AutoHideDelay(), 20);
    EXPECT_EQ(b.ReshowDelay(), 30);
    EXPECT_EQ(b.Transparency(), 0) << "Transparency is not assigned";
    // The setter itself does call the handler, which shows that its silence during the copy was
    // not for want of one.
    b.SetEnable(false);
    EXPECT_EQ(changes, 1);
}

TEST(ExGridSettingsAppearance, GroupingDefaultsAndAssign) {
    TGrouping a, b;
    EXPECT_FALSE(a.MergeHeader());
    EXPECT_FALSE(a.MergeSummary());
    EXPECT_EQ(a.HeaderColor(), TColor(0x1FFFFFFF));
    EXPECT_EQ(a.HeaderColorTo(), TColor(0x1FFFFFFF));
    EXPECT_EQ(a.HeaderTextColor(), TColor(0x1FFFFFFF));
    EXPECT_FALSE(a.HeaderUnderline());
    EXPECT_EQ(a.HeaderLineColor(), TColor(0xFF0000));
    EXPECT_EQ(a.HeaderLineWidth(), 2);
    EXPECT_FALSE(a.Summary());
    EXPECT_EQ(a.SummaryColor(), TColor(0x1FFFFFFF));
    EXPECT_EQ(a.SummaryColorTo(), TColor(0x1FFFFFFF));
    EXPECT_EQ(a.SummaryTextColor(), TColor(0x1FFFFFFF));
    EXPECT_FALSE(a.SummaryLine());
    EXPECT_EQ(a.SummaryLineColor(), TColor(0xFF0000));
    EXPECT_EQ(a.SummaryLineWidth(), 2);
    EXPECT_FALSE(a.ShowGroupCount());
    EXPECT_TRUE(a.GroupCountFormat().isEmpty());
    EXPECT_FALSE(a.AutoSelectGroup());
    EXPECT_FALSE(a.AutoCheckGroup());

    // The colours and widths are numbered 1 to 10, a different value for each, so a field copied
    // into its neighbour would show.
    a.SetMergeHeader(true);
    a.SetMergeSummary(true);
    a.SetHeaderColor(1);
    a.SetHeaderColorTo(2);
    a.SetHeaderTextColor(3);
    a.SetHeaderUnderline(true);
    a.SetHeaderLineColor(4);
    a.SetHeaderLineWidth(5);
    a.SetSummary(true);
    a.SetSummaryColor(6);
    a.SetSummaryColorTo(7);
    a.SetSummaryTextColor(8);
    a.SetSummaryLine(true);
    a.SetSummaryLineColor(9);
    a.SetSummaryLineWidth(10);
    a.SetShowGroupCount(true);
    a.SetGroupCountFormat(QStringLiteral("(%d)"));
    a.SetAutoSelectGroup(true);
    a.SetAutoCheckGroup(true);
    b.Assign(&a);
    EXPECT_TRUE(b.MergeHeader());
    EXPECT_TRUE(b.MergeSummary());
    EXPECT_EQ(b.HeaderColor(), TColor(1));
    EXPECT_EQ(b.HeaderColorTo(), TColor(2));
    EXPECT_EQ(b.HeaderTextColor(), TColor(3));
    EXPECT_TRUE(b.HeaderUnderline());
    EXPECT_EQ(b.SummaryColor(), TColor(6));
    EXPECT_EQ(b.SummaryColorTo(), TColor(7));
    EXPECT_EQ(b.SummaryTextColor(), TColor(8));
    EXPECT_TRUE(b.SummaryLine());
    EXPECT_TRUE(b.ShowGroupCount());
    EXPECT_EQ(b.GroupCountFormat(), "(%d)");
    EXPECT_TRUE(b.AutoSelectGroup());
    EXPECT_TRUE(b.AutoCheckGroup());
    // Left as they were: the line colours and widths and Summary.
    EXPECT_EQ(b.HeaderLineColor(), TColor(0xFF0000));
    // The source held 5 here and 10 for the summary's line, so a default of 2 in the copy shows
    // that the value was not taken over.
    EXPECT_EQ(b.HeaderLineWidth(), 2);
    EXPECT_EQ(b.SummaryLineColor(), TColor(0xFF0000));
    EXPECT_EQ(b.SummaryLineWidth(), 2);
    EXPECT_FALSE(b.Summary());
}

// A grid to try the pointer by hand, for GRID_POINTER_LOOK_SECONDS: hot rows, columns moved by their
// headers, the sizing hint, an HTML cell's hint, a balloon on (2, 3) and the thin indicators.
TEST(ExGridMouseMove, Look) {
    // Gives 0 for a variable that is not set or is not a number, so ordinary runs skip this test.
    const int seconds = qEnvironmentVariableIntValue("GRID_POINTER_LOOK_SECONDS");
    if (seconds <= 0) GTEST_SKIP() << "set GRID_POINTER_LOOK_SECONDS to try the pointer by hand";
    QWidget window;
    window.setWindowTitle(QStringLiteral("Grid pointer"));
    window.resize(640, 400);
    auto* g = new TExStringGrid(&window);
    g->setGeometry(10, 10, 620, 380);
    g->SetColCount(6);
    g->SetRowCount(200);
    for (int c = 0; c < 6; ++c) {
        g->SetCells(c, 0, QStringLiteral("Column %1").arg(c));
        for (int r = 1; r < 200; ++r) g->SetCells(c, r, QStringLiteral("c%1r%2").arg(c).arg(r));
    }
    g->SetCells(1, 2, QStringLiteral("<b>bold</b> and <i>italic</i>"));
    plat::TGridOptions opts = g->Options();
    opts.include(plat::goColMoving);
    opts.include(plat::goColSizing);
    g->SetOptions(opts);
    g->SetHovering(true);
    g->SetHintShowCells(true);
    g->SetHintShowSizing(true);
    g->Balloon().SetEnable(true);
    g->AddBalloon(2, 3, QStringLiteral("Pump"), QStringLiteral("Running since 8:00"), 1);
    g->SetScrollType(ssMetro);
    g->OnColumnMoved = [](QObject*, int From, int To) { qInfo("moved %d to %d", From, To); };
    window.show();
    // Ends the event loop after the given time, so a forgotten window does not hold up the run.
    // Closing the window earlier ends it too.
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    QApplication::exec();
}

TEST(ExGridMouseMove, PointerFromOneAnchorStraightOntoTheNextLeavesTheFirst) {
    Fixture f;
    // Wide enough for both links to stand side by side in the cell.
    f.g->SetColWidths(2, 300);
    f.g->SetCells(2, 3, QStringLiteral("<a href=\"pump.htm\">pump</a><a href=\"valve.htm\">valve</a>"));
    std::vector<QString> events;
    f.g->OnAnchorEnter = [&](QObject*, int r, int c, const QString& a) {
        events.push_back(QStringLiteral("enter %1,%2 %3").arg(r).arg(c).arg(a));
    };
    f.g->OnAnchorExit = [&](QObject*, int r, int c, const QString& a) {
        events.push_back(QStringLiteral("exit %1,%2 %3").arg(r).arg(c).arg(a));
    };
    const QRect r = f.rect(2, 3);
    // Steps of two pixels, small enough not to jump over a link, running on past the text so that
    // the second link is left as well.
    for (int x = r.left() + 2; x < r.left() + 120; x += 2) f.move(QPoint(x, r.center().y()));
    // No plain text lies between the two: the first is left on the move that enters the second.
    EXPECT_EQ(events, (std::vector<QString>{"enter 3,2 pump.htm", "exit 3,2 pump.htm", "enter 3,2 valve.htm",
                                            "exit 3,2 valve.htm"}));
}

TEST(ExGridMouseMove, RowSizeRefusalOnAFixedColumnKeepsTheBorderNormal) {
    Fixture f;
    f.setOption(plat::goRowSizing, true);
    std::vector<int> asked;
    // The grid may ask more than once, on the move and on the press, so the rows are collected and
    // searched afterwards instead of compared as a list.
    f.g->OnRowSize = [&](QObject*, int row, bool& allow) {
        asked.push_back(row);
        allow = row != 3;
    };
    for (int row : {2, 3}) {
        const QRect head = f.rect(0, row);
        const QPoint border(head.center().x(), head.bottom());
        f.move(border);
        f.press(border);
        EXPECT_EQ(f.g->GridState(), row == 3 ? plat::gsNormal : plat::gsRowSizing) << row;
        f.release(border);
    }
    // Both rows must have been asked about: a row that kept its border for some other reason would
    // not count as refused.
    EXPECT_NE(std::find(asked.begin(), asked.end(), 2), asked.end());
    EXPECT_NE(std::find(asked.begin(), asked.end(), 3), asked.end());
}

TEST(ExGridMouseMove, AnAnchorsHintIsItsTitleOrLinkAsTheHandlerLeavesIt) {
    Fixture f;
    f.g->SetAnchorHint(true);
    f.g->SetColWidths(2, 200);
    f.g->SetCells(2, 3, QStringLiteral("<a href=\"pump.htm\">pump</a>"));
    std::vector<QString> asked;
    // The link arrives in a changeable text, and what the handler leaves in it becomes the hint.
    f.g->OnAnchorHint = [&](QObject*, int r, int c, QString& a) {
        asked.push_back(QStringLiteral("%1,%2 %3").arg(r).arg(c).arg(a));
        if (r == 3) a = QStringLiteral("Pump P1");
    };
    const QRect r = f.rect(2, 3);
    const QString hint = f.hintAt(QPoint(r.left() + 8, r.center().y()));
    EXPECT_EQ(hint, QStringLiteral("Pump P1"));
    ASSERT_FALSE(asked.empty());
    // The handler saw the link itself, as the anchor has no title; its replacement was only made
    // afterwards.
    EXPECT_EQ(asked.back(), QStringLiteral("3,2 pump.htm"));
}

TEST(ExGridMouseMove, ARightClickOnTheSelectionAsksTheSelectHandlerAndKeepsTheSelection) {
    Fixture f;
    f.setOption(plat::goRangeSelect, true);
    f.g->MouseActions().SetSelectOnRightClick(true);
    f.g->FocusCell(2, 2);
    f.g->SetSelection({2, 2, 4, 5});
    std::vector<std::pair<int, int>> asked;
    // Leaves the answer as it was given, so the handler only listens. The column comes first here,
    // unlike in the anchor handlers.
    f.g->OnSelectCell = [&](QObject*, int c, int r, bool&) { asked.emplace_back(c, r); };
    QTest::mouseClick(f.cells(), Qt::RightButton, {}, f.rect(3, 4).center());
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), std::pair(3, 4));
    // The click fell inside the selected block, so the block stays although the handler was asked
    // about cell (3, 4).
    EXPECT_EQ(f.g->Selection(), (plat::TGridRect{2, 2, 4, 5}));
    // Off the selection the click moves the current cell there.
    QTest::mouseClick(f.cells(), Qt::RightButton, {}, f.rect(6, 7).center());
    EXPECT_EQ(std::pair(f.g->Col(), f.g->Row()), std::pair(6, 7));
}

TEST(ExGridMouseMove, ACellScrollBarsStepGoesThroughTheScrollCellHook) {
    // A grid of the program's own that hooks the step, and still lets the handler hear it.
    struct HookGrid : TExStringGrid {
        std::vector<int> hooked;
        // The bar already has its new value when the hook is called, so 100 and 90 can be read
        // from it. Passing on to the grid's own version is what lets the handler hear the step.
        void ScrollCell() override {
            hooked.push_back(CellScrollBar()->value());
            TExStringGrid::ScrollCell();
        }
    };
    // Made with new and handed to the fixture, whose form deletes it; this pointer only gives
    // access to the recorded values.
    auto* hg = new HookGrid;
    Fixture f(hg);
    f.g->SetRowHeights(3, 60);
    f.g->AddScrollBar(2, 3, false);
    f.g->SetScrollProp(2, 3, {50, 500});
    std::vector<QString> heard;
    // The maximum comes before the minimum in the arguments, and the text turns them round to read
    // 0..500.
    f.g->OnScrollCell = [&](QObject*, int c, int r, int mx, int mn, int pos) {
        heard.push_back(QStringLiteral("%1,%2 %3..%4 %5").arg(c).arg(r).arg(mn).arg(mx).arg(pos));
    };
    f.move(f.rect(2, 3).center());
    QScrollBar* bar = f.g->CellScrollBar();
    ASSERT_NE(bar, nullptr);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(hg->hooked, (std::vector<int>{100, 90}));
    EXPECT_EQ(heard, (std::vector<QString>{"2,3 0..500 100", "2,3 0..500 90"}));
}

// The cell hint reads the cell's text, its stripped text and its anchors, and a header dragged away
// gives its text to the helper that follows the pointer: each read asks the display-text handler.
// Freed at any of its asks, the grid is left alone from there (AddressSanitizer watches the run).
TEST(ExGridMouseMove, AHintOrAHeaderDragEndsAtTheDisplayReadThatFreedTheGrid) {
    struct Road {
        const char* what;
        std::function<void(Fixture&)> prepare;
        // The drive gets a guarded pointer beside the fixture, because the fixture's own pointer
        // says nothing about whether the grid still exists.
        std::function<void(Fixture&, const QPointer<TExStringGrid>&)> drive;
    };
    const std::vector<Road> roads = {
        {"a long marked-up cell's hint",
         [](Fixture& f) {
             f.g->SetHintShowCells(true);
             f.g->SetHintShowLargeText(true);
             // Markup and a length far beyond the cell bring in both the stripping of tags and the
             // comparison with the cell's width.
             f.g->SetCells(2, 3, QStringLiteral("<b>a text far wider than its cell, %1</b>").arg(QString(40, u'x')));
         },
         [](Fixture& f, const QPointer<TExStringGrid>&) { f.hintAt(f.rect(2, 3).center()); }},
        {"a header dragged away",
         [](Fixture& f) { f.setOption(plat::goColMoving, true); },
         [](Fixture& f, const QPointer<TExStringGrid>& g) {
             const QPoint from = f.rect(2, 0).center(), to = f.rect(4, 0).center();
             f.press(from);
             // The grid may be gone after any of these events, so each one is sent only while it
             // still exists.
             for (const QPoint at : {QPoint(from.x() + 12, from.y()), to})
                 if (g) f.move(at, Qt::LeftButton);
             if (g) f.release(to);
         }},
    };
    for (const Road& road : roads) {
        // freeAt 0 frees nothing and counts the asks.
        int asks = 0;
        // The limit is 0 at first, so the loop makes its counting pass, which raises it. With
        // three asks found, the grid is then deleted at the first, the second and the third in
        // turn.
        for (int freeAt = 0; freeAt <= asks; ++freeAt) {
            SCOPED_TRACE(std::string(road.what) + ", freed at ask " + std::to_string(freeAt));
            Fixture f;
            road.prepare(f);
            QPointer<TExStringGrid> g(f.g);
            int asked = 0;
            // Attached after the preparation, so only the reads of the hint or the drag are
            // counted. The count is at least 1 here, so a freeAt of 0 matches none of them.
            f.g->OnGetDisplText = [&](QObject*, int, int, QString&) {
                if (++asked == freeAt) delete g.data();
            };
            road.drive(f, g);
            if (freeAt == 0) {
                asks = asked;
                ASSERT_GE(asks, 1) << road.what << " read nothing";
                ASSERT_FALSE(g.isNull());
                // The handler refers to the count, which is destroyed before the fixture, so it
                // must not be left on a grid that is still alive.
                g->OnGetDisplText = nullptr;
            } else {
                EXPECT_TRUE(g.isNull());
                // The number of asks stops where the grid was deleted; a higher one would mean
                // that the work went on with it.
                EXPECT_EQ(asked, freeAt) << "asked on after the free";
            }
        }
    }
}

// Qt goes on with the grid and its cells after their enter and leave events: nothing calls out
// inside them, whether the pointer moves onto the cells, off them or the grid is hidden under it.
TEST(ExGridMouseMove, TheEnterAndLeaveEventsOfTheGridCallNothingOut) {
    testing_support::expectEnterAndLeaveCallNothingOut(
        [](QWidget* window) -> std::vector<QWidget*> {
            auto* g = new TExStringGrid(window);
            g->SetColCount(4);
            g->SetRowCount(6);
            // Hot rows and hot fixed cells are on, so entering and leaving have something to
            // change.
            g->SetHoverRow(true);
            g->SetHoverFixedCells(hfAll);
            g->setGeometry(40, 30, 240, 150);
            g->Loaded();
            // Both widgets are handed over: the pointer enters and leaves the grid as well as the
            // viewport that covers its inside.
            return {g, g->viewport()};
        },
        QPoint(100, 60));
}
