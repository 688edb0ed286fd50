// Faults found by reading the tree's scroll bars and drawing helpers against what they should do:
// a thumb drag the bar never finishes, and the text helpers against a plain step-by-step model.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QPointer>
#include <QTest>
#include <functional>
#include <random>
#include <vector>

#include "treeview/LazyTrees.Utils.h"
#include "treeview/LazyTrees.h"

using plat::TRect;

namespace {

QRect ThumbRect(QScrollBar& bar) {
    QStyleOptionSlider opt;
    opt.initFrom(&bar);
    opt.orientation = bar.orientation();
    opt.minimum = bar.minimum();
    opt.maximum = bar.maximum();
    opt.sliderPosition = bar.sliderPosition();
    opt.sliderValue = bar.value();
    opt.singleStep = bar.singleStep();
    opt.pageStep = bar.pageStep();
    opt.upsideDown = bar.invertedAppearance();
    if (bar.orientation() == Qt::Horizontal) opt.state |= QStyle::State_Horizontal;
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, &bar);
}

void SendMouse(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent e(type, at, w.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                  Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

}  // namespace

// The application reloads its rows while the user holds the vertical thumb: the bar goes away
// under the mouse and never sees the release; the tree must still end the thumb tracking, so that
// its vertical bar follows later scrolls (keys, wheel, code).
TEST(ReaderTreeBars, ABarHiddenDuringAThumbDragFollowsLaterScrolls) {
    TLazyStringTree tree;
    tree.SetRootNodeCount(200);
    tree.show();
    tree.resize(200, 150);
    QApplication::processEvents();
    QScrollBar& bar = *tree.verticalScrollBar();
    ASSERT_TRUE(bar.isVisible());
    const QPoint grip = ThumbRect(bar).center();
    SendMouse(bar, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    SendMouse(bar, QEvent::MouseMove, grip + QPoint(0, 20), Qt::LeftButton);
    ASSERT_LT(tree.OffsetY(), 0) << "the drag scrolled";
    // A refresh empties the tree while the thumb is held: nothing to scroll, the bar is hidden.
    tree.Clear();
    QApplication::processEvents();
    ASSERT_FALSE(bar.isVisible());
    // The button comes up over the rows; the hidden bar is not told.
    SendMouse(*tree.viewport(), QEvent::MouseButtonRelease, QPoint(20, 20), Qt::NoButton);
    tree.SetRootNodeCount(200);
    QApplication::processEvents();
    ASSERT_TRUE(bar.isVisible());
    EXPECT_FALSE(tree.TreeStates().Contains(TLazyTreeState::tsThumbTracking));
    tree.SetOffsetY(-1000);
    QApplication::processEvents();
    ASSERT_EQ(tree.OffsetY(), -1000);
    EXPECT_EQ(bar.value(), 1000) << "the thumb stays where the old drag left it";
}

// A tree taller than 2^31 pixels scrolled to its end: the window must paint the rows it shows
// (the last one), but the paint takes the scroll offset as a 32-bit number, wraps it round and
// paints rows from far up the tree instead.
TEST(ReaderTreeBars, DISABLED_ATreeScrolledPastTwoGigapixelsPaintsTheRowsItShows) {
    constexpr uint32_t kTall = 65535;
    for (uint32_t rows : {50u, 40000u, 70000u}) {  // about 2.6 and 4.6 gigapixels
        SCOPED_TRACE(rows);
        struct Tree : TLazyStringTree {
            using TBaseLazyTree::PaintClientRect;
        } tree;
        tree.SetDefaultNodeHeight(kTall);
        tree.SetRootNodeCount(rows);
        tree.show();
        tree.resize(200, 300);
        QApplication::processEvents();
        tree.SetOffsetY(int64_t(tree.viewport()->height()) - tree.RangeY());
        QApplication::processEvents();
        PLazyNode last = tree.GetLastVisible();
        ASSERT_EQ(tree.GetNodeAt(5, 5), last);
        std::vector<uint32_t> painted;
        tree.OnBeforeItemPaint = [&](TBaseLazyTree*, plat::TCanvas*, PLazyNode node, const plat::TRect&, bool&) {
            painted.push_back(node->Index);
        };
        // What the window paints of its client area.
        QImage picture(tree.viewport()->size(), QImage::Format_RGB32);
        plat::TCanvas canvas(&picture);
        tree.PaintClientRect(canvas, tree.viewport()->rect(), QPoint(0, 0),
                             {TLTInternalPaintOption::poBackground, TLTInternalPaintOption::poDrawSelection});
        canvas.Release();
        EXPECT_FALSE(painted.empty());
        for (uint32_t index : painted) EXPECT_EQ(index, last->Index) << "painted a row far from the one shown";
    }
}

// The same tree: a click at the top of the window must hit the row shown there (the last), but the
// hit test takes the row position as a 32-bit number and reports nothing, or a row from far up the
// tree, which the click then focuses and selects.
TEST(ReaderTreeBars, DISABLED_AClickInATreeScrolledPastTwoGigapixelsHitsTheRowShown) {
    constexpr uint32_t kTall = 65535;
    for (uint32_t rows : {50u, 40000u, 70000u}) {
        SCOPED_TRACE(rows);
        TLazyStringTree tree;
        tree.SetDefaultNodeHeight(kTall);
        tree.SetRootNodeCount(rows);
        tree.show();
        tree.resize(200, 300);
        QApplication::processEvents();
        tree.SetOffsetY(int64_t(tree.viewport()->height()) - tree.RangeY());
        QApplication::processEvents();
        PLazyNode last = tree.GetLastVisible();
        THitInfo hit;
        ASSERT_TRUE(tree.GetHitTestInfoAt(5, 5, true, hit));
        EXPECT_EQ(hit.HitNode, last) << "hit row " << (hit.HitNode ? int64_t(hit.HitNode->Index) : -1);
        // A real click there.
        const QPoint at(40, 5);
        QMouseEvent press(QEvent::MouseButtonPress, at, tree.viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, tree.viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &release);
        EXPECT_EQ(tree.FocusedNode(), last) << "focused row "
                                            << (tree.FocusedNode() ? int64_t(tree.FocusedNode()->Index) : -1);
    }
}

// The drag picture of a tree whose children are shown above their parent: the dragged (selected)
// row must be in it, but a row's own selection counts only when children are shown below, so the
// picture of a selected row without a selected ancestor stays empty.
TEST(ReaderTreeBars, DISABLED_TheDragPictureHoldsTheSelectedRowWithChildrenAbove) {
    for (bool above : {false, true}) {
        SCOPED_TRACE(above ? "children above" : "children below");
        TLazyStringTree tree;
        auto paint = tree.TreeOptions().PaintOptions();
        if (above) paint += TLTPaintOption::toChildrenAbove;
        tree.TreeOptions().SetPaintOptions(paint);
        tree.OnGetText = [](TCustomLazyStringTree*, PLazyNode n, TColumnIndex, TVSTTextType, QString& text) {
            text = QStringLiteral("row %1").arg(n->Index);
        };
        tree.SetRootNodeCount(3);
        tree.resize(200, 120);
        tree.show();
        QApplication::processEvents();
        PLazyNode second = tree.GetFirst()->NextSibling;
        tree.SetSelected(second, true);
        const plat::TRect row = tree.GetDisplayRect(second, NoColumn, false);
        QImage picture(200, 120, QImage::Format_RGB32);
        picture.fill(Qt::magenta);
        plat::TCanvas canvas(&picture);
        tree.PaintTree(canvas, plat::TRect{0, 0, 200, 120}, QPoint(0, 0),
                       {TLTInternalPaintOption::poDrawSelection, TLTInternalPaintOption::poSelectedOnly});
        canvas.Release();
        int painted = 0;
        for (int y = row.Top; y < row.Bottom; ++y)
            for (int x = 0; x < 200; ++x) painted += picture.pixel(x, y) != QColor(Qt::magenta).rgb();
        EXPECT_GT(painted, 0) << "the selected row is missing from the picture";
    }
}

// The mouse leaves the tree: the hot-change handler hears that the hot row is left and frees the
// tree (its window is closed); the leave goes on to read the freed tree's mouse-leave handler
// (use after free). The leave must touch the tree no more.
TEST(ReaderTreeBars, DISABLED_AHotChangeHandlerMayFreeTheTreeWhenTheMouseLeaves) {
    QPointer<TLazyStringTree> tree = new TLazyStringTree;
    tree->SetRootNodeCount(5);
    auto paint = tree->TreeOptions().PaintOptions();
    paint += TLTPaintOption::toHotTrack;
    tree->TreeOptions().SetPaintOptions(paint);
    tree->resize(200, 150);
    tree->show();
    QApplication::processEvents();
    const plat::TRect row = tree->GetDisplayRect(tree->GetFirst(), NoColumn, true);
    const QPoint over(row.Left + 3, row.Top + 3);
    SendMouse(*tree->viewport(), QEvent::MouseMove, over, Qt::NoButton);
    ASSERT_NE(tree->HotNode(), nullptr);
    int heard = 0;
    tree->OnHotChange = [&](TBaseLazyTree*, PLazyNode, PLazyNode to) {
        ++heard;
        if (!to) delete tree.data();
    };
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tree.data(), &leave);
    EXPECT_TRUE(tree.isNull());
    EXPECT_EQ(heard, 1);
}

// The user lets go of the vertical thumb (the bar's release sets the slider up): the state handler
// hears the thumb tracking end and frees the tree; the release goes on to update the freed tree's
// scroll bars (use after free). Note the bar's own code also goes on after its released signal.
TEST(ReaderTreeBars, DISABLED_AStateHandlerMayFreeTheTreeWhenTheThumbIsLetGo) {
    QPointer<TLazyStringTree> tree = new TLazyStringTree;
    tree->SetRootNodeCount(200);
    tree->resize(200, 150);
    tree->show();
    QApplication::processEvents();
    QScrollBar& bar = *tree->verticalScrollBar();
    const QPoint grip = ThumbRect(bar).center();
    SendMouse(bar, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    SendMouse(bar, QEvent::MouseMove, grip + QPoint(0, 20), Qt::LeftButton);
    ASSERT_TRUE(tree->TreeStates().Contains(TLazyTreeState::tsThumbTracking));
    tree->OnStateChange = [&](TLazyTreeCore*, TLazyTreeStates, TLazyTreeStates leave) {
        if (leave.Contains(TLazyTreeState::tsThumbTracking)) delete tree.data();
    };
    bar.setSliderDown(false);
    EXPECT_TRUE(tree.isNull());
}

namespace {

// Characters of different widths, each 3..9 pixels: a prefix is never narrower than a shorter one.
struct WidthMeasure : lazytree::ITextMeasure {
    static int CharWidth(QChar c) { return 3 + c.unicode() % 7; }
    static int Width(const QString& s) {
        int w = 0;
        for (QChar c : s) w += CharWidth(c);
        return w;
    }
    int TextWidth(const QString& text) override { return Width(text); }
    void CalcRect(const QString& text, TRect& bounds, unsigned) override {
        bounds.Right = std::max(bounds.Right, bounds.Left + Width(text));
        bounds.Bottom = std::max(bounds.Bottom, bounds.Top + 14);
    }
};

// The shortening, step by step as described: binary search on the kept characters.
QString ModelEllipsis(const QString& text, int width, int ellipsisWidth) {
    if (text.isEmpty() || width <= 0) return {};
    if (ellipsisWidth == 0) ellipsisWidth = WidthMeasure::Width(QStringLiteral("..."));
    int low = 0, high = int(text.size());
    while (high > low) {
        const int n = (low + high + 1) / 2;
        if (ellipsisWidth + WidthMeasure::Width(text.left(n)) <= width)
            low = n;
        else
            high = n - 1;
    }
    if (low >= text.size()) return text;
    if (ellipsisWidth < width) return text.left(low) + QStringLiteral("...");
    return {};
}

// The word wrap, step by step as described (the measured width of a piece is at least 1: the
// measuring rectangle starts one pixel wide).
QString ModelWrap(const QString& text, int maxWidth, bool rtl) {
    int first = 0, last = int(text.size()) - 1;
    while (first <= last && text[first].unicode() <= 32) ++first;
    while (last >= first && text[last].unicode() <= 32) --last;
    const QString s = text.mid(first, last - first + 1);
    if (s.isEmpty()) return {};
    int count = 1 + int(s.count(u' '));
    std::vector<QString> words(static_cast<size_t>(count));
    int w = rtl ? 0 : count - 1;
    for (QChar c : s) {
        if (c == u' ')
            w += rtl ? 1 : -1;
        else
            words[size_t(w)] += c;
    }
    auto width = [](const QString& t) { return std::max(1, WidthMeasure::Width(t)); };
    auto piece = [&](const QString& word, int n) { return rtl ? word.right(n) : word.left(n); };
    int splitLength = int(s.size());
    QString result;
    while (count > 0) {
        QString line;
        int inLine = 0;
        while (count > 0) {
            QString& word = words[size_t(count - 1)];
            const QString sep = inLine == 0 ? QString() : QStringLiteral(" ");
            const QString joined = rtl ? word + sep + line : line + sep + word;
            if (width(joined) > maxWidth) {
                if (inLine == 0) {
                    const int length = int(word.size());
                    if (splitLength < 2) {
                        splitLength = length;
                    } else {
                        splitLength = length - 1;
                        while (splitLength > 1 && width(piece(word, splitLength)) > maxWidth) --splitLength;
                    }
                    const int k = std::max(splitLength, 1);
                    line = rtl ? piece(word, k) + line : line + piece(word, k);
                    word = rtl ? word.left(std::max(length - k, 0)) : word.mid(k);
                    if (word.isEmpty()) --count;
                }
                break;
            }
            line = joined;
            ++inLine;
            --count;
        }
        result += line + u'\n';
    }
    if (result.endsWith(u'\n')) result.chop(1);
    return result;
}

QString RandomText(std::mt19937& rng) {
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,-");
    QString t;
    const int lead = int(rng() % 3);
    for (int i = 0; i < lead; ++i) t += rng() % 2 ? u' ' : QChar(9);
    const int n = int(rng() % 40);
    for (int i = 0; i < n; ++i) t += rng() % 6 == 0 ? QChar(u' ') : letters[int(rng() % letters.size())];
    const int trail = int(rng() % 3);
    for (int i = 0; i < trail; ++i) t += rng() % 2 ? u' ' : QChar(10);
    return t;
}

}  // namespace

// Random texts, widths and both reading directions: the helpers give what the step-by-step
// description gives.
TEST(ReaderTreeUtils, ShorteningAndWrappingFollowTheirStepsOnRandomTexts) {
    std::mt19937 rng(20261214);
    WidthMeasure measure;
    for (int step = 0; step < 600; ++step) {
        const QString text = RandomText(rng);
        const int width = int(rng() % 90) - 5;
        const int ellipsis = rng() % 3 == 0 ? int(rng() % 30) : 0;
        SCOPED_TRACE(QStringLiteral("step %1 text '%2' width %3 ellipsis %4")
                         .arg(step)
                         .arg(text)
                         .arg(width)
                         .arg(ellipsis)
                         .toStdString());
        ASSERT_EQ(lazytree::EllipsisText(measure, text, width, ellipsis), ModelEllipsis(text, width, ellipsis));
        for (bool rtl : {false, true}) {
            const TRect bounds{7, 3, 7 + width, 40};
            ASSERT_EQ(lazytree::WordWrapText(measure, text, bounds, rtl, 0), ModelWrap(text, width, rtl))
                << (rtl ? "right-to-left" : "left-to-right");
        }
    }
}

namespace {

// The rows as the tree should show them, walked from the top without the tree's own walks: a hidden
// node hides its subtree, a collapsed one its children, a filtered one only its own row (unless
// filtered rows are shown); with children above, an open node's children come before its row.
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
                if (row) {
                    rows.push_back(c);
                    tops.push_back(bottom);
                    bottom += t.NodeHeight(c);
                }
                if (!above && open) walk(c);
            }
        };
        walk(t.RootNode());
    }
};

}  // namespace

