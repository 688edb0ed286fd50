// Row marks (disabled, modified, picked) through row changes, and a picked row's look.
#include "grid/ExGrid.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <gtest/gtest.h>
#include <functional>
#include <random>
#include <map>
#include <set>
#include <string>

// Rows picked one by one (disjunct row selection, not kept by record) are marked by shown row: a
// row exchange or a sort among hidden rows carries the mark with its row.
TEST(GridDisjunctRows, APickedRowKeepsItsMarkThroughAnExchangeAmongHiddenRows) {
    for (bool sortIt : {false, true}) {
        SCOPED_TRACE(sortIt ? "sorted" : "swapped");
        TExStringGrid g;
        g.SetColCount(3);
        g.SetRowCount(10);
        g.SetFixedRows(1);
        g.SetFixedCols(1);
        g.MouseActions().SetDisjunctRowSelect(true);
        g.MouseActions().SetRowSelectPersistent(false);
        g.Navigation().SetMoveRowOnSort(true);
        {
            auto o = g.Options();
            o.include(plat::goRowSelect);
            g.SetOptions(o);
        }
        for (int r = 1; r < 10; ++r) g.SetCells(1, r, QString::number(10 - r));  // 9 .. 1
        g.HideRow(2);  // the row holding 8
        ASSERT_EQ(g.Cells(1, 4), "5");
        g.SetRowSelect(4, true);  // the shown row holding 5
        ASSERT_TRUE(g.IsSelected(1, 4));
        if (sortIt) {
            g.SortSettings().SetColumn(1);
            g.SortSettings().SetDirection(sdAscending);
            g.QSort();
        } else {
            g.SwapRows(4, 6);
        }
        int marked = -1, count = 0;
        for (int r = 1; r < g.RowCount(); ++r)
            if (g.IsSelected(1, r)) {
                marked = r;
                ++count;
            }
        EXPECT_EQ(count, 1);
        ASSERT_GE(marked, 0);
        EXPECT_EQ(g.Cells(1, marked), "5") << "the mark stands on the row holding " << g.Cells(1, marked).toStdString();
    }
}

