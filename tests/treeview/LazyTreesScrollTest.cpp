// Scrolling of the tree: scroll bars and offsets, the wheel, bringing nodes into view, automatic
// scrolling on a driven clock and the scroll position after an expansion.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <memory>
#include <vector>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "treeview/LazyTrees.h"
#include "platform/FocusNotices.h"

using enum TLTAutoOption;
using enum TLazyTreeState;

namespace {

class DrivenClock final : public plat::Clock {
public:
    int64_t now = 1000;
    int64_t nowMs() override { return now; }
    void sleepMs(int ms) override { now += ms; }
};

// A shown tree of `count` top-level nodes, 18 pixels each, in a 200 x 100 client area.
struct ScrollTree {
    TLazyStringTree tree;
    explicit ScrollTree(uint32_t count) {
        tree.SetNodeDataSize(4);
        tree.SetRootNodeCount(count);
        tree.show();
        tree.resize(200 + tree.width() - tree.viewport()->width(), 100 + tree.height() - tree.viewport()->height());
        QApplication::processEvents();
    }
    int ClientHeight() { return tree.viewport()->height(); }
    void Wheel(int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF at(50, 50);
        QWheelEvent e(at, tree.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(tree.viewport(), &e);
    }
};

}  // namespace

TEST(LazyTreeScroll, RowsThatFitHideTheBarAndForceTheOffsetToZero) {
    ScrollTree s(3);
    EXPECT_FALSE(s.tree.verticalScrollBar()->isVisible());
    s.tree.SetOffsetY(-30);
    EXPECT_EQ(s.tree.OffsetY(), 0);
    // AlwaysVisible keeps the bar, disabled.
    s.tree.ScrollBarOptions().SetAlwaysVisible(true);
    s.tree.UpdateScrollBars(true);
    EXPECT_TRUE(s.tree.verticalScrollBar()->isVisible());
    EXPECT_FALSE(s.tree.verticalScrollBar()->isEnabled());
    EXPECT_EQ(s.tree.OffsetY(), 0);
}

TEST(LazyTreeScroll, OffsetsAreClampedAndTheBarFollows) {
    ScrollTree s(100);  // 1800 pixels
    const int client = s.ClientHeight();
    EXPECT_TRUE(s.tree.verticalScrollBar()->isVisible());
    s.tree.SetOffsetY(50);
    EXPECT_EQ(s.tree.OffsetY(), 0);
    s.tree.SetOffsetY(-100000);
    EXPECT_EQ(s.tree.OffsetY(), client - 1800);
    EXPECT_EQ(s.tree.verticalScrollBar()->value(), 1800 - client);
    EXPECT_EQ(s.tree.verticalScrollBar()->maximum(), 1800 - client);
    EXPECT_EQ(s.tree.verticalScrollBar()->pageStep(), client);
    // Bar actions go through the tree's table: a line is the vertical increment.
    s.tree.SetOffsetY(0);
    s.tree.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(s.tree.OffsetY(), -20);
    s.tree.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(s.tree.OffsetY(), -20 - client);
    s.tree.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(s.tree.OffsetY(), client - 1800);
    s.tree.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(s.tree.OffsetY(), 0);
    // The nodes at the edges follow the offset.
    s.tree.SetOffsetY(-36);
    EXPECT_EQ(s.tree.TopNode()->Index, 2u);
    EXPECT_EQ(s.tree.BottomNode()->Index, uint32_t((36 + client - 1) / 18));
}

TEST(LazyTreeScroll, ScrollIntoView) {
    ScrollTree s(100);
    const int client = s.ClientHeight();
    PLazyNode second = s.tree.GetFirst()->NextSibling;
    EXPECT_FALSE(s.tree.ScrollIntoView(second, false));
    EXPECT_EQ(s.tree.OffsetY(), 0);
    // Centred: the node's bottom at the middle.
    PLazyNode n40 = second;
    for (int i = 0; i < 38; ++i) n40 = n40->NextSibling;
    EXPECT_TRUE(s.tree.ScrollIntoView(n40, true));
    EXPECT_EQ(s.tree.GetDisplayRect(n40, NoColumn, false).Bottom, client / 2);
    // Below the window without centring: the node becomes the bottom row.
    PLazyNode n80 = n40;
    for (int i = 0; i < 40; ++i) n80 = n80->NextSibling;
    EXPECT_TRUE(s.tree.ScrollIntoView(n80, false));
    EXPECT_EQ(s.tree.GetDisplayRect(n80, NoColumn, false).Bottom, client);
    // Above it: the node becomes the top row.
    EXPECT_TRUE(s.tree.ScrollIntoView(n40, false));
    EXPECT_EQ(s.tree.GetDisplayRect(n40, NoColumn, false).Top, 0);
    // A node inside a collapsed parent is brought out (the expansion itself does not scroll here).
    s.tree.TreeOptions().SetAutoOptions(s.tree.TreeOptions().AutoOptions() - toAutoScrollOnExpand);
    PLazyNode child = s.tree.AddChild(n80);
    EXPECT_TRUE(s.tree.ScrollIntoView(child, false));
    EXPECT_TRUE(s.tree.Expanded(n80));
    EXPECT_EQ(s.tree.GetDisplayRect(child, NoColumn, false).Bottom, client);
}

TEST(LazyTreeScroll, WheelScrollsLinesOrAPage) {
    ScrollTree s(100);
    QApplication::setWheelScrollLines(3);
    s.Wheel(-120);
    EXPECT_EQ(s.tree.OffsetY(), -54);
    s.Wheel(120);
    EXPECT_EQ(s.tree.OffsetY(), 0);
    s.Wheel(-120, Qt::ControlModifier);
    EXPECT_EQ(s.tree.OffsetY(), -s.ClientHeight());
    // Half a notch is half the distance, truncated.
    s.tree.SetOffsetY(0);
    s.Wheel(-60);
    EXPECT_EQ(s.tree.OffsetY(), -27);
}

TEST(LazyTreeScroll, AutoScrollWaitsForTheDelay) {
    ScrollTree s(100);
    DrivenClock clock;
    s.tree.SetClock(&clock);
    s.tree.TreeOptions().SetAutoOptions(s.tree.TreeOptions().AutoOptions() + toAutoScroll);
    s.tree.AutoScrollDelay = 500;
    const int bottomZone = s.ClientHeight() - 5;
    // Not selecting or dragging: nothing to do near the edge.
    EXPECT_TRUE(s.tree.DetermineScrollDirections(50, bottomZone).Empty());
    EXPECT_TRUE(s.tree.SetTreeStates(s.tree.TreeStates() + tsDrawSelecting));
    EXPECT_TRUE(s.tree.DetermineScrollDirections(50, bottomZone).Empty());
    clock.now += 499;
    EXPECT_TRUE(s.tree.DetermineScrollDirections(50, bottomZone).Empty());
    clock.now += 1;
    EXPECT_TRUE(s.tree.DetermineScrollDirections(50, bottomZone).Contains(TScrollDirection::sdDown));
    // The top edge offers nothing while the tree is at the top; the middle nothing at all.
    EXPECT_FALSE(s.tree.DetermineScrollDirections(50, 3).Contains(TScrollDirection::sdUp));
    EXPECT_TRUE(s.tree.DetermineScrollDirections(50, 50).Empty());
    // Leaving the zone starts the delay anew.
    EXPECT_TRUE(s.tree.DetermineScrollDirections(50, bottomZone).Empty());
    // A step moves by the increment while the cursor is inside.
    clock.now += 500;
    s.tree.CursorPosSource = [&] { return QPoint(50, bottomZone); };
    EXPECT_TRUE(s.tree.DoAutoScroll(50, bottomZone));
    EXPECT_TRUE(s.tree.TreeStates().Contains(tsScrollPending));
    EXPECT_TRUE(s.tree.TimerScrollStep());
    EXPECT_EQ(s.tree.OffsetY(), -20);
}

// Expanding with toAutoScrollOnExpand: a subtree that fits is scrolled into view with the least
// movement; a larger one makes the node the top row.
TEST(LazyTreeScroll, ExpandScrollsTheChildrenIntoView) {
    ScrollTree s(20);
    s.tree.TreeOptions().SetAutoOptions(s.tree.TreeOptions().AutoOptions() + toAutoScrollOnExpand);
    const int client = s.ClientHeight();
    PLazyNode last = s.tree.GetLast();
    PLazyNode n4 = s.tree.GetFirst()->NextSibling->NextSibling->NextSibling->NextSibling;
    for (int i = 0; i < 2; ++i) s.tree.AddChild(n4);
    s.tree.SetExpanded(n4, true);
    // Rows 4, 5, 6 end at 126 > client: the last child comes to the bottom.
    EXPECT_EQ(s.tree.GetDisplayRect(s.tree.GetLastChild(n4), NoColumn, false).Bottom, client);
    s.tree.SetOffsetY(0);
    PLazyNode big = last->PrevSibling;
    for (int i = 0; i < 10; ++i) s.tree.AddChild(big);
    s.tree.SetExpanded(big, true);
    EXPECT_EQ(s.tree.TopNode(), big);
    // Without the option the position stays.
    s.tree.TreeOptions().SetAutoOptions(s.tree.TreeOptions().AutoOptions() - toAutoScrollOnExpand);
    s.tree.SetOffsetY(0);
    s.tree.AddChild(last);
    s.tree.SetExpanded(last, true);
    EXPECT_EQ(s.tree.OffsetY(), 0);
}

// Bringing a node out of collapsed parents expands them: an expanded handler that deletes the node
// (a child of the toggled one, which it may delete) leaves nothing to scroll to.
TEST(LazyTreeScroll, ANodeAnExpandHandlerDeletesIsNotScrolledTo) {
    enum class Road { ScrollIntoView, TopNode, BottomNode };
    for (const Road road : {Road::ScrollIntoView, Road::TopNode, Road::BottomNode}) {
        SCOPED_TRACE(int(road));
        ScrollTree s(100);
        s.tree.TreeOptions().SetAutoOptions(s.tree.TreeOptions().AutoOptions() - toAutoScrollOnExpand);
        PLazyNode last = s.tree.GetLast();
        PLazyNode target = s.tree.AddChild(last);
        s.tree.OnExpanded = [&](TLazyTreeCore* t, PLazyNode n) {
            if (n == last && n->FirstChild) t->DeleteNode(n->FirstChild);
        };
        const int64_t before = s.tree.OffsetY();
        switch (road) {
            case Road::ScrollIntoView: EXPECT_FALSE(s.tree.ScrollIntoView(target, false)); break;
            case Road::TopNode: s.tree.SetTopNode(target); break;
            case Road::BottomNode: s.tree.SetBottomNode(target); break;
        }
        EXPECT_EQ(s.tree.OffsetY(), before);
        EXPECT_EQ(last->ChildCount, 0u);
    }
}

// The rectangle sums the heights of the rows above the node; with variable heights a row not yet
// initialised is initialised for it, and one initialised expanded runs the expand handlers while
// the node is held: deleting it then is refused.
TEST(LazyTreeScroll, TheRowsAboveADisplayRectCannotDeleteTheNode) {
    TLazyStringTree tree;
    PLazyNode above = nullptr, node = nullptr;
    tree.OnInitNode = [&](TLazyTreeCore*, PLazyNode, PLazyNode n, TLazyNodeInitStates& s) {
        if (n == above) s += {TLazyNodeInitState::ivsHasChildren, TLazyNodeInitState::ivsExpanded};
    };
    tree.OnInitChildren = [](TLazyTreeCore*, PLazyNode, uint32_t& count) { count = 1; };
    int refusals = 0;
    tree.OnExpanded = [&](TLazyTreeCore* t, PLazyNode) {
        try {
            t->DeleteNode(node);
        } catch (const ELazyTreeAssertion&) {
            ++refusals;
        }
    };
    tree.SetRootNodeCount(2);
    tree.TreeOptions().SetMiscOptions(tree.TreeOptions().MiscOptions() + TLTMiscOption::toVariableNodeHeight);
    above = tree.GetFirstNoInit();
    node = above->NextSibling;
    ASSERT_FALSE(above->States.Contains(TLazyNodeState::vsInitialized));
    const plat::TRect r = tree.GetDisplayRect(node, NoColumn, false);
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(r.Top, int(above->NodeHeight + above->FirstChild->NodeHeight));
    EXPECT_EQ(r.Bottom, r.Top + int(node->NodeHeight));
}

// The text rectangle starts where the row's text is painted: a fixed indent shifts every row by one
// level, shown root or not; otherwise each level and a shown root add one.
TEST(LazyTreeScroll, TheTextRectangleIsIndentedAsTheRowIsPainted) {
    struct Case {
        bool fixed, showRoot;
        int topLevels, childLevels;
    };
    for (const Case& c : {Case{false, true, 1, 2}, Case{false, false, 0, 1}, Case{true, true, 1, 1},
                          Case{true, false, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << "fixed " << c.fixed << " showRoot " << c.showRoot);
        TLazyStringTree tree;
        PLazyNode top = tree.AddChild(nullptr);
        PLazyNode child = tree.AddChild(top);
        tree.SetExpanded(top, true);
        // A fixed indent brings a shown root along when it is set; the root may go afterwards.
        TLTPaintOptions paint = tree.TreeOptions().PaintOptions() - TLTPaintOption::toFixedIndent;
        if (c.fixed) paint += TLTPaintOption::toFixedIndent;
        tree.TreeOptions().SetPaintOptions(paint);
        paint -= TLTPaintOption::toShowRoot;
        if (c.showRoot) paint += TLTPaintOption::toShowRoot;
        tree.TreeOptions().SetPaintOptions(paint);
        const int indent = int(tree.Indent());
        EXPECT_EQ(tree.GetDisplayRect(top, NoColumn, true).Left, tree.Margin() + c.topLevels * indent);
        EXPECT_EQ(tree.GetDisplayRect(child, NoColumn, true).Left, tree.Margin() + c.childLevels * indent);
    }
}

// Rows of the tallest height make a tree taller than an int: the rows far from the view lie beyond
// what a client rectangle holds, and every road that brings a node into view still reaches it.
TEST(LazyTreeScroll, NodesBeyondAnIntsRangeAreBroughtIntoView) {
    enum class Road { ScrollIntoView, TopNode, BottomNode };
    for (const Road road : {Road::ScrollIntoView, Road::TopNode, Road::BottomNode}) {
        SCOPED_TRACE(int(road));
        TLazyStringTree tree;
        tree.SetNodeDataSize(4);
        tree.SetDefaultNodeHeight(65535);
        tree.SetRootNodeCount(33000);  // 2,162,655,000 pixels
        tree.show();
        tree.resize(200 + tree.width() - tree.viewport()->width(), 100 + tree.height() - tree.viewport()->height());
        QApplication::processEvents();
        ASSERT_GT(int64_t(tree.RootNode()->TotalHeight), int64_t(INT_MAX));
        PLazyNode first = tree.GetFirst(), last = tree.GetLast();
        // Down to the last row and back up to the first.
        for (PLazyNode target : {last, first}) {
            // Both ends still stand (a scroll's handler could have taken one).
            ASSERT_EQ(tree.GetFirst(), first);
            ASSERT_EQ(tree.GetLast(), last);
            switch (road) {
                case Road::ScrollIntoView: EXPECT_TRUE(tree.ScrollIntoView(target, false)); break;
                case Road::TopNode: tree.SetTopNode(target); break;
                case Road::BottomNode: tree.SetBottomNode(target); break;
            }
            // The first row as the bottom one leaves the rest of it above the client area.
            const int64_t client = tree.viewport()->height();
            int64_t expected = 0;
            if (target == last)
                expected = road == Road::TopNode ? 65535 - tree.RangeY() : client - tree.RangeY();
            else if (road == Road::BottomNode)
                expected = client - 65535;
            EXPECT_EQ(tree.OffsetY(), expected) << (target == first ? "first" : "last");
            EXPECT_EQ(tree.TopNode(), target);
        }
    }
}

// Rows moving under a resting cursor change the node under it: the hot node follows the scroll.
TEST(LazyTreeScroll, TheHotNodeFollowsTheRowsUnderTheCursor) {
    ScrollTree s(100);
    s.tree.TreeOptions().SetSelectionOptions({TLTSelectionOption::toFullRowSelect});
    s.tree.TreeOptions().SetPaintOptions(s.tree.TreeOptions().PaintOptions() + TLTPaintOption::toHotTrack);
    const QPoint at(50, 10);
    s.tree.CursorPosSource = [&] { return at; };
    s.tree.viewport()->setAttribute(Qt::WA_UnderMouse);
    QMouseEvent move(QEvent::MouseMove, at, s.tree.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(s.tree.viewport(), &move);
    ASSERT_EQ(s.tree.HotNode(), s.tree.GetFirst());
    std::vector<std::pair<PLazyNode, PLazyNode>> changes;
    s.tree.OnHotChange = [&](TBaseLazyTree*, PLazyNode from, PLazyNode to) { changes.emplace_back(from, to); };
    s.tree.SetOffsetY(-36);  // row 2 is now under the cursor
    PLazyNode third = s.tree.GetFirst()->NextSibling->NextSibling;
    EXPECT_EQ(s.tree.HotNode(), third);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].first, s.tree.GetFirst());
    EXPECT_EQ(changes[0].second, third);
    // A cursor that left the tree leaves the hot node alone.
    s.tree.viewport()->setAttribute(Qt::WA_UnderMouse, false);
    s.tree.SetOffsetY(0);
    EXPECT_EQ(s.tree.HotNode(), third);
}

// Rows wider than the client: a node brought in from below ends as the bottom row, whether the
// horizontal bar is shown below it or the tree has none.
TEST(LazyTreeScroll, ANodeBroughtInFromBelowIsTheBottomRowWithOrWithoutAHorizontalBar) {
    for (const TLTScrollBars bars : {TLTScrollBars::ssBoth, TLTScrollBars::ssVertical}) {
        SCOPED_TRACE(int(bars));
        TLazyStringTree tree;
        tree.OnGetText = [](TCustomLazyStringTree*, PLazyNode, TColumnIndex, TVSTTextType, QString& text) {
            text = QString(80, QLatin1Char('W'));
        };
        tree.ScrollBarOptions().SetScrollBars(bars);
        tree.SetRootNodeCount(100);
        tree.show();
        tree.resize(200 + tree.width() - tree.viewport()->width(), 100 + tree.height() - tree.viewport()->height());
        QApplication::processEvents();
        ASSERT_GT(tree.RangeX(), tree.viewport()->width());
        PLazyNode n80 = tree.GetFirst();
        for (int i = 0; i < 79; ++i) n80 = n80->NextSibling;
        EXPECT_TRUE(tree.ScrollIntoView(n80, false));
        QApplication::processEvents();
        EXPECT_EQ(tree.GetDisplayRect(n80, NoColumn, false).Bottom, tree.viewport()->height());
    }
}

// Options that widen or narrow every row (the root level's indent, a fixed indent, check boxes before
// the texts) left the horizontal range of the rows as they were before: the end of the widest row
// could not be scrolled to, or the bar stayed for rows that fit.
TEST(LazyTreeScroll, OptionsThatChangeTheRowsWidthsChangeTheHorizontalRange) {
    enum class Change { HideRoot, CheckSupport, FixedIndent };
    for (Change change : {Change::HideRoot, Change::CheckSupport, Change::FixedIndent}) {
        SCOPED_TRACE(int(change));
        ScrollTree s(0);
        s.tree.OnGetText = [](TCustomLazyStringTree*, PLazyNode, TColumnIndex, TVSTTextType, QString& text) {
            text = QString(60, u'W');
        };
        PLazyNode parent = s.tree.AddChild(nullptr);
        PLazyNode child = s.tree.AddChild(parent);
        child->CheckType = TCheckType::ctCheckBox;
        s.tree.ToggleNode(parent);
        s.tree.UpdateScrollBars(true);
        const int64_t before = s.tree.RangeX();
        TCustomLazyTreeOptions& o = s.tree.TreeOptions();
        int64_t expected = before;
        switch (change) {
            case Change::HideRoot:
                o.SetPaintOptions(o.PaintOptions() - TLTPaintOption::toShowRoot);
                expected -= s.tree.Indent();
                break;
            case Change::CheckSupport:
                o.SetMiscOptions(o.MiscOptions() + TLTMiscOption::toCheckSupport);
                expected += s.tree.CheckImages()->Width() + 2;
                break;
            case Change::FixedIndent:
                o.SetPaintOptions(o.PaintOptions() + TLTPaintOption::toFixedIndent);
                expected -= s.tree.Indent();  // the child's row is indented as the top level's
                break;
        }
        EXPECT_EQ(s.tree.RangeX(), expected);
    }
}

// A filtered node gives up its own row but its expanded children are shown: such a child had no
// rectangle, so it could not be scrolled to, repainted or edited where it stood.
TEST(LazyTreeScroll, ChildrenOfAFilteredNodeHaveTheirRows) {
    ScrollTree s(0);
    PLazyNode first = s.tree.AddChild(nullptr);
    PLazyNode parent = s.tree.AddChild(nullptr);
    PLazyNode child = s.tree.AddChild(parent);
    s.tree.ToggleNode(parent);
    s.tree.SetFiltered(parent, true);
    ASSERT_EQ(s.tree.VisibleCount(), 2u);
    const plat::TRect r = s.tree.GetDisplayRect(child, NoColumn, false);
    EXPECT_EQ(r.Top, int(s.tree.NodeHeight(first)));
    EXPECT_EQ(r.Height(), int(s.tree.NodeHeight(child)));
    int top = 0;
    EXPECT_EQ(s.tree.GetNodeAt(0, r.Top, true, top), child);
}

// With children painted above their parents, expanding or collapsing a node changes the rows above
// it: the offset follows so that the node keeps its place on screen. A collapse moved the offset
// the wrong way, so the node jumped up by twice its children's height (or the offset hit its end).
TEST(LazyTreeScroll, ChildrenAboveKeepTheToggledNodeInPlace) {
    ScrollTree s(20);
    TCustomLazyTreeOptions& o = s.tree.TreeOptions();
    o.SetPaintOptions(o.PaintOptions() + TLTPaintOption::toChildrenAbove);
    o.SetAutoOptions(o.AutoOptions() - toAutoScrollOnExpand);
    PLazyNode node = s.tree.GetFirst();
    for (int i = 0; i < 10; ++i) node = node->NextSibling;
    for (int i = 0; i < 3; ++i) s.tree.AddChild(node);
    s.tree.SetOffsetY(-150);
    const int top = s.tree.GetDisplayRect(node, NoColumn, false).Top;
    ASSERT_GT(top, 0);
    ASSERT_LT(top, s.ClientHeight());
    s.tree.ToggleNode(node);
    EXPECT_EQ(s.tree.GetDisplayRect(node, NoColumn, false).Top, top);
    s.tree.ToggleNode(node);
    EXPECT_EQ(s.tree.GetDisplayRect(node, NoColumn, false).Top, top);
    EXPECT_EQ(s.tree.OffsetY(), -150);
}

// Turning the reading direction puts the columns in its order when the tree orders them by it, and
// leaves an order the user made alone otherwise.
TEST(LazyTreeScroll, AReadingDirectionChangeReordersTheColumnsWhenAsked) {
    for (bool ordering : {false, true}) {
        SCOPED_TRACE(ordering);
        TLazyStringTree tree;
        for (int i = 0; i < 3; ++i) tree.Header().Columns().Add()->SetWidth(50);
        TLTAutoOptions autoOptions = tree.TreeOptions().AutoOptions() - toAutoBidiColumnOrdering;
        if (ordering) autoOptions += toAutoBidiColumnOrdering;
        tree.TreeOptions().SetAutoOptions(autoOptions);
        tree.Header().Columns()[0].SetPosition(1);  // positions: 1 0 2
        auto positions = [&] {
            std::vector<int> p;
            for (int i = 0; i < 3; ++i) p.push_back(int(tree.Header().Columns()[i].Position()));
            return p;
        };
        ASSERT_EQ(positions(), (std::vector<int>{1, 0, 2}));
        tree.setLayoutDirection(Qt::RightToLeft);
        (void)plat::focusNotices::TellWaiting();  // told once Qt's direction change is over, as the event loop would
        EXPECT_EQ(positions(), ordering ? (std::vector<int>{2, 1, 0}) : (std::vector<int>{1, 0, 2}));
        tree.setLayoutDirection(Qt::LeftToRight);
        (void)plat::focusNotices::TellWaiting();
        EXPECT_EQ(positions(), ordering ? (std::vector<int>{0, 1, 2}) : (std::vector<int>{1, 0, 2}));
    }
}

// Where a column is painted is where the header and the hit test find it, in either reading direction,
// scrolled or not, and with columns narrower than the client.
TEST(LazyTreeScroll, AColumnIsFoundWhereItIsPainted) {
    struct Case {
        const char* name;
        bool rtl;
        int width;
        int64_t offsetX;
    };
    const plat::TColor colors[] = {plat::TColor(0x0000FF), plat::TColor(0x00FF00), plat::TColor(0xFF0000)};
    for (const Case& c : {Case{"left to right, scrolled", false, 150, -100}, Case{"right to left", true, 150, 0},
                          Case{"right to left, scrolled", true, 150, -100},
                          Case{"right to left, narrow columns", true, 50, 0}}) {
        SCOPED_TRACE(c.name);
        TLazyStringTree tree;
        for (int i = 0; i < 3; ++i) {
            TLazyTreeColumn* column = tree.Header().Columns().Add();
            column->SetWidth(c.width);
            column->SetColor(colors[i]);
        }
        tree.Header().SetOptions(tree.Header().Options() + TLTHeaderOption::hoVisible);
        tree.SetRootNodeCount(3);
        if (c.rtl) tree.setLayoutDirection(Qt::RightToLeft);
        tree.show();
        tree.resize(200 + tree.width() - tree.viewport()->width(), 100 + tree.height() - tree.viewport()->height());
        QApplication::processEvents();
        tree.SetOffsetX(c.offsetX);
        QApplication::processEvents();
        const QImage shown = tree.viewport()->grab().toImage();
        // Below the rows, the column colours fill the client.
        const int y = 90;
        for (int x = 2; x < 200; x += 8) {
            SCOPED_TRACE(x);
            const TColumnIndex found = tree.Header().Columns().ColumnFromPosition(QPoint(x, y));
            const QRgb pixel = shown.pixel(x, y) & 0xFFFFFF;
            TColumnIndex painted = NoColumn;
            for (int i = 0; i < 3; ++i)
                if (pixel == (plat::ToQColor(colors[i]).rgb() & 0xFFFFFF)) painted = i;
            if (painted == NoColumn) {
                EXPECT_EQ(pixel, plat::ToQColor(tree.Colors().BackGroundColor()).rgb() & 0xFFFFFF);
                EXPECT_LT(found, 0);
                continue;
            }
            EXPECT_EQ(found, painted);
            int left = 0, right = 0;
            tree.Header().Columns().GetColumnBounds(painted, left, right);
            EXPECT_LE(left, x);
            EXPECT_GT(right, x);
        }
    }
}

// A node initialised as filtered gives up its row, which may pull the offset of a tree scrolled to
// the bottom up: the scroll handler runs inside the initialisation (and a walk initialising nodes)
// and may not delete the node.
TEST(LazyTreeScroll, AScrollHandlerRunWhileANodeIsInitialisedCannotDeleteIt) {
    ScrollTree s(20);
    s.tree.SetOffsetY(-1000);
    const int64_t bottom = s.tree.OffsetY();
    ASSERT_LT(bottom, 0);
    // The rows shown at the top and at the bottom are initialised; those between are not.
    int waiting = 0;
    for (PLazyNode n = s.tree.GetFirstNoInit(); n; n = n->NextSibling)
        waiting += n->States.Contains(TLazyNodeState::vsInitialized) ? 0 : 1;
    ASSERT_GT(waiting, 2);
    PLazyNode initialising = nullptr;
    s.tree.OnInitNode = [&](TLazyTreeCore*, PLazyNode, PLazyNode n, TLazyNodeInitStates& states) {
        initialising = n;
        states += TLazyNodeInitState::ivsFiltered;
    };
    int scrolls = 0, refusals = 0;
    s.tree.OnScroll = [&](TBaseLazyTree* t, int64_t, int64_t) {
        ++scrolls;
        try {
            t->DeleteNode(initialising);
        } catch (const ELazyTreeAssertion&) {
            ++refusals;
        }
    };
    s.tree.InitRecursive(nullptr, 0xFFFFFFFF, false);
    EXPECT_GT(scrolls, 0);
    EXPECT_EQ(refusals, scrolls);
    EXPECT_EQ(s.tree.RootNodeCount(), 20u);
    EXPECT_GT(s.tree.OffsetY(), bottom);
}

// Without columns the horizontal range follows the rows in view: at the bottom of a chain of nested
// nodes each row is one level deeper than the one above, and the indent of each is found from the
// row before it, not by climbing every row's ancestors (rows x depth).
TEST(LazyTreeScrollRange, TheWidestRowInViewOfADeepChainClimbsTowardsTheRootOnce) {
    constexpr uint64_t kDepth = 3000;
    TLazyStringTree t;
    t.resize(300, 200);
    t.OnGetText = [](TCustomLazyStringTree*, PLazyNode, TColumnIndex, TVSTTextType, QString& text) { text = "n"; };
    EXPECT_TRUE(t.BeginUpdate());
    PLazyNode n = nullptr;
    for (uint64_t i = 0; i < kDepth; ++i) n = t.AddChild(n);
    t.EndUpdate();
    t.FullExpand();
    t.show();
    t.SetOffsetY(-(int(t.RootNode()->TotalHeight) - t.viewport()->height()));
    const uint64_t before = lazytree::tAncestorSteps;
    const int64_t widest = t.WidestRowRight();
    EXPECT_LE(lazytree::tAncestorSteps - before, 3 * kDepth);
    // The last row is the deepest, and the widest.
    EXPECT_GE(widest, int64_t(kDepth) * t.Indent());
}

// The widest row in view of random trees (deep chains, rows below filtered nodes, children above or
// below): the deepest row in view sets it, each row's indent by its own level.
TEST(LazyTreeScrollRange, TheWidestRowInViewIsTheDeepestRowsIndentWhateverTheOrder) {
    auto make = [](bool above) {
        auto t = std::make_unique<TLazyStringTree>();
        t->resize(300, 600);
        TLTPaintOptions paint = t->TreeOptions().PaintOptions() + TLTPaintOption::toShowRoot;
        if (above) paint += TLTPaintOption::toChildrenAbove;
        t->TreeOptions().SetPaintOptions(paint);
        t->OnGetText = [](TCustomLazyStringTree*, PLazyNode, TColumnIndex, TVSTTextType, QString& text) { text = "n"; };
        return t;
    };
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const bool above = seed % 2 == 0;
        // One top-level row: the width every row has beside its indent.
        auto one = make(above);
        one->AddChild(nullptr);
        one->show();
        const int64_t base = one->WidestRowRight() - int64_t(one->Indent());
        auto t = make(above);
        std::vector<PLazyNode> nodes;
        EXPECT_TRUE(t->BeginUpdate());
        for (int i = 0; i < 24; ++i) {
            PLazyNode parent = nodes.empty() || rng() % 5 == 0 ? nullptr
                               : rng() % 3 != 0              ? nodes.back()
                                                             : nodes[rng() % nodes.size()];
            nodes.push_back(t->AddChild(parent));
        }
        t->EndUpdate();
        t->FullExpand();
        for (PLazyNode n : nodes)
            if (rng() % 4 == 0) t->SetFiltered(n, true);
        t->show();
        // Every row is in view (24 rows at most, 600 pixels high).
        int64_t deepest = -1;
        for (PLazyNode n = t->GetFirstVisible(nullptr, true); n; n = t->GetNextVisible(n, true))
            deepest = std::max<int64_t>(deepest, t->GetNodeLevel(n));
        ASSERT_GE(deepest, 0);
        EXPECT_EQ(t->WidestRowRight(), base + (deepest + 1) * int64_t(t->Indent()));
    }
}

