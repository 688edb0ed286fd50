// The tree's own scroll steps (a row brought into view by a key or a focused column, the bottom row
// found on measured rows, the automatic scrolling near an edge, the window built again, the reading
// direction turned) and the steps that bring the scroll bars up to date afterwards (a node deleted,
// children cut down, the default row height, an option that changes the rows' widths or the look)
// run the scroll, scroll-bar and state handlers in their middle. Those are the program's code and
// may free the tree: the step then ends without touching it again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>

#include "treeview/LazyTrees.h"
#include "platform/FocusNotices.h"

using enum TLazyTreeState;
using enum TLTAutoOption;

namespace {

enum class Handler { Scroll, ShowScrollBar, StateChange, Measure };

const char* Name(Handler h) {
    switch (h) {
        case Handler::Scroll: return "OnScroll";
        case Handler::ShowScrollBar: return "OnShowScrollBar";
        case Handler::StateChange: return "OnStateChange";
        case Handler::Measure: return "OnMeasureItem";
    }
    return "";
}

struct StepCase {
    const char* name;
    Handler handler;
    // Brings the shown tree of 100 rows where the step starts (before the handler is set).
    std::function<void(TLazyStringTree&)> prepare;
    std::function<void(TLazyStringTree&)> step;
};

void SendKey(TLazyStringTree& t, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&t, &press);
}

// The row at the bottom edge of the client area, focused.
void FocusBottomRow(TLazyStringTree& t) {
    PLazyNode bottom = t.BottomNode();
    ASSERT_NE(bottom, nullptr);
    t.SetFocusedNode(bottom);
    t.ClearSelection();
    t.SetSelected(bottom, true);
}

// Rows of 30 pixels, measured when first asked for: the tree is hidden so that no paint measures them.
void MeasureLater(TLazyStringTree& t) {
    t.hide();
    t.OnMeasureItem = [](TLazyTreeCore*, TCanvas*, PLazyNode, int& height) { height = 30; };
    t.TreeOptions().SetMiscOptions(t.TreeOptions().MiscOptions() + TLTMiscOption::toVariableNodeHeight);
    EXPECT_TRUE(t.ReinitNode(nullptr, true));
}

