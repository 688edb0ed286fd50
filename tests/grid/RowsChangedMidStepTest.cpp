// Row steps of a grid scrolled to its bottom, whose scroll handler changes the rows in the middle
// of the step: both changes take effect as if made one after the other.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "grid/ExGrid.h"
#include "platform/CallOutInjection.h"

namespace {

struct MidStep {
    const char* name;
    std::function<void(TExStringGrid&)> setup;
    std::function<void(TExStringGrid&)> handler;  // the scroll handler's change, on its first call
};

constexpr int kRows = 40;

// The height each row is given, known by its column 1 text "r<n>"; the last is tall.
int heightOf(int n) {
    return n == kRows - 1 ? 150 : 18 + n % 5;
}

struct RowStep {
    const char* name;
    std::function<void(TExStringGrid&)> run;
};

// Every row, all shown again, keeps its texts and its height, and stands once. Answers what went
// wrong, empty when nothing.
std::string rowsKeepTheirHeights(TExStringGrid& g) {
    g.UnHideRowsAll();
    std::string out;
    std::set<QString> seen;
    for (int r = 1; r < g.RowCount(); ++r) {
        const QString key = g.Cells(1, r);
        if (!seen.insert(key).second) out += " row " + key.toStdString() + " twice;";
        if (g.Cells(2, r) != QStringLiteral("x") + key.mid(1)) out += " row " + key.toStdString() + " lost its texts;";
        const int want = heightOf(key.mid(1).toInt());
        if (g.RowHeights(r) != want)
            out += " row " + key.toStdString() + " is " + std::to_string(g.RowHeights(r)) + " high, not " +
                   std::to_string(want) + ";";
    }
    if (int(seen.size()) != kRows - 1) out += " " + std::to_string(kRows - 1 - int(seen.size())) + " rows lost;";
    return out;
}

}  // namespace

// A step on the rows of a grid scrolled to its bottom scrolls it back, and the program's scroll
// handler hides, shows or moves a row there. Both changes take effect as if made one after the
// other: every row keeps its texts and height and stands once.
TEST(RowsChangedMidStep, RowsKeepTheirTextsAndHeightsWhenTheScrollHandlerChangesThemMidStep) {
    const MidStep handlers[] = {
        {"changes nothing", nullptr, [](TExStringGrid&) {}},
        {"changes nothing, row 3 hidden", [](TExStringGrid& g) { g.HideRow(3); }, [](TExStringGrid&) {}},
        {"hides row 2", nullptr, [](TExStringGrid& g) { g.HideRow(2); }},
        {"shows hidden row 3", [](TExStringGrid& g) { g.HideRow(3); }, [](TExStringGrid& g) { g.UnHideRow(3); }},
        {"moves row 1 to 4", nullptr, [](TExStringGrid& g) { (void)g.MoveRow(1, 4); }},
    };
    const RowStep steps[] = {
        {"hiding the last rows by range", [](TExStringGrid& g) { g.HideRows(kRows - 6, kRows - 1); }},
        {"hiding the last rows, their heights dropped",
         [](TExStringGrid& g) { g.HideRowsEx(g.TotalRowCount() - 6, g.TotalRowCount() - 1); }},
        {"hiding the last rows by list",
         [](TExStringGrid& g) {
             std::vector<int> list;
             for (int r = g.RowCount() - 6; r < g.RowCount(); ++r) list.push_back(r);
             g.HideRowList(list);
         }},
        {"moving the tall last row first", [](TExStringGrid& g) { (void)g.MoveRow(g.RowCount() - 1, 1); }},
        {"moving the last rows first", [](TExStringGrid& g) { g.MoveRows(g.RowCount() - 3, 1, 3); }},
        {"swapping the tall last row with the first", [](TExStringGrid& g) { g.SwapRows(1, g.RowCount() - 1); }},
        {"sorting", [](TExStringGrid& g) { g.SortByColumn(3); }},
    };
    for (const MidStep& h : handlers)
        for (const RowStep& s : steps) {
            SCOPED_TRACE(testing::Message() << s.name << ", the scroll handler " << h.name);
            QWidget form;
            form.resize(360, 260);
            form.show();
            auto* g = new TExStringGrid(&form);
            g->setGeometry(0, 0, 340, 240);
            g->SetColCount(5);
            g->SetRowCount(kRows);
            for (int r = 1; r < kRows; ++r) {
                g->SetRowHeights(r, heightOf(r));
                g->SetCells(1, r, QStringLiteral("r%1").arg(r));
                g->SetCells(2, r, QStringLiteral("x%1").arg(r));
                g->SetCells(3, r, QStringLiteral("%1").arg(kRows - r, 3, 10, QLatin1Char('0')));
            }
            g->show();
            if (h.setup) h.setup(*g);
            g->SetTopRow(g->RowCount() - 1);
            QApplication::processEvents();
            ASSERT_GT(g->TopRow(), g->FixedRows());
            int calls = 0;
            g->OnTopLeftChanged = [&](QObject*) {
                if (calls++ == 0) h.handler(*g);
            };
            s.run(*g);
            g->OnTopLeftChanged = nullptr;
            EXPECT_GT(calls, 0) << "the step did not scroll the grid";
            EXPECT_EQ(rowsKeepTheirHeights(*g), "");
        }
}

