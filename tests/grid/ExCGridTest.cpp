// The column grid: items in step with the columns, the queries they answer, the pop-up, moves with
// their saved positions, and the items' own stream.
#include "grid/ExCGrid.h"
#include "grid/ExGridEditors.h"
#include "platform/IniFile.h"
#include "tests/support/EventWait.h"

#include <QBuffer>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <random>

namespace {

// Whether the column offers filter values; the grid survives the question.
bool filterValues(TExStringGrid& g, int column) {
    // The query answers twice: its return value says the grid still exists, the out parameter
    // whether the column has values. It starts as false, so a column the grid leaves alone reads
    // as having none.
    bool any = false;
    EXPECT_TRUE(g.GetColumnFilter(column, any)) << "the grid survives the question";
    return any;
}

// Reads row 0 by real column index up to TotalColCount, so hidden columns are in the result too
// and a comparison sees the order of all columns.
std::vector<QString> headerRow(TExColumnGrid& g) {
    std::vector<QString> out;
    for (int c = 0; c < g.TotalColCount(); ++c) out.push_back(g.Cells(c, 0));
    return out;
}

}  // namespace

// A new grid starts with five columns and five items. The last item gets a value other than the
// default in each property checked, so the growth below shows which ones new items copy and which
// start afresh.
TEST(ExColumnGridItems, FollowTheColumnCountAndContinueTheLastLook) {
    TExColumnGrid g;
    ASSERT_EQ(g.Columns().Count(), 5);
    EXPECT_EQ(g.ColCount(), 5);

    // This reference is to item 4, which leaves the collection at SetColCount(2) below, so it must
    // not be used after that call.
    TGridColumnItem& last = g.Columns().Items(4);
    last.SetHeader("Last");
    last.SetEditor(edComboList);
    last.ComboItems() = QStringList{"a", "b"};
    last.DropDownCount = 3;
    last.Name = "ID";
    last.Tag = 7;
    last.SetColor(plat::clRed);
    last.Font().SetSize(14);
    last.SetAlignment(taCenter);
    last.CheckTrue = "1";
    last.ReadOnly = true;
    last.EditLength = 15;

    // Growing from 5 to 8 makes items 5, 6 and 7. They take editor, alignment, check text,
    // read-only flag and edit length from item 4, while colour and font come from the grid, and
    // header, combo items, name and tag stay empty or zero.
    g.SetColCount(8);
    ASSERT_EQ(g.Columns().Count(), 8);
    for (int i = 5; i < 8; ++i) {
        const TGridColumnItem& it = g.Columns().Items(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(it.Editor(), edComboList);
        EXPECT_EQ(it.Alignment(), taCenter);
        EXPECT_EQ(it.CheckTrue, "1");
        EXPECT_TRUE(it.ReadOnly);
        EXPECT_EQ(it.EditLength, 15);
        EXPECT_EQ(it.Color(), g.Color()) << "the grid's colour, not the last item's";
        EXPECT_EQ(it.Font().Size(), g.Font().Size()) << "the grid's font";
        EXPECT_TRUE(it.Header().isEmpty());
        EXPECT_TRUE(it.ComboItems().isEmpty());
        EXPECT_EQ(it.DropDownCount, 8);
        EXPECT_TRUE(it.Name.isEmpty());
        EXPECT_EQ(it.Tag, 0);
    }

    // Shrinking drops items from the end, so the old item 4 with its name "ID" is gone. The
    // display name shows the index alone until the item has a name, then both.
    g.SetColCount(2);
    EXPECT_EQ(g.Columns().Count(), 2);
    EXPECT_EQ(g.Columns().Items(1).GetDisplayName(), "Column 1");
    g.Columns().Items(1).Name = "ID";
    EXPECT_EQ(g.Columns().Items(1).GetDisplayName(), "Col 1: ID");
    // Item 1 is now the only one named "ID", so the lookup can only give its address. A name that
    // differs in case gives a null pointer.
    EXPECT_EQ(g.GetColumnByName("ID"), &g.Columns().Items(1));
    EXPECT_EQ(g.GetColumnByName("id"), nullptr) << "exact match";
}

// The link runs both ways: adding or deleting an item changes ColCount, 5 to 6 and back, just as
// SetColCount changes the items. Headers set on the grid likewise land in the items, and an item's
// header lands in the grid.
TEST(ExColumnGridItems, AddingAnItemAddsAColumnAndHeadersNameTheItems) {
    TExColumnGrid g;
    g.Loaded();
    g.Columns().Add();
    EXPECT_EQ(g.ColCount(), 6);
    EXPECT_EQ(g.Columns().Count(), 6);
    g.Columns().Delete(5);
    EXPECT_EQ(g.ColCount(), 5);

    TExColumnGrid h;
    h.SetColCount(3);
    h.SetColumnHeaders({"Name", "Address", "Swap"});
    ASSERT_EQ(h.Columns().Count(), 3);
    EXPECT_EQ(h.Columns().Items(0).Header(), "Name");
    EXPECT_EQ(h.Columns().Items(1).Header(), "Address");
    EXPECT_EQ(h.Columns().Items(2).Header(), "Swap");

    // An item's header goes into the header row and the grid's header list.
    h.Columns().Items(1).SetHeader("Addr");
    EXPECT_EQ(h.Cells(1, 0), "Addr");
    EXPECT_EQ(h.ColumnHeaders(), (QStringList{"Name", "Addr", "Swap"}));
}

// An item keeps no width of its own that could drift from the grid: setting it on item 2 shows in
// ColWidths, and setting it on the grid's column 3 shows in the item.
TEST(ExColumnGridItems, WidthIsTheGridsAndAssignCopiesWithoutResizing) {
    TExColumnGrid g;
    g.Columns().Items(2).SetWidth(120);
    EXPECT_EQ(g.ColWidths(2), 120);
    g.SetColWidths(3, 90);
    EXPECT_EQ(g.Columns().Items(3).Width(), 90);
    g.HideColumn(3);
    EXPECT_EQ(g.Columns().Count(), 5) << "an item per real column, hidden ones too";
    EXPECT_EQ(g.Columns().Items(3).Width(), 90) << "kept while hidden";

    g.Columns().Items(1).Assign(g.Columns().Items(2));
    EXPECT_EQ(g.Columns().Items(1).Width(), g.ColWidths(1)) << "the grid column keeps its size";
    // An item made with a null collection has no grid to ask for a width, so it answers 0.
    TGridColumnItem spare(nullptr);
    EXPECT_EQ(spare.Width(), 0) << "outside a collection";
}

// Row 0 is fixed and so lies outside the data area. There the item's editor and check texts do not
// apply, which is why the same column answers differently for rows 0 and 1.
TEST(ExColumnGridQueries, DataCheckBoxColumnAndTheItemsCheckTexts) {
    TExColumnGrid g;
    g.SetFixedRows(1);
    g.Columns().Items(2).SetEditor(edDataCheckBox);
    g.SetCells(2, 1, "Y");
    g.SetCells(2, 2, "N");
    // The handler offers "1" while the cells hold "Y" and "N". Were the event's text used in the
    // data area, "Y" would not match and cell (2, 1) would read as unchecked.
    g.OnGetCheckTrue = [](QObject*, int, int, QString& v) { v = "1"; };
    EXPECT_EQ(g.GetCellType(2, 1), ctDataCheckBox);
    ASSERT_NE(g.GetCellGraphic(2, 1), nullptr);
    // The cell type is the data check box, but the graphic that draws it is of the virtual check
    // box type, so code that tests one must not expect the other.
    EXPECT_EQ(g.GetCellGraphic(2, 1)->CellType, ctVirtCheckBox);
    EXPECT_TRUE(g.IsChecked(2, 1)) << "the item's check text wins over the event in the data area";
    EXPECT_FALSE(g.IsChecked(2, 2));
    EXPECT_EQ(g.GetCellType(2, 0), ctEmpty) << "no box in the header row";
    EXPECT_EQ(g.GetCellType(1, 1), ctEmpty);

    QString t;
    g.GetCheckTrue(2, 0, t);
    EXPECT_EQ(t, "1") << "outside the data area the grid's query and event answer";
}

// The spin editor belongs to the grid, not to the item. The item's limits reach it only when the
// editor of a data cell is asked for, so the header query comes first and must leave both the
// editor type and the limits alone.
TEST(ExColumnGridQueries, SpinColumnHandsItsLimitsToTheSpinEditor) {
    TExColumnGrid g;
    g.SetFixedRows(1);
    TGridColumnItem& it = g.Columns().Items(2);
    it.SetEditor(edSpinEdit);
    it.SpinMin = 10;
    it.SpinMax = 20;
    it.SpinStep = 5;
    TEditorType e = edNormal;
    g.GetCellEditor(2, 0, e);
    EXPECT_EQ(e, edNormal) << "the header row keeps the grid's editor";
    EXPECT_NE(g.SpinEdit()->MaxValue, 20);
    g.GetCellEditor(2, 1, e);
    EXPECT_EQ(e, edSpinEdit);
    // Read after the query for row 1, since that call is what writes 10, 20 and 5 into the shared
    // editor.
    const TGridSpin& spin = *g.SpinEdit();
    EXPECT_EQ(std::tuple(spin.MinValue, spin.MaxValue, spin.Increment), std::tuple(10, 20, 5));
}

// Each start value is the opposite of the expected answer, so a call that left the parameter
// untouched would fail. Both a read-only item and a fixed item refuse editing.
TEST(ExColumnGridQueries, ReadOnlyColumnIsNotEditableAndTheEventHasTheLastWord) {
    TExColumnGrid g;
    g.SetFixedRows(1);
    g.Columns().Items(1).ReadOnly = true;
    bool can = true;
    g.CanEditCell(1, 1, can);
    EXPECT_FALSE(can);
    can = false;
    g.CanEditCell(2, 1, can);
    EXPECT_TRUE(can) << "an item's column is editable whatever the start value";
    g.Columns().Items(3).SetFixed(true);
    g.CanEditCell(3, 1, can);
    EXPECT_FALSE(can);

    bool seen = true;
    // The handler takes the row before the column, while CanEditCell takes the column first. The
    // call with (1, 2) below therefore arrives as ACol 1 and ARow 2, the one cell the handler
    // allows although column 1 is read-only.
    g.OnCanEditCell = [&](QObject*, int ARow, int ACol, bool& CanEdit) {
        seen = CanEdit;
        if (ACol == 1 && ARow == 2) CanEdit = true;
    };
    g.CanEditCell(1, 2, can);
    EXPECT_FALSE(seen) << "the event gets false as its start value";
    EXPECT_TRUE(can);

    // Deleting the item at the end takes its column with it, so the counts of items and columns go
    // from 6 to 5 together.
    g.SetColCount(6);
    g.Columns().Delete(5);
    ASSERT_EQ(g.Columns().Count(), 5);
    ASSERT_EQ(g.ColCount(), 5);
}

TEST(ExColumnGridQueries, HiddenColumnsAnswerTheRealColumnsItem) {
    // The Modbus lists hide columns 8 and 9: the "Swap" column 10 keeps its own item.
    TExColumnGrid g;
    g.SetColCount(12);
    g.SetFixedRows(1);
    g.Columns().Items(8).SetEditor(edComboEdit);
    g.Columns().Items(8).ComboItems() = QStringList{"eight"};
    g.Columns().Items(10).SetEditor(edComboList);
    g.Columns().Items(10).ComboItems() = QStringList{"Y", "N"};
    g.Columns().Items(10).SetFixed(true);
    g.Columns().Items(10).SetHeader("Swap");
    g.HideColumn(8);
    g.HideColumn(9);
    ASSERT_EQ(g.ColCount(), 10);
    ASSERT_EQ(g.Columns().Count(), 12);

    // These queries take real column indexes. Only ten columns are shown, 0 to 9, so index 10 can
    // mean nothing but the real column with the "Y" and "N" list.
    TEditorType ed = edNormal;
    g.GetCellEditor(10, 1, ed);
    EXPECT_EQ(ed, edComboList);
    EXPECT_EQ(g.GetComboItems(10, 1), (QStringList{"Y", "N"}));
    bool fixed = false;
    g.IsFixedCell(10, 1, fixed);
    EXPECT_TRUE(fixed);
    EXPECT_TRUE(g.HasComboBox(10, 1));
    // Display column 8 is real column 10, which is fixed. If the query took its argument for a
    // display index and mapped it again, 8 would turn into 10 and answer true; item 8 itself is
    // not fixed.
    fixed = false;
    g.IsFixedCell(8, 1, fixed);
    EXPECT_FALSE(fixed) << "no second mapping of a real column";

    // The pop-up of display column 8 (real 10) is column 10's.
    QMenu menu;
    g.Columns().Items(10).ColumnPopup = &menu;
    // Minus one is no column, so a click that fires no event cannot pass for a right answer.
    int poppedCol = -1;
    QMenu* popped = nullptr;
    g.OnColumnPopup = [&](QObject*, int ACol, int, QMenu* m) {
        poppedCol = ACol;
        popped = m;
    };
    g.resize(900, 200);
    g.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&g));
    // CellRect takes the display index, unlike the queries above. The event reports that same
    // display index 8, while the menu it carries comes from the item of real column 10.
    const plat::TRect r = g.CellRect(8, 0);
    QTest::mouseClick(g.viewport(), Qt::RightButton, {}, QPoint(r.Left + 3, r.Top + 3));
    EXPECT_EQ(poppedCol, 8);
    EXPECT_EQ(popped, &menu);
    menu.close();
}

