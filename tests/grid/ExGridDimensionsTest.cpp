// Dimensions with their rules, typed accessors, headers and the row and column marks.
#include "controls/ExUtil.h"
#include "grid/ExGrid.h"
#include "grid/ExGridEditors.h"
#include "grid/GridLoadLimits.h"
#include "platform/InplaceEdit.h"
#include "tests/support/EventWait.h"
#include "tests/support/FreeAtEveryCall.h"

#include <QApplication>

#include "platform/Format.h"
#include "platform/FormatSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Returns the message of the grid error that f raises, or an empty string when f returns normally.
// Other exception types pass through and fail the calling test, so conversion and format errors
// are checked with EXPECT_THROW instead.
QString errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EExGridError& e) {
        return e.message();
    }
    return QString();
}

}  // namespace

TEST(ExGridTyped, IntegersFromCellTexts) {
    TExStringGrid g;
    g.SetCells(1, 1, "");
    g.SetCells(1, 2, "-");
    g.SetCells(1, 3, "<b>12</b>");
    g.SetCells(1, 4, "12a");
    g.SetCells(1, 5, " -42 ");
    // An empty cell and a lone minus sign both read as 0 and raise nothing, unlike "12a" below.
    EXPECT_EQ(g.GetInts(1, 1), 0);
    EXPECT_EQ(g.GetInts(1, 2), 0);
    // The tags are stripped before the conversion, so "<b>12</b>" gives 12. GetAllInts converts
    // the raw text of the same cell and therefore raises.
    EXPECT_EQ(g.GetInts(1, 3), 12);
    EXPECT_EQ(g.GetInts(1, 5), -42);
    EXPECT_EQ(errorOf([&] { g.GetInts(1, 4); }), "Cell does not contain integer value");
    EXPECT_EQ(errorOf([&] { g.GetAllInts(1, 3); }), "Cell does not contain integer value")
        << "the All form keeps the tags";
    g.SetInts(2, 2, -7);
    EXPECT_EQ(g.Cells(2, 2), "-7");
}

TEST(ExGridTyped, FloatsFromFormattedTextsUnderEitherSeparator) {
    struct Case {
        const char* name;
        QChar decimal, thousand;
        const char* text;
    } cases[] = {
        {"point decimal", u'.', u',', "(1,234.5)"},
        {"comma decimal", u',', u'.', "(1.234,5)"},
    };
    // In both rounds the thousand separator is dropped and the parentheses mean a negative number,
    // so the two texts give the same -1234.5.
    for (const Case& c : cases) {
        plat::FormatSettings fs;
        fs.decimalSeparator = c.decimal;
        fs.thousandSeparator = c.thousand;
        plat::setFormatSettingsOverride(fs);
        TExStringGrid g;
        g.SetCells(1, 1, c.text);
        EXPECT_DOUBLE_EQ(g.GetFloats(1, 1), -1234.5) << c.name;
        g.SetCells(1, 2, "abc");
        EXPECT_EQ(errorOf([&] { g.GetFloats(1, 2); }), "Cell does not contain a float value") << c.name;
    }
    // The override is not tied to a grid and outlives the loop, so the default settings are put
    // back for the tests that follow.
    plat::setFormatSettingsOverride(plat::FormatSettings{});
}

TEST(ExGridTyped, AllFormsReachHiddenRows) {
    TExStringGrid g;
    g.SetCells(1, 4, "5");
    // Hiding takes the row out of the shown ones. The All forms go by the real row number, so 4
    // still means the hidden row here.
    g.HideRow(4);
    EXPECT_EQ(g.GetAllInts(1, 4), 5);
    g.SetAllInts(1, 4, 9);
    g.SetAllInts(2, 4, 3);  // a column the hidden row never had
    EXPECT_EQ(g.GetAllInts(1, 4), 9);
    g.UnHideRow(4);
    // Values written while the row was hidden are in its cells once it is shown again.
    EXPECT_EQ(g.Cells(1, 4), "9");
    EXPECT_EQ(g.Cells(2, 4), "3");
    g.SetObjects(2, 6, 77);
    g.HideRow(6);
    // The object is found by the real row number although row 6 is hidden; a cell that was given
    // no object reads as 0.
    EXPECT_EQ(g.GetCellObjectReal(2, 6), 77u);
    EXPECT_EQ(g.GetCellObjectReal(2, 7), 0u);
    g.SetCells(2, 1, "<i>x</i>");
    EXPECT_EQ(g.GetStrippedCell(2, 1), "x");
    EXPECT_EQ(errorOf([&] { g.GetPrintColWidth(512); }), "Columns is not in valid range");
    EXPECT_EQ(g.GetPrintColOffset(0), 0);
}

TEST(ExGridDimensions, FixedRowAlwaysKeepsOneNormalRowAndBringsTheAskedRowsBack) {
    TExStringGrid g;
    g.SetFixedRowAlways(true);
    g.SetRowCount(2);
    // Three fixed rows are asked for while there are two rows. One row must stay normal, so 2 - 1
    // = 1 is in force, but the request for 3 is remembered and applies once the count is 10.
    g.SetFixedRows(3);
    EXPECT_EQ(g.FixedRows(), 1);
    g.SetRowCount(10);
    EXPECT_EQ(g.FixedRows(), 3);
    // With the option on, a request for no fixed rows is raised to one.
    g.SetFixedRows(0);
    EXPECT_EQ(g.FixedRows(), 1);

    TExStringGrid c;
    c.SetFixedColAlways(true);
    c.SetColCount(2);
    // Columns follow the same rule: two asked of two gives one, and the second comes back when
    // there are six columns.
    c.SetFixedCols(2);
    EXPECT_EQ(c.FixedCols(), 1);
    c.SetColCount(6);
    EXPECT_EQ(c.FixedCols(), 2);
}

