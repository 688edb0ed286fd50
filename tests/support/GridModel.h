#pragma once
// A plain reference model of a string grid's contents (a table of texts over the stored rows and the
// real columns, with the hidden rows and columns marked) and the operations that change the grid
// and the model alike: column and row insertion, removal, moves and swaps, hiding and showing,
// merging, clearing, sorting, block moves, text and record pastes, filter levels stacked and removed, and saves reloaded through every file format
// of the grid. The model test and its fuzz target drive the same operations from different sources
// of choices and compare every cell after each step.
#include "grid/ExGrid.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gridmodel {

struct Model {
    std::vector<std::vector<QString>> rows;  // stored rows in order, each with every real column
    std::vector<bool> hiddenRow;             // by stored row
    std::vector<bool> hiddenCol;             // by real column
    std::vector<int> filterLevel;            // by stored row: the filter level that hid it, else -1
    int levels = 0;                          // filter levels applied and not removed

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
};

// Chooses a number below N (N > 0).
using Pick = std::function<int(int N)>;

class Runner {
public:
    static constexpr int kMaxCols = 9, kMaxRows = 10;

    // Files: reloads go through the file formats too (slower: each writes a file), not only
    // through the in-memory streams.
    explicit Runner(TExStringGrid& Grid, bool Files) : g(Grid), files(Files) {}

    // A grid and a model of Cols x Rows random texts, nothing hidden.
    void Reset(const Pick& P, int Cols, int Rows) {
        while (g.FilterLevel() > 0) g.RemoveLastFilter();
        g.OnCustomFilter = nullptr;
        g.UnHideRowsAll();
        g.UnHideColumnsAll();
        g.SetFixedRows(0);
        g.SetFixedCols(0);
        g.SetColCount(Cols);
        g.SetRowCount(Rows);
        g.ClearAll();
        plat::TGridOptions options = g.Options();
        options.include(plat::goEditing);
        g.SetOptions(options);
        g.SetDelimiter(u',');
        g.SortSettings().SetAutoFormat(false);
        g.SortSettings().SetFull(true);
        m = Model();
        m.hiddenCol.assign(size_t(Cols), false);
        m.hiddenRow.assign(size_t(Rows), false);
        m.filterLevel.assign(size_t(Rows), -1);
        m.rows.assign(size_t(Rows), std::vector<QString>(size_t(Cols)));
        for (int r = 0; r < Rows; ++r)
            for (int c = 0; c < Cols; ++c) set(c, r, text(P));
    }