// A cell's first properties take its column item's colour, none for a fixed column: fixed by the
// real column's own item, whatever columns before it are hidden.
TEST(ExColumnGridQueries, NewCellPropertiesTakeTheColourOfTheirOwnColumn) {
    // Columns 1 to 5 are red, 3 and 5 are fixed and 2 is hidden. Real column 4 is then shown at
    // place 3; looking up its item by place would find the fixed item 3 and give clNone instead of
    // red.
    TExColumnGrid g;
    g.SetColCount(6);
    g.SetFixedRows(1);
    g.SetRowCount(4);
    for (int c = 1; c < 6; ++c) g.Columns().Items(c).SetColor(plat::clRed);
    g.Columns().Items(3).SetFixed(true);
    g.Columns().Items(5).SetFixed(true);
    g.HideColumn(2);
    struct Case {
        int real;
        TColor brush;
    } cases[] = {{1, plat::clRed}, {3, plat::clNone}, {4, plat::clRed}, {5, plat::clNone}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.real);
        // Marking the cell read-only is what gives it properties here. The colour is never set on
        // the cell, so the brush read below is the one the properties started with.
        g.SetReadOnly(c.real, 1, true);
        ASSERT_TRUE(g.CellHasProperties(c.real, 1));
        EXPECT_EQ(g.GetCellProperties(c.real, 1)->BrushColor(), c.brush);
    }
}

