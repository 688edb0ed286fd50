// Steps writing many sizes on a grid scrolled to its bottom right corner, whose scroll handler
// changes the rows or columns in the middle of the step: both changes take effect as if made one
// after the other, and nothing is thrown at the program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <exception>
#include <functional>
#include <map>

#include "grid/ExGrid.h"

namespace {

constexpr int kCols = 12;

// The width each column is given, known by its row 1 text "k<c>".
int widthOf(int c) {
    return c == kCols - 1 ? 300 : 40 + 5 * c;
}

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
// row ends as wide and as high as on a twin grid scaled first and changed afterwards: no row
// gives its scaled height to another, none is scaled twice.
TEST(SizesChangedMidStep, ScalingKeepsEverySizeWhenTheScrollHandlerChangesRowsOrColumns) {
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

// Steps that write many sizes, or move rows and columns, scroll a grid standing at its bottom
// right corner, and the program's scroll handler takes rows or columns away there (hides or
// removes the last ones). The step goes on with the rows and columns left, and throws nothing at
// the program.
TEST(SizesChangedMidStep, StepsThrowNothingWhenTheScrollHandlerTakesRowsOrColumnsAway) {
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