    // One operation on both; its description, for the message of a failure.
    std::string Step(const Pick& P) {
        const int total = m.Cols(), rows = m.Rows();
        const std::vector<int> sr = m.ShownRows(), sc = m.ShownCols();
        const int shownCols = int(sc.size()), shownRows = int(sr.size());
        switch (P(files ? 28 : 23)) {
        case 0: {
            const int at = P(total + 1), n = 1 + P(2);
            if (total + n > kMaxCols) return "";
            g.InsertCols(at, n);
            for (auto& row : m.rows) row.insert(row.begin() + at, size_t(n), QString());
            m.hiddenCol.insert(m.hiddenCol.begin() + at, size_t(n), false);
            return desc("InsertCols", at, n);
        }
        case 1: {
            const int at = P(total), n = std::min(1 + P(2), total - at);
            int shownLeft = 0;
            for (const int c : sc) shownLeft += c < at || c >= at + n;
            if (shownLeft == 0) return "";
            g.RemoveCols(at, n);
            eraseCols(at, n);
            return desc("RemoveCols", at, n);
        }
        case 2: {
            const int from = P(shownCols), to = P(shownCols);
            if (from == to) return "";
            g.MoveColumn(from, to);
            const int rf = sc[size_t(from)], rt = sc[size_t(to)];
            for (auto& row : m.rows) moveItem(row, rf, rt);
            moveItem(m.hiddenCol, rf, rt);
            return desc("MoveColumn", from, to);
        }
        case 3: {
            const int a = P(shownCols), b = P(shownCols);
            if (a == b) return "";
            g.SwapColumns(a, b);
            for (auto& row : m.rows) std::swap(row[size_t(sc[size_t(a)])], row[size_t(sc[size_t(b)])]);
            return desc("SwapColumns", a, b);
        }
        case 4: {
            const int at = P(shownRows + 1), n = 1 + P(2);
            if (rows + n > kMaxRows) return "";
            g.InsertRows(at, n);
            const int real = at < shownRows ? sr[size_t(at)] : rows;
            m.rows.insert(m.rows.begin() + real, size_t(n), std::vector<QString>(size_t(total)));
            m.hiddenRow.insert(m.hiddenRow.begin() + real, size_t(n), false);
            m.filterLevel.insert(m.filterLevel.begin() + real, size_t(n), -1);
            return desc("InsertRows", at, n);
        }
        case 5: {
            const int at = P(shownRows), n = std::min(1 + P(2), shownRows - at);
            if (shownRows - n < 1) return "";
            g.RemoveRows(at, n);
            for (int i = n - 1; i >= 0; --i) {
                const int real = sr[size_t(at + i)];
                m.rows.erase(m.rows.begin() + real);
                m.hiddenRow.erase(m.hiddenRow.begin() + real);
                m.filterLevel.erase(m.filterLevel.begin() + real);
            }
            return desc("RemoveRows", at, n);
        }
        case 6: {
            const int from = P(shownRows), to = P(shownRows);
            if (from == to) return "";
            g.MoveRow(from, to);
            // The record lands right after the one shown at `to` when it moves down, right before
            // it when it moves up; hidden records stay between the records they stood between.
            moveRecords({sr[size_t(from)]}, sr[size_t(to)], to > from);
            return desc("MoveRow", from, to);
        }
        case 7: {
            const int a = P(shownRows), b = P(shownRows);
            if (a == b) return "";
            g.SwapRows(a, b);
            std::swap(m.rows[size_t(sr[size_t(a)])], m.rows[size_t(sr[size_t(b)])]);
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
            g.UnHideRow(r);
            m.hiddenRow[size_t(r)] = false;
            m.filterLevel[size_t(r)] = -1;
            return desc("UnHideRow", r, 0);
        }
        case 10: {
            const int c = P(total);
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
            eraseCols(c2, 1);
            return desc("MergeCols", c1, c2);
        }
        case 13: {
            const int c1 = P(total), c2 = std::min(total - 1, c1 + P(3));
            const int r1 = P(shownRows), r2 = std::min(shownRows - 1, r1 + P(3));
            g.ClearRect(c1, r1, c2, r2);
            for (int r = r1; r <= r2; ++r)
                for (int c = c1; c <= c2; ++c) m.rows[size_t(sr[size_t(r)])][size_t(c)].clear();
            return desc("ClearRect", c1, r1) + desc("-", c2, r2);
        }
        case 14: {
            if (shownRows < 2) return "";
            // Column 0 with every column to its right breaking ties (hidden ones too): rows that
            // still tie are equal, so any order of them is the same grid.
            g.SortSettings().SetDirection(sdAscending);
            g.SortByColumn(0);
            std::vector<std::vector<QString>> shown;
            for (const int r : sr) shown.push_back(m.rows[size_t(r)]);
            std::sort(shown.begin(), shown.end());
            for (size_t i = 0; i < sr.size(); ++i) m.rows[size_t(sr[i])] = shown[i];
            return "Sort";
        }
        case 15:
        case 16: return paste(P, shownCols, shownRows, sc, sr);
        case 17: return copyAndPasteRecords(P, shownCols, shownRows, sc, sr);
        case 18: {
            // A filter level: the handler fails a random set of shown rows, one always stays.
            std::vector<bool> fail(static_cast<size_t>(shownRows));
            int staying = 0;
            for (int i = 0; i < shownRows; ++i) staying += !(fail[size_t(i)] = P(3) == 0);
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
            moveRecords(block, target < int(rest.size()) ? rest[size_t(target)] : -1, false);
            return desc("MoveRows", from, to) + desc("count", count, 0);
        }
        default: return reload(P, sc, sr);
        }
    }

    // The first difference between grid and model; empty when they agree.
    std::string Compare() const {
        if (g.TotalColCount() != m.Cols() || g.TotalRowCount() != m.Rows())
            return "size " + std::to_string(g.TotalColCount()) + "x" + std::to_string(g.TotalRowCount()) +
                   ", model " + std::to_string(m.Cols()) + "x" + std::to_string(m.Rows());
        for (int c = 0; c < m.Cols(); ++c)
            if (g.IsHiddenColumn(c) != m.hiddenCol[size_t(c)]) return "hidden flag of column " + std::to_string(c);
        for (int r = 0; r < m.Rows(); ++r) {
            if (g.IsHiddenRow(r) != m.hiddenRow[size_t(r)]) return "hidden flag of row " + std::to_string(r);
            for (int c = 0; c < m.Cols(); ++c) {
                const QString got = g.GetCellsEx(c, r);
                if (got != m.rows[size_t(r)][size_t(c)])
                    return "cell (" + std::to_string(c) + ", " + std::to_string(r) + ") is \"" + got.toStdString() +
                           "\", model \"" + m.rows[size_t(r)][size_t(c)].toStdString() + "\"";
            }
        }
        return {};
    }

