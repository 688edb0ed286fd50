// Faults found by reading the grid's scroll answers: a write that may scroll a grid runs the scroll
// handler in its middle, which may free the grid or what owns it, and the step that made the write
// must stop there. The sanitizers watch the tests below.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "grid/ExCustomGridDropDown.h"
#include "grid/ExGrid.h"
#include "tests/support/EventWait.h"
#include "tests/support/FastTyping.h"

namespace {

// A grid drop-down of many rows whose chosen item lies far down the list, so that its opening
// scrolls the pop-up grid. The program's scroll handler of the pop-up grid frees the drop-down
// (or its pop-up grid) on its call number `at`.
struct OpenCase {
    const char* name;
    bool sorted;    // the pop-up sorts its rows at the opening
    bool freeGrid;  // the handler frees the pop-up grid, not the drop-down
    int height;     // the pop-up's height; 0: its own
};

int openFreeingAt(const OpenCase& c, int at) {
    QWidget window;
    QPointer<TCustomExGridDropDown> edit = dropdowns::TExCustomDropDown::CreateDropDown<TCustomExGridDropDown>(&window);
    edit->Columns().Add().Header = QStringLiteral("Name");
    edit->Columns().Add().Header = QStringLiteral("Number");
    for (int i = 0; i < 80; ++i)
        edit->Items().Add().SetText(
            {QStringLiteral("item %1").arg(99 - i, 2, 10, QLatin1Char('0')), QString::number(i)});
    if (c.sorted) edit->Sorting = gsSingleColumn;
    if (c.height > 0) edit->SetDropDownHeight(c.height);
    edit->Loaded();
    edit->setGeometry(10, 10, 150, 22);
    window.resize(400, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    // A first opening makes the pop-up grid; the program then picks its sort column.
    edit->ShowDropDown();
    edit->HideDropDown(true);
    QApplication::processEvents();
    QPointer<TExColGrid> grid = edit->GetDropDownGrid();
    if (!grid) {
        ADD_FAILURE() << "no pop-up grid after an opening";
        return 0;
    }
    if (c.sorted) grid->SortSettings().SetColumn(0);
    (void)edit->SetItemIndex(70);
    int calls = 0;
    edit->OnGridTopLeftChanged = [&](QObject*) {
        if (++calls != at) return;
        if (c.freeGrid)
            delete grid.data();
        else
            delete edit.data();
    };
    edit->ShowDropDown();
    QApplication::processEvents();
    if (edit) {
        edit->OnGridTopLeftChanged = nullptr;
        delete edit.data();
    }
    return calls;
}

}  // namespace

// Opening the grid drop-down on an item far down its list scrolls the pop-up grid more than once
// (its row made current, the sort that follows, its columns sized to the pop-up and its top row
// brought to the current one). Whatever call of the program's scroll handler frees the drop-down
// or its pop-up grid, the opening stops there. It does not on a sorting drop-down: after the sort
// the chosen item's row is made current with the public row write, whose scroll handler may free
// the drop-down, and the opening goes on writing the drop-down's own fields
// (TCustomExGridDropDown::BeforeDropDown, the chosen row after QSort).
TEST(ReaderFaultsR11, DISABLED_GridDropDownOpeningStopsWhereItsScrollHandlerFreedIt) {
    const OpenCase cases[] = {
        {"unsorted, a low pop-up, frees the drop-down", false, false, 90},
        {"unsorted, a low pop-up, frees the pop-up grid", false, true, 90},
        {"unsorted, a tall pop-up, frees the drop-down", false, false, 400},
        {"unsorted, frees the drop-down", false, false, 0},
        {"unsorted, frees the pop-up grid", false, true, 0},
        {"sorted, frees the drop-down", true, false, 0},
        {"sorted, frees the pop-up grid", true, true, 0},
    };
    for (const OpenCase& c : cases) {
        // How often an opening that frees nothing scrolls the pop-up grid.
        const int scrolls = openFreeingAt(c, 0);
        SCOPED_TRACE(c.name);
        EXPECT_GT(scrolls, 0) << "the opening never scrolled the pop-up grid: the case shows nothing";
        for (int at = 1; at <= scrolls; ++at) {
            SCOPED_TRACE(testing::Message() << "freed at scroll " << at << " of " << scrolls);
            EXPECT_EQ(openFreeingAt(c, at), at) << "the scroll handler was called again after it freed";
        }
    }
}

namespace {

constexpr int kCols = 12;

// The width each column is given, known by its row 1 text "k<c>".
int widthOf(int c) {
    return c == kCols - 1 ? 300 : 40 + 5 * c;
}

}  // namespace

namespace {

constexpr int kRows = 40;

// The height each row is given, known by its column 1 text "r<n>"; the last is tall.
int heightOf(int n) {
    return n == kRows - 1 ? 150 : 18 + n % 5;
}

struct Twin {
    QWidget form;
    TExStringGrid* g;
    Twin() {
        form.resize(360, 260);
        form.show();
        g = new TExStringGrid(&form);
        g->setGeometry(0, 0, 340, 240);
        g->SetColCount(kCols);
        g->SetRowCount(kRows);
        for (int c = 0; c < kCols; ++c) {
            g->SetColWidths(c, widthOf(c));
            g->SetCells(c, 0, QStringLiteral("k%1").arg(c));
        }
        for (int r = 1; r < kRows; ++r) {
            g->SetRowHeights(r, heightOf(r));
            g->SetCells(1, r, QStringLiteral("r%1").arg(r));
        }
        g->show();
        g->SetTopRow(g->RowCount() - 1);
        g->SetLeftCol(g->ColCount() - 1);
        QApplication::processEvents();
    }
    // Each column's width by its row 0 text and each row's height by its column 1 text, all shown.
    std::map<QString, int> sizes() {
        g->UnHideColumnsAll();
        g->UnHideRowsAll();
        std::map<QString, int> out;
        for (int c = 0; c < g->ColCount(); ++c) out[g->Cells(c, 0)] = g->ColWidths(c);
        for (int r = 1; r < g->RowCount(); ++r) out[g->Cells(1, r)] = g->RowHeights(r);
        return out;
    }
};

}  // namespace

// Scaling the grid (a new scale, as a move to a screen of another density brings) scrolls a grid
// standing at its bottom right corner, and the program's scroll handler moves or hides a row or
// hides a column there. Both changes take effect as if made one after the other: every column and
// row ends as wide and as high as on a twin grid scaled first and changed afterwards. They do
// not: the rows' heights are taken before the first write and written back by place, so a row the
// handler moved or hid gives its scaled height to another row, and a row hidden midway is scaled
// once by place and once more with the hidden rows (TExStringGrid::HandleChangeScale).
TEST(ReaderFaultsR11, DISABLED_ScalingKeepsEverySizeWhenTheScrollHandlerChangesRowsOrColumns) {
    const struct {
        const char* name;
        std::function<void(TExStringGrid&)> change;
    } changes[] = {
        {"moves row 1 to 4", [](TExStringGrid& g) { (void)g.MoveRow(1, 4); }},
        {"hides row 2", [](TExStringGrid& g) { g.HideRow(2); }},
        {"hides column 2", [](TExStringGrid& g) { g.HideColumn(2); }},
    };
    const struct {
        const char* name;
        int m, d;
    } scales[] = {{"halved", 1, 2}, {"doubled", 2, 1}};
    for (const auto& s : scales)
        for (const auto& ch : changes) {
            SCOPED_TRACE(testing::Message() << "scaled " << s.name << ", the scroll handler " << ch.name);
            Twin first, mid;
            first.g->ChangeScale(s.m, s.d);
            ch.change(*first.g);
            int calls = 0;
            mid.g->OnTopLeftChanged = [&](QObject*) {
                if (calls++ == 0) ch.change(*mid.g);
            };
            mid.g->ChangeScale(s.m, s.d);
            mid.g->OnTopLeftChanged = nullptr;
            EXPECT_GT(calls, 0) << "the scaling did not scroll the grid";
            const auto want = first.sizes(), got = mid.sizes();
            for (const auto& [key, size] : want)
                EXPECT_EQ(got.count(key) ? got.at(key) : -1, size) << key.toStdString();
        }
}

namespace {

// Row 0 names each column ("k<c>"), column 1 each row ("r<n>"); the other cells hold texts of a
// length of their column's own, so that sizing to the texts gives each column a width of its own.
void fillForSizing(TExStringGrid& g) {
    for (int c = 2; c < kCols; ++c)
        for (int r = 1; r < kRows; ++r) g.SetCells(c, r, QString(2 + (c * 7) % 11, QChar(u'w')));
}

}  // namespace

// Steps that write many sizes, or move rows and columns, scroll a grid standing at its bottom right corner, and the
// program's scroll handler takes rows or columns away there (hides or removes the last ones). The step goes on with the
// rows and columns left, and throws nothing at the program. Sizing the columns to their texts or to the window throws
// "Grid index out of range": they go on with column places counted before the handler ran
// (TExStringGrid::AutoSizeColumns reads the width of a column past the new count before its bound check; AutoFitColumns
// walks the first..last range it took at its start).
TEST(ReaderFaultsR11, DISABLED_StepsThrowNothingWhenTheScrollHandlerTakesRowsOrColumnsAway) {
    const struct {
        const char* name;
        std::function<void(TExStringGrid&)> change;
    } changes[] = {
        {"hides the last rows", [](TExStringGrid& g) { g.HideRows(g.TotalRowCount() - 4, g.TotalRowCount() - 1); }},
        {"removes the last rows", [](TExStringGrid& g) { g.RemoveRows(g.RowCount() - 4, 4); }},
        {"hides the last column", [](TExStringGrid& g) { g.HideColumn(g.TotalColCount() - 1); }},
        {"removes the last columns", [](TExStringGrid& g) { g.RemoveCols(g.TotalColCount() - 3, 3); }},
    };
    const struct {
        const char* name;
        std::function<void(TExStringGrid&)> step;
    } steps[] = {
        {"sizing the columns to their texts", [](TExStringGrid& g) { g.AutoSizeColumns(false, 4); }},
        {"fitting the columns to the window", [](TExStringGrid& g) { g.AutoFitColumns(false); }},
        {"sizing the cells to their texts", [](TExStringGrid& g) { g.AutoSizeCells(false, 4, 4); }},
        {"sizing the rows to their texts", [](TExStringGrid& g) { g.AutoSizeRows(false, 4); }},
        {"a lower default row height", [](TExStringGrid& g) { g.SetDefaultRowHeight(10); }},
        {"zooming out", [](TExStringGrid& g) { g.Zoom(-3); }},
        {"halving the scale", [](TExStringGrid& g) { g.ChangeScale(1, 2); }},
        {"hiding the last columns but one",
         [](TExStringGrid& g) { g.HideColumns(g.TotalColCount() - 4, g.TotalColCount() - 2); }},
        {"moving the last column first", [](TExStringGrid& g) { (void)g.MoveColumn(g.ColCount() - 1, 1); }},
        {"swapping the last column with the first", [](TExStringGrid& g) { g.SwapColumns(1, g.ColCount() - 1); }},
        {"moving the tall last row first", [](TExStringGrid& g) { (void)g.MoveRow(g.RowCount() - 1, 1); }},
        {"moving the last rows first", [](TExStringGrid& g) { g.MoveRows(g.RowCount() - 3, 1, 3); }},
        {"hiding rows near the end",
         [](TExStringGrid& g) { g.HideRows(g.TotalRowCount() - 8, g.TotalRowCount() - 5); }},
        {"sorting", [](TExStringGrid& g) { g.SortByColumn(1); }},
    };
    for (const auto& st : steps)
        for (const auto& ch : changes) {
            SCOPED_TRACE(testing::Message() << st.name << ", the scroll handler " << ch.name);
            Twin t;
            fillForSizing(*t.g);
            int calls = 0;
            t.g->OnTopLeftChanged = [&](QObject*) {
                if (calls++ == 0) ch.change(*t.g);
            };
            try {
                st.step(*t.g);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the step threw \"" << e.what() << "\" at the program";
            }
            t.g->OnTopLeftChanged = nullptr;
        }
}
