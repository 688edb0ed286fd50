// Column steps of a grid scrolled to its right edge, whose scroll handler changes the columns in
// the middle of the step: both changes take effect as if made one after the other.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <functional>
#include <set>
#include <string>

#include "grid/ExGrid.h"

namespace {

constexpr int kCols = 12;

// The width each column is given, known by its row 1 text "k<c>".
int widthOf(int c) { return c == kCols - 1 ? 300 : 40 + 5 * c; }

struct MidStep {
    const char* name;
    std::function<void(TExStringGrid&)> setup;
    std::function<void(TExStringGrid&)> handler;  // the scroll handler's change, on its first call
};

struct ColumnStep {
    const char* name;
    std::function<void(TExStringGrid&)> run;
};

// Every column, all shown again, keeps its texts and its width: a change of columns moves whole
// columns, never a width from one to another. Answers what went wrong, empty when nothing.
std::string columnsKeepTheirWidths(TExStringGrid& g) {
    g.UnHideColumnsAll();
    std::string out;
    std::set<QString> seen;
    for (int c = 0; c < g.ColCount(); ++c) {
        const QString key = g.Cells(c, 1);
        if (key.isEmpty()) continue;  // a column put in
        if (!seen.insert(key).second) out += " column " + key.toStdString() + " twice;";
        for (int r = 2; r < g.RowCount(); ++r)
            if (g.Cells(c, r) != key + QStringLiteral("r%1").arg(r)) {
                out += " column " + key.toStdString() + " lost its texts;";
                break;
            }
        const int want = widthOf(key.mid(1).toInt());
        if (g.ColWidths(c) != want)
            out += " column " + key.toStdString() + " is " + std::to_string(g.ColWidths(c)) + " wide, not " +
                   std::to_string(want) + ";";
    }
    return out;
}

}  // namespace

// A step on the columns of a grid scrolled to its right edge scrolls it back, and the program's
// scroll handler changes the columns there (hides, shows or moves one). Both changes take effect
// as if made one after the other: every column keeps its own texts and width.
TEST(ColumnsChangedMidStep, ColumnsKeepTheirTextsAndWidthsWhenTheScrollHandlerChangesThemMidStep) {
    const MidStep handlers[] = {
        {"changes nothing", nullptr, [](TExStringGrid&) {}},
        {"changes nothing, column 3 hidden", [](TExStringGrid& g) { g.HideColumn(3); }, [](TExStringGrid&) {}},
        {"hides column 2", nullptr, [](TExStringGrid& g) { g.HideColumn(2); }},
        {"shows hidden column 3", [](TExStringGrid& g) { g.HideColumn(3); }, [](TExStringGrid& g) { g.UnHideColumn(3); }},
        {"moves column 1 to 4", nullptr, [](TExStringGrid& g) { (void)g.MoveColumn(1, 4); }},
    };
    const ColumnStep steps[] = {
        {"hiding the wide last column", [](TExStringGrid& g) { g.HideColumn(g.TotalColCount() - 1); }},
        {"hiding the last three columns",
         [](TExStringGrid& g) { g.HideColumns(g.TotalColCount() - 3, g.TotalColCount() - 1); }},
        {"moving the wide last column first", [](TExStringGrid& g) { (void)g.MoveColumn(g.ColCount() - 1, 1); }},
        {"swapping the wide last column with the first", [](TExStringGrid& g) { g.SwapColumns(1, g.ColCount() - 1); }},
    };
    for (const MidStep& h : handlers)
        for (const ColumnStep& s : steps) {
            SCOPED_TRACE(testing::Message() << s.name << ", the scroll handler " << h.name);
            QWidget form;
            form.resize(360, 260);
            form.show();
            auto* g = new TExStringGrid(&form);
            g->setGeometry(0, 0, 340, 240);
            g->SetColCount(kCols);
            g->SetRowCount(8);
            for (int c = 0; c < kCols; ++c) {
                g->SetColWidths(c, widthOf(c));
                for (int r = 1; r < 8; ++r)
                    g->SetCells(c, r, r == 1 ? QStringLiteral("k%1").arg(c) : QStringLiteral("k%1r%2").arg(c).arg(r));
            }
            g->show();
            if (h.setup) h.setup(*g);
            g->SetLeftCol(g->ColCount() - 1);
            QApplication::processEvents();
            ASSERT_GT(g->LeftCol(), g->FixedCols());
            int calls = 0;
            g->OnTopLeftChanged = [&](QObject*) {
                if (calls++ == 0) h.handler(*g);
            };
            s.run(*g);
            g->OnTopLeftChanged = nullptr;
            EXPECT_GT(calls, 0) << "the step did not scroll the grid";
            EXPECT_EQ(g->TotalColCount(), kCols);
            EXPECT_EQ(columnsKeepTheirWidths(*g), "");
        }
}
