// The modified and disabled marks and the picked rows against a plain model through random row
// steps, a column hidden: every mark stays on its row's record as rows go in, go, move, swap, sort,
// hide and show again; a row put in comes unmarked. Picked rows are run both ways they are kept: by
// shown row (a hidden row's flag rides with it) and by stored row.
#include "grid/ExGrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

struct Marks {
    bool modified = false, enabled = true, picked = false;
};

enum class Picks { None, ByShownRow, ByStoredRow };

// Where a shown row's pick flag is kept.
int flagIndex(TExStringGrid& g, Picks picks, int r) { return picks == Picks::ByStoredRow ? g.RealRowIndex(r) : r; }

// The shown rows' names (column 1) from row 1 on, and the marks of every named record, hidden or
// shown. A row put in is named when it comes, so that the model can follow it.
struct MarksModel {
    std::map<QString, Marks> marks;
    int next = 0;

    QString name(TExStringGrid& g, int r) {
        if (g.Cells(1, r).isEmpty()) {
            g.SetCells(1, r, QStringLiteral("n%1").arg(next++));
            marks[g.Cells(1, r)] = {};
        }
        return g.Cells(1, r);
    }
};

// Names new rows, then answers what differs from the model, empty when nothing.
std::string compare(TExStringGrid& g, MarksModel& m, Picks picks) {
    std::string out;
    for (int r = 1; r < g.RowCount(); ++r) {
        const QString key = m.name(g, r);
        const auto at = m.marks.find(key);
        if (at == m.marks.end()) {
            out += " row " + std::to_string(r) + " (" + key.toStdString() + ") unknown;";
            continue;
        }
        if (g.GetRowModified(r) != at->second.modified)
            out += " row " + std::to_string(r) + " (" + key.toStdString() + ") modified mark;";
        if (g.GetRowEnabled(r) != at->second.enabled)
            out += " row " + std::to_string(r) + " (" + key.toStdString() + ") disabled mark;";
        if (picks != Picks::None && g.GetRowSelect(flagIndex(g, picks, r)) != at->second.picked)
            out += " row " + std::to_string(r) + " (" + key.toStdString() + ") pick;";
    }
    if (picks == Picks::None) return out;
    // The list of picked rows holds every flagged row once, and nothing else.
    std::vector<int> listed;
    for (int i = 0; i < g.SelectedRowCount(); ++i) listed.push_back(g.SelectedRow(i));
    std::sort(listed.begin(), listed.end());
    if (std::adjacent_find(listed.begin(), listed.end()) != listed.end()) out += " a row listed twice;";
    for (const int r : listed)
        if (r < 1 || r >= g.RowCount() + g.NumHiddenRows() || !g.GetRowSelect(r))
            out += " listed row " + std::to_string(r) + " not flagged;";
    if (int(listed.size()) != g.RowSelectCount())
        out += " " + std::to_string(listed.size()) + " listed of " + std::to_string(g.RowSelectCount()) + " flagged;";
    return out;
}

}  // namespace

class RowMarksModel : public testing::TestWithParam<Picks> {};

