#pragma once
// A plain reference model of string grids' contents (a table of texts over the stored rows and the
// real columns, with the hidden rows and columns marked, each stored row known by a number of its
// own) and the operations that change the grids and the model alike: column and row insertion,
// removal, moves and swaps, hiding and showing, merging, clearing, sorting by a column and by sort
// keys, block moves, the clipboard's copies, cuts and pastes in each of its forms, filter levels
// stacked and removed, saves reloaded through every file format of the grid, and drag and drop of
// cells, whole rows, columns and files inside a grid and between two, and the undo history's undo
// and redo of what the pastes and cuts changed, wherever the records and columns went since, and
// columns and rows sized by their borders. The program's handlers change the rows, columns and cells
// of either grid in the middle of drags, pastes (the cell's and the cells' change handlers), undos
// and redos, and at the end of a sizing. The
// model test and its fuzz targets drive the same operations from different sources of choices and
// compare every cell of every record, the sort keys, the undo history's length and level and the
// selection a step sets after each step.
#include "controls/sgdd.h"
#include "grid/ExGrid.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace gridmodel {

// A new grid's column width and row height; new columns and rows take them.
constexpr int kColWidth = 64, kRowHeight = 24;

struct Model {
    std::vector<std::vector<QString>> rows;  // stored rows in order, each with every real column
    std::vector<bool> hiddenRow;             // by stored row
    std::vector<bool> hiddenCol;             // by real column
    std::vector<int> filterLevel;            // by stored row: the filter level that hid it, else -1
    std::vector<int> id;                     // by stored row: its record's own number
    std::vector<int> height;                 // by stored row: its height, kept while it is hidden
    std::vector<int> width;                  // by real column: its width, kept while it is hidden
    int levels = 0;                          // filter levels applied and not removed
    int nextId = 0;
    int sortColumn = -1;                     // the sort column (real), -1 none
    std::vector<uint32_t> keys;              // the sort keys: real column, bit 31 descending
    std::optional<plat::TGridRect> selection;  // the selection, when the last step set it
    // Grouping: the real column taken out (-1 none) with its width, the column that holds the
    // headers' values, the node rows (by record number: span in stored rows, contracted) and
    // summary rows, and the texts of the column that rows hidden at the grouping had, which they
    // get back. The taken-out column comes back after the column that stood before it (its place
    // follows that column); the node and summary marks and the headers' values stay in their
    // columns through every change of the columns.
    int groupCol = -1, groupWidth = 0, valueCol = -1;
    struct Node {
        int span = 0;
        bool contracted = false;
    };
    std::map<int, Node> nodes;
    std::set<int> summaries;
    std::map<int, QString> kept;
    // The undo history: a change of a record's cell (by its number and real column, which follows
    // its column), or a sequence's start or stop mark; the level is the count of items in force.
    struct Change {
        bool start = false, stop = false;
        int id = -1, col = -1;
        QString old, now;
    };
    std::vector<Change> undo;
    int undoLevel = 0;

    int Cols() const { return int(hiddenCol.size()); }
    int Rows() const { return int(rows.size()); }
    std::vector<int> Shown(const std::vector<bool>& Hidden) const {
        std::vector<int> out;
        for (int i = 0; i < int(Hidden.size()); ++i)
            if (!Hidden[size_t(i)]) out.push_back(i);
        return out;
    }
    std::vector<int> ShownRows() const { return Shown(hiddenRow); }
    std::vector<int> ShownCols() const { return Shown(hiddenCol); }
    // The stored row of a record's number; -1 when it went.
    int StoredOf(int Id) const {
        const auto it = std::find(id.begin(), id.end(), Id);
        return it == id.end() ? -1 : int(it - id.begin());
    }

    // N empty shown records at stored place At.
    void InsertRecords(int At, int N) {
        rows.insert(rows.begin() + At, size_t(N), std::vector<QString>(size_t(Cols())));
        hiddenRow.insert(hiddenRow.begin() + At, size_t(N), false);
        filterLevel.insert(filterLevel.begin() + At, size_t(N), -1);
        height.insert(height.begin() + At, size_t(N), kRowHeight);
        for (int i = 0; i < N; ++i) id.insert(id.begin() + At + i, nextId++);
    }
    void EraseRecord(int At) {
        nodes.erase(id[size_t(At)]);
        summaries.erase(id[size_t(At)]);
        kept.erase(id[size_t(At)]);
        rows.erase(rows.begin() + At);
        hiddenRow.erase(hiddenRow.begin() + At);
        filterLevel.erase(filterLevel.begin() + At);
        height.erase(height.begin() + At);
        id.erase(id.begin() + At);
    }
    // N empty shown columns after every real column.
    void AppendCols(int N) {
        for (auto& row : rows) row.resize(row.size() + size_t(N));
        hiddenCol.resize(hiddenCol.size() + size_t(N), false);
        width.resize(width.size() + size_t(N), kColWidth);
    }
    // Lists of real columns followed through every change of the columns while a step runs.
    std::vector<std::vector<int>*> watchedCols;
    // The sort column and keys, and the watched columns, through a change of the real columns (F
    // gives -1 for one that went).
    template <class F>
    void RemapCols(F f) {
        for (std::vector<int>* list : watchedCols)
            for (int& c : *list)
                if (c >= 0) c = f(c);
        if (sortColumn >= 0) sortColumn = f(sortColumn);
        for (Change& ch : undo)
            if (ch.col >= 0) ch.col = f(ch.col);
        std::vector<uint32_t> k;
        for (const uint32_t e : keys)
            if (const int to = f(int(e & 0x7FFFFFFFu)); to >= 0) k.push_back((e & 0x80000000u) | uint32_t(to));
        keys = std::move(k);
    }
    QString KeysText() const {
        QStringList parts;
        for (const uint32_t e : keys) parts << ((e & 0x80000000u) ? u'd' : u'u') + QString::number(e & 0x7FFFFFFFu);
        return parts.join(u';');
    }
};

// Chooses a number below N (N > 0).
using Pick = std::function<int(int N)>;

class Runner {
public:
    static constexpr int kMaxCols = 9, kMaxRows = 10;

    // Files: reloads go through the file formats too (slower: each writes a file), not only
    // through the in-memory streams. A second grid takes part in the drags and copies between two;
    // drags run only on grids shown with room for every cell.
    explicit Runner(TExStringGrid& Grid, bool Files) : files(Files) { sides.push_back({&Grid, {}}); }
    Runner(TExStringGrid& Grid, TExStringGrid& Other, bool Files) : files(Files) {
        sides.push_back({&Grid, {}});
        sides.push_back({&Other, {}});
    }

    // Each grid and its model of random texts, nothing hidden: the first one Cols x Rows.
    void Reset(const Pick& P, int Cols, int Rows) {
        for (size_t i = 0; i < sides.size(); ++i) {
            if (i > 0) {
                Cols = 1 + P(6);
                Rows = 1 + P(7);
            }
            reset(sides[i], P, Cols, Rows);
        }
    }

    // Every N-th step from now on groups, sub-groups or changes the grouping (0: the steps are all
    // chosen alike), so that the other steps run on grouped grids far more often.
    void GroupEvery(int N) {
        groupEvery = N;
        stepsMade = 0;
    }

    // One operation; its description, for the message of a failure ("" when none was made).
    std::string Step(const Pick& P) {
        const size_t which = sides.size() > 1 ? size_t(P(2)) : 0;
        Side& s = sides[which];
        // The selection forms below act on cells: whole rows are selected only for a drag of them.
        trouble.clear();
        for (Side& x : sides) {
            x.m.selection.reset();
            setOption(*x.g, plat::goRowSelect, false);
            setOption(*x.g, plat::goRangeSelect, true);
        }
        groupingNext = groupEvery > 0 && ++stepsMade % groupEvery == 0;
        const std::string done = step(s, P);
        for (Side& x : sides) takeChanges(x);
        return done.empty() || sides.size() == 1 ? done : "g" + std::to_string(which) + ":" + done;
    }

    // The first difference between grids and models, or what went otherwise than the model says in
    // the last step; empty when they agree.
    std::string Compare() const {
        if (!trouble.empty()) return trouble;
        for (size_t i = 0; i < sides.size(); ++i) {
            const std::string diff = compare(sides[i]);
            if (!diff.empty()) return sides.size() == 1 ? diff : "grid " + std::to_string(i) + ": " + diff;
        }
        return {};
    }

    const Model& model(size_t Side = 0) const { return sides[Side].m; }
    // Every cell of every record, the grid's and the model's side by side, for a failure's message.
    std::string Dump() const {
        std::string out;
        for (size_t i = 0; i < sides.size(); ++i) {
            const Side& S = sides[i];
            out += "grid " + std::to_string(i) + "\n";
            for (int r = 0; r < S.m.Rows(); ++r) {
                out += S.m.hiddenRow[size_t(r)] ? "h " : "  ";
                for (int c = 0; c < S.m.Cols(); ++c)
                    out += (r < S.g->TotalRowCount() && c < S.g->TotalColCount() ? S.g->GetCellsEx(c, r).toStdString() : "?") + "/" +
                           S.m.rows[size_t(r)][size_t(c)].toStdString() + (S.m.hiddenCol[size_t(c)] ? "(h) " : " ");
                out += "\n";
            }
        }
        return out;
    }

private:
    struct Side {
        TExStringGrid* g;
        Model m;
    };
    std::vector<Side> sides;
    const bool files;
    QTemporaryDir dir;
    int texts = 0;
    std::string trouble;  // what went otherwise than the model says in the step
    int groupEvery = 0, stepsMade = 0;
    bool groupingNext = false;  // the next step groups (GroupEvery)

    // A step that went otherwise than the model says: the comparison reports it.
    std::string fault(const std::string& What, const char* Why) {
        trouble = Why;
        return What;
    }

    static std::string desc(const char* Name, int A, int B) {
        return std::string(Name) + "(" + std::to_string(A) + "," + std::to_string(B) + ") ";
    }
    // A text no other cell holds, or an empty one now and then.
    QString text(const Pick& P) { return P(5) == 0 ? QString() : QStringLiteral("t%1").arg(++texts); }
    // A shown row's cell through the grid's own write, hidden rows' into the model only before the
    // grid has any: Reset fills with nothing hidden.
    static void set(Side& S, int RealCol, int RealRow, const QString& Text) {
        S.g->SetCells(RealCol, S.g->DisplRowIndex(RealRow), Text);
        S.m.rows[size_t(RealRow)][size_t(RealCol)] = Text;
    }
    template <class V>
    static void moveItem(V& Items, int From, int To) {
        typename V::value_type item = std::move(Items[size_t(From)]);  // a value, not vector<bool>'s proxy
        Items.erase(Items.begin() + From);
        Items.insert(Items.begin() + To, std::move(item));
    }
    // Columns put in on the model: the group's column and its headers' values move with them.
    static void insertCols(Model& m, int At, int N) {
        const std::map<int, QString> values = takeValues(m);
        if (m.groupCol > At) m.groupCol += N;
        for (auto& row : m.rows) row.insert(row.begin() + At, size_t(N), QString());
        m.hiddenCol.insert(m.hiddenCol.begin() + At, size_t(N), false);
        m.width.insert(m.width.begin() + At, size_t(N), kColWidth);
        m.RemapCols([At, N](int c) { return c >= At ? c + N : c; });
        putValues(m, values);
    }
    static void eraseCols(Model& m, int At, int N) {
        for (auto& row : m.rows) row.erase(row.begin() + At, row.begin() + At + N);
        m.hiddenCol.erase(m.hiddenCol.begin() + At, m.hiddenCol.begin() + At + N);
        m.width.erase(m.width.begin() + At, m.width.begin() + At + N);
        m.RemapCols([At, N](int c) { return c >= At + N ? c - N : c >= At ? -1 : c; });
    }
    static void setOption(TExStringGrid& g, plat::TGridOption o, bool on) {
        plat::TGridOptions options = g.Options();
        if (options.contains(o) == on) return;
        on ? options.include(o) : options.exclude(o);
        g.SetOptions(options);
    }

    void reset(Side& S, const Pick& P, int Cols, int Rows) {
        TExStringGrid& g = *S.g;
        while (g.FilterLevel() > 0) g.RemoveLastFilter();
        g.OnCustomFilter = nullptr;
        g.OnOleDrop = nullptr;
        // A grouping a former run left: its rows and nodes go with the rows below.
        g.UnGroup();
        g.RemoveAllNodes();
        g.UnHideRowsAll();
        g.UnHideColumnsAll();
        g.SetFixedRows(0);
        g.SetFixedCols(0);
        // Sizes and the scroll position a former run left would make where its presses land, and so
        // what a run does, hang on the runs before it.
        g.SetDefaultColWidth(kColWidth);
        g.SetDefaultRowHeight(kRowHeight);
        g.SetColCount(Cols);
        g.SetRowCount(Rows);
        g.ClearAll();
        g.SetTopRow(0);
        g.SetLeftCol(0);
        setOption(g, plat::goEditing, true);
        setOption(g, plat::goRowSelect, false);
        setOption(g, plat::goRangeSelect, true);
        g.SetDelimiter(u',');
        g.SortSettings().SetAutoFormat(false);
        g.SortSettings().SetFull(true);
        g.SortSettings().SetDirection(sdAscending);
        g.SortSettings().Remove();
        g.SortSettings().SetAutoSortForGrouping(true);
        g.Grouping().SetSummary(false);
        g.Navigation().SetAllowFmtClipboard(false);
        g.Navigation().SetAllowRTFClipboard(false);
        TDragDropSettings& dd = g.DragDropSettings();
        dd.SetOleDropTarget(true);
        dd.SetOleDropSource(true);
        dd.SetShowCells(false);
        g.OnOleDragStart = nullptr;
        if (!g.UndoRedo()) g.SetUndoRedo(new TExGridUndoRedo(&g));
        g.UndoRedo()->OnUndo = nullptr;
        g.UndoRedo()->OnRedo = nullptr;
        S.m = Model();
        Model& m = S.m;
        m.hiddenCol.assign(size_t(Cols), false);
        m.width.assign(size_t(Cols), kColWidth);
        m.InsertRecords(0, Rows);
        for (int r = 0; r < Rows; ++r)
            for (int c = 0; c < Cols; ++c) set(S, c, r, text(P));
        g.UndoRedo()->Reset();
    }