// Rows removed from a grid scrolled to its bottom scroll it back, and the scroll handler removes
// a row above them there: the modified and disabled marks, kept by shown row, stay with their rows.
TEST(RowsChangedMidStep, RowMarksStayWithTheirRowsWhenTheScrollHandlerRemovesARowMidRemoval) {
    const MidStep handlers[] = {
        {"changes nothing", nullptr, [](TExStringGrid&) {}},
        {"removes row 1", nullptr, [](TExStringGrid& g) { g.RemoveRows(1, 1); }},
        {"removes row 2 the fast way", nullptr, [](TExStringGrid& g) { g.RemoveRowsEx(2, 1); }},
    };
    const RowStep steps[] = {
        {"removing rows", [](TExStringGrid& g) { g.RemoveRows(10, 5); }},
        {"removing rows the fast way", [](TExStringGrid& g) { g.RemoveRowsEx(10, 5); }},
        {"taking rows out", [](TExStringGrid& g) { g.RemoveDisplayRows(10, 5, false); }},
        {"removing rows for good", [](TExStringGrid& g) { g.RemoveDisplayRows(10, 5, true); }},
    };
    for (const MidStep& h : handlers)
        for (const RowStep& s : steps) {
            SCOPED_TRACE(testing::Message() << s.name << ", the scroll handler " << h.name);
            QWidget form;
            form.resize(360, 260);
            form.show();
            auto* g = new TExStringGrid(&form);
            g->setGeometry(0, 0, 340, 240);
            g->SetColCount(3);
            g->SetRowCount(kRows);
            for (int r = 1; r < kRows; ++r) {
                g->SetCells(1, r, QStringLiteral("r%1").arg(r));
                if (r % 3 == 0) g->SetRowModified(r, true);
                if (r % 4 == 0) g->SetRowEnabled(r, false);
            }
            g->show();
            g->SetTopRow(g->RowCount() - 1);
            QApplication::processEvents();
            ASSERT_GT(g->TopRow(), g->FixedRows());
            int calls = 0;
            g->OnTopLeftChanged = [&](QObject*) {
                if (calls++ == 0) h.handler(*g);
            };
            s.run(*g);
            g->OnTopLeftChanged = nullptr;
            EXPECT_GT(calls, 0) << "the step did not scroll the grid";
            std::set<QString> seen;
            for (int r = 1; r < g->RowCount(); ++r) {
                const QString key = g->Cells(1, r);
                EXPECT_TRUE(seen.insert(key).second) << "row " << key.toStdString() << " twice";
                const int n = key.mid(1).toInt();
                EXPECT_EQ(g->GetRowModified(r), n % 3 == 0) << "row " << r << " (" << key.toStdString() << ")";
                EXPECT_EQ(g->GetRowEnabled(r), n % 4 != 0) << "row " << r << " (" << key.toStdString() << ")";
            }
        }
}

