// The text export's choice of nodes against a plain model, on random trees (seeded; the seed is in
// every failure): hidden, filtered (shown or not), collapsed and expanded branches, selected and
// checked nodes. Each source writes, in tree order, one line per node it names: the node's level in
// separators, then its text.
#include <gtest/gtest.h>

#include <random>

#include "treeview/LazyTrees.h"

using enum TVSTTextSourceType;
using enum TLazyNodeState;

namespace {

// Shown: the node is visible and not filtered away, and every ancestor is visible and expanded (a
// filtered ancestor keeps its children in view).
bool Shown(TLazyStringTree& t, PLazyNode n, bool showFiltered) {
    if (!n->States.Contains(vsVisible)) return false;
    if (n->States.Contains(vsFiltered) && !showFiltered) return false;
    for (PLazyNode p = n->Parent; p != t.RootNode(); p = p->Parent)
        if (!p->States.Contains(vsExpanded) || !p->States.Contains(vsVisible)) return false;
    return true;
}

bool Named(TLazyStringTree& t, PLazyNode n, TVSTTextSourceType source, bool showFiltered) {
    switch (source) {
    case tstSelected: return n->States.Contains(vsSelected);
    case tstChecked: return n->CheckState == TCheckState::csCheckedNormal;
    case tstVisible: return Shown(t, n, showFiltered);
    default: return true;
    }
}

}  // namespace

TEST(LazyTreeExportSources, TheTextExportNamesTheNodesOfEachSourceInTreeOrder) {
    const struct {
        TVSTTextSourceType source;
        const char* name;
    } sources[] = {{tstAll, "all"}, {tstSelected, "selected"}, {tstVisible, "visible"}, {tstChecked, "checked"}};
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        TLazyStringTree t;
        t.SetNodeDataSize(int(sizeof(int)));
        t.TreeOptions().SetSelectionOptions(t.TreeOptions().SelectionOptions() + TLTSelectionOption::toMultiSelect);
        const bool showFiltered = rng() % 2;
        if (showFiltered)
            t.TreeOptions().SetPaintOptions(t.TreeOptions().PaintOptions() + TLTPaintOption::toShowFilteredNodes);
        std::vector<PLazyNode> nodes;
        const int count = 1 + int(rng() % 30);
        for (int i = 0; i < count; ++i) {
            PLazyNode parent = nodes.empty() || rng() % 3 == 0 ? nullptr : nodes[rng() % nodes.size()];
            PLazyNode n = t.AddChild(parent);
            *t.GetNodeData<int>(n) = i;
            nodes.push_back(n);
        }
        for (PLazyNode n : nodes) {
            if (rng() % 5 == 0) t.SetVisible(n, false);
            if (rng() % 5 == 0) t.SetFiltered(n, true);
            if (rng() % 2 && n->ChildCount) t.SetExpanded(n, true);
            if (rng() % 3 == 0) t.AddToSelection(n);
            if (rng() % 3 == 0) n->CheckState = TCheckState::csCheckedNormal;
        }
        t.OnGetText = [&t](auto*, PLazyNode n, TColumnIndex, TVSTTextType, QString& s) {
            s = QString::number(*t.GetNodeData<int>(n));
        };
        for (const auto& s : sources) {
            SCOPED_TRACE(s.name);
            QStringList expected;
            for (PLazyNode n = t.GetFirstNoInit(); n; n = t.GetNextNoInit(n))
                if (Named(t, n, s.source, showFiltered))
                    expected << QStringLiteral("|").repeated(int(t.GetNodeLevel(n))) + QString::number(*t.GetNodeData<int>(n));
            const QStringList lines = t.ContentToText(s.source, QStringLiteral("|")).split(QStringLiteral("\r\n"));
            ASSERT_EQ(lines.back(), QString());  // every line ends with CR LF
            EXPECT_EQ(lines.mid(0, lines.size() - 1), expected) << "filtered nodes " << (showFiltered ? "shown" : "hidden");
        }
    }
}