// Random trees past the size that gets a position cache, with random heights, hidden, filtered and
// collapsed nodes, children above or below, changed between look-ups (with the cache built or not):
// the node at a position and its top are those of the rows as shown.
TEST(ReaderTreeRows, PositionLookUpsFollowTheShownRowsThroughRandomChanges) {
    for (uint32_t seed : {3u, 11u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        TLazyStringTree t;
        auto paint = t.TreeOptions().PaintOptions();
        if (seed == 11u) paint += TLTPaintOption::toChildrenAbove;
        t.TreeOptions().SetPaintOptions(paint);
        t.BeginUpdate();
        t.SetRootNodeCount(900);
        std::vector<PLazyNode> nodes;
        for (PLazyNode n = t.GetFirstNoInit(); n; n = n->NextSibling) {
            nodes.push_back(n);
            t.SetChildCount(n, 1 + rng() % 6);
            t.SetExpanded(n, rng() % 5 != 0);
            for (PLazyNode c = n->FirstChild; c; c = c->NextSibling) nodes.push_back(c);
        }
        for (PLazyNode n : nodes) t.SetNodeHeight(n, 1 + rng() % 40);
        t.EndUpdate();
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE(round);
            for (int k = 0; k < 40; ++k) {
                PLazyNode n = nodes[rng() % nodes.size()];
                switch (rng() % 6) {
                    case 0: t.SetVisible(n, !n->States.Contains(TLazyNodeState::vsVisible)); break;
                    case 1: t.SetFiltered(n, !n->States.Contains(TLazyNodeState::vsFiltered)); break;
                    case 2: t.SetExpanded(n, !n->States.Contains(TLazyNodeState::vsExpanded)); break;
                    default: t.SetNodeHeight(n, 1 + rng() % 40); break;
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
            const ShownRows model(t);
            ASSERT_EQ(t.VisibleCount(), model.rows.size());
            if (round % 2 == 0 && model.rows.size() > 2000) {
                // A height change of a row not shown asks for no new build (a fault of its own): an
                // update asks for one.
                t.BeginUpdate();
                t.EndUpdate();
                ASSERT_TRUE(QTest::qWaitFor([&] { return t.TreeStates().Contains(TLazyTreeState::tsUseCache); }, 5000))
                    << "states " << std::hex << t.TreeStates().Bits();
            }
            for (int i = 0; i < 300; ++i) {
                const int64_t y = int64_t(rng() % uint32_t(model.bottom + 50));
                const auto at = std::upper_bound(model.tops.begin(), model.tops.end(), y);
                const size_t row = size_t(at - model.tops.begin()) - 1;
                const PLazyNode expected = y < model.bottom ? model.rows[row] : nullptr;
                int top = -1;
                const PLazyNode found = t.GetNodeAt(0, int(y), false, top);
                ASSERT_EQ(found, expected) << "y " << y << " cache " << t.TreeStates().Contains(TLazyTreeState::tsUseCache);
                if (expected) ASSERT_EQ(top, model.tops[row]) << "y " << y;
            }
            // And the other way: where a shown row is.
            for (int i = 0; i < 60 && !model.rows.empty(); ++i) {
                const size_t row = rng() % model.rows.size();
                ASSERT_EQ(t.GetDisplayRect(model.rows[row], NoColumn, false).Top, model.tops[row] + t.OffsetY())
                    << "row " << row;
            }
        }
    }
}

// Outside an update, a change the position cache is marked invalid for (and its build stopped)
// but no new build is asked for: every later position look-up (each mouse move, paint and hit test)
// then walks all rows from the first, until some other change comes along. Seen for a row inserted
// with InsertNode, and for the height, visibility or filter of a row that is not shown. The cache
// must come back into use after each.
TEST(ReaderTreeRows, DISABLED_TheCacheComesBackAfterEveryChangeOutsideAnUpdate) {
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
             t.SetVisible(n, false);
             t.SetNodeHeight(n, 40);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLazyStringTree t;
        t.BeginUpdate();
        t.SetRootNodeCount(2500);
        for (PLazyNode n = t.GetFirstNoInit(); n; n = n->NextSibling) t.SetChildCount(n, 2);
        t.EndUpdate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return t.TreeStates().Contains(TLazyTreeState::tsUseCache); }, 5000));
        PLazyNode collapsed = t.GetFirstNoInit()->NextSibling->NextSibling;
        ASSERT_FALSE(collapsed->States.Contains(TLazyNodeState::vsExpanded));
        c.change(t, collapsed);
        EXPECT_TRUE(QTest::qWaitFor([&] { return t.TreeStates().Contains(TLazyTreeState::tsUseCache); }, 1500))
            << "states " << std::hex << t.TreeStates().Bits();
    }
}