TEST(ExGridDimensions, FixedSizesAndTheFooterRow) {
    TExStringGrid g;
    g.SetColWidths(0, 90);
    // Passing the default width is a no-op, so the 90 set by hand survives; another value such as
    // 40 is applied.
    g.SetFixedColWidth(g.DefaultColWidth());
    EXPECT_EQ(g.ColWidths(0), 90) << "the default width changes nothing";
    g.SetFixedColWidth(40);
    EXPECT_EQ(g.ColWidths(0), 40);
    g.SetFixedRowHeight(30);
    // Only the fixed row takes the new height; row 1 stays at the default of 22.
    EXPECT_EQ(g.RowHeights(0), 30);
    EXPECT_EQ(g.RowHeights(1), 22);

    // The footer is the last row, row 9 of 10. A change of the count moves its contents: 15 rows
    // put "sum" in row 14 and leave row 9 empty, 5 rows put it in row 4.
    g.SetCells(1, 9, "sum");
    g.FloatingFooter().SetVisible(true);
    g.SetRowCount(15);
    EXPECT_EQ(g.Cells(1, 14), "sum");
    EXPECT_EQ(g.Cells(1, 9), "");
    g.SetRowCount(5);
    EXPECT_EQ(g.Cells(1, 4), "sum");

    // A grid of one row has no footer row to move: the rows a larger count adds are numbered and the
    // new last row is the footer row.
    TExStringGrid one;
    one.SetRowCount(1);
    one.FloatingFooter().SetVisible(true);
    ASSERT_TRUE(one.HideLastRow());
    one.SetRowCount(4);
    // Of the four rows the last, row 3, is the footer, so the numbers are checked in rows 1 and 2.
    for (int r = 1; r < 3; ++r) EXPECT_EQ(one.Cells(0, r), QString::number(r)) << "row " << r;
    EXPECT_TRUE(one.HideLastRow());
}

TEST(ExGridHeaders, OnlyExistingColumnsAndLineBreaks) {
    TExStringGrid g;
    g.SetColCount(3);
    g.SetCells(2, 0, "old");
    // The texts fill columns from 0 on, and the fourth is dropped because the grid has three
    // columns. The C++ literal holds a backslash followed by an n, which the grid turns into a
    // carriage return in the cell.
    g.SetColumnHeaders({"#", "Two\\nlines", "C", "beyond"});
    EXPECT_EQ(g.Cells(1, 0), "Two\rlines");
    EXPECT_EQ(g.Cells(2, 0), "C");
    g.SetColumnHeaders({"only"});
    EXPECT_EQ(g.Cells(1, 0), "") << "the header row is cleared first";
    // Row headers run from row 0 down, so the empty first text belongs to the header row and
    // "first" lands in row 1.
    g.SetRowHeaders({"", "first"});
    EXPECT_EQ(g.Cells(0, 1), "first");
    // Clearing the row headers empties column 0 of every row, the header row's too, and no other.
    g.SetCells(0, 9, "last");
    g.SetCells(1, 1, "kept");
    EXPECT_TRUE(g.ClearRowHeaders());
    for (int r = 0; r < g.RowCount(); ++r) EXPECT_EQ(g.Cells(0, r), "") << "row " << r;
    EXPECT_EQ(g.Cells(1, 1), "kept");

    // With a column hidden, new headers clear the whole header row, the last shown column too.
    TExStringGrid h;
    h.SetColumnHeaders({"a", "b", "c", "d", "e"});
    h.HideColumn(1);
    h.SetColumnHeaders({"x"});
    for (int c = 1; c < h.TotalColCount(); ++c) EXPECT_EQ(h.Cells(c, 0), "") << "real column " << c;
    EXPECT_EQ(h.Cells(0, 0), "x");
}

TEST(ExGridSelection, RowsSelectedWithAndWithoutDisjunctSelection) {
    TExStringGrid g;
    g.SetRowCount(8);
    // The arguments are a start and a count. Rows 5 to 14 are asked for, the last row of eight is
    // 7, so three rows are selected. The rectangle reads left, top, right, bottom and leaves out
    // the fixed column.
    g.SelectRows(5, 10);
    EXPECT_EQ(g.Selection(), (plat::TGridRect{1, 5, 4, 7}));
    EXPECT_EQ(g.RowSelectCount(), 3);
    EXPECT_TRUE(g.GetRowSelect(6));
    EXPECT_FALSE(g.GetRowSelect(4));
    EXPECT_EQ(errorOf([&] { g.GetRowSelect(8); }), "Invalid row 8 accessed");

    // From here rows carry marks of their own instead of following the selection rectangle, so
    // rows 5 to 7 selected above no longer count.
    g.MouseActions().SetDisjunctRowSelect(true);
    int asked = 0;
    g.OnRowDisjunctSelect = [&](QObject*, int row, bool, bool& allow) {
        ++asked;
        allow = row != 3;
    };
    // Rows 2 and 3 are each put to the handler. It refuses row 3, which leaves one mark.
    g.SelectRows(2, 2);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(g.GetRowSelect(2));
    EXPECT_FALSE(g.GetRowSelect(3)) << "vetoed";
    EXPECT_EQ(g.RowSelectCount(), 1);
    EXPECT_EQ(g.SelectedRowCount(), 1);
    g.UnSelectRows(2, 1);
    EXPECT_EQ(g.RowSelectCount(), 0);
    EXPECT_EQ(errorOf([&] { g.SetRowSelect(20, true); }), "Invalid row accessed");

    // With no normal rows (one row, read as fixed) the flags grow instead.
    TExStringGrid f;
    f.SetFixedRowAlways(true);
    f.SetRowCount(1);
    ASSERT_EQ(f.FixedRows(), f.RowCount());
    // Row 5 does not exist here either, yet no error is raised, whereas row 20 was refused in the
    // grid that has normal rows.
    EXPECT_EQ(errorOf([&] { f.SetRowSelect(5, true); }), "");
}

