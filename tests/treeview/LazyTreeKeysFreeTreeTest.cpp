// Handlers reached from a key typed into a shown tree are the program's code and may free the tree
// (closing the window that holds it when the user lands on a record). The key then ends without
// reading the freed tree again. Each run is a child process, so AddressSanitizer's report of a freed
// tree read ends the child only.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

#include "platform/ImageList.h"
#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesCore.h"
#include "tests/support/DeathTestStyle.h"

using enum TLTSelectionOption;
using namespace plat;

namespace {

struct KeyFreeCase {
    const char* name;
    Qt::Key key;
    const char* text;
    // Which node is selected and focused before the key (index among four top-level nodes).
    int selected;
    std::function<void(TLazyStringTree&, std::function<void()>)> arm;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    bool expanded = false;  // the selected node is expanded before the key
};

using Arm = std::function<void(TLazyStringTree&, std::function<void()>)>;
const Arm kExpanded = [](auto& t, auto kill) { t.OnExpanded = [kill](TLazyTreeCore*, PLazyNode) { kill(); }; };
const Arm kCollapsed = [](auto& t, auto kill) { t.OnCollapsed = [kill](TLazyTreeCore*, PLazyNode) { kill(); }; };
const Arm kChecked = [](auto& t, auto kill) { t.OnChecked = [kill](TLazyTreeCore*, PLazyNode) { kill(); }; };
const Arm kAdd = [](auto& t, auto kill) { t.OnAddToSelection = [kill](TLazyTreeCore*, PLazyNode) { kill(); }; };

// The state handler frees the tree when `state` is entered (or left); `preset` is set before, told
// to nobody.
Arm StateArm(TLazyTreeState state, bool entered, TLazyTreeStates preset = {}) {
    return [=](TLazyStringTree& t, std::function<void()> kill) {
        EXPECT_TRUE(t.SetTreeStates(t.TreeStates() + preset));
        t.OnStateChange = [=](TLazyTreeCore*, TLazyTreeStates enter, TLazyTreeStates leave) {
            if ((entered ? enter : leave).Contains(state)) kill();
        };
    };
}

const KeyFreeCase kKeyFreeCases[] = {
    // Typing "b" on Alpha searches the texts and lands on Beta.
    {"SearchHandlerOnATypedLetter", Qt::Key_B, "b", 0,
     [](auto& t, auto kill) {
         t.OnIncrementalSearch = [kill](TBaseLazyTree*, PLazyNode, const QString&, int& result) {
             result = 1;
             kill();
         };
     }},
    {"RemoveFromSelectionOnATypedLetter", Qt::Key_B, "b", 0,
     [](auto& t, auto kill) { t.OnRemoveFromSelection = [kill](TLazyTreeCore*, PLazyNode) { kill(); }; }},
    {"ChangeOnATypedLetter", Qt::Key_B, "b", 0,
     [](auto& t, auto kill) { t.OnChange = [kill](TLazyTreeCore*, PLazyNode) { kill(); }; }},
    {"FocusChangedOnATypedLetter", Qt::Key_B, "b", 0,
     [](auto& t, auto kill) { t.OnFocusChanged = [kill](TLazyTreeCore*, PLazyNode, TColumnIndex) { kill(); }; }},
    {"AddToSelectionOnATypedLetter", Qt::Key_B, "b", 0,
     [](auto& t, auto kill) { t.OnAddToSelection = [kill](TLazyTreeCore*, PLazyNode) { kill(); }; }},
    // Home from the last node: the focus moves to the first, then the old selection is cleared.
    {"RemoveFromSelectionOnHome", Qt::Key_Home, "", 3,
     [](auto& t, auto kill) { t.OnRemoveFromSelection = [kill](TLazyTreeCore*, PLazyNode) { kill(); }; }},
    // Right expands the focused node, Left collapses it; "*" expands its whole subtree, "/" collapses it.
    {"ExpandedOnRight", Qt::Key_Right, "", 1, kExpanded},
    {"CollapsedOnLeft", Qt::Key_Left, "", 1, kCollapsed, Qt::NoModifier, true},
    {"ExpandedOnAsterisk", Qt::Key_Asterisk, "*", 1, kExpanded},
    {"CollapsedOnSlash", Qt::Key_Slash, "/", 1, kCollapsed, Qt::NoModifier, true},
    // Space presses the focused node's check box; the release applies it.
    {"CheckedOnSpace", Qt::Key_Space, " ", 1, kChecked},
    // Ctrl+A selects every visible node.
    {"AddToSelectionOnCtrlA", Qt::Key_A, "", 1, kAdd, Qt::ControlModifier},
    // The state handler told that Space pressed a box, that Escape ended a band being drawn, that
    // another key gave up a pressed box.
    {"StateOnSpace", Qt::Key_Space, " ", 1, StateArm(TLazyTreeState::tsKeyCheckPending, true)},
    {"StateOnEscapeWhileDrawing", Qt::Key_Escape, "", 1,
     StateArm(TLazyTreeState::tsDrawSelecting, false, {TLazyTreeState::tsDrawSelecting})},
    {"StateOnDownWhileABoxIsPressed", Qt::Key_Down, "", 1,
     StateArm(TLazyTreeState::tsKeyCheckPending, false, {TLazyTreeState::tsKeyCheckPending})},
};

// A child process: a shown string tree with the top-level texts Alpha, Beta, Bravo and Charlie, each
// with a child and a check box, several selectable, incremental search over all nodes; one node
// selected and focused; the case's handler frees the
// tree on its first call, then the case's key is typed. Exits 0 when the key returned, 3 when the
// handler was never called.
void KeyWhileAHandlerFreesTheTree(const KeyFreeCase& c, bool freeIt) {
    auto* t = new TLazyStringTree();
    static const QString texts[] = {"Alpha", "Beta", "Bravo", "Charlie"};
    t->OnGetText = [](auto*, PLazyNode n, TColumnIndex, TVSTTextType, QString& s) { s = texts[n->Index % 4]; };
    static TImageList checks(16, 16);
    if (checks.Count() == 0) checks.Add(TBitmap(16 * 25, 16, pf32bit));
    t->TreeOptions().SetMiscOptions(t->TreeOptions().MiscOptions() + TLTMiscOption::toCheckSupport);
    t->TreeOptions().SetSelectionOptions(t->TreeOptions().SelectionOptions() + toMultiSelect);
    t->SetCustomCheckImages(&checks);
    t->SetCheckImageKind(TCheckImageKind::ckCustom);
    for (int i = 0; i < 4; ++i) {
        PLazyNode n = t->AddChild(nullptr);
        n->CheckType = TCheckType::ctCheckBox;
        t->AddChild(n);
    }
    t->SetIncrementalSearch(TLTIncrementalSearch::isAll);
    t->resize(300, 200);
    t->show();
    QApplication::processEvents();
    PLazyNode start = t->GetFirst();
    for (int i = 0; i < c.selected; ++i) start = start->NextSibling;
    t->SetFocusedNode(start);
    t->SetSelected(start, true);
    if (c.expanded) t->SetExpanded(start, true);
    int runs = 0;
    c.arm(*t, [&runs, t, freeIt] {
        if (runs++ == 0 && freeIt) delete t;
    });
    QPointer<TLazyStringTree> alive(t);
    QKeyEvent press(QEvent::KeyPress, c.key, c.mods, QString::fromLatin1(c.text));
    QApplication::sendEvent(t, &press);
    if (alive) {
        QKeyEvent release(QEvent::KeyRelease, c.key, c.mods, QString::fromLatin1(c.text));
        QApplication::sendEvent(t, &release);
    }
    std::_Exit(runs >= 1 ? 0 : 3);
}

class LazyTreeKeysFreeTree : public testing::TestWithParam<KeyFreeCase> {};

void PrintTo(const KeyFreeCase& c, std::ostream* os) {
    *os << c.name;
}

std::string KeyCaseName(const testing::TestParamInfo<KeyFreeCase>& info) {
    return info.param.name;
}

}  // namespace

