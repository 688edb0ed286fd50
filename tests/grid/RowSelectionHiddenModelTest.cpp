// The disjunct row selection against a plain list of records, each with a hidden flag and a
// selected flag: rows hidden and shown, selected and unselected through the selection calls and
// through the row check boxes of column 0, removed and hidden by the
// selection. The selection belongs to the records, with the flags kept by shown row and by stored row.
#include "grid/ExGrid.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

struct Rec {
    QString key;
    bool hidden = false, selected = false;
};

// The expected state. Record i stands for stored row i + 1, because the fixed row 0 has no record.
struct Model {
    std::vector<Rec> recs;  // the data rows in stored order (the fixed row 0 is not one)
    int nextKey = 0;

    std::vector<int> shown() const {
        std::vector<int> out;
        for (size_t i = 0; i < recs.size(); ++i)
            if (!recs[i].hidden) out.push_back(int(i));
        return out;
    }
    // Finds the record behind shown row d, which must lie between 1 and the number of shown
    // records. With only the second record hidden, shown() is 0, 2, 3 and so on, so d = 2 gives
    // recs[2], stored row 3. The mapping is worked out anew on each call, so it follows hiding at
    // once.
    Rec& atShown(int d) { return recs[size_t(shown()[size_t(d - 1)])]; }
    // Keys are not reused after a removal, so a new row cannot be mistaken for a removed one.
    QString newKey() { return QStringLiteral("k%1").arg(nextKey++); }
};

struct Harness {
    TExStringGrid grid;
    // Points into the harness itself, so a copied harness would still refer to the grid of the one
    // it was copied from.
    TExStringGrid* g = &grid;
    bool persistent;
    Harness(bool Persistent, int Rows) : persistent(Persistent) {
        g->SetColCount(3);
        g->SetRowCount(Rows + 1);
        g->MouseActions().SetHotmailRowSelect(true);  // row check boxes in column 0
        g->MouseActions().SetRowSelectPersistent(Persistent);
    }
    // The index a row's flag is kept at.
    int flagOf(int d) const { return persistent ? g->RealRowIndex(d) : d; }
};

// Compares the whole visible state with the model after a step: row counts, flags, boxes, header
// box and the list of selected rows. An ASSERT returns from here only, so the test looks for
// failures after the call.
void check(Harness& h, const Model& m, const std::string& step) {
    TExStringGrid& g = *h.g;
    const std::vector<int> shown = m.shown();
    // The counts must agree before the loop, which uses the grid's row count to index the model's
    // shown list.
    ASSERT_EQ(g.RowCount(), int(shown.size()) + 1) << step;
    ASSERT_EQ(g.NumHiddenRows(), int(m.recs.size() - shown.size())) << step;
    int shownSelected = 0;
    for (int d = 1; d < g.RowCount(); ++d) {
        const Rec& rec = m.recs[size_t(shown[size_t(d - 1)])];
        // Settles that the row holds the expected record; without that the flag comparisons below
        // would mean nothing.
        ASSERT_EQ(g.Cells(1, d), rec.key) << step << ", shown row " << d;
        EXPECT_EQ(g.GetRowSelect(h.flagOf(d)), rec.selected) << step << ", flag of " << rec.key.toStdString();
        EXPECT_EQ(g.GetCellGraphic(0, d)->CellBoolean, rec.selected) << step << ", box of " << rec.key.toStdString();
        // IsChecked is asked by stored row, whereas GetCellGraphic above takes the shown row; the
        // two differ as soon as a row above is hidden.
        EXPECT_EQ(g.IsChecked(0, g.RealRowIndex(d)), rec.selected) << step << ", state of " << rec.key.toStdString();
        shownSelected += rec.selected;
    }
    // The header box tells all, some or none of the rows the user sees.
    const int data = g.RowCount() - 1;
    const TCellGraphic& header = *g.GetCellGraphic(0, 0);
    EXPECT_EQ(header.CellBoolean, data > 0 && shownSelected == data) << step << ", header box";
    // Grey stands for a partial selection: 3 of 7 shown rows gives 1, while 0 of 7 and 7 of 7 both
    // give 0.
    EXPECT_EQ(header.CellAngle, shownSelected > 0 && shownSelected < data ? 1 : 0) << step << ", header grey";
    // The listed rows are the selected records: the shown ones by shown row, and with the flags
    // kept by stored row the hidden ones too by their stored rows.
    QStringList listed, expected;
    for (int i = 0; i < g.SelectedRowCount(); ++i) {
        const int row = g.SelectedRow(i);
        if (!h.persistent) {
            // A row number outside the grid becomes text such as "?9", which matches no key and so
            // shows up in the comparison instead of being used to read a cell.
            listed << (row > 0 && row < g.RowCount() ? g.Cells(1, row) : QStringLiteral("?%1").arg(row));
        } else if (!g.IsHiddenRow(row)) {
            // SelectedRow gives a stored row in this mode, and Cells wants a shown one, so it is
            // converted back.
            listed << g.Cells(1, g.DisplRowIndex(row));
        } else {
            // A hidden row has no shown row to read its key from, so it is named by its stored
            // number; the expected list below uses the same wording.
            listed << QStringLiteral("hidden %1").arg(row);
        }
    }
    // A selected record that is hidden is expected in the list only when flags are kept by stored
    // row; with flags by shown row it is left out until it returns.
    for (size_t i = 0; i < m.recs.size(); ++i) {
        const Rec& rec = m.recs[i];
        if (!rec.selected) continue;
        if (!rec.hidden)
            expected << rec.key;
        else if (h.persistent)
            expected << QStringLiteral("hidden %1").arg(i + 1);
    }
    // Sorting both lists leaves their order out of the test, but a row listed twice still makes
    // them differ.
    listed.sort();
    expected.sort();
    EXPECT_EQ(listed, expected) << step << ", listed rows";
}

}  // namespace

