// Position look-ups against the rows as shown, and the position cache coming back after changes.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include "treeview/LazyTrees.h"

namespace {

// The rows as the tree should show them, walked from the top without the tree's own walks: a hidden
// node hides its subtree, a collapsed one its children, a filtered one only its own row (unless
// filtered rows are shown); with children above, an open node's children come before its row.
// The heights are asked of the tree once the rows are known: a handler the asking reaches may delete
// a row (so may the injecting road), and the rows are then walked again.
struct ShownRows {
    std::vector<PLazyNode> rows;
    std::vector<int64_t> tops;
    int64_t bottom = 0;

    explicit ShownRows(TBaseLazyTree& t) {
        const auto paint = t.TreeOptions().PaintOptions();
        const bool above = paint.Contains(TLTPaintOption::toChildrenAbove);
        const bool showFiltered = paint.Contains(TLTPaintOption::toShowFilteredNodes);
        std::function<void(PLazyNode)> walk = [&](PLazyNode parent) {
            for (PLazyNode c = parent->FirstChild; c; c = c->NextSibling) {
                if (!c->States.Contains(TLazyNodeState::vsVisible)) continue;
                const bool open = c->States.Contains(TLazyNodeState::vsExpanded);
                const bool row = showFiltered || !c->States.Contains(TLazyNodeState::vsFiltered);
                if (above && open) walk(c);
                if (row) rows.push_back(c);
                if (!above && open) walk(c);
            }
        };
        for (bool whole = false; !whole;) {
            rows.clear();
            tops.clear();
            bottom = 0;
            walk(t.RootNode());
            TNodeListWatch watch(t, rows);
            whole = true;
            for (PLazyNode& r : rows) {
                if (r) {
                    tops.push_back(bottom);
                    bottom += t.NodeHeight(r);
                }
                whole = whole && r;
            }
        }
    }
    // Whether every row is still there (the watch keeps a deleted one nil).
    bool Whole() const {
        return std::find(rows.begin(), rows.end(), nullptr) == rows.end();
    }
};

}  // namespace

// Random trees past the size that gets a position cache, with random heights, hidden, filtered and
// collapsed nodes, children above or below, changed between look-ups (with the cache built or not):
// the node at a position and its top are those of the rows as shown.
TEST(TreePositionCache, PositionLookUpsFollowTheShownRowsThroughRandomChanges) {
    for (uint32_t seed : {3u, 11u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        TLazyStringTree t;
        auto paint = t.TreeOptions().PaintOptions();
        if (seed == 11u) paint += TLTPaintOption::toChildrenAbove;
        t.TreeOptions().SetPaintOptions(paint);
        EXPECT_TRUE(t.BeginUpdate());
        t.SetRootNodeCount(900);
        // A handler reached by any step may delete a node (so may the injecting road): the nodes are
        // watched, a deleted one is nil and passed over.
        std::vector<PLazyNode> tops, nodes;
        for (PLazyNode n = t.GetFirstNoInit(); n; n = n->NextSibling) tops.push_back(n);
        TNodeListWatch watchTops(t, tops);
        TNodeListWatch watchNodes(t, nodes);
        for (PLazyNode& n : tops) {
            const uint32_t children = 1 + rng() % 6;
            const bool open = rng() % 5 != 0;
            if (!n) continue;
            nodes.push_back(n);
            t.SetChildCount(n, children);
            if (n) t.SetExpanded(n, open);
            if (n)
                for (PLazyNode c = n->FirstChild; c; c = c->NextSibling) nodes.push_back(c);
        }
        for (PLazyNode& n : nodes) {
            const uint32_t height = 1 + rng() % 40;
            if (n) t.SetNodeHeight(n, height);
        }
        t.EndUpdate();
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE(round);
            for (int k = 0; k < 40; ++k) {
                PLazyNode n = nodes[rng() % nodes.size()];
                const uint32_t change = rng() % 6;
                const uint32_t height = change >= 3 ? 1 + rng() % 40 : 0;
                if (!n) continue;
                switch (change) {
                    case 0: t.SetVisible(n, !n->States.Contains(TLazyNodeState::vsVisible)); break;
                    case 1: t.SetFiltered(n, !n->States.Contains(TLazyNodeState::vsFiltered)); break;
                    case 2: t.SetExpanded(n, !n->States.Contains(TLazyNodeState::vsExpanded)); break;
                    default: t.SetNodeHeight(n, height); break;
                }
            }
            if (round % 4 == 3) {
                auto p = t.TreeOptions().PaintOptions();
                if (p.Contains(TLTPaintOption::toShowFilteredNodes))
                    p -= TLTPaintOption::toShowFilteredNodes;
                else
                    p += TLTPaintOption::toShowFilteredNodes;
                t.TreeOptions().SetPaintOptions(p);
            }
            std::optional<ShownRows> model(t);
            ASSERT_EQ(t.VisibleCount(), model->rows.size());
            if (round % 2 == 0 && model->rows.size() > 2000) {
                // The look-ups below go through the cache once it is built.
                EXPECT_TRUE(t.BeginUpdate());
                t.EndUpdate();
                ASSERT_TRUE(QTest::qWaitFor([&] { return t.TreeStates().Contains(TLazyTreeState::tsUseCache); }, 5000))
                    << "states " << std::hex << t.TreeStates().Bits();
            }
            // A look-up may reach a handler that deletes a row: the rows are then walked again, and
            // the look-up that met the change is not judged.
            std::optional<TNodeListWatch> watchRows(std::in_place, t, model->rows);
            auto renew = [&] {
                if (model->Whole()) return false;
                watchRows.reset();
                model.emplace(t);
                watchRows.emplace(t, model->rows);
                return true;
            };
            for (int i = 0; i < 300; ++i) {
                const int64_t y = int64_t(rng() % uint32_t(model->bottom + 50));
                const auto at = std::upper_bound(model->tops.begin(), model->tops.end(), y);
                const size_t row = size_t(at - model->tops.begin()) - 1;
                const PLazyNode expected = y < model->bottom ? model->rows[row] : nullptr;
                int top = -1;
                const PLazyNode found = t.GetNodeAt(0, int(y), false, top);
                if (renew()) continue;
                ASSERT_EQ(found, expected) << "y " << y << " cache " << t.TreeStates().Contains(TLazyTreeState::tsUseCache);
                if (expected) ASSERT_EQ(top, model->tops[row]) << "y " << y;
            }
            // And the other way: where a shown row is.
            for (int i = 0; i < 60 && !model->rows.empty(); ++i) {
                const size_t row = rng() % model->rows.size();
                const int64_t top = t.GetDisplayRect(model->rows[row], NoColumn, false).Top;
                if (renew()) continue;
                ASSERT_EQ(top, model->tops[row] + t.OffsetY()) << "row " << row;
            }
        }
    }
}