TEST_P(LazyTreeKeysFreeTree, TheKeyEndsWithoutTouchingTheFreedTree) {
    testing_support::forkDeathTestsWhenAlone();
    EXPECT_EXIT(KeyWhileAHandlerFreesTheTree(GetParam(), true), testing::ExitedWithCode(0), "");
}

// The same runs with handlers that free nothing exit cleanly and reach their handler.
TEST(LazyTreeKeysFreeTreeHarness, HandlersThatFreeNothingExitCleanly) {
    testing_support::forkDeathTestsWhenAlone();
    for (const KeyFreeCase& c : kKeyFreeCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(KeyWhileAHandlerFreesTheTree(c, false), testing::ExitedWithCode(0), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Handlers, LazyTreeKeysFreeTree, testing::ValuesIn(kKeyFreeCases), KeyCaseName);

namespace {

// A child process: "b" typed into a shown tree searches; the state handler frees the tree when the
// search ends, then the search's time runs out. Exits 0 when the timeout returned, 3 when the
// handler was never called.
void SearchTimeoutWhileAStateHandlerFreesTheTree(bool freeIt) {
    auto* t = new TLazyStringTree();
    t->OnGetText = [](auto*, PLazyNode n, TColumnIndex, TVSTTextType, QString& s) {
        s = n->Index == 1 ? QStringLiteral("Beta") : QStringLiteral("Alpha");
    };
    t->SetRootNodeCount(3);
    t->SetIncrementalSearch(TLTIncrementalSearch::isAll);
    t->resize(300, 200);
    t->show();
    QApplication::processEvents();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    QApplication::sendEvent(t, &press);
    int runs = 0;
    t->OnStateChange = [&runs, t, freeIt](TLazyTreeCore*, TLazyTreeStates, TLazyTreeStates leave) {
        if (leave.Contains(TLazyTreeState::tsIncrementalSearching) && runs++ == 0 && freeIt) delete t;
    };
    static_cast<TLazyTreeCore*>(t)->TimerExpired(7);
    std::_Exit(runs >= 1 ? 0 : 3);
}

}  // namespace

// The search forgets what was typed after a pause; the state change that tells it reaches the program,
// which may close the view. The timeout then ends without reading the freed tree.
TEST(LazyTreeKeysFreeTreeTimeout, TheSearchTimeoutEndsWithoutTouchingTheFreedTree) {
    testing_support::forkDeathTestsWhenAlone();
    EXPECT_EXIT(SearchTimeoutWhileAStateHandlerFreesTheTree(false), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(SearchTimeoutWhileAStateHandlerFreesTheTree(true), testing::ExitedWithCode(0), "");
}