TEST(ExGridSelection, ColumnsAndRanges) {
    TExStringGrid g;
    EXPECT_EQ(errorOf([&] { g.GetColSelect(5); }), "Invalid column accessed");
    g.MouseActions().SetDisjunctColSelect(true);
    // Again a start and a count: columns 2 to 6 are cut at column 4, which makes three.
    g.SelectCols(2, 5);
    EXPECT_EQ(g.ColSelectCount(), 3);
    g.ClearColSelect();
    EXPECT_EQ(g.ColSelectCount(), 0);
    // The arguments are both columns first, then both rows: columns 1 to 3, rows 2 to 4. The
    // rectangle holds the same numbers as left 1, top 2, right 3, bottom 4, and the current row
    // ends at the bottom of the range.
    g.SelectRange(1, 3, 2, 4);
    EXPECT_EQ(g.Selection(), (plat::TGridRect{1, 2, 3, 4}));
    EXPECT_EQ(g.Row(), 4);
    g.SetCells(1, 1, "a");
    g.SetCells(2, 2, "b");
    g.GetCellProperties(1, 1)->SetBrushColor(0x0000FF);
    // The look travels with the text. Cell (2, 2) had no properties, so (1, 1) is left with none
    // after the swap.
    g.SwapCells({1, 1}, {2, 2});
    EXPECT_EQ(g.Cells(1, 1), "b");
    EXPECT_EQ(g.Cells(2, 2), "a");
    EXPECT_FALSE(g.CellHasProperties(1, 1));
    ASSERT_TRUE(g.CellHasProperties(2, 2));
    EXPECT_EQ(g.GetCellProperties(2, 2)->BrushColor(), 0x0000FFu);
}

TEST(ExGridRowMarks, ModifiedAndEnabledRows) {
    TExStringGrid g;
    g.SetRowModified(4, true);
    g.SetRowModified(6, true);
    g.SetRowModified(4, false);
    EXPECT_EQ(g.ModifiedRowCount(), 1);
    EXPECT_TRUE(g.GetRowModified(6));
    // Row 40 is past the ten rows and reads as unmodified; this query does not raise.
    EXPECT_FALSE(g.GetRowModified(40));

    g.SetRow(3);
    g.SetRowEnabled(3, false);
    EXPECT_FALSE(g.GetRowEnabled(3));
    EXPECT_EQ(g.Row(), 1) << "the cursor leaves the row";
    g.SetRowEnabled(2, false);
    // Rows 2 and 3 are disabled by now, so the cursor pushed off row 1 comes to rest on row 4.
    g.SetRow(1);
    g.SetRowEnabled(1, true);
    EXPECT_EQ(g.Row(), 4) << "it leaves also when the row is enabled";
    // A row without a mark counts as enabled, even one that the grid does not have.
    EXPECT_TRUE(g.GetRowEnabled(100));
}

TEST(ExGridTyped, FloatsWrittenThroughTheCheckedFormatter) {
    struct Case {
        const char* format;
        QChar decimal;
        double value;
        const char* expected;
    } cases[] = {
        {"%.2f", u'.', 2.5, "2.50"},
        {"%.2f", u',', 2.5, "2,50"},
        {"%.2n", u'.', 1234.5, "1,234.50"},
    };
    for (const Case& c : cases) {
        plat::FormatSettings fs;
        fs.decimalSeparator = c.decimal;
        // The thousand separator is set to the opposite of the decimal one so that the two cannot
        // coincide. The "%.2n" case needs it: 1234.5 is grouped as "1,234.50".
        fs.thousandSeparator = c.decimal == u'.' ? u',' : u'.';
        plat::setFormatSettingsOverride(fs);
        TExStringGrid g;
        g.SetFloatFormat(c.format);
        g.SetFloats(1, 1, c.value);
        EXPECT_EQ(g.Cells(1, 1), c.expected) << c.format;
    }
    plat::setFormatSettingsOverride(plat::FormatSettings{});
    // Neither format accepts a floating-point argument. The error must come before the cell is
    // written, which is why the old text is still there.
    for (const char* bad : {"%s", "%d"}) {
        TExStringGrid g;
        g.SetCells(1, 1, "kept");
        g.SetFloatFormat(bad);
        EXPECT_THROW(g.SetFloats(1, 1, 2.5), plat::EFormatError) << bad;
        EXPECT_EQ(g.Cells(1, 1), "kept");
    }
}

