// The wheel over a shown grid (moving the row, scrolling, Ctrl+wheel zoom, the window's say),
// middle-button panning with its ticks fired by hand, and the zoom of widths and heights.
#include "grid/ExGrid.h"
#include "platform/Form.h"
#include "platform/Timer.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// The switch is static, so while one of these objects lives, timers stand still unless a test
// fires them. Ticks then come from direct calls, and no test has to wait for real time.
struct ManualTimers {
    ManualTimers() { plat::TTimer::SetManual(true); }
    ~ManualTimers() { plat::TTimer::SetManual(false); }
};

// A shown window holding a grid of 4 columns and 30 rows under one fixed row.
struct Shown {
    // Declared first on purpose: members are built in order and destroyed in reverse, so manual
    // mode is on before the form and its grid exist and ends after they are gone.
    ManualTimers timers;
    // This initializer runs before the constructor body, so it keeps the application's own setting
    // before that body replaces it. The setting belongs to the whole application and would
    // otherwise leak into later tests.
    int savedLines = QApplication::wheelScrollLines();
    plat::TForm form;
    TExStringGrid* g;
    Shown() : g(new TExStringGrid(&form)) {
        // Pinned because the expected rows depend on it: with a wheel increment of 0 a notch steps
        // by this count, so row 5 becomes 8 on any machine.
        QApplication::setWheelScrollLines(3);
        form.SetCentred(false);
        form.resize(420, 300);
        g->setGeometry(0, 0, 400, 280);
        g->SetColCount(4);
        g->SetRowCount(30);
        for (int r = 1; r < 30; ++r) g->SetCells(1, r, QString::number(r));
        form.show();
        EXPECT_TRUE(testing_support::waitForWindowExposed(&form));
    }
    ~Shown() { QApplication::setWheelScrollLines(savedLines); }
    // One notch: towards the user (down) or away.
    void notch(bool towards, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // The pointer's place matters to one test, where the wheel hook must report this very
        // point. An angle of 120 is one standard wheel step, and negative means towards the user.
        // The event is sent, not posted, so the grid has handled it by the time this returns.
        const QPointF at(50, 50);
        QWheelEvent e(at, g->viewport()->mapToGlobal(at), QPoint(), QPoint(0, towards ? -120 : 120), Qt::NoButton,
                      mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(g->viewport(), &e);
    }
};

// A press and its release: the release changes nothing of panning, and no button stays down.
void click(TExStringGrid& g, Qt::MouseButton b, QPoint at) {
    QTest::mousePress(g.viewport(), b, Qt::NoModifier, at);
    QTest::mouseRelease(g.viewport(), b, Qt::NoModifier, at);
}

}  // namespace

// Zoom adds the same number of pixels to widths and heights and keeps a running factor between -10
// and 10. The column widths 0, 40 and 2 cover a hidden column, an ordinary one and one too narrow
// to shrink far.
TEST(ExGridZoom, StepsWithinTenAndWidthsOfZeroStay) {
    TExStringGrid g;
    g.SetColCount(3);
    g.SetRowCount(3);
    g.SetColWidths(0, 0);
    g.SetColWidths(1, 40);
    g.SetColWidths(2, 2);
    g.SetRowHeights(1, 20);
    int changes = 0;
    for (int i = 0; i < 11; ++i) {
        const int before = g.ColWidths(1);
        g.Zoom(1);
        // Adds 1 only when the step really changed the width. Width 40 grows to 50 in ten steps,
        // and the eleventh is refused, so the count ends at 10.
        changes += g.ColWidths(1) != before;
    }
    EXPECT_EQ(changes, 10) << "the eleventh step leaves 10";
    EXPECT_EQ(g.ZoomFactor(), 10);
    EXPECT_EQ(g.ColWidths(1), 50);
    EXPECT_EQ(g.RowHeights(1), 30);
    EXPECT_EQ(g.ColWidths(0), 0) << "a column hidden by width stays hidden";
    g.Zoom(-5);
    EXPECT_EQ(g.ZoomFactor(), 5);
    // The narrow column went from 2 to 12 in the ten accepted steps, and 12 - 5 is 7.
    EXPECT_EQ(g.ColWidths(2), 7);
    g.Zoom(-8);  // 2 + 10 - 13 would go below 0: that column stays, the others shrink
    EXPECT_EQ(g.ZoomFactor(), -3);
    // 50 - 5 - 8 is 37. One column that cannot shrink does not hold back the others or the factor.
    EXPECT_EQ(g.ColWidths(1), 37);
    EXPECT_EQ(g.ColWidths(2), 7);
    // -3 - 8 would be -11. The step is dropped whole, not cut down to reach -10, so the factor
    // keeps its value.
    g.Zoom(-8);
    EXPECT_EQ(g.ZoomFactor(), -3) << "beyond -10 nothing happens";
}