namespace {

// A grid of 12 rows (one fixed) on a shown form, column 1 naming each row "r<n>": rows n % 3 == 0
// modified, n % 4 == 1 disabled (rows 5 and 7 marked apart, so that either standing in for the
// other shows). Cells and rows picked apart, as asked: row n % 2 == 0's cell in column 2, and the
// row itself.
TExStringGrid* markedGrid(QWidget& form, bool PickCells, bool PickRows) {
    form.resize(360, 260);
    form.show();
    auto* g = new TExStringGrid(&form);
    g->setGeometry(0, 0, 340, 240);
    g->SetColCount(3);
    g->SetRowCount(12);
    if (PickRows) g->MouseActions().SetDisjunctRowSelect(true);
    if (PickCells) g->MouseActions().SetDisjunctCellSelect(true);
    for (int r = 1; r < 12; ++r) {
        g->SetCells(1, r, QStringLiteral("r%1").arg(r));
        if (r % 3 == 0) g->SetRowModified(r, true);
        if (r % 4 == 1) g->SetRowEnabled(r, false);
        if (PickCells && r % 2 == 0) g->SetSelectedCells(2, r, true);
        if (PickRows && r % 2 == 0) g->SetRowSelect(r, true);
    }
    g->show();
    return g;
}

// Every row of a markedGrid stands once, with the marks and picks its name gives; answers the
// names seen.
std::set<QString> expectMarksByName(TExStringGrid& g, bool PickedCells, bool PickedRows) {
    std::set<QString> seen;
    for (int r = 1; r < g.RowCount(); ++r) {
        const QString key = g.Cells(1, r);
        const std::string at = "row " + std::to_string(r) + " (" + key.toStdString() + ")";
        EXPECT_TRUE(seen.insert(key).second) << at << " twice";
        const int n = key.mid(1).toInt();
        EXPECT_EQ(g.GetRowModified(r), n % 3 == 0) << at;
        EXPECT_EQ(g.GetRowEnabled(r), n % 4 != 1) << at;
        if (PickedCells) EXPECT_EQ(g.IsSelectedCell(2, r), n % 2 == 0) << at;
        if (PickedRows) EXPECT_EQ(g.GetRowSelect(r), n % 2 == 0) << at;
    }
    return seen;
}

}  // namespace

// Rows removed while a handler reached in the removal's own steps takes the first row away (the
// lists of marks told their changes as the rows went; no program handler can sit there yet, the
// injecting road stands for one): the rows asked for go, the handler's goes, and every other row
// stays once, with its marks.
TEST(RowsChangedMidStep, RowMarksStayWithTheirRowsWhenAHandlerMidRemovalRemovesTheFirstRow) {
    const struct {
        const char* name;
        const char* function;  // the step's own routine, whose first call out removes the first row
        std::function<void(TExStringGrid&)> run;
        bool picks;  // whether the picked cells and rows go with their rows (taking rows out keeps them)
    } steps[] = {
        {"removing rows", "removeRowList", [](TExStringGrid& g) { g.RemoveRows(5, 2); }, true},
        {"removing rows the fast way", "RemoveRowsEx", [](TExStringGrid& g) { g.RemoveRowsEx(5, 2); }, true},
        {"taking rows out", "RemoveDisplayRows", [](TExStringGrid& g) { g.RemoveDisplayRows(5, 2, false); }, false},
    };
    for (const auto& s : steps)
        for (const bool disjunct : {false, true}) {
            if (disjunct && !s.picks) continue;
            SCOPED_TRACE(testing::Message() << s.name << (disjunct ? ", rows picked apart" : ""));
            QWidget form;
            TExStringGrid* g = markedGrid(form, disjunct, disjunct);
            QApplication::processEvents();
            bool acted = false;
            {
                const plat::injection::TActAtFirstIn first("grid/ExGridNodes.cpp", s.function, "remove-first");
                s.run(*g);
                acted = first.Acted();
                EXPECT_EQ(first.Refused(), "");
            }
            QApplication::processEvents();
            const std::set<QString> seen = expectMarksByName(*g, disjunct, disjunct);
            EXPECT_EQ(seen.count("r5") + seen.count("r6"), 0u) << "a row asked for stayed";
            // A step whose routine reaches no handler of its own after its first row went removes
            // just the rows asked for.
            EXPECT_EQ(seen.size(), acted ? 8u : 9u) << "the handler's row and the two asked for go, no other";
        }
}