TEST(ExGridNavigation, RowChangesReportedAndTopRowRange) {
    TExStringGrid g;
    std::vector<std::pair<int, int>> changes;
    g.SetRow(2);  // not reported: no handler yet
    g.OnRowChanged = [&](QObject*, int from, int to) { changes.push_back({from, to}); };
    g.SetRow(4);
    g.SetRow(4);
    g.SetRow(6);
    ASSERT_EQ(changes.size(), 2u);
    // The old row is given as -1, not 2, because the move to row 2 was made before a handler was
    // set. The repeated SetRow(4) changes nothing and is not reported.
    EXPECT_EQ(changes[0], std::make_pair(-1, 4));
    EXPECT_EQ(changes[1], std::make_pair(4, 6));

    g.SetRowCount(100);
    // Makes the grid too small for its rows: at 22 pixels a row, 200 pixels hold about nine of the
    // hundred, so there is something to scroll.
    g.resize(300, 200);
    // Row 0 is the fixed row and row 100 is one past the last, so both requests are ignored and
    // the top row stays where it was.
    g.SetTopRow(0);
    EXPECT_EQ(g.TopRow(), 1);
    g.SetTopRow(100);
    EXPECT_EQ(g.TopRow(), 1);
    g.SetTopRow(20);
    EXPECT_EQ(g.TopRow(), 20);
}

TEST(ExGridTyped, DatesAndTimesInTheLocaleForms) {
    plat::FormatSettings fs;
    // Formats and separators are fixed here so that the expected texts do not depend on the locale
    // of the machine.
    fs.shortDateFormat = QStringLiteral("dd/MM/yyyy");
    fs.dateSeparator = u'/';
    fs.longTimeFormat = QStringLiteral("hh:mm:ss");
    plat::setFormatSettingsOverride(fs);
    TExStringGrid g;
    g.SetDates(1, 1, 0);
    EXPECT_EQ(g.Cells(1, 1), "30/12/1899") << "day 0 while null dates show";
    g.SetShowNullDates(false);
    g.SetDates(1, 1, 0);
    EXPECT_EQ(g.Cells(1, 1), "");
    // The whole part of the value is the day and the fraction the time of day. SetDates writes the
    // day alone, so 45000 is read back; SetTimes writes 0.75 of 24 hours, 18:00:00, and reads back
    // 0.75.
    g.SetDates(1, 2, 45000.75);  // 15 March 2023, evening
    EXPECT_EQ(g.Cells(1, 2), "15/03/2023");
    EXPECT_DOUBLE_EQ(g.GetDates(1, 2), 45000);
    g.SetTimes(1, 3, 45000.75);
    EXPECT_EQ(g.Cells(1, 3), "18:00:00");
    EXPECT_DOUBLE_EQ(g.GetTimes(1, 3), 0.75);
    g.SetCells(1, 4, "no date");
    // Unreadable dates and times raise the conversion error, not the grid error that the integer
    // and float readers use.
    EXPECT_THROW(g.GetDates(1, 4), EConvertError);
    EXPECT_THROW(g.GetTimes(1, 4), EConvertError);
    plat::setFormatSettingsOverride(plat::FormatSettings{});
}

TEST(ExGridSelection, MarksFollowTheSelection) {
    TExStringGrid g;
    g.MouseActions().SetDisjunctRowSelect(true);
    g.SetRowSelect(8, true);
    // The rectangle covers columns 1 to 2 and rows 3 to 5. Syncing with false adds those three
    // rows to row 8, giving four marks; with true the older marks are cleared first, giving three.
    // The columns give two.
    g.SetSelection({1, 3, 2, 5});
    g.SyncRowSelectWithSelection(false);
    EXPECT_EQ(g.RowSelectCount(), 4) << "rows 3-5 added, row 8 kept";
    g.SyncRowSelectWithSelection(true);
    EXPECT_EQ(g.RowSelectCount(), 3);
    EXPECT_FALSE(g.GetRowSelect(8));
    g.MouseActions().SetDisjunctColSelect(true);
    g.SyncColSelectWithSelection(true);
    EXPECT_EQ(g.ColSelectCount(), 2);
}

// Row numbers the program passes to the mark lists are bounded by the rows a grid can ever hold:
// a mark beyond them sizes no list (a row number near the integer limit asked for gigabytes).
TEST(ExGridRowMarks, RowsBeyondAnyGridSizeNoList) {
    // A count of kMaxRows is still allowed, so its highest row number is one less and this is the
    // first number no grid can hold.
    const int far = gridlimits::kMaxRows;
    TExStringGrid g;
    // The modified and enabled setters ignore such a row without an error, and the readers give
    // the default: not modified, enabled.
    g.SetRowModified(far, true);
    EXPECT_FALSE(g.GetRowModified(far));
    EXPECT_EQ(g.ModifiedRowCount(), 0);
    g.SetRowEnabled(far, false);
    EXPECT_TRUE(g.GetRowEnabled(far));
    g.SetRowModified(std::numeric_limits<int>::max(), true);
    g.SetRowEnabled(std::numeric_limits<int>::max(), false);
    EXPECT_EQ(g.ModifiedRowCount(), 0);

    g.MouseActions().SetDisjunctRowSelect(true);
    g.MouseActions().SetRowSelectPersistent(true);
    // With persistent row selection on, reading a row past the end gives false. The plain grid in
    // RowsSelectedWithAndWithoutDisjunctSelection raises for that.
    EXPECT_FALSE(g.GetRowSelect(std::numeric_limits<int>::max()));
    EXPECT_FALSE(g.GetRowSelect(far));
    // A grid of fixed rows only lets flags grow ahead of its rows, but not past any grid size.
    TExStringGrid f;
    f.SetFixedRowAlways(true);
    f.SetRowCount(1);
    f.MouseActions().SetDisjunctRowSelect(true);
    // Unlike the mark setters above, selecting a row beyond the bound is reported as an error, and
    // no flag is left behind.
    EXPECT_EQ(errorOf([&] { f.SetRowSelect(far, true); }), "Invalid row accessed");
    EXPECT_EQ(errorOf([&] { f.SetRowSelect(std::numeric_limits<int>::max(), true); }), "Invalid row accessed");
    EXPECT_EQ(f.RowSelectCount(), 0);
    // Marks within the bound still grow ahead of the rows.
    g.SetRowModified(1000, true);
    EXPECT_TRUE(g.GetRowModified(1000));
}