    // One operation on a grid; after it the grouped grids' headers span their rows by place.
    std::string step(Side& S, const Pick& P) {
        const std::string done = operation(S, P);
        for (Side& x : sides) spanByPlace(x.m);
        return done;
    }
    std::string operation(Side& S, const Pick& P) {
        TExStringGrid& g = *S.g;
        Model& m = S.m;
        const int total = m.Cols(), rows = m.Rows();
        const std::vector<int> sr = m.ShownRows(), sc = m.ShownCols();
        const int shownCols = int(sc.size()), shownRows = int(sr.size());
        // Only the step itself: the steps its handlers make inside it are chosen as ever.
        const bool groupingStep = std::exchange(groupingNext, false);
        const int kase = groupingStep ? 36 : P(files ? 43 : 38);
        // A grouped grid keeps its node rows in column 0 and its group's column out: the merge of
        // columns, the rich text copy, and the steps that need a header row or column (which the
        // grouping would take for a group's row) wait for the ungrouping.
        static const std::set<int> ungroupedOnly{12, 24, 29, 33, 34};
        if (m.groupCol >= 0 && ungroupedOnly.count(kase)) return "";
        switch (kase) {
        case 0: {
            const int at = P(total + 1), n = 1 + P(2);
            if (total + n > kMaxCols) return "";
            g.InsertCols(at, n);
            insertCols(m, at, n);
            return desc("InsertCols", at, n);
        }
        case 1: {
            const int at = P(total), n = std::min(1 + P(2), total - at);
            int shownLeft = 0;
            for (const int c : sc) shownLeft += c < at || c >= at + n;
            if (shownLeft == 0) return "";
            g.RemoveCols(at, n);
            const std::map<int, QString> values = takeValues(m);
            if (m.groupCol > at) m.groupCol = std::max(at, m.groupCol - n);
            eraseCols(m, at, n);
            putValues(m, values);
            return desc("RemoveCols", at, n);
        }
        case 2: {
            const int from = P(shownCols), to = P(shownCols);
            if (from == to) return "";
            g.MoveColumn(from, to);
            const std::map<int, QString> values = takeValues(m);
            moveColumn(m, sc[size_t(from)], sc[size_t(to)]);
            putValues(m, values);
            return desc("MoveColumn", from, to);
        }
        case 3: {
            const int a = P(shownCols), b = P(shownCols);
            if (a == b) return "";
            g.SwapColumns(a, b);
            const int ra = sc[size_t(a)], rb = sc[size_t(b)];
            const std::map<int, QString> values = takeValues(m);
            if (m.groupCol > 0) m.groupCol = (m.groupCol - 1 == ra ? rb : m.groupCol - 1 == rb ? ra : m.groupCol - 1) + 1;
            for (auto& row : m.rows) std::swap(row[size_t(ra)], row[size_t(rb)]);
            std::swap(m.width[size_t(ra)], m.width[size_t(rb)]);
            m.RemapCols([ra, rb](int c) { return c == ra ? rb : c == rb ? ra : c; });
            putValues(m, values);
            return desc("SwapColumns", a, b);
        }
        case 4: {
            const int at = P(shownRows + 1), n = 1 + P(2);
            if (rows + n > kMaxRows) return "";
            g.InsertRows(at, n);
            m.InsertRecords(at < shownRows ? sr[size_t(at)] : rows, n);
            return desc("InsertRows", at, n);
        }
        case 5: {
            const int at = P(shownRows), n = std::min(1 + P(2), shownRows - at);
            if (shownRows - n < 1) return "";
            g.RemoveRows(at, n);
            for (int i = n - 1; i >= 0; --i) m.EraseRecord(sr[size_t(at + i)]);
            return desc("RemoveRows", at, n);
        }
        case 6: {
            const int from = P(shownRows), to = P(shownRows);
            if (from == to) return "";
            g.MoveRow(from, to);
            // The record lands right after the one shown at `to` when it moves down, right before
            // it when it moves up; hidden records stay between the records they stood between.
            moveRecords(m, {sr[size_t(from)]}, sr[size_t(to)], to > from);
            return desc("MoveRow", from, to);
        }
        case 7: {
            const int a = P(shownRows), b = P(shownRows);
            if (a == b) return "";
            g.SwapRows(a, b);
            // The records change places: their cells and their numbers.
            std::swap(m.rows[size_t(sr[size_t(a)])], m.rows[size_t(sr[size_t(b)])]);
            std::swap(m.id[size_t(sr[size_t(a)])], m.id[size_t(sr[size_t(b)])]);
            std::swap(m.height[size_t(sr[size_t(a)])], m.height[size_t(sr[size_t(b)])]);
            return desc("SwapRows", a, b);
        }
        case 8: {
            const int from = P(rows), to = std::min(rows - 1, from + P(3));
            int staying = 0;
            for (const int r : sr) staying += r < from || r > to;
            if (staying == 0) return "";
            g.HideRows(from, to);
            for (int r = from; r <= to; ++r) m.hiddenRow[size_t(r)] = true;
            return desc("HideRows", from, to);
        }
        case 9: {
            if (P(4) == 0) {
                g.UnHideRowsAll();
                m.hiddenRow.assign(m.hiddenRow.size(), false);
                m.filterLevel.assign(m.filterLevel.size(), -1);
                return "UnHideRowsAll";
            }
            const int r = P(rows);
            if (!m.hiddenRow[size_t(r)]) return "";
            if (P(3) == 0) {
                // A range of stored rows from a hidden one: every hidden row in it comes back.
                const int to = std::min(rows - 1, r + P(4));
                g.UnHideRows(r, to);
                for (int i = r; i <= to; ++i) {
                    m.hiddenRow[size_t(i)] = false;
                    m.filterLevel[size_t(i)] = -1;
                }
                return desc("UnHideRows", r, to);
            }
            g.UnHideRow(r);
            m.hiddenRow[size_t(r)] = false;
            m.filterLevel[size_t(r)] = -1;
            return desc("UnHideRow", r, 0);
        }
        case 10: {
            const int c = P(total);
            if (P(3) == 0) {
                // A range of real columns: the shown ones go, while another stays shown.
                const int to = std::min(total - 1, c + P(3));
                g.HideColumns(c, to);
                int left = shownCols;
                for (int i = c; i <= to; ++i)
                    if (!m.hiddenCol[size_t(i)] && left >= 2) {
                        m.hiddenCol[size_t(i)] = true;
                        --left;
                    }
                return desc("HideColumns", c, to);
            }
            if (m.hiddenCol[size_t(c)] || shownCols < 2) return "";
            g.HideColumn(c);
            m.hiddenCol[size_t(c)] = true;
            return desc("HideColumn", c, 0);
        }
        case 11: {
            if (P(4) == 0) {
                g.UnHideColumnsAll();
                m.hiddenCol.assign(m.hiddenCol.size(), false);
                return "UnHideColumnsAll";
            }
            const int c = P(total);
            if (P(3) == 0) {
                const int to = std::min(total - 1, c + P(3));
                g.UnHideColumns(c, to);
                for (int i = c; i <= to; ++i) m.hiddenCol[size_t(i)] = false;
                return desc("UnHideColumns", c, to);
            }
            if (!m.hiddenCol[size_t(c)]) return "";
            g.UnHideColumn(c);
            m.hiddenCol[size_t(c)] = false;
            return desc("UnHideColumn", c, 0);
        }
        case 12: {
            const int c1 = P(total), c2 = P(total);
            if (c1 == c2 || (!m.hiddenCol[size_t(c2)] && shownCols < 2)) return "";
            g.MergeCols(c1, c2, "+");
            for (auto& row : m.rows) row[size_t(c1)] = row[size_t(c1)] + u'+' + row[size_t(c2)];
            eraseCols(m, c2, 1);
            return desc("MergeCols", c1, c2);
        }
        case 13: {
            const int c1 = P(total), c2 = std::min(total - 1, c1 + P(3));
            const int r1 = P(shownRows), r2 = std::min(shownRows - 1, r1 + P(3));
            g.ClearRect(c1, r1, c2, r2);
            for (int r = r1; r <= r2; ++r) {
                for (int c = c1; c <= c2; ++c) m.rows[size_t(sr[size_t(r)])][size_t(c)].clear();
                // Column 0's cells carry the node and summary marks: clearing them clears those.
                if (c1 == 0) clearMarks(m, sr[size_t(r)]);
            }
            return desc("ClearRect", c1, r1) + desc("-", c2, r2);
        }
        case 14: {
            if (shownRows < 2) return "";
            // Column 0 with every column to its right breaking ties (hidden ones too): rows that
            // still tie are equal, so any order of them is the same grid.
            g.SortSettings().SetDirection(sdAscending);
            sortShown(S, sr, [](const std::vector<QString>& a, const std::vector<QString>& b) { return a < b; },
                      [&g] { g.SortByColumn(0); });
            m.sortColumn = 0;
            m.keys.clear();
            return "Sort";
        }
        case 15: return paste(S, P, shownCols, shownRows, sc, sr);
        case 16: return pasteWithHandler(S, P, shownCols, shownRows);
        case 17: return copyAndPasteRecords(S, P, shownCols, shownRows, sc, sr);
        case 18: {
            // A filter level: the handler fails a random set of shown rows, one always stays. The
            // node and summary rows are not asked and stay.
            std::vector<bool> fail(static_cast<size_t>(shownRows));
            int staying = 0;
            for (int i = 0; i < shownRows; ++i) {
                const int id = m.id[size_t(sr[size_t(i)])];
                const bool asked = !m.nodes.count(id) && !m.summaries.count(id);
                staying += !(fail[size_t(i)] = P(3) == 0 && asked);
            }
            if (staying == 0) fail[size_t(P(shownRows))] = false;
            g.OnCustomFilter = [fail](QObject*, int32_t Row, bool& Accept) {
                Accept = Row < 0 || Row >= int(fail.size()) || !fail[size_t(Row)];
            };
            g.ApplyFilter();
            g.OnCustomFilter = nullptr;
            for (int i = 0; i < shownRows; ++i)
                if (fail[size_t(i)]) {
                    m.hiddenRow[size_t(sr[size_t(i)])] = true;
                    m.filterLevel[size_t(sr[size_t(i)])] = m.levels;
                }
            ++m.levels;
            return "ApplyFilter";
        }
        case 19: {
            if (m.levels == 0) return "";
            g.RemoveLastFilter();
            --m.levels;
            for (int r = 0; r < rows; ++r)
                if (m.filterLevel[size_t(r)] == m.levels) {
                    m.hiddenRow[size_t(r)] = false;
                    m.filterLevel[size_t(r)] = -1;
                }
            return "RemoveLastFilter";
        }
        case 20: {
            // From a shown row: the next shown rows of the display go, as many as the range is long.
            const int from = P(rows), span = 1 + P(3);
            if (m.hiddenRow[size_t(from)]) return "";
            const int d = int(std::lower_bound(sr.begin(), sr.end(), from) - sr.begin());
            const int n = std::min(span, shownRows - d);
            if (shownRows - n < 1) return "";
            g.HideRowsEx(from, from + span - 1);
            for (int i = d; i < d + n; ++i) m.hiddenRow[size_t(sr[size_t(i)])] = true;
            return desc("HideRowsEx", from, from + span - 1);
        }
        case 21: {
            // A block of shown rows moved before another shown row (or to the end).
            const int from = P(shownRows), count = 1 + P(std::min(3, shownRows - from)), to = P(shownRows + 1);
            if (count >= shownRows || to == from) return "";
            g.MoveRows(from, to, count);
            // The block goes right before the shown record it lands on (after every record at the
            // end); hidden records among it stay where the block was.
            std::vector<int> block(sr.begin() + from, sr.begin() + from + count), rest = sr;
            rest.erase(rest.begin() + from, rest.begin() + from + count);
            const int target = std::min(to > from + count ? to - count : to, int(rest.size()));
            moveRecords(m, block, target < int(rest.size()) ? rest[size_t(target)] : -1, false);
            return desc("MoveRows", from, to) + desc("count", count, 0);
        }
        case 22: return indexedSort(S, P, sr);
        case 23: return copyAndPaste(S, P, shownCols, shownRows, sc, sr);
        case 24: return richTextCopy(S, P, shownCols, shownRows, sc, sr);
        case 25: return wholeGridCopy(S, P);
        case 26:
        case 27:
        case 28: return drag(S, P);
        case 29: return headerDrag(S, P);
        case 30: return fileDrop(S, P);
        case 31: return undoRedo(S, P, true);
        case 32: return undoRedo(S, P, false);
        case 33: return sizing(S, P, true);
        case 34: return sizing(S, P, false);
        case 35: {
            // A size set in code: a real column's width (a hidden one keeps it for its showing), or
            // a shown row's height.
            if (P(2)) {
                const int c = P(total), w = 8 + P(60);
                g.SetAllColWidths(c, w);
                m.width[size_t(c)] = w;
                return desc("SetColWidth", c, w);
            }
            const int r = P(shownRows), h = 8 + P(40);
            g.SetRowHeights(r, h);
            m.height[size_t(sr[size_t(r)])] = h;
            return desc("SetRowHeight", r, h);
        }
        case 36: return grouping(S, P);
        default: return reload(S, P, sc, sr);
        }
    }

