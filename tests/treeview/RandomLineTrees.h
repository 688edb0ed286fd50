/*
 * Grows a tree from one seed and paints chosen parts of it into images for tests. The constructor
 * takes every choice from a single generator: options first, then the shape of the tree, then the
 * changes to each node. The order of the draws is therefore part of what a seed means, and a draw
 * added, dropped or moved changes the tree that later draws build. RenderLines works on a finished
 * tree and does not use the generator.
 */
#pragma once
// Random trees for the tree-line pictures: deep chains and bushy parts, hidden, filtered,
// collapsed and selected nodes, with a random set of the options that shape the lines. Seeded, so a
// failing case can be made again.
#include <QImage>
#include <QString>
#include <memory>
#include <random>
#include <vector>

#include "treeview/LazyTrees.h"

struct RandomLineTree {
    std::unique_ptr<TLazyStringTree> tree = std::make_unique<TLazyStringTree>();
    std::vector<PLazyNode> nodes;
    QString options;  // what was chosen, for the failure message
    std::mt19937 rng;

    // Gives 0 to n - 1, so n must not be 0. A plain remainder keeps a seed's choices the same with
    // every standard library, which the standard distributions do not promise.
    uint32_t Pick(uint32_t n) { return uint32_t(rng() % n); }

    explicit RandomLineTree(uint32_t seed) : rng(seed) {
        TLazyStringTree& t = *tree;
        t.resize(320, 240);
        TLTPaintOptions paint{TLTPaintOption::toShowButtons, TLTPaintOption::toShowTreeLines};
        // Adds the option in one of oneIn cases on average. The draw is made either way, so the
        // number of draws does not depend on the outcome.
        auto maybe = [&](TLTPaintOption o, const char* name, uint32_t oneIn = 2) {
            if (Pick(oneIn) == 0) {
                paint += o;
                options += QString::fromLatin1(name) + u' ';
            }
        };
        if (Pick(3) != 0)
            paint += TLTPaintOption::toShowRoot;
        else
            options += u"noRoot ";
        maybe(TLTPaintOption::toChildrenAbove, "childrenAbove", 3);
        maybe(TLTPaintOption::toShowFilteredNodes, "showFiltered");
        maybe(TLTPaintOption::toFixedIndent, "fixedIndent", 6);
        maybe(TLTPaintOption::toShowHorzGridLines, "horzGrid", 3);
        if (Pick(8) == 0) {
            paint -= TLTPaintOption::toShowTreeLines;
            options += u"noLines ";
        }
        t.TreeOptions().SetPaintOptions(paint);
        if (Pick(3) == 0) {
            t.SetLineMode(TLTLineMode::lmBands);
            options += u"bands ";
        }
        if (Pick(3) == 0) {
            t.SetLineStyle(TLTLineStyle::lsSolid);
            options += u"solid ";
        }
        const uint32_t indents[] = {18, 7, 31};
        const uint32_t indent = indents[Pick(3)];
        t.SetIndent(indent);
        options += QStringLiteral("indent %1 ").arg(indent);
        if (Pick(4) == 0) {
            t.setLayoutDirection(Qt::RightToLeft);
            options += u"rtl ";
        }
        t.Colors().SetTreeLineColor(0x0000FF);
        t.Colors().SetGridLineColor(0x008000);
        t.OnGetText = [](TCustomLazyStringTree*, PLazyNode n, TColumnIndex, TVSTTextType, QString& text) {
            text = QStringLiteral("n%1").arg(n->Index);
        };
        // When no update begins, the tree stays without nodes and is not shown.
        if (!t.BeginUpdate()) return;
        const uint32_t count = 30 + Pick(120);
        for (uint32_t i = 0; i < count; ++i) {
            // Chains: often the node made just before is the parent.
            PLazyNode parent = nodes.empty() || Pick(6) == 0 ? nullptr
                               : Pick(3) != 0                ? nodes.back()
                                                             : nodes[Pick(uint32_t(nodes.size()))];
            // A null parent makes a top-level node. After the first node, about 1 in 6 goes there,
            // 5 in 9 under the node just made and 5 in 18 under a random earlier one.
            nodes.push_back(t.AddChild(parent));
        }
        t.EndUpdate();
        // Everything is opened first, so that just the nodes picked below end up collapsed.
        t.FullExpand();
        t.show();
        for (PLazyNode n : nodes) {
            if (Pick(12) == 0) t.SetExpanded(n, false);
            if (Pick(10) == 0) t.SetVisible(n, false);
            if (Pick(10) == 0) t.SetFiltered(n, true);
            if (Pick(8) == 0) n->States += TLazyNodeState::vsSelected;
        }
    }
};

// What PaintTree paints of Window (tree coordinates) with the usual options.
inline QImage RenderLines(TLazyStringTree& t, plat::TRect window,
                          TLTInternalPaintOptions options = {TLTInternalPaintOption::poBackground,
                                                             TLTInternalPaintOption::poDrawSelection,
                                                             TLTInternalPaintOption::poGridLines}) {
    QImage image(window.Width(), window.Height(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels; after the fill, whatever the paint leaves out stays
    // magenta.
    image.fill(Qt::magenta);
    plat::TCanvas canvas(&image);
    t.PaintTree(canvas, window, QPoint(0, 0), options);
    canvas.Release();
    return image;
}