// The column's pop-up type is left at its default, a right click on the header. The same click in
// a data cell still fires the event, so a handler must look at the row if it cares only for the
// header.
TEST(ExColumnGridPopup, RightClickOnTheHeaderOpensTheMenuBelowIt) {
    TExColumnGrid g;
    g.SetFixedRows(1);
    QMenu menu;
    menu.addAction("Sort");
    g.Columns().Items(2).ColumnPopup = &menu;
    std::vector<std::pair<int, int>> events;
    g.OnColumnPopup = [&](QObject*, int ACol, int ARow, QMenu*) {
        events.emplace_back(ACol, ARow);
        EXPECT_FALSE(menu.isVisible()) << "the event comes before the menu";
    };
    g.resize(400, 250);
    g.show();
    // The clicks go to places in the viewport, so the window has to be on screen before they are
    // sent.
    ASSERT_TRUE(testing_support::waitForWindowExposed(&g));

    const plat::TRect header = g.CellRect(2, 0);
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, QPoint(header.Left + 4, header.Top + 4));
    EXPECT_TRUE(events.empty()) << "a left click on a right-click column does nothing";
    EXPECT_FALSE(menu.isVisible());

    const plat::TRect data = g.CellRect(2, 3);
    QTest::mouseClick(g.viewport(), Qt::RightButton, {}, QPoint(data.Left + 4, data.Top + 4));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], std::make_pair(2, 3));
    EXPECT_FALSE(menu.isVisible()) << "a data cell fires the event but opens no menu";

    QTest::mouseClick(g.viewport(), Qt::RightButton, {}, QPoint(header.Left + 4, header.Top + 4));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], std::make_pair(2, 0));
    EXPECT_TRUE(menu.isVisible());
    // The menu's corner is the lower left corner of the header cell, turned from viewport into
    // screen coordinates, since a menu's position is in screen coordinates.
    EXPECT_EQ(menu.pos(), g.viewport()->mapToGlobal(QPoint(header.Left, header.Bottom)));
    menu.close();
}

