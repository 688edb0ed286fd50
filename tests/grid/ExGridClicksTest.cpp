// The clicks, double clicks and hints the table dialogs handle, driven by the mouse on a shown grid,
// and sizing a column to its content.
#include "grid/ExCGrid.h"
#include "grid/ExGrid.h"
#include "controls/ExHTMLUtil.h"
#include "grid/ExGridEditors.h"
#include "grid/ExGridParts.h"
#include "platform/Colors.h"
#include "platform/FocusNotices.h"
#include "platform/PopupMenu.h"
#include "platform/Process.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Cell = std::pair<int, int>;  // (row, display column) as the events give them

// A shown grid of 5 columns and 6 rows whose clicks and double clicks are recorded.
struct Fixture {
    // The form is declared first because g's initialiser takes its address, and members are built
    // in the order of their declaration. As the grid's Qt parent it frees the grid when the
    // fixture goes away.
    QWidget form;
    // Owned by the form through Qt's parent link, so the fixture has no delete of its own. A test
    // may delete the grid itself, since a deleted child leaves its parent's list. Most such
    // handlers then set this to null, which the test can check and which keeps later code off the
    // freed object.
    TExStringGrid* g;
    // Filled by the two handlers set in the constructor, in the order the events arrive. Tests
    // compare the whole vector and not just its last entry, so a second, unwanted event fails them
    // as well as a missing one. That needs a clear() before each step that is checked on its own.
    std::vector<Cell> clicks, dblClicks;
    Fixture() : g(new TExStringGrid(&form)) {
        form.resize(520, 320);
        // The grid sits at the form's origin and is smaller than it. Points such as (470, 270)
        // used further down are therefore still inside the grid, but right of and below its five
        // columns and six rows.
        g->setGeometry(0, 0, 480, 280);
        g->SetColCount(5);
        g->SetRowCount(6);
        // The event gives the row first and then the column, while CellRect, FocusCell and
        // SetCells take the column first. Swapping the two compiles without a word, so expected
        // values are written as {row, col} next to calls that read (col, row).
        g->OnClickCell = [this](QObject* s, int r, int c) {
            EXPECT_EQ(s, g);
            clicks.emplace_back(r, c);
        };
        g->OnDblClickCell = [this](QObject* s, int r, int c) {
            EXPECT_EQ(s, g);
            dblClicks.emplace_back(r, c);
        };
        // The presses, hints and grabs of the tests need a window that is really on the screen,
        // hence the wait. The check is an EXPECT because googletest's fatal ASSERT macros return
        // from the function and can't be used in a constructor.
        form.show();
        EXPECT_TRUE(testing_support::waitForWindowExposed(&form));
    }
    // Switches one option and leaves the others as they are: the set is copied out, changed and
    // handed back whole. The change has to go through SetOptions, since altering the local copy
    // does not touch the grid.
    void setOption(plat::TGridOption o, bool on) {
        plat::TGridOptions opts = g->Options();
        on ? opts.include(o) : opts.exclude(o);
        g->SetOptions(opts);
    }
    // Takes a display column, so hidden columns are already left out of the count. The rectangle
    // is in viewport coordinates and is worked out at each call; after a scroll, a sizing or a
    // hidden column it has to be asked for again.
    QRect rect(int col, int row) const { return g->CellRect(col, row).toQRect(); }
    // Sends the press and also the release at the same point. Tests that need to look at the grid
    // while the button is down, or that release somewhere else, use QTest::mousePress and
    // mouseRelease themselves.
    void press(QPoint at, Qt::MouseButton b = Qt::LeftButton) { QTest::mouseClick(g->viewport(), b, {}, at); }
    // A user's double click: a click, then the second press that the system makes a double click.
    void dblClick(QPoint at) {
        // The leading click matters: the grid sees an ordinary press and release before the double
        // click event, as it does with a real mouse. Tests can so tell that one double click gives
        // one entry in clicks and one in dblClicks.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, at);
    }
};

}  // namespace

// Presses the centre of one cell of each kind and compares the recorded events as a whole. With
// one column of five hidden, the display columns run from 0 to 3, so the header case also covers
// the last one shown.
TEST(ExGridClicks, EveryCellPressedReportsRowAndDisplayColumn) {
    Fixture f;
    f.g->HideColumn(2);  // display column 2 is real column 3 now
    struct Case {
        const char* name;
        int col, row;
        Qt::MouseButton button;
    } cases[] = {
        {"data cell", 1, 2, Qt::LeftButton},
        {"data cell after the hidden column", 2, 3, Qt::LeftButton},
        {"fixed column", 0, 4, Qt::LeftButton},
        {"header row", 3, 0, Qt::LeftButton},
        {"corner", 0, 0, Qt::LeftButton},
        {"right button", 1, 1, Qt::RightButton},
    };
    for (const Case& c : cases) {
        // Without this the entries of the earlier cases would stay in the vector and the
        // comparison below, which expects exactly one cell, would fail from the second case on.
        f.clicks.clear();
        f.press(f.rect(c.col, c.row).center(), c.button);
        EXPECT_EQ(f.clicks, (std::vector<Cell>{{c.row, c.col}})) << c.name;
    }
    f.clicks.clear();
    // The point lies in the grid's 480 by 280 pixels, yet no cell is there, so neither event may
    // fire.
    f.press(QPoint(470, 270));  // beside the cells
    EXPECT_TRUE(f.clicks.empty());
    EXPECT_TRUE(f.dblClicks.empty()) << "single presses are no double clicks";
}

TEST(ExGridClicks, HeaderColumnBorderStartsSizingWhileSizingIsOn) {
    Fixture f;
    // Read once for all cases. They press and release on the same point without a move between, so
    // no column changes its width and the rectangle stays right.
    const QRect h = f.rect(2, 0);
    struct Case {
        const char* name;
        bool sizing;
        QPoint at;
        bool clicks;
    } cases[] = {
        {"left border, sizing on", true, QPoint(h.left() + 1, h.center().y()), false},
        {"right border, sizing on", true, QPoint(h.right() - 1, h.center().y()), false},
        {"inside, sizing on", true, QPoint(h.left() + 6, h.center().y()), true},
        {"left border, sizing off", false, QPoint(h.left() + 1, h.center().y()), true},
        {"right border, sizing off", false, QPoint(h.right() - 1, h.center().y()), true},
    };
    // A press one pixel inside either end of the header belongs to the sizing and reports no
    // click; six pixels in it is a click. With goColSizing off the same two border points report a
    // click again.
    for (const Case& c : cases) {
        f.setOption(plat::goColSizing, c.sizing);
        f.clicks.clear();
        f.press(c.at);
        QTest::mouseRelease(f.g->viewport(), Qt::LeftButton, {}, c.at);
        // Turns "something was recorded" into a bool to set against the case's flag. It doesn't
        // look at which cell was reported, as the right and left ends may count for different
        // columns.
        EXPECT_EQ(!f.clicks.empty(), c.clicks) << c.name;
    }
    // A data cell's border is no sizing place.
    f.setOption(plat::goColSizing, true);
    f.clicks.clear();
    // Same distance from the left edge as the first case above, but in row 3: the press is
    // reported as cell {3, 2} although sizing is on.
    const QRect d = f.rect(2, 3);
    f.press(QPoint(d.left() + 1, d.center().y()));
    EXPECT_EQ(f.clicks, (std::vector<Cell>{{3, 2}}));
}

// Each case is a click followed by the double click event. The two vectors must hold one entry
// each: the first press goes to OnClickCell, the second to OnDblClickCell and not to both. Column
// 1 is hidden, so columns 1 and 2 here are display columns.
TEST(ExGridClicks, DoubleClicksReportTheCellOnce) {
    Fixture f;
    f.g->HideColumn(1);
    struct Case {
        const char* name;
        int col, row;
    } cases[] = {{"data cell", 2, 3}, {"header row", 1, 0}, {"corner", 0, 0}, {"fixed column", 0, 2}};
    for (const Case& c : cases) {
        f.clicks.clear();
        f.dblClicks.clear();
        f.dblClick(f.rect(c.col, c.row).center());
        EXPECT_EQ(f.dblClicks, (std::vector<Cell>{{c.row, c.col}})) << c.name;
        EXPECT_EQ(f.clicks, (std::vector<Cell>{{c.row, c.col}})) << c.name << ": the first press only";
    }
}

// Calls the two methods directly, without a mouse. Their arguments come through to the handlers
// unchanged and in the same order, row first: ClickCell(4, 2) records {4, 2}. Both events have run
// by the time the call returns.
TEST(ExGridClicks, EntryPointsFireTheEvents) {
    Fixture f;
    f.g->ClickCell(4, 2);
    f.g->DblClickCell(0, 3);
    EXPECT_EQ(f.clicks, (std::vector<Cell>{{4, 2}}));
    EXPECT_EQ(f.dblClicks, (std::vector<Cell>{{0, 3}}));
}

TEST(ExGridHints, GridHintCellTextOrHandler) {
    // This grid is never shown and has no parent. CellHint works the text out on request, so no
    // window and no mouse are needed to check it.
    TExStringGrid g;
    g.SetColCount(4);
    g.SetRowCount(4);
    g.setToolTip(QStringLiteral("grid hint"));
    g.SetCells(2, 1, QStringLiteral("<b>12</b> pumps"));
    g.SetCells(2, 0, QStringLiteral("<b>Head</b>"));
    g.SetCells(0, 1, QStringLiteral("1"));
    g.HideColumn(1);  // display column 1 is real column 2

    EXPECT_EQ(g.CellHint(1, 1), "grid hint") << "without HintShowCells the grid's own hint";
    // From here on normal cells answer with their own text, while header and fixed cells still
    // fall back on the tool tip set above. An empty normal cell gives an empty string and not the
    // tool tip.
    g.SetHintShowCells(true);
    struct Case {
        const char* name;
        int row, col;
        bool html;
        QString expected;
    } cases[] = {
        {"normal cell without tags", 1, 1, false, QStringLiteral("12 pumps")},
        {"normal cell with HTMLHint", 1, 1, true, QStringLiteral("<b>12</b> pumps")},
        {"header cell keeps the grid's hint", 0, 1, false, QStringLiteral("grid hint")},
        {"fixed column keeps the grid's hint", 1, 0, false, QStringLiteral("grid hint")},
        {"empty normal cell", 2, 2, false, QString()},
    };
    for (const Case& c : cases) {
        // Decides what becomes of the tags in the cell's text: off, "<b>12</b> pumps" comes back
        // as "12 pumps"; on, it comes back as stored.
        g.SetHTMLHint(c.html);
        EXPECT_EQ(g.CellHint(c.row, c.col), c.expected) << c.name;
    }
    // The last cases may leave it either way; the handler's expected text below is the one without
    // tags.
    g.SetHTMLHint(false);

    std::vector<Cell> asked;
    // The handler receives the hint already worked out and may rewrite it through the reference.
    // It changes row 1 and leaves row 0 alone, which shows both that a change is taken and that an
    // untouched text passes through.
    g.OnGridHint = [&](QObject*, int r, int c, QString& hint) {
        asked.emplace_back(r, c);
        if (r == 1) hint = QStringLiteral("from the dialog: ") + hint;
    };
    // The default for this cell is "12 pumps", so the handler's prefix gives "from the dialog: 12
    // pumps". For the header cell in the next check the handler is asked too but adds nothing.
    EXPECT_EQ(g.CellHint(1, 1), "from the dialog: 12 pumps");
    EXPECT_EQ(g.CellHint(0, 2), "grid hint");
    EXPECT_EQ(asked, (std::vector<Cell>{{1, 1}, {0, 2}})) << "row first, display column";
}