TEST(ExGridDimensions, CountsBeyondAnyGridSizeAreRefusedWithTheGridUnchanged) {
    struct Case {
        const char* name;
        bool rows;
        int value;
    } cases[] = {
        {"rows one past the bound", true, gridlimits::kMaxRows + 1},
        {"rows at the integer limit", true, std::numeric_limits<int>::max()},
        {"columns one past the bound", false, gridlimits::kMaxColCount + 1},
        {"columns at the integer limit", false, std::numeric_limits<int>::max()},
    };
    for (const Case& c : cases) {
        TExStringGrid g;
        g.SetCells(1, 1, "kept");
        // The refusal must come before anything is resized. The checks below find the starting ten
        // rows, five columns and the text unchanged.
        EXPECT_THROW(c.rows ? g.SetRowCount(c.value) : g.SetColCount(c.value), EExGridError) << c.name;
        EXPECT_EQ(g.RowCount(), 10) << c.name;
        EXPECT_EQ(g.ColCount(), 5) << c.name;
        EXPECT_EQ(g.Cells(1, 1), "kept") << c.name;
    }
}

TEST(ExGridTyped, DatesAndTimesOutsideTheCalendarRaiseTheConversionError) {
    // Besides the values that are not finite or are absurdly large, 1e7 is an ordinary number that
    // lies past 2958465, the last day of the year 9999.
    const double cases[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), 1e300, -1e300, 1e7};
    for (double v : cases) {
        TExStringGrid g;
        g.SetCells(1, 1, "kept");
        EXPECT_THROW(g.SetDates(1, 1, v), EConvertError) << v;
        EXPECT_EQ(g.Cells(1, 1), "kept") << v;
    }
    // Times are refused for values without a usable fraction; a huge finite number is accepted, as
    // the last check of this test shows.
    for (double v : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        TExStringGrid g;
        g.SetCells(1, 1, "kept");
        EXPECT_THROW(g.SetTimes(1, 1, v), EConvertError) << v;
        EXPECT_EQ(g.Cells(1, 1), "kept") << v;
    }
    // The calendar's first and last days still write and read back.
    plat::FormatSettings fs;
    fs.shortDateFormat = QStringLiteral("dd/MM/yyyy");
    fs.dateSeparator = u'/';
    plat::setFormatSettingsOverride(fs);
    TExStringGrid g;
    g.SetDates(1, 1, 2958465);
    EXPECT_EQ(g.Cells(1, 1), "31/12/9999");
    EXPECT_DOUBLE_EQ(g.GetDates(1, 1), 2958465);
    g.SetDates(1, 1, -693593);
    EXPECT_EQ(g.Cells(1, 1), "01/01/0001");
    // Doubles of this size are spaced far wider than 1, so the fraction is exactly 0 and the time
    // is midnight.
    g.SetTimes(1, 2, 1e300);
    EXPECT_DOUBLE_EQ(g.GetTimes(1, 2), 0) << "a huge day count has no fraction left";
    plat::setFormatSettingsOverride(plat::FormatSettings{});
}

TEST(ExGridSelection, RangesAtTheIntegerLimits) {
    const int big = std::numeric_limits<int>::max();
    TExStringGrid g;
    g.MouseActions().SetDisjunctRowSelect(true);
    g.MouseActions().SetDisjunctColSelect(true);
    // Start plus count would overflow an int here, so the count has to be cut to the rows left: 3
    // to 9 makes seven. Unselecting from row 5 then leaves rows 3 and 4.
    g.SelectRows(3, big);
    EXPECT_EQ(g.RowSelectCount(), 7);
    g.UnSelectRows(5, big);
    EXPECT_EQ(g.RowSelectCount(), 2);
    EXPECT_THROW(g.SelectRows(std::numeric_limits<int>::min(), 2), EExGridError) << "a negative row";
    // Columns 2 to 4 make three, and unselecting from column 3 leaves one.
    g.SelectCols(2, big);
    EXPECT_EQ(g.ColSelectCount(), 3);
    g.UnSelectCols(3, big);
    EXPECT_EQ(g.ColSelectCount(), 1);
    // A start past the end with a huge count does nothing and raises nothing; the counts below are
    // unchanged.
    g.SelectCols(big, big);
    g.UnSelectRows(big, big);
    EXPECT_EQ(g.RowSelectCount(), 2);
    EXPECT_EQ(g.ColSelectCount(), 1);
}