// Row marks (disabled, modified, picked) go with their rows when rows are hidden, inserted,
// removed, moved or exchanged, also beside hidden rows; marks of rows hidden meanwhile come back
// with them. Picked rows are kept by shown row, or by stored row when the selection persists, and
// the list of picked rows names them where they stand.
TEST(GridRowMarks, RowMarksFollowTheirRowsThroughRowChanges) {
    enum Mark { Disabled, Modified, Picked };
    const char* markNames[] = {"disabled", "modified", "picked"};
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> change;
    } cases[] = {
        {"row above hidden", [](TExStringGrid& g) { g.HideRow(2); }},
        {"row above hidden and shown again", [](TExStringGrid& g) { g.HideRow(2); g.UnHideRow(2); }},
        {"row inserted above", [](TExStringGrid& g) { g.InsertRows(1, 1); }},
        {"row above removed", [](TExStringGrid& g) { g.RemoveRows(1, 1); }},
        {"exchanged among hidden rows", [](TExStringGrid& g) { g.HideRow(2); g.SwapRows(4, 6); }},
        {"its row moved up", [](TExStringGrid& g) { (void)g.MoveRow(5, 3); }},
        {"its row moved down", [](TExStringGrid& g) { (void)g.MoveRow(5, 8); }},
        {"a block with it moved up", [](TExStringGrid& g) { g.MoveRows(4, 1, 2); }},
        {"its row moved up, a row below hidden", [](TExStringGrid& g) { g.HideRow(9); (void)g.MoveRow(5, 3); }},
        {"its row moved down past a hidden row", [](TExStringGrid& g) { g.HideRow(6); (void)g.MoveRow(5, 7); }},
        {"a row moved across it from above a hidden one",
         [](TExStringGrid& g) { g.HideRow(2); (void)g.MoveRow(1, 6); }},
        {"a block with it moved down past a hidden row",
         [](TExStringGrid& g) { g.HideRow(6); g.MoveRows(4, 8, 2); }},
        {"a block moved up across it and a hidden row",
         [](TExStringGrid& g) { g.HideRow(4); g.MoveRows(6, 2, 2); }},
        {"a marked row hidden, then a row moved across it",
         [](TExStringGrid& g) { g.HideRow(7); (void)g.MoveRow(8, 2); }},
        // The block stays where it is, but the hidden row among its rows goes ahead of it: the
        // stored places of the block's rows change all the same.
        {"a block with it reaching the end moved before its own row, a hidden row among it",
         [](TExStringGrid& g) { g.HideRow(8); g.MoveRows(6, 7, 3); }},
    };
    for (bool persistent : {false, true})
        for (int mark = Disabled; mark <= Picked; ++mark)
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(markNames[mark]) + ", " + c.name +
                             (persistent ? ", kept by stored row" : ", kept by shown row"));
                TExStringGrid g;
                g.SetColCount(3);
                g.SetRowCount(10);
                g.SetFixedRows(1);
                g.SetFixedCols(1);
                g.ShowModified().SetEnabled(true);
                g.MouseActions().SetDisjunctRowSelect(true);
                g.MouseActions().SetRowSelectPersistent(persistent);
                auto o = g.Options();
                o.include(plat::goRowSelect);
                g.SetOptions(o);
                for (int r = 1; r < 10; ++r) g.SetCells(1, r, QString("r%1").arg(r));
                const auto marked = [&](int r) {
                    return mark == Disabled ? !g.GetRowEnabled(r) : mark == Modified ? g.GetRowModified(r) : g.IsSelected(1, r);
                };
                for (int r : {5, 7}) {
                    if (mark == Disabled) g.SetRowEnabled(r, false);
                    if (mark == Modified) g.SetRowModified(r, true);
                    if (mark == Picked) g.SetRowSelect(r, true);
                    ASSERT_TRUE(marked(r));
                }
                c.change(g);
                const auto check = [&](const char* when) {
                    SCOPED_TRACE(when);
                    std::set<int> listed;
                    for (int r = 1; r < g.RowCount(); ++r) {
                        const bool own = g.Cells(1, r) == "r5" || g.Cells(1, r) == "r7";
                        EXPECT_EQ(marked(r), own) << "row " << r << " holding " << g.Cells(1, r).toStdString();
                        if (own) listed.insert(persistent ? g.RealRowIndex(r) : r);
                    }
                    if (mark != Picked) return;
                    // A hidden picked row's place is no shown row: only the shown ones are compared.
                    std::set<int> got;
                    for (int i = 0; i < g.SelectedRowCount(); ++i)
                        if (!persistent || !g.IsHiddenRow(g.SelectedRow(i))) got.insert(g.SelectedRow(i));
                    EXPECT_EQ(got, listed);
                };
                check("after the change");
                g.UnHideRowsAll();
                check("every row shown again");
            }
}

// A picked row's mark goes with its row through an exchange, a sort and a move without asking
// the selection's handlers: one that refuses every change (or would free the grid) is never asked,
// and the mark and the list of picked rows stand on the picked row afterwards.
TEST(GridDisjunctRows, APickedRowsMarkGoesWithItsRowWithoutAskingTheHandlers) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> change;
    } cases[] = {
        {"exchanged", [](TExStringGrid& g) { g.SwapRows(4, 7); }},
        {"sorted", [](TExStringGrid& g) { g.SortByColumn(1); }},
        {"moved", [](TExStringGrid& g) { (void)g.MoveRow(4, 7); }},
    };
    for (bool persistent : {false, true})
        for (bool hidden : {false, true})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + (persistent ? ", kept by stored row" : ", kept by shown row") +
                             (hidden ? ", a row hidden" : ""));
                TExStringGrid g;
                g.SetColCount(3);
                g.SetRowCount(10);
                g.SetFixedRows(1);
                g.SetFixedCols(1);
                g.MouseActions().SetDisjunctRowSelect(true);
                g.MouseActions().SetRowSelectPersistent(persistent);
                g.Navigation().SetMoveRowOnSort(true);
                for (int r = 1; r < 10; ++r) g.SetCells(1, r, QString("r%1").arg(10 - r));  // r9 .. r1
                g.SetRowSelect(4, true);  // r6
                if (hidden) g.HideRow(2);
                int asked = 0;
                g.OnRowDisjunctSelect = [&](QObject*, int, bool, bool& allow) {
                    ++asked;
                    allow = false;
                };
                g.OnRowDisjunctSelected = [&](QObject*, int) { ++asked; };
                c.change(g);
                EXPECT_EQ(asked, 0);
                int at = -1, count = 0;
                for (int r = 1; r < g.RowCount(); ++r)
                    if (g.IsSelected(1, r)) {
                        at = r;
                        ++count;
                    }
                EXPECT_EQ(count, 1);
                ASSERT_GE(at, 0);
                EXPECT_EQ(g.Cells(1, at), "r6");
                ASSERT_EQ(g.SelectedRowCount(), 1);
                EXPECT_EQ(g.SelectedRow(0), persistent ? g.RealRowIndex(at) : at);
            }
}