TEST(ExGridHints, TooltipOverACellShowsItsHint) {
    QWidget form;
    auto* g = new TExStringGrid(&form);
    form.resize(400, 300);
    g->setGeometry(0, 0, 380, 280);
    g->SetHintShowCells(true);
    // SetCells takes the column first: this is column 2, row 3, the same cell whose centre is used
    // for the event below.
    g->SetCells(2, 3, QStringLiteral("<i>valve</i>"));
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    const QPoint at = g->CellRect(2, 3).toQRect().center();
    // The help event is made by hand and sent straight to the viewport, so the test doesn't wait
    // for the system's hover delay. It needs the point twice, relative to the viewport and on the
    // screen.
    QHelpEvent help(QEvent::ToolTip, at, g->viewport()->mapToGlobal(at));
    QApplication::sendEvent(g->viewport(), &help);
    THTMLHintWindow* shown = g->CellHintWindow();
    // Checked with ASSERT because the lines below read through the pointer. The same window is
    // looked at again after the pointer has moved on: it is hidden then, not freed.
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->Text(), "valve");
    // The pointer on another cell takes it away.
    const QPoint other = g->CellRect(3, 4).toQRect().center();
    // A move with no button held, as a pointer merely passing over the grid gives it. The event is
    // sent directly, so the real pointer's place does not matter.
    QMouseEvent move(QEvent::MouseMove, QPointF(other), g->viewport()->mapToGlobal(QPointF(other)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(g->viewport(), &move);
    EXPECT_FALSE(shown->isVisible());
}

// Rows 3 and 4 hold the same eight words, once plain and once in bold tags. Each case shows one of
// them with its own limit and then checks the kind of text, the colour, the size and the painted
// face of the hint window.
TEST(ExGridHints, CellHintsTakeTheHintColourAndTheirWidestWidth) {
    QWidget form;
    auto* g = new TExStringGrid(&form);
    form.resize(400, 300);
    g->setGeometry(0, 0, 380, 280);
    g->SetHintShowCells(true);
    g->SetHintColor(TColor(0x00FFCC));
    const QString words = QStringLiteral("pump valve meter sensor relay gateway switch bus");
    g->SetCells(2, 3, words);
    g->SetCells(2, 4, QStringLiteral("<b>") + words + QStringLiteral("</b>"));
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    // Shows the hint of one cell by a hand-made help event and returns the grid's hint window.
    // Callers check that window for null and for being visible, as the event alone doesn't prove
    // that a hint came up.
    const auto hintOver = [&](int col, int row) {
        const QPoint at = g->CellRect(col, row).toQRect().center();
        QHelpEvent help(QEvent::ToolTip, at, g->viewport()->mapToGlobal(at));
        QApplication::sendEvent(g->viewport(), &help);
        return g->CellHintWindow();
    };
    // The unit for the height checks. A text of one line has to stay below two of these, and the
    // words held to 80 pixels have to take more than two, so the checks don't depend on an exact
    // pixel height.
    const int oneLine = QFontMetrics(g->font()).height();
    struct Case {
        const char* name;
        int row;
        bool plain;
        int maxWidth;  // 0: no limit
    } cases[] = {
        {"plain text, no limit", 3, true, 0},
        {"plain text, 80 pixels", 3, true, 80},
        {"HTML text shown with its tags, 80 pixels", 4, false, 80},
    };
    for (const Case& c : cases) {
        // The flag is the opposite of the expected Plain(): row 3 is shown with HTML hints off and
        // counts as plain, row 4 with them on keeps its tags and does not.
        g->SetHTMLHint(!c.plain);
        g->ControlLook().SetHintMaxWidth(c.maxWidth);
        THTMLHintWindow* w = hintOver(2, c.row);
        ASSERT_NE(w, nullptr) << c.name;
        ASSERT_TRUE(w->isVisible()) << c.name;
        EXPECT_EQ(w->Plain(), c.plain) << c.name;
        EXPECT_EQ(w->Color(), TColor(0x00FFCC)) << c.name;
        if (c.maxWidth > 0) {
            EXPECT_LE(w->TextWidth(), c.maxWidth) << c.name;
            EXPECT_GT(w->TextHeight(), 2 * oneLine) << c.name << ": the words wrap";
        } else {
            EXPECT_LT(w->TextHeight(), 2 * oneLine) << c.name << ": one line";
        }
        // The window's face is the hint colour.
        const QImage face = w->grab().toImage();
        // Compares a real pixel of the grabbed window, two pixels in from the left edge and half
        // way down. The expected value goes through ToQColor because TColor and QColor don't keep
        // red and blue in the same byte order.
        EXPECT_EQ(face.pixelColor(2, face.height() / 2), plat::ToQColor(TColor(0x00FFCC))) << c.name;
        // The window is used again by the next case. Hiding it here makes the next isVisible()
        // check prove that the new hint was shown and not that the old one stayed.
        w->hide();
    }
}

// One column has its widest text in the header and the other in a data row, because the two are
// measured in different fonts. Each later step changes one setting, sizes column 3 again and
// compares with the width worked out from the font metrics.
TEST(ExGridAutoSize, ColumnFitsItsWidestTextPlusMargins) {
    QWidget form;
    // A child on the stack has to be declared after its parent. It is then destroyed first and
    // leaves the form's list of children; the other way round the form would delete an object that
    // is not on the heap.
    TExStringGrid g(&form);
    g.resize(600, 300);
    g.SetColCount(4);
    g.SetRowCount(5);
    // Data cells are drawn in Font and the header in FixedFont, so each expected width must come
    // from the metrics of the font that shows the text.
    const QFontMetrics body(g.Font().ToQFont());
    const QFontMetrics head(g.FixedFont().ToQFont());
    g.SetCells(2, 0, QStringLiteral("Data type of the topic"));
    g.SetCells(2, 1, QStringLiteral("UINT"));
    g.SetCells(3, 0, QStringLiteral("T"));
    g.SetCells(3, 2, QStringLiteral("a rather long data text"));
    const int headW = head.horizontalAdvance(QStringLiteral("Data type of the topic"));
    const int dataW = body.horizontalAdvance(QStringLiteral("a rather long data text"));
    // The numbers written out below rest on this value: 8 is the margin of 4 on both sides, and 18
    // is that 8 plus a padding of 10.
    ASSERT_EQ(TExStringGrid::kCellMargin, 4);

    g.AutoSizeCol(2);
    EXPECT_EQ(g.ColWidths(2), headW + 2 * TExStringGrid::kCellMargin) << "the header's text is the widest";
    g.AutoSizeCol(3);
    EXPECT_EQ(g.ColWidths(3), dataW + 8) << "a data text is the widest";
    g.AutoSizeCol(3, 10);
    EXPECT_EQ(g.ColWidths(3), dataW + 18) << "padding on top";

    // Hiding real column 1 makes real column 3 display column 2.
    g.HideColumn(1);
    // Makes the column far too wide first, so that the sizing in the next line has something to
    // change. Display column 2 is stored column 3 while column 1 is hidden, which is why the
    // result is read back with AllColWidths(3).
    g.SetColWidths(2, 300);
    g.AutoSizeCol(2);
    EXPECT_EQ(g.AllColWidths(3), dataW + 8) << "the display column's real column";
    g.UnHideColumn(1);

    // Grow only never narrows; limits bound the result; offsets and lines count.
    g.SetColWidths(3, 400);
    // With grow-only on, the fit of dataW + 8 is less than the 400 pixels just set, so the column
    // keeps its 400.
    g.SetSizeGrowOnly(true);
    g.AutoSizeCol(3);
    EXPECT_EQ(g.ColWidths(3), 400);
    g.SetSizeGrowOnly(false);
    // The upper limit wins over the text: 50 is the result although the text needs more. A limit
    // of 0, set again just after, means that there is none.
    g.SetMaxColWidth(50);
    g.AutoSizeCol(3);
    EXPECT_EQ(g.ColWidths(3), 50);
    g.SetMaxColWidth(0);
    // The lower limit works the same way from the other side and widens the column to 500, beyond
    // what the text needs.
    g.SetMinColWidth(500);
    g.AutoSizeCol(3);
    EXPECT_EQ(g.ColWidths(3), 500);
    g.SetMinColWidth(0);
    g.SetXYOffset(QPoint(5, 2));
    g.AutoSizeCol(3);
    // The horizontal offset of 5 counts on both sides, which makes 10, and 4 more pixels are
    // added: dataW + 14 in all. The vertical offset of 2 has no part in the width.
    EXPECT_EQ(g.ColWidths(3), dataW + 10 + 2 + 2);
    g.SetXYOffsetTopLeftOnly(true);
    g.AutoSizeCol(3);
    // With the offset on the top left only, the 5 is counted once: dataW + 5 + 4, which is the
    // dataW + 9 that the last check looks for again.
    EXPECT_EQ(g.ColWidths(3), dataW + 5 + 2 + 2);

    // Out of the grid: nothing changes.
    g.AutoSizeCol(-1);
    // The four columns are numbered 0 to 3, so 4 is the first index past the end, and -1 the last
    // one before the start. Both calls return without an error and leave column 3 at its width.
    g.AutoSizeCol(4);
    EXPECT_EQ(g.ColWidths(3), dataW + 9);
}

TEST(ExGridAutoSize, FixedColumnOfRowNumbersFitsTheWidestNumber) {
    QWidget form;
    TExStringGrid g(&form);
    g.resize(300, 300);
    g.SetColCount(3);
    g.SetRowCount(1025);
    // Rows 1 to 1024 get their own number and the header cell of row 0 stays empty, so nothing but
    // the numbers decides the width.
    for (int r = 1; r < g.RowCount(); ++r) g.SetCells(0, r, QString::number(r));
    g.AutoSizeCol(0);
    const QFontMetrics fixed(g.FixedFont().ToQFont());
    // Column 0 is a fixed column and is measured in FixedFont. The check takes "1024" as the
    // widest text, which holds for a font whose digits all have the same width. The 8 is the
    // margin of both sides.
    EXPECT_EQ(g.ColWidths(0), fixed.horizontalAdvance(QStringLiteral("1024")) + 8);
}

TEST(ExGridConstants, NewGridMatchesTheNamedDefaults) {
    TExStringGrid g;
    EXPECT_EQ(g.DefaultColWidth(), TExStringGrid::kDefaultColWidth);
    EXPECT_EQ(g.DefaultRowHeight(), TExStringGrid::kDefaultRowHeight);
    // Two more than the limit, so that kMaxHideCol itself is a real column. Its staying visible
    // then comes from the limit and not from an index outside the grid.
    g.SetColCount(TExStringGrid::kMaxHideCol + 2);
    g.HideColumn(TExStringGrid::kMaxHideCol - 1);
    g.HideColumn(TExStringGrid::kMaxHideCol);
    EXPECT_TRUE(g.IsHiddenColumn(TExStringGrid::kMaxHideCol - 1));
    EXPECT_FALSE(g.IsHiddenColumn(TExStringGrid::kMaxHideCol)) << "no column is hidden from the limit on";
}

// Column 2 is a check box column with its own texts, column 3 is read-only and column 1 is plain.
// The cases ask the return-value queries for cells of each, for header and fixed cells, and for
// positions outside the grid, which must answer with defaults.
TEST(ExGridQueries, ReturnFormsAnswerAsTheInOutForms) {
    TExColumnGrid g;
    g.SetColCount(4);
    g.SetRowCount(3);
    // A reference into the grid's column list: what is set through it takes effect in the grid at
    // once, without writing the item back.
    TGridColumnItem& checks = g.Columns().Items(2);
    checks.SetEditor(edDataCheckBox);
    checks.CheckTrue = QStringLiteral("yes");
    checks.CheckFalse = QStringLiteral("no");
    checks.EditLength = 12;
    checks.DropDownCount = 5;
    g.Columns().Items(3).ReadOnly = true;
    g.Columns().Items(3).EditLength = 3;
    plat::TGridOptions o = g.Options();
    // With editing on, a false from CanEditCell below is due to the cell or its column and not to
    // the grid as a whole.
    o.include(plat::goEditing);
    g.SetOptions(o);

    struct Case {
        const char* name;
        int col, row;
        QString checkTrue, checkFalse;
        bool canEdit;
        int editLength;
    } cases[] = {
        {"check column data cell", 2, 1, "yes", "no", true, 12},
        {"check column header", 2, 0, "Y", "N", false, 0},
        {"read-only column", 3, 2, "Y", "N", false, 3},
        {"plain column", 1, 1, "Y", "N", true, 0},
        {"fixed column", 0, 1, "Y", "N", false, 0},
        {"beyond the columns", 4, 1, "Y", "N", false, 0},
        {"beyond the rows", 1, 3, "Y", "N", false, 0},
    };
    // A column's own check texts hold for its data cells; its header answers "Y" and "N" like any
    // other cell. Limit and permission are separate: the read-only column refuses editing but
    // still gives its length of 3.
    for (const Case& c : cases) {
        EXPECT_EQ(g.GetCheckTrue(c.col, c.row), c.checkTrue) << c.name;
        EXPECT_EQ(g.GetCheckFalse(c.col, c.row), c.checkFalse) << c.name;
        EXPECT_EQ(g.CanEditCell(c.col, c.row), c.canEdit) << c.name;
        // Column 4 lies beyond the four columns, and its edit length is left out of the
        // comparison.
        if (c.col < 4) {
            EXPECT_EQ(g.GetEditLength(c.col, c.row), c.editLength) << c.name;
        }
    }
    EXPECT_EQ(g.GetCellEditor(2, 1), edDataCheckBox);
    EXPECT_EQ(g.GetDropDownCount(2, 1), 5);
    // This event gives the column first and then the row, unlike OnClickCell. The editor kind
    // comes in by reference with the grid's own choice, so a handler that leaves it alone, as here
    // for the other columns, changes nothing.
    g.OnGetEditorType = [](QObject*, int c, int, TEditorType& e) {
        if (c == 1) e = edComboList;
    };
    EXPECT_EQ(g.GetCellEditor(1, 1), edComboList) << "the handler has the last word";
    // Marks one cell only. Cell (1, 1) of the same column was found editable in the cases above.
    g.SetReadOnly(1, 2, true);
    EXPECT_FALSE(g.CanEditCell(1, 2)) << "a cell's own read-only mark";
    // The grid's limit of 7 reaches the header cell but not the data cell, whose column item has
    // its own length of 0.
    g.SetMaxEditLength(7);
    EXPECT_EQ(g.GetEditLength(1, 1), 0) << "a data cell has its item's limit, here none";
    EXPECT_EQ(g.GetEditLength(1, 0), 7) << "a header cell has the grid's";
}

TEST(ExGridClicks, HeaderBorderDoubleClickSizesTheColumnOnItsLeft) {
    Fixture f;
    f.setOption(plat::goColSizing, true);
    const QString wide = QStringLiteral("wider than a column");
    f.g->SetCells(1, 3, wide);
    // The width the double click should give: the text plus the margin of 4 pixels on each side.
    // The text is in a data row, so the grid's plain font measures it.
    const int fit = f.g->fontMetrics().horizontalAdvance(wide) + 2 * TExStringGrid::kCellMargin;
    const int before = f.g->ColWidths(1);
    // The test shows nothing unless the column starts narrower than its text. The starting width
    // is also what the refused double click must leave.
    ASSERT_LT(before, fit);
    std::vector<int> asked;
    bool allow = false;
    // The grid asks before it sizes and the handler answers through the reference. Recording the
    // column shows which one the border belongs to; the variable allow lets one handler serve the
    // refused and the allowed round.
    f.g->OnColumnSize = [&](QObject*, int col, bool& a) {
        asked.push_back(col);
        a = allow;
    };
    const int y = f.rect(2, 0).center().y();
    // Refused: nothing sized, and still no cell double click.
    f.dblClick(QPoint(f.rect(2, 0).left() + 2, y));
    EXPECT_EQ(f.g->ColWidths(1), before);
    EXPECT_TRUE(f.dblClicks.empty());
    // back() on an empty vector is undefined, so this check has to stop the test. Only the last
    // question is compared, as the number of times the grid asks during one double click is left
    // open.
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), 1);
    allow = true;
    f.dblClick(QPoint(f.rect(2, 0).left() + 2, y));
    // The press is 2 pixels inside header 2, yet column 1 on the left of the border is the one
    // sized. The position is asked for again at each double click because the header moves once
    // column 1 has grown.
    EXPECT_EQ(f.g->ColWidths(1), fit);
    EXPECT_TRUE(f.dblClicks.empty());
    // 5 pixels from the border is the header cell itself.
    f.dblClick(QPoint(f.rect(2, 0).left() + 5, y));
    EXPECT_EQ(f.dblClicks, (std::vector<Cell>{{0, 2}}));
    // Column 2, whose header was double clicked, still has its starting width: the report as a
    // cell and the sizing exclude each other.
    EXPECT_EQ(f.g->ColWidths(2), TExStringGrid::kDefaultColWidth);
    // Without sizable columns a border is just the header.
    f.dblClicks.clear();
    f.setOption(plat::goColSizing, false);
    // The fitted width from the earlier step is taken back. Otherwise the last check could not
    // tell an unwanted sizing from the one done before.
    f.g->SetColWidths(1, before);
    f.dblClick(QPoint(f.rect(2, 0).left() + 2, y));
    EXPECT_EQ(f.dblClicks, (std::vector<Cell>{{0, 2}}));
    EXPECT_EQ(f.g->ColWidths(1), before);
}

// A right click is reported whether or not it selects, and outside the cells it is reported as
// {-1, -1}. With SelectOnRightClick on, a data cell also becomes the current one, while a header
// cell doesn't.
TEST(ExGridClicks, RightClicks) {
    Fixture f;
    std::vector<Cell> right;
    f.g->OnRightClickCell = [&](QObject* s, int r, int c) {
        EXPECT_EQ(s, f.g);
        right.emplace_back(r, c);
    };
    // The starting point of the current cell for all cases, which run in order on one grid. The
    // third moves it to {4, 3}, and the fourth expects it still there.
    f.g->FocusCell(1, 1);
    struct Case {
        const char* name;
        bool select;
        QPoint at;
        Cell reported, current;  // (row, column)
    } cases[] = {
        {"plain cell", false, f.rect(3, 4).center(), {4, 3}, {1, 1}},
        {"outside the cells", false, QPoint(470, 270), {-1, -1}, {1, 1}},
        {"selecting", true, f.rect(3, 4).center(), {4, 3}, {4, 3}},
        {"selecting a header", true, f.rect(2, 0).center(), {0, 2}, {4, 3}},
    };
    for (const Case& c : cases) {
        f.g->MouseActions().SetSelectOnRightClick(c.select);
        right.clear();
        f.press(c.at, Qt::RightButton);
        EXPECT_EQ(right, (std::vector<Cell>{c.reported})) << c.name;
        // Built as (row, column) to match the reported cell, hence Row() before Col().
        EXPECT_EQ(Cell(f.g->Row(), f.g->Col()), c.current) << c.name;
    }
}

// One grid goes through the sort settings one after the other: glyphs off and on, the initial
// direction, a press on a border, undo, a refusal and index sorts. reset() puts back the unsorted
// rows between the parts, but each part has to switch off its own settings.
TEST(ExGridClicks, HeaderClicksSort) {
    Fixture f;
    const QStringList start = {"c", "a", "e", "b", "d"};
    std::vector<int> clickSorts;
    // Records the sort column that each sorting click reports. It stays empty for clicks that sort
    // nothing, and holds -1 after a click that undoes the sort.
    f.g->OnClickSort = [&](QObject*, int col) { clickSorts.push_back(col); };
    const auto column = [&](int col) {
        QStringList out;
        for (int r = 1; r < 6; ++r) out << f.g->Cells(col, r);
        return out;
    };
    // Column 1 gets c, a, e, b, d and column 2 gets 5 down to 1, so a sort by either one gives a
    // row order that the tests can tell from the start. Setting the sort column to -1 and clearing
    // the indexes makes the next click a first click again.
    const auto reset = [&] {
        for (int r = 1; r < 6; ++r) {
            f.g->SetCells(1, r, start[r - 1]);
            f.g->SetCells(2, r, QString::number(6 - r));
        }
        f.g->SortSettings().SetColumn(-1);
        f.g->SortIndexes().Clear();
        clickSorts.clear();
    };
    // The position is looked up at the click, and modifier keys can be passed on for the index
    // sorts. The click goes in as a full press and release.
    const auto header = [&](int col, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(f.g->viewport(), Qt::LeftButton, mods, f.rect(col, 0).center());
    };
    const QStringList up = {"a", "b", "c", "d", "e"}, down = {"e", "d", "c", "b", "a"};

    reset();
    header(1);
    EXPECT_EQ(column(1), start) << "sort glyphs off: no sort";
    EXPECT_TRUE(clickSorts.empty());

    // Sorting by header clicks is switched on by showing the sort glyphs. The same click just
    // before did nothing while they were off.
    f.g->SortSettings().SetShow(true);
    header(1);
    EXPECT_EQ(column(1), up);
    header(1);
    EXPECT_EQ(column(1), down) << "the sort column reverses";
    EXPECT_EQ(f.g->SortSettings().Direction(), sdDescending);
    // Counts for a column that was not the sort column yet. Column 1, clicked twice, has just
    // turned from ascending to descending; column 2 now starts descending without having been
    // sorted before.
    f.g->SortSettings().SetInitSortDirection(sdDescending);
    header(2);
    EXPECT_EQ(f.g->SortSettings().Column(), 2);
    EXPECT_EQ(f.g->SortSettings().Direction(), sdDescending) << "another column starts in the initial direction";
    EXPECT_EQ(column(2), (QStringList{"5", "4", "3", "2", "1"}));
    EXPECT_EQ(clickSorts, (std::vector<int>{1, 1, 2}));
    // reset() does not touch the initial direction, and the parts below expect the first click to
    // sort ascending.
    f.g->SortSettings().SetInitSortDirection(sdAscending);

    // A border of a sizable header sizes; it never sorts.
    reset();
    f.setOption(plat::goColSizing, true);
    f.clicks.clear();
    // Three pixels inside the header's left end, which is still the border while columns can be
    // sized. The press must give neither a sort nor a cell click.
    const QPoint border(f.rect(2, 0).left() + 3, f.rect(2, 0).center().y());
    QTest::mouseClick(f.g->viewport(), Qt::LeftButton, {}, border);
    EXPECT_EQ(column(1), start);
    EXPECT_TRUE(clickSorts.empty());
    EXPECT_TRUE(f.clicks.empty());

    // Undo: the click back to the initial direction restores the rows.
    reset();
    // With undo on, the clicks on one column go through three states: ascending, descending, and
    // then the rows as they were before. The third click also sets the sort column to -1 and
    // reports that -1 to OnClickSort.
    f.g->SortSettings().SetUndoSort(true);
    header(1);
    header(1);
    EXPECT_EQ(column(1), down);
    header(1);
    EXPECT_EQ(column(1), start);
    EXPECT_EQ(f.g->SortSettings().Column(), -1);
    EXPECT_EQ(clickSorts.back(), -1);
    f.g->SortSettings().SetUndoSort(false);

    // Refused.
    reset();
    // Refuses column 1 and allows the others. The refusal comes before anything is changed, so the
    // rows stay and OnClickSort isn't called.
    f.g->OnCanSort = [](QObject*, int col, bool& doSort) { doSort = col != 1; };
    header(1);
    EXPECT_EQ(column(1), start);
    EXPECT_TRUE(clickSorts.empty());
    f.g->OnCanSort = nullptr;

    // Index sorts: the index key adds a column, a plain click makes one the only index.
    reset();
    f.g->SortSettings().SetIndexShow(true);
    header(2);
    // The plain click on column 2 made it the only index; with Shift held, column 1 is added
    // behind it. Column 2 stays the main key, and as its five values differ, the second key has no
    // ties to settle.
    header(1, Qt::ShiftModifier);
    ASSERT_EQ(f.g->SortIndexes().Count(), 2);
    EXPECT_EQ(f.g->SortIndexes().SortColumns(0), 2);
    EXPECT_EQ(f.g->SortIndexes().SortColumns(1), 1);
    EXPECT_EQ(f.g->SortSettings().Column(), 2);
    EXPECT_EQ(column(2), (QStringList{"1", "2", "3", "4", "5"}));
    header(1);
    // A click without Shift drops the two indexes and leaves column 1 alone in the list. A further
    // click on it reverses its direction, as in a sort without indexes.
    ASSERT_EQ(f.g->SortIndexes().Count(), 1);
    EXPECT_EQ(column(1), up);
    header(1);
    EXPECT_EQ(column(1), down) << "the only index toggles";
}

