// Undo and redo of the string grid's changes: the stored texts on every road, a merged block edited
// through its shown cell, changes followed to their record through rows and columns that move,
// changes whose cell left the grid, and a random walk against a plain model of records.
#include "grid/ExGrid.h"

#include <QApplication>
#include <QClipboard>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>

// Texts in failure messages as text.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

void editing(TExStringGrid& g) {
    plat::TGridOptions o = g.Options();
    o.include(plat::goEditing);
    g.SetOptions(o);
}

// A grid of records: row 0 names the columns ("key", "name", "qty"), each further row is record r
// with key "k<r>", name "rec<r>" and quantity "<r>"; a spare column "x" follows.
void records(TExStringGrid& g, int Records) {
    g.SetColCount(5);
    g.SetRowCount(Records + 1);
    g.SetCells(1, 0, "key");
    g.SetCells(2, 0, "name");
    g.SetCells(3, 0, "qty");
    g.SetCells(4, 0, "x");
    for (int r = 1; r <= Records; ++r) {
        g.SetCells(1, r, QStringLiteral("k%1").arg(r));
        g.SetCells(2, r, QStringLiteral("rec%1").arg(r));
        g.SetCells(3, r, QString::number(r));
    }
    g.SetNormalRowCount(g.RowCount());
    editing(g);
}

// Each record's stored texts (name, qty, x; display hooks left out) by its key, hidden rows and columns included, wherever
// rows and columns went: columns are found by their names in row 0 (a column that went reads empty).
std::map<QString, QStringList> byKey(TExStringGrid& g) {
    std::map<QString, int> col;
    for (int c = 0; c < g.AllColCount(); ++c) col[g.GridCells(c, 0)] = c;
    std::map<QString, QStringList> out;
    for (int r = 1; r < g.TotalRowCount(); ++r) {
        auto text = [&](const char* name) {
            if (!col.count(name)) return QString();
            return g.IsHiddenRow(r) ? g.GetCellsEx(col[name], r) : g.GridCells(col[name], g.DisplRowIndex(r));
        };
        const QString key = text("key");
        if (key.isEmpty()) continue;
        out[key] = QStringList{text("name"), text("qty"), text("x")};
    }
    return out;
}

std::map<QString, QStringList> original(int Records) {
    std::map<QString, QStringList> out;
    for (int r = 1; r <= Records; ++r)
        out[QStringLiteral("k%1").arg(r)] = QStringList{QStringLiteral("rec%1").arg(r), QString::number(r), QString()};
    return out;
}

// An edit of a shown cell through the editor's road: remembered, then validated.
void edit(TExStringGrid& g, int DisplCol, int Row, const QString& Text) {
    EXPECT_TRUE(g.RememberOldCell(DisplCol, Row));
    g.SetEditing(true);
    g.ValidateCell(Text);
}

}  // namespace

// A column shown through a display hook ("5" shows as "5 kg"): each road records the stored text,
// so undo gives the cell back its stored text and redo the new one.
TEST(ExGridUndo, EveryRoadRecordsAndRestoresTheStoredText) {
    struct Road {
        const char* name;
        std::function<void(TExStringGrid&)> change;
        QStringList after;  // stored quantities of records 1..3 after the change
        int steps = 1;       // undo steps the change takes
    };
    const Road roads[] = {
        {"paste", [](TExStringGrid& g) { g.PasteText(3, 1, "7"); }, {"7", "2", "3"}},
        {"paste of two lines", [](TExStringGrid& g) { g.PasteText(3, 1, "7\r\n8"); }, {"7", "8", "3"}},
        {"cut",
         [](TExStringGrid& g) {
             g.SetSelection({3, 2, 3, 2});
             g.CutSelectionToClipboard();
         },
         {"1", "", "3"}},
        {"paste filling the selection",
         [](TExStringGrid& g) {
             QGuiApplication::clipboard()->setText("7");
             g.Navigation().SetAllowSmartClipboard(true);
             g.SetSelection({3, 1, 3, 3});
             g.PasteSelectionFromClipboard();
         },
         {"7", "7", "7"},
         2},  // the paste, then the fill
        {"edit", [](TExStringGrid& g) { edit(g, 3, 1, "7"); }, {"7", "2", "3"}},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        TExStringGrid g;
        records(g, 3);
        TExGridUndoRedo undo;
        g.SetUndoRedo(&undo);
        g.OnGetDisplText = [](QObject*, int c, int r, QString& v) {
            if (c == 3 && r > 0) v += " kg";
        };
        auto stored = [&] { return QStringList{g.GridCells(3, 1), g.GridCells(3, 2), g.GridCells(3, 3)}; };
        road.change(g);
        ASSERT_EQ(stored(), road.after);
        for (int i = 0; i < road.steps; ++i) undo.Undo();
        EXPECT_EQ(stored(), (QStringList{"1", "2", "3"}));
        EXPECT_EQ(g.Cells(3, 1), "1 kg");
        for (int i = 0; i < road.steps; ++i) undo.Redo();
        EXPECT_EQ(stored(), road.after);
    }
}