TEST(ExGridWheel, NotchesMoveScrollOrZoom) {
    struct Case {
        const char* name;
        TWheelAction action;
        int increment;
        int row, top;  // before; top -1 leaves it
        bool towards;
        int wantRow, wantTop;  // -1: not checked
    };
    // An increment of 0 means the three system lines, so 5 becomes 8, while an increment of 2
    // takes 5 to 3. At the ends the step is cut short: 2 - 3 stops on row 1, below the fixed row
    // 0, and 29 is already the last of 30 rows. Scrolling moves the top row from 2 to 5 or back to
    // 1, and the selected row stays at 12.
    const Case cases[] = {
        {"moves by the system's lines", waMoveSelection, 0, 5, -1, true, 8, -1},
        {"moves back by the increment", waMoveSelection, 2, 5, -1, false, 3, -1},
        {"stops on the last normal row", waMoveSelection, 0, 29, -1, true, 29, -1},
        {"stops on the first normal row", waMoveSelection, 0, 2, -1, false, 1, -1},
        {"scroll away stops at the fixed rows", waScroll, 3, 12, 2, false, 12, 1},
        {"scroll towards moves the top row", waScroll, 3, 12, 2, true, 12, 5},
    };
    for (const Case& c : cases) {
        // A new window for each case, so no row, scroll position or wheel setting carries over
        // from the one before.
        Shown s;
        s.g->MouseActions().SetWheelAction(c.action);
        s.g->MouseActions().SetWheelIncrement(c.increment);
        s.g->SetRow(c.row);
        // Set after the row, so the case's top row holds at the notch whatever selecting the row
        // did to the scroll position.
        if (c.top >= 0) s.g->SetTopRow(c.top);
        s.notch(c.towards);
        if (c.wantRow >= 0) EXPECT_EQ(s.g->Row(), c.wantRow) << c.name;
        if (c.wantTop >= 0) EXPECT_EQ(s.g->TopRow(), c.wantTop) << c.name;
    }
}

TEST(ExGridWheel, CtrlWheelZoomsAndSizesTheCells) {
    Shown s;
    s.g->SetCells(2, 3, "a text wider than a default column");
    const int before = s.g->ColWidths(2);
    s.notch(true, Qt::ControlModifier);
    EXPECT_EQ(s.g->ZoomFactor(), 3);
    // The zoom alone would add exactly 3, so a larger gain shows that the column was also fitted
    // to its long text.
    EXPECT_GT(s.g->ColWidths(2), before + 3) << "the cells were sized after the zoom";
    EXPECT_EQ(s.g->Row(), 1) << "a zoom moves no row";
    s.g->SetIntelliZoom(false);
    s.notch(true, Qt::ControlModifier);
    EXPECT_EQ(s.g->ZoomFactor(), 3);
    EXPECT_EQ(s.g->Row(), 4) << "without IntelliZoom the notch moves the row";
}