// A header click of an index sort changes the index list, whose change handler is the program's
// code: it may empty the list, name other columns or free the grid. The sort takes what the list
// holds then (an empty one sorts nothing), and nothing escapes the click.
TEST(ExGridClicks, AnIndexSortClickSortsByWhatTheListHoldsAfterItsHandler) {
    // The order of column 1 before the click. It is also the expected result where the handler has
    // emptied the list, as then no row may move.
    const QStringList start = {"c", "a", "e", "b", "d"};
    struct Case {
        const char* name;
        Qt::KeyboardModifiers mods;
        bool grouped;  // a node over the rows: the grouped sort
        void (*onChange)(TSortIndexList&);
        QStringList column1;  // afterwards
        int sortColumn;
    } cases[] = {
        {"a plain click, the list emptied", {}, false, [](TSortIndexList& l) { l.Clear(); }, start, -1},
        {"the index key's click, the list emptied", Qt::ShiftModifier, false, [](TSortIndexList& l) { l.Clear(); },
         start, -1},
        {"a grouped grid, the list emptied", {}, true, [](TSortIndexList& l) { l.Clear(); }, start, -1},
        {"the list made to name another column", {}, false,
         [](TSortIndexList& l) {
             // The list calls its change handler for the handler's own changes as well. Without
             // this way out, the Clear and AddIndex below would call it again and again.
             if (l.Count() == 1 && l.SortColumns(0) == 2) return;  // its own change, told again
             l.Clear();
             l.AddIndex(2, true);
         },
         {"d", "b", "e", "a", "c"}, 2},
    };
    for (const Case& c : cases) {
        Fixture f;
        testing_support::RecordingDialogs dialogs;
        for (int r = 1; r < 6; ++r) {
            f.g->SetCells(1, r, start[r - 1]);
            // Column 2 runs 5 to 1, so sorting by it ascending turns the rows round: c, a, e, b, d
            // becomes d, b, e, a, c, which is what the last case expects of column 1.
            f.g->SetCells(2, r, QString::number(6 - r));
        }
        // The node spans rows 1 to 5, which are all the data rows, so that the sort has to go the
        // way of a grouped grid.
        if (c.grouped) f.g->AddNode(1, 5);
        f.g->SortSettings().SetShow(true);
        f.g->SortSettings().SetIndexShow(true);
        std::vector<int> clickSorts;
        f.g->OnClickSort = [&](QObject*, int col) { clickSorts.push_back(col); };
        TSortIndexList& list = f.g->SortIndexes();
        // Set after the rows and the sort settings, just before the click. The handler gets at the
        // list through a captured reference and changes it while the grid is still busy with the
        // click.
        f.g->SortIndexes().OnChange = [&list, &c](QObject*, int, int) { c.onChange(list); };
        QTest::mouseClick(f.g->viewport(), Qt::LeftButton, c.mods, f.rect(1, 0).center());
        // An error during the event goes to the program's dialogs, which are replaced by a
        // recorder here. Checking that it is empty shows that nothing was raised, and the recorded
        // texts are printed if something was.
        EXPECT_TRUE(dialogs.errors().isEmpty()) << c.name << ": " << dialogs.errors().join(u'|').toStdString();
        QStringList column1;
        for (int r = 1; r < 6; ++r) column1 << f.g->Cells(1, r);
        EXPECT_EQ(column1, c.column1) << c.name;
        EXPECT_EQ(f.g->SortSettings().Column(), c.sortColumn) << c.name;
        // Exactly one report is expected, and it names the column the list held after the handler.
        // For an emptied list that is -1.
        EXPECT_EQ(clickSorts, std::vector<int>{c.sortColumn}) << c.name << ": the click ends as any sort click";
    }

    // A handler that frees the grid ends the click there.
    Fixture f;
    testing_support::RecordingDialogs dialogs;
    f.g->SortSettings().SetShow(true);
    f.g->SortSettings().SetIndexShow(true);
    // Deletes the grid from inside its own event. Setting f.g to null tells the test that the
    // handler ran, and the form no longer has the grid as a child when the fixture is destroyed.
    f.g->SortIndexes().OnChange = [&f](QObject*, int, int) {
        delete f.g;
        f.g = nullptr;
    };
    // A QPointer turns null when the widget is deleted, and the viewport goes with the grid. The
    // header's position is worked out now as well, since rect() can't be called once the grid is
    // gone.
    const QPointer<QWidget> cells = f.g->viewport();
    const QPoint header = f.rect(1, 0).center();
    QTest::mousePress(cells.data(), Qt::LeftButton, {}, header);
    // The press may already have freed the grid, and a release sent to its viewport would then
    // reach a deleted object. This is why press and release are sent apart here.
    if (cells) QTest::mouseRelease(cells.data(), Qt::LeftButton, {}, header);
    EXPECT_EQ(f.g, nullptr);
    EXPECT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join(u'|').toStdString();
}

TEST(ExGridClicks, AnchorsMoveToCellsOrReachTheService) {
    Fixture f;
    std::vector<QString> opened, clicked;
    // Replaces the program's way of opening addresses with a recorder, so that the test starts no
    // browser or mail program and can see what would have been opened.
    plat::setUrlOpener([&](const QString& url) { opened.push_back(url); });
    // The recorder refers to a local vector, so it must be gone before that vector is. The
    // destructor takes it out on every way out of the test, also after a failed ASSERT.
    struct Restore {
        ~Restore() { plat::setUrlOpener({}); }
    } restore;
    f.g->OnAnchorClick = [&](QObject*, int r, int c, const QString& a, bool&) {
        EXPECT_EQ(r, 2);
        EXPECT_EQ(c, 1);
        clicked.push_back(a);
    };
    // Gives the link text room, so that the point computed below falls on the text.
    f.g->SetColWidths(1, 200);
    struct Case {
        const char* name;
        QString anchor;
        bool simulated;
        bool opens;
    } cases[] = {
        {"web", "https://x.example/a", false, true},
        {"mail", "mailto:a@b.example", false, true},
        {"file", "file:///data/x.txt", false, true},
        {"program path", "/usr/bin/xterm", false, false},
        {"other scheme", "smb://h/s", false, false},
        {"simulated press", "https://x.example/a", true, false},
    };
    const QRect r = f.rect(1, 2);
    // Six pixels into the cell and half a text line below its top padding. The point has to lie on
    // the link's letters, since a press elsewhere in the cell is no anchor click.
    const QPoint on(r.left() + 6, r.top() + 2 + f.g->fontMetrics().height() / 2);
    for (const Case& c : cases) {
        opened.clear();
        clicked.clear();
        // The same cell is given a new anchor in each case. OnAnchorClick is told of every one of
        // them; the web, mail and file addresses also go to the opener, while a program path and
        // an unknown scheme do not.
        f.g->SetCells(1, 2, "<A href=\"" + c.anchor + "\">link text</A>");
        if (c.simulated)
            f.g->HandleMouseDown(plat::mbLeft, {}, on.x(), on.y());
        else
            f.press(on);
        // The handler also runs for the press made by calling HandleMouseDown. That press differs
        // from a real one in the next line: it opens nothing, even for an address that a mouse
        // press opens.
        EXPECT_EQ(clicked, std::vector<QString>{c.anchor}) << c.name;
        EXPECT_EQ(opened, c.opens ? std::vector<QString>{c.anchor} : std::vector<QString>{}) << c.name;
    }
    // A cell reference moves the cursor; one that does not parse does nothing.
    f.g->FocusCell(1, 1);
    // The reference gives row and column counted like the grid's own: R3C2 moves the cursor to
    // column 2, row 3. The cursor was put on (1, 1) before, so a move can be seen.
    f.g->SetCells(1, 2, "<A href=\"cell://R3C2\">go</A>");
    f.press(on);
    EXPECT_EQ(f.g->Col(), 2);
    EXPECT_EQ(f.g->Row(), 3);
    // The column part is missing here, so the reference can't be read and the cursor stays where
    // the step before left it, on column 2, row 3.
    f.g->SetCells(1, 2, "<A href=\"CELL://R3\">go</A>");
    f.press(on);
    EXPECT_EQ(f.g->Col(), 2);
    EXPECT_EQ(f.g->Row(), 3);
    // The handler may keep the anchor to itself.
    f.g->OnAnchorClick = [&](QObject*, int, int, const QString&, bool& autoHandle) { autoHandle = false; };
    // The same address was opened in the first case. The recorder staying empty now is therefore
    // due to the handler's autoHandle = false.
    f.g->SetCells(1, 2, "<A href=\"https://x.example/a\">link text</A>");
    opened.clear();
    f.press(on);
    EXPECT_TRUE(opened.empty());
}

// The state of a form control is kept in the cell's own text, in its VALUE attribute. The test
// writes controls into cell (2, 1), presses them and reads the attribute back, next to checking
// what OnControlClick was told.
TEST(ExGridClicks, FormControlsOfHtmlCells) {
    Fixture f;
    f.setOption(plat::goEditing, true);
    f.g->SetDefaultRowHeight(40);
    f.g->SetColWidths(2, 200);
    std::vector<QString> clicks;
    f.g->OnControlClick = [&](QObject*, int r, int c, const QString& id, const QString& type, const QString& v) {
        EXPECT_EQ(r, 1);
        EXPECT_EQ(c, 2);
        clicks.push_back(id + " " + type + " " + v);
    };
    const QRect r = f.rect(2, 1);
    // Eight pixels right and twelve down lies in the first control of the cell, which is at least
    // 20 pixels wide in every text below. The row height of 40 set above leaves room for it.
    const QPoint first(r.left() + 8, r.top() + 12);
    // Reads a control's VALUE out of the cell text by its id. The inner check fails the test if
    // there is no such control, so a missing one is not mistaken for an empty value.
    const auto value = [&](const QString& id) {
        QString v;
        EXPECT_TRUE(GetControlValue(f.g->Cells(2, 1), id, v));
        return v;
    };
    f.g->SetCells(2, 1, "<CONTROL TYPE=\"CHECK\" ID=\"k\" WIDTH=\"20\" VALUE=\"TRUE\">");
    f.press(first);
    EXPECT_EQ(value("k"), "FALSE");
    f.press(first);
    EXPECT_EQ(value("k"), "TRUE");
    // The handler is given the value after the change: the check box started as TRUE and the first
    // report says FALSE.
    EXPECT_EQ(clicks, (std::vector<QString>{"k CHECK FALSE", "k CHECK TRUE"}));

    // A radio clicked is set and the others of the cell are reset.
    f.g->SetCells(2, 1,
                  "<CONTROL TYPE=\"RADIO\" ID=\"a\" WIDTH=\"20\" VALUE=\"FALSE\">"
                  "<CONTROL TYPE=\"RADIO\" ID=\"b\" WIDTH=\"20\" VALUE=\"TRUE\">");
    // The press falls on radio a. Its value becomes TRUE, and b in the same cell goes from TRUE to
    // FALSE in the same step, though only a is reported.
    f.press(first);
    EXPECT_EQ(value("a"), "TRUE");
    EXPECT_EQ(value("b"), "FALSE");
    EXPECT_EQ(clicks.back(), "a RADIO TRUE");

    f.g->SetCells(2, 1, "<CONTROL TYPE=\"EDIT\" ID=\"e\" WIDTH=\"80\" VALUE=\"old\">");
    // For an edit control the press opens an editor over the cell, filled with the control's
    // value, instead of changing the text at once.
    f.press(first);
    TControlEdit* e = f.g->ControlEdit();
    ASSERT_TRUE(e->isVisible());
    EXPECT_EQ(e->Text(), "old");
    e->SetText("new");
    // Ends the editing: the editor disappears and its text is written to the control's VALUE in
    // the cell. Until then the cell still holds the old value.
    f.g->EndCellControlEdit();
    EXPECT_FALSE(e->isVisible());
    EXPECT_EQ(value("e"), "new");

    // Without editing the controls stay as they are.
    f.setOption(plat::goEditing, false);
    f.g->SetCells(2, 1, "<CONTROL TYPE=\"CHECK\" ID=\"k\" WIDTH=\"20\" VALUE=\"TRUE\">");
    f.press(first);
    EXPECT_EQ(value("k"), "TRUE");
    // The four are two for the check box, one for the radio and one for the edit control. A fifth
    // would mean that the press with editing off was still reported.
    EXPECT_EQ(clicks.size(), 4u) << "the edit control reported its click too, nothing since";
}

// A handler reached by the press may scroll the grid before the form control in the pressed cell
// acts: the control pressed acts in its cell wherever that now stands (never the control or cell
// now under the old point), what it places goes over the cell as it now stands, and a cell
// scrolled off the screen takes nothing. The enter step of the click that focuses the grid is told
// before the press reaches it: rows its handlers remove above the pressed one, or the pressed one
// itself, are followed the same way.
TEST(ExGridClicks, FormControlsActWhereTheirCellStandsAfterAHandlerScrolled) {
    // The moment at which the case's handler moves the grid. The first is tied to OnCanClickCell,
    // the second to OnControlClick and the third to OnCanEditCell, as the wiring further down
    // shows.
    enum When { BeforeTheControl, AfterItsClick, InTheEditQuestion };
    struct Case {
        const char* name;
        When when;
        // A plain function pointer is enough, since none of the lambdas in the table captures
        // anything. They scroll with SetTopRow or SetLeftCol, or take rows out with RemoveRows.
        void (*scroll)(TExStringGrid&);
        const char* text;  // in cells (2, 3) and (2, 4)
        // Null either for a radio group, which has no control id, or where the pressed row itself
        // is removed. In the second case no control click at all may be reported.
        const char* pressedId;
        QStringList after;  // the values of a and b in the pressed record, then in the one below it
                            // (no control pressed: in the record that took the pressed one's row)
        int radioIdx;       // the group's choice afterwards, for a radio group
        bool editOpens;
        // One where a row above the pressed one was removed: the pressed record then stands in row
        // 2 and the one below it in row 3. The checks take this off their row numbers; cases that
        // merely scroll leave it at 0.
        int rowsUp = 0;     // the rows the pressed cells moved up by
    } cases[] = {
        {"a check, the grid a row down", BeforeTheControl, [](TExStringGrid& g) { g.SetTopRow(g.TopRow() + 1); },
         "<CONTROL TYPE=\"CHECK\" ID=\"a\" WIDTH=\"20\" VALUE=\"FALSE\">"
         "<CONTROL TYPE=\"CHECK\" ID=\"b\" WIDTH=\"20\" VALUE=\"FALSE\">",
         "a", {"TRUE", "FALSE", "FALSE", "FALSE"}, -1, false},
        {"a check, the grid a column left", BeforeTheControl, [](TExStringGrid& g) { g.SetLeftCol(g.LeftCol() + 1); },
         "<CONTROL TYPE=\"CHECK\" ID=\"a\" WIDTH=\"20\" VALUE=\"FALSE\">"
         "<CONTROL TYPE=\"CHECK\" ID=\"b\" WIDTH=\"20\" VALUE=\"FALSE\">",
         "a", {"TRUE", "FALSE", "FALSE", "FALSE"}, -1, false},
        {"a check scrolled off the screen", BeforeTheControl, [](TExStringGrid& g) { g.SetTopRow(12); },
         "<CONTROL TYPE=\"CHECK\" ID=\"a\" WIDTH=\"20\" VALUE=\"FALSE\">"
         "<CONTROL TYPE=\"CHECK\" ID=\"b\" WIDTH=\"20\" VALUE=\"FALSE\">",
         "a", {"FALSE", "FALSE", "FALSE", "FALSE"}, -1, false},
        {"a radio group's option, the grid a row down", BeforeTheControl,
         [](TExStringGrid& g) { g.SetTopRow(g.TopRow() + 1); }, nullptr, nullptr, {}, 1, false},
        // The group pressed moves up a row under the pointer: its option is still the one chosen.
        {"a radio group's option, a row above removed by the edit question", InTheEditQuestion,
         [](TExStringGrid& g) { g.RemoveRows(1, 1); }, nullptr, nullptr, {}, 1, false, 1},
        {"a check, a row above removed by the edit question", InTheEditQuestion,
         [](TExStringGrid& g) { g.RemoveRows(1, 1); },
         "<CONTROL TYPE=\"CHECK\" ID=\"a\" WIDTH=\"20\" VALUE=\"FALSE\">"
         "<CONTROL TYPE=\"CHECK\" ID=\"b\" WIDTH=\"20\" VALUE=\"FALSE\">",
         "a", {"TRUE", "FALSE", "FALSE", "FALSE"}, -1, false, 1},
        {"a button, a row above removed by the edit question", InTheEditQuestion,
         [](TExStringGrid& g) { g.RemoveRows(1, 1); },
         "<CONTROL TYPE=\"BUTTON\" ID=\"a\" WIDTH=\"80\" VALUE=\"Go\">", "a", {}, -1, false, 1},
        {"an edit control, a row above removed by the edit question", InTheEditQuestion,
         [](TExStringGrid& g) { g.RemoveRows(1, 1); },
         "<CONTROL TYPE=\"EDIT\" ID=\"a\" WIDTH=\"80\" VALUE=\"old\">", "a", {}, -1, true, 1},
        {"a check, the grid a row down by the edit question", InTheEditQuestion,
         [](TExStringGrid& g) { g.SetTopRow(g.TopRow() + 1); },
         "<CONTROL TYPE=\"CHECK\" ID=\"a\" WIDTH=\"20\" VALUE=\"FALSE\">"
         "<CONTROL TYPE=\"CHECK\" ID=\"b\" WIDTH=\"20\" VALUE=\"FALSE\">",
         "a", {"TRUE", "FALSE", "FALSE", "FALSE"}, -1, false},
        {"a check whose row the edit question removed", InTheEditQuestion,
         [](TExStringGrid& g) { g.RemoveRows(3, 1); },
         "<CONTROL TYPE=\"CHECK\" ID=\"a\" WIDTH=\"20\" VALUE=\"FALSE\">"
         "<CONTROL TYPE=\"CHECK\" ID=\"b\" WIDTH=\"20\" VALUE=\"FALSE\">",
         nullptr, {"FALSE", "FALSE"}, -1, false},
        {"an edit control, its click handler scrolling a row down", AfterItsClick,
         [](TExStringGrid& g) { g.SetTopRow(g.TopRow() + 1); },
         "<CONTROL TYPE=\"EDIT\" ID=\"a\" WIDTH=\"80\" VALUE=\"old\">", "a", {}, -1, true},
        {"an edit control, its click handler scrolling a column left", AfterItsClick,
         [](TExStringGrid& g) { g.SetLeftCol(g.LeftCol() + 1); },
         "<CONTROL TYPE=\"EDIT\" ID=\"a\" WIDTH=\"80\" VALUE=\"old\">", "a", {}, -1, true},
        {"an edit control scrolled off the screen by its click handler", AfterItsClick,
         [](TExStringGrid& g) { g.SetTopRow(12); }, "<CONTROL TYPE=\"EDIT\" ID=\"a\" WIDTH=\"80\" VALUE=\"old\">",
         "a", {}, -1, false},
    };
    for (const Case& c : cases) {
        // A fresh grid for each case, because the handlers scroll and remove rows, and later cases
        // count on starting from the first row and column.
        Fixture f;
        f.setOption(plat::goEditing, true);
        // Twenty rows of 40 pixels are far more than the 280 pixels of the grid show. Making row
        // 12 the top row therefore takes rows 3 and 4 off the screen.
        f.g->SetRowCount(20);
        f.g->SetDefaultRowHeight(40);
        // Chosen to match the 20 pixels of each check box. Scrolling column 1 away moves the cell
        // 20 pixels left, so a point 8 pixels into the cell is then 28 pixels in, over box b. A
        // press looked up anew by its point would set the wrong box.
        f.g->SetColWidths(1, 20);
        f.g->SetColWidths(2, 300);
        const int line = std::max(16, f.g->fontMetrics().height());
        QPoint at;
        if (c.text) {
            f.g->SetCells(2, 3, c.text);
            // The row below gets the same controls. After a scroll by one row it stands under the
            // pointer, so a press that went by the old point would show up in its values.
            f.g->SetCells(2, 4, c.text);
            const QRect r = f.rect(2, 3);
            at = QPoint(r.left() + 8, r.top() + 12);
        } else {
            // One option a line, the lines from 3 pixels into the cell: the second option.
            f.g->SetRowHeights(3, 3 * line + 8);
            // Both rows get the height of three option lines and a little more. They are equally
            // high, so after a scroll by one row the same option of the other group lies under the
            // point.
            f.g->SetRowHeights(4, 3 * line + 8);
            f.g->AddRadio(2, 3, 0, 0, {"one", "two", "three"});
            f.g->AddRadio(2, 4, 0, 0, {"one", "two", "three"});
            const QRect r = f.rect(2, 3);
            // Middle of the second line: 3 pixels to the first line, one whole line, then half of
            // another. With lines of 16 pixels that is 27 pixels below the cell's top.
            at = QPoint(r.left() + 5, r.top() + 3 + line + line / 2);
        }
        // The handlers move the grid relative to where it is, and the comparisons count on rows 3
        // and 4 being shown at first. A grid that starts scrolled would make the case mean
        // something else.
        ASSERT_EQ(f.g->TopRow(), 1) << c.name;
        ASSERT_EQ(f.g->LeftCol(), 1) << c.name;
        // The cell pressed: it holds the control, or (none pressed) the one that stood there.
        std::vector<int> clickedRows;
        bool armed = true;
        const auto scrollOnce = [&] {
            // std::exchange reads the flag and clears it in one step, so the grid is moved at the
            // first call alone. The grid may ask the same question again during one press, and
            // moving itself may lead to another call.
            if (!std::exchange(armed, false)) return;
            c.scroll(*f.g);
        };
        if (c.when == BeforeTheControl)
            f.g->OnCanClickCell = [&](QObject*, int, int, bool&) { scrollOnce(); };
        else if (c.when == InTheEditQuestion) {
            // First asked by the grid's enter step, told as the click that focused the grid arrives.
            f.g->OnCanEditCell = [&](QObject*, int, int, bool&) { scrollOnce(); };
            // Records the row given for the control click, to see whether the report follows the
            // record to its new row after the handler has removed one.
            f.g->OnControlClick = [&](QObject*, int row, int, const QString&, const QString&, const QString&) {
                clickedRows.push_back(row);
            };
        }
        else
            f.g->OnControlClick = [&](QObject*, int, int, const QString&, const QString&, const QString&) {
                scrollOnce();
            };
        f.press(at);
        // Guards against an empty success: if the handler was never called, nothing scrolled and
        // the checks below would say nothing about following the cell.
        EXPECT_FALSE(armed) << c.name << ": the handler ran";
        // With one row above removed, the control pressed in row 3 must be reported for row 2. If
        // its own row was removed, the list has to be empty, even though another record has taken
        // that place.
        if (c.when == InTheEditQuestion && c.text)
            EXPECT_EQ(clickedRows, c.pressedId ? std::vector<int>{3 - c.rowsUp} : std::vector<int>{}) << c.name;
        if (!c.after.isEmpty()) {
            QStringList values;
            // The pressed record's row; a removed one's place is taken by the record below it.
            const std::vector<int> rows = c.pressedId ? std::vector<int>{3 - c.rowsUp, 4 - c.rowsUp} : std::vector<int>{3};
            // Collects a and b of the pressed record first and of the one below after it. A result
            // of TRUE, FALSE, FALSE, FALSE says that just the pressed box changed.
            for (int row : rows)
                for (const char* id : {"a", "b"}) {
                    QString v;
                    EXPECT_TRUE(GetControlValue(f.g->Cells(2, row), id, v)) << c.name;
                    values << v;
                }
            EXPECT_EQ(values, c.after) << c.name;
        }
        if (c.radioIdx >= 0) {
            // Both start at -1, which is no option, so an index left unset can't pass for the
            // first one. Option 1 was pressed in the upper group; the lower keeps the option 0 it
            // was created with.
            int idx = -1, other = -1;
            ASSERT_TRUE(f.g->GetRadioIdx(2, 3 - c.rowsUp, idx)) << c.name;
            ASSERT_TRUE(f.g->GetRadioIdx(2, 4 - c.rowsUp, other)) << c.name;
            EXPECT_EQ(idx, c.radioIdx) << c.name;
            EXPECT_EQ(other, 0) << c.name << ": the group now under the old point stays";
        }
        TControlEdit* e = f.g->ControlEdit();
        // The editor pointer may be null when no edit control was opened, so it is tested before
        // it is asked for its visibility.
        EXPECT_EQ(e && e->isVisible(), c.editOpens) << c.name;
        if (c.editOpens && e) {
            // The edit lies over its cell where the cell now stands, at the place its control has there.
            const QRect cell = f.rect(2, 3 - c.rowsUp);
            // The editor's geometry is relative to its own parent widget while the cell's
            // rectangle is relative to the viewport. The corner is mapped across before the two
            // are compared; the size needs no mapping.
            const QRect placed(f.g->viewport()->mapFrom(e->parentWidget(), e->geometry().topLeft()), e->size());
            EXPECT_TRUE(cell.contains(placed.topLeft())) << c.name;
            // The corner must lie close to the cell's own left and top, at most a few pixels in.
            // An editor left at the place where the cell stood before the scroll would be inside
            // the viewport but fail these checks.
            EXPECT_LT(placed.left() - cell.left(), 10) << c.name;
            EXPECT_LT(placed.top() - cell.top(), 20) << c.name;
        }
    }
}

