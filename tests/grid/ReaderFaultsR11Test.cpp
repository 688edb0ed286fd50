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

QString original(int c, int r) {
    return QStringLiteral("c%1r%2").arg(c).arg(r);
}

struct TypedRoad {
    const char* name;
    std::function<void(TExStringGrid&)> setup;  // before the edit opens
    std::function<void(TExStringGrid&)> run;    // while it is open, as the keys wait to be read
};

void typeAcross(const TypedRoad& road) {
    using namespace testing_support;
    SCOPED_TRACE(road.name);
    QWidget form;
    form.resize(760, 320);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(waitForWindowActive(&form));
    auto* g = new TExStringGrid(&form);
    g->setGeometry(0, 0, 740, 280);
    g->SetColCount(8);
    g->SetRowCount(8);
    g->SetDefaultColWidth(70);
    for (int r = 1; r < 8; ++r)
        for (int c = 1; c < 8; ++c) g->SetCells(c, r, original(c, r));
    g->SetOptions(g->Options().include(plat::goEditing));
    if (road.setup) road.setup(*g);
    g->show();
    g->SetCol(g->DisplColIndex(3));
    g->SetRow(g->DisplRowIndex(3));
    g->setFocus();
    postTyping(&form, {namedKey(Qt::Key_F2), charKey(u'7')});
    for (int i = 0; i < 6; ++i) QApplication::processEvents();
    ASSERT_TRUE(g->EditorMode()) << "no edit opened";
    // The change arrives (a timer's, a socket's) while the user goes on typing: the keys typed
    // stand in the queue behind it.
    QMetaObject::invokeMethod(
        g, [g, &road] { road.run(*g); }, Qt::QueuedConnection);
    postTyping(&form, {charKey(u'8'), namedKey(Qt::Key_Return)});
    for (int i = 0; i < 6; ++i) QApplication::processEvents();
    g->UnHideColumnsAll();
    g->UnHideRowsAll();
    // Every cell keeps its text ("c<col>r<record>", wherever the step moved it) but the edited
    // one, known as the cell whose column holds the other "c3r" texts and whose row holds the
    // other "r3" texts.
    const auto columnOf = [](const QString& t) { return t.startsWith('c') ? t.mid(1, t.indexOf('r') - 1) : QString(); };
    const auto recordOf = [](const QString& t) { return t.startsWith('c') ? t.mid(t.indexOf('r') + 1) : QString(); };
    for (int c = 1; c < g->ColCount(); ++c)
        for (int r = 1; r < g->RowCount(); ++r) {
            const QString text = g->Cells(c, r);
            QString col, rec;
            for (int rr = 1; rr < g->RowCount() && col.isEmpty(); ++rr)
                if (rr != r) col = columnOf(g->Cells(c, rr));
            for (int cc = 1; cc < g->ColCount() && rec.isEmpty(); ++cc)
                if (cc != c) rec = recordOf(g->Cells(cc, r));
            if (col == "3" && rec == "3")
                EXPECT_TRUE(text == "78" || text == "8") << "the edited cell holds \"" << text.toStdString() << "\"";
            else if (!col.isEmpty() && !rec.isEmpty())
                EXPECT_EQ(text.toStdString(), QStringLiteral("c%1r%2").arg(col, rec).toStdString())
                    << "column " << col.toStdString() << ", record " << rec.toStdString()
                    << ": typed into it, not into the cell it was typed into";
        }
}

}  // namespace