// A sort moves the rows' marks with them, and a handler reached in the sort's own steps takes the
// first row away: every row left stays once, with its marks, and the rest stand sorted.
TEST(RowsChangedMidStep, RowMarksFollowTheSortWhenAHandlerMidSortRemovesTheFirstRow) {
    for (const bool disjunct : {false, true}) {
        SCOPED_TRACE(disjunct ? "rows picked apart" : "plain");
        QWidget form;
        TExStringGrid* g = markedGrid(form, disjunct, false);
        g->ShowModified().SetEnabled(true);
        // Column 2 sorts the rows backwards.
        for (int r = 1; r < 12; ++r) g->SetCells(2, r, QStringLiteral("%1").arg(20 - r, 2, 10, QLatin1Char('0')));
        QApplication::processEvents();
        bool acted = false;
        {
            const plat::injection::TActAtFirstIn first("grid/ExGridSort.cpp", "applySortOrder", "remove-first");
            g->SortByColumn(2);
            acted = first.Acted();
            EXPECT_EQ(first.Refused(), "");
        }
        QApplication::processEvents();
        const std::set<QString> seen = expectMarksByName(*g, disjunct, false);
        for (int r = 2; r < g->RowCount(); ++r)
            EXPECT_GT(g->Cells(1, r - 1).mid(1).toInt(), g->Cells(1, r).mid(1).toInt())
                << "row " << r << " out of order";
        EXPECT_EQ(seen.size(), acted ? 10u : 11u);
    }
}

// Rows moved while the layout's handler, reached as the records go, takes the first row away (the
// scroll bars' update; the injecting road stands for a handler there): no row is lost or doubled,
// and every row keeps its marks and picks.
TEST(RowsChangedMidStep, MovedRowsKeepTheirMarksWhenTheLayoutsHandlerRemovesTheFirstRow) {
    const RowStep steps[] = {
        {"moving a block to the end", [](TExStringGrid& g) { g.MoveRows(2, g.RowCount(), 3); }},
        {"moving a block up", [](TExStringGrid& g) { g.MoveRows(7, 2, 3); }},
        {"moving a row", [](TExStringGrid& g) { (void)g.MoveRow(2, 9); }},
    };
    for (const RowStep& s : steps)
        for (const bool picked : {false, true}) {
            SCOPED_TRACE(testing::Message() << s.name << (picked ? ", rows and cells picked apart" : ""));
            QWidget form;
            TExStringGrid* g = markedGrid(form, picked, picked);
            QApplication::processEvents();
            bool acted = false;
            {
                const plat::injection::TActAtFirstIn first("platform/StringGrid.cpp", "updateBars", "remove-first");
                s.run(*g);
                acted = first.Acted();
                EXPECT_EQ(first.Refused(), "");
            }
            QApplication::processEvents();
            const std::set<QString> seen = expectMarksByName(*g, picked, picked);
            EXPECT_TRUE(acted) << "no layout handler was reached as the rows moved";
            EXPECT_EQ(seen.size(), acted ? 10u : 11u);
        }
}