    // A stored row's height: a shown row's on screen, a hidden one's kept with its record; -1 when
    // the grid keeps none.
    static int storedHeight(TExStringGrid& g, int Stored) {
        if (!g.IsHiddenRow(Stored)) return g.RowHeights(g.DisplRowIndex(Stored));
        TGridItems& items = g.GridItems();
        for (int i = 0; i < items.Count(); ++i)
            if (items.Items(i).RealIdx == Stored) return items.Items(i).Height;
        return -1;
    }

    // The first difference between a grid and a model in their sizes, hidden flags and cells.
    static std::string compareCells(const TExStringGrid& g, const Model& m) {
        if (g.TotalColCount() != m.Cols() || g.TotalRowCount() != m.Rows())
            return "size " + std::to_string(g.TotalColCount()) + "x" + std::to_string(g.TotalRowCount()) +
                   ", model " + std::to_string(m.Cols()) + "x" + std::to_string(m.Rows());
        for (int c = 0; c < m.Cols(); ++c) {
            if (g.IsHiddenColumn(c) != m.hiddenCol[size_t(c)]) return "hidden flag of column " + std::to_string(c);
            if (const int w = g.AllColWidths(c); w != m.width[size_t(c)])
                return "width of column " + std::to_string(c) + " is " + std::to_string(w) + ", model " +
                       std::to_string(m.width[size_t(c)]);
        }
        for (int r = 0; r < m.Rows(); ++r) {
            if (g.IsHiddenRow(r) != m.hiddenRow[size_t(r)]) return "hidden flag of row " + std::to_string(r);
            if (const int h = storedHeight(const_cast<TExStringGrid&>(g), r); h != m.height[size_t(r)])
                return "height of row " + std::to_string(r) + " is " + std::to_string(h) + ", model " +
                       std::to_string(m.height[size_t(r)]);
            for (int c = 0; c < m.Cols(); ++c) {
                const QString got = g.GetCellsEx(c, r);
                if (got != m.rows[size_t(r)][size_t(c)])
                    return "cell (" + std::to_string(c) + ", " + std::to_string(r) + ") is \"" + got.toStdString() +
                           "\", model \"" + m.rows[size_t(r)][size_t(c)].toStdString() + "\"";
            }
        }
        return {};
    }
    // The first difference between a grid and its model; empty when they agree.
    static std::string compare(const Side& S) {
        if (std::string diff = compareCells(*S.g, S.m); !diff.empty()) return diff;
        const TExStringGrid& g = *S.g;
        const Model& m = S.m;
        TExStringGrid& w = const_cast<TExStringGrid&>(g);
        if (w.GroupColumn() != m.groupCol)
            return "group column " + std::to_string(w.GroupColumn()) + ", model " + std::to_string(m.groupCol);
        const std::vector<int> shownRows = m.ShownRows();
        for (size_t d = 0; d < shownRows.size(); ++d) {
            const int id = m.id[size_t(shownRows[d])];
            const auto node = m.nodes.find(id);
            if (w.IsNode(int(d)) != (node != m.nodes.end()) || w.IsSummary(int(d)) != (m.summaries.count(id) > 0))
                return "node or summary row " + std::to_string(d);
            if (node != m.nodes.end() && (w.GetNodeState(int(d)) != node->second.contracted || w.GetNodeSpan(int(d)) != node->second.span))
                return "node row " + std::to_string(d) + (w.GetNodeState(int(d)) ? " contracted" : " expanded") + " over " +
                       std::to_string(w.GetNodeSpan(int(d))) + ", model " + (node->second.contracted ? "contracted" : "expanded") +
                       " over " + std::to_string(node->second.span);
        }
        if (w.SortIndexes().SaveToString() != m.KeysText())
            return "sort keys \"" + w.SortIndexes().SaveToString().toStdString() + "\", model \"" +
                   m.KeysText().toStdString() + "\"";
        if (w.SortSettings().Column() != m.sortColumn)
            return "sort column " + std::to_string(w.SortSettings().Column()) + ", model " +
                   std::to_string(m.sortColumn);
        TExGridUndoRedo& u = *w.UndoRedo();
        if (u.Items().Count() != int(m.undo.size()) || u.Level() != m.undoLevel)
            return "undo history of " + std::to_string(u.Items().Count()) + " items at level " + std::to_string(u.Level()) +
                   ", model " + std::to_string(m.undo.size()) + " at " + std::to_string(m.undoLevel);
        if (m.selection && g.Selection() != *m.selection) {
            const plat::TGridRect s = g.Selection(), e = *m.selection;
            return "selection " + desc("", s.Left, s.Top) + desc("-", s.Right, s.Bottom) + ", model " +
                   desc("", e.Left, e.Top) + desc("-", e.Right, e.Bottom);
        }
        return {};
    }

    // The stored records Moved (cells, hidden flag, filter level, number) leave their places and
    // go in together before the record Anchor, or right after it with After; Anchor -1: at the end.
    static void moveRecords(Model& m, const std::vector<int>& Moved, int Anchor, bool After) {
        std::vector<int> order;
        for (int r = 0; r < m.Rows(); ++r)
            if (std::find(Moved.begin(), Moved.end(), r) == Moved.end()) order.push_back(r);
        auto at = Anchor < 0 ? order.end() : std::find(order.begin(), order.end(), Anchor) + (After ? 1 : 0);
        order.insert(at, Moved.begin(), Moved.end());
        Model n = m;
        for (size_t i = 0; i < order.size(); ++i) {
            n.rows[i] = m.rows[size_t(order[i])];
            n.hiddenRow[i] = m.hiddenRow[size_t(order[i])];
            n.filterLevel[i] = m.filterLevel[size_t(order[i])];
            n.height[i] = m.height[size_t(order[i])];
            n.id[i] = m.id[size_t(order[i])];
        }
        m = std::move(n);
    }
    // The shown records take the places of the shown records in Order (Shown[Order[i]] goes to
    // Shown[i]); hidden records stay.
    static void placeShown(Model& m, const std::vector<int>& Shown, const std::vector<size_t>& Order) {
        Model n = m;
        for (size_t i = 0; i < Shown.size(); ++i) {
            n.rows[size_t(Shown[i])] = m.rows[size_t(Shown[Order[i]])];
            n.id[size_t(Shown[i])] = m.id[size_t(Shown[Order[i]])];
            n.height[size_t(Shown[i])] = m.height[size_t(Shown[Order[i]])];
        }
        m = std::move(n);
    }
    // A real column moved to the place of another, every record's cell and the sort with it.
    static void moveColumn(Model& m, int From, int To) {
        const auto moved = [From, To](int c) {
            if (c == From) return To;
            if (From < To && c > From && c <= To) return c - 1;
            if (To < From && c >= To && c < From) return c + 1;
            return c;
        };
        if (m.groupCol > 0) m.groupCol = moved(m.groupCol - 1) + 1;
        for (auto& row : m.rows) moveItem(row, From, To);
        moveItem(m.hiddenCol, From, To);
        moveItem(m.width, From, To);
        m.RemapCols(moved);
    }
    // A grouped grid's headers' values, by record number, taken out of their column before a
    // change of the columns, and put back into it (the last column when it went) after.
    static std::map<int, QString> takeValues(Model& m) {
        std::map<int, QString> values;
        if (m.groupCol < 0) return values;
        for (int r = 0; r < m.Rows(); ++r)
            if (m.nodes.count(m.id[size_t(r)])) values[m.id[size_t(r)]] = std::exchange(m.rows[size_t(r)][size_t(m.valueCol)], QString());
        return values;
    }
    static void putValues(Model& m, const std::map<int, QString>& Values) {
        if (m.groupCol < 0) return;
        m.valueCol = std::min(m.valueCol, m.Cols() - 1);
        for (const auto& [id, value] : Values)
            if (const int r = m.StoredOf(id); r >= 0) m.rows[size_t(r)][size_t(m.valueCol)] = value;
    }

    // ---- sorting by keys ----