// Follows one move through the item, the header row, the saved file and a second grid that loads
// it. A move takes the column out and puts it back at the target, so c3, c4 and c5 each shift one
// to the left.
TEST(ExColumnGridMove, ItemMovesWithItsColumnAndPositionsRoundTrip) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("cols.ini");
    TExColumnGrid g;
    g.SetColCount(7);
    g.SetFixedRows(1);
    g.SetColumnHeaders({"c0", "c1", "c2", "c3", "c4", "c5", "c6"});
    g.Loaded();
    std::vector<std::pair<int, int>> moved;
    g.OnAfterColumnMoved = [&](QObject*, int f, int t) { moved.emplace_back(f, t); };
    // The address is kept to show that the same object turns up at index 5, not a copy of it at a
    // new place.
    TGridColumnItem* two = &g.Columns().Items(2);
    two->ColumnPopupType = cpAllCellsLClick;
    g.MoveColumn(2, 5);
    EXPECT_EQ(&g.Columns().Items(5), two);
    EXPECT_EQ(two->Header(), "c2");
    EXPECT_EQ(two->ColumnPopupType, cpAllCellsLClick) << "the item itself moves, nothing is lost";
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0], std::make_pair(2, 5));
    EXPECT_EQ(headerRow(g), (std::vector<QString>{"c0", "c1", "c3", "c4", "c5", "c2", "c6"}));

    g.SaveColumnPositions(ini, "Grid");
    plat::TIniFile check(ini);
    // Each key names the present place and its value the designed one. Place 5 holds c2, hence
    // CP5=2, and place 2 holds c3, hence CP2=3.
    EXPECT_EQ(check.ReadInteger("Grid", "CP5", -1), 2);
    EXPECT_EQ(check.ReadInteger("Grid", "CP2", -1), 3);

    TExColumnGrid fresh;
    fresh.SetColCount(7);
    fresh.SetFixedRows(1);
    fresh.SetColumnHeaders({"c0", "c1", "c2", "c3", "c4", "c5", "c6"});
    fresh.Loaded();
    // The second grid is still in its designed order, so loading has to bring its columns to the
    // saved places, and each item's DefIdx must travel with it to keep its meaning.
    fresh.LoadColumnPositions(ini, "Grid");
    EXPECT_EQ(headerRow(fresh), headerRow(g));
    EXPECT_EQ(fresh.Columns().Items(5).DefIdx, 2) << "a later save writes the same values";

    EXPECT_EQ(g.GetVersionString(), "3.1.3.1 Aug, 2012");
    EXPECT_EQ(g.Version(), "3.1.3.1");
}

// The grid has four columns, so a valid section holds each of 0 to 3 once under CP0 to CP3. Every
// case breaks that in one way: no CP3, 1 given twice, 9 too high, -2 too low. The whole section is
// then ignored, not just the bad entry.
TEST(ExColumnGridMove, PositionsThatAreNoPermutationChangeNothing) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QString section;
    } cases[] = {
        {"an entry missing", "[G]\nCP0=1\nCP1=0\nCP2=2\n"},
        {"a duplicate", "[G]\nCP0=1\nCP1=1\nCP2=0\nCP3=3\n"},
        {"out of range", "[G]\nCP0=9\nCP1=0\nCP2=1\nCP3=2\n"},
        {"negative", "[G]\nCP0=-2\nCP1=0\nCP2=1\nCP3=2\n"},
    };
    for (const Case& c : cases) {
        // All cases share one path. Truncating removes the text of the case before, and closing
        // writes the new text out before the grid reads the file.
        const QString path = dir.filePath("p.ini");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.section.toUtf8());
        f.close();
        TExColumnGrid g;
        g.SetColCount(4);
        g.SetFixedRows(1);
        g.SetColumnHeaders({"a", "b", "c", "d"});
        g.Loaded();
        g.LoadColumnPositions(path, "G");
        EXPECT_EQ(headerRow(g), (std::vector<QString>{"a", "b", "c", "d"})) << c.name;
    }
}

TEST(ExColumnGridStream, ItemsRoundTripAndABrokenStreamChangesNothing) {
    TExColumnGrid g;
    g.SetFixedRows(1);
    g.Columns().Items(1).SetHeader("Addr");
    g.Columns().Items(1).SetEditor(edComboList);
    g.Columns().Items(1).ComboItems() = QStringList{"x", "y"};
    g.Columns().Items(2).CheckTrue = "1";
    // One entry has a condition after the equals sign and the other is a bare name; both forms
    // must survive the stream as they are.
    g.Columns().Items(2).SetFilter({"Low=<5", "High"});
    g.Columns().Items(3).Font().SetName("Courier");
    g.Columns().Items(3).PrintBorders = TCellBorders{cbTop};
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    g.SaveColumnsToStream(buf);

    TExColumnGrid h;
    h.SetFixedRows(1);
    // Saving leaves the buffer at its end, so without going back to the start the load would find
    // nothing to read.
    buf.seek(0);
    ASSERT_TRUE(h.LoadColumnsFromStream(buf));
    ASSERT_EQ(h.Columns().Count(), 5);
    EXPECT_EQ(h.Columns().Items(1).Header(), "Addr");
    EXPECT_EQ(h.Columns().Items(1).Editor(), edComboList);
    EXPECT_EQ(h.Columns().Items(1).ComboItems(), (QStringList{"x", "y"}));
    EXPECT_EQ(h.Columns().Items(2).CheckTrue, "1");
    EXPECT_EQ(h.Columns().Items(2).Filter(), (QStringList{"Low=<5", "High"}));
    EXPECT_EQ(h.Columns().Items(3).Font().Name(), "Courier");
    EXPECT_EQ(h.Columns().Items(3).PrintBorders, TCellBorders{cbTop});

    const QByteArray whole = buf.data();
    // The cuts leave nothing, a few bytes, half, and all but the last byte. In the last case
    // nearly all items are readable, yet the header must still be "keep": nothing may be applied
    // before the whole stream has been read.
    for (qsizetype cut : {qsizetype(0), qsizetype(5), whole.size() / 2, whole.size() - 1}) {
        TExColumnGrid k;
        k.Columns().Items(1).SetHeader("keep");
        QBuffer part;
        part.setData(whole.left(cut));
        part.open(QIODevice::ReadOnly);
        EXPECT_FALSE(k.LoadColumnsFromStream(part)) << cut;
        EXPECT_EQ(k.Columns().Items(1).Header(), "keep") << cut;
        EXPECT_EQ(k.Columns().Count(), 5);
    }
}