TEST(RowSelectionHiddenModel, RandomHideShowSelectAndRemoveKeepTheSelectionOnItsRecords) {
    for (bool persistent : {false, true})
        for (uint32_t seed : {3u, 17u, 29u, 61u}) {
            SCOPED_TRACE(std::string(persistent ? "kept by stored row" : "kept by shown row") + ", seed " +
                         std::to_string(seed));
            std::mt19937 rng(seed);
            const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
            Model m;
            const int initial = 8;
            Harness h(persistent, initial);
            TExStringGrid& g = *h.g;
            for (int i = 0; i < initial; ++i) {
                m.recs.push_back({m.newKey()});
                g.SetCells(1, i + 1, m.recs.back().key);
            }
            // Each case makes the same change in grid and model. One that cannot be carried out
            // leaves the text in what empty, and the check is then skipped.
            for (int step = 0; step < 300; ++step) {
                const int shownRows = g.RowCount() - 1;
                const int total = int(m.recs.size());
                std::string what;
                switch (pick(0, 13)) {
                case 0: {  // hide a record by its stored row
                    const int i = pick(0, total - 1);
                    // Keeps at least one data row in sight. The record drawn may be hidden
                    // already, and hiding it again must change nothing.
                    if (shownRows <= 1) break;
                    what = "HideRow " + std::to_string(i + 1);
                    g.HideRow(i + 1);
                    m.recs[size_t(i)].hidden = true;
                    break;
                }
                case 1: {  // a range of stored rows, leaving a row shown
                    // The end is cut at the last record: with 8 records, a = 6 and a draw of 2, b
                    // is 7 and not 8.
                    const int a = pick(0, total - 1), b = std::min(total - 1, a + pick(0, 2));
                    int left = 0;
                    // Counts the records that would still be shown outside the range; with none
                    // left the step is dropped.
                    for (int i = 0; i < total; ++i) left += !m.recs[size_t(i)].hidden && (i < a || i > b);
                    if (left == 0) break;
                    what = "HideRows " + std::to_string(a + 1) + ".." + std::to_string(b + 1);
                    g.HideRows(a + 1, b + 1);
                    for (int i = a; i <= b; ++i) m.recs[size_t(i)].hidden = true;
                    break;
                }
                case 2: {
                    const int i = pick(0, total - 1);
                    what = "UnHideRow " + std::to_string(i + 1);
                    // The record may be in view already, so this also covers showing a row that
                    // was not hidden.
                    g.UnHideRow(i + 1);
                    m.recs[size_t(i)].hidden = false;
                    break;
                }
                case 3:
                    what = "UnHideRowsAll";
                    g.UnHideRowsAll();
                    for (Rec& r : m.recs) r.hidden = false;
                    break;
                case 4: {  // one row's flag
                    if (shownRows < 1) break;
                    const int d = pick(1, shownRows);
                    const bool v = pick(0, 1);
                    what = "SetRowSelect shown " + std::to_string(d) + (v ? " on" : " off");
                    g.SetRowSelect(h.flagOf(d), v);
                    m.atShown(d).selected = v;
                    break;
                }
                case 5: {
                    if (shownRows < 1) break;
                    const int d = pick(1, shownRows), n = pick(1, 3);
                    const bool on = pick(0, 1);
                    what = std::string(on ? "SelectRows " : "UnSelectRows ") + std::to_string(d) + "+" + std::to_string(n);
                    on ? g.SelectRows(d, n) : g.UnSelectRows(d, n);
                    // The range may run past the last shown row: with 8 shown rows, d = 7 and n =
                    // 3 change rows 7 and 8 only, and the grid must cope with the excess.
                    for (int k = d; k < d + n && k <= shownRows; ++k) m.atShown(k).selected = on;
                    break;
                }
                case 6: {  // the row's check box toggled as a click toggles it
                    if (shownRows < 1) break;
                    const int d = pick(1, shownRows);
                    what = "toggle the box of shown row " + std::to_string(d);
                    g.ToggleCellCheck(0, d, true);
                    m.atShown(d).selected = !m.atShown(d).selected;
                    break;
                }
                case 7: {  // every shown row's box on or off
                    const bool on = pick(0, 1);
                    what = on ? "CheckAll" : "UnCheckAll";
                    on ? g.CheckAll(0) : g.UnCheckAll(0);
                    // Only shown records change. A hidden one keeps its flag, whichever way the
                    // boxes were set.
                    for (int d = 1; d <= shownRows; ++d) m.atShown(d).selected = on;
                    break;
                }
                case 8: {  // a row's box set through the state call, by stored row
                    const int i = pick(0, total - 1);
                    // The state call takes a stored row, but this step uses it on shown records
                    // only.
                    if (m.recs[size_t(i)].hidden) break;
                    const bool v = pick(0, 1);
                    what = "SetCheckBoxState stored " + std::to_string(i + 1) + (v ? " on" : " off");
                    g.SetCheckBoxState(0, i + 1, v);
                    m.recs[size_t(i)].selected = v;
                    break;
                }
                case 9: {
                    int gone = 0;
                    for (const Rec& r : m.recs) gone += !r.hidden && r.selected;
                    if (gone >= shownRows) break;  // the grid keeps a data row
                    what = "RemoveSelectedRows";
                    g.RemoveSelectedRows();
                    // Selected records that are hidden survive the removal, yet the next line
                    // expects their flags to be cleared with the rest.
                    std::erase_if(m.recs, [](const Rec& r) { return !r.hidden && r.selected; });
                    for (Rec& r : m.recs) r.selected = false;
                    break;
                }
                case 10: {
                    int going = 0;
                    for (const Rec& r : m.recs) going += !r.hidden && r.selected;
                    if (going >= shownRows) break;
                    what = "HideSelectedRows";
                    g.HideSelectedRows();
                    // The flag stays set on a record hidden this way, so it must be selected when
                    // it comes back.
                    for (Rec& r : m.recs)
                        if (!r.hidden && r.selected) r.hidden = true;
                    break;
                }
                case 11:
                    what = "ClearRowSelect";
                    g.ClearRowSelect();
                    // Hidden records lose their flags too, so none may return selected.
                    for (Rec& r : m.recs) r.selected = false;
                    break;
                case 12: {  // a new row before a shown one
                    // The limit of 12 counts hidden records as well as shown ones.
                    if (total >= 12 || shownRows < 1) break;
                    const int d = pick(1, shownRows);
                    // Taken before the insert, while d still names the old row. With only the
                    // second record hidden, shown row 2 is stored row 3, so at is 2 and the new
                    // record goes in after the hidden one.
                    const int at = g.RealRowIndex(d) - 1;
                    what = "InsertRows at shown " + std::to_string(d);
                    g.InsertRows(d, 1);
                    m.recs.insert(m.recs.begin() + at, Rec{m.newKey()});
                    // After the insert shown row d is the new row, so its key is written there;
                    // the model expects it unselected.
                    g.SetCells(1, d, m.recs[size_t(at)].key);
                    break;
                }
                case 13: {
                    if (shownRows <= 1) break;
                    const int d = pick(1, shownRows);
                    what = "RemoveRows at shown " + std::to_string(d);
                    // The stored place has to be read before the removal, after which d names a
                    // different record or none.
                    const int at = g.RealRowIndex(d) - 1;
                    g.RemoveRows(d, 1);
                    m.recs.erase(m.recs.begin() + at);
                    break;
                }
                }
                if (what.empty()) continue;
                check(h, m, "step " + std::to_string(step) + " " + what);
                // Leaves the whole test at the first failing step, so the message names the change
                // that broke the match.
                if (testing::Test::HasFailure()) return;
            }
        }
}