TEST(ExGridWheel, HookEventsAndTheWindowsSay) {
    Shown s;
    s.g->MouseActions().SetWheelIncrement(1);
    std::vector<std::pair<bool, QPoint>> events;
    // Neither hook sets the handled flag, and both are told the point (0, 0) here, not the
    // pointer's place. The test with disjunct row selection expects the real pointer instead.
    s.g->OnMouseWheelDown = [&](QObject*, plat::TShiftState sh, QPoint p, bool& h) {
        EXPECT_TRUE(sh.empty());
        EXPECT_FALSE(h);
        events.emplace_back(true, p);
    };
    s.g->OnMouseWheelUp = [&](QObject*, plat::TShiftState, QPoint p, bool&) { events.emplace_back(false, p); };
    s.notch(true);
    s.notch(false);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].first);
    EXPECT_FALSE(events[1].first);
    EXPECT_EQ(events[0].second, QPoint(0, 0));

    // The window that takes the notch hands it to the base grid's step: one row, with the grid's rules.
    events.clear();
    int asked = 0;
    s.form.OnMouseWheel = [&](plat::TShiftState, int delta, QPoint) {
        ++asked;
        EXPECT_EQ(delta, -120);
        return true;
    };
    // An increment of 0 would make the grid's own step three rows. Landing on 6 and not 8
    // therefore tells the base step apart from the grid's own.
    s.g->MouseActions().SetWheelIncrement(0);
    s.g->SetRow(5);
    s.notch(true);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(s.g->Row(), 6);
    // Scrolling grids leave the base step to OnMouseWheelDown, which answers for it.
    s.g->MouseActions().SetWheelAction(waScroll);
    s.notch(true);
    EXPECT_EQ(s.g->Row(), 6);
    // The count runs over both notches since the list was cleared, so the notch that moved the row
    // did not reach the hook.
    EXPECT_EQ(events.size(), 1u);
    // A window that leaves the notch lets the grid handle it.
    s.form.OnMouseWheel = [&](plat::TShiftState, int, QPoint) { return false; };
    s.g->MouseActions().SetWheelAction(waMoveSelection);
    s.notch(true);
    // From row 6 the grid's own step of three lines applies again.
    EXPECT_EQ(s.g->Row(), 9);
}

// Follows one pan from press to end. Every tick is handed a pointer position and compares it with
// the press point, so the same position twice moves two rows. The row goes 3, 4, 5, stays at 5
// inside the dead zone, then returns to 4.
TEST(ExGridPan, TicksMoveTheRowAndAnyKeyEndsIt) {
    Shown s;
    s.g->SetRow(3);
    const QPoint press(60, 70);
    const QCursor before = s.g->viewport()->cursor();
    click(*s.g, Qt::MiddleButton, press);
    ASSERT_TRUE(s.g->IntelliPanning());
    EXPECT_EQ(s.g->IntelliPanPos(), press);
    EXPECT_EQ(s.g->IntelliPanCursor(), 8000);
    ASSERT_NE(s.g->IntelliPanMark(), nullptr);
    EXPECT_TRUE(s.g->IntelliPanMark()->isVisible());
    EXPECT_EQ(s.g->IntelliPanMark()->pos(), press);
    ASSERT_NE(s.g->IntelliPanTimer(), nullptr);
    EXPECT_EQ(s.g->IntelliPanTimer()->Interval(), 10);

    s.g->IntelliPanTick(press + QPoint(0, 10));
    EXPECT_EQ(s.g->Row(), 4);
    EXPECT_EQ(s.g->IntelliPanCursor(), 8001);
    s.g->IntelliPanTick(press + QPoint(0, 10));
    EXPECT_EQ(s.g->Row(), 5);
    s.g->IntelliPanTick(press + QPoint(3, 4));
    EXPECT_EQ(s.g->Row(), 5) << "within 5 pixels nothing moves";
    EXPECT_EQ(s.g->IntelliPanCursor(), 8000);
    s.g->IntelliPanTick(press + QPoint(0, -6));
    EXPECT_EQ(s.g->Row(), 4);
    EXPECT_EQ(s.g->IntelliPanCursor(), 8004);
    s.g->IntelliPanTick(press + QPoint(20, 0));
    EXPECT_EQ(s.g->Col(), 1) << "vertical panning never moves the column";

    // No cell hint while panning.
    s.g->SetHintShowCells(true);
    int hints = 0;
    s.g->OnGridHint = [&](QObject*, int, int, QString& h) {
        ++hints;
        h = "hint";
    };
    // The same spot gets a tooltip request during the pan and after it, so the pan is the only
    // thing that differs between the two counts.
    const QPoint hintAt(100, 70);
    QHelpEvent help(QEvent::ToolTip, hintAt, s.g->viewport()->mapToGlobal(hintAt));
    QApplication::sendEvent(s.g->viewport(), &help);
    EXPECT_EQ(hints, 0);

    // A modifier key on its own is enough to end the pan.
    QTest::keyClick(s.g->viewport(), Qt::Key_Shift);
    EXPECT_FALSE(s.g->IntelliPanning());
    EXPECT_EQ(s.g->IntelliPanCursor(), 0);
    EXPECT_EQ(s.g->viewport()->cursor().shape(), before.shape());
    EXPECT_FALSE(s.g->IntelliPanMark()->isVisible());
    QHelpEvent again(QEvent::ToolTip, hintAt, s.g->viewport()->mapToGlobal(hintAt));
    QApplication::sendEvent(s.g->viewport(), &again);
    EXPECT_EQ(hints, 1) << "hints come back";
    s.g->IntelliPanTick(press + QPoint(0, 10));
    EXPECT_EQ(s.g->Row(), 4) << "no tick after the end";
}