// Sizing by hand and automatic sizing use different limits. For 10 the first gives MinSize 30 and
// the second leaves 10; for 150 the first stops at MaxSize 100 and the second at AutoMaxSize 40.
TEST(ExColumnGridSizes, WidthLimitsOfTheItems) {
    TExColumnGrid g;
    TGridColumnItem& it = g.Columns().Items(1);
    it.MinSize = 30;
    it.MaxSize = 100;
    it.AutoMaxSize = 40;
    struct Case {
        int in, sized, autoSized;
    } cases[] = {{10, 30, 10}, {50, 50, 40}, {150, 100, 40}};
    for (const Case& c : cases) {
        int w = c.in;
        g.UpdateColumnSize(1, w);
        EXPECT_EQ(w, c.sized) << c.in;
        w = c.in;
        g.UpdateAutoColumnSize(1, w);
        EXPECT_EQ(w, c.autoSized) << c.in;
    }
    // The limits are applied before the event: 500 becomes 100, the handler sees 100, and the
    // width it writes back is the result.
    int seen = -1;
    g.OnUpdateColumnSize = [&](QObject*, int, int& AWidth) {
        seen = AWidth;
        AWidth = 33;
    };
    int w = 500;
    g.UpdateColumnSize(1, w);
    EXPECT_EQ(seen, 100) << "the event sees the limited width";
    EXPECT_EQ(w, 33);
    g.OnUpdateColumnSize = nullptr;

    // Sixty wide letters need far more than 40 pixels, so the resulting width can only come from
    // the limit.
    g.SetCells(1, 2, QString(60, u'W'));
    g.AutoSizeColumns(false, 4);
    EXPECT_EQ(g.ColWidths(1), 40) << "auto-sizing stops at AutoMaxSize";
}