// A selection handler is the program's code: it may lower the row count while rows are selected.
TEST(ExGridSelection, HandlerThatRemovesRowsWhileRowsAreSelected) {
    TExStringGrid g;
    g.SetRowCount(10);
    g.MouseActions().SetDisjunctRowSelect(true);
    g.OnRowDisjunctSelected = [&](QObject*, int row) {
        // Runs in the middle of the walk over rows 2 to 9. Six rows leave numbers 0 to 5, so the
        // walk has to look at the count again and finish after row 5 instead of trusting the end
        // it began with.
        if (row == 4) g.SetRowCount(6);
    };
    EXPECT_NO_THROW(g.SelectRows(2, 8));
    EXPECT_EQ(g.RowSelectCount(), 4) << "rows 2 to 5, the rows that stayed";
    // Cuts the grid to three rows as soon as a row is reported selected, this time from inside the
    // sync.
    g.OnRowDisjunctSelected = [&](QObject*, int) { g.SetRowCount(3); };
    EXPECT_NO_THROW(g.SyncRowSelectWithSelection(true));
}

// Columns cut by a lower count come back empty when the count grows again, in hidden rows too.
TEST(ExGridDimensions, ColumnsThatComeBackAreEmptyInHiddenRows) {
    TExStringGrid g;
    g.SetCells(4, 3, "shown");
    g.SetCells(4, 5, "hidden");
    g.SetCells(1, 5, "kept");
    g.HideRow(5);
    // Cuts columns 3 and 4, the hidden row's cells included. If those were skipped, "hidden" would
    // reappear in column 4 once the count is 5 and the row is shown again; column 1 was not cut
    // and keeps its text.
    g.SetColCount(3);
    g.SetColCount(5);
    g.UnHideRow(5);
    EXPECT_EQ(g.Cells(4, 3), "");
    EXPECT_EQ(g.Cells(4, 5), "");
    EXPECT_EQ(g.Cells(1, 5), "kept");
}

TEST(ExGridTyped, TextsThatAreNoNumbers) {
    struct Case {
        // isInt and isFloat say whether GetInts and GetFloats accept the text. The integer range
        // is that of 32 bits: -2147483648 passes and -2147483649, one lower, does not, though it
        // is a valid float. "1e3" is read as a float only, and "1e999" exceeds a double and is
        // refused rather than read as infinity.
        const char* text;
        bool isInt, isFloat;
    } cases[] = {
        {"nan", false, false},   {"NaN", false, false},    {"-nan", false, false}, {"inf", false, false},
        {"-inf", false, false},  {"infinity", false, false}, {"1e999", false, false}, {"-1e999", false, false},
        {"99999999999", false, true}, {"-2147483649", false, true}, {"2147483647", true, true},
        {"-2147483648", true, true},  {"1e3", false, true},
    };
    for (const Case& c : cases) {
        TExStringGrid g;
        g.SetCells(1, 1, c.text);
        bool intOk = true, floatOk = true;
        double f = 0;
        // Only the grid error counts as a refusal; another exception type would end the test as a
        // failure.
        try {
            g.GetInts(1, 1);
        } catch (const EExGridError&) {
            intOk = false;
        }
        try {
            f = g.GetFloats(1, 1);
        } catch (const EExGridError&) {
            floatOk = false;
        }
        EXPECT_EQ(intOk, c.isInt) << c.text;
        EXPECT_EQ(floatOk, c.isFloat) << c.text;
        if (floatOk) EXPECT_TRUE(std::isfinite(f)) << c.text;
    }
}

// With every normal row hidden the selection is put away; rows added by the count bring it back.
TEST(ExGridDimensions, RowsAddedToAGridOfFixedRowsOnlyBringTheSelectionBack) {
    for (bool removed : {true, false}) {
        TExStringGrid g;
        g.SetFixedRowAlways(true);
        g.SetRowCount(3);
        g.FocusCell(2, 1);
        // Both ways of losing rows 1 and 2 leave row 0 alone, which is fixed, and both must give
        // the same result when rows return.
        if (removed)
            g.RemoveRows(1, 2);
        else
            g.HideRows(1, 2);
        ASSERT_EQ(g.RowCount(), 1);
        ASSERT_EQ(g.FixedRows(), 1);
        g.SetRowCount(4);
        // Column 2 and row 1 are where the focus was before the rows went, so the selection put
        // away is restored, not reset to the first cell.
        EXPECT_EQ(g.Selection(), (plat::TGridRect{2, 1, 2, 1})) << removed;
        EXPECT_EQ(g.Row(), 1) << removed;
    }
}

TEST(ExGridTyped, ControlValuesInsideACellsHtml) {
    TExStringGrid g;
    g.SetCells(1, 1, "Name <CONTROL TYPE=\"EDIT\" ID=\"e\" WIDTH=\"80\" VALUE=\"old\"> end");
    g.SetCells(2, 1, "plain");
    EXPECT_EQ(g.GetCtrlVal(1, 1, "e"), "old");
    // An unknown ID and a cell with no control both read as an empty text, with no error.
    EXPECT_EQ(g.GetCtrlVal(1, 1, "missing"), "");
    EXPECT_EQ(g.GetCtrlVal(2, 1, "e"), "");
    g.SetCtrlVal(1, 1, "e", "new");
    EXPECT_EQ(g.GetCtrlVal(1, 1, "e"), "new");
    EXPECT_TRUE(g.Cells(1, 1).startsWith("Name ")) << "the text around the control stays";
    g.SetCtrlVal(2, 1, "e", "new");
    EXPECT_EQ(g.Cells(2, 1), "plain") << "a cell without the control is not written";
}