// An edit open on column 3, row 3 with "7" typed; a program step changes the columns or rows while "8"
// and Enter wait in the queue. The keys reach the cell they were typed into, as they do when the
// step has run before they are typed. They do not: the step closes the edit and leaves its
// reopening to a queued call that stands behind the waiting keys, and the "8" opens a new edit on
// the current cell's display place, which now shows another column (TExStringGrid::StructureChanging
// and resumeEdit; hideColumns / UnHideColumns keep the current cell's display place).
TEST(ReaderFaultsR11, DISABLED_KeysWaitingInTheQueueReachTheirCellAcrossAColumnChange) {
    const auto hideFirst = [](TExStringGrid& g) { g.HideColumn(1); };
    const TypedRoad roads[] = {
        {"the hidden column left of it shown again", hideFirst, [](TExStringGrid& g) { g.UnHideColumn(1); }},
        {"every hidden column shown again", [](TExStringGrid& g) { g.HideColumns(1, 2); },
         [](TExStringGrid& g) { g.UnHideColumnsAll(); }},
        {"a column left of it hidden", nullptr, [](TExStringGrid& g) { g.HideColumn(1); }},
        {"columns inserted left of it", nullptr, [](TExStringGrid& g) { g.InsertCols(1, 2); }},
        {"a column removed left of it", nullptr, [](TExStringGrid& g) { g.RemoveCols(1, 1); }},
        {"a row above it hidden", nullptr, [](TExStringGrid& g) { g.HideRow(1); }},
        {"the hidden row above it shown again", [](TExStringGrid& g) { g.HideRow(1); },
         [](TExStringGrid& g) { g.UnHideRowsAll(); }},
        {"its row moved", nullptr, [](TExStringGrid& g) { (void)g.MoveRow(3, 5); }},
        {"its column moved", nullptr, [](TExStringGrid& g) { (void)g.MoveColumn(3, 5); }},
    };
    for (const TypedRoad& road : roads) typeAcross(road);
}

namespace {

constexpr int kCols = 12;

// The width each column is given, known by its row 1 text "k<c>".
int widthOf(int c) {
    return c == kCols - 1 ? 300 : 40 + 5 * c;
}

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
// as if made one after the other: every column keeps its own texts and width. They do not when a
// column moves while others are hidden and the handler hides or shows one: two columns end up
// with each other's width (TExStringGrid::HandleColumnMoved, hidden-column branch: the widths
// are written one by one, each of which may scroll, from a list taken before, and the visibility
// table turns only after them, so the handler's change works on a half-moved grid).
TEST(ReaderFaultsR11, DISABLED_ColumnsKeepTheirWidthsWhenTheScrollHandlerChangesThemMidStep) {
    const MidStep handlers[] = {
        {"changes nothing", nullptr, [](TExStringGrid&) {}},
        {"changes nothing, column 3 hidden", [](TExStringGrid& g) { g.HideColumn(3); }, [](TExStringGrid&) {}},
        {"hides column 2", nullptr, [](TExStringGrid& g) { g.HideColumn(2); }},
        {"shows hidden column 3", [](TExStringGrid& g) { g.HideColumn(3); },
         [](TExStringGrid& g) { g.UnHideColumn(3); }},
        {"moves column 1 to 4", nullptr, [](TExStringGrid& g) { (void)g.MoveColumn(1, 4); }},
        {"hides column 2, column 3 hidden", [](TExStringGrid& g) { g.HideColumn(3); },
         [](TExStringGrid& g) { g.HideColumn(2); }},
        {"moves column 1 to 4, column 3 hidden", [](TExStringGrid& g) { g.HideColumn(3); },
         [](TExStringGrid& g) { (void)g.MoveColumn(1, 4); }},
    };
    const ColumnStep steps[] = {
        {"hiding the wide last column", [](TExStringGrid& g) { g.HideColumn(g.TotalColCount() - 1); }},
        {"hiding the last three columns",
         [](TExStringGrid& g) { g.HideColumns(g.TotalColCount() - 3, g.TotalColCount() - 1); }},
        {"moving the wide last column first", [](TExStringGrid& g) { (void)g.MoveColumn(g.ColCount() - 1, 1); }},
        {"swapping the wide last column with the first", [](TExStringGrid& g) { g.SwapColumns(1, g.ColCount() - 1); }},
        {"moving the last columns first",
         [](TExStringGrid& g) {
             for (int i = 0; i < 3; ++i) (void)g.MoveColumn(g.ColCount() - 1, 1);
         }},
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