TEST(ExGridPan, BothDirectionsScrollingAndPressesEndIt) {
    Shown s;
    // Enough columns to overflow the window, so that there is something to scroll sideways.
    s.g->SetColCount(30);
    s.g->SetIntelliPan(ipBoth);
    s.g->MouseActions().SetWheelAction(waScroll);
    const QPoint press(100, 100);
    click(*s.g, Qt::MiddleButton, press);
    ASSERT_TRUE(s.g->IntelliPanning());
    struct Step {
        QPoint at;
        int cursor, top, left;
    };
    // The steps build on each other from top row 1 and left column 1, one row or column per tick.
    // The last step points up and right while the top row is already 1, so only the left column
    // moves.
    const Step steps[] = {
        {{110, 110}, 8007, 2, 2}, {{110, 100}, 8003, 2, 3}, {{90, 90}, 8006, 1, 2},
        {{90, 110}, 8008, 2, 1},  {{100, 90}, 8004, 1, 1},  {{110, 90}, 8005, 1, 2},
    };
    for (const Step& st : steps) {
        s.g->IntelliPanTick(st.at);
        EXPECT_EQ(s.g->IntelliPanCursor(), st.cursor) << st.at.x() << "," << st.at.y();
        EXPECT_EQ(s.g->TopRow(), st.top) << st.at.x() << "," << st.at.y();
        EXPECT_EQ(s.g->LeftCol(), st.left) << st.at.x() << "," << st.at.y();
    }
    click(*s.g, Qt::LeftButton, press);
    EXPECT_FALSE(s.g->IntelliPanning());
    s.g->SetIntelliPan(ipNone);
    click(*s.g, Qt::MiddleButton, press);
    EXPECT_FALSE(s.g->IntelliPanning()) << "ipNone never pans";
}