TEST(ExGridClicks, DataCheckBoxCellsToggleWhereTheyMayBeEdited) {
    QWidget form;
    auto* g = new TExColumnGrid(&form);
    form.resize(520, 320);
    g->setGeometry(0, 0, 480, 280);
    g->SetColCount(5);
    g->SetRowCount(5);
    // Three columns show their texts as check boxes: column 1 is free to edit, column 2 is made
    // read-only and column 3 fixed. A press must change the text of the first alone.
    for (int c : {1, 2, 3}) g->Columns().Items(c).SetEditor(edDataCheckBox);
    g->Columns().Items(2).ReadOnly = true;
    g->Columns().Items(3).SetFixed(true);
    std::vector<std::tuple<int, int, bool>> boxClicks;
    // This event gives the column first, then the row and the new state, so the tuples below are
    // ordered (col, row, state).
    g->OnCheckBoxClick = [&](QObject*, int c, int r, bool s) { boxClicks.emplace_back(c, r, s); };
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    struct Case {
        const char* name;
        int col;
        bool precise;
        QPoint offset;  // from the cell's top-left corner; (-1, -1) for its centre
        bool toggles;
    } cases[] = {
        {"anywhere in the cell", 1, false, {-1, -1}, true},
        {"precise, beside the glyph", 1, true, {-1, -1}, false},
        {"precise, on the glyph", 1, true, {5, 5}, true},
        {"read-only column", 2, false, {-1, -1}, false},
        {"fixed column", 3, false, {-1, -1}, false},
    };
    int row = 1;
    for (const Case& c : cases) {
        g->MouseActions().SetPreciseCheckBoxCheck(c.precise);
        g->SetCells(c.col, row, "N");
        // Puts the cursor away from the pressed cell, which is in columns 1 to 3. That a toggling
        // press also makes its cell current can then be seen.
        g->FocusCell(4, 4);
        boxClicks.clear();
        const QRect r = g->CellRect(c.col, row).toQRect();
        // A negative offset stands for the centre of the cell, which is beside the glyph; (5, 5)
        // from the corner is on it. With precise checking on, only the second of these toggles.
        const QPoint at = c.offset.x() < 0 ? r.center() : r.topLeft() + c.offset;
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, at);
        // "N" is the unchecked text of a column without texts of its own, and "Y" the checked one.
        // A refused press must leave the "N" that was written just before it.
        EXPECT_EQ(g->Cells(c.col, row), c.toggles ? "Y" : "N") << c.name;
        if (c.toggles) {
            EXPECT_EQ(boxClicks, (std::vector<std::tuple<int, int, bool>>{{c.col, row, true}})) << c.name;
            EXPECT_EQ(g->Col(), c.col) << c.name;
            EXPECT_EQ(g->Row(), row) << c.name;
        } else {
            EXPECT_TRUE(boxClicks.empty()) << c.name;
        }
        // Walks through the data rows 1, 2, 3, 4 and back to 1, so the header row 0 is not used
        // and neighbouring cases don't share a cell.
        row = row % 4 + 1;
    }
}

TEST(ExGridClicks, RadioGroupsAndRatingsTakeTheOptionUnderThePress) {
    Fixture f;
    f.setOption(plat::goEditing, true);
    // High enough for three option lines and a strip below them, which the second press needs.
    f.g->SetRowHeights(2, 90);
    f.g->AddRadio(2, 2, 0, 0, {"one", "two", "three"});
    f.g->AddRating(3, 3, 5, plat::clYellow, plat::clGray);
    std::vector<int> picked;
    f.g->OnRadioClick = [&](QObject*, int c, int r, int idx) {
        EXPECT_EQ(c, 2);
        EXPECT_EQ(r, 2);
        picked.push_back(idx);
    };
    // The height of one option line: that of the font, but at least 16 pixels.
    const int line = std::max(16, f.g->fontMetrics().height());
    const QRect r = f.rect(2, 2);
    // The options' lines start 3 pixels into the cell: the grid line, the offset less one, and 2.
    const int first = r.top() + 3;
    // Half way down the second line, so option 1 is expected. The press must also move the cursor
    // to the group's cell.
    f.press(QPoint(r.left() + 5, first + line + line / 2));
    int idx = -1;
    ASSERT_TRUE(f.g->GetRadioIdx(2, 2, idx));
    EXPECT_EQ(idx, 1);
    EXPECT_EQ(picked, std::vector<int>{1});
    EXPECT_EQ(f.g->Col(), 2);
    EXPECT_EQ(f.g->Row(), 2);
    // Makes sure that the next press, two pixels below the third line, is still inside the cell.
    // Otherwise it would fall on the row below and prove nothing about the group.
    ASSERT_LT(first + 3 * line + 2, r.bottom());
    f.press(QPoint(r.left() + 5, first + 3 * line + 2));
    ASSERT_TRUE(f.g->GetRadioIdx(2, 2, idx));
    EXPECT_EQ(idx, 1) << "below the last option";
    EXPECT_EQ(picked, std::vector<int>{1});

    // Ratings in half steps of 9 pixels; the handler may refuse.
    const QRect s = f.rect(3, 3);
    struct Case {
        int dx;
        double value;
    } cases[] = {{4, 0.0}, {20, 1.0}, {30, 1.5}, {46, 2.5}};
    const auto rating = [&] { return QString(f.g->Cells(3, 3)).replace(u',', u'.').toDouble(); };
    // The distance from the cell's left edge is counted in whole steps of 9 pixels, each worth a
    // half: 4 gives no step and 0.0, 20 gives two and 1.0, 30 gives three and 1.5, 46 gives five
    // and 2.5. Halves are exact in binary, so comparing with == is right.
    for (const Case& c : cases) {
        f.press(QPoint(s.left() + c.dx, s.center().y()));
        EXPECT_EQ(rating(), c.value) << c.dx;
    }
    f.g->OnRatingChange = [](QObject*, int, int, double&, bool& allow) { allow = false; };
    f.press(QPoint(s.left() + 20, s.center().y()));
    // A press at 20 pixels would have set 1.0, as in the cases above. The refusal keeps the 2.5 of
    // the last one.
    EXPECT_EQ(rating(), 2.5);

    // A handler that takes the rating's row away leaves nothing to write, and no error.
    testing_support::RecordingDialogs dialogs;
    // The rating stands in row 3, and with two rows left there are just rows 0 and 1. The handler
    // runs before the value is stored, so the grid has to notice that the cell is gone.
    f.g->OnRatingChange = [&](QObject*, int, int, double&, bool&) { f.g->SetRowCount(2); };
    f.press(QPoint(s.left() + 30, s.center().y()));
    EXPECT_EQ(f.g->RowCount(), 2);
    EXPECT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join(u'|').toStdString();
}

namespace {

// Where the picture shows the glyph's opaque pixels (its corner colour is see-through) inside the area.
std::vector<QPoint> glyphsIn(const QImage& img, const QImage& glyph, const QRect& area) {
    // The pixel at the bottom left corner gives the see-through colour. Pixels of this colour are
    // skipped in the comparison, so the background showing through a glyph doesn't matter.
    const QRgb key = glyph.pixel(0, glyph.height() - 1);
    std::vector<QPoint> found;
    // QRect's bottom() and right() are the last pixel inside, hence the + 1. With rows 0 to 19 in
    // the area and a glyph 16 high, the last start tried is y = 4, where the glyph ends exactly on
    // row 19.
    for (int y = area.top(); y + glyph.height() <= area.bottom() + 1; ++y)
        for (int x = area.left(); x + glyph.width() <= area.right() + 1; ++x) {
            // Stays true while every opaque pixel agrees, and both inner loops stop at the first
            // that doesn't. The mask of 0xFFFFFF leaves the alpha byte out, as the grabbed picture
            // and the bitmap need not agree there.
            bool all = true;
            for (int gy = 0; gy < glyph.height() && all; ++gy)
                for (int gx = 0; gx < glyph.width() && all; ++gx)
                    all = glyph.pixel(gx, gy) == key ||
                          (img.pixel(x + gx, y + gy) & 0xFFFFFF) == (glyph.pixel(gx, gy) & 0xFFFFFF);
            if (all) found.emplace_back(x, y);
        }
    return found;
}

}  // namespace