// The scale is a fraction, new over old: by 3/2 size 10 becomes 15, header size 8 becomes 12 and
// width 50 becomes 75. Equal numbers change nothing.
TEST(ExColumnGridItems, ChangeScaleScalesItemFonts) {
    TExColumnGrid g;
    g.Columns().Items(0).Font().SetSize(10);
    g.Columns().Items(0).HeaderFont().SetSize(8);
    g.SetColWidths(1, 50);
    g.ChangeScale(3, 2);
    EXPECT_EQ(g.Columns().Items(0).Font().Size(), 15);
    EXPECT_EQ(g.Columns().Items(0).HeaderFont().Size(), 12);
    EXPECT_EQ(g.ColWidths(1), 75);
    g.ChangeScale(2, 2);
    EXPECT_EQ(g.ColWidths(1), 75);

    // With a column hidden, every column's item scales: the last shown one and the hidden one too.
    TExColumnGrid h;
    for (int i = 0; i < 5; ++i) h.Columns().Items(i).Font().SetSize(10);
    h.HideColumn(2);
    // Only four of the five columns are shown now. A loop bounded by ColCount would stop before
    // item 4, so the scaling has to run over the items.
    h.ChangeScale(2, 1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(h.Columns().Items(i).Font().Size(), 20) << i;
}

TEST(ExColumnGridQueries, LookAlignmentAndNumberFormatFromTheItem) {
    TExColumnGrid g;
    g.SetFixedRows(1);
    TGridColumnItem& it = g.Columns().Items(2);
    it.SetColor(plat::clYellow);
    it.SetAlignment(taRightJustify);
    it.SetHeaderAlignment(taCenter);
    it.HeaderFont().SetSize(13);
    it.SetFloatFormat("%.1f");
    g.Columns().Items(3).SetFixed(true);

    // The same brush and font go through all the calls and keep what the last one left. The brush
    // is therefore made white before the fixed column is asked, so that its colour must come from
    // that call.
    plat::TBrush brush;
    plat::TFont font;
    g.GetCellColor(2, 1, {}, brush, font);
    EXPECT_EQ(brush.Color(), plat::clYellow);
    g.GetCellColor(2, 0, {}, brush, font);
    EXPECT_EQ(font.Size(), 13) << "the header font in the header row";
    brush.SetColor(plat::clWhite);
    g.GetCellColor(3, 1, {}, brush, font);
    EXPECT_EQ(brush.Color(), g.FixedColor());
    g.SetColors(2, 4, plat::clLime);
    g.GetCellColor(2, 4, {}, brush, font);
    EXPECT_EQ(brush.Color(), plat::clLime) << "a cell's own colour over the item's";

    TAlignment h = taLeftJustify;
    TVAlignment v = vtaTop;
    g.GetCellAlign(2, 1, h, v);
    EXPECT_EQ(h, taRightJustify);
    g.GetCellAlign(2, 0, h, v);
    EXPECT_EQ(h, taCenter);

    // The format applies only to text that reads as a number: "3.14159" becomes "3.1", while "abc"
    // comes back as it is. A column whose item has no format answers with the grid's.
    g.SetCells(2, 1, "3.14159");
    g.SetCells(2, 2, "abc");
    EXPECT_EQ(g.GetFormattedCell(2, 1), "3.1");
    EXPECT_EQ(g.GetFormattedCell(2, 2), "abc");
    EXPECT_EQ(g.GetFloatFormat(2, 1), "%.1f");
    EXPECT_EQ(g.GetFloatFormat(1, 1), g.FloatFormat());
}

TEST(ExColumnGridQueries, FilterListAndChoiceFromTheItem) {
    TExColumnGrid g;
    g.SetFixedRows(1);
    g.SetRowCount(5);
    for (int r = 1; r < 5; ++r) g.SetCells(1, r, QString::number(r));
    // An entry is a name, an equals sign and a condition. The list offered shows the names alone,
    // so "Small=<3" appears as "Small", and an entry without a condition appears whole.
    g.Columns().Items(1).SetFilter({"Small=<3", "All"});
    g.Columns().Items(1).SetHeader("Num");
    g.SetAutoFilterDisplay(true);
    EXPECT_FALSE(filterValues(g, 2)) << "no filter entries, no list";
    ASSERT_TRUE(filterValues(g, 1));
    EXPECT_EQ(g.FilterList(), (QStringList{"Small", "All"}));

    QString seenName, seenCond;
    g.OnFilterSelect = [&](QObject*, int, int, const QString& name, QString& cond) {
        seenName = name;
        seenCond = cond;
    };
    // FilterSelect takes an index into the list and no column, so the column must be set first. It
    // is used up by the choice and reads -1 afterwards, so another choice has to set it again.
    g.SetFilterCol(1);
    g.FilterSelect(0);
    EXPECT_EQ(seenName, "Small");
    EXPECT_EQ(seenCond, "<3");
    // The chosen name takes the place of the header "Num". The rows hold 1 to 4, so "<3" leaves
    // two of them, and the fixed row makes three.
    EXPECT_EQ(g.Columns().Items(1).Header(), "Small");
    EXPECT_EQ(g.FilterCol(), -1);
    EXPECT_EQ(g.RowCount(), 3) << "rows 1 and 2 pass";
}

TEST(ExColumnGridItems, InsertRemoveAndGroupKeepItemsWithTheirColumns) {
    TExColumnGrid g;
    g.SetFixedRows(1);
    for (int i = 0; i < 5; ++i) g.Columns().Items(i).Name = QString("n%1").arg(i);
    // The names run n0, n1, two empty ones, n2, n3, n4 after this. Removing three from index 1
    // takes n1 and both new columns, which leaves n0, n2, n3, n4 and puts n2 at index 1.
    g.InsertCols(2, 2);
    ASSERT_EQ(g.Columns().Count(), 7);
    EXPECT_EQ(g.Columns().Items(1).Name, "n1");
    EXPECT_TRUE(g.Columns().Items(2).Name.isEmpty()) << "new items at the new columns";
    EXPECT_EQ(g.Columns().Items(4).Name, "n2");
    g.RemoveCols(1, 3);
    ASSERT_EQ(g.ColCount(), 4);
    ASSERT_EQ(g.Columns().Count(), 4);
    EXPECT_EQ(g.Columns().Items(1).Name, "n2");

    g.Columns().Items(2).SetEditor(edComboList);
    g.Columns().Items(2).CheckTrue = "1";
    for (int r = 1; r < g.RowCount(); ++r) g.SetCells(2, r, r < 5 ? "x" : "y");
    g.Group(2);
    EXPECT_EQ(g.Columns().Count(), g.AllColCount());
    // Written while the grid is grouped, to whichever item stands at index 2 then. After
    // ungrouping, the grouped column must show the "1" it had before, so this text must not reach
    // it.
    g.Columns().Items(2).CheckTrue = "changed by the grouping";
    g.UnGroup();
    EXPECT_EQ(g.Columns().Count(), g.AllColCount());
    EXPECT_EQ(g.Columns().Items(2).Editor(), edComboList) << "the grouped column gets its item back";
    EXPECT_EQ(g.Columns().Items(2).CheckTrue, "1");
}

TEST(ExColumnGridItems, LoadedAppendsMissingItemsWithoutShrinkingTheGrid) {
    TExColumnGrid g;
    g.SetFixedRows(1);
    // Columns made below the column grid's own writer leave it short of items.
    g.TExStringGrid::SetColCount(9);
    // The grid has nine columns but five items here. Loaded must add items 5 to 8 to match the
    // columns; matching the other way round would cut off columns and their cells.
    ASSERT_EQ(g.Columns().Count(), 5);
    // Written before Loaded, because the item made for column 8 takes its header from this cell.
    g.SetCells(8, 0, "last");
    g.Loaded();
    EXPECT_EQ(g.ColCount(), 9);
    ASSERT_EQ(g.Columns().Count(), 9);
    EXPECT_EQ(g.Columns().Items(8).Header(), "last") << "an empty header takes the header row's text";
    EXPECT_EQ(g.Columns().Items(8).DefIdx, 8);
}

TEST(ExGridAutoSize, ColumnsTakeTheirWidestContentPlusPadding) {
    TExStringGrid g;
    g.SetCells(0, 2, QString(30, u'W'));
    g.SetCells(2, 1, "short");
    g.SetCells(2, 3, "a much longer text");
    // A width unlike any expected result, so that the empty column visibly changes when it is
    // sized.
    g.SetColWidths(3, 77);
    const int widest = g.GetCellTextSize(2, 3, false, false).width();
    ASSERT_GT(widest, g.GetCellTextSize(2, 1, false, false).width());
    // Each column as AutoSizeCol sizes it (text, insets, lines and a pixel of air each side: 8
    // more), then the padding.
    g.SetAutoSize(true);
    EXPECT_EQ(g.ColWidths(2), widest + 8 + 10);
    EXPECT_EQ(g.ColWidths(3), 8 + 10) << "an empty column is sized to its insets";
    EXPECT_EQ(g.ColWidths(0), g.DefaultColWidth()) << "fixed columns only when asked";
    g.Loaded();
    // Sizing starts from the text again, not from the present width. The padding of 10 is replaced
    // by 4 and not added to, so sizing repeatedly does not make columns grow.
    EXPECT_EQ(g.ColWidths(2), widest + 8 + 4);
    g.AutoSizeColumns(true, 0);
    EXPECT_EQ(g.ColWidths(0), g.GetCellTextSize(0, 2, false, false).width() + 8);
}

// The filter-choice handler is the program's code: it may take away the very column being filtered.
TEST(ExColumnGridQueries, FilterChoiceWhoseHandlerRemovesTheColumn) {
    TExColumnGrid g;
    g.SetFixedRows(1);
    for (int r = 1; r < g.RowCount(); ++r) g.SetCells(1, r, QString::number(r));
    g.Columns().Items(1).SetFilter({"Small=<3"});
    g.Columns().Items(3).SetFilter({"Any=*"});
    // Cutting the grid to two columns removes column 3 while its own filter choice is still
    // running. The item looked up before the handler was called is gone when it returns, so the
    // choice must end without it.
    g.OnFilterSelect = [&](QObject*, int, int, const QString&, QString&) { g.SetColCount(2); };
    g.SetFilterCol(3);
    g.FilterSelect(0);
    EXPECT_EQ(g.ColCount(), 2);
    EXPECT_EQ(g.FilterCol(), -1);
    EXPECT_EQ(g.RowCount(), 10) << "no condition for the column that went";

    g.OnFilterSelect = nullptr;
    g.SetFilterCol(1);
    g.FilterSelect(0);
    // Column 1 holds 1 to 9 and "<3" lets 1 and 2 through, which with the fixed row makes three
    // rows.
    EXPECT_EQ(g.RowCount(), 3) << "the remaining column still filters";
}

// Resetting the designed order works on the items' real columns, with columns hidden as well.
TEST(ExColumnGridMove, DesignedOrderComesBackWithAColumnHidden) {
    TExColumnGrid g;
    g.SetColCount(5);
    g.SetFixedRows(1);
    g.SetColumnHeaders({"a", "b", "c", "d", "e"});
    g.Loaded();
    // The first move gives a, c, d, e, b and the second takes c from place 1 to place 3: a, d, e,
    // c, b.
    g.MoveColumn(1, 4);
    g.MoveColumn(1, 3);
    ASSERT_EQ(headerRow(g), (std::vector<QString>{"a", "d", "e", "c", "b"}));
    g.HideColumn(2);  // "e"
    g.Columns().ResetOrganization();
    // With "e" hidden its real place among the others is left open, so the shown columns are read
    // through RealColIndex. The full order is checked only after all columns are shown again.
    EXPECT_EQ(g.Cells(g.RealColIndex(1), 0), "b");
    EXPECT_EQ(g.Cells(g.RealColIndex(2), 0), "c");
    EXPECT_EQ(g.Cells(g.RealColIndex(3), 0), "d");
    g.UnHideColumnsAll();
    EXPECT_EQ(headerRow(g), (std::vector<QString>{"a", "b", "c", "d", "e"}));
    for (int i = 0; i < g.Columns().Count(); ++i) EXPECT_EQ(g.Columns().Items(i).DefIdx, i);
}

// Any moves and any hidden columns: resetting puts the shown columns in their designed order, in
// a bounded number of moves.
TEST(ExColumnGridMove, DesignedOrderFromRandomMovesAndHiddenColumns) {
    // The seed differs on each run and is printed with a failure; putting it in place of the
    // random one repeats the same rounds.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    for (int round = 0; round < 40; ++round) {
        const int n = 3 + int(rng() % 6);
        TExColumnGrid g;
        g.SetColCount(n);
        // No fixed columns, so that column 0 takes part in the random moves as well.
        g.SetFixedCols(0);
        g.SetFixedRows(1);
        QStringList names;
        for (int c = 0; c < n; ++c) names << QString::number(c);
        g.SetColumnHeaders(names);
        g.Loaded();
        for (int k = 0; k < 6; ++k) g.MoveColumn(int(rng() % unsigned(n)), int(rng() % unsigned(n)));
        // Hides up to two columns but always leaves one shown. The random number is a display
        // index and is turned into a real one, which HideColumn expects.
        for (int k = int(rng() % 3); k > 0 && g.ColCount() > 1; --k) g.HideColumn(g.RealColIndex(int(rng() % unsigned(g.ColCount()))));
        int moves = 0;
        // Set only after the random moves, so that it counts the moves of the reset alone.
        g.OnAfterColumnMoved = [&](QObject*, int, int) { ++moves; };
        g.Columns().ResetOrganization();
        EXPECT_LE(moves, n * n);
        // Each header is the column's designed index, so the shown columns are in order exactly
        // when their numbers rise. Hidden columns are skipped here and only checked below for
        // still having their own item.
        for (int d = 1; d < g.ColCount(); ++d)
            EXPECT_LT(g.Cells(g.RealColIndex(d - 1), 0).toInt(), g.Cells(g.RealColIndex(d), 0).toInt()) << "round " << round;
        for (int i = 0; i < g.Columns().Count(); ++i)
            EXPECT_EQ(g.Columns().Items(i).DefIdx, g.Cells(i, 0).toInt()) << "each item stays with its column";
    }
}