    // The shown records sorted by Sort in the grid and by Less in the model. Records that tie may
    // come in any order, and records alike in every cell may change places unseen (which the drags
    // that follow them by their records would see): the grid's order of the records, followed by
    // pins, is taken when Less finds it sorted; else the model's stable one, and the cells differ.
    // A grouped grid's records are sorted inside their groups: each run of shown records between
    // the header and summary rows on its own.
    template <class Less, class Sort>
    static void sortShown(Side& S, const std::vector<int>& Sr, Less less, Sort sort) {
        Model& m = S.m;
        std::vector<std::vector<int>> runs(1);  // display rows
        for (int d = 0; d < int(Sr.size()); ++d) {
            const int id = m.id[size_t(Sr[size_t(d)])];
            if (m.groupCol >= 0 && (m.nodes.count(id) || m.summaries.count(id))) {
                if (!runs.back().empty()) runs.emplace_back();
                continue;
            }
            runs.back().push_back(d);
        }
        std::vector<std::vector<plat::TGridStore::TRowPin>> pins;
        for (const std::vector<int>& run : runs) {
            pins.emplace_back();
            for (const int d : run) pins.back().push_back(S.g->PinRow(d));
        }
        sort();
        for (size_t k = 0; k < runs.size(); ++k) {
            std::vector<int> rows;  // stored rows
            for (const int d : runs[k]) rows.push_back(Sr[size_t(d)]);
            std::vector<std::pair<int, size_t>> at;
            for (size_t i = 0; i < pins[k].size(); ++i) at.emplace_back(S.g->PinnedRow(pins[k][i]), i);
            std::sort(at.begin(), at.end());
            std::vector<size_t> order;
            bool sorted = true;
            for (size_t j = 0; j < at.size(); ++j) {
                sorted = sorted && at[j].first == runs[k][j];
                if (j > 0) sorted = sorted && !less(m.rows[size_t(rows[at[j].second])], m.rows[size_t(rows[at[j - 1].second])]);
                order.push_back(at[j].second);
            }
            if (!sorted) {
                for (size_t i = 0; i < order.size(); ++i) order[i] = i;
                std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
                    return less(m.rows[size_t(rows[a])], m.rows[size_t(rows[b])]);
                });
            }
            placeShown(m, rows, order);
        }
    }

    // Sort keys over one or two real columns, ascending or descending, and the indexed sort.
    std::string indexedSort(Side& S, const Pick& P, const std::vector<int>& Sr) {
        TExStringGrid& g = *S.g;
        Model& m = S.m;
        if (Sr.size() < 2) return "";
        std::vector<uint32_t> keys;
        for (int k = 1 + P(2); k > 0; --k) {
            const int c = P(m.Cols());
            if (std::any_of(keys.begin(), keys.end(), [c](uint32_t e) { return int(e & 0x7FFFFFFFu) == c; })) continue;
            keys.push_back(uint32_t(c) | (P(2) ? 0x80000000u : 0u));
        }
        m.keys = keys;
        const auto less = [keys](const std::vector<QString>& a, const std::vector<QString>& b) {
            for (const uint32_t e : keys) {
                const size_t c = e & 0x7FFFFFFFu;
                if (a[c] == b[c]) continue;
                return (e & 0x80000000u) ? b[c] < a[c] : a[c] < b[c];
            }
            return false;
        };
        sortShown(S, Sr, less, [&] {
            g.SortIndexes().LoadFromString(m.KeysText());
            g.QSortIndexed();
        });
        return "IndexedSort(" + m.KeysText().toStdString() + ") ";
    }

    // ---- undo and redo ----

    // The changes the grid's history took in the last step, each with the record and real column
    // it changed: the record found through the item's pin where it stands now.
    static void takeChanges(Side& S) {
        TExGridUndoRedo& u = *S.g->UndoRedo();
        Model& m = S.m;
        const int had = int(m.undo.size());
        if (u.Items().Count() < had) return;  // the comparison reports it
        const std::vector<int> sr = m.ShownRows();
        for (int i = had; i < u.Items().Count(); ++i) {
            const TUndoRedoItem& it = u.Items().Items(i);
            Model::Change ch;
            ch.start = it.SequenceStart;
            ch.stop = it.SequenceStop;
            ch.col = it.Col;
            ch.old = it.OrigValue;
            ch.now = it.Value;
            if (!ch.start && !ch.stop) {
                int stored = -1;
                const int d = it.Record ? S.g->PinnedRow(it.Record) : it.Row;
                if (d >= 0 && d < int(sr.size())) stored = sr[size_t(d)];
                else if (it.Record) stored = S.g->HiddenPinnedRow(it.Record);
                ch.id = stored >= 0 && stored < m.Rows() ? m.id[size_t(stored)] : -1;
            }
            m.undo.push_back(ch);
        }
        if (u.Items().Count() > had) m.undoLevel = int(m.undo.size());
    }
    // A change written back (undo) or again (redo) into the record it changed, shown or hidden,
    // in the column it followed; nothing when either went.
    static void applyChange(Model& m, const Model::Change& Ch, bool Undo) {
        if (Ch.start || Ch.stop || Ch.col < 0 || Ch.col >= m.Cols()) return;
        const int r = m.StoredOf(Ch.id);
        if (r < 0) return;
        m.rows[size_t(r)][size_t(Ch.col)] = Undo ? Ch.old : Ch.now;
    }
    // The last change or sequence of changes undone, or the next one redone. The history's handler
    // changes the rows, columns or cells of either grid now and then at the first change it is told
    // of, before the change is written.
    std::string undoRedo(Side& S, const Pick& P, bool Undo) {
        TExGridUndoRedo& u = *S.g->UndoRedo();
        Model& m = S.m;
        const bool handler = P(3) == 0;
        std::string what = Undo ? "Undo " : "Redo ";
        bool fired = false;
        const TExGridUndoRedoEvent event = [&](QObject*, TBaseGrid*, int, int, const QString&, const QString&) {
            if (handler && !std::exchange(fired, true)) what += handlerStep(P, false);
        };
        (Undo ? u.OnUndo : u.OnRedo) = event;
        Undo ? u.Undo() : u.Redo();
        u.OnUndo = nullptr;
        u.OnRedo = nullptr;
        // The handler's step made its changes before any change was written.
        std::vector<Model::Change>& items = m.undo;
        const int count = int(items.size());
        int& level = m.undoLevel;
        if (Undo) {
            if (level <= 0) return what;
            if (items[size_t(level - 1)].stop) {
                --level;
                while (level > 0 && !items[size_t(level - 1)].start) applyChange(m, items[size_t(--level)], true);
                if (level > 0) --level;
                return what;
            }
            applyChange(m, items[size_t(--level)], true);
            return what;
        }
        if (level >= count) return what;
        const int i = level;
        level = i + 1;
        if (items[size_t(i)].start) {
            ++level;
            while (level <= count && !items[size_t(level - 1)].stop) applyChange(m, items[size_t(level++ - 1)], false);
            if (level > count) level = count;
            return what;
        }
        applyChange(m, items[size_t(i)], false);
        return what;
    }

    // ---- the clipboard ----

    // A block of texts pasted at a display cell through the clipboard, within the shown cells.
    std::string paste(Side& S, const Pick& P, int ShownCols, int ShownRows, const std::vector<int>& Sc,
                      const std::vector<int>& Sr) {
        TExStringGrid& g = *S.g;
        const int c0 = P(ShownCols), r0 = P(ShownRows);
        const int w = 1 + P(ShownCols - c0), h = 1 + P(ShownRows - r0);
        QString clip;
        std::vector<QString> fields;
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) {
                // An empty clipboard would paste what it held before: the first field is never empty.
                fields.push_back(r == 0 && c == 0 ? QStringLiteral("p%1").arg(++texts) : text(P));
                clip += (c > 0 ? QStringLiteral("\t") : QString()) + fields.back();
            }
            if (h > 1) clip += QStringLiteral("\r\n");
        }
        g.Navigation().SetAllowFmtClipboard(false);
        QGuiApplication::clipboard()->setText(clip);
        g.SetSelection({c0, r0, c0, r0});
        // Every cell is written before the cells' change is told: the change handler, which
        // changes the rows, columns or cells of either grid now and then, finds the block there.
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                S.m.rows[size_t(Sr[size_t(r0 + r)])][size_t(Sc[size_t(c0 + c)])] = fields[size_t(r * w + c)];
        std::string what = desc("PasteText", c0, r0) + desc("size", w, h);
        const bool handler = P(3) == 0;
        int told = 0;
        if (handler)
            g.OnCellsChanged = [&](QObject*, const plat::TGridRect&) {
                if (++told == 1) what += handlerStep(P, false);
            };
        g.PasteSelectionFromClipboard();
        g.OnCellsChanged = nullptr;
        if (handler && told == 0) return fault(what, "the cells' change was not told");
        return what;
    }

    // A block of texts pasted at a display cell through the clipboard while the paste's handler,
    // asked before each cell, refuses cells, changes their texts, and once changes the rows, columns
    // or cells of either grid: the cells after it go to the display cells they name then, the grid
    // growing by a column or a row where the block's next cell stands past its edge, as the paste
    // of a block too large does.
    std::string pasteWithHandler(Side& S, const Pick& P, int ShownCols, int ShownRows) {
        TExStringGrid& g = *S.g;
        Model& m = S.m;
        const int c0 = P(ShownCols), r0 = P(ShownRows);
        const int w = 1 + P(ShownCols - c0), h = 1 + P(ShownRows - r0), n = w * h;
        QString clip;
        std::vector<QString> fields;
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) {
                fields.push_back(r == 0 && c == 0 ? QStringLiteral("p%1").arg(++texts) : text(P));
                clip += (c > 0 ? QStringLiteral("\t") : QString()) + fields.back();
            }
            if (h > 1) clip += QStringLiteral("\r\n");
        }
        // What the handler does at each cell: 1 refuses it, 2 changes its text; and where it changes
        // the grids (-1 nowhere).
        std::vector<int> does(size_t(n), 0);
        for (int& d : does) d = P(4) == 0 ? 1 + P(2) : 0;
        const int stepAt = P(2) ? P(n) : -1;
        std::string what = desc("PasteTextHandled", c0, r0) + desc("size", w, h);
        // The block's next cell, li and j; the model grows as the grid does on the way to it.
        int li = 0, j = 0;
        const auto advance = [&]() -> std::optional<std::pair<int, int>> {
            while (li < h) {
                if (j == w) {
                    ++li;
                    j = 0;
                    if (li < h && r0 + li >= int(m.ShownRows().size())) m.InsertRecords(m.Rows(), 1);
                    continue;
                }
                const int col = c0 + j, row = r0 + li;
                if (const int more = col + 1 - int(m.ShownCols().size()); more > 0) m.AppendCols(more);
                if (row < int(m.ShownRows().size())) return std::pair{col, row};
                ++j;
            }
            return std::nullopt;
        };
        std::string wrong;
        g.OnClipboardBeforePasteCell = [&](QObject*, int32_t Col, int32_t Row, QString& Value, bool& Allow) {
            const std::optional<std::pair<int, int>> at = advance();
            if (!at || *at != std::pair{int(Col), int(Row)}) {
                if (wrong.empty())
                    wrong = "the paste asked about cell " + desc("", Col, Row) +
                            (at ? "where the model's next cell is " + desc("", at->first, at->second) : "after the block's end");
                Allow = false;
                return;
            }
            const int k = li * w + j;
            ++j;
            if (k == stepAt) what += handlerStep(P, false);
            if (does[size_t(k)] == 1) {
                Allow = false;
                return;
            }
            if (does[size_t(k)] == 2) Value = QStringLiteral("v%1").arg(++texts);
            // Written where the cell stands after the handler's change, when it still stands.
            const std::vector<int> sr = m.ShownRows(), sc = m.ShownCols();
            if (Col < int(sc.size()) && Row < int(sr.size())) m.rows[size_t(sr[size_t(Row)])][size_t(sc[size_t(Col)])] = Value;
        };
        g.Navigation().SetAllowFmtClipboard(false);
        QGuiApplication::clipboard()->setText(clip);
        g.SetSelection({c0, r0, c0, r0});
        g.PasteSelectionFromClipboard();
        g.OnClipboardBeforePasteCell = nullptr;
        if (!wrong.empty()) {
            trouble = wrong;
            return what;
        }
        if (const auto left = advance()) return fault(what, "the paste stopped before the block's end");
        return what;
    }

    // A shown rectangle copied as cell records and pasted at another shown cell.
    std::string copyAndPasteRecords(Side& S, const Pick& P, int ShownCols, int ShownRows, const std::vector<int>& Sc,
                                    const std::vector<int>& Sr) {
        TExStringGrid& g = *S.g;
        const int c0 = P(ShownCols), r0 = P(ShownRows);
        const int w = 1 + P(ShownCols - c0), h = 1 + P(ShownRows - r0);
        const int c1 = P(ShownCols - w + 1), r1 = P(ShownRows - h + 1);
        g.Navigation().SetAllowFmtClipboard(true);
        g.SetSelection({c0, r0, c0 + w - 1, r0 + h - 1});
        g.CopySelectionToClipboard();
        g.SetSelection({c1, r1, c1, r1});
        g.PasteSelectionFromClipboard();
        g.Navigation().SetAllowFmtClipboard(false);
        std::vector<QString> block;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) block.push_back(S.m.rows[size_t(Sr[size_t(r0 + r)])][size_t(Sc[size_t(c0 + c)])]);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                S.m.rows[size_t(Sr[size_t(r1 + r)])][size_t(Sc[size_t(c1 + c)])] = block[size_t(r * w + c)];
        return desc("CopyRecords", c0, r0) + desc("size", w, h) + desc("PasteRecords", c1, r1);
    }

    // The shown cells of a display rectangle, row by row.
    using Block = std::vector<std::vector<QString>>;
    static Block blockOf(const Model& m, const std::vector<int>& Sr, const std::vector<int>& Sc, int C0, int R0, int W,
                         int H) {
        Block b(static_cast<size_t>(H), std::vector<QString>(static_cast<size_t>(W)));
        for (int r = 0; r < H; ++r)
            for (int c = 0; c < W; ++c) b[size_t(r)][size_t(c)] = m.rows[size_t(Sr[size_t(R0 + r)])][size_t(Sc[size_t(C0 + c)])];
        return b;
    }
    // The rows of a block that a paste of its drag text writes: the rows are joined by line ends,
    // and a last row that is one empty field makes the text end with one, which ends the text. (The
    // clipboard's text ends every row of a block of several with a line end: all of them count.)
    static int textRows(const Block& B) {
        const int h = int(B.size());
        return h > 1 && B.back().size() == 1 && B.back().front().isEmpty() ? h - 1 : h;
    }
    // A block written at a display cell of a grid that grows to hold it (new columns after every
    // real column, new rows after every record), Rows rows of it; the display rows it wrote.
    static std::vector<int> writeBlock(Model& m, const Block& B, int Rows, int Col, int Row) {
        const int w = B.empty() ? 0 : int(B.front().size());
        if (const int more = Col + w - int(m.ShownCols().size()); more > 0) m.AppendCols(more);
        if (const int more = Row + Rows - int(m.ShownRows().size()); more > 0) m.InsertRecords(m.Rows(), more);
        const std::vector<int> sr = m.ShownRows(), sc = m.ShownCols();
        std::vector<int> written;
        for (int r = 0; r < Rows; ++r) {
            for (int c = 0; c < w; ++c) m.rows[size_t(sr[size_t(Row + r)])][size_t(sc[size_t(Col + c)])] = B[size_t(r)][size_t(c)];
            written.push_back(sr[size_t(Row + r)]);
        }
        return written;
    }

    // A shown rectangle copied or cut, as text or as cell records, and pasted at a shown cell of
    // this grid or of the other one, which grows to hold it, over its cells or into rows the paste
    // inserts; or taken as the selection's text and written as text without the clipboard.
    std::string copyAndPaste(Side& S, const Pick& P, int ShownCols, int ShownRows, const std::vector<int>& Sc,
                             const std::vector<int>& Sr) {
        Side& T = sides[size_t(P(int(sides.size())))];
        const int road = P(3);
        // Cell records carry no node or summary marks: the rows keep their own.
        const bool records = road == 1, asText = road == 2, cut = !asText && P(2), insert = !asText && P(3) == 0;
        const int c0 = P(ShownCols), r0 = P(ShownRows);
        const int w = 1 + P(std::min(3, ShownCols - c0)), h = 1 + P(std::min(3, ShownRows - r0));
        const std::vector<int> tsc = T.m.ShownCols(), tsr = T.m.ShownRows();
        const int c1 = P(int(tsc.size())), r1 = P(int(tsr.size()));
        const Block b = blockOf(S.m, Sr, Sc, c0, r0, w, h);
        // A text of nothing leaves the clipboard as it was, and holds no cell to write.
        if (!records && w == 1 && h == 1 && b[0][0].isEmpty()) return "";
        const std::string what = std::string(asText ? "SelectionText" : cut ? "Cut" : "Copy") +
                                 (records ? "Records" : "Text") + desc("", c0, r0) + desc("size", w, h) +
                                 (asText ? "Write" : insert ? "PasteInserting" : "Paste") + (&T == &S ? "" : "Other") +
                                 desc("", c1, r1);
        S.g->Navigation().SetAllowFmtClipboard(records);
        T.g->Navigation().SetAllowFmtClipboard(records);
        T.g->Navigation().SetClipboardPasteAction(insert ? paInsert : paReplace);
        S.g->SetSelection({c0, r0, c0 + w - 1, r0 + h - 1});
        QString text;
        if (asText)
            text = S.g->GetSelectionAsText();
        else if (cut)
            S.g->CutSelectionToClipboard();
        else
            S.g->CopySelectionToClipboard();
        if (cut)
            for (int r = 0; r < h; ++r)
                for (int c = 0; c < w; ++c) S.m.rows[size_t(Sr[size_t(r0 + r)])][size_t(Sc[size_t(c0 + c)])].clear();
        T.g->SetSelection({c1, r1, c1, r1});
        if (asText)
            T.g->SetSelectionAsText(text);
        else
            T.g->PasteSelectionFromClipboard();
        S.g->Navigation().SetAllowFmtClipboard(false);
        T.g->Navigation().SetAllowFmtClipboard(false);
        T.g->Navigation().SetClipboardPasteAction(paReplace);
        Model& t = T.m;
        if (!insert) {
            writeBlock(t, b, h, c1, r1);
        } else if (records) {
            t.InsertRecords(r1 < int(tsr.size()) ? tsr[size_t(r1)] : t.Rows(), h);
            writeBlock(t, b, h, c1, r1);
        } else {
            // Each line that holds a field gets a row of its own, made where it goes; a line of
            // nothing writes nothing into the row below.
            if (const int more = c1 + w - int(tsc.size()); more > 0) t.AppendCols(more);
            // Empty lines that reach past the last row leave no rows there: the next line goes into a
            // new last row.
            for (int r = 0; r < h; ++r) {
                if (w == 1 && b[size_t(r)][0].isEmpty()) continue;
                const std::vector<int> shown = t.ShownRows();
                const int at = std::min(r1 + r, int(shown.size()));
                t.InsertRecords(at < int(shown.size()) ? shown[size_t(at)] : t.Rows(), 1);
                const std::vector<int> now = t.ShownRows(), cols = t.ShownCols();
                for (int c = 0; c < w; ++c) t.rows[size_t(now[size_t(at)])][size_t(cols[size_t(c1 + c)])] = b[size_t(r)][size_t(c)];
            }
        }
        return what;
    }

    // One cell of rich text copied in its own form and pasted at another cell; the two cells get
    // plain texts again, which every file format keeps.
    std::string richTextCopy(Side& S, const Pick& P, int ShownCols, int ShownRows, const std::vector<int>& Sc,
                             const std::vector<int>& Sr) {
        TExStringGrid& g = *S.g;
        const int c0 = P(ShownCols), r0 = P(ShownRows), c1 = P(ShownCols), r1 = P(ShownRows);
        const QString rtf = QStringLiteral("{\\rtf1 r%1}").arg(++texts);
        g.SetCells(Sc[size_t(c0)], r0, rtf);
        g.Navigation().SetAllowRTFClipboard(true);
        g.SetSelection({c0, r0, c0, r0});
        g.CopySelectionToClipboard();
        g.SetSelection({c1, r1, c1, r1});
        g.PasteSelectionFromClipboard();
        g.Navigation().SetAllowRTFClipboard(false);
        const bool rtfThere = g.Cells(Sc[size_t(c1)], r1) == rtf;
        const QString back = text(P), there = text(P);
        g.SetCells(Sc[size_t(c0)], r0, back);
        S.m.rows[size_t(Sr[size_t(r0)])][size_t(Sc[size_t(c0)])] = back;
        // The pasted cell holds the rich text; it is checked here and made plain.
        const QString pasted = rtfThere ? there : QStringLiteral("not the rich text");
        if (c1 != c0 || r1 != r0) {
            g.SetCells(Sc[size_t(c1)], r1, there);
            S.m.rows[size_t(Sr[size_t(r1)])][size_t(Sc[size_t(c1)])] = pasted;
        } else if (!rtfThere) {
            S.m.rows[size_t(Sr[size_t(r0)])][size_t(Sc[size_t(c0)])] = pasted;
        }
        return desc("CopyRichText", c0, r0) + desc("Paste", c1, r1);
    }

    // The save range (every shown cell) copied or cut, and pasted at the save range's first cell of
    // this grid or of the other one.
    std::string wholeGridCopy(Side& S, const Pick& P) {
        Side& T = sides[size_t(P(int(sides.size())))];
        const bool records = P(2), cut = P(2);
        const std::vector<int> sr = S.m.ShownRows(), sc = S.m.ShownCols();
        const Block b = blockOf(S.m, sr, sc, 0, 0, int(sc.size()), int(sr.size()));
        const int rowsWritten = int(b.size());
        if (!records && b.size() == 1 && b[0].size() == 1 && b[0][0].isEmpty()) return "";
        S.g->Navigation().SetAllowFmtClipboard(records);
        T.g->Navigation().SetAllowFmtClipboard(records);
        if (cut)
            S.g->CutToClipboard();
        else
            S.g->CopyToClipBoard();
        if (cut)
            for (const int r : sr)
                for (const int c : sc) S.m.rows[size_t(r)][size_t(c)].clear();
        T.g->PasteFromClipboard();
        S.g->Navigation().SetAllowFmtClipboard(false);
        T.g->Navigation().SetAllowFmtClipboard(false);
        writeBlock(T.m, b, rowsWritten, 0, 0);
        return std::string(cut ? "CutAll" : "CopyAll") + (records ? "Records" : "Text") + " PasteAll" +
               (&T == &S ? "" : "Other") + " ";
    }

    // ---- drag and drop ----

    // Whether a grid is shown with the cell on screen, where the pointer can press or drop.
    static bool onScreen(const TExStringGrid& g, int Col, int Row) { return !shownPart(g, Col, Row).isEmpty(); }
    // The part of a cell the grid's cell area shows: a cell cut by the area's edge is pressed and
    // dropped on in the part on screen, not at its own centre, which may lie past the edge.
    static QRect shownPart(const TExStringGrid& g, int Col, int Row) {
        if (!g.isVisible()) return {};
        const plat::TRect r = g.CellRect(Col, Row);
        return r.IsEmpty() ? QRect() : r.toQRect() & g.viewport()->rect();
    }
    // Presses on a cell and moves the pointer away with the button held: the drag starts.
    static void pressAndPull(TExStringGrid& g, int Col, int Row) {
        const QPoint from = shownPart(g, Col, Row).center();
        QWidget* cells = g.viewport();
        const QPoint global = cells->mapToGlobal(from);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), QPointF(global), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(cells, &press);
        const QPoint to = from + QPoint(0, 6);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(cells->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(cells, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(to), QPointF(cells->mapToGlobal(to)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(cells, &release);
    }
    // The drag loop of a user who moves onto a cell of the target and lets go there, holding Ctrl
    // for a copy; the effect the drop took. Runs counts the drags; one whose cell is not on screen
    // then is let go nowhere and not counted. A grid scrolls under a drag that reaches its edge (a
    // row or column it shows in part): the user follows the cell to where it went, as long as the
    // grid scrolls, and lets go on it there.
    static TDragLoop dropOn(TExStringGrid& Target, int Col, int Row, bool Copy, int& Runs) {
        return [&Target, Col, Row, Copy, &Runs](TSGDropSource& Source, std::unique_ptr<QMimeData> Data,
                                                Qt::DropActions Allowed, const TDragFeedback& Feedback) {
            if (!onScreen(Target, Col, Row)) return Qt::IgnoreAction;
            ++Runs;
            QWidget* cells = Target.viewport();
            QPoint at = shownPart(Target, Col, Row).center();
            const Qt::KeyboardModifiers mods = Copy ? Qt::ControlModifier : Qt::NoModifier;
            QDragEnterEvent enter(at, Allowed, Data.get(), Qt::LeftButton, mods);
            QApplication::sendEvent(cells, &enter);
            // A scroll moves the view by one row or column: a few moves bring any cell to rest.
            for (int moves = 0; moves < 4; ++moves) {
                const int top = Target.TopRow(), left = Target.LeftCol();
                QDragMoveEvent over(at, Allowed, Data.get(), Qt::LeftButton, mods);
                QApplication::sendEvent(cells, &over);
                Feedback(over.isAccepted() ? over.dropAction() : Qt::IgnoreAction);
                if ((Target.TopRow() == top && Target.LeftCol() == left) || !onScreen(Target, Col, Row)) break;
                at = shownPart(Target, Col, Row).center();
            }
            Source.QueryContinueDrag(false, plat::TShiftState{plat::ssLeft});
            QDropEvent drop(QPointF(at), Allowed, Data.get(), Qt::NoButton, mods);
            QApplication::sendEvent(cells, &drop);
            return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
        };
    }
    static void dragSettings(TExStringGrid& g, bool Rows, bool Insert, bool Remove, bool Records) {
        setOption(g, plat::goRowSelect, Rows);
        setOption(g, plat::goRangeSelect, !Rows);
        TDragDropSettings& dd = g.DragDropSettings();
        dd.SetOleEntireRows(Rows);
        dd.SetOleInsertRows(Insert);
        dd.SetOleRemoveRows(Remove);
        dd.SetOleColumnDragDrop(false);
        g.Navigation().SetAllowFmtClipboard(Records);
    }

    // A step the program's handler makes in the middle of a drag, on either grid: a change of the
    // rows, the columns or the cells that the grid and its model make together. Growing: one that
    // takes no row or column away, so the drop's cell stays.
    std::string handlerStep(const Pick& P, bool Growing) {
        static const std::vector<int> growing{0, 2, 3, 4, 6, 7, 21, 14};
        static const std::vector<int> any{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 20, 21};
        return handlerStep(P, Growing ? growing : any);
    }
    // The same, of the steps Kases.
    std::string handlerStep(const Pick& P, const std::vector<int>& Kases) {
        const int kase = Kases[size_t(P(int(Kases.size())))];
        const size_t which = size_t(P(int(sides.size())));
        bool first = true;
        const Pick scripted = [&](int N) {
            if (!std::exchange(first, false)) return P(N);
            return kase < N ? kase : 0;
        };
        const std::string done = step(sides[which], scripted);
        for (Side& x : sides) x.m.selection.reset();
        return done.empty() ? "" : "[handler g" + std::to_string(which) + ":" + done + "]";
    }

    // Cells or whole rows (a block of them, or rows flagged here and there) dragged inside a grid
    // or onto the other one, as text or as cell records, moved or copied (Ctrl), with or without row
    // insertion at the drop and row removal after a move, dropped anywhere (onto the dragged cells
    // themselves too), refused now and then by the target's drop handler or by a target that takes
    // no edits. The source's start handler and the target's dropped handler change the rows,
    // columns or cells of either grid now and then.
    std::string drag(Side& S, const Pick& P) {
        Side& T = sides[size_t(P(int(sides.size())))];
        const bool same = &T == &S;
        const bool wholeRows = P(2), insert = P(2), remove = P(3) == 0, copy = P(4) == 0;
        const bool flagged = wholeRows && P(3) == 0, persistent = P(2);
        const bool readOnly = P(8) == 0, atStart = P(4) == 0, afterDrop = P(4) == 0;
        const std::vector<int> sr = S.m.ShownRows(), sc = S.m.ShownCols();
        const int r0 = P(int(sr.size())), h0 = 1 + P(std::min(3, int(sr.size()) - r0));
        const int c0 = wholeRows ? 0 : P(int(sc.size()));
        const int w = wholeRows ? int(sc.size()) : 1 + P(std::min(3, int(sc.size()) - c0));
        // The display rows dragged: a block, or the rows flagged (one at least).
        std::vector<int> rows;
        for (int r = 0; r < int(sr.size()); ++r)
            if (flagged ? P(3) == 0 : r >= r0 && r < r0 + h0) rows.push_back(r);
        if (rows.empty()) rows.push_back(r0);
        const int h = int(rows.size());
        // Cell records go for a block of rows only.
        const bool records = P(2) && rows.back() - rows.front() + 1 == h;
        // Cell records are no text: the drop handler is asked only about text.
        const bool refuse = P(6) == 0 && !records;
        const std::vector<int> tsr = T.m.ShownRows(), tsc = T.m.ShownCols();
        const int dc = wholeRows ? 0 : P(int(tsc.size())), dr = P(int(tsr.size()));
        if (!onScreen(*S.g, c0, rows.back()) || !onScreen(*T.g, dc, dr)) return "";
        std::string what = std::string(flagged ? "DragFlaggedRows" : wholeRows ? "DragRows" : "DragCells") +
                           (records ? "Records" : "Text") + (insert ? "Insert" : "") + (remove ? "Remove" : "") +
                           (copy ? "Copy" : "Move") + (refuse ? "Refused" : "") + (readOnly ? "ReadOnly" : "") +
                           desc("", c0, rows.front()) + desc("size", w, h) + "To" + (same ? "" : "Other") +
                           desc("", dc, dr);
        dragSettings(*S.g, wholeRows, insert, remove, records);
        if (!same) dragSettings(*T.g, wholeRows, insert, remove, records);
        TMouseActions& ma = S.g->MouseActions();
        ma.SetDisjunctRowSelect(flagged);
        ma.SetRowSelectPersistent(flagged && persistent);
        if (flagged)
            for (const int r : rows) S.g->SetRowSelect(persistent ? sr[size_t(r)] : r, true);
        setOption(*T.g, plat::goEditing, !readOnly);

        // What the drag carries, and which records and columns it takes: the columns are followed
        // through the handlers' changes of the columns, the records by their numbers.
        Block b;
        for (const int r : rows) b.push_back(blockOf(S.m, sr, sc, c0, r, w, 1).front());
        std::vector<int> draggedIds, draggedCols, writtenIds, writtenCols;
        for (const int r : rows) draggedIds.push_back(S.m.id[size_t(sr[size_t(r)])]);
        for (int c = c0; c < c0 + w; ++c) draggedCols.push_back(sc[size_t(c)]);
        S.m.watchedCols.push_back(&draggedCols);
        T.m.watchedCols.push_back(&writtenCols);
        const int lines = records ? h : textRows(b);
        const bool carries = (records || !(w == 1 && h == 1 && b[0][0].isEmpty())) && !readOnly;
        Qt::DropAction effect = Qt::IgnoreAction;
        // The drop, in the model when the grid made it: refused, or rows made at the drop row and
        // the block written there.
        bool dropped = false;
        const auto drop = [&] {
            if (std::exchange(dropped, true) || !carries || refuse) return;
            Model& t = T.m;
            if (insert) t.InsertRecords(t.ShownRows()[size_t(dr)], lines);
            // Entire rows dragged inside the grid carry their hidden columns' cells, which the
            // drag's text and records do not hold, read before any is written.
            std::vector<int> hidden;
            std::vector<std::vector<QString>> carried;
            if (same && wholeRows) {
                for (int c = 0; c < t.Cols(); ++c)
                    if (t.hiddenCol[size_t(c)]) hidden.push_back(c);
                for (int i = 0; i < std::min(lines, h); ++i) {
                    carried.emplace_back();
                    const int from = t.StoredOf(draggedIds[size_t(i)]);
                    if (from < 0 || t.hiddenRow[size_t(from)]) continue;
                    for (const int c : hidden) carried.back().push_back(t.rows[size_t(from)][size_t(c)]);
                }
            }
            const std::vector<int> wroteRows = writeBlock(t, b, lines, dc, dr);
            for (const int r : wroteRows) writtenIds.push_back(t.id[size_t(r)]);
            const std::vector<int> now = t.ShownCols();
            for (int c = dc; c < dc + w; ++c) writtenCols.push_back(now[size_t(c)]);
            for (size_t i = 0; i < carried.size(); ++i)
                for (size_t k = 0; k < carried[i].size(); ++k) t.rows[size_t(wroteRows[i])][size_t(hidden[k])] = carried[i][k];
            writtenCols.insert(writtenCols.end(), hidden.begin(), hidden.end());
            for (const int c : hidden)
                if (std::find(draggedCols.begin(), draggedCols.end(), c) == draggedCols.end()) draggedCols.push_back(c);
            const int cols = int(now.size()), shown = int(t.ShownRows().size());
            plat::TGridRect sel{dc, dr, dc + w - 1, dr + lines - 1};
            if (wholeRows) sel.Right = dc + w;
            sel.Right = std::clamp(sel.Right, sel.Left, std::max(sel.Left, cols - 1));
            sel.Bottom = std::clamp(sel.Bottom, sel.Top, std::max(sel.Top, shown - 1));
            if (wholeRows) sel.Left = 0, sel.Right = cols - 1;
            t.selection = sel;
            effect = copy ? Qt::CopyAction : Qt::MoveAction;
        };

        int asked = 0;
        T.g->OnOleDrop = [&asked, refuse](QObject*, int, int, const QString&, bool& Allow) {
            ++asked;
            if (refuse) Allow = false;
        };
        // The handlers' own steps; they keep the drop's cell on both grids (the one at the start
        // takes nothing away before the pointer reaches it).
        if (atStart)
            S.g->OnOleDragStart = [&](QObject*, int, int) { what += handlerStep(P, true); };
        if (afterDrop)
            T.g->OnOleDropped = [&](QObject*, const plat::TGridRect&) {
                drop();
                what += handlerStep(P, false);
            };
        // Flagged rows are pressed at the last of them, which is the selection.
        if (flagged)
            S.g->SetSelection({c0, rows.back(), c0 + w - 1, rows.back()});
        else
            S.g->SetSelection({c0, rows.front(), c0 + w - 1, rows.back()});
        int runs = 0;
        S.g->SetOleDragLoop(dropOn(*T.g, dc, dr, copy, runs));
        Qt::DropAction stopped = Qt::IgnoreAction;
        S.g->OnOleDragStop = [&stopped](QObject*, Qt::DropAction Effect) { stopped = Effect; };
        pressAndPull(*S.g, c0, rows.back());
        S.g->ClearRowSelect();
        ma.SetDisjunctRowSelect(false);
        ma.SetRowSelectPersistent(false);
        setOption(*T.g, plat::goEditing, true);
        S.g->SetOleDragLoop({});
        S.g->OnOleDragStop = nullptr;
        S.g->OnOleDragStart = nullptr;
        T.g->OnOleDrop = nullptr;
        T.g->OnOleDropped = nullptr;
        std::erase(S.m.watchedCols, &draggedCols);
        std::erase(T.m.watchedCols, &writtenCols);
        if (runs != 1) return fault(what, "no drag started");
        const bool textDrop = !records && (w > 1 || h > 1 || !b[0][0].isEmpty());
        if (textDrop && asked == 0) return fault(what, "the drop handler was not asked");
        drop();
        if (stopped != effect) return fault(what, "the drag ended with another effect");
        if (effect != Qt::MoveAction) return what;
        // A move takes away what the drop did not write: the rows, or their cells.
        Model& s = S.m;
        const auto wrote = [&](int Id) { return same && std::find(writtenIds.begin(), writtenIds.end(), Id) != writtenIds.end(); };
        std::vector<int> gone;  // stored rows, ascending
        for (const int i : draggedIds)
            if (const int r = s.StoredOf(i); r >= 0 && !s.hiddenRow[size_t(r)] && !wrote(i)) gone.push_back(r);
        std::sort(gone.begin(), gone.end());
        if (remove) {
            s.selection.reset();
            if (gone.size() >= s.ShownRows().size()) {
                // The grid keeps one row: the last one taken stays, emptied in every column.
                for (QString& t : s.rows[size_t(gone.back())]) t.clear();
                clearMarks(s, gone.back());
                gone.pop_back();
            }
            for (auto it = gone.rbegin(); it != gone.rend(); ++it) s.EraseRecord(*it);
            return what;
        }
        for (const int i : draggedIds) {
            const int r = s.StoredOf(i);
            if (r < 0 || s.hiddenRow[size_t(r)]) continue;
            for (const int c : draggedCols)
                if (c >= 0 && !(wrote(i) && std::find(writtenCols.begin(), writtenCols.end(), c) != writtenCols.end())) {
                    s.rows[size_t(r)][size_t(c)].clear();
                    // A shown column 0's cells go with their marks; a hidden one keeps them.
                    if (c == 0 && !s.hiddenCol[0]) clearMarks(s, r);
                }
        }
        return what;
    }

    // A column dragged by its header onto a header of this grid or of the other one; a grid that
    // reorders moves its own column there, a column of another grid moves nothing. The grids have a
    // header row for the drag.
    std::string headerDrag(Side& S, const Pick& P) {
        Side& T = sides[size_t(P(int(sides.size())))];
        const bool same = &T == &S, reorder = P(2);
        const std::vector<int> sc = S.m.ShownCols(), tsc = T.m.ShownCols();
        const int from = P(int(sc.size())), to = P(int(tsc.size()));
        if (S.m.ShownRows().size() < 2 || T.m.ShownRows().size() < 2) return "";
        for (Side* x : {&S, &T}) {
            x->g->SetFixedRows(1);
            setOption(*x->g, plat::goRowSelect, false);
            setOption(*x->g, plat::goRangeSelect, true);
            x->g->DragDropSettings().SetOleColumnDragDrop(true);
            x->g->DragDropSettings().SetOleColumnReorder(reorder);
        }
        std::string what = std::string("DragHeader") + (reorder ? "Reorder" : "") + desc("", from, to) +
                           (same ? "" : "Other ");
        if (onScreen(*S.g, from, 0) && onScreen(*T.g, to, 0)) {
            S.g->SetSelection({from, 0, from, S.g->RowCount() - 1});
            int runs = 0;
            S.g->SetOleDragLoop(dropOn(*T.g, to, 0, false, runs));
            pressAndPull(*S.g, from, 0);
            S.g->SetOleDragLoop({});
            if (runs != 1) what = fault(what, "no drag started");
            else if (same && reorder && from != to) moveColumn(S.m, sc[size_t(from)], sc[size_t(to)]);
        }
        for (Side* x : {&S, &T}) {
            x->g->DragDropSettings().SetOleColumnDragDrop(false);
            x->g->SetFixedRows(0);
        }
        return what;
    }

    // A CSV file of as many lines and fields as the grid shows rows and columns, dropped on it: the
    // file is read into the shown cells and stays where it is, so the drop answers with a copy.
    std::string fileDrop(Side& S, const Pick& P) {
        TExStringGrid& g = *S.g;
        const std::vector<int> sr = S.m.ShownRows(), sc = S.m.ShownCols();
        const int c = P(int(sc.size())), r = P(int(sr.size()));
        if (!onScreen(g, c, r)) return "";
        const QString name = dir.filePath(QStringLiteral("dropped.csv"));
        QByteArray bytes;
        Block b(sr.size(), std::vector<QString>(sc.size()));
        for (size_t i = 0; i < sr.size(); ++i) {
            for (size_t j = 0; j < sc.size(); ++j) {
                b[i][j] = text(P);
                // An empty field in quotes: one left bare at the line's end would leave the cell as it was.
                bytes += (j > 0 ? "," : "") + (b[i][j].isEmpty() ? QByteArray("\"\"") : b[i][j].toUtf8());
            }
            bytes += "\r\n";
        }
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return "";
        file.close();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(name)});
        const QPoint at = shownPart(g, c, r).center();
        QWidget* cells = g.viewport();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(cells, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(cells, &drop);
        for (size_t i = 0; i < sr.size(); ++i)
            for (size_t j = 0; j < sc.size(); ++j) S.m.rows[size_t(sr[i])][size_t(sc[j])] = b[i][j];
        const Qt::DropAction effect = drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
        const std::string what = desc("DropFile", c, r);
        return effect == Qt::CopyAction ? what : fault(what, "the drop was not answered with a copy");
    }

    // ---- grouping and nodes ----

    // The grid grouped on a shown real column (sorted by it first, or not), with a summary row
    // after each group now and then: a header row (a node over its group) before each run of equal
    // texts, the column taken out; or, on a grouped grid, one node expanded or contracted, every
    // node expanded, the grouping undone, which gives every row its group's text back (and the
    // rows hidden at the grouping their own) and takes the header and summary rows out, or the
    // grid sub-grouped on another column and that undone again.
    std::string grouping(Side& S, const Pick& P) {
        TExStringGrid& g = *S.g;
        Model& m = S.m;
        const std::vector<int> sr = m.ShownRows();
        if (m.groupCol < 0) {
            const std::vector<int> sc = m.ShownCols();
            const int c = sc[size_t(P(int(sc.size())))];
            // The header's text goes into column 1 (2 when the group's column is 1): the grid
            // needs three columns for it.
            // (Nor the only shown column, which the grid keeps.)
            if (m.Cols() < 3 || sc.size() < 2) return "";
            const bool sort = P(2), summary = P(3) == 0;
            g.SortSettings().SetAutoSortForGrouping(sort);
            g.Grouping().SetSummary(summary);
            std::vector<plat::TGridStore::TRowPin> pins;
            for (size_t i = 0; i < sr.size(); ++i) pins.push_back(g.PinRow(int(i)));
            g.Group(c);
            const std::string what = desc("Group", c, 0) + (sort ? "Sorted " : "") + (summary ? "Summary " : "");
            if (sort) {
                std::vector<std::pair<int, size_t>> at;
                for (size_t i = 0; i < pins.size(); ++i) at.emplace_back(g.PinnedRow(pins[i]), i);
                std::sort(at.begin(), at.end());
                std::vector<size_t> order;
                for (size_t k = 0; k < at.size(); ++k) {
                    if (k > 0 && m.rows[size_t(sr[at[k].second])][size_t(c)] < m.rows[size_t(sr[at[k - 1].second])][size_t(c)])
                        return fault(what, "the grouping's sort left the rows unsorted");
                    order.push_back(at[k].second);
                }
                placeShown(m, sr, order);
                m.sortColumn = c;
                m.keys.clear();
            }
            // The runs of equal texts among the shown rows; a header before each, a summary after.
            struct Added {
                int place;  // the shown row it goes before
                bool header;
                QString value;
                int span;
            };
            std::vector<Added> added;
            for (size_t i = 0; i < sr.size();) {
                size_t j = i + 1;
                const QString& v = m.rows[size_t(sr[i])][size_t(c)];
                while (j < sr.size() && m.rows[size_t(sr[j])][size_t(c)] == v) ++j;
                added.push_back({int(i), true, v, int(j - i) + 1});
                if (summary) added.push_back({int(j), false, {}, 0});
                i = j;
            }
            // A hidden row stays before the shown row it stood before, behind the rows added
            // before that row's place; the header and summary at the place come after it.
            std::vector<int> order;  // stored rows, -1 - k for the added row k
            size_t next = 0;
            int shown = 0;
            for (int r = 0; r < m.Rows(); ++r) {
                const int limit = m.hiddenRow[size_t(r)] ? shown - 1 : shown;
                while (next < added.size() && added[next].place <= limit) order.push_back(-1 - int(next++));
                order.push_back(r);
                if (!m.hiddenRow[size_t(r)]) ++shown;
            }
            while (next < added.size()) order.push_back(-1 - int(next++));
            const int T = c == 1 ? 2 : 1;
            Model n = m;
            n.rows.clear();
            n.hiddenRow.clear();
            n.filterLevel.clear();
            n.id.clear();
            n.height.clear();
            for (const int o : order) {
                if (o >= 0) {
                    n.rows.push_back(m.rows[size_t(o)]);
                    n.hiddenRow.push_back(m.hiddenRow[size_t(o)]);
                    n.filterLevel.push_back(m.filterLevel[size_t(o)]);
                    n.id.push_back(m.id[size_t(o)]);
                    n.height.push_back(m.height[size_t(o)]);
                    if (m.hiddenRow[size_t(o)]) n.kept[m.id[size_t(o)]] = m.rows[size_t(o)][size_t(c)];
                    continue;
                }
                const Added& a = added[size_t(-1 - o)];
                n.InsertRecords(n.Rows(), 1);
                if (a.header) {
                    // Spanned by place after the step: the rows hidden among the run count in.
                    n.rows.back()[size_t(T)] = a.value;
                    n.nodes[n.id.back()] = {a.span, false};
                } else {
                    n.summaries.insert(n.id.back());
                }
            }
            m = std::move(n);
            m.groupCol = c;
            m.groupWidth = m.width[size_t(c)];
            m.valueCol = T > c ? T - 1 : T;
            eraseCols(m, c, 1);
            return what;
        }
        const int kind = P(8);
        if (kind == 0) {
            g.UnGroup();
            unGroup(m);
            return "UnGroup";
        }
        if (kind >= 6) return subGrouping(S, P, kind == 7);
        if (kind == 1) {
            g.ExpandAll();
            expandAll(m);
            return "ExpandAll";
        }
        std::vector<int> shownNodes;
        for (const int r : sr)
            if (m.nodes.count(m.id[size_t(r)])) shownNodes.push_back(r);
        if (shownNodes.empty()) return "";
        const int node = shownNodes[size_t(P(int(shownNodes.size())))];
        if (kind < 4) {
            g.ExpandNode(node);
            expandNode(m, node);
            return desc("ExpandNode", node, 0);
        }
        g.ContractNode(node);
        contractNode(m, node);
        return desc("ContractNode", node, 0);
    }
    // A grouped grid sub-grouped on a real column (but the last): inside each group, a header row
    // (a node) before each run of equal texts of the column, the texts moved into its header, and
    // checked; then the sub-grouping undone (SubUnGroup), which opens every node and gives each
    // sub-group's rows their text back, or the whole grouping (UnGroup), which undoes the
    // sub-grouping first.
    std::string subGrouping(Side& S, const Pick& P, bool Whole) {
        TExStringGrid& g = *S.g;
        Model& m = S.m;
        if (m.Cols() < 2) return "";
        const int C = P(m.Cols() - 1);
        // Now and then rows are hidden right before the sub-grouping: they take no part in it. One
        // or two of them, or every row of a group, or every row the grid has (its headers are all
        // it shows then, if any is shown), the groups' headers too now and then.
        std::string what;
        bool headersToo = false;
        const auto hideBefore = [&](int k) {
            const int id = m.id[size_t(k)];
            // The grid keeps a row shown.
            if (m.hiddenRow[size_t(k)] || (m.nodes.count(id) && !headersToo) || m.summaries.count(id) || m.ShownRows().size() < 2)
                return;
            g.HideRow(k);
            m.hiddenRow[size_t(k)] = true;
            what += desc("HideRow", k, 0);
        };
        const int hiding = P(3);
        for (int n = hiding == 1 ? 1 + P(2) : 0; n > 0; --n) {
            std::vector<int> plainShown;
            for (const int k : m.ShownRows())
                if (!m.nodes.count(m.id[size_t(k)]) && !m.summaries.count(m.id[size_t(k)])) plainShown.push_back(k);
            if (plainShown.empty()) break;
            hideBefore(plainShown[size_t(P(int(plainShown.size())))]);
        }
        if (hiding == 2) {
            const auto [from, to] = groupRows(m, P);
            headersToo = P(2) == 0;
            for (int k = headersToo ? 0 : from; k < (headersToo ? m.Rows() : to); ++k)
                if (m.nodes.count(m.id[size_t(k)]) || (k >= from && k < to)) hideBefore(k);
        }
        what += desc("SubGroup", C, 0);
        g.SubGroup(C);
        // The grid's walk over the shown rows: a row of a new text that is no header or summary
        // row gets a header put in before it; the rows after a shown row that is neither (or a
        // header put in) give their texts up; the first row after a header or summary row stays as
        // it is. A header spans its rows when the next text starts.
        Model t = m;
        const auto shown = [&t] { return t.ShownRows(); };
        const auto count = [&] { return int(shown().size()); };
        const auto cell = [&](int Col, int D) -> QString& { return t.rows[size_t(shown()[size_t(D)])][size_t(Col)]; };
        const auto plain = [&](int D) {
            if (D < 0 || D >= count()) return false;
            const int id = t.id[size_t(shown()[size_t(D)])];
            return !t.nodes.count(id) && !t.summaries.count(id);
        };
        const auto mark = [&](int D, int Span) { t.nodes[t.id[size_t(shown()[size_t(D)])]] = {Span, false}; };
        const QString sentinel(QChar(0));
        QString last = sentinel;
        int at = -1, r = 1;
        int summaryAdded = -1;  // the id of the summary row put in after the last sub-group
        const auto tail = [&] {
            if (r < count() && plain(r - 1)) {
                last = std::exchange(cell(C, r), QString());
                ++r;
            } else {
                last = sentinel;
            }
        };
        // A header goes in as a child row of the group above the row (the header above it by
        // place), which opens when it is shown and closed: a row moved or put in under a closed
        // group's header stands in that group on show. The rows the opening shows stand above the
        // scan's rows, which follow them down.
        const auto openGroup = [&] {
            int group = shown()[size_t(r)];
            while (group >= 0 && !m.nodes.count(t.id[size_t(group)])) --group;
            if (group < 0 || t.hiddenRow[size_t(group)] || !t.nodes[t.id[size_t(group)]].contracted) return;
            const std::vector<int> was = shown();
            const int place = int(std::find(was.begin(), was.end(), group) - was.begin());
            expandNode(t, group);
            // The grid's group stays open once the sub-grouping is undone: rows hidden meanwhile
            // below it stay hidden then.
            expandNode(m, m.StoredOf(t.id[size_t(group)]));
            const int more = count() - int(was.size());
            r += more;
            if (at > place) at += more;
        };
        // A run of equal texts ends at a header hidden between two shown rows as at a shown one:
        // a sub-group stands inside one group.
        const auto hiddenHeaderAbove = [&](int D) {
            const std::vector<int> s = shown();
            for (int k = s[size_t(D - 1)] + 1; k < s[size_t(D)]; ++k)
                if (t.nodes.count(t.id[size_t(k)])) return true;
            return false;
        };
        while (r < count()) {
            if (cell(C, r) == last && plain(r) && !hiddenHeaderAbove(r)) {
                tail();
                continue;
            }
            if (at != -1 && plain(at)) mark(at, r - at);
            if (plain(r)) {
                const QString v = cell(C, r);
                openGroup();
                t.InsertRecords(shown()[size_t(r)], 1);
                cell(C + 1, r) = v;
            }
            at = r;
            ++r;
            tail();
        }
        // After the last sub-group: its header's span, and with summaries one summary row in all.
        const auto summaryRow = [&](int D) { return D >= 0 && D < count() && t.summaries.count(t.id[size_t(shown()[size_t(D)])]); };
        const auto insertAt = [&](int D) { t.InsertRecords(D < count() ? shown()[size_t(D)] : t.Rows(), 1); };
        if (!summaryRow(at)) {
            if (at == -1) {
                if (r < count()) {
                    openGroup();
                    insertAt(r);
                    mark(r, 2);
                    if (r + 1 < count()) cell(C + 1, r) = std::exchange(cell(C, r + 1), QString());
                }
            } else if (plain(at)) {
                mark(at, r - at);
            }
            tail();
            if (g.Grouping().Summary() && r <= count()) {
                const int d = std::min(r, count());
                insertAt(d);
                summaryAdded = t.id[size_t(shown()[size_t(d)])];
                t.summaries.insert(summaryAdded);
            }
        }
        if (const std::string diff = compareCells(g, t); !diff.empty()) {
            trouble = "after the sub-grouping: " + diff;
            return what;
        }
        // The sub-groups' headers are nodes over their rows (the groups' own spans grow by them).
        const std::vector<int> ts = shown();
        for (size_t d = 0; d < ts.size(); ++d) {
            const int id = t.id[size_t(ts[d])];
            const auto node = t.nodes.find(id);
            if (node == t.nodes.end() || m.nodes.count(id)) continue;
            if (!g.IsNode(int(d)) || g.GetNodeSpan(int(d)) != node->second.span)
                return fault(what, "a sub-group's header row is no node over its rows");
        }
        // Now and then rows are hidden, or shown again, while the sub-grouping stands (neither its
        // headers nor summary rows): rows hidden before it took no part in it and keep their own
        // texts through its undoing, shown again or not, empty ones too; its own rows hidden
        // meanwhile take their values back.
        // Every row of a group, or of the grid, hidden at once now and then: the headers are all
        // the grid shows of it then.
        if (P(3) == 0) {
            const auto [from, to] = groupRows(m, P);
            for (int mk = from; mk < to; ++mk) {
                const int id = m.id[size_t(mk)];
                const int k = t.StoredOf(id);
                if (m.hiddenRow[size_t(mk)] || m.nodes.count(id) || m.summaries.count(id) || k < 0) continue;
                if (t.ShownRows().size() < 2) break;  // the grid keeps a row shown
                g.HideRow(k);
                t.hiddenRow[size_t(k)] = m.hiddenRow[size_t(mk)] = true;
                what += desc("HideRow", k, 0);
            }
            if (const std::string diff = compareCells(g, t); !diff.empty()) {
                trouble = "while sub-grouped: " + diff;
                return what;
            }
        }
        for (int n = P(2) == 0 ? 1 + P(3) : 0; n > 0; --n) {
            std::vector<int> hidden, plainShown;  // stored rows of t whose records the model has
            for (int k = 0; k < t.Rows(); ++k) {
                const int id = t.id[size_t(k)];
                if (t.nodes.count(id) || t.summaries.count(id) || m.StoredOf(id) < 0) continue;
                (t.hiddenRow[size_t(k)] ? hidden : plainShown).push_back(k);
            }
            // The grid keeps a row shown.
            const bool canHide = !plainShown.empty() && t.ShownRows().size() > 1;
            const bool showing = !hidden.empty() && (!canHide || P(2) == 0);
            if (!showing && !canHide) break;
            const int k = showing ? hidden[size_t(P(int(hidden.size())))] : plainShown[size_t(P(int(plainShown.size())))];
            const int mk = m.StoredOf(t.id[size_t(k)]);
            if (showing) {
                g.UnHideRow(k);
                t.filterLevel[size_t(k)] = m.filterLevel[size_t(mk)] = -1;
            } else {
                g.HideRow(k);
            }
            t.hiddenRow[size_t(k)] = !showing;
            m.hiddenRow[size_t(mk)] = !showing;
            what += desc(showing ? "UnHideRow" : "HideRow", k, 0);
            if (const std::string diff = compareCells(g, t); !diff.empty()) {
                trouble = "while sub-grouped: " + diff;
                return what;
            }
        }
        // Now and then columns are put in while the sub-grouping stands: its values go back to
        // their column wherever it went.
        int sub = C;
        if (P(3) == 0 && m.Cols() + 1 <= kMaxCols) {
            const int at = P(m.Cols() + 1);
            g.InsertCols(at, 1);
            insertCols(m, at, 1);
            if (at <= sub) ++sub;
            what += desc("InsertCols", at, 1);
        }
        // The undoing opens every node while the sub-groups' headers still stand: a closed group
        // shows its rows hidden down to the next shown row, and a sub-group's header below it is
        // one, so the rows hidden meanwhile under that header stay hidden. (The whole ungrouping
        // brings the hidden headers and summary rows back first.)
        if (Whole)
            for (int k = 0; k < t.Rows(); ++k)
                if (t.hiddenRow[size_t(k)] && (t.nodes.count(t.id[size_t(k)]) || t.summaries.count(t.id[size_t(k)]))) show(t, k, k);
        expandAll(t);
        for (int mk = 0; mk < m.Rows(); ++mk) {
            const int id = m.id[size_t(mk)];
            const int k = t.StoredOf(id);
            if (k < 0) continue;
            m.hiddenRow[size_t(mk)] = t.hiddenRow[size_t(k)];
            m.filterLevel[size_t(mk)] = t.filterLevel[size_t(k)];
            if (const auto node = m.nodes.find(id); node != m.nodes.end()) node->second.contracted = t.nodes.at(id).contracted;
        }
        if (Whole) {
            g.UnGroup();
            unGroup(m);
            return what + "UnGroup";
        }
        g.SubUnGroup(sub);
        // The summary row the sub-grouping put in stays: in the same place among the rows that
        // were there before it (the sub-groups' headers go).
        if (summaryAdded >= 0) {
            int place = 0;
            for (int k = 0; k < t.Rows() && t.id[size_t(k)] != summaryAdded; ++k)
                place += std::find(m.id.begin(), m.id.end(), t.id[size_t(k)]) != m.id.end();
            m.InsertRecords(place, 1);
            m.summaries.insert(m.id[size_t(place)]);
        }
        // A grid keeps a row: with every row of the records hidden meanwhile (and no header of the
        // grouping shown), an empty one comes in at the end in place of the last header.
        if (m.ShownRows().empty()) m.InsertRecords(m.Rows(), 1);
        return what + desc("SubUnGroup", sub, 0);
    }
    // The stored rows [from, to) of the model's group under a header chosen among the shown ones,
    // or (now and then, or with no header shown) every stored row.
    static std::pair<int, int> groupRows(const Model& m, const Pick& P) {
        std::vector<int> headers;
        for (const int k : m.ShownRows())
            if (m.nodes.count(m.id[size_t(k)])) headers.push_back(k);
        if (headers.empty() || P(3) == 0) return {0, m.Rows()};
        const int from = headers[size_t(P(int(headers.size())))] + 1;
        int to = from;
        while (to < m.Rows() && !m.nodes.count(m.id[size_t(to)])) ++to;
        return {from, to};
    }
    // A grouped grid's rows are in the group whose header stands above them: each header spans the
    // stored rows (hidden ones too) down to the next header, less the summary rows that close that
    // stretch, whatever put rows in, took them out or moved them (the grouping's headers are all
    // of one level outside a sub-grouping's step).
    static void spanByPlace(Model& m) {
        if (m.groupCol < 0) return;
        int header = -1;
        for (int r = 0; r <= m.Rows(); ++r) {
            const bool node = r < m.Rows() && m.nodes.count(m.id[size_t(r)]);
            if (r < m.Rows() && !node) continue;
            if (header >= 0) {
                int end = r;
                while (end - 1 > header && m.summaries.count(m.id[size_t(end - 1)])) --end;
                m.nodes[m.id[size_t(header)]].span = end - header;
            }
            header = r;
        }
    }
    // A record's node or summary mark gone with its column 0's cell.
    static void clearMarks(Model& m, int Stored) {
        m.nodes.erase(m.id[size_t(Stored)]);
        m.summaries.erase(m.id[size_t(Stored)]);
    }
    // The stored row after a shown one where the next shown row stands (the rows' count past the last).
    static int nextShown(const Model& m, int Stored) {
        int r = Stored + 1;
        while (r < m.Rows() && m.hiddenRow[size_t(r)]) ++r;
        return r;
    }
    static void show(Model& m, int From, int To) {
        for (int r = From; r <= To; ++r) {
            m.hiddenRow[size_t(r)] = false;
            m.filterLevel[size_t(r)] = -1;
        }
    }
    // A contracted node opened: the rows hidden between it and the next shown row come back.
    static void expandNode(Model& m, int Stored) {
        if (m.hiddenRow[size_t(Stored)]) return;
        const auto node = m.nodes.find(m.id[size_t(Stored)]);
        if (node == m.nodes.end() || !node->second.contracted) return;
        node->second.contracted = false;
        const int to = nextShown(m, Stored) - 1;
        if (Stored + 1 <= to && m.hiddenRow[size_t(Stored + 1)]) show(m, Stored + 1, to);
    }
    // An expanded node closed: the stored rows of its span are hidden, a contracted node among
    // them comes out expanded.
    static void contractNode(Model& m, int Stored) {
        if (m.hiddenRow[size_t(Stored)]) return;
        const auto node = m.nodes.find(m.id[size_t(Stored)]);
        if (node == m.nodes.end() || node->second.contracted) return;
        node->second.contracted = true;
        const int end = std::min(Stored + node->second.span, m.Rows());
        for (int r = Stored + 1; r < end; ++r) {
            if (m.hiddenRow[size_t(r)]) continue;
            if (const auto nested = m.nodes.find(m.id[size_t(r)]); nested != m.nodes.end()) nested->second.contracted = false;
            m.hiddenRow[size_t(r)] = true;
            m.filterLevel[size_t(r)] = -1;
        }
    }
    // Every contracted node on show opened, pass after pass while nodes come back contracted.
    static void expandAll(Model& m) {
        for (;;) {
            std::vector<std::pair<int, int>> ranges;
            for (int r = 0; r < m.Rows(); ++r) {
                if (m.hiddenRow[size_t(r)]) continue;
                const auto node = m.nodes.find(m.id[size_t(r)]);
                if (node == m.nodes.end() || !node->second.contracted) continue;
                node->second.contracted = false;
                if (r + 1 <= nextShown(m, r) - 1) ranges.emplace_back(r + 1, nextShown(m, r) - 1);
            }
            if (ranges.empty()) return;
            for (const auto& [from, to] : ranges) show(m, from, to);
        }
    }
    // The grouping undone: every node opened, the column back with its width, each row with its
    // group's text (the text of the header above it, hidden rows' too) or, hidden at the
    // grouping, its own; the header and summary rows go, hidden ones too.
    static void unGroup(Model& m) {
        if (m.groupCol < 0) return;
        // Header and summary rows hidden since come back first, to go with the others.
        for (int r = 0; r < m.Rows(); ++r)
            if (m.hiddenRow[size_t(r)] && (m.nodes.count(m.id[size_t(r)]) || m.summaries.count(m.id[size_t(r)]))) show(m, r, r);
        expandAll(m);
        const int C = m.groupCol, T = m.valueCol >= C ? m.valueCol + 1 : m.valueCol;
        for (auto& row : m.rows) row.insert(row.begin() + C, QString());
        m.hiddenCol.insert(m.hiddenCol.begin() + C, false);
        m.width.insert(m.width.begin() + C, m.groupWidth);
        m.RemapCols([C](int c) { return c >= C ? c + 1 : c; });
        QString value;
        std::vector<int> gone;
        for (int r = 0; r < m.Rows(); ++r) {
            const int id = m.id[size_t(r)];
            if (m.nodes.count(id)) {
                value = m.rows[size_t(r)][size_t(T)];
                gone.push_back(r);
            } else if (m.summaries.count(id)) {
                gone.push_back(r);
            } else if (const auto own = m.kept.find(id); own != m.kept.end()) {
                m.rows[size_t(r)][size_t(C)] = own->second;
            } else {
                m.rows[size_t(r)][size_t(C)] = value;
            }
        }
        // A grid keeps a row: with no other row shown, an empty one comes in at the end.
        const std::vector<int> shown = m.ShownRows();
        const bool noneLeft = std::all_of(shown.begin(), shown.end(), [&](int r) {
            return m.nodes.count(m.id[size_t(r)]) || m.summaries.count(m.id[size_t(r)]);
        });
        if (noneLeft) m.InsertRecords(m.Rows(), 1);
        for (auto it = gone.rbegin(); it != gone.rend(); ++it) m.EraseRecord(*it);
        m.nodes.clear();
        m.summaries.clear();
        m.kept.clear();
        m.groupCol = -1;
        m.valueCol = -1;
    }

    // ---- sizing ----

    // A column's right border dragged by the pointer along the header row, or a row's bottom
    // border along the fixed column, to a new size, every other column or row scaled by it now and
    // then; the sizing's end handler (OnEndColumnSize, OnEndRowSize) changes the rows, columns or
    // cells of either grid now and then. The grids have a header row or column for it. The sized
    // column or row takes the size the user left when no handler ran, hidden ones among the others.
    std::string sizing(Side& S, const Pick& P, bool Columns) {
        TExStringGrid& g = *S.g;
        const int shown = int((Columns ? S.m.ShownCols() : S.m.ShownRows()).size());
        if (S.m.ShownRows().size() < 2 || S.m.ShownCols().size() < 2) return "";
        const int at = P(shown);
        // A border let go where it was pressed sizes nothing, and no sizing ends.
        int size = 8 + P(40);
        if (size == (Columns ? g.ColWidths(at) : g.RowHeights(at))) ++size;
        const bool all = P(3) == 0, handler = P(2) == 0;
        std::string what = std::string(Columns ? "SizeColumn" : "SizeRow") + (all ? "All" : "") + (handler ? "Handled" : "") +
                           desc("", at, size);
        Columns ? g.SetFixedRows(1) : g.SetFixedCols(1);
        setOption(g, Columns ? plat::goColSizing : plat::goRowSizing, true);
        Columns ? g.MouseActions().SetAllColumnSize(all) : g.MouseActions().SetAllRowSize(all);
        int told = 0;
        // The sizes the user leaves: the sized one's, and the other shown ones scaled by it
        // (rounded as the grid rounds them); hidden ones keep theirs.
        const std::vector<int> shownOnes = Columns ? S.m.ShownCols() : S.m.ShownRows();
        std::vector<int>& sizes = Columns ? S.m.width : S.m.height;
        const auto sized = [&, old = sizes[size_t(shownOnes[size_t(at)])]] {
            for (size_t i = 0; i < shownOnes.size() && all; ++i)
                if (int(i) != at) sizes[size_t(shownOnes[i])] = int(std::nearbyint(double(sizes[size_t(shownOnes[i])]) * size / old));
            sizes[size_t(shownOnes[size_t(at)])] = size;
        };
        const auto end = [&](QObject*, int32_t) {
            if (++told == 1) sized();
            // The changes of rows, columns and cells a header row (a header column) leaves as they
            // are without it: the columns' (the rows') own, and none of the header's cells.
            static const std::vector<int> columnSteps{0, 1, 2, 3, 10, 11}, rowSteps{4, 5, 6, 7, 8, 9, 20, 21};
            if (handler && told == 1) what += handlerStep(P, Columns ? columnSteps : rowSteps);
        };
        if (Columns)
            g.OnEndColumnSize = end;
        else
            g.OnEndRowSize = end;
        const plat::TRect r = g.CellRect(Columns ? at : 0, Columns ? 0 : at);
        // Pressed a few pixels into the header cell, or at its middle when it was sized thinner.
        const QPoint from = Columns ? QPoint(r.Right, r.Top + std::min(3, (r.Bottom - r.Top) / 2))
                                    : QPoint(r.Left + std::min(3, (r.Right - r.Left) / 2), r.Bottom);
        QWidget* cells = g.viewport();
        // The border on screen, where the pointer can press it. A column or row of size 0 after
        // the sized one has its border there too, and the press takes it (so that it can be
        // pulled open): the step is then no sizing of this one.
        const bool zeroNext = size_t(at) + 1 < shownOnes.size() && sizes[size_t(shownOnes[size_t(at) + 1])] == 0;
        const bool there = g.isVisible() && !r.IsEmpty() && cells->rect().contains(from) && !zeroNext;
        bool started = false;
        if (there) {
            const QPoint to = Columns ? QPoint(r.Left + size, from.y()) : QPoint(from.x(), r.Top + size);
            const auto send = [cells](QEvent::Type Type, QPoint At, Qt::MouseButton Button, Qt::MouseButtons Buttons) {
                QMouseEvent e(Type, QPointF(At), QPointF(cells->mapToGlobal(At)), Button, Buttons, Qt::NoModifier);
                QApplication::sendEvent(cells, &e);
            };
            send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
            started = g.GridState() == (Columns ? plat::gsColSizing : plat::gsRowSizing);
            send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
            send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        }
        g.OnEndColumnSize = nullptr;
        g.OnEndRowSize = nullptr;
        g.MouseActions().SetAllColumnSize(false);
        g.MouseActions().SetAllRowSize(false);
        setOption(g, Columns ? plat::goColSizing : plat::goRowSizing, false);
        // The size the user left, read before the header goes (its going may scroll).
        const int got = Columns ? (at < g.ColCount() ? g.ColWidths(at) : -1) : (at < g.RowCount() ? g.RowHeights(at) : -1);
        Columns ? g.SetFixedRows(0) : g.SetFixedCols(0);
        if (!there) return "";
        if (!started) return fault(what, "a press on the border started no sizing");
        if (told != 1) return fault(what, told == 0 ? "the sizing's end was not told" : "the sizing's end was told twice");
        if (!handler && got != size) return fault(what, "the sized column or row has another size");
        return what;
    }

    // ---- files ----

    // Saved and loaded back into the same grid: what the user sees comes back, hidden rows and
    // columns keep their cells.
    // Every format but the binary ones saves a shown rich text cell as its plain text (an undo can
    // bring back the rich text a copy of rich text left in the history).
    static void plainRichTexts(Model& m) {
        const QString open = QStringLiteral("{\\rtf1 ");
        const std::vector<int> sr = m.ShownRows(), sc = m.ShownCols();
        for (int r : sr)
            for (int c : sc) {
                QString& cell = m.rows[size_t(r)][size_t(c)];
                if (cell.startsWith(open) && cell.endsWith(u'}')) cell = cell.mid(open.size(), cell.size() - open.size() - 1);
            }
    }
    std::string reload(Side& S, const Pick& P, const std::vector<int>& Sc, const std::vector<int>& Sr) {
        TExStringGrid& g = *S.g;
        // The first and last shown cells hold texts, so every format's used range is the whole grid.
        set(S, Sc.front(), Sr.front(), text(P) + u'f');
        set(S, Sc.back(), Sr.back(), text(P) + u'l');
        const QString file = dir.filePath(QStringLiteral("grid"));
        // A load makes the grid's records anew: the history of the records it had goes with them.
        g.UndoRedo()->Reset();
        S.m.undo.clear();
        S.m.undoLevel = 0;
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        switch (files ? P(7) : 5 + P(2)) {
        case 5:
            g.SaveToStream(&stream);
            stream.seek(0);
            g.LoadFromStream(&stream);
            plainRichTexts(S.m);
            return "ReloadTextStream";
        case 6:
            // No handler frees the grid here: what the reload did is compared with the model.
            (void)g.SaveToBinStream(&stream);
            stream.seek(0);
            (void)g.LoadFromBinStream(&stream);
            return "ReloadBinaryStream";
        case 0:
            g.SaveToCSV(file, true);
            g.LoadFromCSV(file, 0);
            plainRichTexts(S.m);
            return "ReloadCSV";
        case 1:
            g.SaveToXML(file, "list", "rec", nullptr, true);
            g.LoadFromXML(file, false, false);
            plainRichTexts(S.m);
            return "ReloadXML";
        case 2:
            g.SaveToFile(file, true);
            g.LoadFromFile(file);
            plainRichTexts(S.m);
            return "ReloadTextFile";
        case 3:
            g.SaveToBinFile(file);
            g.LoadFromBinFile(file);
            return "ReloadBinary";
        case 4: {
            const QString book = file + QStringLiteral(".xlsx");
            g.SaveToXLS(book);
            g.LoadFromXLS(book);
            plainRichTexts(S.m);
            return "ReloadWorkbook";
        }
        }
        return {};
    }
};

}  // namespace gridmodel