// A picked row (disjunct row selection with whole-row selection) shows the selection colour in
// every normal column, also its last shown one beside a hidden column.
TEST(GridDisjunctRows, APickedRowShowsTheSelectionInItsLastColumnBesideAHiddenOne) {
    for (bool hide : {false, true}) {
        SCOPED_TRACE(hide ? "a column hidden" : "all columns shown");
        QDialog dialog;
        auto* g = new TExStringGrid(&dialog);
        g->SetColCount(6);
        g->SetRowCount(6);
        g->SetFixedRows(1);
        g->SetFixedCols(1);
        g->SetDefaultColWidth(60);
        g->SetBounds(0, 0, 420, 200);
        dialog.resize(420, 200);
        g->MouseActions().SetDisjunctRowSelect(true);
        auto o = g->Options();
        o.include(plat::goRowSelect);
        g->SetOptions(o);
        g->SetSelectionColor(0x0000FF);
        dialog.show();
        QApplication::processEvents();
        if (hide) g->HideColumn(2);
        g->SetRowSelect(3, true);
        g->viewport()->repaint();
        const QImage img = g->viewport()->grab().toImage();
        const auto middle = [&](int c, int r) {
            const QRect q = g->CellRect(c, r).toQRect();
            return img.pixel(q.center()) & 0xFFFFFF;
        };
        const int last = g->ColCount() - 1;
        ASSERT_NE(middle(1, 3), middle(1, 4)) << "the picked row shows a colour of its own";
        for (int c = 1; c <= last; ++c) EXPECT_EQ(middle(c, 3), middle(1, 3)) << "column " << c;
    }
}

// Row marks (disabled, modified, picked) against a plain model: a random walk of row changes (hide,
// show, move one or a block, exchange, insert, remove, mark) on a grid whose rows carry an id in a
// cell. The model keeps each id's marks; after every step each shown row's marks are its id's, and
// the list of picked rows names exactly the picked rows that are shown.
namespace {

struct Marks {
    bool disabled = false, modified = false, picked = false;
};

struct Walk {
    TExStringGrid g;
    std::map<QString, Marks> model;
    bool persistent;
    int nextId = 0;
    std::string log;

    explicit Walk(bool Persistent) : persistent(Persistent) {
        g.SetColCount(3);
        g.SetRowCount(12);
        g.SetFixedRows(1);
        g.SetFixedCols(1);
        g.ShowModified().SetEnabled(true);
        g.MouseActions().SetDisjunctRowSelect(true);
        g.MouseActions().SetRowSelectPersistent(Persistent);
        auto o = g.Options();
        o.include(plat::goRowSelect);
        g.SetOptions(o);
        for (int r = 1; r < g.RowCount(); ++r) name(r);
    }
    void name(int r) {
        const QString id = QStringLiteral("id%1").arg(nextId++);
        g.SetCells(1, r, id);
        model[id] = {};
    }
    int dataRows() const { return g.RowCount() - 1; }

