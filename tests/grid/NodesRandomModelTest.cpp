// Nodes against a plain model written from their description: random nested spans, then contracting
// and expanding the nodes on show, ExpandAll and ContractAll at random. The model: a contracted node
// hides its span; contracting a node opens the contracted nodes inside it (they go hidden with it);
// ContractAll leaves the outermost nodes contracted and every other node open. With
// CellNode.ExpandOne, expanding a node first contracts every open node on show but the nodes that
// hold it, top down (a node that went out of sight with an outer one is passed), and then opens the
// node.
#include "grid/ExGrid.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

struct Model {
    int rows = 0;                          // stored rows, row 0 fixed
    std::map<int, int> span;               // node row -> span (rows covered, its own included)
    std::map<int, bool> contracted;        // node row -> state
    bool inside(int n, int r) const { return r > n && r < n + span.at(n); }
    std::vector<int> shown() const {
        std::vector<int> out;
        for (int r = 0; r < rows; ++r) {
            bool hidden = false;
            for (const auto& [n, s] : span)
                if (contracted.at(n) && inside(n, r)) hidden = true;
            if (!hidden) out.push_back(r);
        }
        return out;
    }
    void contract(int n) {
        contracted[n] = true;
        for (const auto& [m, s] : span)
            if (inside(n, m)) contracted[m] = false;
    }
    // The innermost node whose span holds the row (a node row's own excluded); -1 when none.
    int parent(int r) const {
        int best = -1;
        for (const auto& [n, sp] : span)
            if (inside(n, r) && n > best) best = n;
        return best;
    }
    // How many spans cover the row, a node's own row included.
    int level(int r) const {
        int l = 0;
        for (const auto& [n, sp] : span)
            if (r >= n && r < n + sp) ++l;
        return l;
    }
    void expandOne(int n) {
        for (size_t i = 0;; ++i) {
            const std::vector<int> now = shown();
            if (i >= now.size()) break;
            const int r = now[i];
            if (r != n && span.count(r) && !contracted.at(r) && !inside(r, n)) contract(r);
        }
        for (int r : shown())
            if (r == n) contracted[n] = false;
    }
    void expandAll() {
        for (auto& [n, c] : contracted) c = false;
    }
    void contractAll() {
        for (auto& [n, c] : contracted) {
            bool outer = true;
            for (const auto& [m, s] : span)
                if (m != n && inside(m, n)) outer = false;
            c = outer;
        }
    }
};

// Spans that nest or stand apart, each of two rows at least, none starting on another's row.
void randomNodes(std::mt19937& rng, Model& m) {
    const auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    for (int tries = 0; tries < 12; ++tries) {
        const int start = 1 + pick(m.rows - 2);
        const int span = 2 + pick(std::min(8, m.rows - start - 1) > 0 ? std::min(8, m.rows - start - 1) : 1);
        if (start + span > m.rows || m.span.count(start)) continue;
        bool fits = true;
        for (const auto& [n, s] : m.span) {
            const bool apart = start + span <= n || n + s <= start;
            const bool within = start > n && start + span <= n + s;
            const bool around = n > start && n + s <= start + span;
            if (!apart && !within && !around) fits = false;
        }
        if (!fits) continue;
        m.span[start] = span;
        m.contracted[start] = false;
    }
}

}  // namespace

TEST(NodesRandomModel, ContractingAndExpandingShowWhatTheModelShows) {
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        std::mt19937 rng(seed);
        const auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
        Model m;
        m.rows = 8 + pick(20);
        randomNodes(rng, m);
        if (m.span.empty()) continue;
        TExStringGrid g;
        g.SetColCount(3);
        g.SetRowCount(m.rows);
        g.SetFixedRows(1);
        for (int r = 0; r < m.rows; ++r) g.SetCells(1, r, QString("r%1").arg(r));
        for (const auto& [n, s] : m.span) g.AddNode(n, s);
        const bool one = pick(3) == 0;
        g.CellNode().SetExpandOne(one);
        std::string done = one ? "ExpandOne; " : "";
        for (int step = 0; step < 14; ++step) {
            const int what = pick(10);
            if (what == 0) {
                g.ExpandAll();
                m.expandAll();
                done += "ExpandAll; ";
            } else if (what == 1) {
                g.ContractAll();
                m.contractAll();
                done += "ContractAll; ";
            } else {
                // A node on show, toggled by its stored row.
                std::vector<int> nodes;
                const std::vector<int> shown = m.shown();
                for (int r : shown)
                    if (m.span.count(r)) nodes.push_back(r);
                if (nodes.empty()) continue;
                const int n = nodes[size_t(pick(int(nodes.size())))];
                if (m.contracted[n]) {
                    g.ExpandNode(n);
                    if (one)
                        m.expandOne(n);
                    else
                        m.contracted[n] = false;
                    done += "expand " + std::to_string(n) + "; ";
                } else {
                    g.ContractNode(n);
                    m.contract(n);
                    done += "contract " + std::to_string(n) + "; ";
                }
            }
            SCOPED_TRACE("seed " + std::to_string(seed) + ": " + done);
            const std::vector<int> shown = m.shown();
            ASSERT_EQ(g.RowCount(), int(shown.size()));
            for (int d = 0; d < int(shown.size()); ++d) {
                ASSERT_EQ(g.Cells(1, d).toStdString(), "r" + std::to_string(shown[size_t(d)])) << "display row " << d;
                // The parent as a shown row; a node without one answers itself.
                const int r = shown[size_t(d)];
                const int p = m.parent(r);
                const int expected = p >= 0 ? int(std::find(shown.begin(), shown.end(), p) - shown.begin())
                                            : (m.span.count(r) ? d : -1);
                EXPECT_EQ(g.GetParentRow(d), expected) << "parent of display row " << d;
                const int level = g.CellHasProperties(0, d) ? g.GridObjects(0, d)->NodeLevel() : 0;
                EXPECT_EQ(level, m.level(r)) << "level of display row " << d;
                if (m.span.count(shown[size_t(d)])) {
                    EXPECT_TRUE(g.IsNode(d)) << d;
                    EXPECT_EQ(g.GetNodeState(d), m.contracted[shown[size_t(d)]]) << "node at display row " << d;
                }
            }
        }
    }
}