// The base column of a block hidden, the block is edited through the member that shows it: undo
// gives the block the text it showed, not the member's own text from before the merge.
TEST(ExGridUndo, EditOfAMergedBlockThroughItsShownCell) {
    TExStringGrid g;
    records(g, 3);
    TExGridUndoRedo undo;
    g.SetUndoRedo(&undo);
    g.SetCells(3, 1, "pre");  // the member's own text, kept under the block
    g.MergeCells(2, 1, 2, 1);
    g.SetCells(2, 1, "block");
    g.HideColumn(2);
    ASSERT_EQ(g.RealColIndex(2), 3);
    ASSERT_EQ(g.Cells(3, 1), "block");
    edit(g, 2, 1, "new");
    ASSERT_EQ(g.BaseGridCells(3, 1), "new");
    undo.Undo();
    EXPECT_EQ(g.BaseGridCells(3, 1), "block");
    EXPECT_EQ(g.GridCells(2, 1), "block");
    undo.Redo();
    EXPECT_EQ(g.BaseGridCells(3, 1), "new");
}

// A change names its record: whatever moves rows or columns between the change and its undo, the
// undo goes back into the record it changed, and redo into the same one.
TEST(ExGridUndo, UndoFollowsTheRecordThroughRowsAndColumnsThatMove) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> before;  // before the change
        std::function<void(TExStringGrid&)> between;  // between the change and the undo
        const char* gone = "";                        // the key of a record deleted between
    };
    const auto none = [](TExStringGrid&) {};
    const Case cases[] = {
        {"a row above hidden", none, [](TExStringGrid& g) { g.HideRow(1); }},
        {"its own row hidden", none, [](TExStringGrid& g) { g.HideRow(3); }},
        {"a row above shown again", [](TExStringGrid& g) { g.HideRow(1); }, [](TExStringGrid& g) { g.UnHideRowsAll(); }},
        {"sorted", none, [](TExStringGrid& g) { g.Sort(3, sdDescending); }},
        {"rows inserted above", none, [](TExStringGrid& g) { g.InsertRows(1, 2); }},
        {"a row above deleted", none, [](TExStringGrid& g) { g.RemoveRows(1, 1); }, "k1"},
        {"a row moved over it", none, [](TExStringGrid& g) { g.MoveRow(5, 1); }},
        {"its column hidden", none, [](TExStringGrid& g) { g.HideColumn(2); }},
        {"its column moved", none, [](TExStringGrid& g) { g.MoveColumn(2, 4); }},
        {"columns swapped", none, [](TExStringGrid& g) { g.SwapColumns(2, 3); }},
        {"a column inserted before it", none, [](TExStringGrid& g) { g.InsertCols(1, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        records(g, 6);
        TExGridUndoRedo undo;
        g.SetUndoRedo(&undo);
        c.before(g);
        const int row = g.DisplRowIndex(3);
        g.PasteText(2, row, "X");
        ASSERT_EQ(g.GetCellsEx(2, 3), "X");
        c.between(g);
        EXPECT_NO_THROW(undo.Undo());
        g.UnHideRowsAll();
        g.UnHideColumnsAll();
        auto expected = original(6);
        expected.erase(c.gone);
        EXPECT_EQ(byKey(g), expected);
        EXPECT_EQ(undo.Level(), 0);
        undo.Redo();
        auto changed = expected;
        changed["k3"][0] = "X";
        EXPECT_EQ(byKey(g), changed);
    }
}

// The undo event is the program's code and may move rows or columns before the change is written:
// the text still goes into the record and the column the change was made in.
TEST(ExGridUndo, AnEventThatMovesRowsOrColumnsFirst) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> act;
    };
    const Case cases[] = {
        {"sorts the rows", [](TExStringGrid& g) { g.Sort(3, sdDescending); }},
        {"hides the row", [](TExStringGrid& g) { g.HideRow(3); }},
        {"moves the column", [](TExStringGrid& g) { g.MoveColumn(2, 4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        records(g, 6);
        TExGridUndoRedo undo;
        g.SetUndoRedo(&undo);
        g.PasteText(2, 3, "X");
        int events = 0;
        undo.OnUndo = [&](QObject*, TBaseGrid*, int, int, const QString& present, const QString& restored) {
            EXPECT_EQ(present, "X");
            EXPECT_EQ(restored, "rec3");
            if (events++ == 0) c.act(g);
        };
        undo.Undo();
        EXPECT_EQ(events, 1);
        g.UnHideRowsAll();
        EXPECT_EQ(byKey(g), original(6));
    }
}

// A change whose cell left the grid (its row deleted, its column removed, or its column the last
// one and hidden) is passed over, its record restored where it still stands; the walk goes on to
// the changes before it, and no other record is written.
TEST(ExGridUndo, AChangeWhoseCellLeftIsPassedOver) {
    struct Case {
        const char* name;
        int row;  // of the second change, in column "x" (4, the last)
        std::function<void(TExStringGrid&)> leave;
        std::function<void(std::map<QString, QStringList>&)> expect;  // from the records as they were
    };
    const Case cases[] = {
        {"its row deleted", 3, [](TExStringGrid& g) { g.RemoveRows(3, 1); },
         [](std::map<QString, QStringList>& m) { m.erase("k3"); }},
        {"its row, the last, deleted", 6, [](TExStringGrid& g) { g.RemoveRows(6, 1); },
         [](std::map<QString, QStringList>& m) { m.erase("k6"); }},
        {"its column removed", 3, [](TExStringGrid& g) { g.RemoveCols(4, 1); },
         [](std::map<QString, QStringList>& m) { m["k3"][2].clear(); }},
        {"its column, the last, hidden", 3, [](TExStringGrid& g) { g.HideColumn(4); },
         [](std::map<QString, QStringList>&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExStringGrid g;
        records(g, 6);
        g.SetCells(4, c.row, "old");
        auto expected = byKey(g);
        c.expect(expected);
        TExGridUndoRedo undo;
        g.SetUndoRedo(&undo);
        g.PasteText(2, 1, "A");
        g.PasteText(4, c.row, "X");
        c.leave(g);
        EXPECT_NO_THROW(undo.Undo());
        EXPECT_EQ(undo.Level(), 3);
        EXPECT_NO_THROW(undo.Undo());
        EXPECT_EQ(undo.Level(), 0);
        g.UnHideColumnsAll();
        EXPECT_EQ(byKey(g), expected);
        // Redo walks the same way forward.
        EXPECT_NO_THROW(undo.Redo());
        EXPECT_NO_THROW(undo.Redo());
        EXPECT_EQ(undo.Level(), undo.Items().Count());
        EXPECT_EQ(g.GridCells(2, 1), "A");
    }
}

// Edits, pastes, cuts, hidden and shown rows, sorts, undos and redos at random, against a plain
// model: records by key with their texts, and the undo list as the component keeps it.
TEST(ExGridUndo, RandomStepsAgainstAModelOfRecords) {
    constexpr int kRecords = 12, kSteps = 1500;
    struct Change {
        bool start = false, stop = false;
        QString key;
        int field = 0;  // 0 name, 1 qty
        QString before, after;
    };
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rnd(seed);
        auto pick = [&](int n) { return int(rnd() % unsigned(n)); };
        TExStringGrid g;
        records(g, kRecords);
        TExGridUndoRedo undo;
        g.SetUndoRedo(&undo);
        // Quantities show with their unit: what undo keeps must be the stored text.
        g.OnGetDisplText = [](QObject*, int c, int r, QString& v) {
            if (c == 3 && r > 0) v += " kg";
        };
        std::map<QString, QStringList> model = original(kRecords);
        std::vector<Change> items;
        int level = 0;
        const QStringList words{"a", "b", "", "12", "7"};

        // The record and field at a shown cell of the name or quantity column.
        auto keyAt = [&](int row) { return g.GridCells(1, row); };
        auto record = [&](int col, int row, const QString& text) {
            const QString key = keyAt(row);
            QString& cell = model[key][col - 2];
            if (cell == text) return;
            items.push_back({false, false, key, col - 2, cell, text});
            level = int(items.size());
            cell = text;
        };
        auto marker = [&](bool start) {
            Change m;
            m.start = start;
            m.stop = !start;
            items.push_back(m);
            level = int(items.size());
        };
        auto apply = [&](const Change& m, bool back) { model[m.key][m.field] = back ? m.before : m.after; };
        auto modelUndo = [&] {
            if (level <= 0) return;
            if (items[size_t(level - 1)].stop) {
                --level;
                while (level > 0 && !items[size_t(level - 1)].start) apply(items[size_t(--level)], true);
                if (level > 0) --level;
                return;
            }
            apply(items[size_t(--level)], true);
        };
        auto modelRedo = [&] {
            if (level >= int(items.size())) return;
            const int i = level++;
            if (items[size_t(i)].start) {
                ++level;
                while (level <= int(items.size()) && !items[size_t(level - 1)].stop) apply(items[size_t(level++ - 1)], false);
                level = std::min(level, int(items.size()));
                return;
            }
            apply(items[size_t(i)], false);
        };
        auto shownRow = [&] { return 1 + pick(g.RowCount() - 1); };

        for (int step = 0; step < kSteps; ++step) {
            const int op = pick(100);
            if (g.RowCount() < 2) g.UnHideRowsAll();
            if (op < 20) {  // an edit
                const int col = 2 + pick(2), row = shownRow();
                const QString text = words[pick(int(words.size()))];
                record(col, row, text);
                edit(g, col, row, text);
            } else if (op < 38) {  // a paste of one or two lines of one or two fields
                const int col = 2 + pick(2), row = shownRow();
                const int cols = 1 + pick(4 - col), lines = 1 + pick(std::min(2, g.RowCount() - row));
                QString text;
                marker(true);
                for (int l = 0; l < lines; ++l) {
                    if (l) text += "\r\n";
                    for (int f = 0; f < cols; ++f) {
                        const QString w = words[pick(int(words.size()))] + QString::number(step);
                        if (f) text += "\t";
                        text += w;
                        record(col + f, row + l, w);
                    }
                }
                marker(false);
                g.PasteText(col, row, text);
            } else if (op < 48) {  // a cut of a block
                const int col = 2 + pick(2), row = shownRow();
                const int right = col + pick(4 - col), bottom = row + pick(std::min(2, g.RowCount() - row));
                marker(true);
                for (int c = col; c <= right; ++c)
                    for (int r = row; r <= bottom; ++r) record(c, r, QString());
                marker(false);
                g.SetSelection({col, row, right, bottom});
                g.CutSelectionToClipboard();
            } else if (op < 58) {  // a row hidden
                if (g.RowCount() > 3) g.HideRow(g.RealRowIndex(shownRow()));
            } else if (op < 63) {
                g.UnHideRowsAll();
            } else if (op < 70) {
                g.Sort(2 + pick(2), pick(2) ? sdAscending : sdDescending);
            } else if (op < 88) {
                modelUndo();
                undo.Undo();
            } else {
                modelRedo();
                undo.Redo();
            }
            ASSERT_EQ(undo.Level(), level) << "step " << step << " op " << op;
            ASSERT_EQ(byKey(g), model) << "step " << step << " op " << op;
        }
    }
}