// Expanding or collapsing everything in a tree scrolled down toggles every node inside one update:
// the rows in view are measured for the range once, as the update ends, not at every toggle by
// walking from the first row down to the view (rows x toggles). The range still follows the rows
// now in view.
TEST(LazyTreeScrollRange, ExpandingOrCollapsingAllMeasuresTheRowsInViewOnce) {
    constexpr uint32_t kTop = 1000;
    struct Road {
        const char* name;
        bool expandedFirst;
        void (*run)(TLazyStringTree&);
    };
    const Road roads[] = {
        {"expand all", false, [](TLazyStringTree& t) { t.FullExpand(nullptr); }},
        {"collapse all", true, [](TLazyStringTree& t) { t.FullCollapse(nullptr); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        TLazyStringTree t;
        t.SetNodeDataSize(4);
        t.OnInitNode = [](TLazyTreeCore*, PLazyNode parent, PLazyNode, TLazyNodeInitStates& s) {
            if (!parent) s += TLazyNodeInitState::ivsHasChildren;
        };
        t.OnInitChildren = [](TLazyTreeCore*, PLazyNode, uint32_t& n) { n = 2; };
        t.OnGetText = [](TCustomLazyStringTree*, PLazyNode n, TColumnIndex, TVSTTextType, QString& s) {
            s = QString::number(n->Index);
        };
        t.SetRootNodeCount(kTop);
        t.resize(300, 200);
        t.show();
        QApplication::processEvents();
        if (road.expandedFirst) t.FullExpand(nullptr);
        t.SetOffsetY(-2000000000);
        QApplication::processEvents();
        ASSERT_LT(t.OffsetY(), -int64_t(kTop) * 10);
        const uint64_t before = lazytree::tRowTopSteps;
        road.run(t);
        // Each toggle walking to the view would be about kTop x kTop rows.
        EXPECT_LE(lazytree::tRowTopSteps - before, 10u * kTop);
        EXPECT_EQ(t.RangeX(), t.WidestRowRight());
        EXPECT_EQ(t.UpdateCount(), 0u);
    }
}