const StepCase kCases[] = {
    {"a Down key past the bottom row", Handler::Scroll, FocusBottomRow,
     [](TLazyStringTree& t) { SendKey(t, Qt::Key_Down); }},
    {"a Down key past the bottom row", Handler::ShowScrollBar, FocusBottomRow,
     [](TLazyStringTree& t) { SendKey(t, Qt::Key_Down); }},
    {"the bottom row of rows measured on the way", Handler::ShowScrollBar,
     MeasureLater,
     [](TLazyStringTree& t) { (void)t.BottomNode(); }},
    {"the automatic scroll timer's step while selecting", Handler::Scroll,
     [](TLazyStringTree& t) {
         t.TreeOptions().SetAutoOptions(t.TreeOptions().AutoOptions() + toAutoScroll);
         t.AutoScrollDelay = 0;
         const int bottom = t.viewport()->height() - 5;
         t.CursorPosSource = [bottom] { return QPoint(50, bottom); };
         EXPECT_TRUE(t.SetTreeStates(t.TreeStates() + tsDrawSelecting));
         ASSERT_TRUE(t.DoAutoScroll(50, bottom));
         ASSERT_TRUE(t.TreeStates().Contains(tsScrollPending));
     },
     [](TLazyStringTree& t) { EXPECT_FALSE(t.TimerScrollStep()); }},
    {"the automatic scroll timer's step while selecting", Handler::ShowScrollBar,
     [](TLazyStringTree& t) {
         t.TreeOptions().SetAutoOptions(t.TreeOptions().AutoOptions() + toAutoScroll);
         t.AutoScrollDelay = 0;
         const int bottom = t.viewport()->height() - 5;
         t.CursorPosSource = [bottom] { return QPoint(50, bottom); };
         EXPECT_TRUE(t.SetTreeStates(t.TreeStates() + tsDrawSelecting));
         ASSERT_TRUE(t.DoAutoScroll(50, bottom));
     },
     [](TLazyStringTree& t) { EXPECT_FALSE(t.TimerScrollStep()); }},
    {"the automatic scroll started near the bottom edge", Handler::StateChange,
     [](TLazyStringTree& t) {
         t.TreeOptions().SetAutoOptions(t.TreeOptions().AutoOptions() + toAutoScroll);
         t.AutoScrollDelay = 0;
         EXPECT_TRUE(t.SetTreeStates(t.TreeStates() + tsDrawSelecting));
     },
     [](TLazyStringTree& t) { EXPECT_FALSE(t.DoAutoScroll(50, t.viewport()->height() - 5)); }},
    {"the automatic scroll ended away from the edges", Handler::StateChange,
     [](TLazyStringTree& t) {
         t.TreeOptions().SetAutoOptions(t.TreeOptions().AutoOptions() + toAutoScroll);
         t.AutoScrollDelay = 0;
         EXPECT_TRUE(t.SetTreeStates(t.TreeStates() + tsDrawSelecting));
         ASSERT_TRUE(t.DoAutoScroll(50, t.viewport()->height() - 5));
     },
     [](TLazyStringTree& t) { EXPECT_FALSE(t.DoAutoScroll(50, 50)); }},
    {"the scroll bars switched to one", Handler::StateChange, nullptr,
     [](TLazyStringTree& t) { t.ScrollBarOptions().SetScrollBars(TLTScrollBars::ssVertical); }},
    {"the scroll bars switched to one", Handler::ShowScrollBar, nullptr,
     [](TLazyStringTree& t) { t.ScrollBarOptions().SetScrollBars(TLTScrollBars::ssVertical); }},
    {"the scroll bar options assigned", Handler::StateChange, nullptr,
     [](TLazyStringTree& t) {
         TScrollBarOptions other(nullptr);
         other.SetAlwaysVisible(true);
         other.SetScrollBars(TLTScrollBars::ssVertical);
         t.SetScrollBarOptions(other);
     }},
    {"the border style changed", Handler::StateChange, nullptr,
     [](TLazyStringTree& t) { t.SetBorderStyle(TBorderStyle::bsNone); }},
    {"the reading direction turned", Handler::ShowScrollBar, nullptr,
     [](TLazyStringTree& t) { t.setLayoutDirection(Qt::RightToLeft); }},
    {"a node deleted", Handler::ShowScrollBar, nullptr,
     [](TLazyStringTree& t) { t.DeleteNode(t.GetFirst()); }},
    {"a node deleted", Handler::Scroll, [](TLazyStringTree& t) { t.SetOffsetY(-100000); },
     [](TLazyStringTree& t) { t.DeleteNode(t.GetLast()); }},
    {"the top level's children cut down", Handler::ShowScrollBar, nullptr,
     [](TLazyStringTree& t) { t.SetChildCount(nullptr, 50); }},
    {"the themed look switched off", Handler::StateChange, nullptr,
     [](TLazyStringTree& t) {
         t.TreeOptions().SetPaintOptions(t.TreeOptions().PaintOptions() - TLTPaintOption::toThemeAware);
     }},
    {"the default row height changed", Handler::ShowScrollBar, nullptr,
     [](TLazyStringTree& t) { t.SetDefaultNodeHeight(30); }},
    {"the focused column changed on a row out of view", Handler::Scroll,
     [](TLazyStringTree& t) {
         for (int i = 0; i < 2; ++i) t.Header().Columns().Add()->SetWidth(80);
         t.Header().SetOptions(t.Header().Options() + TLTHeaderOption::hoVisible);
         t.SetFocusedNode(t.GetLast());
         t.SetOffsetY(0);
     },
     [](TLazyStringTree& t) { t.SetFocusedColumn(1); }},
    {"a row out of view made the bottom row", Handler::Scroll, nullptr,
     [](TLazyStringTree& t) {
         PLazyNode n = t.GetFirst();
         for (int i = 0; i < 20; ++i) n = t.GetNext(n);
         t.SetBottomNode(n);
     }},
    {"a child added under the first row, measured again for it", Handler::Measure, MeasureLater,
     [](TLazyStringTree& t) { EXPECT_EQ(t.AddChild(t.GetFirst()), nullptr); }},
    {"the root's indent switched", Handler::ShowScrollBar, nullptr,
     [](TLazyStringTree& t) {
         const TLTPaintOptions paint = t.TreeOptions().PaintOptions();
         t.TreeOptions().SetPaintOptions(paint.Contains(TLTPaintOption::toShowRoot)
                                             ? paint - TLTPaintOption::toShowRoot
                                             : paint + TLTPaintOption::toShowRoot);
     }},
    {"the check boxes switched on", Handler::ShowScrollBar, nullptr,
     [](TLazyStringTree& t) {
         t.TreeOptions().SetMiscOptions(t.TreeOptions().MiscOptions() + TLTMiscOption::toCheckSupport);
     }},
};