TEST(ExGridPan, PicturesAreDistinctAndTheMarkShowsItsKeyWhite) {
    QList<QImage> seen;
    for (int id = 8000; id <= 8008; ++id) {
        const QImage img = TExStringGrid::PanPicture(QString::number(id));
        ASSERT_FALSE(img.isNull());
        // Compares with every picture before it, so all pairs among the nine are covered.
        for (const QImage& other : seen) EXPECT_NE(img, other) << id;
        seen << img;
    }
    Shown s;
    s.g->SetIntelliPan(ipVertical);
    click(*s.g, Qt::MiddleButton, QPoint(40, 40));
    QWidget* mark = s.g->IntelliPanMark();
    ASSERT_NE(mark, nullptr);
    const QImage shown = mark->grab().toImage();
    const QImage raw = TExStringGrid::PanPicture("INTLI3");
    // Guards the next check: were the corner white in the raw picture, a white corner in the mark
    // would prove nothing. The mask drops the alpha byte, leaving the colour alone to be compared.
    EXPECT_NE(raw.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(shown.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu) << "the key colour shows white";
    EXPECT_EQ(shown.pixel(15, 15) & 0xFFFFFF, 0u) << "the centre dot is drawn";
}

// A handler inside a pan tick may shrink the grid: every later step of the tick reads the row
// count again, so the tick never steps past the rows left.
TEST(ExGridPan, ATickReadsTheRowsAgainAfterEveryHandler) {
    struct Case {
        const char* name;
        QPoint offset;
        bool onSelect;  // shrink from the cell's select event, else from the row change
    } cases[] = {
        {"down and right, the column's select event shrinks", {20, 20}, true},
        {"down, the row change shrinks", {0, 20}, false},
    };
    for (const Case& c : cases) {
        Shown s;
        s.g->SetColCount(8);
        s.g->SetIntelliPan(ipBoth);
        s.g->SetRow(10);
        const QPoint press(100, 100);
        click(*s.g, Qt::MiddleButton, press);
        ASSERT_TRUE(s.g->IntelliPanning()) << c.name;
        bool shrunk = false;
        const auto shrink = [&] {
            // Shrinks once only. The flag is set before the row count changes, so an event raised
            // by that change cannot come back in here.
            if (shrunk) return;
            shrunk = true;
            // Makes the current row the last one. If Row() reads 11 at that moment, 12 rows are
            // left and a further step down has nowhere to go.
            s.g->SetRowCount(s.g->Row() + 1);
        };
        if (c.onSelect)
            s.g->OnSelectCell = [&](QObject*, int, int, bool&) { shrink(); };
        else
            s.g->OnRowChanged = [&](QObject*, int, int) { shrink(); };
        // The ticks after the shrink keep pushing towards the new last row, which must hold them
        // without an exception.
        for (int tick = 0; tick < 3; ++tick) {
            EXPECT_NO_THROW(s.g->IntelliPanTick(press + c.offset)) << c.name << " tick " << tick;
            EXPECT_LT(s.g->Row(), s.g->RowCount()) << c.name;
        }
        EXPECT_TRUE(shrunk) << c.name;
        // The handlers refer to locals declared after the window, which are destroyed before it.
        // Clearing them keeps an event during teardown from calling into dead objects.
        s.g->OnSelectCell = nullptr;
        s.g->OnRowChanged = nullptr;
    }
}

// With disjunct row selection on, the hooks receive the pointer's position in the viewport, and
// the row still moves by three lines, from 5 to 8 and back.
TEST(ExGridWheel, WithRowFlagsTheHookHearsTheKeysAndThePointer) {
    Shown s;
    s.g->MouseActions().SetDisjunctRowSelect(true);
    std::vector<std::pair<bool, QPoint>> events;
    s.g->OnMouseWheelDown = [&](QObject* sender, plat::TShiftState sh, QPoint p, bool& h) {
        EXPECT_EQ(sender, s.g);
        EXPECT_TRUE(sh.empty());
        EXPECT_FALSE(h);
        events.emplace_back(true, p);
    };
    s.g->OnMouseWheelUp = [&](QObject*, plat::TShiftState, QPoint p, bool&) { events.emplace_back(false, p); };
    s.g->SetRow(5);
    s.notch(true);
    EXPECT_EQ(s.g->Row(), 8);
    s.notch(false);
    EXPECT_EQ(s.g->Row(), 5);
    EXPECT_EQ(events, (std::vector<std::pair<bool, QPoint>>{{true, QPoint(50, 50)}, {false, QPoint(50, 50)}}));
}

// The window takes each notch, so the base step moves one row at a time: 5, 6, 5, 4. Selecting
// whole rows must not pull the view back to the first columns on the way.
TEST(ExGridWheel, ARowSelectGridKeepsItsColumnsWhenTheWindowHandsTheNotchOn) {
    Shown s;
    s.g->SetColCount(30);
    plat::TGridOptions o = s.g->Options();
    o.include(plat::goRowSelect);
    s.g->SetOptions(o);
    s.g->Navigation().SetKeepHorizScroll(true);
    s.form.OnMouseWheel = [&](plat::TShiftState, int, QPoint) { return true; };
    s.g->SetRow(5);
    s.g->SetLeftCol(6);
    // Stops here if the view could not scroll to column 6, since the later checks would then say
    // nothing about keeping it.
    ASSERT_EQ(s.g->LeftCol(), 6);
    s.notch(true);
    EXPECT_EQ(s.g->Row(), 6);
    EXPECT_EQ(s.g->LeftCol(), 6);
    s.notch(false);
    s.notch(false);
    EXPECT_EQ(s.g->Row(), 4);
    EXPECT_EQ(s.g->LeftCol(), 6);
}