// The user sizes a shown column; with a column hidden before it, its own item's limits apply.
TEST(ExColumnGridSizes, UserSizingTakesTheLimitsOfTheShownColumnsItem) {
    TExColumnGrid g;
    g.Columns().Items(3).MaxSize = 30;
    g.Columns().Items(2).MinSize = 200;
    g.HideColumn(1);
    ASSERT_EQ(g.RealColIndex(2), 3);
    // Here the index is that of the shown column. Column 2 is real 3, whose MaxSize cuts 100 to
    // 30, and column 1 is real 2, whose MinSize raises 100 to 200. Taken as real indexes, the
    // first call would give 200.
    int w = 100;
    g.UpdateColumnSize(2, w);
    EXPECT_EQ(w, 30);
    w = 100;
    g.UpdateColumnSize(1, w);
    EXPECT_EQ(w, 200);
}

// Whatever the columns go through, each item stays with the column it describes: a tag written
// into both the item's name and the column's header cell must still agree.
TEST(ExColumnGridItems, RandomColumnChangesKeepEachItemWithItsColumn) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    // Gives 0 to n - 1, and 0 when there is nothing to choose from, which avoids a division by
    // zero.
    auto pick = [&](int n) { return n <= 0 ? 0 : int(rng() % unsigned(n)); };
    for (int round = 0; round < 20; ++round) {
        TExColumnGrid g;
        g.SetFixedCols(0);
        g.SetRowCount(3);
        int next = 0;
        // Tags a column only when both its item's name and its header cell are empty. If just one
        // of them is empty, the item and the column have come apart; that is left as it is for the
        // comparison below to catch. The counter never goes back within a round, so no tag is used
        // twice.
        auto tagNew = [&] {
            for (int c = 0; c < g.TotalColCount(); ++c)
                if (g.Columns().Items(c).Name.isEmpty() && g.Cells(c, 0).isEmpty()) {
                    const QString t = QString("t%1").arg(next++);
                    g.Columns().Items(c).Name = t;
                    g.SetCells(c, 0, t);
                }
        };
        tagNew();
        // The steps so far, printed with a failure so that the sequence leading to it can be read.
        std::string ops;
        for (int step = 0; step < 30; ++step) {
            const int total = g.TotalColCount();
            switch (pick(8)) {
            case 0: {
                const int n = 2 + pick(8);
                ops += " count" + std::to_string(n);
                g.SetColCount(n);
                break;
            }
            case 1: {
                // The place may equal the column count, so inserting after the last column is
                // tried too.
                const int at = pick(total + 1), n = 1 + pick(2);
                ops += " insert" + std::to_string(at) + "x" + std::to_string(n);
                g.InsertCols(at, n);
                break;
            }
            case 2:
                // Skipped when two or fewer columns are shown, so that the grid never runs out of
                // them. The index covers all real columns, so a hidden one may be removed as well.
                if (g.ColCount() > 2) {
                    const int at = pick(total);
                    ops += " remove" + std::to_string(at);
                    g.RemoveCols(at, 1);
                }
                break;
            case 3: {
                const int a = pick(g.ColCount()), b = pick(g.ColCount());
                ops += " move" + std::to_string(a) + ">" + std::to_string(b);
                g.MoveColumn(a, b);
                break;
            }
            case 4:
                if (g.ColCount() > 2) {
                    const int c = pick(total);
                    ops += " hide" + std::to_string(c);
                    g.HideColumn(c);
                }
                break;
            case 5:
                ops += " unhide";
                g.UnHideColumnsAll();
                break;
            case 6:
                ops += " design";
                g.Columns().SetOrganization();
                break;
            case 7:
                ops += " reset";
                g.Columns().ResetOrganization();
                break;
            }
            // New columns get their tags after every step, before the comparison. From then on a
            // later step that separates them from their items is noticed.
            tagNew();
            // Stops the test on a mismatch, because the loop below reads one item for each real
            // column.
            ASSERT_EQ(g.Columns().Count(), g.TotalColCount()) << ops;
            for (int c = 0; c < g.TotalColCount(); ++c)
                ASSERT_EQ(g.Columns().Items(c).Name, g.Cells(c, 0)) << "real column " << c << " after" << ops;
        }
    }
}