TEST(ExGridClicks, RadioOptionsArePickedWhereTheyAreDrawn) {
    // The press finds each option at its drawn glyph: side by side after the texts before it, and
    // one above the other by the line height of the cell's own font.
    struct Case {
        const char* name;
        bool horizontal;
        int cellFontSize;  // 0: the grid's
        bool merged;       // over two rows and two columns, its last options in the lower row
        bool hiddenBefore;  // real column 1 hidden: the group shows in display column 1
    } cases[] = {
        {"one above the other", false, 0, false, false},
        {"side by side", true, 0, false, false},
        {"one above the other in a large cell font", false, 20, false, false},
        {"side by side in a large cell font", true, 20, false, false},
        {"one above the other in a merged block", false, 0, true, false},
        {"side by side behind a hidden column", true, 0, false, true},
    };
    // The picture of a chosen option and that of an option not chosen. They are searched for in
    // the grab of the grid, so a case depends on where the glyphs are really drawn and not on a
    // layout computed a second time.
    plat::TBitmap on, off;
    ASSERT_TRUE(on.LoadFromResourceName(QStringLiteral("SGRAD05")));
    ASSERT_TRUE(off.LoadFromResourceName(QStringLiteral("SGRAD06")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.setOption(plat::goEditing, true);
        // The two bitmaps above are the ones drawn in this style; under another one the search
        // might find nothing.
        f.g->ControlLook().SetControlStyle(csWinXP);
        if (c.merged) {
            f.g->SetRowHeights(2, 40);
            f.g->SetRowHeights(3, 80);
            f.g->SetColWidths(2, 60);
            // The block covers columns 2 and 3 and rows 2 and 3. Its upper row is 40 pixels high,
            // and four option lines of at least 16 pixels need 64, so the last ones reach into the
            // lower row.
            f.g->MergeCells(2, 2, 2, 2);
        } else {
            f.g->SetRowHeights(2, 120);
            f.g->SetColWidths(2, 260);
        }
        f.g->AddRadio(2, 2, c.horizontal ? 1 : 0, 0, {"a", "b", "c", "d"});
        if (c.cellFontSize > 0)
            f.g->OnGetCellColor = [&](QObject*, int r, int col, auto, QBrush&, QFont& font) {
                // A larger font for the group's cell alone. The option lines and the texts between
                // the glyphs grow with it, so a press measured with the grid's own font would
                // miss.
                if (r == 2 && col == 2) font.setPointSize(c.cellFontSize);
            };
        if (c.hiddenBefore) f.g->HideColumn(1);
        std::vector<int> picked;
        f.g->OnRadioClick = [&](QObject*, int, int, int idx) { picked.push_back(idx); };
        f.g->viewport()->repaint();
        const QImage img = f.g->viewport()->grab().toImage();
        // Display column 1 is the stored column 2 once column 1 is hidden. The rectangle needs the
        // display number, while GetRadioIdx below is asked with the stored column 2 in every case.
        const QRect r = f.rect(c.hiddenBefore ? 1 : 2, 2);
        std::vector<QPoint> glyphs = glyphsIn(img, off.Image(), r);
        const std::vector<QPoint> chosen = glyphsIn(img, on.Image(), r);
        ASSERT_EQ(chosen.size(), 1u);
        // One option is chosen and three are not, so the two searches together must give four
        // places. The exact counts also show that the search found no false match.
        glyphs.insert(glyphs.end(), chosen.begin(), chosen.end());
        ASSERT_EQ(glyphs.size(), 4u);
        // The searches return the chosen glyph apart from the rest. Sorting along the direction of
        // the layout puts them in the order of the options, so that glyphs[i] belongs to option i.
        std::sort(glyphs.begin(), glyphs.end(), [&](QPoint a, QPoint b) {
            return c.horizontal ? a.x() < b.x() : a.y() < b.y();
        });
        // Last first, so each press changes the choice.
        for (int i = 3; i >= 0; --i) {
            // Eight pixels in from the glyph's corner, to press on the glyph itself and not on its
            // edge.
            f.press(glyphs[size_t(i)] + QPoint(8, 8));
            int idx = -1;
            ASSERT_TRUE(f.g->GetRadioIdx(2, 2, idx));
            EXPECT_EQ(idx, i) << "glyph " << i << " at " << glyphs[size_t(i)].x() << "," << glyphs[size_t(i)].y();
        }
        // The group starts on option 0 and the presses go 3, 2, 1, 0. Each one changes the choice
        // and so reports exactly once.
        EXPECT_EQ(picked, (std::vector<int>{3, 2, 1, 0}));
    }
}

TEST(ExGridClicks, HeaderDoubleClickOpensTheFixedCellEdit) {
    Fixture f;
    f.g->SetCells(2, 0, "Name");
    f.g->MouseActions().SetFixedRowsEdit(fceDblClick);
    // The setting is for fixed rows, so a double click on data cell (3, 2) must leave the
    // fixed-cell editor hidden.
    f.dblClick(f.rect(3, 2).center());
    EXPECT_FALSE(f.g->EditTrans()->isVisible()) << "a data cell is no fixed cell";
    f.dblClick(f.rect(2, 0).center());
    TGridTransEdit* e = f.g->EditTrans();
    ASSERT_TRUE(e->isVisible());
    EXPECT_EQ(e->text(), "Name");
    const QRect cell = f.rect(2, 0).translated(f.g->viewport()->pos());
    // The editor covers the header cell less one pixel on each side. Its position is relative to
    // the grid and the cell's to the viewport, hence the shift by the viewport's position in the
    // line above.
    EXPECT_EQ(e->geometry(), cell.adjusted(1, 1, -1, -1));
    e->setText("Title");
    // Ends the editing and takes the text over: the header reads "Title" from then on. The same
    // editor object is used again for the next try, so e stays valid.
    EXPECT_TRUE(e->StopEdit());
    EXPECT_EQ(f.g->Cells(2, 0), "Title");
    // Refused by the handler: no edit.
    f.g->OnCanEditCell = [](QObject*, int, int, bool& can) { can = false; };
    f.dblClick(f.rect(2, 0).center());
    EXPECT_FALSE(e->isVisible());
}

// The can-edit and fixed-edit queries asked before a header edit opens are the program's code: one
// that narrows the grid past the header cell leaves no edit open and nothing for the error handler.
TEST(ExGridClicks, FixedCellEditWhoseQueriesNarrowTheGridOpensNothing) {
    // Runs the same double click twice, with the column count cut down in a different query each
    // time. The two are asked at different points before the editor opens, and the cell may be
    // gone after either.
    for (const bool viaFixedEdit : {false, true}) {
        SCOPED_TRACE(viaFixedEdit ? "fixed-edit query" : "can-edit query");
        // Declared before the fixture, so it is destroyed after it and also takes in whatever the
        // grid reports while it goes away.
        testing_support::RecordingDialogs dialogs;
        Fixture f;
        f.g->SetCells(3, 0, "Name");
        f.g->MouseActions().SetFixedRowsEdit(fceDblClick);
        // Leaves columns 0 and 1, so the header cell (3, 0) that is about to be edited no longer
        // exists.
        const auto narrow = [&] { f.g->SetColCount(2); };
        if (viaFixedEdit)
            f.g->OnFixedEdit = [&](QObject*, int, int, TGridFixedCellEditor&, QStringList&) { narrow(); };
        else
            f.g->OnCanEditCell = [&](QObject*, int, int, bool&) { narrow(); };
        f.dblClick(f.rect(3, 0).center());
        EXPECT_EQ(f.g->ColCount(), 2);
        EXPECT_FALSE(f.g->EditTrans()->isVisible());
        EXPECT_FALSE(f.g->ComboTrans()->isVisible());
        // Looks at every text the dialogs were given, not just at the errors, so a plain message
        // would fail the test too.
        EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join(u'|').toStdString();
    }
}

TEST(ExGridClicks, FilterButtonOpensTheDropListAndAnyOtherReleaseClosesIt) {
    Fixture f;
    f.g->SetFilterDropDownAuto(true);
    // The rows get 1, 2, 0, 1, 2. The drop list must show each value once and in order, with the
    // entry that clears the filter before them, which makes four items.
    for (int r = 1; r < 6; ++r) f.g->SetCells(2, r, QString::number(r % 3));
    f.g->SetCells(4, 1, "x");
    const auto release = [&](QPoint at) { QTest::mouseClick(f.g->viewport(), Qt::LeftButton, {}, at); };
    TDropList* list = f.g->DropList();
    QWidget* port = f.g->viewport();

    const QRect h = f.rect(2, 0);
    // Eight pixels left of the header's right end and five below its top, which is inside the
    // button of 16 by 16 pixels in that corner.
    release(QPoint(h.right() - 8, h.top() + 5));
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(f.g->FilterCol(), 2);
    EXPECT_EQ(list->Items, (QStringList{f.g->FilterDropDownClear(), "0", "1", "2"}));
    // The clearing entry is the one marked, as the column has no filter yet.
    EXPECT_EQ(list->ItemIndex, 0);
    const plat::TRect cell = f.g->CellRect(2, 0);
    // The list drops down in a window of its own, at the screen point of the button's corner.
    EXPECT_TRUE(list->window()->isWindow() && list->window() != f.g->window());
    // The two widgets are in different windows, so their corners can only be compared on the
    // screen. The expected corner is 16 pixels left of the cell's right edge and 16 below its top,
    // the button's lower left.
    EXPECT_EQ(list->mapToGlobal(QPoint(0, 0)), port->mapToGlobal(QPoint(cell.Right - 16, cell.Top + 16)));
    EXPECT_EQ(list->width(), f.g->FilterDropDown().Width());

    // Beside the button: closed.
    release(QPoint(h.center().x() - 10, h.top() + 5));
    EXPECT_FALSE(list->isVisible());
    // FilterCol names the column whose list is open; -1 says that none is.
    EXPECT_EQ(f.g->FilterCol(), -1);

    // The last column's list is pulled left inside the grid.
    f.g->SetColWidths(4, 200);
    const plat::TRect last = f.g->CellRect(4, 0);
    // Shows that the list would stick out on the right if it started at its button. Only then does
    // the following check, that both right edges agree on the screen, prove the pull to the left.
    ASSERT_GT(last.Right - 16 + f.g->FilterDropDown().Width(), f.g->viewport()->width());
    release(QPoint(last.Right - 8, last.Top + 5));
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(list->mapToGlobal(QPoint(list->width(), 0)).x(), port->mapToGlobal(QPoint(port->width(), 0)).x());
    release(f.rect(1, 3).center());
    EXPECT_FALSE(list->isVisible());
}

TEST(ExGridClicks, FixedCellEditOnASingleClick) {
    Fixture f;
    f.g->SetCells(0, 3, "Row three");
    f.g->SetCells(2, 0, "Name");
    TGridTransEdit* e = f.g->EditTrans();
    struct Case {
        const char* name;
        TGridFixedCellEdit rows, cols;
        bool colSizing;
        QPoint at;
        Qt::MouseButton button;
        bool opens;
        QString text;
    } cases[] = {
        {"left click, header", fceLeftClick, fceNone, false, f.rect(2, 0).center(), Qt::LeftButton, true, "Name"},
        {"right click asked, left given", fceRightClick, fceNone, false, f.rect(2, 0).center(), Qt::LeftButton, false,
         ""},
        {"right click, header", fceRightClick, fceNone, false, f.rect(2, 0).center(), Qt::RightButton, true, "Name"},
        {"sizable, well inside", fceLeftClick, fceNone, true, f.rect(2, 0).center(), Qt::LeftButton, true, "Name"},
        {"sizable, near the border", fceLeftClick, fceNone, true,
         QPoint(f.rect(2, 0).left() + 5, f.rect(2, 0).top() + 2), Qt::LeftButton, false, ""},
        {"fixed column", fceNone, fceLeftClick, false, f.rect(0, 3).center(), Qt::LeftButton, true, "Row three"},
    };
    // Each setting names the button that opens the edit, separately for fixed rows and fixed
    // columns. With sizable columns a press 5 pixels from the border opens nothing, although a
    // double click at that distance counts as the header cell in the sizing test above.
    for (const Case& c : cases) {
        f.g->MouseActions().SetFixedRowsEdit(c.rows);
        f.g->MouseActions().SetFixedColsEdit(c.cols);
        f.setOption(plat::goColSizing, c.colSizing);
        f.press(c.at, c.button);
        EXPECT_EQ(e->isVisible(), c.opens) << c.name;
        if (c.opens) EXPECT_EQ(e->text(), c.text) << c.name;
        // Called after every case, including those in which no editor opened. The check after it
        // makes sure that the next case starts with the editor hidden.
        e->StopEdit();
        ASSERT_FALSE(e->isVisible());
    }
}

TEST(ExGridClicks, PressInsideAMergedBlockMakesItsBaseCellCurrent) {
    struct Case {
        const char* name;
        int col, row;
    } cases[] = {{"beside the base", 2, 1}, {"below the base", 1, 2}, {"across", 2, 2}, {"the base itself", 1, 1}};
    // The block spans columns 1 and 2 and rows 1 and 2. Its four cells are pressed in turn, each
    // on a new grid, and each time cell (1, 1) must become the current one and the start of the
    // selection.
    for (const Case& c : cases) {
        Fixture f;
        f.g->MergeCells(1, 1, 2, 2);
        f.press(f.rect(c.col, c.row).center());
        EXPECT_EQ(std::pair(f.g->Col(), f.g->Row()), std::pair(1, 1)) << c.name;
        const plat::TGridRect sel = f.g->Selection();
        EXPECT_EQ(std::pair(sel.Left, sel.Top), std::pair(1, 1)) << c.name;
    }
}

TEST(ExGridClicks, HeaderNodeGlyphOpensAndClosesEveryNode) {
    Fixture f;
    f.g->SetRowCount(8);
    f.g->AddNode(1, 3);
    // Two nodes of three rows each, over rows 1 to 3 and 4 to 6. A closed node still shows its
    // first row, so each hides two and closing both takes 4 off the row count.
    f.g->AddNode(4, 3);
    const int all = f.g->RowCount();
    // In the corner cell where header row and fixed column meet, two pixels from the left and half
    // way down.
    const QPoint glyph = f.rect(0, 0).topLeft() + QPoint(2, f.rect(0, 0).height() / 2);
    // Without the option the header glyph is no node.
    f.press(glyph);
    EXPECT_EQ(f.g->RowCount(), all);
    f.g->MouseActions().SetNodeAllExpandContract(true);
    f.g->MouseActions().SetPreciseNodeClick(false);
    f.press(glyph);
    EXPECT_EQ(f.g->RowCount(), all - 4) << "both nodes closed";
    // GetNodeState answers true for a closed node, so the check for node 4 after the second press
    // expects false.
    EXPECT_TRUE(f.g->GetNodeState(1));
    f.press(glyph);
    EXPECT_EQ(f.g->RowCount(), all) << "both open again";
    EXPECT_FALSE(f.g->GetNodeState(4));
}

TEST(ExGridClicks, ReleasesReportTheSelection) {
    Fixture f;
    std::vector<std::vector<int>> notices;
    // The four numbers are left, top, right and bottom, that is column, row, column, row. A click
    // on column 3, row 2 gives {3, 2, 3, 2}.
    f.g->OnSelectionChanged = [&](QObject*, int l, int t, int r, int b) { notices.push_back({l, t, r, b}); };
    f.press(f.rect(3, 2).center());
    EXPECT_EQ(notices, (std::vector<std::vector<int>>{{3, 2, 3, 2}})) << "left click";
    notices.clear();
    f.press(f.rect(1, 4).center(), Qt::RightButton);
    EXPECT_TRUE(notices.empty()) << "a right click that does not select";
    f.g->MouseActions().SetSelectOnRightClick(true);
    f.press(f.rect(1, 4).center(), Qt::RightButton);
    // back() needs at least one entry. Only the last notice is compared, so the right click may
    // report the selection more than once.
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back(), (std::vector<int>{1, 4, 1, 4})) << "a right click that selects";
}