    void check(const char* when) {
        SCOPED_TRACE(when);
        std::set<int> listed;
        for (int r = 1; r < g.RowCount(); ++r) {
            const QString id = g.Cells(1, r);
            ASSERT_TRUE(model.count(id)) << "row " << r << " holds an unknown id " << id.toStdString() << "\n" << log;
            const Marks& m = model[id];
            EXPECT_EQ(!g.GetRowEnabled(r), m.disabled) << "disabled, row " << r << " " << id.toStdString() << "\n" << log;
            EXPECT_EQ(g.GetRowModified(r), m.modified) << "modified, row " << r << " " << id.toStdString() << "\n" << log;
            EXPECT_EQ(g.IsSelected(1, r), m.picked) << "picked, row " << r << " " << id.toStdString() << "\n" << log;
            if (m.picked) listed.insert(persistent ? g.RealRowIndex(r) : r);
        }
        std::set<int> got;
        for (int i = 0; i < g.SelectedRowCount(); ++i)
            if (!persistent || !g.IsHiddenRow(g.SelectedRow(i))) got.insert(g.SelectedRow(i));
        EXPECT_EQ(got, listed) << log;
    }

    void step(std::mt19937& rng) {
        const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        const int n = dataRows();
        switch (pick(0, 9)) {
            case 0:
            case 1: {  // mark a shown row
                const int r = pick(1, n);
                const QString id = g.Cells(1, r);
                const int which = pick(0, 2);
                const bool on = pick(0, 1) == 1;
                log += "mark " + std::to_string(which) + (on ? " on " : " off ") + std::to_string(r) + "\n";
                if (which == 0) {
                    g.SetRowEnabled(r, !on);
                    model[id].disabled = on;
                } else if (which == 1) {
                    g.SetRowModified(r, on);
                    model[id].modified = on;
                } else {
                    // A persistent selection is kept, and set, by stored row.
                    g.SetRowSelect(persistent ? g.RealRowIndex(r) : r, on);
                    model[id].picked = on;
                }
                break;
            }
            case 2:
                if (n > 3) {
                    const int r = pick(1, n);
                    log += "hide " + std::to_string(r) + "\n";
                    g.HideRow(r);
                }
                break;
            case 3:
                if (pick(0, 3) == 0) {
                    log += "unhide all\n";
                    g.UnHideRowsAll();
                }
                break;
            case 4: {
                const int a = pick(1, n), b = pick(1, n);
                log += "move " + std::to_string(a) + " " + std::to_string(b) + "\n";
                (void)g.MoveRow(a, b);
                break;
            }
            case 5: {
                const int count = pick(1, 3);
                if (n <= count + 1) break;
                const int from = pick(1, n - count + 1), to = pick(1, n);
                log += "move block " + std::to_string(from) + " " + std::to_string(to) + " " + std::to_string(count) + "\n";
                g.MoveRows(from, to, count);
                break;
            }
            case 6: {
                const int a = pick(1, n), b = pick(1, n);
                log += "swap " + std::to_string(a) + " " + std::to_string(b) + "\n";
                g.SwapRows(a, b);
                break;
            }
            case 7: {
                if (n > 20) break;
                const int r = pick(1, n);
                log += "insert " + std::to_string(r) + "\n";
                g.InsertRows(r, 1);
                name(r);
                break;
            }
            default: {
                if (n < 4) break;
                const int r = pick(1, n);
                log += "remove " + std::to_string(r) + "\n";
                model.erase(g.Cells(1, r));
                g.RemoveRows(r, 1);
                break;
            }
        }
    }
};

}  // namespace

// The walk above, seeded, with marks kept by shown row and by stored row.
TEST(GridRowMarks, RowMarksFollowTheirRowsThroughRandomRowChanges) {
    for (const bool persistent : {false, true})
        for (unsigned seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE(testing::Message() << (persistent ? "kept by stored row" : "kept by shown row") << ", seed "
                                            << seed);
            Walk w(persistent);
            std::mt19937 rng(seed);
            for (int i = 0; i < 60 && !testing::Test::HasFailure(); ++i) {
                w.step(rng);
                w.check("after the step");
            }
            if (testing::Test::HasFailure()) return;
            w.log += "unhide all\n";
            w.g.UnHideRowsAll();
            w.check("every row shown again");
            if (testing::Test::HasFailure()) return;
        }
}