// Outside an update, a change that stops the position cache's build asks for a new one: without it
// every later position look-up (each mouse move, paint and hit test) walks all rows from the first
// until some other change comes along. A row inserted with InsertNode, and the height, visibility
// or filter of a row that is not shown: the cache comes back into use after each.
TEST(TreePositionCache, TheCacheComesBackAfterEveryChangeOutsideAnUpdate) {
    struct Case {
        const char* name;
        std::function<void(TLazyStringTree&, PLazyNode)> change;  // given a collapsed top-level row
    };
    const Case cases[] = {
        {"a row inserted after a shown row",
         [](TLazyStringTree& t, PLazyNode n) { t.InsertNode(n, TLTNodeAttachMode::amInsertAfter); }},
        {"a row inserted under a collapsed row",
         [](TLazyStringTree& t, PLazyNode n) { t.InsertNode(n->FirstChild, TLTNodeAttachMode::amInsertAfter); }},
        {"the height of a row under a collapsed row",
         [](TLazyStringTree& t, PLazyNode n) { t.SetNodeHeight(n->FirstChild, 30); }},
        {"a row under a collapsed row hidden",
         [](TLazyStringTree& t, PLazyNode n) { t.SetVisible(n->FirstChild, false); }},
        {"a row under a collapsed row filtered",
         [](TLazyStringTree& t, PLazyNode n) { t.SetFiltered(n->FirstChild, true); }},
        {"the height of a hidden row",
         [](TLazyStringTree& t, PLazyNode n) {
             TNodeWatch watch(t, n);
             t.SetVisible(n, false);
             if (n) t.SetNodeHeight(n, 40);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLazyStringTree t;
        EXPECT_TRUE(t.BeginUpdate());
        t.SetRootNodeCount(2500);
        // A handler reached by any step may delete a node (so may the injecting road): the nodes are
        // watched, and a change whose node went is not made.
        std::vector<PLazyNode> tops;
        for (PLazyNode n = t.GetFirstNoInit(); n; n = n->NextSibling) tops.push_back(n);
        {
            TNodeListWatch watchTops(t, tops);
            for (PLazyNode& n : tops)
                if (n) t.SetChildCount(n, 2);
        }
        t.EndUpdate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return t.TreeStates().Contains(TLazyTreeState::tsUseCache); }, 5000));
        PLazyNode collapsed = t.GetFirstNoInit()->NextSibling->NextSibling;
        ASSERT_FALSE(collapsed->States.Contains(TLazyNodeState::vsExpanded));
        ASSERT_NE(collapsed->FirstChild, nullptr);
        c.change(t, collapsed);
        EXPECT_TRUE(QTest::qWaitFor([&] { return t.TreeStates().Contains(TLazyTreeState::tsUseCache); }, 1500))
            << "states " << std::hex << t.TreeStates().Bits();
    }
}