TEST(ExGridNavigation, EditCellGoesThereAndEditsAndColumnsSplitAndMergeAgain) {
    QWidget form;
    auto* g = new TExStringGrid(&form);
    g->setGeometry(0, 0, 400, 250);
    plat::TGridOptions o = g->Options();
    o.include(plat::goEditing);
    g->SetOptions(o);
    g->SetCells(2, 3, "text");
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    QApplication::setActiveWindow(&form);
    // The window is exposed and active by now, which the editor needs in order to show and take
    // the focus.
    g->EditCell(2, 3);
    EXPECT_EQ(g->Col(), 2);
    EXPECT_EQ(g->Row(), 3);
    ASSERT_TRUE(g->InplaceEditor());
    EXPECT_TRUE(g->InplaceEditor()->isVisible());
    EXPECT_EQ(g->InplaceEditor()->Text(), "text");
    // Word wrap reaches the open editor at once.
    ASSERT_TRUE(g->NormalEdit());
    g->SetWordWrap(false);
    EXPECT_FALSE(g->NormalEdit()->WordWrap());
    g->SetWordWrap(true);
    EXPECT_TRUE(g->NormalEdit()->WordWrap());
    (void)g->HideInplaceEdit();

    // Column 1 gets a run of three equal texts, rows 1 to 3. Column 3 gets two runs of two, rows 1
    // to 2 and 3 to 4.
    for (int r = 1; r < 5; ++r) g->SetCells(1, r, r < 4 ? "same" : "other");
    for (int r = 1; r < 5; ++r) g->SetCells(3, r, r < 3 ? "a" : "b");
    g->MergedColumns().Add(1);
    // Y counts the rows joined below the first: a run of three gives 2, a run of two gives 1, and
    // an unmerged cell gives 0.
    EXPECT_EQ(g->CellSpan(1, 1).Y, 2) << "a change of the list merges at once";
    EXPECT_EQ(g->CellSpan(3, 1).Y, 0);
    g->MergedColumns().Add(3);
    EXPECT_EQ(g->CellSpan(1, 1).Y, 2);
    EXPECT_EQ(g->CellSpan(3, 1).Y, 1) << "the second column merges its own runs";
    // The argument is a position in the list, not a column number: the list holds 1 and 3, so
    // position 1 takes off column 3.
    g->MergedColumns().Delete(1);
    EXPECT_EQ(g->CellSpan(1, 1).Y, 2);
    EXPECT_EQ(g->CellSpan(3, 1).Y, 0) << "a column taken off the list is split";
    g->RemergeColumnCells();
    EXPECT_EQ(g->CellSpan(1, 1).Y, 2);
    // Splits column 1 even though it is still on the list.
    g->SplitAllColumnCells();
    EXPECT_EQ(g->CellSpan(1, 1).Y, 0);
}

// A swap with a cell outside the grid is refused whole: the cell inside keeps its text and look.
TEST(ExGridSelection, SwapWithACellOutsideTheGridChangesNothing) {
    // The grid has five columns and ten rows, so row 10 and column 5 are each one past the end.
    const plat::TGridCoord outside[] = {{1, 10}, {1, -1}, {-1, 1}, {5, 1}, {std::numeric_limits<int>::max(), 1}};
    for (const plat::TGridCoord& o : outside) {
        // The outside cell is tried in both places: a swap that checked one cell and changed it
        // before looking at the other would fail in one of the two orders.
        for (bool inFirst : {true, false}) {
            TExStringGrid g;
            g.SetCells(1, 1, "a");
            g.GetCellProperties(1, 1)->SetBrushColor(0x0000FF);
            const plat::TGridCoord in{1, 1};
            EXPECT_ANY_THROW(inFirst ? g.SwapCells(in, o) : g.SwapCells(o, in)) << o.X << "," << o.Y;
            EXPECT_EQ(g.Cells(1, 1), "a");
            // Asked before GetCellProperties, which gives a cell properties when it has none.
            ASSERT_TRUE(g.CellHasProperties(1, 1)) << o.X << "," << o.Y << " " << inFirst;
            EXPECT_EQ(g.GetCellProperties(1, 1)->BrushColor(), 0x0000FFu);
        }
    }
}

TEST(ExGridNavigation, SynchronisedGridFollowsTheColumnAndRowSetInCode) {
    TExStringGrid g, other;
    other.SetColCount(3);
    g.SyncGrid().SetGrid(&other);
    g.SyncGrid().SetSelectionColumn(true);
    g.SyncGrid().SetSelectionRow(true);
    g.GotoCell(2, 4);
    EXPECT_EQ(other.Col(), 2);
    EXPECT_EQ(other.Row(), 4);
    // The other grid has columns 0 to 2, so column 4 cannot be followed and it stays on column 2.
    g.SetCol(4);
    EXPECT_EQ(other.Col(), 2) << "a column the other grid lacks";
    g.SyncGrid().SetSelectionColumn(false);
    // Column 1 does exist in the other grid; it stays put because following columns is now
    // switched off.
    g.SetCol(1);
    EXPECT_EQ(other.Col(), 2);
}