TEST_P(RowMarksModel, RandomRowStepsKeepEveryMarkOnItsRecord) {
    const Picks picks = GetParam();
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        QWidget form;
        form.resize(420, 300);
        auto* g = new TExStringGrid(&form);
        g->setGeometry(0, 0, 400, 280);
        g->SetColCount(4);
        g->SetRowCount(16);
        g->ShowModified().SetEnabled(true);
        g->MouseActions().SetDisjunctRowSelect(picks != Picks::None);
        g->MouseActions().SetRowSelectPersistent(picks == Picks::ByStoredRow);
        form.show();
        // The last column is hidden, its texts carried by the records that move.
        for (int r = 1; r < g->RowCount(); ++r) {
            g->SetCells(2, r, QStringLiteral("%1").arg(pick(0, 99), 2, 10, QLatin1Char('0')));
            g->SetCells(3, r, QStringLiteral("hidden%1").arg(r));
        }
        g->HideColumn(3);
        ASSERT_EQ(g->ColCount(), 3);
        MarksModel m;
        for (int r = 1; r < g->RowCount(); ++r) (void)m.name(*g, r);
        std::string trail;
        for (int step = 0; step < 120; ++step) {
            const int rows = g->RowCount();
            const int a = pick(1, rows - 1), b = pick(1, rows - 1);
            const int op = pick(0, picks == Picks::None ? 13 : 15);
            std::string what;
            switch (op) {
                case 0:
                case 1: {
                    const bool modified = pick(0, 1) == 1;
                    g->SetRowModified(a, modified);
                    m.marks[m.name(*g, a)].modified = modified;
                    what = "mark modified " + std::to_string(a);
                    break;
                }
                case 2: {
                    const bool enabled = pick(0, 1) == 1;
                    g->SetRowEnabled(a, enabled);
                    m.marks[m.name(*g, a)].enabled = enabled;
                    what = "mark enabled " + std::to_string(a);
                    break;
                }
                case 3:
                    if (rows < 30) g->InsertRows(a, pick(1, 3));
                    what = "insert at " + std::to_string(a);
                    break;
                case 4:
                    if (rows > 6) g->RemoveRows(a, std::min(2, rows - a));
                    what = "remove " + std::to_string(a);
                    break;
                case 5:
                    if (rows > 6) g->RemoveRowsEx(a, std::min(2, rows - a));
                    what = "remove fast " + std::to_string(a);
                    break;
                case 6:
                    (void)g->MoveRow(a, b);
                    what = "move " + std::to_string(a) + " to " + std::to_string(b);
                    break;
                case 7: {
                    const int n = std::min(3, rows - a);
                    g->MoveRows(a, pick(1, rows), n);
                    what = "move block " + std::to_string(a);
                    break;
                }
                case 8:
                    g->SwapRows(a, b);
                    what = "swap " + std::to_string(a) + " " + std::to_string(b);
                    break;
                case 9:
                    g->SortByColumn(2);
                    what = "sort";
                    break;
                case 10:
                    if (rows > 6) g->HideRow(g->RealRowIndex(a));
                    what = "hide " + std::to_string(a);
                    break;
                case 11:
                    if (rows > 6 && a != b) g->HideRowList({std::min(a, b), std::max(a, b)});
                    what = "hide list";
                    break;
                case 12:
                    if (g->NumHiddenRows() > 0) g->UnHideRowsAll();
                    what = "show all";
                    break;
                case 13:
                    if (g->NumHiddenRows() > 0) g->UnHideRowList();
                    what = "show the last list";
                    break;
                case 14:
                case 15: {
                    const bool picked = pick(0, 2) > 0;
                    g->SetRowSelect(flagIndex(*g, picks, a), picked);
                    m.marks[m.name(*g, a)].picked = picked;
                    what = std::string(picked ? "pick " : "unpick ") + std::to_string(a);
                    break;
                }
            }
            QApplication::processEvents();
            trail += what + "; ";
            const std::string diff = compare(*g, m, picks);
            ASSERT_EQ(diff, "") << "after " << trail;
        }
        g->UnHideRowsAll();
        ASSERT_EQ(compare(*g, m, picks), "") << "shown again, after " << trail;
        // The first rows were named n0, n1, ... in order: each keeps its hidden column's text.
        g->UnHideColumnsAll();
        for (int r = 1; r < g->RowCount(); ++r) {
            const QString key = g->Cells(1, r);
            const int k = key.mid(1).toInt();
            if (k < 15) EXPECT_EQ(g->Cells(3, r), QStringLiteral("hidden%1").arg(k + 1)) << key.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Picks, RowMarksModel,
                         testing::Values(Picks::None, Picks::ByShownRow, Picks::ByStoredRow),
                         [](const testing::TestParamInfo<Picks>& i) {
                             return std::string(i.param == Picks::None         ? "NoPicks"
                                                : i.param == Picks::ByShownRow ? "PicksByShownRow"
                                                                               : "PicksByStoredRow");
                         });