std::string CaseName(const StepCase& c) {
    return std::string(c.name) + ", " + Name(c.handler);
}

void PrintTo(const StepCase& c, std::ostream* os) {
    *os << CaseName(c);
}

// Runs the case on a shown tree of 100 rows whose handler frees the tree at its first call (never,
// with freeIt false); answers whether the handler was called, and whether the tree went.
struct Outcome {
    int calls = 0;
    bool gone = false;
};
Outcome RunStep(const StepCase& c, bool freeIt) {
    QWidget form;
    form.resize(260, 160);
    QPointer<TLazyStringTree> tree = new TLazyStringTree(&form);
    TLazyStringTree& t = *tree;
    t.setGeometry(0, 0, 220, 140);
    t.SetRootNodeCount(100);
    form.show();
    QApplication::processEvents();
    if (c.prepare) c.prepare(t);
    Outcome o;
    // The tree's own end tells its handlers too: they are taken off before it goes.
    auto disarm = [](TLazyStringTree& t) {
        t.OnScroll = nullptr;
        t.OnShowScrollBar = nullptr;
        t.OnStateChange = nullptr;
        t.OnMeasureItem = nullptr;
    };
    auto hit = [&o, &tree, freeIt, disarm] {
        if (++o.calls > 1 || !freeIt) return;
        disarm(*tree);
        delete tree.data();
    };
    switch (c.handler) {
        case Handler::Scroll: t.OnScroll = [hit](TBaseLazyTree*, int, int) { hit(); }; break;
        case Handler::ShowScrollBar:
            t.OnShowScrollBar = [hit](TBaseLazyTree*, TScrollBarKind, bool) { hit(); };
            break;
        case Handler::StateChange:
            t.OnStateChange = [hit](TLazyTreeCore*, TLazyTreeStates, TLazyTreeStates) { hit(); };
            break;
        case Handler::Measure:
            // Only the step's own row: the rows it adds are measured on a road of their own.
            t.OnMeasureItem = [hit, own = t.GetFirst()](TLazyTreeCore*, TCanvas*, PLazyNode n, int&) {
                if (n == own) hit();
            };
            break;
    }
    c.step(t);
    // A Qt step the test makes (the reading direction turned) tells once it has returned, as the
    // event loop would.
    (void)plat::focusNotices::TellWaiting();
    o.gone = tree.isNull();
    if (!o.gone) disarm(*tree);
    return o;
}

}  // namespace

class ScrollStepsFreeTree : public testing::TestWithParam<StepCase> {};

TEST_P(ScrollStepsFreeTree, TheStepEndsWithTheFreedTree) {
    const Outcome o = RunStep(GetParam(), true);
    EXPECT_TRUE(o.gone) << "the handler was never called: the case shows nothing";
    EXPECT_EQ(o.calls, 1) << "the handler was called again after it freed the tree";
}

INSTANTIATE_TEST_SUITE_P(Steps, ScrollStepsFreeTree, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<StepCase>& info) {
                             std::string name;
                             for (char ch : CaseName(info.param))
                                 if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                             return name + "_" + std::to_string(info.index);
                         });