// Two grids that follow each other (side by side, either one driven): a move made in one reaches
// the other once and comes back to rest, each row change reported once on each side.
TEST(ExGridNavigation, GridsFollowingEachOtherComeToRest) {
    TExStringGrid a, b;
    for (TExStringGrid* g : {&a, &b}) {
        // Each grid names the other, so a move comes back to the grid that began it and has to
        // stop there, where the row is already the current one.
        g->SyncGrid().SetGrid(g == &a ? &b : &a);
        g->SyncGrid().SetSelectionColumn(true);
        g->SyncGrid().SetSelectionRow(true);
    }
    int changedA = 0, changedB = 0;
    a.OnRowChanged = [&](QObject*, int, int) { ++changedA; };
    b.OnRowChanged = [&](QObject*, int, int) { ++changedB; };
    a.SetRow(3);
    EXPECT_EQ(b.Row(), 3);
    b.SetRow(2);
    EXPECT_EQ(a.Row(), 2);
    a.GotoCell(2, 4);
    EXPECT_EQ(b.Col(), 2);
    EXPECT_EQ(b.Row(), 4);
    // Three moves changed the row, to 3, to 2 and to 4, whichever grid was driven, so each side
    // reports three. An echo between the grids would raise these counts.
    EXPECT_EQ(changedA, 3);
    EXPECT_EQ(changedB, 3);
}
// Rows cut by a lower count go with their marks: rows that come back with a higher count are new.
TEST(ExGridRowMarks, RowsCutByTheCountLoseTheirMarks) {
    for (bool persistent : {false, true}) {
        TExStringGrid g;
        g.MouseActions().SetDisjunctRowSelect(true);
        g.MouseActions().SetRowSelectPersistent(persistent);
        // Marks row 2, then rows 7 and 8. A count of five keeps rows 0 to 4, so row 2 is the one
        // selected row left and row 1 the one modified row.
        g.SelectRows(2, 1);
        g.SelectRows(7, 2);
        g.SetRowModified(8, true);
        g.SetRowEnabled(9, false);
        g.SetRowModified(1, true);
        g.SetRowCount(5);
        EXPECT_EQ(g.SelectedRowCount(), 1) << persistent;
        EXPECT_EQ(g.SelectedRow(0), 2) << persistent;
        EXPECT_EQ(g.RowSelectCount(), 1) << persistent;
        // Rows 5 to 9 are new: not selected, not modified, and enabled again although row 9 was
        // disabled before the cut.
        g.SetRowCount(10);
        EXPECT_FALSE(g.GetRowSelect(7)) << persistent;
        EXPECT_FALSE(g.GetRowModified(8)) << persistent;
        EXPECT_TRUE(g.GetRowEnabled(9)) << persistent;
        EXPECT_TRUE(g.GetRowModified(1)) << persistent;
        EXPECT_TRUE(g.GetRowSelect(2)) << persistent;
        EXPECT_EQ(g.ModifiedRowCount(), 1) << persistent;
    }
    // A count below one keeps the one row the grid keeps, with its marks.
    TExStringGrid g;
    // Without fixed rows, row 0 is an ordinary row that can carry a mark. The count of 0 is raised
    // to 1, so row 0 and its mark survive.
    g.SetFixedRows(0);
    g.SetRowModified(0, true);
    g.SetRowCount(0);
    EXPECT_EQ(g.RowCount(), 1);
    EXPECT_TRUE(g.GetRowModified(0));
}

// A change of the merged columns' list splits every column and merges the listed ones again: the
// cells' look handlers asked on the way may free the grid, which ends the walk at that ask.
TEST(ExGridNavigation, AMergedColumnsChangeEndsAtTheLookHandlerThatFreedTheGrid) {
    for (const bool colour : {false, true}) {
        SCOPED_TRACE(colour ? "colour handler" : "alignment handler");
        // freeAt says which ask deletes the grid, and the lambda returns how many asks were made.
        // An ask after the delete would push that number past freeAt.
        testing_support::expectEveryCallEndsTheRoad([colour](int freeAt) {
            // The grid has no parent, so this lambda frees it. The QPointer turns null if a
            // handler gets there first.
            QPointer<TExStringGrid> g = new TExStringGrid();
            g->SetColCount(5);
            g->SetRowCount(6);
            for (int r = 1; r < 6; ++r) {
                g->SetCells(1, r, r < 4 ? "same" : "other");
                g->SetCells(3, r, r < 3 ? "a" : "b");
            }
            // Column 1 is merged before a handler is set, so its asks are not counted. The later
            // change of the list then has merged cells to split as well as columns to merge.
            g->MergedColumns().Add(1);
            // The counter lives outside the grid, so it can still be read and returned once the
            // grid is gone.
            int calls = 0;
            const auto ask = [&] {
                if (++calls == freeAt) delete g.data();
            };
            if (colour)
                g->OnGetCellColor = [&](QObject*, int32_t, int32_t, TGridDrawState, QBrush&, QFont&) { ask(); };
            else
                g->OnGetAlignment = [&](QObject*, int32_t, int32_t, TAlignment&, TVAlignment&) { ask(); };
            g->MergedColumns().Add(3);
            // Reached with a live grid when the walk made fewer asks than freeAt. The merge must
            // then be complete, and the handlers come off so that a late ask cannot delete the
            // grid a second time.
            if (g) {
                EXPECT_EQ(g->CellSpan(3, 1).Y, 1);
                g->OnGetCellColor = nullptr;
                g->OnGetAlignment = nullptr;
            }
            // Deleting null does nothing, so this holds whether or not a handler has freed the
            // grid.
            delete g.data();
            return calls;
        });
    }
}