TEST(ExGridClicks, SizingReleasedBeyondTheGridIsGivenUp) {
    Fixture f;
    f.setOption(plat::goColSizing, true);
    f.setOption(plat::goRowSizing, true);
    QWidget* cells = f.g->viewport();
    struct Case {
        const char* name;
        QPoint border, inside, beyond;
        bool column;
    } cases[] = {
        {"column", QPoint(f.rect(1, 0).right(), f.rect(1, 0).center().y()),
         QPoint(f.rect(1, 0).right() + 20, f.rect(1, 0).center().y()),
         QPoint(cells->width() + 10, f.rect(1, 0).center().y()), true},
        {"row", QPoint(f.rect(0, 2).center().x(), f.rect(0, 2).bottom()),
         QPoint(f.rect(0, 2).center().x(), f.rect(0, 2).bottom() + 10),
         QPoint(f.rect(0, 2).center().x(), cells->height() + 10), false},
    };
    for (const Case& c : cases) {
        // Taken before both rounds. The first releases beyond the viewport and the second inside,
        // and the one comparison at the end covers both.
        const int was = c.column ? f.g->ColWidths(1) : f.g->RowHeights(2);
        // The release beyond comes first, and the second round presses the same border point
        // again. That works because giving up leaves the border in its place.
        for (const QPoint& to : {c.beyond, c.inside}) {
            QTest::mousePress(cells, Qt::LeftButton, {}, c.border);
            ASSERT_EQ(f.g->GridState(), c.column ? plat::gsColSizing : plat::gsRowSizing) << c.name;
            // Carries the left button as held, so it counts as a drag. It is built by hand because
            // the button state is part of what the sizing looks at.
            QMouseEvent move(QEvent::MouseMove, QPointF(to), cells->mapToGlobal(QPointF(to)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(cells, &move);
            QTest::mouseRelease(cells, Qt::LeftButton, {}, to);
            EXPECT_EQ(f.g->GridState(), plat::gsNormal) << c.name;
        }
        const int now = c.column ? f.g->ColWidths(1) : f.g->RowHeights(2);
        // Only the release inside the grid sized.
        EXPECT_GT(now, was) << c.name;
        // The drag inside moves the border by about 20 pixels for the column and 10 for the row,
        // both below 30. Had the release beyond been taken, the size would have grown far past
        // that.
        EXPECT_LT(now, was + 30) << c.name;
    }
}

TEST(ExGridClicks, DoubleClicksOnCheckBoxAndButtonCellsAreNoCellDoubleClicks) {
    Fixture f;
    f.g->AddCheckBox(1, 2, false, false);
    f.g->AddButton(2, 3, 20, 16, "b", 0, 0);
    struct Case {
        const char* name;
        int col, row;
        bool fires;
    } cases[] = {{"check box cell", 1, 2, false}, {"button cell", 2, 3, false}, {"plain cell", 3, 4, true}};
    for (const Case& c : cases) {
        f.dblClicks.clear();
        // All three cells get the same double click at their centre. The check box and the button
        // take it for themselves, so no cell double click is reported; the plain cell shows that
        // the event works at all.
        f.dblClick(f.rect(c.col, c.row).center());
        EXPECT_EQ(!f.dblClicks.empty(), c.fires) << c.name;
    }
}

TEST(ExGridClicks, CellButtonsPushOnThePressAndClickOnTheRelease) {
    Fixture f;
    f.g->AddButton(2, 3, 40, 18, "Go", haLeft, vaTop);
    f.g->AddExpand(1, 2, 60);
    std::vector<Cell> buttonClicks;
    f.g->OnButtonClick = [&](QObject*, int c, int r) { buttonClicks.emplace_back(r, c); };
    std::vector<std::tuple<int, int, bool>> expands;
    f.g->OnExpandClick = [&](QObject*, int c, int r, bool e) { expands.emplace_back(c, r, e); };
    bool buttonsEnabled = true;
    // This event gives the row first and then the column, so c is the column. It refuses column 2
    // while buttonsEnabled is false, and that is what makes the button there a disabled one.
    f.g->OnCanEditCell = [&](QObject*, int, int c, bool& can) { can = c != 2 || buttonsEnabled; };
    QWidget* cells = f.g->viewport();
    // Asked from the grid, since the button takes up just part of its cell: 40 by 18 pixels in the
    // top left corner. The cell's bottom right corner is therefore beside it.
    const QPoint onButton = f.g->CellButtonRect(2, 3).toQRect().center();
    const QRect cell = f.rect(2, 3);
    struct Case {
        const char* name;
        QPoint press, release;
        bool enabled, pushes, clicks;
    } cases[] = {
        {"pressed and released on the button", onButton, onButton, true, true, true},
        {"released in another cell", onButton, f.rect(3, 4).center(), true, true, false},
        {"pressed beside the button", QPoint(cell.right() - 3, cell.bottom() - 3),
         QPoint(cell.right() - 3, cell.bottom() - 3), true, false, false},
        {"disabled button", onButton, onButton, false, true, false},
    };
    for (const Case& c : cases) {
        buttonsEnabled = c.enabled;
        buttonClicks.clear();
        f.clicks.clear();
        f.g->FocusCell(1, 1);
        QTest::mousePress(cells, Qt::LeftButton, {}, c.press);
        // PushedCellButton gives the column and row of the button held down, and (-1, -1) when
        // there is none. A disabled button still goes down with the press, but its release doesn't
        // count as a click.
        EXPECT_EQ(f.g->PushedCellButton(), c.pushes ? QPoint(2, 3) : QPoint(-1, -1)) << c.name;
        EXPECT_EQ(f.g->GetCellGraphic(2, 3)->CellBoolean, c.pushes) << c.name;
        // The cell itself is reported and becomes current with the press in every case, whether or
        // not the button is hit. The button's own click waits for the release and needs it to fall
        // on the same button.
        EXPECT_EQ(f.clicks, std::vector<Cell>{Cell(3, 2)}) << c.name;
        EXPECT_EQ(Cell(f.g->Row(), f.g->Col()), Cell(3, 2)) << c.name;
        QTest::mouseRelease(cells, Qt::LeftButton, {}, c.release);
        EXPECT_EQ(f.g->PushedCellButton(), QPoint(-1, -1)) << c.name;
        EXPECT_FALSE(f.g->GetCellGraphic(2, 3)->CellBoolean) << c.name << ": the button is up again";
        EXPECT_EQ(buttonClicks, c.clicks ? std::vector<Cell>{Cell(3, 2)} : std::vector<Cell>{}) << c.name;
        // While the button is held, mouse input may be bound to one widget. It must be free again
        // after the release, or the rest of the program would get no mouse events.
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << c.name;
    }
    // An expand glyph toggles its row's height with the release.
    const int before = f.g->RowHeights(2);
    f.press(f.g->ExpandButtonRect(1, 2).toQRect().center());
    // The first click opens the row to the 60 pixels given to AddExpand and reports true. The
    // second reports false and brings back the height the row had before.
    EXPECT_EQ(expands, (std::vector<std::tuple<int, int, bool>>{{1, 2, true}}));
    EXPECT_EQ(f.g->RowHeights(2), 60);
    f.press(f.g->ExpandButtonRect(1, 2).toQRect().center());
    EXPECT_EQ(expands.size(), 2u);
    EXPECT_FALSE(std::get<2>(expands.back()));
    EXPECT_EQ(f.g->RowHeights(2), before);
}

TEST(ExGridClicks, ReleasesOnCheckBoxAndRadioCellsReportTheirState) {
    Fixture f;
    f.setOption(plat::goEditing, true);
    f.g->SetRowHeights(3, 60);
    f.g->AddCheckBox(1, 2, false, false);
    f.g->AddCheckBox(0, 4, true, false);
    f.g->AddRadio(2, 3, 0, 1, {"a", "b"});
    // A group over a merged block of two columns and two rows of 30: its third option lies in the
    // block's lower row.
    f.g->SetRowHeights(4, 30);
    f.g->SetRowHeights(5, 30);
    f.g->MergeCells(3, 4, 2, 2);
    // Pressed 45 pixels below the block's top, where the upper row ends at 30. With lines of 16
    // pixels starting 3 down, the third option covers 35 to 51. The event must name the block's
    // base cell (3, 4) and option 2.
    f.g->AddRadio(3, 4, 0, 0, {"a", "b", "c"});
    std::vector<std::tuple<int, int, bool>> boxes;
    std::vector<std::tuple<int, int, int>> radios;
    f.g->OnCheckBoxMouseUp = [&](QObject*, int c, int r, bool s) { boxes.emplace_back(c, r, s); };
    f.g->OnRadioMouseUp = [&](QObject*, int c, int r, int i) { radios.emplace_back(c, r, i); };
    struct Case {
        const char* name;
        QPoint at;
        bool fixedCols;
        std::vector<std::tuple<int, int, bool>> boxes;
        std::vector<std::tuple<int, int, int>> radios;
    } cases[] = {
        {"check box, toggled by the press", f.rect(1, 2).topLeft() + QPoint(5, 5), false, {{1, 2, true}}, {}},
        {"radio group, first option", f.rect(2, 3).topLeft() + QPoint(5, 5), false, {}, {{2, 3, 0}}},
        {"plain cell", f.rect(3, 3).center(), false, {}, {}},
        {"merged radio group, in its lower row", f.rect(3, 4).topLeft() + QPoint(50, 45), false, {},
         {{3, 4, 2}}},
        {"check box in the fixed column", f.rect(0, 4).topLeft() + QPoint(5, 5), false, {}, {}},
        {"fixed column with sorting of fixed columns", f.rect(0, 4).topLeft() + QPoint(5, 5), true, {{0, 4, true}},
         {}},
    };
    for (const Case& c : cases) {
        boxes.clear();
        radios.clear();
        // With sorting of fixed columns off, the check box in column 0 reports nothing. With it
        // on, the release reports its state, which is still the true it was created with.
        f.g->SortSettings().SetFixedCols(c.fixedCols);
        // Press and release together. The event comes with the release, after the press has
        // toggled the box, so box (1, 2), which starts unchecked, is reported as checked.
        f.press(c.at);
        EXPECT_EQ(boxes, c.boxes) << c.name;
        EXPECT_EQ(radios, c.radios) << c.name;
    }
}

TEST(ExGridClicks, RefusedPressesDoNothing) {
    Fixture f;
    // The row comes first here, so row 3 is refused in all columns. A refused press reports no
    // click and doesn't move the cursor; the same press one row lower does both.
    f.g->OnCanClickCell = [](QObject*, int r, int, bool& allow) { allow = r != 3; };
    f.g->FocusCell(1, 1);
    f.press(f.rect(2, 3).center());
    EXPECT_TRUE(f.clicks.empty());
    EXPECT_EQ(Cell(f.g->Row(), f.g->Col()), Cell(1, 1));
    f.press(f.rect(2, 4).center());
    EXPECT_EQ(f.clicks, std::vector<Cell>{Cell(4, 2)});
    EXPECT_EQ(Cell(f.g->Row(), f.g->Col()), Cell(4, 2));
}

// Checks what the grid notes at a press: the point, the cell it counts for, the offset in that
// cell, a header being grabbed and the spin halves. A press within 2 pixels after a border counts
// for the cell before it, so the offset is measured from that cell's corner.
TEST(ExGridClicks, PressesRememberWhereTheyFell) {
    Fixture f;
    f.g->ControlLook().SetSpinButtonsAlwaysVisible(true);
    // Gives column 4 alone a spin button; the setting above keeps it on show without editing.
    f.g->OnHasSpinEdit = [](QObject*, int c, int, bool& has) { has = c == 4; };
    const QRect body = f.rect(2, 3), header = f.rect(2, 0), fixedCol = f.rect(0, 4), spin = f.rect(4, 2);
    struct Case {
        const char* name;
        QPoint at;
        int colClicked, rowClicked;
        QPoint offset;  // in the clicked cell
        int moveCell;
        bool spinUp, spinDown;
    } cases[] = {
        {"inside a cell", body.topLeft() + QPoint(10, 8), 2, 3, QPoint(10, 8), -1, false, false},
        {"just right of a column border", body.topLeft() + QPoint(2, 8), 1, 3,
         body.topLeft() + QPoint(2, 8) - f.rect(1, 3).topLeft(), -1, false, false},
        {"just below a row border", body.topLeft() + QPoint(10, 2), 2, 2,
         body.topLeft() + QPoint(10, 2) - f.rect(2, 2).topLeft(), -1, false, false},
        {"header, left of a border only", header.topLeft() + QPoint(2, 2), 1, 0,
         header.topLeft() + QPoint(2, 2) - f.rect(1, 0).topLeft(), 2, false, false},
        {"fixed column, above a border only", fixedCol.topLeft() + QPoint(2, 2), 0, 3,
         fixedCol.topLeft() + QPoint(2, 2) - f.rect(0, 3).topLeft(), 4, false, false},
        {"upper half of a spin button", QPoint(spin.right() - 5, spin.top() + 6), 4, 2,
         QPoint(spin.right() - 5, spin.top() + 6) - spin.topLeft(), -1, true, false},
        {"lower half of a spin button", QPoint(spin.right() - 5, spin.bottom() - 2), 4, 2,
         QPoint(spin.right() - 5, spin.bottom() - 2) - spin.topLeft(), -1, false, true},
        {"beside a spin button", QPoint(spin.left() + 8, spin.bottom() - 2), 4, 2,
         QPoint(8, spin.bottom() - 2 - spin.top()), -1, false, false},
    };
    for (const Case& c : cases) {
        // Just the press, since the values belong to the time the button is held. The release at
        // the end of the loop gives the next case a fresh start.
        QTest::mousePress(f.g->viewport(), Qt::LeftButton, {}, c.at);
        EXPECT_EQ(f.g->ClickPos(), c.at) << c.name;
        EXPECT_EQ(f.g->Colclicked(), c.colClicked) << c.name;
        EXPECT_EQ(f.g->Rowclicked(), c.rowClicked) << c.name;
        EXPECT_EQ(f.g->ClickPosD(), c.offset) << c.name;
        // The header column or fixed row under the press, or -1 for data cells. It names the cell
        // truly pressed: 2 pixels into header 2 the clicked column is 1, yet MoveCell is 2.
        EXPECT_EQ(f.g->MoveCell(), c.moveCell) << c.name;
        if (c.moveCell >= 0) {
            // The two cases differ in their number: 2 is the header of column 2 and 4 the fixed
            // cell of row 4. MoveOfs is measured from the corner of that cell, unlike ClickPosD,
            // which may refer to the one before.
            const QRect pressed = c.moveCell == 2 ? header : fixedCol;
            EXPECT_EQ(f.g->MoveOfs(), c.at - pressed.topLeft()) << c.name;
        }
        EXPECT_EQ(f.g->SpinUpClick(), c.spinUp) << c.name;
        EXPECT_EQ(f.g->SpinDnClick(), c.spinDown) << c.name;
        QTest::mouseRelease(f.g->viewport(), Qt::LeftButton, {}, c.at);
    }
}

TEST(ExGridClicks, FixedDropDownButtonPopsItsMenuUpBelowTheButton) {
    Fixture f;
    f.g->SortSettings().SetShow(true);
    plat::TPopupMenu menu(f.g);
    menu.Add("Hide", 1);
    f.g->SetFixedDropDownMenu(&menu);
    f.g->ControlLook().SetFixedDropDownButton(true);
    // The button belongs to a hot fixed cell; it is not there to press while the pointer counts as
    // being elsewhere.
    f.g->SetHoverFixedCells(hfAll);
    int shown = 0;
    QPoint shownAt;
    // The timer of 0 ms fires once the menu is up, so its position can be read then and the menu
    // closed again without a user. Without this the popup would stay open during the test.
    QObject::connect(&menu.Menu(), &QMenu::aboutToShow, &menu.Menu(), [&] {
        ++shown;
        QTimer::singleShot(0, &menu.Menu(), [&] {
            shownAt = menu.Menu().pos();
            menu.Menu().close();
        });
    });
    std::vector<Cell> asked;
    bool keep = false, replace = false;
    f.g->OnFixedDropDownClick = [&](QObject*, int c, int r, plat::TPopupMenu*& m, bool& k) {
        asked.emplace_back(r, c);
        EXPECT_EQ(m, &menu);
        // The handler gets the menu by reference. Setting it to null means that nothing pops up,
        // though the press still counts as one on the button.
        if (replace) m = nullptr;
        k = keep;
    };
    const QRect h = f.rect(2, 0);
    const QPoint onButton(h.right() - 6, h.top() + 5);
    struct Case {
        const char* name;
        QPoint at;
        bool hot, replace, keep;
        int shows;
    } cases[] = {
        {"hot header, on the button", onButton, true, false, false, 1},
        {"the handler keeps the highlight", onButton, true, false, true, 1},
        {"the handler takes the menu away", onButton, true, true, false, 0},
        {"cell not hot", onButton, false, false, false, 0},
    };
    for (const Case& c : cases) {
        f.g->SetHoverFixedCell(c.hot ? 2 : -1, c.hot ? 0 : -1);
        // Writes 5 down to 1 before every case, and the next line forgets the sort column. The
        // first data cell then tells whether the click sorted: "1" if it did, "5" if not.
        for (int r = 1; r < 6; ++r) f.g->SetCells(2, r, QString::number(6 - r));
        f.g->SortSettings().SetColumn(-1);
        replace = c.replace;
        keep = c.keep;
        shown = 0;
        asked.clear();
        f.clicks.clear();
        f.press(c.at);
        EXPECT_EQ(shown, c.shows) << c.name;
        EXPECT_EQ(asked, c.hot ? std::vector<Cell>{Cell(0, 2)} : std::vector<Cell>{}) << c.name;
        if (c.hot) {
            EXPECT_TRUE(f.clicks.empty()) << c.name << ": the button is no header click";
            EXPECT_EQ(f.g->NoMouseLeave(), c.keep) << c.name;
        }
        if (c.shows) {
            // The menu's Tag carries the column whose button was pressed, so that one menu can
            // serve all headers.
            EXPECT_EQ(menu.Tag(), 2) << c.name;
            // The menu's corner is 16 pixels left of the header's right edge and just below the
            // header. The + 1 turns QRect's last pixel inside into the edge itself.
            EXPECT_EQ(shownAt, f.g->viewport()->mapToGlobal(QPoint(h.right() + 1 - 16, h.bottom() + 1))) << c.name;
        }
        EXPECT_EQ(f.g->Cells(2, 1), c.hot ? "5" : "1") << c.name << ": only a header without its button sorts";
    }
}

// A column whose handler shows no drop-down button has none to press: its header's right end
// sorts as the rest of it does.
TEST(ExGridClicks, HeaderWithoutItsDropDownButtonSortsAtItsRightEnd) {
    Fixture f;
    f.g->SortSettings().SetShow(true);
    f.g->ControlLook().SetFixedDropDownButton(true);
    f.g->SetHoverFixedCells(hfAll);
    int asked = 0;
    f.g->OnFixedDropDownClick = [&](QObject*, int, int, plat::TPopupMenu*&, bool&) { ++asked; };
    // Takes the button away from column 2 and leaves it to the others.
    f.g->OnCanShowFixedDropDown = [](QObject*, int ACol, bool& can) { can = ACol != 2; };
    for (int r = 1; r < 6; ++r) f.g->SetCells(2, r, QString::number(6 - r));
    f.g->SetHoverFixedCell(2, 0);
    const QRect h = f.rect(2, 0);
    // The same point that hits the button in the test before. Here the rows get sorted, from 5
    // first to 1 first, and the button's handler isn't called.
    f.press(QPoint(h.right() - 6, h.top() + 5));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(f.g->Cells(2, 1), "1");
}

TEST(ExGridClicks, FormButtonShowsPressedWhileTheMouseIsDown) {
    Fixture f;
    f.setOption(plat::goEditing, true);
    f.g->SetDefaultRowHeight(40);
    f.g->SetColWidths(2, 200);
    std::vector<QString> clicks;
    f.g->OnControlClick = [&](QObject*, int, int, const QString& id, const QString& type, const QString&) {
        clicks.push_back(id + " " + type);
    };
    f.g->SetCells(2, 1, "<CONTROL TYPE=\"BUTTON\" ID=\"b\" WIDTH=\"80\" VALUE=\"Go\">");
    const QRect r = f.rect(2, 1);
    const QPoint on(r.left() + 20, r.top() + 20);
    QWidget* cells = f.g->viewport();
    // Grabs the button's cell alone, so changes elsewhere in the grid don't count in the
    // comparisons.
    const auto look = [&] { return cells->grab(r).toImage(); };
    const QImage up = look();
    QTest::mousePress(cells, Qt::LeftButton, {}, on);
    // The control click of a form button is told with the press already, before the release. Cell
    // buttons made with AddButton differ, as their click comes with the release.
    EXPECT_EQ(clicks, std::vector<QString>{"b BUTTON"});
    const QImage down = look();
    QTest::mouseRelease(cells, Qt::LeftButton, {}, on);
    EXPECT_NE(down, up) << "drawn pressed";
    EXPECT_EQ(look(), up) << "up again after the release";
}

// The click handler of a form button may scroll the grid: the button still shows down under the
// point that pressed it, in its cell where that now stands.
TEST(ExGridClicks, FormButtonScrolledByItsClickHandlerShowsPressed) {
    Fixture f;
    f.setOption(plat::goEditing, true);
    f.g->SetDefaultRowHeight(40);
    // The width by which the cell moves when the click handler scrolls column 1 out of sight.
    f.g->SetColWidths(1, 20);
    f.g->SetColWidths(2, 300);
    f.g->SetCells(2, 1, "<CONTROL TYPE=\"BUTTON\" ID=\"b\" WIDTH=\"80\" VALUE=\"Go\">");
    QWidget* cells = f.g->viewport();
    const QRect before = f.rect(2, 1);
    // Near the button's right end: one column's width further right lies beside it.
    const QPoint on(before.left() + 70, before.top() + 20);
    // Scrolls once by hand to learn where the cell will stand and how its button looks there when
    // it is up, then scrolls back for the real press. The picture has to be taken at the same
    // place for a fair comparison.
    f.g->SetLeftCol(2);
    const QRect scrolled = f.rect(2, 1);
    ASSERT_EQ(scrolled.left(), before.left() - 20);
    const QImage up = cells->grab(scrolled).toImage();
    f.g->SetLeftCol(1);
    int clicks = 0;
    f.g->OnControlClick = [&](QObject*, int, int, const QString&, const QString&, const QString&) {
        ++clicks;
        f.g->SetLeftCol(2);
    };
    QTest::mousePress(cells, Qt::LeftButton, {}, on);
    ASSERT_EQ(clicks, 1);
    // Confirms that the handler's scroll ended where the trial did; only then do the pictures
    // below show the same cell at the same spot.
    ASSERT_EQ(f.rect(2, 1), scrolled);
    EXPECT_NE(cells->grab(scrolled).toImage(), up) << "drawn pressed where the cell now stands";
    QTest::mouseRelease(cells, Qt::LeftButton, {}, on);
    EXPECT_EQ(cells->grab(scrolled).toImage(), up) << "up again after the release";
}

TEST(ExGridClicks, SortClickMergesTheMergedColumnsAgainInTheNewOrder) {
    Fixture f;
    // By key the names come as A, A, B, B, C, and backwards as C, B, B, A, A. In the starting
    // order no two neighbours are equal, so every block found later was made by a sort.
    const QStringList names = {"A", "B", "A", "B", "C"}, keys = {"1", "3", "2", "4", "5"};
    for (int r = 1; r < 6; ++r) {
        f.g->SetCells(1, r, names[r - 1]);
        f.g->SetCells(2, r, keys[r - 1]);
    }
    f.g->SortSettings().SetShow(true);
    f.g->SortSettings().SetAutoColumnMerge(true);
    // Registers column 1 as one to be merged. With AutoColumnMerge on, a sort click by another
    // column then merges it again without a call from the test.
    f.g->MergedColumns().Add(1);
    f.g->MergeColumnCells(1, true);
    ASSERT_FALSE(f.g->IsMergedCell(1, 1));
    f.press(f.rect(2, 0).center());
    QStringList sorted;
    for (int r = 1; r < 6; ++r) sorted << f.g->Cells(1, r);
    EXPECT_EQ(sorted, (QStringList{"A", "A", "B", "B", "C"}));
    for (int r : {1, 3}) {
        EXPECT_TRUE(f.g->IsMergedCell(1, r)) << r;
        // The span counts the extra rows, so 1 is a block of two rows.
        EXPECT_EQ(f.g->CellSpan(1, r).Y, 1) << r;
    }
    EXPECT_FALSE(f.g->IsMergedCell(1, 5));
    // Back the other way: the blocks follow the rows.
    f.press(f.rect(2, 0).center());
    sorted.clear();
    for (int r = 1; r < 6; ++r) sorted << f.g->Cells(1, r);
    EXPECT_EQ(sorted, (QStringList{"C", "B", "B", "A", "A"}));
    // The blocks have moved from rows 1 and 3 to rows 2 and 4, and row 1 holds the single C. A
    // block kept from the first sort would show up here.
    for (int r : {2, 4}) {
        EXPECT_TRUE(f.g->IsMergedCell(1, r)) << r;
        EXPECT_EQ(f.g->CellSpan(1, r).Y, 1) << r;
    }
    EXPECT_FALSE(f.g->IsMergedCell(1, 1));
}

TEST(ExGridClicks, RightClickOnAnAddressEditsItWithURLEdit) {
    Fixture f;
    f.setOption(plat::goEditing, true);
    f.g->SetURLShow(true);
    f.g->SetCells(2, 3, "https://x.example/a");
    struct Case {
        const char* name;
        bool urlEdit;
        int col;
        bool edits;
    } cases[] = {{"option off", false, 2, false}, {"an address", true, 2, true}, {"plain text", true, 3, false}};
    for (const Case& c : cases) {
        f.g->SetURLEdit(c.urlEdit);
        // Back to cell (1, 1), so that a move to the pressed cell can be told from none. With
        // URLEdit on, the right click on the address moves the cursor there and opens the editor;
        // plain text in the next column does neither.
        f.g->FocusCell(1, 1);
        f.press(f.rect(c.col, 3).center(), Qt::RightButton);
        EXPECT_EQ(Cell(f.g->Row(), f.g->Col()), c.edits ? Cell(3, 2) : Cell(1, 1)) << c.name;
        // The grid may not have made an editor yet, in which case the pointer is null, so it is
        // tested before isVisible().
        const bool open = f.g->InplaceEditor() && f.g->InplaceEditor()->isVisible();
        EXPECT_EQ(open, c.edits) << c.name;
        if (open) EXPECT_EQ(f.g->InplaceEditor()->Text(), "https://x.example/a");
        (void)f.g->HideInplaceEdit();
    }
}

TEST(ExGridClicks, RightButtonDoesNotEndAColumnMove) {
    Fixture f;
    f.setOption(plat::goColMoving, true);
    // The headers read a to e, which lets a column be followed by its header text after a move.
    for (int c = 0; c < 5; ++c) f.g->SetCells(c, 0, QString(QChar(u'a' + c)));
    QWidget* cells = f.g->viewport();
    QTest::mousePress(cells, Qt::LeftButton, {}, f.rect(1, 0).center());
    ASSERT_EQ(f.g->GridState(), plat::gsColMoving);
    QTest::mouseRelease(cells, Qt::RightButton, {}, f.rect(3, 0).center());
    // A release of the right button is not the end of a drag begun with the left: the state and
    // the headers stay as they were, and the drag can go on.
    EXPECT_EQ(f.g->GridState(), plat::gsColMoving);
    EXPECT_EQ(f.g->Cells(1, 0), "b");
    const QPointF to(f.rect(3, 0).center());
    // The drag needs a move to its target with the left button held before the release there ends
    // it. The header "b" then stands at column 3.
    QMouseEvent move(QEvent::MouseMove, to, cells->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(cells, &move);
    QTest::mouseRelease(cells, Qt::LeftButton, {}, f.rect(3, 0).center());
    EXPECT_EQ(f.g->GridState(), plat::gsNormal);
    EXPECT_EQ(f.g->Cells(3, 0), "b") << "the left release moved the column";
}

TEST(ExGridClicks, DoubleClickInARangeEditingGridOpensTheEditor) {
    Fixture f;
    f.g->MouseActions().SetRangeSelectAndEdit(true);
    f.g->SetCells(2, 3, "text");
    // Refuses column 3, the column being the second number here. The double click still makes the
    // refused cell current but opens no editor on it.
    f.g->OnCanEditCell = [](QObject*, int, int c, bool& can) { can = c != 3; };
    struct Case {
        const char* name;
        int col;
        bool edits;
    } cases[] = {{"editable cell", 2, true}, {"refused cell", 3, false}};
    for (const Case& c : cases) {
        f.dblClick(f.rect(c.col, 3).center());
        const bool open = f.g->InplaceEditor() && f.g->InplaceEditor()->isVisible();
        EXPECT_EQ(open, c.edits) << c.name;
        EXPECT_EQ(Cell(f.g->Row(), f.g->Col()), Cell(3, c.col)) << c.name;
        (void)f.g->HideInplaceEdit();
    }
}

namespace {
// A grid whose clipboard steps are recorded.
class ResizeGrid : public TExStringGrid {
public:
    using TExStringGrid::TExStringGrid;
    // One list for the overrides and for the resize handlers set by the test, so that the order
    // between them can be checked.
    std::vector<QString> steps;
    // Notes the call and does not pass it on to the base class, so the system's clipboard is
    // neither read nor changed by the test.
    void CopySelectionToClipboard() override { steps.push_back("copy"); }
    // Notes whether editing was blocked at the moment of the paste, as this can't be seen any more
    // once the drag is over.
    void PasteSelectionFromClipboard() override { steps.push_back(EditDisable() ? "paste, no editor" : "paste"); }
};
}  // namespace

TEST(ExGridClicks, ResizeHandleDragCopiesTheSelectionIntoTheGrownOne) {
    QWidget form;
    auto* g = new ResizeGrid(&form);
    form.resize(520, 320);
    g->setGeometry(0, 0, 480, 280);
    g->SetColCount(5);
    g->SetRowCount(6);
    plat::TGridOptions o = g->Options();
    // include() returns the set itself, so it can be changed and handed over in one expression.
    g->SetOptions(o.include(plat::goRangeSelect));
    g->SetSelectionRectangle(true);
    g->SetSelectionResizer(true);
    g->OnSelectionResize = [&](QObject*, plat::TGridRect from, plat::TGridRect to) {
        g->steps.push_back(QStringLiteral("resize %1,%2-%3,%4 to %5,%6-%7,%8")
                               .arg(from.Left).arg(from.Top).arg(from.Right).arg(from.Bottom)
                               .arg(to.Left).arg(to.Top).arg(to.Right).arg(to.Bottom));
    };
    g->OnSelectionResized = [&](QObject*, plat::TGridRect, plat::TGridRect) { g->steps.push_back("resized"); };
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    QWidget* cells = g->viewport();
    // Sets the selection back to the block from (1, 1) to (2, 2) and then clears the list, so that
    // what the setup might record isn't counted. The drag is a press, one move with the button
    // held and a release.
    const auto drag = [&](QPoint from, QPoint to) {
        g->SetSelection({1, 1, 2, 2});
        g->steps.clear();
        QTest::mousePress(cells, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), cells->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(cells, &move);
        QTest::mouseRelease(cells, Qt::LeftButton, {}, to);
    };
    const plat::TRect last = g->CellRect(2, 2);
    const QPoint target = g->CellRect(3, 4).toQRect().center();
    // The handle is at the lower right corner of the selection's last cell. Right and Bottom lie
    // just outside the cell, so two pixels back is inside it.
    drag(QPoint(last.Right - 2, last.Bottom - 2), target);
    // The order matters: the old selection is copied before the program hears of the new range,
    // the paste follows with the editor blocked, and the last event comes when all is done.
    EXPECT_EQ(g->steps, (std::vector<QString>{"copy", "resize 1,1-2,2 to 1,1-3,4", "paste, no editor", "resized"}));
    EXPECT_FALSE(g->EditDisable());
    const plat::TGridRect grown = g->Selection();
    EXPECT_EQ(std::tuple(grown.Left, grown.Top, grown.Right, grown.Bottom), std::tuple(1, 1, 3, 4));
    // Elsewhere in the cell a press starts a new selection, nothing is copied.
    drag(g->CellRect(2, 2).toQRect().center(), target);
    // The centre of the same cell is not the handle, and none of the five steps may run.
    EXPECT_TRUE(g->steps.empty());
    // Without the resizer the corner is part of the cell.
    g->SetSelectionResizer(false);
    drag(QPoint(last.Right - 2, last.Bottom - 2), target);
    EXPECT_TRUE(g->steps.empty());
}

TEST(ExGridClicks, FixedCellsAsButtonsShowSunkenWhilePressed) {
    Fixture f;
    f.g->SetFixedAsButtons(true);
    f.setOption(plat::goFixedHorzLine, true);
    f.setOption(plat::goFixedVertLine, true);
    QWidget* cells = f.g->viewport();
    const QRect h = f.rect(2, 0);
    // The pictures compare the header cell alone, before, during and after the press. The line
    // options set above make its edges show.
    const auto look = [&] { return cells->grab(h).toImage(); };
    const QImage up = look();
    QTest::mousePress(cells, Qt::LeftButton, {}, h.center());
    const QImage down = look();
    QTest::mouseRelease(cells, Qt::LeftButton, {}, h.center());
    EXPECT_NE(down, up);
    EXPECT_EQ(look(), up);
    // Without the option the press leaves the header as it was.
    f.g->SetFixedAsButtons(false);
    QTest::mousePress(cells, Qt::LeftButton, {}, h.center());
    EXPECT_EQ(look(), up);
    QTest::mouseRelease(cells, Qt::LeftButton, {}, h.center());
}

TEST(ExGridClicks, ClicksOnPartlyVisibleCellsScrollUnlessAsked) {
    struct Case {
        const char* name;
        bool noScroll, rowSelect, keepHorz;
        bool lastCol;  // the partly visible column, else the partly visible row
        bool scrolls;
    } cases[] = {
        {"partly visible row", false, false, false, false, true},
        {"partly visible row, no scroll on partial rows", true, false, false, false, false},
        {"partly visible column, row select", false, true, false, true, true},
        {"partly visible column, row select keeping the columns", false, true, true, true, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.g->SetColCount(12);
        f.g->SetRowCount(40);
        f.g->MouseActions().SetNoScrollOnPartialRow(c.noScroll);
        f.setOption(plat::goRowSelect, c.rowSelect);
        f.g->Navigation().SetKeepHorizScroll(c.keepHorz);
        // VisibleColCount counts the columns shown in full, so the first after them is the one cut
        // off by the right edge. The row in the next line is found the same way at the bottom.
        const int col = c.lastCol ? f.g->LeftCol() + f.g->VisibleColCount() : 2;
        const int row = c.lastCol ? 3 : f.g->TopRow() + f.g->VisibleRowCount();
        const QRect r = f.rect(col, row);
        ASSERT_FALSE(r.isEmpty()) << c.name;
        // The check that the cell reaches past the viewport keeps the case honest: if a number of
        // columns or rows happened to fit exactly, there would be no partly shown cell to press.
        ASSERT_GT(c.lastCol ? r.right() : r.bottom(), c.lastCol ? f.g->viewport()->width() : f.g->viewport()->height())
            << c.name << ": the cell is only partly shown";
        const int top = f.g->TopRow(), left = f.g->LeftCol();
        // Pressed near its top left corner, as its centre may lie outside the visible part. The
        // cell becomes current in every case; the settings decide just whether the grid also
        // scrolls to show it in full.
        f.press(r.topLeft() + QPoint(3, 3));
        EXPECT_EQ(f.g->Row(), row) << c.name;
        const bool scrolled = c.lastCol ? f.g->LeftCol() != left : f.g->TopRow() != top;
        EXPECT_EQ(scrolled, c.scrolls) << c.name;
        EXPECT_EQ(f.g->GridState(), plat::gsNormal) << c.name;
    }
}

TEST(ExGridClicks, DirectEditOpensTheEditorOnTheFirstClick) {
    struct Case {
        const char* name;
        bool direct;
        QPoint offset;  // from the cell's top-left; (-1, -1) its centre
        bool opens;
    } cases[] = {
        {"plain grid", false, {-1, -1}, false},
        {"direct edit", true, {-1, -1}, true},
        {"direct edit, on the column border", true, {2, 5}, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.setOption(plat::goEditing, true);
        f.g->SetCells(2, 3, "text");
        f.g->MouseActions().SetDirectEdit(c.direct);
        std::vector<std::pair<int, int>> changing;
        // The last two numbers are the row and column the cursor wants to go to; the two before
        // them aren't needed here.
        f.g->OnCellChanging = [&](QObject*, int, int, int r, int col, bool&) { changing.emplace_back(r, col); };
        f.g->FocusCell(1, 1);
        // FocusCell asks for a move as well, so the record is emptied after it. What it holds at
        // the end comes from the press.
        changing.clear();
        const QRect r = f.rect(2, 3);
        // A point 2 pixels right of the cell's left edge and 5 down is on the column border. The
        // cell still becomes current there, but the editor stays shut even with direct edit on.
        f.press(c.offset.x() < 0 ? r.center() : r.topLeft() + c.offset);
        EXPECT_EQ(Cell(f.g->Row(), f.g->Col()), Cell(3, 2)) << c.name;
        const bool open = f.g->InplaceEditor() && f.g->InplaceEditor()->isVisible();
        EXPECT_EQ(open, c.opens) << c.name;
        if (open) EXPECT_EQ(f.g->InplaceEditor()->Text(), "text") << c.name;
        EXPECT_FALSE(changing.empty()) << c.name << ": the move was asked for";
    }
}

TEST(ExGridClicks, MergedBlockClickedAgainOpensItsEditor) {
    struct Case {
        const char* name;
        bool editing;
        bool first;  // the block is not current yet
        bool opens;
    } cases[] = {
        {"clicked again", true, false, true},
        {"first click", true, true, false},
        {"without editing", false, false, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.setOption(plat::goEditing, c.editing);
        f.g->MergeCells(1, 1, 2, 2);
        f.g->SetCells(1, 1, "block");
        // Column and row go together: (3, 4) is a cell outside the block, (1, 1) the block's base.
        // In the second case the block is thus current already when the press comes.
        f.g->FocusCell(c.first ? 3 : 1, c.first ? 4 : 1);
        // Pressed in the block's lower right cell, which holds no text of its own. The editor must
        // open on the base cell with "block" all the same.
        f.press(f.rect(2, 2).center());
        EXPECT_EQ(Cell(f.g->Row(), f.g->Col()), Cell(1, 1)) << c.name;
        const bool open = f.g->InplaceEditor() && f.g->InplaceEditor()->isVisible();
        EXPECT_EQ(open, c.opens) << c.name;
        if (open) EXPECT_EQ(f.g->InplaceEditor()->Text(), "block") << c.name;
    }
}

TEST(ExGridClicks, PressOnTheSelectionOfADragSourceKeepsItUntilTheRelease) {
    struct Case {
        const char* name;
        bool dragSource;
        bool keptWhilePressed;
    } cases[] = {{"drag source", true, true}, {"no drag source", false, false}};
    for (const Case& c : cases) {
        Fixture f;
        f.setOption(plat::goRangeSelect, true);
        f.g->DragDropSettings().SetOleDropSource(c.dragSource);
        f.g->SetSelection({1, 1, 3, 3});
        // The selection before the press, and the one cell that is left after a plain click on (2,
        // 2).
        const plat::TGridRect block{1, 1, 3, 3}, single{2, 2, 2, 2};
        QTest::mousePress(f.g->viewport(), Qt::LeftButton, {}, f.rect(2, 2).center());
        EXPECT_EQ(f.g->SelectionClick(), c.dragSource) << c.name;
        // For a drag source the press could be the start of a drag of the whole block, so the
        // block must stay selected until the release shows that it was just a click. Without that
        // role the press selects the single cell at once.
        EXPECT_EQ(f.g->Selection(), c.keptWhilePressed ? block : single) << c.name;
        EXPECT_EQ(f.clicks, std::vector<Cell>{Cell(2, 2)}) << c.name;
        QTest::mouseRelease(f.g->viewport(), Qt::LeftButton, {}, f.rect(2, 2).center());
        EXPECT_EQ(f.g->Selection(), single) << c.name;
        EXPECT_EQ(Cell(f.g->Row(), f.g->Col()), Cell(2, 2)) << c.name;
        // The flag that marks such a held press must be off again after the release, or the next
        // one would be taken for it.
        EXPECT_FALSE(f.g->SelectionClick()) << c.name;
    }
}

TEST(ExGridClicks, HotHeaderCellShowsDownWhilePressed) {
    Fixture f;
    f.g->SetHoverFixedCells(hfAll);
    // Start and end of each gradient are the same colour, so the cell is filled evenly and one
    // pixel is enough to tell the hover look from the pressed one.
    f.g->SetVEZGradientHoverFrom(0x00C0FF);
    f.g->SetVEZGradientHoverTo(0x00C0FF);
    f.g->SetVEZGradientDownFrom(0xFF8000);
    f.g->SetVEZGradientDownTo(0xFF8000);
    f.g->SetHoverFixedCell(2, 0);
    QWidget* cells = f.g->viewport();
    const QRect h = f.rect(2, 0);
    const auto look = [&] { return cells->grab(h).toImage(); };
    const QImage hot = look();
    QTest::mousePress(cells, Qt::LeftButton, {}, h.center());
    // The low byte of the colour is red: 0xFF8000 has blue FF, green 80 and red 00, which is
    // QColor(0x00, 0x80, 0xFF). The pixel's place is relative to the grabbed header cell.
    EXPECT_EQ(look().pixelColor(30, 3), QColor(0x00, 0x80, 0xFF)) << "the down colour";
    QTest::mouseRelease(cells, Qt::LeftButton, {}, h.center());
    EXPECT_EQ(look(), hot);
}

TEST(ExGridClicks, OnClickLeavesOutButtonPressesAndColumnSizings) {
    Fixture f;
    f.setOption(plat::goColSizing, true);
    f.g->AddButton(2, 3, 40, 18, "Go", haLeft, vaTop);
    int clicks = 0;
    // OnClick is the grid's general click without a cell. It comes once for a data cell or a
    // header, and not for a press that a cell button or a sizing has taken.
    f.g->OnClick = [&](QObject*) { ++clicks; };
    QWidget* cells = f.g->viewport();
    const QPoint border(f.rect(1, 0).right(), f.rect(1, 0).center().y());
    struct Case {
        const char* name;
        QPoint press, release;
        int clicks;
    } cases[] = {
        {"data cell", f.rect(3, 4).center(), f.rect(3, 4).center(), 1},
        {"header", f.rect(3, 0).center(), f.rect(3, 0).center(), 1},
        {"cell button", f.g->CellButtonRect(2, 3).toQRect().center(), f.g->CellButtonRect(2, 3).toQRect().center(), 0},
        {"column sizing", border, border + QPoint(15, 0), 0},
    };
    for (const Case& c : cases) {
        clicks = 0;
        QTest::mousePress(cells, Qt::LeftButton, {}, c.press);
        // Just the sizing case releases at another point. It needs the move in between so that the
        // border really is dragged, by 15 pixels.
        if (c.release != c.press) {
            QMouseEvent move(QEvent::MouseMove, QPointF(c.release), cells->mapToGlobal(QPointF(c.release)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(cells, &move);
        }
        QTest::mouseRelease(cells, Qt::LeftButton, {}, c.release);
        EXPECT_EQ(clicks, c.clicks) << c.name;
    }
}

TEST(ExGridClicks, DoubleClickRightOfTheColumnsSizesTheLastOne) {
    const QString wide = QStringLiteral("wider than a column");
    struct Case {
        const char* name;
        bool sizing;
        int row;
        bool sized;
    } cases[] = {
        {"header height", true, 0, true},
        {"data rows", true, 3, true},
        {"columns not sizable", false, 0, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.setOption(plat::goColSizing, c.sizing);
        f.g->SetCells(4, 2, wide);
        const QRect last = f.rect(4, c.row);
        // Makes sure that there is free space right of the last column, so that the point 20
        // pixels beyond it is inside the grid.
        ASSERT_LT(last.right() + 30, f.g->viewport()->width());
        f.dblClick(QPoint(last.right() + 20, last.center().y()));
        const int fit = f.g->fontMetrics().horizontalAdvance(wide) + 2 * TExStringGrid::kCellMargin;
        // The text is in row 2, while the double click is made at the height of row 0 or row 3.
        // Every data row beside the columns works, and the whole column is measured. With sizing
        // off the column keeps its default width.
        EXPECT_EQ(f.g->ColWidths(4), c.sized ? fit : TExStringGrid::kDefaultColWidth) << c.name;
        EXPECT_TRUE(f.dblClicks.empty()) << c.name;
    }
}

// The double click's sizing measures the column's cells, and their colour handler may change the
// columns meanwhile: the fitted width goes to the column measured, where it then stands, or nowhere
// once it went.
TEST(ExGridClicks, DoubleClickSizingFollowsItsColumnThroughTheColourHandler) {
    const QString wide = QStringLiteral("wider than a column");
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> change;
        int sizedAt;  // the measured column's display place after the change; -1: gone or hidden
    } cases[] = {
        {"a column on its left hidden", [](TExStringGrid& g) { g.HideColumn(1); }, 2},
        {"a column put in on its left", [](TExStringGrid& g) { g.InsertCols(1, 1); }, 4},
        {"a column on its left removed", [](TExStringGrid& g) { g.RemoveCols(1, 1); }, 2},
        {"the column itself hidden", [](TExStringGrid& g) { g.HideColumn(3); }, -1},
        {"the column itself removed", [](TExStringGrid& g) { g.RemoveCols(3, 1); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::RecordingDialogs dialogs;
        Fixture f;
        f.setOption(plat::goColSizing, true);
        // Makes column 3, which holds the wide text, the last one. The double click right of it
        // then sizes this column.
        f.g->SetColCount(4);
        f.g->SetCells(3, 2, wide);
        // A second text of another width in the neighbouring column. If the fit went to the wrong
        // column or measured it, the widths below would show it.
        f.g->SetCells(2, 2, "beside");
        const QRect last = f.rect(3, 0);
        ASSERT_LT(last.right() + 30, f.g->viewport()->width());
        bool changed = false;
        f.g->OnGetCellColor = [&](auto&&...) {
            // Changes the columns at the first call and returns at once at the later ones. The
            // change itself can make the grid ask for colours again, and the columns must not be
            // changed twice over.
            if (std::exchange(changed, true)) return;
            c.change(*f.g);
        };
        // Once, right of the last column's border: that column is sized.
        const QPoint at(last.right() + 20, last.center().y());
        QTest::mouseClick(f.g->viewport(), Qt::LeftButton, {}, at);
        changed = false;
        QTest::mouseDClick(f.g->viewport(), Qt::LeftButton, {}, at);
        f.g->OnGetCellColor = nullptr;
        ASSERT_TRUE(changed);
        const int fit = f.g->fontMetrics().horizontalAdvance(wide) + 2 * TExStringGrid::kCellMargin;
        // Goes through all columns as they stand after the change. Exactly one may have the fitted
        // width, or none where sizedAt is -1, and the others keep the default.
        for (int col = 0; col < f.g->ColCount(); ++col)
            EXPECT_EQ(f.g->ColWidths(col), col == c.sizedAt ? fit : TExStringGrid::kDefaultColWidth) << col;
        // Cells is asked with the stored column, so the display place is turned into it first. The
        // text shows that the column with the new width is really the one measured.
        if (c.sizedAt >= 0) EXPECT_EQ(f.g->Cells(f.g->RealColIndex(c.sizedAt), 2), wide);
        EXPECT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join(u'|').toStdString();
    }
}

TEST(ExGridClicks, ComboCellWithItsButtonAlwaysShownOpensOnTheFirstClick) {
    struct Case {
        const char* name;
        bool alwaysVisible;
        bool opens;
    } cases[] = {{"button shown only while editing", false, false}, {"button always shown", true, true}};
    for (const Case& c : cases) {
        Fixture f;
        f.setOption(plat::goEditing, true);
        f.g->ControlLook().SetDropDownAlwaysVisible(c.alwaysVisible);
        // Gives column 2 a combo box, and the handler below makes a list of it. What differs
        // between the two cases is only whether its button is on show before editing.
        f.g->OnHasComboBox = [](QObject*, int col, int, bool& has) { has = col == 2; };
        f.g->OnGetEditorType = [](QObject*, int col, int, TEditorType& e) {
            if (col == 2) e = edComboList;
        };
        f.g->FocusCell(1, 1);
        // The first press on a cell that is not current. In both cases it moves the cursor there,
        // but the combo opens at once only where its button was already to be seen.
        f.press(f.rect(2, 3).center());
        EXPECT_EQ(Cell(f.g->Row(), f.g->Col()), Cell(3, 2)) << c.name;
        const bool open = f.g->EditCombo() && f.g->EditCombo()->isVisible();
        EXPECT_EQ(open, c.opens) << c.name;
    }
}

TEST(ExGridClicks, ThePressRunsWithoutAlwaysEditAndNotOnAHiddenSelection) {
    Fixture f;
    f.g->Navigation().SetAlwaysEdit(true);
    // The grid's own press reports itself to OnMouseDown: what it saw of AlwaysEdit.
    std::vector<bool> during;
    f.g->OnMouseDown = [&](QObject*, plat::TMouseButton, plat::TShiftState, int, int) {
        // Reads the setting from inside the press, the only time at which the grid has it switched
        // off. Exactly one entry is expected, so the press also reports itself only once.
        during.push_back(f.g->Navigation().AlwaysEdit());
    };
    f.press(f.rect(2, 3).center());
    EXPECT_EQ(during, std::vector<bool>{false});
    EXPECT_TRUE(f.g->Navigation().AlwaysEdit()) << "switched on again after the press";
    EXPECT_EQ(Cell(f.g->Row(), f.g->Col()), Cell(3, 2));

    // With the selection hidden the press is not handed on to the grid's own handling: OnMouseDown
    // stays silent and the selection doesn't change, though OnClickCell still hears of the click.
    f.g->HideSelection();
    const plat::TGridRect hidden = f.g->Selection();
    during.clear();
    f.clicks.clear();
    f.press(f.rect(3, 4).center());
    EXPECT_TRUE(during.empty()) << "no press reached the cells";
    EXPECT_EQ(f.g->Selection(), hidden);
    EXPECT_EQ(f.clicks, (std::vector<Cell>{{4, 3}})) << "the click is reported all the same";
}

// The fixed drop-down menu is the application's: freed before the click, or by the click's handler,
// it is not shown.
TEST(ExGridClicks, FixedDropDownMenuFreedIsNotShown) {
    struct Case {
        const char* name;
        bool freeBefore, freeInHandler;
    } cases[] = {{"freed before the click", true, false}, {"freed by the click's handler", false, true}};
    for (const Case& c : cases) {
        Fixture f;
        f.g->SortSettings().SetShow(true);
        // Made with new because the test deletes it at different moments. The form is its parent
        // and would free it if no case did.
        auto* menu = new plat::TPopupMenu(&f.form);
        menu->Add("Hide", 1);
        int shown = 0;
        QObject::connect(&menu->Menu(), &QMenu::aboutToShow, &menu->Menu(), [&] { ++shown; });
        f.g->SetFixedDropDownMenu(menu);
        f.g->ControlLook().SetFixedDropDownButton(true);
        f.g->SetHoverFixedCells(hfAll);
        std::vector<plat::TPopupMenu*> given;
        // The event comes even if the menu was freed before, with a null pointer in its place. A
        // handler can so still supply a menu of its own through the reference.
        f.g->OnFixedDropDownClick = [&](QObject*, int, int, plat::TPopupMenu*& m, bool&) {
            given.push_back(m);
            // Frees the menu while the grid is in the middle of the click and has just passed it
            // on. The grid has to look again before it shows anything.
            if (c.freeInHandler) delete menu;
        };
        if (c.freeBefore) delete menu;
        // The grid notices by itself that its menu was deleted and answers null; nobody has to
        // call SetFixedDropDownMenu(nullptr) first.
        EXPECT_EQ(f.g->FixedDropDownMenu() == nullptr, c.freeBefore) << c.name;
        const QRect h = f.rect(2, 0);
        f.g->SetHoverFixedCell(2, 0);
        f.press(QPoint(h.right() - 6, h.top() + 5));
        EXPECT_EQ(given.size(), 1u) << c.name;
        if (c.freeBefore && !given.empty()) EXPECT_EQ(given[0], nullptr) << c.name;
        EXPECT_EQ(shown, 0) << c.name;
        EXPECT_EQ(f.g->FixedDropDownMenu(), nullptr) << c.name;
    }
}

// The press on a header's drop-down button asks the program whether the column shows one: a handler
// that frees the grid there ends the press, and nothing of the grid is touched after.
TEST(ExGridClicks, AButtonQuestionWhoseHandlerFreesTheGridEndsThePress) {
    Fixture f;
    f.g->SortSettings().SetShow(true);
    f.g->ControlLook().SetFixedDropDownButton(true);
    f.g->SetHoverFixedCells(hfAll);
    f.g->SetHoverFixedCell(2, 0);
    const QRect h = f.rect(2, 0);
    QApplication::processEvents();  // the hot cell painted: the paint asks too
    // The two pointers turn null with the grid and its viewport. From the delete on they are what
    // the test looks at, as f.g itself is not reset here.
    QPointer<TExStringGrid> alive(f.g);
    QPointer<QWidget> viewport(f.g->viewport());
    int asked = 0;
    f.g->OnCanShowFixedDropDown = [&](QObject*, int, bool&) {
        // Deletes at the first question alone. The count goes on, so a second question asked after
        // the grid was freed would show up in the check for exactly one.
        if (asked++ == 0) delete alive.data();
    };
    const QPoint at(h.right() - 6, h.top() + 5);
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    if (viewport) QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(alive.isNull());
}

// The release on a header's right end asks again before it sorts: a column that showed no button
// at the press, whose handler frees the grid at the release, ends the release there.
TEST(ExGridClicks, AButtonQuestionWhoseHandlerFreesTheGridEndsTheRelease) {
    Fixture f;
    f.g->SortSettings().SetShow(true);
    f.g->ControlLook().SetFixedDropDownButton(true);
    f.g->SetHoverFixedCells(hfAll);
    f.g->SetHoverFixedCell(2, 0);
    const QRect h = f.rect(2, 0);
    QApplication::processEvents();
    QPointer<TExStringGrid> alive(f.g);
    QPointer<QWidget> viewport(f.g->viewport());
    bool released = false;
    int askedAtRelease = 0;
    f.g->OnCanShowFixedDropDown = [&](QObject*, int, bool& can) {
        // The answer is no at every question, so the press is not taken for one on the button and
        // a sort is still possible at the release.
        can = false;  // no button: the press goes on as a sort press
        // released is false during the press, so the questions asked then neither count nor free
        // anything. Only the first one at the release deletes the grid.
        if (released && askedAtRelease++ == 0) delete alive.data();
    };
    int sorts = 0;
    // Stands for the sort itself: the grid asks this before it sorts, so a count of 0 means that
    // it never got that far.
    f.g->OnCanSort = [&](QObject*, int, bool&) { ++sorts; };
    const QPoint at(h.right() - 6, h.top() + 5);
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    // If the grid were gone already, the release below would have no receiver and the test would
    // say nothing about it.
    ASSERT_FALSE(alive.isNull());
    released = true;
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    EXPECT_EQ(askedAtRelease, 1);
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(sorts, 0) << "the release sorted the freed grid";
}

// A header click sorts a grid whose merged column is its last stored column while a column before
// it is hidden: the blocks of the old order are split before the rows move and merged again over
// the new order, so none covers rows it no longer belongs to.
TEST(ExGridClicks, ASortClickWithAHiddenColumnSplitsTheLastColumnsBlocks) {
    QWidget form;
    form.resize(520, 320);
    auto* g = new TExStringGrid(&form);
    g->setGeometry(0, 0, 480, 280);
    g->SetColCount(4);
    g->SetRowCount(6);
    // By key the names come as A, B, C, B, A. Before the sort rows 1 and 2 and rows 3 and 4 are
    // blocks; afterwards no neighbours are equal, so any block still there is left over from the
    // old order.
    const QStringList names = {"A", "A", "B", "B", "C"}, keys = {"5", "1", "4", "2", "3"};
    for (int r = 1; r < 6; ++r) {
        g->SetCells(3, r, names[r - 1]);
        g->SetCells(2, r, keys[r - 1]);
    }
    g->SortSettings().SetShow(true);
    g->SortSettings().SetAutoColumnMerge(true);
    // Of the stored columns 0 to 3 this is the last. With column 1 hidden just three are
    // displayed, so a loop up to the number shown would leave it out.
    g->MergedColumns().Add(3);
    g->MergeColumnCells(3, true);
    // Without blocks at the start the final checks would pass even if nothing had been split.
    ASSERT_TRUE(g->IsMergedCell(3, 1));
    ASSERT_TRUE(g->IsMergedCell(3, 3));
    g->HideColumn(1);  // the stored column 2 shows as column 1
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    // Display column 1 is the stored column 2, the one with the keys. The first click sorts it
    // ascending.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(1, 0).toQRect().center());
    QStringList sortedKeys, sortedNames;
    for (int r = 1; r < 6; ++r) {
        sortedKeys << g->GridCells(2, r);
        sortedNames << g->GridCells(3, r);
    }
    ASSERT_EQ(sortedKeys, (QStringList{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(sortedNames, (QStringList{"A", "B", "C", "B", "A"}));
    // No two neighbours are equal in the new order: no block remains, each row shows its own text.
    for (int r = 1; r < 6; ++r) {
        EXPECT_FALSE(g->IsMergedCell(3, r)) << "row " << r;
        // Cells must give each row its own name. In a row still covered by an old block the text
        // would come from somewhere else or be missing.
        EXPECT_EQ(g->Cells(3, r), sortedNames[r - 1]) << "row " << r;
    }
}

namespace {

using Ask = std::function<void()>;

// Sets the handler the case is about; it calls Ask each time it runs.
void askOnFixed(TExStringGrid& g, Ask ask) { g.OnIsFixedCell = [ask](QObject*, int, int, bool&) { ask(); }; }
// Sets the handler that is asked for a cell's shown text and leaves the text as it is. The Ask is
// captured by value, so the handler keeps its own copy after this function has returned.
void askOnText(TExStringGrid& g, Ask ask) { g.OnGetDisplText = [ask](QObject*, int, int, QString&) { ask(); }; }

}  // namespace

// A handler a click reaches frees the grid at one of its calls: the click ends there, whichever
// call it was, and touches nothing of the freed grid (freeAt 0 frees nothing and counts the calls).
TEST(ExGridClicks, AHandlerThatFreesTheGridAtAnyOfItsCallsEndsTheClick) {
    struct Case {
        const char* name;
        // Prepares the grid and returns the point to press, which depends on fonts and cell sizes
        // and can only be worked out on the shown grid. It runs before the handler is armed, so
        // its own calls aren't counted.
        std::function<QPoint(Fixture&)> setup;  // answers where the click falls
        void (*arm)(TExStringGrid&, Ask);
        // Some handlers are also asked during earlier steps of the click. Setting them late
        // confines the counted calls to the step the case is about.
        enum { Press, Release, DoubleClick } from;  // the step from which the handler is set
    } cases[] = {
        {"radio option, fixed-cell query",
         [](Fixture& f) {
             f.setOption(plat::goEditing, true);
             f.g->SetRowHeights(2, 90);
             f.g->AddRadio(2, 2, 0, 0, {"one", "two", "three"});
             const int line = std::max(16, f.g->fontMetrics().height());
             const QRect r = f.rect(2, 2);
             // The middle of the second option's line, since the press has to choose a new option
             // for the whole path to run; the group starts on the first.
             return QPoint(r.left() + 5, r.top() + 3 + line + line / 2);
         },
         askOnFixed, Case::Press},
        {"cell button released, fixed-cell query",
         [](Fixture& f) {
             f.g->AddButton(2, 3, 40, 18, "Go", haLeft, vaTop);
             return f.g->CellButtonRect(2, 3).toQRect().center();
         },
         askOnFixed, Case::Release},
        {"anchor, display text",
         [](Fixture& f) {
             f.g->SetColWidths(1, 200);
             f.g->SetCells(1, 2, "<A href=\"cell://R3C2\">go</A>");
             const QRect r = f.rect(1, 2);
             return QPoint(r.left() + 6, r.top() + 2 + f.g->fontMetrics().height() / 2);
         },
         askOnText, Case::Press},
        // A grid edited on double clicks only opens its editor on the second press.
        {"double click opening the editor, editor kind",
         [](Fixture& f) {
             f.g->MouseActions().SetEditOnDblClickOnly(true);
             return f.rect(2, 2).center();
         },
         [](TExStringGrid& g, Ask ask) { g.OnGetEditorType = [ask](QObject*, int, int, TEditorType&) { ask(); }; },
         Case::DoubleClick},
    };
    for (const Case& c : cases) {
        int calls = 0;
        // The bound grows after the first round. Round 0 frees nothing and stores the number of
        // calls; the rounds after it repeat the click on a new grid and free it at call 1, 2 and
        // so on. If round 0 counts 3 calls, there are 4 rounds.
        for (int freeAt = 0; freeAt <= calls; ++freeAt) {
            int asked = 0;
            bool armed = true;
            Fixture f;
            const QPoint at = c.setup(f);
            // The focus moves first, its notices told: the handler is the click's alone.
            f.g->viewport()->setFocus();
            // Deals with the focus notices that are waiting, so that they don't arrive with the
            // click and add calls to the count. A count that differed between rounds would leave
            // some call untested.
            ASSERT_TRUE(plat::focusNotices::TellWaiting()) << c.name;
            const auto arm = [&] {
                c.arm(*f.g, [&] {
                    // The counter is raised at every call while armed and compared with the
                    // round's number. It starts at 1, so a freeAt of 0 never matches.
                    if (!armed || ++asked != freeAt) return;
                    delete f.g;
                    f.g = nullptr;
                });
            };
            // Press and release apart: the press may have freed the widget the release would go to.
            const QPointer<QWidget> cells = f.g->viewport();
            if (c.from == Case::Press) arm();
            QTest::mousePress(cells.data(), Qt::LeftButton, {}, at);
            // A press may end with the grid gone, and the handler can then no longer be set; f.g
            // is looked at first.
            if (c.from == Case::Release && f.g) arm();
            if (cells) QTest::mouseRelease(cells.data(), Qt::LeftButton, {}, at);
            if (c.from == Case::DoubleClick) {
                arm();
                QTest::mouseDClick(cells.data(), Qt::LeftButton, {}, at);
            }
            // From here on the handler neither counts nor frees, whatever may still call it while
            // the fixture is taken down.
            armed = false;
            if (freeAt == 0) {
                calls = asked;
                // A handler that the click never reaches would end the loop after round 0 with
                // nothing tested, so at least one call is required.
                ASSERT_GE(calls, 1) << c.name;
                continue;
            }
            // Null shows that the round's call really came and the grid was freed. That the test
            // gets here at all is the other half of the result, as a use of the freed grid could
            // crash it.
            EXPECT_EQ(f.g, nullptr) << c.name << ", freed at call " << freeAt;
        }
    }
}

// The grid's answers to the program (a hint, a drop-down count) and the fixed-cell edit ask a handler
// first; one that frees the grid at any of its calls leaves them nothing more to touch.
TEST(ExGridClicks, QueriesWhoseHandlerFreesTheGridTouchNothingAfter) {
    struct Case {
        const char* name;
        void (*setup)(TExStringGrid&);
        // The query or edit under test, called directly without a mouse. Results are thrown away,
        // since after a round that frees the grid there is nothing sensible to compare.
        void (*call)(TExStringGrid&);
        void (*arm)(TExStringGrid&, Ask);
    } cases[] = {
        {"cell hint, display text", [](TExStringGrid& g) { g.SetHintShowCells(true); },
         [](TExStringGrid& g) { (void)g.CellHint(2, 2); }, askOnText},
        {"drop-down count, editor kind", [](TExStringGrid&) {},
         [](TExStringGrid& g) { (void)g.GetDropDownCount(2, 2); },
         [](TExStringGrid& g, Ask ask) { g.OnGetEditorType = [ask](QObject*, int, int, TEditorType&) { ask(); }; }},
        {"fixed-cell edit, display text", [](TExStringGrid& g) { g.SetCells(2, 0, "Name"); },
         [](TExStringGrid& g) { g.StartFixedCellEdit(2, 0); }, askOnText},
        {"next form control, display text",
         [](TExStringGrid& g) {
             g.SetDefaultRowHeight(40);
             g.SetColWidths(2, 200);
             // Cell (2, 1) holds one edit control. The call below starts from it with an empty id.
             g.SetCells(2, 1, "<CONTROL TYPE=\"EDIT\" ID=\"e\" WIDTH=\"80\" VALUE=\"old\">");
         },
         [](TExStringGrid& g) { g.FocusNextCellControl(2, 1, QString()); }, askOnText},
    };
    for (const Case& c : cases) {
        int calls = 0;
        // Works as in the click test above: the first round counts the handler's calls, and one
        // round for each of them frees the grid there.
        for (int freeAt = 0; freeAt <= calls; ++freeAt) {
            int asked = 0;
            Fixture f;
            c.setup(*f.g);
            c.arm(*f.g, [&] {
                if (++asked != freeAt) return;
                // The grid is deleted while one of its own methods is running and waiting for this
                // handler. f.g is cleared right after, and the call must return without looking at
                // the grid again.
                delete f.g;
                f.g = nullptr;
            });
            // The dereference happens before the call, while the grid still exists. After it f.g
            // may be null, so nothing below goes through it.
            c.call(*f.g);
            if (freeAt == 0) {
                calls = asked;
                ASSERT_GE(calls, 1) << c.name;
                continue;
            }
            // Each call the first round counted must come again in its own round, or the grid
            // would still be there. This also shows that the calls come in the same number each
            // time.
            EXPECT_EQ(f.g, nullptr) << c.name << ", freed at call " << freeAt;
        }
    }
}