// The items' font changes, the items made up to the column count and the header row read again
// all reach the display-text handler through the headers. Whatever ask of it frees the grid, or
// takes away every column but the first, the step goes on with nothing it held: no freed grid,
// no item that left with its column (AddressSanitizer watches the run).
TEST(ExColumnGridItems, AStepEndsOrGoesOnRightAtTheHeaderReadThatFreedTheGridOrItsColumns) {
    struct Step {
        const char* what;
        std::function<void(TExColumnGrid&)> run;
    };
    const std::vector<Step> steps = {
        {"scaling the items' fonts", [](TExColumnGrid& g) { g.ChangeScale(2, 1); }},
        {"the load making up missing items",
         [](TExColumnGrid& g) {
             // The base class's SetColCount leaves eight columns with five items, so that Loaded
             // has three items to make and headers to read for them.
             g.TExStringGrid::SetColCount(8);
             g.Loaded();
         }},
        {"removing a column", [](TExColumnGrid& g) { g.RemoveCols(1, 1); }},
    };
    enum Action { aFree, aTakeColumns };
    for (const Step& step : steps)
        for (const Action action : {aFree, aTakeColumns}) {
            // freeAt 0 does nothing and counts the asks.
            int asks = 0;
            // The first pass, at 0, only counts the asks and so sets the bound of this very loop.
            // With three asks it goes on with 1, 2 and 3, acting at a different ask each time on a
            // new grid.
            for (int at = 0; at <= asks; ++at) {
                SCOPED_TRACE(std::string(step.what) + (action == aFree ? ", grid freed" : ", columns taken") +
                             " at ask " + std::to_string(at));
                // The pointer turns null when the handler frees the grid, which is how the checks
                // below can tell, and it makes the final delete do nothing in that case.
                QPointer<TExColumnGrid> g = new TExColumnGrid;
                g->SetFixedRows(1);
                g->SetRowCount(4);
                int asked = 0;
                // The handler is held by the grid it may delete, so nothing in it may run after
                // the delete.
                g->OnGetDisplText = [&](QObject*, int, int, QString&) {
                    // Counted before the comparison, so the action happens once: asks made while
                    // the columns are being removed already have a higher number and return here.
                    if (++asked != at) return;
                    if (action == aFree)
                        delete g.data();
                    else
                        g->RemoveCols(1, g->TotalColCount() - 1);
                };
                step.run(*g);
                if (at == 0) {
                    asks = asked;
                    // Without this check a step that reads no header would skip all later passes
                    // and succeed having tested nothing.
                    ASSERT_GE(asks, 1) << step.what << " read no header";
                } else if (action == aFree) {
                    EXPECT_TRUE(g.isNull());
                } else {
                    ASSERT_FALSE(g.isNull());
                    EXPECT_EQ(g->Columns().Count(), g->TotalColCount()) << "one item per column";
                }
                delete g.data();
            }
        }
}