    const Model& model() const { return m; }

private:
    // The stored records Moved (cells, hidden flag, filter level) leave their places and go in
    // together before the record Anchor, or right after it with After; Anchor -1: at the end.
    void moveRecords(const std::vector<int>& Moved, int Anchor, bool After) {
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
        }
        m = std::move(n);
    }

    TExStringGrid& g;
    const bool files;
    Model m;
    QTemporaryDir dir;
    int texts = 0;

    static std::string desc(const char* Name, int A, int B) {
        return std::string(Name) + "(" + std::to_string(A) + "," + std::to_string(B) + ") ";
    }
    // A text no other cell holds, or an empty one now and then.
    QString text(const Pick& P) { return P(5) == 0 ? QString() : QStringLiteral("t%1").arg(++texts); }
    // A shown row's cell through the grid's own write, hidden rows' into the model only before the
    // grid has any: Reset fills with nothing hidden.
    void set(int RealCol, int RealRow, const QString& Text) {
        g.SetCells(RealCol, g.DisplRowIndex(RealRow), Text);
        m.rows[size_t(RealRow)][size_t(RealCol)] = Text;
    }
    template <class V>
    static void moveItem(V& Items, int From, int To) {
        typename V::value_type item = std::move(Items[size_t(From)]);  // a value, not vector<bool>'s proxy
        Items.erase(Items.begin() + From);
        Items.insert(Items.begin() + To, std::move(item));
    }
    void eraseCols(int At, int N) {
        for (auto& row : m.rows) row.erase(row.begin() + At, row.begin() + At + N);
        m.hiddenCol.erase(m.hiddenCol.begin() + At, m.hiddenCol.begin() + At + N);
    }

    // A block of texts pasted at a display cell through the clipboard, within the shown cells.
    std::string paste(const Pick& P, int ShownCols, int ShownRows, const std::vector<int>& Sc,
                      const std::vector<int>& Sr) {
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
        g.PasteSelectionFromClipboard();
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                m.rows[size_t(Sr[size_t(r0 + r)])][size_t(Sc[size_t(c0 + c)])] = fields[size_t(r * w + c)];
        return desc("PasteText", c0, r0) + desc("size", w, h);
    }

    // A shown rectangle copied as cell records and pasted at another shown cell.
    std::string copyAndPasteRecords(const Pick& P, int ShownCols, int ShownRows, const std::vector<int>& Sc,
                                    const std::vector<int>& Sr) {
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
            for (int c = 0; c < w; ++c) block.push_back(m.rows[size_t(Sr[size_t(r0 + r)])][size_t(Sc[size_t(c0 + c)])]);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                m.rows[size_t(Sr[size_t(r1 + r)])][size_t(Sc[size_t(c1 + c)])] = block[size_t(r * w + c)];
        return desc("CopyRecords", c0, r0) + desc("size", w, h) + desc("PasteRecords", c1, r1);
    }

    // Saved and loaded back into the same grid: what the user sees comes back, hidden rows and
    // columns keep their cells.
    std::string reload(const Pick& P, const std::vector<int>& Sc, const std::vector<int>& Sr) {
        // The first and last shown cells hold texts, so every format's used range is the whole grid.
        set(Sc.front(), Sr.front(), text(P) + u'f');
        set(Sc.back(), Sr.back(), text(P) + u'l');
        const QString file = dir.filePath(QStringLiteral("grid"));
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        switch (files ? P(7) : 5 + P(2)) {
        case 5:
            g.SaveToStream(&stream);
            stream.seek(0);
            g.LoadFromStream(&stream);
            return "ReloadTextStream";
        case 6:
            g.SaveToBinStream(&stream);
            stream.seek(0);
            g.LoadFromBinStream(&stream);
            return "ReloadBinaryStream";
        case 0:
            g.SaveToCSV(file, true);
            g.LoadFromCSV(file, 0);
            return "ReloadCSV";
        case 1:
            g.SaveToXML(file, "list", "rec", nullptr, true);
            g.LoadFromXML(file, false, false);
            return "ReloadXML";
        case 2:
            g.SaveToFile(file, true);
            g.LoadFromFile(file);
            return "ReloadTextFile";
        case 3:
            g.SaveToBinFile(file);
            g.LoadFromBinFile(file);
            return "ReloadBinary";
        case 4: {
            const QString book = file + QStringLiteral(".xlsx");
            g.SaveToXLS(book);
            g.LoadFromXLS(book);
            return "ReloadWorkbook";
        }
        }
        return {};
    }
};

}  // namespace gridmodel
