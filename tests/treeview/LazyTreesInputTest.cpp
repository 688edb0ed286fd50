// Mouse input: hit testing, clicks with their selection rules and events, check boxes, double clicks
// and the rubber band.
#include <gtest/gtest.h>

#include <utility>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QStringList>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>
#include <QTest>
#include <QTimer>

#include "platform/Beep.h"
#include "platform/FocusNotices.h"
#include "tests/support/FastTyping.h"
#include "tests/support/SendPointer.h"
#include "tests/support/TestSupport.h"
#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesCheck.h"

using enum THitPosition;
using enum TLTSelectionOption;
using enum TLTMiscOption;
using enum TLTPaintOption;
using enum TLazyNodeState;
using namespace plat;

namespace {

// A tree of texts without images: toShowRoot, Indent 18, Margin 4, 9-pixel buttons.
struct InputTree {
    TLazyStringTree tree;
    TImageList checks{16, 16};
    QStringList log;
    std::vector<QString> texts;
    explicit InputTree(bool checkBoxes = false) {
        tree.SetNodeDataSize(4);
        tree.TreeOptions().SetPaintOptions({toShowButtons, toShowRoot, toShowTreeLines});
        if (checkBoxes) {
            TBitmap b(16 * 25, 16, pf32bit);
            checks.Add(b);
            tree.TreeOptions().SetMiscOptions(tree.TreeOptions().MiscOptions() + toCheckSupport);
            tree.SetCustomCheckImages(&checks);
            tree.SetCheckImageKind(TCheckImageKind::ckCustom);
        }
        tree.OnGetText = [this](TCustomLazyStringTree*, PLazyNode n, TColumnIndex, TVSTTextType type, QString& text) {
            if (type == TVSTTextType::ttNormal && n->Parent == tree.RootNode() && n->Index < texts.size())
                text = texts[n->Index];
            else if (type == TVSTTextType::ttNormal)
                text = QStringLiteral("child");
        };
        tree.resize(300, 200);
        tree.show();
        QApplication::processEvents();
    }
    void Log() {
        auto name = [](PLazyNode n) { return n ? QString::number(n->Index) : QStringLiteral("nil"); };
        tree.OnRemoveFromSelection = [=, this](TLazyTreeCore*, PLazyNode n) { log << "Remove(" + name(n) + ")"; };
        tree.OnAddToSelection = [=, this](TLazyTreeCore*, PLazyNode n) { log << "Add(" + name(n) + ")"; };
        tree.OnChange = [=, this](TLazyTreeCore*, PLazyNode n) { log << "Change(" + name(n) + ")"; };
        tree.OnFocusChanging = [=, this](TLazyTreeCore*, PLazyNode, PLazyNode n, TColumnIndex, TColumnIndex, bool&) {
            log << "FocusChanging(" + name(n) + ")";
        };
        tree.OnFocusChanged = [=, this](TLazyTreeCore*, PLazyNode n, TColumnIndex) {
            log << "FocusChanged(" + name(n) + ")";
        };
        tree.OnNodeClick = [=, this](TBaseLazyTree*, const THitInfo& h) { log << "NodeClick(" + name(h.HitNode) + ")"; };
        tree.OnChecking = [=, this](TLazyTreeCore*, PLazyNode n, TCheckState&, bool&) {
            log << "Checking(" + name(n) + ")";
        };
        tree.OnChecked = [=, this](TLazyTreeCore*, PLazyNode n) { log << "Checked(" + name(n) + ")"; };
    }
    ~InputTree() {
        tree.OnGetText = nullptr;
        tree.OnRemoveFromSelection = nullptr;
        tree.OnAddToSelection = nullptr;
        tree.OnChange = nullptr;
        tree.OnFocusChanging = nullptr;
        tree.OnFocusChanged = nullptr;
    }
    THitPositions Hit(int x, int y) {
        THitInfo h;
        EXPECT_TRUE(tree.GetHitTestInfoAt(x, y, true, h));
        return h.HitPositions;
    }
    // The client point of a node's text.
    QPoint TextOf(PLazyNode n) {
        const TRect r = tree.GetDisplayRect(n, NoColumn, true);
        return QPoint(r.Left + 3, (r.Top + r.Bottom) / 2);
    }
    void Click(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, mods, p);
    }
};

}  // namespace

TEST(LazyTreeHitTest, PositionsAcrossTheRow) {
    InputTree t(true);
    t.texts = {"A", "Some much longer text than the first"};
    PLazyNode parent = t.tree.AddChild(nullptr);
    PLazyNode child = t.tree.AddChild(parent);
    t.tree.AddChild(child);
    PLazyNode leaf = t.tree.AddChild(nullptr);
    t.tree.SetExpanded(parent, true);
    for (PLazyNode n : {parent, child, leaf}) n->CheckType = TCheckType::ctCheckBox;
    const THitPositions button{hiOnItem, hiOnItemButton};
    const THitPositions exact{hiOnItem, hiOnItemButton, hiOnItemButtonExact};
    const THitPositions indent{hiOnItem, hiOnItemIndent};
    const THitPositions check{hiOnItem, hiOnItemCheckbox};
    struct Case {
        const char* name;
        int x, y;
        THitPositions expected;
    };
    const Case cases[] = {
        {"left of the client", -1, 5, {hiToLeft}},
        {"below the last node", 5, 190, {hiNowhere}},
        {"level 0, button step start", 0, 5, button},
        {"level 0, button step end", 8, 5, button},
        {"level 0, on the glyph's part", 9, 5, exact},
        {"level 0, margin", 21, 5, exact},
        {"level 0, check box", 22, 5, check},
        {"level 0, check box end", 39, 5, check},
        {"level 1, indentation", 0, 23, indent},
        {"level 1, indentation end", 17, 23, indent},
        {"level 1, button", 18, 23, button},
        {"level 1, glyph", 30, 23, exact},
        {"level 1, check box", 57, 23, check},
    };
    for (const Case& c : cases) EXPECT_EQ(t.Hit(c.x, c.y).Bits(), c.expected.Bits()) << c.name;
    // A leaf's indentation at level 0.
    for (int x : {0, 21}) EXPECT_EQ(t.Hit(x, 41).Bits(), indent.Bits()) << x;
    // A narrow text: label over it, right after it; a wide one: label anywhere behind the images.
    const int textLeft = 40;
    const int narrow = t.tree.GetDisplayRect(parent, NoColumn, true).Width();
    EXPECT_TRUE(t.Hit(textLeft + 1, 5).Contains(hiOnItemLabel));
    EXPECT_TRUE(t.Hit(textLeft + narrow + 5, 5).Contains(hiOnItemRight));
    t.tree.resize(150, 200);
    QApplication::processEvents();
    EXPECT_TRUE(t.Hit(140, 41).Contains(hiOnItemLabel));
    // No node at X -1: no node, column -1.
    THitInfo h;
    EXPECT_TRUE(t.tree.GetHitTestInfoAt(-1, 5, true, h));
    EXPECT_EQ(h.HitNode, nullptr);
    EXPECT_EQ(h.HitColumn, NoColumn);
}

TEST(LazyTreeHitTest, SplittersWithNodeHeightResize) {
    InputTree t;
    t.texts = {"A", "B"};
    t.tree.AddChild(nullptr);
    t.tree.AddChild(nullptr);
    t.tree.TreeOptions().SetMiscOptions(t.tree.TreeOptions().MiscOptions() + toNodeHeightResize);
    for (int y : {18, 19}) EXPECT_TRUE(t.Hit(60, y).Contains(hiUpperSplitter)) << y;
    EXPECT_FALSE(t.Hit(60, 20).Contains(hiUpperSplitter));
    EXPECT_FALSE(t.Hit(60, 32).Contains(hiLowerSplitter));
    for (int y : {33, 34, 35}) EXPECT_TRUE(t.Hit(60, y).Contains(hiLowerSplitter)) << y;
}

TEST(LazyTreeMouse, APlainClickSelectsOnlyTheNodeInTheEventOrder) {
    InputTree t;
    t.texts = {"Alpha", "Beta", "Gamma"};
    for (int i = 0; i < 3; ++i) t.tree.AddChild(nullptr);
    t.tree.TreeOptions().SetSelectionOptions(t.tree.TreeOptions().SelectionOptions() + toMultiSelect);
    PLazyNode a = t.tree.GetFirst(), b = a->NextSibling, c = b->NextSibling;
    t.tree.SetSelected(a, true);
    t.tree.SetSelected(c, true);
    t.Log();
    t.Click(t.TextOf(b));
    EXPECT_EQ(t.log.filter(QRegularExpression("^Remove")).size(), 2);
    const QStringList rest = t.log.filter(QRegularExpression("^(?!Remove)"));
    EXPECT_EQ(rest, QStringList({"FocusChanging(1)", "Add(1)", "Change(1)", "FocusChanged(1)", "NodeClick(1)"}));
    EXPECT_EQ(t.tree.SelectedCount(), 1u);
    EXPECT_EQ(t.tree.FocusedNode(), b);
    EXPECT_EQ(t.tree.RangeAnchor(), b);
}

TEST(LazyTreeMouse, CtrlTogglesShiftSelectsTheRange) {
    InputTree t;
    t.texts = {"A", "B", "C", "D", "E"};
    for (int i = 0; i < 5; ++i) t.tree.AddChild(nullptr);
    t.tree.TreeOptions().SetSelectionOptions(t.tree.TreeOptions().SelectionOptions() + toMultiSelect);
    std::vector<PLazyNode> n;
    for (PLazyNode x = t.tree.GetFirst(); x; x = x->NextSibling) n.push_back(x);
    t.Click(t.TextOf(n[1]));
    t.Click(t.TextOf(n[3]), Qt::ShiftModifier);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(t.tree.Selected(n[i]), i >= 1 && i <= 3) << i;
    t.Click(t.TextOf(n[2]), Qt::ControlModifier);
    EXPECT_FALSE(t.tree.Selected(n[2]));
    EXPECT_EQ(t.tree.SelectedCount(), 2u);
    t.Click(t.TextOf(n[2]), Qt::ControlModifier);
    EXPECT_TRUE(t.tree.Selected(n[2]));
    // Ctrl+Shift adds the range from the anchor.
    t.Click(t.TextOf(n[0]));
    t.Click(t.TextOf(n[4]), Qt::ControlModifier);
    t.Click(t.TextOf(n[2]), Qt::ControlModifier | Qt::ShiftModifier);
        // The Ctrl click made the last node the anchor: the range runs from it.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(t.tree.Selected(n[i]), i != 1) << i;
}

TEST(LazyTreeMouse, APressOnOneOfSeveralSelectedKeepsThemUntilTheRelease) {
    InputTree t;
    t.texts = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) t.tree.AddChild(nullptr);
    t.tree.TreeOptions().SetSelectionOptions(t.tree.TreeOptions().SelectionOptions() + toMultiSelect);
    std::vector<PLazyNode> n;
    for (PLazyNode x = t.tree.GetFirst(); x; x = x->NextSibling) n.push_back(x);
    for (PLazyNode x : n) t.tree.SetSelected(x, true);
    // Where a drag may start, the press leaves the selection whole so the nodes go together.
    t.tree.SetDragMode(TDragMode::dmAutomatic);
    QTest::mousePress(t.tree.viewport(), Qt::LeftButton, Qt::NoModifier, t.TextOf(n[1]));
    EXPECT_EQ(t.tree.SelectedCount(), 3u);
    EXPECT_EQ(t.tree.FocusedNode(), n[1]);
    EXPECT_TRUE(t.tree.TreeStates().Contains(TLazyTreeState::tsOLEDragPending));
    QTest::mouseRelease(t.tree.viewport(), Qt::LeftButton, Qt::NoModifier, t.TextOf(n[1]));
    EXPECT_EQ(t.tree.SelectedCount(), 1u);
    EXPECT_TRUE(t.tree.Selected(n[1]));
    EXPECT_FALSE(t.tree.TreeStates().Contains(TLazyTreeState::tsOLEDragPending));

    // With automatic dragging Ctrl toggles on the release, not the press.
    t.tree.SetSelected(n[0], true);
    QTest::mousePress(t.tree.viewport(), Qt::LeftButton, Qt::ControlModifier, t.TextOf(n[0]));
    EXPECT_TRUE(t.tree.Selected(n[0]));
    QTest::mouseRelease(t.tree.viewport(), Qt::LeftButton, Qt::ControlModifier, t.TextOf(n[0]));
    EXPECT_FALSE(t.tree.Selected(n[0]));
    EXPECT_TRUE(t.tree.Selected(n[1]));
    // Under manual dragging the application decides; refused, the press acts at once.
    t.tree.SetDragMode(TDragMode::dmManual);
    int asked = 0;
    t.tree.OnDragAllowed = [&](TBaseLazyTree*, PLazyNode, TColumnIndex, bool&) { ++asked; };
    QTest::mousePress(t.tree.viewport(), Qt::LeftButton, Qt::ControlModifier, t.TextOf(n[2]));
    EXPECT_TRUE(t.tree.Selected(n[2]));
    QTest::mouseRelease(t.tree.viewport(), Qt::LeftButton, Qt::ControlModifier, t.TextOf(n[2]));
    EXPECT_TRUE(t.tree.Selected(n[2]));
    EXPECT_EQ(asked, 1);
    // Allowed, a plain press on a selected node waits for the release again.
    t.tree.OnDragAllowed = [](TBaseLazyTree*, PLazyNode, TColumnIndex, bool& allowed) { allowed = true; };
    QTest::mousePress(t.tree.viewport(), Qt::LeftButton, Qt::NoModifier, t.TextOf(n[1]));
    EXPECT_EQ(t.tree.SelectedCount(), 2u);
    QTest::mouseRelease(t.tree.viewport(), Qt::LeftButton, Qt::NoModifier, t.TextOf(n[1]));
    EXPECT_EQ(t.tree.SelectedCount(), 1u);
    t.tree.OnDragAllowed = nullptr;
}

// The release carries out a clear the press deferred; its change handler may delete the focused
// node, which the release then added to the selection again (nil: an assertion that left the drag
// armed for the next move).
TEST(LazyTreeMouse, AChangeHandlerMayDeleteTheFocusedNodeOnADeferredClear) {
    testing_support::RecordingDialogs dialogs;  // a failure in the mouse code would show here
    InputTree t;
    t.texts = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) t.tree.AddChild(nullptr);
    t.tree.TreeOptions().SetSelectionOptions(t.tree.TreeOptions().SelectionOptions() + toMultiSelect);
    for (PLazyNode x = t.tree.GetFirst(); x; x = x->NextSibling) t.tree.SetSelected(x, true);
    t.tree.SetDragMode(TDragMode::dmAutomatic);
    PLazyNode b = t.tree.GetFirst()->NextSibling;
    const QPoint at = t.TextOf(b);
    QTest::mousePress(t.tree.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(t.tree.TreeStates().Contains(TLazyTreeState::tsClearPending));
    t.tree.OnChange = [](TLazyTreeCore* tree, PLazyNode n) {
        if (!n && tree->FocusedNode()) tree->DeleteNode(tree->FocusedNode());
    };
    QTest::mouseRelease(t.tree.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    t.tree.OnChange = nullptr;
    EXPECT_EQ(t.tree.RootNodeCount(), 2u);
    EXPECT_EQ(t.tree.FocusedNode(), nullptr);
    EXPECT_EQ(t.tree.SelectedCount(), 0u);
    EXPECT_FALSE(t.tree.TreeStates().Contains(TLazyTreeState::tsOLEDragPending));
    EXPECT_TRUE(dialogs.shown.empty()) << (dialogs.shown.empty() ? QString() : dialogs.shown[0].text).toStdString();
}

// Without a drag to wait for, a press on one of several selected nodes keeps only it selected at
// once and announces the change; the change handler may delete the pressed node, which the press
// went on to focus.
TEST(LazyTreeMouse, AChangeHandlerMayDeleteTheNodeAPressKeepsSelected) {
    testing_support::RecordingDialogs dialogs;
    InputTree t;
    t.texts = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) t.tree.AddChild(nullptr);
    t.tree.TreeOptions().SetSelectionOptions(t.tree.TreeOptions().SelectionOptions() + toMultiSelect);
    for (PLazyNode x = t.tree.GetFirst(); x; x = x->NextSibling) t.tree.SetSelected(x, true);
    PLazyNode b = t.tree.GetFirst()->NextSibling;
    const QPoint at = t.TextOf(b);
    int changes = 0;
    t.tree.OnChange = [&](TLazyTreeCore* tree, PLazyNode) {
        if (++changes == 1) tree->DeleteNode(b);
    };
    QTest::mouseClick(t.tree.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    t.tree.OnChange = nullptr;
    EXPECT_GE(changes, 1);
    EXPECT_EQ(t.tree.RootNodeCount(), 2u);
    // The focus stays where it was, on the first node selected.
    EXPECT_EQ(t.tree.FocusedNode(), t.tree.GetFirst());
    EXPECT_EQ(t.tree.SelectedCount(), 0u);
    EXPECT_TRUE(dialogs.shown.empty()) << (dialogs.shown.empty() ? QString() : dialogs.shown[0].text).toStdString();
}

TEST(LazyTreeMouse, CheckBoxShowsPressedAndAppliesOnReleaseOverIt) {
    InputTree t(true);
    t.texts = {"Meter", "Other"};
    PLazyNode meter = t.tree.AddChild(nullptr);
    t.tree.AddChild(nullptr);
    meter->CheckType = TCheckType::ctCheckBox;
    t.tree.ValidateNode(nullptr, true);
    meter->CheckType = TCheckType::ctCheckBox;
    t.Log();
    const QPoint box(30, 9);
    QTest::mousePress(t.tree.viewport(), Qt::LeftButton, Qt::NoModifier, box);
    EXPECT_EQ(meter->CheckState, TCheckState::csUncheckedPressed);
    // Released elsewhere: restored, nothing checked.
    QTest::mouseRelease(t.tree.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 190));
    EXPECT_EQ(meter->CheckState, TCheckState::csUncheckedNormal);
    EXPECT_FALSE(t.log.contains("Checked(0)"));
    // Released over it: checked with both events.
    t.log.clear();
    QTest::mousePress(t.tree.viewport(), Qt::LeftButton, Qt::NoModifier, box);
    QTest::mouseRelease(t.tree.viewport(), Qt::LeftButton, Qt::NoModifier, box);
    EXPECT_EQ(meter->CheckState, TCheckState::csCheckedNormal);
    EXPECT_EQ(t.log.filter("Check"), QStringList({"Checking(0)", "Checked(0)"}));
}

// A program's tree removes a row once it is ticked: its checked step (the dispatcher it overrides)
// deletes the node after the handlers heard of it. The click's release and the Space key's release
// end with the node gone, the other row untouched.
TEST(LazyTreeMouse, ACheckedStepMayDeleteTheNodeJustChecked) {
    struct RemovesTicked : TLazyStringTree {
        int checked = 0;
        void DoChecked(PLazyNode Node) override {
            TLazyStringTree::DoChecked(Node);
            ++checked;
            DeleteNode(Node);
        }
    };
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Space key" : "mouse click");
        RemovesTicked tree;
        TImageList checks{16, 16};
        checks.Add(TBitmap(16 * 25, 16, pf32bit));
        tree.TreeOptions().SetMiscOptions(tree.TreeOptions().MiscOptions() + toCheckSupport);
        tree.TreeOptions().SetPaintOptions({toShowButtons, toShowRoot, toShowTreeLines});
        tree.SetCustomCheckImages(&checks);
        tree.SetCheckImageKind(TCheckImageKind::ckCustom);
        tree.resize(300, 200);
        tree.show();
        QApplication::processEvents();
        PLazyNode meter = tree.AddChild(nullptr);
        PLazyNode other = tree.AddChild(nullptr);
        tree.ValidateNode(nullptr, true);
        meter->CheckType = TCheckType::ctCheckBox;
        if (byKey) {
            tree.setFocus();
            tree.SetFocusedNode(meter);
            QTest::keyPress(&tree, Qt::Key_Space);
            QTest::keyRelease(&tree, Qt::Key_Space);
        } else {
            const QPoint box(30, 9);
            QTest::mousePress(tree.viewport(), Qt::LeftButton, Qt::NoModifier, box);
            QTest::mouseRelease(tree.viewport(), Qt::LeftButton, Qt::NoModifier, box);
        }
        EXPECT_EQ(tree.checked, 1);
        EXPECT_EQ(tree.RootNodeCount(), 1u);
        EXPECT_EQ(tree.GetFirst(), other);
        EXPECT_EQ(other->CheckState, TCheckState::csUncheckedNormal);
        EXPECT_FALSE(tree.TreeStates().Contains(TLazyTreeState::tsCheckPropagation));
    }
}

TEST(LazyTreeMouse, ButtonsAndDoubleClicksToggle) {
    InputTree t;
    t.texts = {"Parent"};
    PLazyNode p = t.tree.AddChild(nullptr);
    t.tree.AddChild(p);
    auto press = [&](QEvent::Type type, QPoint at) {
        QMouseEvent e(type, at, t.tree.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(t.tree.viewport(), &e);
        QMouseEvent up(QEvent::MouseButtonRelease, at, t.tree.viewport()->mapToGlobal(at), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(t.tree.viewport(), &up);
    };
    press(QEvent::MouseButtonPress, QPoint(9, 9));
    EXPECT_TRUE(t.tree.Expanded(p));
    press(QEvent::MouseButtonPress, QPoint(9, 9));
    EXPECT_FALSE(t.tree.Expanded(p));
    // A double click on the text toggles only with toToggleOnDblClick.
    t.tree.TreeOptions().SetMiscOptions(t.tree.TreeOptions().MiscOptions() - toToggleOnDblClick);
    press(QEvent::MouseButtonPress, t.TextOf(p));
    press(QEvent::MouseButtonDblClick, t.TextOf(p));
    EXPECT_FALSE(t.tree.Expanded(p));
    t.tree.TreeOptions().SetMiscOptions(t.tree.TreeOptions().MiscOptions() + toToggleOnDblClick);
    press(QEvent::MouseButtonPress, t.TextOf(p));
    press(QEvent::MouseButtonDblClick, t.TextOf(p));
    EXPECT_TRUE(t.tree.Expanded(p));
}

// A double-click handler that deleted the node it was told about (a double click that removes a
// row) left the double click toggling, checking or editing the freed node; now the double click
// ends with the node gone and the rest of the tree as it was.
TEST(LazyTreeMouse, ADoubleClickHandlerMayDeleteTheClickedNode) {
    for (bool onBox : {false, true}) {
        SCOPED_TRACE(onBox ? "on the check box" : "on the text");
        InputTree t;
        t.texts = {"Parent", "Other"};
        t.tree.TreeOptions().SetMiscOptions(t.tree.TreeOptions().MiscOptions() + toToggleOnDblClick + toCheckSupport +
                                            toEditOnDblClick);
        PLazyNode p = t.tree.AddChild(nullptr);
        t.tree.AddChild(p);
        t.tree.AddChild(nullptr);
        p->CheckType = TCheckType::ctCheckBox;
        t.tree.OnNodeDblClick = [&](TBaseLazyTree* tree, const THitInfo& hit) { tree->DeleteNode(hit.HitNode); };
        const TRect r = t.tree.GetDisplayRect(p, NoColumn, true);
        const QPoint at = onBox ? QPoint(r.Left - 8, (r.Top + r.Bottom) / 2) : t.TextOf(p);
        QMouseEvent press(QEvent::MouseButtonPress, at, t.tree.viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(t.tree.viewport(), &press);
        QMouseEvent up(QEvent::MouseButtonRelease, at, t.tree.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(t.tree.viewport(), &up);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, at, t.tree.viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(t.tree.viewport(), &dbl);
        QApplication::sendEvent(t.tree.viewport(), &up);
        EXPECT_EQ(t.tree.RootNodeCount(), 1u);
        EXPECT_EQ(t.tree.TotalCount(), 1u);
        EXPECT_FALSE(t.tree.IsEditing());
        EXPECT_FALSE(t.tree.TreeStates().Contains(TLazyTreeState::tsMouseCheckPending));
    }
}

TEST(LazyTreeMouse, RubberBandStartsBeyondTheThresholdAndSelectsTouchedTexts) {
    InputTree t;
    t.texts = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i) t.tree.AddChild(nullptr);
    t.tree.TreeOptions().SetSelectionOptions(t.tree.TreeOptions().SelectionOptions() + toMultiSelect);
    std::vector<PLazyNode> n;
    for (PLazyNode x = t.tree.GetFirst(); x; x = x->NextSibling) n.push_back(x);
    // From empty space right of the texts, up-left over rows 1 and 2.
    const QPoint start(200, 50);
    QTest::mousePress(t.tree.viewport(), Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(t.tree.viewport(), start + QPoint(-1, -1));
    EXPECT_FALSE(t.tree.TreeStates().Contains(TLazyTreeState::tsDrawSelecting));
    QTest::mouseMove(t.tree.viewport(), QPoint(20, 25));
    EXPECT_TRUE(t.tree.TreeStates().Contains(TLazyTreeState::tsDrawSelecting));
    QTest::mouseRelease(t.tree.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 25));
    EXPECT_FALSE(t.tree.Selected(n[0]));
    EXPECT_TRUE(t.tree.Selected(n[1]));
    EXPECT_TRUE(t.tree.Selected(n[2]));
    EXPECT_FALSE(t.tree.Selected(n[3]));
    EXPECT_FALSE(t.tree.IsMouseSelecting());
}

TEST(LazyTreeMouse, RubberBandWithCtrlTogglesAndEscapeEndsIt) {
    InputTree t;
    t.texts = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i) t.tree.AddChild(nullptr);
    t.tree.TreeOptions().SetSelectionOptions(t.tree.TreeOptions().SelectionOptions() + toMultiSelect);
    std::vector<PLazyNode> n;
    for (PLazyNode x = t.tree.GetFirst(); x; x = x->NextSibling) n.push_back(x);
    t.tree.SetSelected(n[1], true);
    t.tree.SetSelected(n[3], true);
    auto band = [&](QPoint from, QPoint to, Qt::KeyboardModifiers mods) {
        QTest::mousePress(t.tree.viewport(), Qt::LeftButton, mods, from);
        QMouseEvent move(QEvent::MouseMove, to, t.tree.viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         mods);
        QApplication::sendEvent(t.tree.viewport(), &move);
    };
    // Over rows 0 to 2 with Ctrl: the touched ones flip, the untouched keep their state.
    band(QPoint(200, 5), QPoint(20, 45), Qt::ControlModifier);
    ASSERT_TRUE(t.tree.TreeStates().Contains(TLazyTreeState::tsDrawSelecting));
    QTest::mouseRelease(t.tree.viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(20, 45));
    EXPECT_TRUE(t.tree.Selected(n[0]));
    EXPECT_FALSE(t.tree.Selected(n[1]));
    EXPECT_TRUE(t.tree.Selected(n[2]));
    EXPECT_TRUE(t.tree.Selected(n[3]));
    // Escape ends a band: the mouse no longer selects.
    band(QPoint(200, 70), QPoint(20, 5), Qt::NoModifier);
    ASSERT_TRUE(t.tree.IsMouseSelecting());
    QTest::keyClick(&t.tree, Qt::Key_Escape);
    EXPECT_FALSE(t.tree.IsMouseSelecting());
    const QPoint back(20, 40);
    QMouseEvent move(QEvent::MouseMove, back, t.tree.viewport()->mapToGlobal(back), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(t.tree.viewport(), &move);
    EXPECT_FALSE(t.tree.IsMouseSelecting());
    QTest::mouseRelease(t.tree.viewport(), Qt::LeftButton, Qt::NoModifier, back);
}

// A press on one of several selected nodes keeps them for the release; a band then drawn with the
// other button (Ctrl held) clears them as it begins and toggles only what it touches. (The tree is a
// window of its own on the heap, as a program's is.)
TEST(LazyTreeMouse, ABandDrawnWhileAPressKeepsTheSelectionClearsItFirst) {
    auto* tree = new TLazyStringTree;
    const QPointer<TLazyStringTree> alive(tree);
    tree->TreeOptions().SetPaintOptions({toShowButtons, toShowRoot, toShowTreeLines});
    tree->TreeOptions().SetSelectionOptions(tree->TreeOptions().SelectionOptions() + toMultiSelect +
                                            toRightClickSelect);
    tree->SetDragMode(TDragMode::dmAutomatic);
    tree->OnGetText = [](TCustomLazyStringTree*, PLazyNode n, TColumnIndex, TVSTTextType, QString& text) {
        text = QString(QChar(u'A' + int(n->Index)));
    };
    tree->resize(300, 200);
    tree->show();
    tree->SetRootNodeCount(4);
    tree->SelectAll(false);
    std::vector<PLazyNode> n;
    for (PLazyNode x = tree->GetFirst(); x; x = x->NextSibling) n.push_back(x);
    QApplication::processEvents();
    auto textOf = [&](PLazyNode x) {
        const TRect r = tree->GetDisplayRect(x, NoColumn, true);
        return QPoint(r.Left + 3, (r.Top + r.Bottom) / 2);
    };
    QWidget* vp = tree->viewport();
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
                    Qt::KeyboardModifiers mods) {
        QMouseEvent e(type, at, vp->mapToGlobal(at), button, held, mods);
        QApplication::sendEvent(vp, &e);
    };
    send(QEvent::MouseButtonPress, textOf(n[1]), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    ASSERT_TRUE(tree->TreeStates().Contains(TLazyTreeState::tsClearPending));
    ASSERT_EQ(tree->SelectedCount(), 4u);
    // From beside the last row's text up into the third row.
    const QPoint from(200, textOf(n[3]).y()), to(20, textOf(n[2]).y());
    send(QEvent::MouseButtonPress, from, Qt::RightButton, Qt::LeftButton | Qt::RightButton, Qt::ControlModifier);
    ASSERT_TRUE(tree->TreeStates().Contains(TLazyTreeState::tsDrawSelPending));
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton | Qt::RightButton, Qt::ControlModifier);
    ASSERT_TRUE(alive);
    EXPECT_TRUE(tree->TreeStates().Contains(TLazyTreeState::tsDrawSelecting));
    EXPECT_FALSE(tree->TreeStates().Contains(TLazyTreeState::tsClearPending));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(tree->Selected(n[i]), i >= 2) << i;
    send(QEvent::MouseButtonRelease, to, Qt::RightButton, Qt::LeftButton, Qt::ControlModifier);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    ASSERT_TRUE(alive);
    EXPECT_FALSE(tree->IsMouseSelecting());
    EXPECT_EQ(CheckTreeInvariants(*tree), "");
    delete alive.data();
}

// The same press kept, then the other button pressed beside the rows' texts with no key held: that
// press clears the selection at once, and the clearance the first press deferred to its release is
// over. It met the deferred clearance with an internal check the user saw as an error box.
TEST(LazyTreeMouse, APressOfTheOtherButtonWhileAPressKeepsTheSelectionClearsItAtOnce) {
    testing_support::RecordingDialogs dialogs;
    InputTree t;
    t.texts = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i) t.tree.AddChild(nullptr);
    t.tree.TreeOptions().SetSelectionOptions(t.tree.TreeOptions().SelectionOptions() + toMultiSelect +
                                             toRightClickSelect);
    t.tree.SetDragMode(TDragMode::dmAutomatic);
    t.tree.SelectAll(false);
    std::vector<PLazyNode> n;
    for (PLazyNode x = t.tree.GetFirst(); x; x = x->NextSibling) n.push_back(x);
    QWidget* vp = t.tree.viewport();
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, at, vp->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    };
    const QPoint beside(200, t.TextOf(n[3]).y());
    send(QEvent::MouseButtonPress, t.TextOf(n[1]), Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(t.tree.TreeStates().Contains(TLazyTreeState::tsClearPending));
    send(QEvent::MouseButtonPress, beside, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_TRUE(dialogs.shown.empty()) << (dialogs.shown.empty() ? QString() : dialogs.shown[0].text).toStdString();
    EXPECT_FALSE(t.tree.TreeStates().Contains(TLazyTreeState::tsClearPending));
    EXPECT_EQ(t.tree.SelectedCount(), 0u);
    send(QEvent::MouseButtonRelease, beside, Qt::RightButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, beside, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(dialogs.shown.empty()) << (dialogs.shown.empty() ? QString() : dialogs.shown[0].text).toStdString();
    EXPECT_EQ(t.tree.SelectedCount(), 0u);
    EXPECT_FALSE(t.tree.IsMouseSelecting());
    EXPECT_EQ(CheckTreeInvariants(t.tree), "");
}

namespace {

// A descendant's own click rules hand a plain click to the tree's selection step.
class ClickRulesTree : public TLazyStringTree {
public:
    using TBaseLazyTree::ApplyClickSelection;
};

}  // namespace

// A plain click handed to the selection step selects the node and anchors the next range there;
// a change handler that deletes the node leaves the anchor where it was.
TEST(LazyTreeMouse, APlainClickSelectionAnchorsOnlyANodeThatStays) {
    auto* tree = new ClickRulesTree;
    const QPointer<ClickRulesTree> alive(tree);
    tree->TreeOptions().SetSelectionOptions(tree->TreeOptions().SelectionOptions() + toMultiSelect);
    tree->resize(300, 200);
    tree->show();
    tree->SetRootNodeCount(3);
    QApplication::processEvents();
    PLazyNode a = tree->GetFirst(), b = a->NextSibling;
    tree->ApplyClickSelection(nullptr, a, false, Qt::NoModifier);
    ASSERT_TRUE(alive);
    EXPECT_TRUE(tree->Selected(a));
    EXPECT_EQ(tree->RangeAnchor(), a);
    tree->OnChange = [](TLazyTreeCore* t, PLazyNode n) {
        if (n) t->DeleteNode(n);
    };
    tree->ApplyClickSelection(nullptr, b, false, Qt::NoModifier);
    ASSERT_TRUE(alive);
    tree->OnChange = nullptr;
    EXPECT_EQ(tree->RootNodeCount(), 2u);
    EXPECT_EQ(tree->RangeAnchor(), a);
    EXPECT_EQ(CheckTreeInvariants(*tree), "");
    delete alive.data();
}

// ---- Keyboard ----

namespace {

struct Beeps final : plat::BeepService {
    int count = 0;
    void beep(unsigned) override { ++count; }
};

void Key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

}  // namespace

// A search handler that deleted the node it was asked about or the next one left the search walk
// on freed nodes; now the deletion is refused with an assertion and the search finds its node.
TEST(LazyTreeKeyboard, SearchHandlersCannotDeleteNodesUnderTheSearch) {
    for (bool next : {false, true}) {
        SCOPED_TRACE(next ? "next" : "itself");
        InputTree t;
        Beeps beeps;
        plat::setBeepService(&beeps);
        t.texts = {"Alpha", "Beta", "Bravo", "Charlie"};
        for (int i = 0; i < 4; ++i) t.tree.AddChild(nullptr);
        t.tree.SetIncrementalSearch(TLTIncrementalSearch::isAll);
        t.tree.SetFocusedNode(t.tree.GetFirst());
        int refusals = 0;
        bool done = false;
        t.tree.OnIncrementalSearch = [&](TBaseLazyTree* tree, PLazyNode n, const QString& text, int& result) {
            if (n->Index == 1 && !std::exchange(done, true)) {
                try {
                    tree->DeleteNode(next ? n->NextSibling : n);
                } catch (const ELazyTreeAssertion&) {
                    ++refusals;
                }
            }
            result = t.texts[n->Index].startsWith(text, Qt::CaseInsensitive) ? 0 : 1;
        };
        Key(&t.tree, Qt::Key_C, Qt::NoModifier, "c");
        EXPECT_EQ(refusals, 1);
        EXPECT_EQ(t.tree.RootNodeCount(), 4u);
        EXPECT_EQ(t.tree.FocusedNode(), t.tree.RootNode()->LastChild);
        plat::setBeepService(nullptr);
    }
}

TEST(LazyTreeKeyboard, IncrementalSearch) {
    InputTree t;
    Beeps beeps;
    plat::setBeepService(&beeps);
    t.texts = {"Alpha", "Beta", "Bravo", "Charlie"};
    for (int i = 0; i < 4; ++i) t.tree.AddChild(nullptr);
    std::vector<PLazyNode> n;
    for (PLazyNode x = t.tree.GetFirst(); x; x = x->NextSibling) n.push_back(x);
    t.tree.SetIncrementalSearch(TLTIncrementalSearch::isAll);
    t.tree.SetSelected(n[0], true);
    t.tree.SetFocusedNode(n[0]);
    Key(&t.tree, Qt::Key_B, Qt::NoModifier, "b");
    EXPECT_EQ(t.tree.FocusedNode(), n[1]);
    EXPECT_TRUE(t.tree.Selected(n[1]));
    Key(&t.tree, Qt::Key_B, Qt::NoModifier, "b");  // a repeated letter cycles
    EXPECT_EQ(t.tree.FocusedNode(), n[2]);
    EXPECT_EQ(t.tree.SearchBuffer, "b");
    // Spelling on.
    t.tree.SetIncrementalSearch(TLTIncrementalSearch::isNone);
    t.tree.SetIncrementalSearch(TLTIncrementalSearch::isAll);
    t.tree.SetFocusedNode(n[0]);
    Key(&t.tree, Qt::Key_B, Qt::NoModifier, "b");
    Key(&t.tree, Qt::Key_R, Qt::NoModifier, "r");
    EXPECT_EQ(t.tree.FocusedNode(), n[2]);
    EXPECT_EQ(t.tree.SearchBuffer, "br");
    // After the timeout a key starts a new search: "c" finds Charlie, not "brc".
    TLazyTreeCore& core = t.tree;
    core.TimerExpired(7);
    EXPECT_TRUE(t.tree.SearchBuffer.isEmpty());
    Key(&t.tree, Qt::Key_C, Qt::NoModifier, "c");
    EXPECT_EQ(t.tree.FocusedNode(), n[3]);
    EXPECT_EQ(t.tree.SearchBuffer, "c");
    core.TimerExpired(7);
    t.tree.SetFocusedNode(n[0]);
    Key(&t.tree, Qt::Key_B, Qt::NoModifier, "b");
    Key(&t.tree, Qt::Key_R, Qt::NoModifier, "r");
    ASSERT_EQ(t.tree.SearchBuffer, "br");
    // No match: a beep, nothing else changes.
    Key(&t.tree, Qt::Key_X, Qt::NoModifier, "x");
    EXPECT_EQ(beeps.count, 1);
    EXPECT_EQ(t.tree.FocusedNode(), n[2]);
    EXPECT_EQ(t.tree.SearchBuffer, "br");
    // Backspace shortens the buffer and searches backwards.
    Key(&t.tree, Qt::Key_Backspace, Qt::NoModifier, QString(QChar(8)));
    EXPECT_EQ(t.tree.SearchBuffer, "b");
    EXPECT_EQ(t.tree.FocusedNode(), n[1]);
    // isNone does nothing.
    t.tree.SetIncrementalSearch(TLTIncrementalSearch::isNone);
    Key(&t.tree, Qt::Key_C, Qt::NoModifier, "c");
    EXPECT_EQ(t.tree.FocusedNode(), n[1]);
    plat::setBeepService(nullptr);
}

TEST(LazyTreeKeyboard, SpacePressesOnKeyDownAndAppliesOnKeyUp) {
    InputTree t(true);
    t.texts = {"A", "B"};
    PLazyNode a = t.tree.AddChild(nullptr);
    t.tree.AddChild(nullptr);
    t.tree.ValidateNode(nullptr, true);
    a->CheckType = TCheckType::ctCheckBox;
    t.tree.SetFocusedNode(a);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(&t.tree, &down);
    EXPECT_EQ(a->CheckState, TCheckState::csUncheckedPressed);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(&t.tree, &up);
    EXPECT_EQ(a->CheckState, TCheckState::csCheckedNormal);
    // Another key in between restores the box.
    QApplication::sendEvent(&t.tree, &down);
    EXPECT_EQ(a->CheckState, TCheckState::csCheckedPressed);
    Key(&t.tree, Qt::Key_Escape);
    EXPECT_EQ(a->CheckState, TCheckState::csCheckedNormal);
    QApplication::sendEvent(&t.tree, &up);
    EXPECT_EQ(a->CheckState, TCheckState::csCheckedNormal);
}

// The Space key's release applies the pressed box, then repaints its row; with variable heights the
// row's rectangle measures it, and the measure handler may free the tree: the release went on to
// forget the pressed box of the freed tree.
TEST(LazyTreeKeyboard, AMeasureHandlerMayFreeTheTreeAsTheReleasedBoxIsRepainted) {
    TImageList checks(16, 16);
    checks.Add(TBitmap(16 * 25, 16, pf32bit));
    QPointer<TLazyStringTree> tree = new TLazyStringTree;
    tree->TreeOptions().SetMiscOptions(tree->TreeOptions().MiscOptions() + toCheckSupport + toVariableNodeHeight);
    tree->SetCustomCheckImages(&checks);
    tree->SetCheckImageKind(TCheckImageKind::ckCustom);
    PLazyNode a = tree->AddChild(nullptr);
    tree->ValidateNode(nullptr, true);
    a->CheckType = TCheckType::ctCheckBox;
    tree->resize(300, 200);
    tree->show();
    QApplication::processEvents();
    tree->SetFocusedNode(a);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(tree.data(), &down);
    ASSERT_EQ(a->CheckState, TCheckState::csUncheckedPressed);
    // The row is measured again for each rectangle: the check's own repaint, then the release's.
    (void)tree->InvalidateNode(a);
    int measured = 0;
    tree->OnMeasureItem = [&](TLazyTreeCore*, plat::TCanvas*, PLazyNode n, int&) {
        if (n == a && ++measured == 2) delete tree.data();
    };
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(tree.data(), &up);
    EXPECT_EQ(measured, 2);
    EXPECT_TRUE(tree.isNull());
    delete tree.data();
}

// The Space key's release leaves the pending state first; its handler may delete the pressed node
// (or the focused one): the release then has no box to apply, and the other nodes keep their state.
TEST(LazyTreeKeyboard, AStateHandlerThatDeletesThePressedNodeEndsTheRelease) {
    InputTree t(true);
    t.texts = {"A", "B"};
    PLazyNode a = t.tree.AddChild(nullptr);
    PLazyNode b = t.tree.AddChild(nullptr);
    t.tree.ValidateNode(nullptr, true);
    a->CheckType = TCheckType::ctCheckBox;
    b->CheckType = TCheckType::ctCheckBox;
    t.tree.SetFocusedNode(a);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(&t.tree, &down);
    ASSERT_EQ(a->CheckState, TCheckState::csUncheckedPressed);
    t.tree.OnStateChange = [&](TLazyTreeCore*, TLazyTreeStates, TLazyTreeStates leave) {
        if (leave.Contains(tsKeyCheckPending) && a) t.tree.DeleteNode(std::exchange(a, nullptr));
    };
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(&t.tree, &up);
    t.tree.OnStateChange = nullptr;
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(t.tree.RootNodeCount(), 1u);
    EXPECT_EQ(b->CheckState, TCheckState::csUncheckedNormal);
    EXPECT_FALSE(t.tree.TreeStates().Contains(tsKeyCheckPending));
}

TEST(LazyTreeKeyboard, AHeldSpaceTogglesTheBoxOnceOnTheRealRelease) {
    InputTree t(true);
    t.texts = {"A"};
    PLazyNode a = t.tree.AddChild(nullptr);
    t.tree.ValidateNode(nullptr, true);
    a->CheckType = TCheckType::ctCheckBox;
    t.tree.SetFocusedNode(a);
    t.Log();
    auto send = [&](QEvent::Type type, bool repeat) {
        QKeyEvent e(type, Qt::Key_Space, Qt::NoModifier, " ", repeat);
        QApplication::sendEvent(&t.tree, &e);
    };
    // The key goes down, repeats four times (a release and a press each), then comes up.
    send(QEvent::KeyPress, false);
    for (int i = 0; i < 4; ++i) {
        send(QEvent::KeyRelease, true);
        send(QEvent::KeyPress, true);
        EXPECT_EQ(a->CheckState, TCheckState::csUncheckedPressed) << i;
    }
    send(QEvent::KeyRelease, false);
    EXPECT_EQ(a->CheckState, TCheckState::csCheckedNormal);
    EXPECT_EQ(t.log.filter("Checked"), QStringList({"Checked(0)"}));
}

// A box pressed by Space whose release never reaches it as the focused node (the focus moved to
// another node or away from the tree) goes back to its normal form, unapplied, and Space works again.
TEST(LazyTreeKeyboard, ABoxPressedBySpaceIsReleasedWhenTheFocusMovesOn) {
    const char* ways[] = {"focus to another node", "focus to another widget"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        QWidget window;
        auto* other = new QLineEdit(&window);
        InputTree t(true);
        t.tree.setParent(&window);
        window.show();
        window.activateWindow();
        t.tree.setFocus();
        QApplication::processEvents();
        t.texts = {"A", "B"};
        PLazyNode a = t.tree.AddChild(nullptr);
        PLazyNode b = t.tree.AddChild(nullptr);
        t.tree.ValidateNode(nullptr, true);
        a->CheckType = b->CheckType = TCheckType::ctCheckBox;
        t.tree.SetFocusedNode(a);
        t.Log();
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
        QApplication::sendEvent(&t.tree, &down);
        EXPECT_EQ(a->CheckState, TCheckState::csUncheckedPressed);
        if (way == ways[0]) {
            t.tree.SetFocusedNode(b);
            QApplication::sendEvent(&t.tree, &up);
        } else {
            other->setFocus();
            QApplication::processEvents();
            QApplication::sendEvent(other, &up);  // the release goes to the widget with the focus
            t.tree.setFocus();
            QApplication::processEvents();
            t.tree.SetFocusedNode(b);
        }
        EXPECT_EQ(a->CheckState, TCheckState::csUncheckedNormal);
        EXPECT_FALSE(t.tree.TreeStates().Contains(TLazyTreeState::tsKeyCheckPending));
        EXPECT_TRUE(t.log.filter("Checked(").isEmpty());
        // Space checks the focused box again.
        QApplication::sendEvent(&t.tree, &down);
        QApplication::sendEvent(&t.tree, &up);
        EXPECT_EQ(b->CheckState, TCheckState::csCheckedNormal);
        t.tree.setParent(nullptr);
    }
}

TEST(LazyTreeKeyboard, DeletingANodeForgetsEveryReferenceTheTreeKeepsToIt) {
    // Each reference is made to point at node 1, the node is deleted, and then the tree is driven
    // the way that would follow the reference (the sanitizer sees any read of the freed node).
    struct Case {
        const char* name;
        std::function<void(InputTree&, PLazyNode)> arm;
        std::function<void(InputTree&)> follow;
    };
    const Case cases[] = {
        {"last incremental-search hit",
         [](InputTree& t, PLazyNode) {
             t.tree.IncrementalSearchStart = TLTSearchStart::ssLastHit;
             t.tree.SetIncrementalSearch(TLTIncrementalSearch::isAll);
             Key(&t.tree, Qt::Key_B, Qt::NoModifier, "b");
             ASSERT_EQ(t.tree.FocusedNode()->Index, 1u);
         },
         [](InputTree& t) {
             // The next letter inside the time-out searches from the start again.
             Key(&t.tree, Qt::Key_R, Qt::NoModifier, "r");
             ASSERT_NE(t.tree.FocusedNode(), nullptr);
             EXPECT_EQ(t.tree.Text(t.tree.FocusedNode()), "Bravo");
         }},
        {"box pressed by Space",
         [](InputTree& t, PLazyNode n) {
             t.tree.SetFocusedNode(n);
             QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
             QApplication::sendEvent(&t.tree, &down);
             ASSERT_EQ(n->CheckState, TCheckState::csUncheckedPressed);
         },
         [](InputTree& t) {
             QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
             QApplication::sendEvent(&t.tree, &up);
             EXPECT_FALSE(t.tree.TreeStates().Contains(TLazyTreeState::tsKeyCheckPending));
             EXPECT_TRUE(t.log.filter("Checked").isEmpty());
         }},
        {"box pressed by the mouse",
         [](InputTree& t, PLazyNode n) {
             QTest::mousePress(t.tree.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 27));
             ASSERT_EQ(n->CheckState, TCheckState::csUncheckedPressed);
         },
         [](InputTree& t) {
             QTest::mouseRelease(t.tree.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 27));
             EXPECT_FALSE(t.tree.TreeStates().Contains(TLazyTreeState::tsMouseCheckPending));
             EXPECT_TRUE(t.log.filter("Checked").isEmpty());
         }},
        {"hot node",
         [](InputTree& t, PLazyNode n) {
             t.tree.TreeOptions().SetPaintOptions(t.tree.TreeOptions().PaintOptions() + toHotTrack);
             const QPoint p = t.TextOf(n);
             QMouseEvent e(QEvent::MouseMove, p, t.tree.viewport()->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                           Qt::NoModifier);
             QApplication::sendEvent(t.tree.viewport(), &e);
             ASSERT_EQ(t.tree.HotNode(), n);
         },
         [](InputTree& t) { EXPECT_EQ(t.tree.HotNode(), nullptr); }},
        {"row whose height is dragged",
         [](InputTree& t, PLazyNode) {
             t.tree.TreeOptions().SetMiscOptions(t.tree.TreeOptions().MiscOptions() + toNodeHeightResize);
             t.tree.OnCanSplitterResizeNode = [](TBaseLazyTree*, QPoint, PLazyNode, TColumnIndex, bool& allowed) {
                 allowed = true;
             };
             // The lower border of row 1.
             QTest::mousePress(t.tree.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 34));
             ASSERT_TRUE(t.tree.TreeStates().Contains(TLazyTreeState::tsNodeHeightTrackPending));
         },
         [](InputTree& t) {
             const QPoint to(100, 60);
             QMouseEvent move(QEvent::MouseMove, to, t.tree.viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                              Qt::NoModifier);
             QApplication::sendEvent(t.tree.viewport(), &move);
             QTest::mouseRelease(t.tree.viewport(), Qt::LeftButton, Qt::NoModifier, to);
             for (PLazyNode n = t.tree.GetFirst(); n; n = n->NextSibling) EXPECT_EQ(t.tree.NodeHeight(n), 18u);
         }},
        {"focused node and range anchor",
         [](InputTree& t, PLazyNode n) {
             t.tree.TreeOptions().SetSelectionOptions(t.tree.TreeOptions().SelectionOptions() + toMultiSelect);
             t.Click(t.TextOf(n));
             ASSERT_EQ(t.tree.RangeAnchor(), n);
         },
         [](InputTree& t) {
             EXPECT_EQ(t.tree.FocusedNode(), nullptr);
             EXPECT_EQ(t.tree.RangeAnchor(), nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputTree t(true);
        t.texts = {"Alpha", "Beta", "Bravo", "Charlie"};
        for (int i = 0; i < 4; ++i) t.tree.AddChild(nullptr);
        t.tree.ValidateNode(nullptr, true);
        std::vector<PLazyNode> n;
        for (PLazyNode x = t.tree.GetFirst(); x; x = x->NextSibling) {
            x->CheckType = TCheckType::ctCheckBox;
            n.push_back(x);
        }
        t.Log();
        c.arm(t, n[1]);
        t.log.clear();
        // The texts follow the nodes' places.
        t.texts = {"Alpha", "Bravo", "Charlie"};
        t.tree.DeleteNode(n[1]);
        c.follow(t);
        t.tree.OnCanSplitterResizeNode = nullptr;
    }
}

TEST(LazyTreeKeyboard, NavigationRules) {
    InputTree t;
    t.texts = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i) t.tree.AddChild(nullptr);
    std::vector<PLazyNode> n;
    for (PLazyNode x = t.tree.GetFirst(); x; x = x->NextSibling) n.push_back(x);
    PLazyNode child = t.tree.AddChild(n[1]);
    // Ctrl+A only with multi-select.
    Key(&t.tree, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(t.tree.SelectedCount(), 0u);
    t.tree.TreeOptions().SetSelectionOptions(t.tree.TreeOptions().SelectionOptions() + toMultiSelect);
    Key(&t.tree, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(t.tree.SelectedCount(), 4u);
    // Plain Down moves focus and the single selection.
    t.tree.ClearSelection();
    t.tree.SetFocusedNode(n[0]);
    Key(&t.tree, Qt::Key_Down);
    EXPECT_EQ(t.tree.FocusedNode(), n[1]);
    EXPECT_EQ(t.tree.SelectedCount(), 1u);
    EXPECT_TRUE(t.tree.Selected(n[1]));
    // Shift+Down extends, Shift+Up back over the anchor shrinks.
    Key(&t.tree, Qt::Key_Down, Qt::ShiftModifier);
    Key(&t.tree, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(t.tree.SelectedCount(), 3u);
    Key(&t.tree, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(t.tree.SelectedCount(), 2u);
    EXPECT_FALSE(t.tree.Selected(n[3]));
    // Ctrl+Home only scrolls.
    PLazyNode focused = t.tree.FocusedNode();
    Key(&t.tree, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(t.tree.FocusedNode(), focused);
    EXPECT_EQ(t.tree.SelectedCount(), 2u);
    // Right expands, Right again goes to the child; Left goes up, Left again collapses.
    t.tree.SetFocusedNode(n[1]);
    Key(&t.tree, Qt::Key_Right);
    EXPECT_TRUE(t.tree.Expanded(n[1]));
    Key(&t.tree, Qt::Key_Right);
    EXPECT_EQ(t.tree.FocusedNode(), child);
    Key(&t.tree, Qt::Key_Left);
    EXPECT_EQ(t.tree.FocusedNode(), n[1]);
    Key(&t.tree, Qt::Key_Left);
    EXPECT_FALSE(t.tree.Expanded(n[1]));
    // "*" from the main keyboard expands the focused subtree.
    Key(&t.tree, Qt::Key_Asterisk, Qt::ShiftModifier, "*");
    EXPECT_TRUE(t.tree.Expanded(n[1]));
}

// A focus handler may delete the node the focus left (an empty row dropped when the user leaves it)
// or the node the focus came to. Shift+End went on to toggle the range from the freed old node, and
// the search went on to select the freed hit.
TEST(LazyTreeKeyboard, AFocusHandlerMayDeleteTheNodesAKeyMovesBetween) {
    for (bool search : {false, true}) {
        SCOPED_TRACE(search ? "search hit deleted" : "node left deleted");
        InputTree t;
        t.texts = {"Alpha", "Beta", "Bravo", "Charlie"};
        for (int i = 0; i < 4; ++i) t.tree.AddChild(nullptr);
        t.tree.TreeOptions().SetSelectionOptions(t.tree.TreeOptions().SelectionOptions() + toMultiSelect);
        t.tree.SetIncrementalSearch(TLTIncrementalSearch::isAll);
        PLazyNode first = t.tree.GetFirst();
        PLazyNode last = t.tree.GetLast();
        t.tree.SetSelected(first, true);
        t.tree.SetFocusedNode(first);
        t.tree.OnFocusChanged = [&](TLazyTreeCore* tree, PLazyNode n, TColumnIndex) {
            if (search && n) tree->DeleteNode(n);
            if (!search && first) tree->DeleteNode(std::exchange(first, nullptr));
        };
        if (search)
            Key(&t.tree, Qt::Key_C, Qt::NoModifier, "c");
        else
            Key(&t.tree, Qt::Key_End, Qt::ShiftModifier);
        EXPECT_EQ(t.tree.RootNodeCount(), 3u);
        EXPECT_EQ(t.tree.FocusedNode(), search ? nullptr : last);
        // Only nodes of the tree are selected.
        unsigned selected = 0;
        for (PLazyNode n = t.tree.GetFirst(); n; n = t.tree.GetNext(n)) selected += t.tree.Selected(n);
        EXPECT_EQ(t.tree.SelectedCount(), selected);
        if (!search) EXPECT_TRUE(t.tree.Selected(last));
        t.tree.OnFocusChanged = nullptr;
    }
}

// An arrow key takes the node it leaves out of the selection before it focuses the next one; the
// change handler of that removal may delete the node the key moves to (here the row below, or the
// parent that a Shift+Left climbs to, with the focused child in it).
TEST(LazyTreeKeyboard, AChangeHandlerMayDeleteTheNodeAKeyMovesTo) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    };
    for (const Case& c : {Case{"Down", Qt::Key_Down, Qt::NoModifier}, Case{"Up", Qt::Key_Up, Qt::NoModifier},
                          Case{"Shift+Left", Qt::Key_Left, Qt::ShiftModifier}}) {
        SCOPED_TRACE(c.name);
        testing_support::RecordingDialogs dialogs;
        InputTree t;
        t.texts = {"A", "B", "C"};
        for (int i = 0; i < 3; ++i) t.tree.AddChild(nullptr);
        t.tree.TreeOptions().SetSelectionOptions(t.tree.TreeOptions().SelectionOptions() + toMultiSelect);
        PLazyNode a = t.tree.GetFirst(), b = a->NextSibling, cc = b->NextSibling;
        PLazyNode child = t.tree.AddChild(b);
        t.tree.SetExpanded(b, true);
        PLazyNode from = c.key == Qt::Key_Down ? a : c.key == Qt::Key_Up ? cc : child;
        // Shift+Left leaves the first child out when the anchor lies above the parent.
        t.tree.SetFocusedNode(c.key == Qt::Key_Left ? a : from);
        t.tree.SetSelected(t.tree.FocusedNode(), true);
        if (c.key == Qt::Key_Left) {
            Key(&t.tree, Qt::Key_Down, Qt::ShiftModifier);
            Key(&t.tree, Qt::Key_Down, Qt::ShiftModifier);
            ASSERT_EQ(t.tree.FocusedNode(), child);
        }
        PLazyNode doomed = b;
        t.tree.OnChange = [&](TLazyTreeCore* tree, PLazyNode) {
            if (doomed) tree->DeleteNode(std::exchange(doomed, nullptr));
        };
        Key(&t.tree, c.key, c.mods);
        t.tree.OnChange = nullptr;
        EXPECT_EQ(doomed, nullptr);
        EXPECT_EQ(t.tree.RootNodeCount(), 2u);
        // Focus and selection hold nodes of the tree only.
        PLazyNode focused = t.tree.FocusedNode();
        EXPECT_TRUE(focused == nullptr || focused == a || focused == cc);
        unsigned selected = 0;
        for (PLazyNode n = t.tree.GetFirst(); n; n = t.tree.GetNext(n)) selected += t.tree.Selected(n);
        EXPECT_EQ(t.tree.SelectedCount(), selected);
        EXPECT_TRUE(dialogs.shown.empty()) << (dialogs.shown.empty() ? QString() : dialogs.shown[0].text).toStdString();
    }
}

// A range whose later end is out of the visible walk (filtered, or below a collapsed node) ends
// where that node stands: the walk looked for the node itself and ran on to the end of the tree.
TEST(LazyTreeKeyboard, ARangeToANodeOutOfSightEndsWhereItStands) {
    struct Case {
        const char* name;
        std::function<void(InputTree&, const std::vector<PLazyNode>&)> act;
        std::vector<bool> selected;  // A B C D E
    };
    const std::vector<Case> cases = {
        {"Shift-click above a filtered anchor",
         [](InputTree& t, const std::vector<PLazyNode>& n) {
             t.Click(t.TextOf(n[2]));
             t.tree.SetFiltered(n[2], true);
             t.Click(t.TextOf(n[0]), Qt::ShiftModifier);
         },
         {true, true, false, false, false}},
        {"Shift+Home from a filtered focused node",
         [](InputTree& t, const std::vector<PLazyNode>& n) {
             t.Click(t.TextOf(n[2]));
             t.tree.SetFiltered(n[2], true);
             Key(&t.tree, Qt::Key_Home, Qt::ShiftModifier);
         },
         // The anchor always ends selected, filtered or not.
         {true, true, true, false, false}},
        {"a range to a node below a collapsed one",
         [](InputTree& t, const std::vector<PLazyNode>& n) {
             PLazyNode child = t.tree.AddChild(n[1]);
             t.tree.SelectNodeRange(n[3], child, false);
         },
         {false, true, true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputTree t;
        t.texts = {"A", "B", "C", "D", "E"};
        for (int i = 0; i < 5; ++i) t.tree.AddChild(nullptr);
        t.tree.TreeOptions().SetSelectionOptions(t.tree.TreeOptions().SelectionOptions() + toMultiSelect);
        std::vector<PLazyNode> n;
        for (PLazyNode x = t.tree.GetFirst(); x; x = x->NextSibling) n.push_back(x);
        c.act(t, n);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(t.tree.Selected(n[i]), c.selected[size_t(i)]) << i;
    }
}

// A search handler may hide or collapse nodes (deleting them is refused). Hiding the node the search
// started from left a walk over the visible nodes that never came back to it, wrapping round the
// tree for ever when no node matched.
TEST(LazyTreeKeyboard, ASearchThatLosesItsStartEndsAfterOneRound) {
    InputTree t;
    Beeps beeps;
    plat::setBeepService(&beeps);
    t.texts = {"Alpha", "Beta", "Charlie"};
    for (int i = 0; i < 3; ++i) t.tree.AddChild(nullptr);
    t.tree.SetIncrementalSearch(TLTIncrementalSearch::isVisibleOnly);
    PLazyNode beta = t.tree.GetFirst()->NextSibling;
    t.tree.SetFocusedNode(beta);
    int asked = 0;
    t.tree.OnIncrementalSearch = [&](TBaseLazyTree* tree, PLazyNode, const QString&, int& result) {
        if (++asked == 1) tree->SetVisible(beta, false);
        // Past any sound walk the node asked matches, so that a broken one still ends.
        result = asked > 50 ? 0 : 1;
    };
    Key(&t.tree, Qt::Key_X, Qt::NoModifier, "x");
    t.tree.OnIncrementalSearch = nullptr;
    EXPECT_LE(asked, 6);
    EXPECT_EQ(t.tree.FocusedNode(), beta);
    EXPECT_EQ(t.tree.SearchBuffer, "");
    EXPECT_EQ(beeps.count, 1);
    plat::setBeepService(nullptr);
}

// Shift with Home, End, PageUp or PageDown toggles the nodes passed; a toggle that only took nodes
// out of the selection announced no change, so a handler showing the selection kept the old one.
TEST(LazyTreeKeyboard, AShiftRangeThatOnlyShrinksAnnouncesTheChange) {
    InputTree t;
    t.texts = {"A", "B", "C", "D", "E"};
    for (int i = 0; i < 5; ++i) t.tree.AddChild(nullptr);
    t.tree.TreeOptions().SetSelectionOptions(t.tree.TreeOptions().SelectionOptions() + toMultiSelect);
    t.tree.SetFocusedNode(t.tree.GetFirst());
    t.tree.SetSelected(t.tree.GetFirst(), true);
    for (int i = 0; i < 3; ++i) Key(&t.tree, Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_EQ(t.tree.SelectedCount(), 4u);
    std::vector<PLazyNode> changes;
    t.tree.OnChange = [&](TLazyTreeCore*, PLazyNode n) { changes.push_back(n); };
    Key(&t.tree, Qt::Key_Home, Qt::ShiftModifier);
    t.tree.OnChange = nullptr;
    EXPECT_EQ(t.tree.SelectedCount(), 1u);
    EXPECT_EQ(t.tree.FocusedNode(), t.tree.GetFirst());
    EXPECT_EQ(changes, std::vector<PLazyNode>{nullptr});
}

TEST(LazyTreeKeyboard, InAnEmptyTreeNavigationKeysOnlyArmTheSearch) {
    InputTree t;
    t.tree.SetIncrementalSearch(TLTIncrementalSearch::isAll);
    int armed = 0;
    t.tree.OnStateChange = [&](TLazyTreeCore*, TLazyTreeStates enter, TLazyTreeStates) {
        if (enter.Contains(TLazyTreeState::tsIncrementalSearchPending)) ++armed;
    };
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Home, Qt::Key_PageDown}) Key(&t.tree, key);
    EXPECT_EQ(armed, 4);
    for (Qt::Key key : {Qt::Key_Backspace, Qt::Key_Tab}) Key(&t.tree, key);
    EXPECT_EQ(armed, 4);  // control characters do nothing
    EXPECT_EQ(t.tree.FocusedNode(), nullptr);
    EXPECT_EQ(t.tree.OffsetY(), 0);
    t.tree.OnStateChange = nullptr;
}

TEST(LazyTreeMouse, RightReleaseOpensTheMenuAskedUpTheAncestors) {
    InputTree t;
    t.texts = {"Meter"};
    PLazyNode meter = t.tree.AddChild(nullptr);
    PLazyNode value = t.tree.AddChild(meter);
    t.tree.SetExpanded(meter, true);
    QMenu menu;
    menu.addAction(QStringLiteral("Remove"));
    std::vector<PLazyNode> asked;
    t.tree.OnGetPopupMenu = [&](TBaseLazyTree*, PLazyNode n, TColumnIndex, QPoint, bool&, QMenu*& m) {
        asked.push_back(n);
        if (n == meter) m = &menu;
    };
    QTest::mouseClick(t.tree.viewport(), Qt::RightButton, Qt::NoModifier, t.TextOf(value));
    EXPECT_EQ(asked, (std::vector<PLazyNode>{value, meter}));
    EXPECT_TRUE(menu.isVisible());
    menu.close();
    // Without a node the tree is asked once with nil.
    asked.clear();
    QTest::mouseClick(t.tree.viewport(), Qt::RightButton, Qt::NoModifier, QPoint(100, 150));
    EXPECT_EQ(asked, (std::vector<PLazyNode>{nullptr}));
}

// The menu is asked for up the node's ancestors: the handler may not delete the node it is asked
// about (the walk goes on to its parent), and the tree stays whole.
TEST(LazyTreeMouse, TheMenuHandlerCannotDeleteTheNodesItIsAskedAbout) {
    InputTree t;
    t.texts = {"Meter"};
    PLazyNode meter = t.tree.AddChild(nullptr);
    PLazyNode value = t.tree.AddChild(meter);
    t.tree.SetExpanded(meter, true);
    std::vector<PLazyNode> asked;
    int refused = 0;
    t.tree.OnGetPopupMenu = [&](TBaseLazyTree* tree, PLazyNode n, TColumnIndex, QPoint, bool&, QMenu*&) {
        asked.push_back(n);
        try {
            tree->DeleteNode(n);
        } catch (const ELazyTreeAssertion&) {
            ++refused;
        }
    };
    QTest::mouseClick(t.tree.viewport(), Qt::RightButton, Qt::NoModifier, t.TextOf(value));
    EXPECT_EQ(asked, (std::vector<PLazyNode>{value, meter}));
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(t.tree.RootNode()->TotalCount, 3u);
    EXPECT_EQ(CheckTreeInvariants(t.tree), "");
}

// F1 asks for a help context up the focused node's ancestors until one answers; the handler may not
// delete the node it is asked about (the walk goes on to its parent).
TEST(LazyTreeKeyboard, HelpIsAskedUpTheAncestorsWhoseHandlerCannotDeleteThem) {
    InputTree t;
    t.texts = {"Meter"};
    PLazyNode meter = t.tree.AddChild(nullptr);
    PLazyNode value = t.tree.AddChild(meter);
    t.tree.SetExpanded(meter, true);
    t.tree.SetFocusedNode(value);
    std::vector<PLazyNode> asked;
    int refused = 0, shown = 0;
    t.tree.OnGetHelpContext = [&](TBaseLazyTree* tree, PLazyNode n, TColumnIndex, int& context) {
        asked.push_back(n);
        if (n == meter) context = 7;
        try {
            tree->DeleteNode(n);
        } catch (const ELazyTreeAssertion&) {
            ++refused;
        }
    };
    t.tree.HelpHook = [&](int context) { shown = context; };
    Key(&t.tree, Qt::Key_F1);
    EXPECT_EQ(asked, (std::vector<PLazyNode>{value, meter}));
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(shown, 7);
    EXPECT_EQ(CheckTreeInvariants(t.tree), "");
}

// A click handler may delete the row it is told about (a right click that removes a row); the
// right release went on to ask the menu for the freed node and its ancestors.
TEST(LazyTreeMouse, AClickHandlerMayDeleteTheRowOfARightClick) {
    InputTree t;
    t.tree.TreeOptions().SetSelectionOptions(t.tree.TreeOptions().SelectionOptions() + toRightClickSelect);
    PLazyNode meter = t.tree.AddChild(nullptr);
    PLazyNode value = t.tree.AddChild(meter);
    t.tree.SetExpanded(meter, true);
    t.tree.OnNodeClick = [](TBaseLazyTree* tree, const THitInfo& h) { tree->DeleteNode(h.HitNode); };
    std::vector<PLazyNode> asked;
    t.tree.OnGetPopupMenu = [&](TBaseLazyTree*, PLazyNode n, TColumnIndex, QPoint, bool&, QMenu*&) {
        asked.push_back(n);
    };
    const QPoint at = t.TextOf(value);
    QTest::mousePress(t.tree.viewport(), Qt::RightButton, Qt::NoModifier, at);
    asked.clear();
    QTest::mouseRelease(t.tree.viewport(), Qt::RightButton, Qt::NoModifier, at);
    EXPECT_EQ(t.tree.TotalCount(), 1u);
    EXPECT_TRUE(asked.empty()) << "no menu for a row that is gone";
    t.tree.OnNodeClick = nullptr;
}

// The menu handler is asked up the ancestors of a node: a deletion there left the walk on freed
// nodes; it is refused with an assertion and the menu is still asked for up the ancestors.
TEST(LazyTreeMouse, AMenuHandlerCannotDeleteTheNodesItIsAskedAbout) {
    for (bool parent : {false, true}) {
        SCOPED_TRACE(parent ? "parent" : "itself");
        InputTree t;
        PLazyNode meter = t.tree.AddChild(nullptr);
        PLazyNode value = t.tree.AddChild(meter);
        t.tree.SetExpanded(meter, true);
        t.tree.SetFocusedNode(value);
        int refusals = 0;
        std::vector<PLazyNode> asked;
        t.tree.OnGetPopupMenu = [&](TBaseLazyTree* tree, PLazyNode n, TColumnIndex, QPoint, bool&, QMenu*&) {
            asked.push_back(n);
            if (n != value) return;
            try {
                tree->DeleteNode(parent ? n->Parent : n);
            } catch (const ELazyTreeAssertion&) {
                ++refusals;
            }
        };
        Key(&t.tree, Qt::Key_Menu);
        EXPECT_EQ(refusals, 1);
        EXPECT_EQ(t.tree.TotalCount(), 2u);
        EXPECT_EQ(asked, (std::vector<PLazyNode>{value, meter}));
    }
}

TEST(LazyTreeMouse, WheelPanningScrollsBeyondTheDeadZone) {
    InputTree t;
    t.texts = {};
    t.tree.SetRootNodeCount(200);
    t.tree.TreeOptions().SetMiscOptions(t.tree.TreeOptions().MiscOptions() + toWheelPanning);
    t.tree.UpdateScrollBars(true);
    const QPoint origin(100, 60);
    auto middle = [&](QEvent::Type type, QPoint at) {
        QMouseEvent e(type, at, t.tree.viewport()->mapToGlobal(at), Qt::MiddleButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MiddleButton, Qt::NoModifier);
        QApplication::sendEvent(t.tree.viewport(), &e);
    };
    middle(QEvent::MouseButtonPress, origin);
    ASSERT_TRUE(t.tree.IsPanning());
    ASSERT_NE(t.tree.PanningWindow(), nullptr);
    EXPECT_EQ(t.tree.PanningWindow()->size(), QSize(32, 32));
    EXPECT_EQ(t.tree.PanningCursorName(), "LT_MOVENS");  // only vertical room
    // Released without a move: panning goes on.
    middle(QEvent::MouseButtonRelease, origin);
    EXPECT_TRUE(t.tree.IsPanning());
    // 40 pixels below the origin: 32 pixels a tick.
    const QPoint below = origin + QPoint(0, 40);
    t.tree.CursorPosSource = [&] { return below; };
    QMouseEvent move(QEvent::MouseMove, below, t.tree.viewport()->mapToGlobal(below), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(t.tree.viewport(), &move);
    EXPECT_EQ(t.tree.PanningCursorName(), "LT_MOVES");
    TLazyTreeCore& core = t.tree;
    core.TimerExpired(4);
    EXPECT_EQ(t.tree.OffsetY(), -32);
    core.TimerExpired(4);
    EXPECT_EQ(t.tree.OffsetY(), -64);
    // Inside the dead zone nothing moves.
    const QPoint near = origin + QPoint(0, 6);
    t.tree.CursorPosSource = [&] { return near; };
    QMouseEvent stay(QEvent::MouseMove, near, t.tree.viewport()->mapToGlobal(near), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(t.tree.viewport(), &stay);
    core.TimerExpired(4);
    EXPECT_EQ(t.tree.OffsetY(), -64);
    // The next press ends it.
    middle(QEvent::MouseButtonPress, origin);
    EXPECT_FALSE(t.tree.IsPanning());
    EXPECT_EQ(t.tree.PanningWindow(), nullptr);
    middle(QEvent::MouseButtonRelease, origin);
}

TEST(LazyTreeMouse, WheelPanningCursorsFollowTheDirection) {
    InputTree t;
    t.texts = {QString(120, u'W')};  // wide enough to scroll sideways too
    t.tree.SetRootNodeCount(200);
    t.tree.TreeOptions().SetMiscOptions(t.tree.TreeOptions().MiscOptions() + toWheelPanning);
    t.tree.UpdateScrollBars(true);
    ASSERT_GT(t.tree.RangeX(), t.tree.viewport()->width());
    const QPoint origin(150, 100);
    auto middle = [&](QEvent::Type type, QPoint at) {
        QMouseEvent e(type, at, t.tree.viewport()->mapToGlobal(at), Qt::MiddleButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MiddleButton, Qt::NoModifier);
        QApplication::sendEvent(t.tree.viewport(), &e);
    };
    middle(QEvent::MouseButtonPress, origin);
    middle(QEvent::MouseButtonRelease, origin);
    ASSERT_TRUE(t.tree.IsPanning());
    EXPECT_EQ(t.tree.PanningCursorName(), "LT_MOVEALL");
    const struct {
        int dx, dy;
        const char* cursor;
    } cases[] = {
        {0, 40, "LT_MOVES"},    {0, -40, "LT_MOVEN"},   {40, 0, "LT_MOVEE"},    {-40, 0, "LT_MOVEW"},
        {40, 40, "LT_MOVESE"},  {-40, -40, "LT_MOVENW"}, {40, -40, "LT_MOVENE"}, {-40, 40, "LT_MOVESW"},
        {5, 5, "LT_MOVEALL"},
    };
    for (const auto& c : cases) {
        const QPoint at = origin + QPoint(c.dx, c.dy);
        QMouseEvent move(QEvent::MouseMove, at, t.tree.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(t.tree.viewport(), &move);
        EXPECT_EQ(t.tree.PanningCursorName(), c.cursor) << c.dx << "," << c.dy;
    }
    middle(QEvent::MouseButtonPress, origin);
    EXPECT_FALSE(t.tree.IsPanning());
    middle(QEvent::MouseButtonRelease, origin);
}

// ---- Editing ----

namespace {

struct EditTree : InputTree {
    std::map<PLazyNode, QString> stored;
    QStringList events;
    EditTree() {
        tree.TreeOptions().SetMiscOptions(tree.TreeOptions().MiscOptions() + toEditable);
        tree.OnGetText = [this](TCustomLazyStringTree*, PLazyNode n, TColumnIndex, TVSTTextType type, QString& text) {
            if (type == TVSTTextType::ttNormal) text = stored.count(n) ? stored[n] : QStringLiteral("Node %1").arg(n->Index);
        };
        tree.OnNewText = [this](TCustomLazyStringTree*, PLazyNode n, TColumnIndex, const QString& text) {
            stored[n] = text;
            events << "NewText(" + text + ")";
        };
        tree.OnEdited = [this](TBaseLazyTree*, PLazyNode, TColumnIndex) { events << "Edited"; };
        tree.OnEditCancelled = [this](TBaseLazyTree*, TColumnIndex) { events << "EditCancelled"; };
        tree.activateWindow();
        tree.setFocus();
        QApplication::processEvents();
    }
    ~EditTree() {
        tree.OnEdited = nullptr;
        tree.OnEditCancelled = nullptr;
        tree.OnNewText = nullptr;
        tree.OnGetText = nullptr;
    }
    QWidget* Editor() { return tree.IsEditing() ? static_cast<TStringEditLink*>(tree.EditLink().get())->Edit() : nullptr; }
};

}  // namespace

TEST(LazyTreeEdit, StartingRules) {
    EditTree t;
    PLazyNode a = t.tree.AddChild(nullptr);
    PLazyNode b = t.tree.AddChild(nullptr);
    ASSERT_TRUE(t.tree.EditNode(a, NoColumn));
    QWidget* first = t.Editor();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(t.tree.EditNode(b, NoColumn));  // already editing: no second editor
    EXPECT_EQ(t.Editor(), first);
    EXPECT_EQ(t.tree.FocusedNode(), a);
    EXPECT_TRUE(t.tree.CancelEditNode());
    // Read-only refuses; OnEditing may allow with toEditable off.
    t.tree.TreeOptions().SetMiscOptions(t.tree.TreeOptions().MiscOptions() + toReadOnly);
    EXPECT_FALSE(t.tree.EditNode(a, NoColumn));
    t.tree.TreeOptions().SetMiscOptions(t.tree.TreeOptions().MiscOptions() - toReadOnly - toEditable);
    EXPECT_FALSE(t.tree.EditNode(a, NoColumn));
    t.tree.OnEditing = [](TBaseLazyTree*, PLazyNode, TColumnIndex, bool& allowed) { allowed = true; };
    EXPECT_TRUE(t.tree.EditNode(a, NoColumn));
    EXPECT_THROW(t.tree.EditNode(nullptr, NoColumn), ELazyTreeAssertion);
}

// Options that move the rows (filtered rows shown or hidden, children above their parents, the root
// level's indent, check boxes before the texts) left an open editor where its node had been, over
// another row or over its check box.
TEST(LazyTreeEdit, TheEditorFollowsItsNodeWhenOptionsMoveTheRows) {
    enum class Change { ShowFiltered, ChildrenAbove, ShowRoot, CheckSupport };
    for (Change change : {Change::ShowFiltered, Change::ChildrenAbove, Change::ShowRoot, Change::CheckSupport}) {
        SCOPED_TRACE(int(change));
        EditTree t;
        PLazyNode parent = t.tree.AddChild(nullptr);
        t.tree.AddChild(parent);
        t.tree.AddChild(parent);
        t.tree.SetFiltered(parent->FirstChild, true);
        t.tree.ToggleNode(parent);
        PLazyNode edited = parent->LastChild;
        edited->CheckType = TCheckType::ctCheckBox;
        t.tree.TreeOptions().SetMiscOptions(t.tree.TreeOptions().MiscOptions() - toCheckSupport);
        ASSERT_TRUE(t.tree.EditNode(edited, NoColumn));
        const TRect before = t.tree.EditLink()->GetBounds();
        TCustomLazyTreeOptions& o = t.tree.TreeOptions();
        switch (change) {
            case Change::ShowFiltered: o.SetPaintOptions(o.PaintOptions() + toShowFilteredNodes); break;
            case Change::ChildrenAbove: o.SetPaintOptions(o.PaintOptions() + toChildrenAbove); break;
            case Change::ShowRoot: o.SetPaintOptions(o.PaintOptions() - toShowRoot); break;
            case Change::CheckSupport: o.SetMiscOptions(o.MiscOptions() + toCheckSupport); break;
        }
        ASSERT_TRUE(t.tree.IsEditing());
        const TRect row = t.tree.GetDisplayRect(edited, NoColumn, true, true, false);
        const TRect after = t.tree.EditLink()->GetBounds();
        EXPECT_NE(after.toQRect().topLeft(), before.toQRect().topLeft()) << "the row moved";
        EXPECT_EQ(after.Top, row.Top);
        EXPECT_EQ(after.Left, row.Left);
        t.tree.CancelEditNode();
    }
}

TEST(LazyTreeEdit, EscapeCancelsEnterAcceptsTabMovesOn) {
    EditTree t;
    PLazyNode a = t.tree.AddChild(nullptr);
    PLazyNode b = t.tree.AddChild(nullptr);
    ASSERT_TRUE(t.tree.EditNode(a, NoColumn));
    QTest::keyClicks(t.Editor(), "xyz");
    QTest::keyClick(t.Editor(), Qt::Key_Escape);
    EXPECT_EQ(t.events, QStringList({"EditCancelled"}));
    EXPECT_FALSE(t.tree.IsEditing());
    EXPECT_EQ(t.tree.Text(a), "Node 0");
    // Enter on an unchanged text: only OnEdited.
    t.events.clear();
    ASSERT_TRUE(t.tree.EditNode(a, NoColumn));
    QTest::keyClick(t.Editor(), Qt::Key_Return);
    EXPECT_EQ(t.events, QStringList({"Edited"}));
    // A changed text is written back.
    t.events.clear();
    ASSERT_TRUE(t.tree.EditNode(a, NoColumn));
    QTest::keyClicks(t.Editor(), "Meter");
    QTest::keyClick(t.Editor(), Qt::Key_Return);
    EXPECT_EQ(t.events, QStringList({"NewText(Meter)", "Edited"}));
    // Tab on the last visible node ends the edit and leaves no focused node.
    ASSERT_TRUE(t.tree.EditNode(b, NoColumn));
    QTest::keyClick(t.Editor(), Qt::Key_Tab);
    EXPECT_FALSE(t.tree.IsEditing());
    EXPECT_EQ(t.tree.FocusedNode(), nullptr);
    QApplication::processEvents();  // the released editors go
}

TEST(LazyTreeEdit, DeletingTheEditedNodeEndsTheEditAndTheFocus) {
    // An editor that refuses to end, and one that refuses to be cancelled as well.
    struct Stubborn : ILTEditLink {
        bool cancels;
        int ends = 0, cancelled = 0;
        explicit Stubborn(bool Cancels) : cancels(Cancels) {}
        bool BeginEdit() override { return true; }
        bool CancelEdit() override {
            ++cancelled;
            return cancels;
        }
        bool EndEdit() override {
            ++ends;
            return false;
        }
        bool PrepareEdit(TBaseLazyTree*, PLazyNode, TColumnIndex) override { return true; }
        TRect GetBounds() override { return {}; }
        void SetBounds(TRect) override {}
    };
    for (bool cancels : {true, false}) {
        SCOPED_TRACE(cancels ? "cancelled" : "refuses both");
        EditTree t;
        auto link = std::make_shared<Stubborn>(cancels);
        t.tree.OnCreateEditor = [&](TBaseLazyTree*, PLazyNode, TColumnIndex, PLTEditLink& l) { l = link; };
        PLazyNode a = t.tree.AddChild(nullptr);
        PLazyNode b = t.tree.AddChild(nullptr);
        PLazyNode child = t.tree.AddChild(b);
        ASSERT_TRUE(t.tree.EditNode(a, NoColumn));
        EXPECT_FALSE(t.tree.EndEditNode());
        t.tree.DeleteNode(a);
        EXPECT_EQ(t.tree.FocusedNode(), nullptr);
        EXPECT_FALSE(t.tree.IsEditing());
        EXPECT_EQ(t.tree.EditLink(), nullptr);
        EXPECT_EQ(link->cancelled, 1);
        EXPECT_EQ(t.events, cancels ? QStringList({"EditCancelled"}) : QStringList());
        // The same when the edited node goes with its parent.
        ASSERT_TRUE(t.tree.EditNode(child, NoColumn));
        t.tree.DeleteNode(b);
        EXPECT_EQ(t.tree.FocusedNode(), nullptr);
        EXPECT_FALSE(t.tree.IsEditing());
        t.tree.OnCreateEditor = nullptr;
    }
}

TEST(LazyTreeEdit, ANewTextHandlerMayDeleteItsNode) {
    // The text written directly, and written by the editor on Enter; the handler deletes the node
    // (or its parent) it is given the text of.
    for (bool viaEditor : {false, true})
        for (bool parent : {false, true}) {
            SCOPED_TRACE(std::string(viaEditor ? "editor" : "direct") + (parent ? ", parent" : ", node"));
            EditTree t;
            PLazyNode a = t.tree.AddChild(nullptr);
            PLazyNode b = t.tree.AddChild(nullptr);
            PLazyNode child = t.tree.AddChild(b);
            t.tree.SetExpanded(b, true);
            PLazyNode target = parent ? child : a;
            t.tree.OnNewText = [&](TCustomLazyStringTree* s, PLazyNode n, TColumnIndex, const QString& text) {
                t.events << "NewText(" + text + ")";
                s->DeleteNode(parent ? n->Parent : n);
            };
            if (viaEditor) {
                ASSERT_TRUE(t.tree.EditNode(target, NoColumn));
                QTest::keyClicks(t.Editor(), "gone");
                QTest::keyClick(t.Editor(), Qt::Key_Return);
                // The edit ended with its node: no edited report for a node that is not there.
                EXPECT_EQ(t.events, QStringList({"NewText(gone)"}));
                EXPECT_FALSE(t.tree.IsEditing());
                EXPECT_EQ(t.tree.FocusedNode(), nullptr);
            } else {
                t.tree.SetText(target, NoColumn, QStringLiteral("gone"));
                EXPECT_EQ(t.events, QStringList({"NewText(gone)"}));
            }
            EXPECT_EQ(t.tree.TotalCount(), parent ? 1u : 2u);
            t.tree.OnNewText = nullptr;
            QApplication::processEvents();  // the released editors go
        }
}
// The handlers that decide on an edit and make its editor run while the edit holds its node: a
// deletion there is refused with an assertion, and no editor opens on a freed node or on another.
TEST(LazyTreeEdit, HandlersStartingAnEditCannotDeleteItsNode) {
    const char* handlers[] = {"OnEditing", "OnCreateEditor"};
    for (const char* handler : handlers) {
        SCOPED_TRACE(handler);
        EditTree t;
        PLazyNode a = t.tree.AddChild(nullptr);
        t.tree.AddChild(nullptr);
        if (handler == handlers[0])
            t.tree.OnEditing = [](TBaseLazyTree* tree, PLazyNode n, TColumnIndex, bool& allowed) {
                tree->DeleteNode(n);
                allowed = true;
            };
        else
            t.tree.OnCreateEditor = [](TBaseLazyTree* tree, PLazyNode n, TColumnIndex, PLTEditLink&) {
                tree->DeleteNode(n);
            };
        EXPECT_THROW(t.tree.EditNode(a, NoColumn), ELazyTreeAssertion);
        EXPECT_FALSE(t.tree.IsEditing());
        EXPECT_EQ(t.tree.RootNodeCount(), 2u);
        t.tree.OnEditing = nullptr;
        t.tree.OnCreateEditor = nullptr;
    }
}

// The start of an edit tells the program of the new state before the editor is placed on the node.
// The state handler may delete that node (the only one, or one with nodes after it) or move the focus
// to another: the edit does not start then, no editor is placed on another node or on none, and the
// next edit starts as usual.
TEST(LazyTreeEdit, AnEditStartWhoseStateHandlerTakesTheNodeAwayDoesNotStart) {
    enum class Change { deleteOnlyNode, deleteFirstOfThree, focusAnother };
    const struct {
        const char* name;
        Change change;
    } cases[] = {{"the only node deleted", Change::deleteOnlyNode},
                 {"the first of three deleted", Change::deleteFirstOfThree},
                 {"the focus moved to another node", Change::focusAnother}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditTree t;
        PLazyNode first = t.tree.AddChild(nullptr);
        if (c.change != Change::deleteOnlyNode) {
            t.tree.AddChild(nullptr);
            t.tree.AddChild(nullptr);
        }
        int calls = 0;
        t.tree.OnStateChange = [&](TLazyTreeCore*, TLazyTreeStates Enter, TLazyTreeStates) {
            if (!Enter.Contains(TLazyTreeState::tsEditing) || calls++ > 0) return;
            if (c.change == Change::focusAnother)
                t.tree.SetFocusedNode(t.tree.GetLast());
            else
                t.tree.DeleteNode(first);
        };
        EXPECT_FALSE(t.tree.EditNode(first, NoColumn));
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(t.tree.IsEditing()) << "an edit stands on a node the user did not ask to edit";
        EXPECT_EQ(t.tree.EditLink(), nullptr);
        EXPECT_TRUE(t.events.isEmpty()) << t.events.join(", ").toStdString();
        t.tree.OnStateChange = nullptr;
        EXPECT_EQ(CheckTreeInvariants(t.tree), "");
        if (PLazyNode next = t.tree.GetFirst()) {
            EXPECT_TRUE(t.tree.EditNode(next, NoColumn));
            EXPECT_TRUE(t.tree.IsEditing());
            EXPECT_TRUE(t.tree.CancelEditNode());
        }
        QApplication::processEvents();  // the released editors go
    }
}

// Tab takes the next shown node before the edit ends; the new text handler may delete that node too
// (or the parent of both): the focus then goes nowhere rather than to the freed node.
TEST(LazyTreeEdit, ANewTextHandlerMayDeleteTheNodeTabMovesTo) {
    for (bool parent : {false, true}) {
        SCOPED_TRACE(parent ? "parent" : "next node");
        EditTree t;
        PLazyNode p = t.tree.AddChild(nullptr);
        PLazyNode a = t.tree.AddChild(p);
        t.tree.AddChild(p);
        t.tree.SetExpanded(p, true);
        t.tree.OnNewText = [&](TCustomLazyStringTree* s, PLazyNode n, TColumnIndex, const QString& text) {
            t.events << "NewText(" + text + ")";
            s->DeleteNode(parent ? n->Parent : n->NextSibling);
        };
        ASSERT_TRUE(t.tree.EditNode(a, NoColumn));
        QTest::keyClicks(t.Editor(), "x");
        QTest::keyClick(t.Editor(), Qt::Key_Tab);
        EXPECT_EQ(t.events.first(), "NewText(x)");
        EXPECT_FALSE(t.tree.IsEditing());
        EXPECT_EQ(t.tree.FocusedNode(), nullptr);
        EXPECT_EQ(CheckTreeInvariants(t.tree), "");
        t.tree.OnNewText = nullptr;
        QApplication::processEvents();  // the released editors go
    }
}

// Focusing another node ends a running edit first; the new text handler may delete the node to be
// focused: the focus then stays off it.
TEST(LazyTreeEdit, ANewTextHandlerMayDeleteTheNodeToBeFocused) {
    EditTree t;
    PLazyNode a = t.tree.AddChild(nullptr);
    PLazyNode b = t.tree.AddChild(nullptr);
    t.tree.OnNewText = [&](TCustomLazyStringTree* s, PLazyNode, TColumnIndex, const QString& text) {
        t.events << "NewText(" + text + ")";
        s->DeleteNode(b);
    };
    ASSERT_TRUE(t.tree.EditNode(a, NoColumn));
    QTest::keyClicks(t.Editor(), "x");
    t.tree.SetFocusedNode(b);
    EXPECT_EQ(t.events.first(), "NewText(x)");
    EXPECT_FALSE(t.tree.IsEditing());
    EXPECT_EQ(t.tree.RootNode()->ChildCount, 1u);
    EXPECT_EQ(t.tree.FocusedNode(), a);
    EXPECT_EQ(CheckTreeInvariants(t.tree), "");
    t.tree.OnNewText = nullptr;
    QApplication::processEvents();  // the released editors go
}

// An arrow key ends a running edit before it moves; the new text handler may delete the edited node
// or the node the key moves to: the key then moves from what is left, never through a freed node.
TEST(LazyTreeEdit, AnArrowKeyEndingTheEditWhoseHandlerDeletesNodes) {
    for (const bool deleteTarget : {false, true}) {
        SCOPED_TRACE(deleteTarget ? "the node moved to" : "the edited node");
        EditTree t;
        PLazyNode a = t.tree.AddChild(nullptr);
        PLazyNode b = t.tree.AddChild(nullptr);
        PLazyNode c = t.tree.AddChild(nullptr);
        t.tree.OnNewText = [&](TCustomLazyStringTree* s, PLazyNode n, TColumnIndex, const QString& text) {
            t.events << "NewText(" + text + ")";
            s->DeleteNode(deleteTarget ? b : n);
        };
        t.tree.SetFocusedNode(a);
        ASSERT_TRUE(t.tree.EditNode(a, NoColumn));
        QTest::keyClicks(t.Editor(), "x");
        Key(&t.tree, Qt::Key_Down);
        EXPECT_EQ(t.events.first(), "NewText(x)");
        EXPECT_FALSE(t.tree.IsEditing());
        EXPECT_EQ(t.tree.RootNode()->ChildCount, 2u);
        // The focus is on a node that is there.
        EXPECT_TRUE(t.tree.FocusedNode() == (deleteTarget ? a : b) || t.tree.FocusedNode() == c);
        EXPECT_EQ(CheckTreeInvariants(t.tree), "");
        t.tree.OnNewText = nullptr;
        QApplication::processEvents();  // the released editors go
    }
}

// A handler run as a node goes (the focus leaving it, the hidden-children state of its parent) may put
// the focus back on that node: by a focus it sets or a key it delivers. The node goes all the same and
// the focus does not stay on it; the next key moves from what is left.
TEST(LazyTreeDeleteFocus, AHandlerThatFocusesTheNodeGoingLeavesNoFocusOnIt) {
    struct Road {
        const char* name;
        bool child;  // the node going is a child, deleted inside an update bracket
        bool key;    // the handler delivers a Down key instead of setting the focus
    };
    for (const Road road : {Road{"the focus change sets it", false, false}, Road{"the focus change's Down key", false, true},
                            Road{"the hidden-children state sets it", true, false}}) {
        SCOPED_TRACE(road.name);
        InputTree t;
        PLazyNode parent = t.tree.AddChild(nullptr);
        PLazyNode first = road.child ? t.tree.AddChild(parent) : parent;
        t.tree.AddChild(road.child ? parent : nullptr);
        t.tree.AddChild(nullptr);
        if (road.child) t.tree.SetExpanded(parent, true);
        PLazyNode going = first;
        int refocused = 0;
        const auto refocus = [&] {
            if (refocused++ > 0) return;
            if (road.key)
                Key(&t.tree, Qt::Key_Down);
            else
                t.tree.SetFocusedNode(going);
        };
        if (road.child) {
            t.tree.OnStateChange = [&](TLazyTreeCore*, TLazyTreeStates enter, TLazyTreeStates) {
                if (enter.Contains(tsUpdateHiddenChildrenNeeded)) refocus();
            };
        } else {
            t.tree.SetFocusedNode(going);
            t.tree.OnFocusChanged = [&](TLazyTreeCore*, PLazyNode node, TColumnIndex) {
                if (!node) refocus();
            };
        }
        if (road.child) ASSERT_TRUE(t.tree.BeginUpdate());
        t.tree.DeleteNode(going);
        if (road.child) t.tree.EndUpdate();
        t.tree.OnFocusChanged = nullptr;
        t.tree.OnStateChange = nullptr;
        EXPECT_EQ(refocused, 1);
        EXPECT_NE(t.tree.FocusedNode(), going);
        EXPECT_NE(t.tree.RangeAnchor(), going);
        EXPECT_EQ(CheckTreeInvariants(t.tree), "");
        // The key reads the focused node: a freed one would be read here.
        Key(&t.tree, Qt::Key_Down);
        EXPECT_NE(t.tree.FocusedNode(), nullptr);
        EXPECT_EQ(CheckTreeInvariants(t.tree), "");
    }
}

// Sorting ends a running edit first; the new text handler may delete the node whose children were to
// be sorted: nothing is sorted then.
TEST(LazyTreeEdit, SortingEndsTheEditWhoseHandlerMayDeleteTheParent) {
    EditTree t;
    PLazyNode p = t.tree.AddChild(nullptr);
    PLazyNode a = t.tree.AddChild(p);
    t.tree.AddChild(p);
    t.tree.SetExpanded(p, true);
    int compared = 0;
    t.tree.OnCompareNodes = [&](TLazyTreeCore*, PLazyNode, PLazyNode, TColumnIndex, int& r) {
        ++compared;
        r = 0;
    };
    t.tree.OnNewText = [&](TCustomLazyStringTree* s, PLazyNode n, TColumnIndex, const QString& text) {
        t.events << "NewText(" + text + ")";
        s->DeleteNode(n->Parent);
    };
    ASSERT_TRUE(t.tree.EditNode(a, NoColumn));
    QTest::keyClicks(t.Editor(), "x");
    t.tree.Sort(p, NoColumn, TSortDirection::sdAscending);
    EXPECT_EQ(t.events.first(), "NewText(x)");
    EXPECT_FALSE(t.tree.IsEditing());
    EXPECT_EQ(compared, 0);
    EXPECT_EQ(t.tree.RootNode()->ChildCount, 0u);
    EXPECT_EQ(CheckTreeInvariants(t.tree), "");
    t.tree.OnNewText = nullptr;
    QApplication::processEvents();  // the released editors go
}

TEST(LazyTreeEdit, TheEditorGrowsWithTheText) {
    EditTree t;
    PLazyNode a = t.tree.AddChild(nullptr);
    t.stored[a] = QString();
    ASSERT_TRUE(t.tree.EditNode(a, NoColumn));
    QWidget* e = t.Editor();
    EXPECT_GE(e->width(), 30);
    QTest::keyClicks(e, "Energy");
    const QFontMetrics m(e->font());
    EXPECT_EQ(e->width(), m.horizontalAdvance(QStringLiteral("EnergyyG")) + 2 * t.tree.TextMargin());
    QTest::keyClicks(e, QString(200, u'W'));
    EXPECT_LE(e->geometry().right() + 1, t.tree.viewport()->width());
    t.tree.CancelEditNode();
}

// Text that arrives without a key press widens the editor as typed text does: an input method's
// commit, and a paste from the editor's own menu.
TEST(LazyTreeEdit, TheEditorGrowsWithTextThatArrivesWithoutAKey) {
    const std::pair<const char*, std::function<void(QLineEdit*, const QString&)>> roads[] = {
        {"input method commit",
         [](QLineEdit* e, const QString& text) {
             QInputMethodEvent preedit(QStringLiteral("En"), {});
             QApplication::sendEvent(e, &preedit);
             QInputMethodEvent commit;
             commit.setCommitString(text);
             QApplication::sendEvent(e, &commit);
         }},
        {"paste from the menu",
         [](QLineEdit* e, const QString& text) {
             QApplication::clipboard()->setText(text);
             e->paste();
         }},
    };
    for (const auto& [name, road] : roads) {
        SCOPED_TRACE(name);
        EditTree t;
        PLazyNode a = t.tree.AddChild(nullptr);
        t.stored[a] = QString();
        ASSERT_TRUE(t.tree.EditNode(a, NoColumn));
        auto* e = qobject_cast<QLineEdit*>(t.Editor());
        ASSERT_NE(e, nullptr);
        const int before = e->width();
        road(e, QStringLiteral("Energy meter"));
        ASSERT_EQ(e->text(), "Energy meter");
        const QFontMetrics m(e->font());
        EXPECT_EQ(e->width(), m.horizontalAdvance(QStringLiteral("Energy meteryG")) + 2 * t.tree.TextMargin());
        EXPECT_GT(e->width(), before);
        t.tree.CancelEditNode();
        QApplication::processEvents();  // the released editor goes
    }
}

// Without columns the editor's cell is the row: a tree that changes size while editing takes the
// editor with it.
TEST(LazyTreeEdit, TheEditorFollowsTheTreesSize) {
    EditTree t;
    t.tree.TreeOptions().SetMiscOptions(t.tree.TreeOptions().MiscOptions() + toGridExtensions);
    PLazyNode a = t.tree.AddChild(nullptr);
    ASSERT_TRUE(t.tree.EditNode(a, NoColumn));
    QWidget* editor = t.Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->geometry().right() + 1, t.tree.viewport()->width());
    t.tree.resize(t.tree.width() + 120, t.tree.height());
    QApplication::processEvents();
    EXPECT_EQ(editor->geometry().right() + 1, t.tree.viewport()->width());
    t.tree.CancelEditNode();
}

TEST(LazyTreeEdit, MultilineEnterBreaksTheLineCtrlEnterAccepts) {
    EditTree t;
    PLazyNode a = t.tree.AddChild(nullptr);
    t.tree.SetMultiLine(a, true);
    t.stored[a] = QStringLiteral("one");
    ASSERT_TRUE(t.tree.EditNode(a, NoColumn));
    auto* memo = qobject_cast<QPlainTextEdit*>(t.Editor());
    ASSERT_NE(memo, nullptr);
    memo->moveCursor(QTextCursor::End);
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "two");
    EXPECT_TRUE(t.tree.IsEditing());
    QTest::keyClick(memo, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(t.tree.IsEditing());
    EXPECT_EQ(t.stored[a], "one\ntwo");
}

TEST(LazyTreeEdit, TheTextComesBackWholeAndUnchangedWhereNothingWasTyped) {
    const QString longText(40000, u'a');
    struct Case {
        const char* name;
        QString text;
        bool multiline;
        QString typed;  // at the end of the text; none: accepted as it opened
        QString stored;
    } const cases[] = {
        {"40000 characters", longText, false, {}, longText},
        {"40000 characters, one typed", longText, false, "x", longText + "x"},
        {"a tab", "a\tb", false, {}, "a\tb"},
        {"multi-line, a line feed", "first\nsecond", true, {}, "first\nsecond"},
        {"multi-line, carriage return and line feed", "first\r\nsecond", true, {}, "first\r\nsecond"},
        {"multi-line, carriage return and line feed, one typed", "first\r\nsecond", true, "x", "first\r\nsecondx"},
        {"multi-line, a no-break space", "10\u00A0kW", true, {}, "10\u00A0kW"},
        {"multi-line, a no-break space, one typed", "10\u00A0kW", true, "h", "10\u00A0kWh"},
        {"multi-line, a lone carriage return", "first\rsecond", true, {}, "first\rsecond"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditTree t;
        PLazyNode a = t.tree.AddChild(nullptr);
        t.tree.SetMultiLine(a, c.multiline);
        t.stored[a] = c.text;
        ASSERT_TRUE(t.tree.EditNode(a, NoColumn));
        QWidget* editor = t.Editor();
        ASSERT_NE(editor, nullptr);
        if (auto* memo = qobject_cast<QPlainTextEdit*>(editor))
            memo->moveCursor(QTextCursor::End);
        else
            QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClicks(editor, c.typed);
        // Enter accepts a single line, Ctrl+Enter a multi-line node.
        QTest::keyClick(editor, Qt::Key_Return, c.multiline ? Qt::ControlModifier : Qt::NoModifier);
        EXPECT_FALSE(t.tree.IsEditing());
        EXPECT_EQ(t.events.filter("NewText(").size(), c.typed.isEmpty() ? 0 : 1);
        EXPECT_EQ(t.stored[a].size(), c.stored.size());
        EXPECT_TRUE(t.stored[a] == c.stored) << t.stored[a].left(40).toUtf8().toHex().toStdString();
    }
}

TEST(LazyTreeEdit, FocusLossAcceptsOrCancels) {
    for (bool accept : {true, false}) {
        EditTree t;
        QLineEdit other(t.tree.window());
        other.show();
        auto options = t.tree.StringTreeOptions().StringOptions();
        if (accept)
            options += TLTStringOption::toAutoAcceptEditChange;
        else
            options -= TLTStringOption::toAutoAcceptEditChange;
        t.tree.StringTreeOptions().SetStringOptions(options);
        PLazyNode a = t.tree.AddChild(nullptr);
        ASSERT_TRUE(t.tree.EditNode(a, NoColumn));
        QTest::keyClicks(t.Editor(), "Changed");
        QWidget* editor = t.Editor();
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QApplication::sendEvent(editor, &out);
        // A focus event sent outside any event: the edit ends once that is asked for.
        EXPECT_TRUE(plat::focusNotices::TellWaiting());
        EXPECT_FALSE(t.tree.IsEditing()) << accept;
        EXPECT_EQ(t.events.contains("Edited"), accept);
        EXPECT_EQ(t.events.contains("EditCancelled"), !accept);
    }
}

TEST(LazyTreeEdit, ClicksAndPendingEdits) {
    EditTree t;
    t.tree.TreeOptions().SetMiscOptions(t.tree.TreeOptions().MiscOptions() + toEditOnClick);
    PLazyNode a = t.tree.AddChild(nullptr);
    t.Click(t.TextOf(a));  // selects and focuses
    t.Click(t.TextOf(a));  // a click on the selected node: the edit waits for the delay
    EXPECT_TRUE(t.tree.TreeStates().Contains(TLazyTreeState::tsEditPending));
    EXPECT_FALSE(t.tree.IsEditing());
    // Ending with only a pending edit answers False and clears it.
    EXPECT_FALSE(t.tree.EndEditNode());
    EXPECT_FALSE(t.tree.TreeStates().Contains(TLazyTreeState::tsEditPending));
    // Again, and let the delay pass: the edit starts.
    t.Click(t.TextOf(a));
    ASSERT_TRUE(t.tree.TreeStates().Contains(TLazyTreeState::tsEditPending));
    TLazyTreeCore& core = t.tree;
    core.TimerExpired(2);
    EXPECT_TRUE(t.tree.IsEditing());
    t.tree.CancelEditNode();
}

// The edit a click asked for belongs to the clicked node: when the focus moves on before the delay
// ends (a key typed at once, or the program), no editor opens on another node, which the edit
// handler was never asked about.
TEST(LazyTreeEdit, APendingEditDiesWithTheFocusOnItsNode) {
    for (bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "arrow key" : "code");
        EditTree t;
        t.tree.TreeOptions().SetMiscOptions(t.tree.TreeOptions().MiscOptions() + toEditOnClick);
        PLazyNode a = t.tree.AddChild(nullptr);
        PLazyNode b = t.tree.AddChild(nullptr);
        QStringList asked;
        t.tree.OnEditing = [&](TBaseLazyTree*, PLazyNode n, TColumnIndex, bool& allowed) {
            asked << QString::number(n->Index);
            allowed = n == a;
        };
        t.Click(t.TextOf(a));
        t.Click(t.TextOf(a));
        ASSERT_TRUE(t.tree.TreeStates().Contains(TLazyTreeState::tsEditPending));
        if (byKey)
            Key(&t.tree, Qt::Key_Down);
        else
            t.tree.SetFocusedNode(b);
        ASSERT_EQ(t.tree.FocusedNode(), b);
        TLazyTreeCore& core = t.tree;
        core.TimerExpired(2);
        EXPECT_FALSE(t.tree.IsEditing());
        EXPECT_FALSE(asked.contains("1"));
        t.tree.CancelEditNode();
        t.tree.OnEditing = nullptr;
    }
}

TEST(LazyTreeEdit, ADoubleClickOnTheFocusedNodeEditsAtOnce) {
    EditTree t;
    t.tree.TreeOptions().SetMiscOptions(t.tree.TreeOptions().MiscOptions() + toEditOnDblClick - toToggleOnDblClick);
    PLazyNode a = t.tree.AddChild(nullptr);
    t.Click(t.TextOf(a));
    QMouseEvent dbl(QEvent::MouseButtonDblClick, t.TextOf(a), t.tree.viewport()->mapToGlobal(t.TextOf(a)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(t.tree.viewport(), &dbl);
    // The edit timer is set to 0 ms: it fires with the next pass of the event loop.
    EXPECT_TRUE(t.tree.TreeStates().Contains(TLazyTreeState::tsEditPending));
    QApplication::processEvents();
    EXPECT_TRUE(t.tree.IsEditing());
    t.tree.CancelEditNode();
}

// Ending an edit on the way to another node runs OnNewText and OnEdited, and an application may
// rebuild its rows there (here: delete the node the road heads to). The click, the double click,
// the arrow key, Tab in the editor and the focus write went on with the node they had picked
// before the edit ended, a freed node.
TEST(LazyTreeEdit, EndingTheEditMayDeleteTheNodeTheFocusGoesTo) {
    const std::string roads[] = {"click", "double click", "Down key", "Tab in the editor", "focus write"};
    for (const std::string& road : roads) {
        SCOPED_TRACE(road);
        EditTree t;
        PLazyNode a = t.tree.AddChild(nullptr);
        PLazyNode b = t.tree.AddChild(nullptr);
        PLazyNode c = t.tree.AddChild(nullptr);
        const QPoint atB = t.TextOf(b);
        t.tree.OnEdited = [&](TBaseLazyTree* tree, PLazyNode, TColumnIndex) { tree->DeleteNode(b); };
        // The string editor ends its edit when the click takes its focus, before the press arrives;
        // an application's editor that takes no focus leaves the ending to the press.
        struct NoFocusEditor : ILTEditLink {
            bool BeginEdit() override { return true; }
            bool CancelEdit() override { return true; }
            bool EndEdit() override { return true; }
            bool PrepareEdit(TBaseLazyTree*, PLazyNode, TColumnIndex) override { return true; }
            TRect GetBounds() override { return {}; }
            void SetBounds(TRect) override {}
        };
        const bool ownEditor = road == "click";
        if (ownEditor)
            t.tree.OnCreateEditor = [](TBaseLazyTree*, PLazyNode, TColumnIndex, PLTEditLink& l) {
                l = std::make_shared<NoFocusEditor>();
            };
        ASSERT_TRUE(t.tree.EditNode(a, NoColumn));
        if (!ownEditor) QTest::keyClicks(t.Editor(), "Pump");
        if (road == "click") {
            t.Click(atB);
        } else if (road == "double click") {
            QMouseEvent dbl(QEvent::MouseButtonDblClick, atB, t.tree.viewport()->mapToGlobal(atB), Qt::LeftButton,
                            Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(t.tree.viewport(), &dbl);
        } else if (road == "Down key") {
            Key(&t.tree, Qt::Key_Down);
        } else if (road == "Tab in the editor") {
            QTest::keyClick(t.Editor(), Qt::Key_Tab);
        } else {
            t.tree.SetFocusedNode(b);
        }
        // Tab goes on editing the node it moved to.
        EXPECT_EQ(t.tree.IsEditing(), road == "Tab in the editor");
        if (!ownEditor) EXPECT_EQ(t.stored[a], "Pump");
        EXPECT_EQ(t.tree.RootNodeCount(), 2u);
        // The focus stays on a node of the tree: the click takes the row that came under the
        // pointer, Tab the node now after the edited one, the others stay where they were.
        const PLazyNode expected = road == "click" || road == "Tab in the editor" ? c : a;
        EXPECT_EQ(t.tree.FocusedNode(), expected);
        t.tree.OnEdited = nullptr;
        t.tree.CancelEditNode();
        t.tree.OnCreateEditor = nullptr;
        QApplication::processEvents();  // the released editors go
    }
}

// The editor of a right-aligned column grows to the left from where the cell's text ends, over the
// text it replaces; it took the tree's alignment and grew to the right over the next column.
TEST(LazyTreeEdit, AnEditorInARightAlignedColumnGrowsToTheLeft) {
    EditTree t;
    TLazyTreeColumns& columns = t.tree.Header().Columns();
    columns.Add()->SetWidth(200);
    columns.Add()->SetWidth(80);
    columns[0].SetAlignment(TAlignment::taRightJustify);
    t.tree.Header().SetOptions(t.tree.Header().Options() + TLTHeaderOption::hoVisible);
    QApplication::processEvents();
    PLazyNode a = t.tree.AddChild(nullptr);
    t.stored[a] = QStringLiteral("x");
    ASSERT_TRUE(t.tree.EditNode(a, 0));
    QWidget* e = t.Editor();
    ASSERT_NE(e, nullptr);
    const int right = e->geometry().right();
    QTest::keyClicks(e, "Energy meter");
    EXPECT_EQ(e->geometry().right(), right);
    EXPECT_LE(e->geometry().right(), 200);
    EXPECT_LT(e->geometry().left(), right - 60);
    t.tree.CancelEditNode();
    QApplication::processEvents();
}

// A press on the tree's frame parts (header strip, scroll bars) focuses the tree, as one on its rows.
TEST(LazyTreeMouse, APressOnTheHeaderOrAScrollBarFocusesTheTree) {
    QWidget window;
    auto* other = new QLineEdit(&window);
    auto* tree = new TLazyStringTree(&window);
    tree->setGeometry(0, 30, 300, 150);
    tree->Header().Columns().Add()->SetWidth(100);
    tree->Header().SetOptions(tree->Header().Options() + TLTHeaderOption::hoVisible);
    tree->SetRootNodeCount(100);
    window.resize(320, 200);
    window.show();
    window.activateWindow();
    QApplication::processEvents();
    QWidget* header = tree->HeaderBar();
    ASSERT_NE(header, nullptr);
    for (QWidget* part : {header, static_cast<QWidget*>(tree->verticalScrollBar())}) {
        other->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(other->hasFocus());
        QTest::mouseClick(part, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        EXPECT_TRUE(tree->hasFocus()) << (part == header ? "header" : "scroll bar");
    }
}

TEST(LazyTreeMouse, RowBordersAreDraggedOnlyWhereAllowed) {
    InputTree t;
    t.texts = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) t.tree.AddChild(nullptr);
    t.tree.TreeOptions().SetMiscOptions(t.tree.TreeOptions().MiscOptions() + toNodeHeightResize);
    PLazyNode a = t.tree.GetFirst();
    auto drag = [&](QPoint from, QPoint to) {
        QTest::mousePress(t.tree.viewport(), Qt::LeftButton, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, to, t.tree.viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(t.tree.viewport(), &move);
        QTest::mouseRelease(t.tree.viewport(), Qt::LeftButton, Qt::NoModifier, to);
    };
    // Without header columns nothing offers the border.
    drag(QPoint(100, 16), QPoint(100, 40));
    EXPECT_EQ(t.tree.NodeHeight(a), 18u);
    // The handler may offer it: the row follows the mouse, and the cursor over it is the split one.
    t.tree.OnCanSplitterResizeNode = [](TBaseLazyTree*, QPoint, PLazyNode, TColumnIndex, bool& allowed) {
        allowed = true;
    };
    QMouseEvent hover(QEvent::MouseMove, QPoint(100, 16), t.tree.viewport()->mapToGlobal(QPoint(100, 16)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(t.tree.viewport(), &hover);
    EXPECT_EQ(t.tree.viewport()->cursor().shape(), Qt::BitmapCursor);
    drag(QPoint(100, 16), QPoint(100, 40));
    EXPECT_EQ(t.tree.NodeHeight(a), 40u);
    EXPECT_FALSE(t.tree.TreeStates().Contains(TLazyTreeState::tsNodeHeightTracking));
    // The upper border of the second row is the first row's lower one.
    drag(QPoint(100, 41), QPoint(100, 30));
    EXPECT_EQ(t.tree.NodeHeight(a), 30u);
}

// Row borders belong to fixed header columns: a drag there sets the row's height, and with the
// option a double click gives the row the default height back unless the handler refuses. Every
// column offered the border, and the double click did nothing.
TEST(LazyTreeMouse, RowBordersOfFixedColumnsAreDraggedAndReset) {
    InputTree t;
    t.texts = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) t.tree.AddChild(nullptr);
    TLazyTreeColumns& columns = t.tree.Header().Columns();
    columns.Add()->SetWidth(100);
    columns.Add()->SetWidth(100);
    columns[0].SetOptions(columns[0].Options() + TLTColumnOption::coFixed);
    t.tree.TreeOptions().SetMiscOptions(t.tree.TreeOptions().MiscOptions() + toNodeHeightResize +
                                        toNodeHeightDblClickResize);
    PLazyNode a = t.tree.GetFirst();
    auto drag = [&](int x, int from, int to) {
        QTest::mousePress(t.tree.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, from));
        QMouseEvent move(QEvent::MouseMove, QPoint(x, to), t.tree.viewport()->mapToGlobal(QPoint(x, to)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(t.tree.viewport(), &move);
        QTest::mouseRelease(t.tree.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, to));
    };
    auto doubleClick = [&](int x, int y) {
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPoint(x, y), t.tree.viewport()->mapToGlobal(QPoint(x, y)),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(t.tree.viewport(), &dbl);
        QTest::mouseRelease(t.tree.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    };
    drag(150, 16, 40);
    EXPECT_EQ(t.tree.NodeHeight(a), 18u) << "not offered in a column that is not fixed";
    drag(50, 16, 40);
    EXPECT_EQ(t.tree.NodeHeight(a), 40u);
    doubleClick(150, 38);
    EXPECT_EQ(t.tree.NodeHeight(a), 40u);
    std::vector<PLazyNode> asked;
    bool allow = false;
    t.tree.OnNodeHeightDblClickResize = [&](TBaseLazyTree*, PLazyNode n, TColumnIndex, Qt::KeyboardModifiers, QPoint,
                                            bool& allowed) {
        asked.push_back(n);
        allowed = allow;
    };
    doubleClick(50, 38);
    EXPECT_EQ(t.tree.NodeHeight(a), 40u) << "refused";
    allow = true;
    doubleClick(50, 38);
    EXPECT_EQ(t.tree.NodeHeight(a), t.tree.DefaultNodeHeight());
    EXPECT_EQ(asked, (std::vector<PLazyNode>{a, a}));
    t.tree.OnNodeHeightDblClickResize = nullptr;
}

TEST(LazyTreeMouse, RubberBandRightToLeftTouchesTextsFromTheRight) {
    InputTree t;
    t.texts = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i) t.tree.AddChild(nullptr);
    t.tree.setLayoutDirection(Qt::RightToLeft);
    t.tree.TreeOptions().SetSelectionOptions(t.tree.TreeOptions().SelectionOptions() + toMultiSelect);
    std::vector<PLazyNode> n;
    for (PLazyNode x = t.tree.GetFirst(); x; x = x->NextSibling) n.push_back(x);
    const int w = t.tree.viewport()->width();
    // From empty space on the left, over rows 1 and 2 up to where the texts stand on the right.
    const QPoint start(10, 50);
    QTest::mousePress(t.tree.viewport(), Qt::LeftButton, Qt::NoModifier, start);
    const QPoint end(w - 30, 25);
    QMouseEvent move(QEvent::MouseMove, end, t.tree.viewport()->mapToGlobal(end), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(t.tree.viewport(), &move);
    QTest::mouseRelease(t.tree.viewport(), Qt::LeftButton, Qt::NoModifier, end);
    EXPECT_FALSE(t.tree.Selected(n[0]));
    EXPECT_TRUE(t.tree.Selected(n[1]));
    EXPECT_TRUE(t.tree.Selected(n[2]));
    EXPECT_FALSE(t.tree.Selected(n[3]));
    // A band that stays left of the texts touches none.
    t.tree.ClearSelection();
    QTest::mousePress(t.tree.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 50));
    const QPoint near(60, 25);
    QMouseEvent move2(QEvent::MouseMove, near, t.tree.viewport()->mapToGlobal(near), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(t.tree.viewport(), &move2);
    QTest::mouseRelease(t.tree.viewport(), Qt::LeftButton, Qt::NoModifier, near);
    EXPECT_EQ(t.tree.SelectedCount(), 0u);
}

namespace {

void DragBand(QWidget* area, QPoint from, QPoint to) {
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, to, area->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &move);
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, to);
}

}  // namespace

// With header columns the texts stand in the main column: the band took them as if they began at
// the tree's left edge, so a band inside another column selected rows it never touched.
TEST(LazyTreeMouse, RubberBandFindsTheTextsInTheMainColumn) {
    InputTree t;
    t.texts = {"Alpha", "Bravo", "Charlie", "Delta"};
    for (int i = 0; i < 4; ++i) t.tree.AddChild(nullptr);
    TLazyTreeColumns& columns = t.tree.Header().Columns();
    columns.Add()->SetWidth(120);
    columns.Add()->SetWidth(150);
    t.tree.Header().SetMainColumn(1);
    t.tree.Header().SetOptions(t.tree.Header().Options() + TLTHeaderOption::hoVisible);
    // Texts only in the main column: the band measures that column's text.
    t.tree.OnGetText = [&](TCustomLazyStringTree*, PLazyNode n, TColumnIndex column, TVSTTextType type,
                           QString& text) {
        text = type == TVSTTextType::ttNormal && column == 1 ? t.texts[n->Index] : QString();
    };
    t.tree.TreeOptions().SetSelectionOptions(t.tree.TreeOptions().SelectionOptions() + toMultiSelect);
    QApplication::processEvents();
    std::vector<PLazyNode> n;
    for (PLazyNode x = t.tree.GetFirst(); x; x = x->NextSibling) n.push_back(x);
    // Within the first column only: no text is touched. The band moves the focus to the main
    // column, whose texts it selects.
    t.tree.SetFocusedColumn(0);
    DragBand(t.tree.viewport(), QPoint(100, 50), QPoint(10, 25));
    EXPECT_EQ(t.tree.SelectedCount(), 0u);
    EXPECT_EQ(t.tree.FocusedColumn(), 1);
    // Within the main column, from right of the texts to just into them, over rows 1 and 2.
    DragBand(t.tree.viewport(), QPoint(260, 50), QPoint(165, 25));
    EXPECT_FALSE(t.tree.Selected(n[0]));
    EXPECT_TRUE(t.tree.Selected(n[1]));
    EXPECT_TRUE(t.tree.Selected(n[2]));
    EXPECT_FALSE(t.tree.Selected(n[3]));
    t.tree.OnGetText = nullptr;
}

// A long text spills over the empty cells to its right with toAutoSpanColumns; the band measured
// it within its own column only and missed the part standing in the next one.
TEST(LazyTreeMouse, RubberBandTouchesTextsSpanningIntoEmptyColumns) {
    for (bool span : {true, false}) {
        SCOPED_TRACE(span ? "spanning" : "not spanning");
        InputTree t;
        t.texts = {"A text wider than its column", "B text wider than its column"};
        for (int i = 0; i < 2; ++i) t.tree.AddChild(nullptr);
        t.tree.OnGetText = [&](TCustomLazyStringTree*, PLazyNode n, TColumnIndex column, TVSTTextType type,
                               QString& text) {
            text = type == TVSTTextType::ttNormal && column == 0 ? t.texts[n->Index] : QString();
        };
        TLazyTreeColumns& columns = t.tree.Header().Columns();
        columns.Add()->SetWidth(60);
        columns.Add()->SetWidth(230);
        t.tree.Header().SetOptions(t.tree.Header().Options() + TLTHeaderOption::hoVisible);
        t.tree.TreeOptions().SetSelectionOptions(t.tree.TreeOptions().SelectionOptions() + toMultiSelect);
        if (span)
            t.tree.TreeOptions().SetAutoOptions(t.tree.TreeOptions().AutoOptions() + TLTAutoOption::toAutoSpanColumns);
        QApplication::processEvents();
        PLazyNode second = t.tree.GetFirst()->NextSibling;
        // From beyond the text's end into the second column's start, over the second row only.
        DragBand(t.tree.viewport(), QPoint(285, 30), QPoint(65, 25));
        EXPECT_EQ(t.tree.Selected(second), span);
        EXPECT_EQ(t.tree.SelectedCount(), span ? 1u : 0u);
        t.tree.OnGetText = nullptr;
    }
}

// Right to left the same text spills over the empty right-to-left cells to its left.
TEST(LazyTreeMouse, RubberBandTouchesRightToLeftTextsSpanningIntoEmptyColumns) {
    for (bool span : {true, false}) {
        SCOPED_TRACE(span ? "spanning" : "not spanning");
        InputTree t;
        t.texts = {"A text wider than its column", "B text wider than its column"};
        for (int i = 0; i < 2; ++i) t.tree.AddChild(nullptr);
        t.tree.OnGetText = [&](TCustomLazyStringTree*, PLazyNode n, TColumnIndex column, TVSTTextType type,
                               QString& text) {
            text = type == TVSTTextType::ttNormal && column == 1 ? t.texts[n->Index] : QString();
        };
        TLazyTreeColumns& columns = t.tree.Header().Columns();
        columns.Add()->SetWidth(230);
        columns.Add()->SetWidth(60);
        for (int c = 0; c < 2; ++c) columns[c].SetBiDiMode(TColumnBiDiMode::bdRightToLeft);
        t.tree.Header().SetMainColumn(1);
        t.tree.Header().SetOptions(t.tree.Header().Options() + TLTHeaderOption::hoVisible);
        t.tree.TreeOptions().SetSelectionOptions(t.tree.TreeOptions().SelectionOptions() + toMultiSelect);
        if (span)
            t.tree.TreeOptions().SetAutoOptions(t.tree.TreeOptions().AutoOptions() + TLTAutoOption::toAutoSpanColumns);
        QApplication::processEvents();
        PLazyNode second = t.tree.GetFirst()->NextSibling;
        // From beyond the text's end into the first column's right end, over the second row only.
        DragBand(t.tree.viewport(), QPoint(5, 30), QPoint(225, 25));
        EXPECT_EQ(t.tree.Selected(second), span);
        EXPECT_EQ(t.tree.SelectedCount(), span ? 1u : 0u);
        t.tree.OnGetText = nullptr;
    }
}

// The band's walk asks image and width handlers about each row it passes; one that deleted the
// row left the walk on a freed node. The deletion is now refused with an assertion.
TEST(LazyTreeMouse, RubberBandHandlersCannotDeleteTheRowsItWalks) {
    for (bool image : {true, false}) {
        SCOPED_TRACE(image ? "image index" : "node width");
        TLazyDrawTree tree;
        TImageList images{16, 16};
        images.Add(TBitmap(16, 16, pf32bit));
        tree.SetNodeDataSize(4);
        tree.TreeOptions().SetSelectionOptions(tree.TreeOptions().SelectionOptions() + toMultiSelect);
        if (image) tree.SetImages(&images);
        for (int i = 0; i < 4; ++i) tree.AddChild(nullptr);
        tree.resize(300, 200);
        tree.show();
        QApplication::processEvents();
        int refusals = 0;
        bool armed = false;
        auto remove = [&](TBaseLazyTree* sender, PLazyNode node) {
            if (!armed || node->Index != 1) return;
            armed = false;
            try {
                sender->DeleteNode(node);
            } catch (const ELazyTreeAssertion&) {
                ++refusals;
            }
        };
        tree.OnGetImageIndex = [&](TBaseLazyTree* sender, PLazyNode node, TLTImageKind kind, TColumnIndex, bool&,
                                   int& index) {
            if (kind == TLTImageKind::ikNormal) index = 0;
            if (image) remove(sender, node);
        };
        tree.OnGetNodeWidth = [&](TBaseLazyTree* sender, TCanvas*, PLazyNode node, TColumnIndex, int& width) {
            width = 30;
            if (!image) remove(sender, node);
        };
        QTest::mousePress(tree.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 5));
        armed = true;
        const QPoint to(20, 60);
        QMouseEvent move(QEvent::MouseMove, to, tree.viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &move);
        QTest::mouseRelease(tree.viewport(), Qt::LeftButton, Qt::NoModifier, to);
        tree.OnGetImageIndex = nullptr;
        tree.OnGetNodeWidth = nullptr;
        EXPECT_EQ(refusals, 1);
        EXPECT_EQ(tree.RootNodeCount(), 4u);
        EXPECT_EQ(tree.SelectedCount(), 4u);
    }
}

TEST(LazyTreeMouse, HotNodeCursorAndTheHandlersLastWord) {
    InputTree t;
    t.texts = {"Meter"};
    PLazyNode a = t.tree.AddChild(nullptr);
    t.tree.TreeOptions().SetPaintOptions(t.tree.TreeOptions().PaintOptions() + toHotTrack);
    t.tree.HotCursor = int(Qt::PointingHandCursor);
    auto hover = [&](QPoint p) {
        QMouseEvent e(QEvent::MouseMove, p, t.tree.viewport()->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(t.tree.viewport(), &e);
        return t.tree.viewport()->cursor().shape();
    };
    EXPECT_EQ(hover(t.TextOf(a)), Qt::PointingHandCursor);
    EXPECT_EQ(t.tree.HotNode(), a);
    EXPECT_EQ(hover(QPoint(150, 150)), Qt::ArrowCursor);
    EXPECT_EQ(t.tree.HotNode(), nullptr);
    t.tree.OnGetCursor = [](TBaseLazyTree*, QCursor& c) { c = QCursor(Qt::WaitCursor); };
    EXPECT_EQ(hover(t.TextOf(a)), Qt::WaitCursor);
}

// The hot-change handler hears of every change of the hot node, leaving the tree too (it missed that
// one, so a hover shown for the node stayed), and may delete the nodes it is told about: the new hot
// node was stored and repainted after its handler freed it.
TEST(LazyTreeMouse, TheHotChangeHandlerHearsTheLeaveAndMayDeleteItsNodes) {
    testing_support::RecordingDialogs dialogs;
    InputTree t;
    t.texts = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) t.tree.AddChild(nullptr);
    t.tree.TreeOptions().SetPaintOptions(t.tree.TreeOptions().PaintOptions() + toHotTrack);
    PLazyNode a = t.tree.GetFirst(), b = a->NextSibling, c = b->NextSibling;
    auto hover = [&](QPoint p) {
        QMouseEvent e(QEvent::MouseMove, p, t.tree.viewport()->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(t.tree.viewport(), &e);
    };
    std::vector<std::pair<PLazyNode, PLazyNode>> changes;
    PLazyNode doomed = nullptr;
    t.tree.OnHotChange = [&](TBaseLazyTree* tree, PLazyNode from, PLazyNode to) {
        changes.emplace_back(from, to);
        if (doomed) tree->DeleteNode(std::exchange(doomed, nullptr));
    };
    hover(t.TextOf(a));
    EXPECT_EQ(t.tree.HotNode(), a);
    // The leave's steps are told once Qt's step is over.
    testing_support::sendLeave(&t.tree);
    EXPECT_EQ(t.tree.HotNode(), nullptr);
    using Change = std::pair<PLazyNode, PLazyNode>;
    EXPECT_EQ(changes, (std::vector<Change>{{nullptr, a}, {a, nullptr}}));
    // The handler deletes the node becoming hot, then the one it leaves.
    doomed = b;
    hover(t.TextOf(b));
    EXPECT_EQ(t.tree.HotNode(), nullptr);
    hover(t.TextOf(c));
    ASSERT_EQ(t.tree.HotNode(), c);
    doomed = c;
    testing_support::sendLeave(&t.tree);
    EXPECT_EQ(t.tree.HotNode(), nullptr);
    EXPECT_EQ(t.tree.RootNodeCount(), 1u);
    t.tree.repaint();
    t.tree.OnHotChange = nullptr;
    EXPECT_TRUE(dialogs.shown.empty()) << (dialogs.shown.empty() ? QString() : dialogs.shown[0].text).toStdString();
}

// The handlers a press asks whether the node may be dragged, or its border, answer before the press
// goes on with the node: deleting it there left the press on a freed node, so it is refused.
TEST(LazyTreeMouse, HandlersAskedAboutAPressedNodeCannotDeleteIt) {
    for (bool border : {false, true}) {
        SCOPED_TRACE(border ? "OnCanSplitterResizeNode" : "OnDragAllowed");
        testing_support::RecordingDialogs dialogs;
        InputTree t;
        t.texts = {"A", "B", "C"};
        for (int i = 0; i < 3; ++i) t.tree.AddChild(nullptr);
        PLazyNode b = t.tree.GetFirst()->NextSibling;
        int refusals = 0, asked = 0;
        auto drop = [&](TBaseLazyTree* tree, PLazyNode n) {
            ++asked;
            try {
                tree->DeleteNode(n);
            } catch (const ELazyTreeAssertion&) {
                ++refusals;
            }
        };
        QPoint at = t.TextOf(b);
        if (border) {
            t.tree.TreeOptions().SetMiscOptions(t.tree.TreeOptions().MiscOptions() + toNodeHeightResize);
            at.setY(t.tree.GetDisplayRect(b, NoColumn, true).Bottom - 2);
            t.tree.OnCanSplitterResizeNode = [&](TBaseLazyTree* tree, QPoint, PLazyNode n, TColumnIndex, bool&) {
                drop(tree, n);
            };
        } else {
            t.tree.OnDragAllowed = [&](TBaseLazyTree* tree, PLazyNode n, TColumnIndex, bool&) { drop(tree, n); };
        }
        QTest::mouseClick(t.tree.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        t.tree.OnCanSplitterResizeNode = nullptr;
        t.tree.OnDragAllowed = nullptr;
        EXPECT_GE(asked, 1);
        EXPECT_EQ(refusals, asked);
        EXPECT_EQ(t.tree.RootNodeCount(), 3u);
        EXPECT_TRUE(dialogs.shown.empty()) << (dialogs.shown.empty() ? QString() : dialogs.shown[0].text).toStdString();
    }
}

// A press on a row border that may be dragged takes the row's rectangle; with variable heights a row
// not measured since is measured for it, and the measure handler may free the tree (its window
// closed): the press ends there, arming no drag on the freed tree.
TEST(LazyTreeMouse, AMeasureHandlerMayFreeTheTreeWhenABorderPressTakesTheRow) {
    QPointer<TLazyStringTree> tree = new TLazyStringTree;
    tree->SetRootNodeCount(3);
    auto& options = tree->TreeOptions();
    options.SetMiscOptions(options.MiscOptions() + toNodeHeightResize + toVariableNodeHeight);
    tree->resize(300, 200);
    tree->show();
    QApplication::processEvents();
    PLazyNode b = tree->GetFirst()->NextSibling;
    const plat::TRect row = tree->GetDisplayRect(b, NoColumn, true);
    const QPoint at(row.Left + 3, row.Bottom - 2);
    bool armed = false;
    int asked = 0, freedBy = 0;
    tree->OnCanSplitterResizeNode = [&](TBaseLazyTree* t, QPoint, PLazyNode n, TColumnIndex, bool& allowed) {
        ++asked;
        allowed = true;
        // The application repaints the row, which asks for its height afresh.
        (void)t->InvalidateNode(n);
        armed = true;
    };
    tree->OnMeasureItem = [&](TLazyTreeCore*, plat::TCanvas*, PLazyNode n, int&) {
        if (armed && n == b && !freedBy++) delete tree.data();
    };
    QMouseEvent press(QEvent::MouseButtonPress, at, tree->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &press);
    EXPECT_TRUE(tree.isNull());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(freedBy, 1);
}

// A click let in while a node is being deleted (a handler of the deletion waits on the user, whose
// click reaches the tree; here the state handler told of the hint going) may land on that node: the
// press does not select it, or the selection kept it once freed. Alt-pressed, the press takes the
// node into the selection on its own road.
TEST(LazyTreeMouse, AClickLetInWhileANodeIsDeletedDoesNotSelectIt) {
    for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::AltModifier)}) {
        SCOPED_TRACE(mods == Qt::NoModifier ? "plain" : "Alt");
        InputTree t;
        t.texts = {"A", "B", "C"};
        for (int i = 0; i < 3; ++i) t.tree.AddChild(nullptr);
        t.tree.TreeOptions().SetSelectionOptions(t.tree.TreeOptions().SelectionOptions() + toMultiSelect);
        PLazyNode b = t.tree.GetFirst()->NextSibling;
        const QPoint atB = t.TextOf(b);
        int clicks = 0;
        std::vector<PLazyNode> added;
        t.tree.OnAddToSelection = [&](TLazyTreeCore*, PLazyNode n) { added.push_back(n); };
        ASSERT_TRUE(t.tree.SetTreeStates(t.tree.TreeStates() + TLazyTreeState::tsHint));
        t.tree.OnStateChange = [&](TLazyTreeCore*, TLazyTreeStates, TLazyTreeStates leave) {
            if (leave.Contains(TLazyTreeState::tsHint) && !clicks++) t.Click(atB, mods);
        };
        t.tree.DeleteNode(b);
        t.tree.OnStateChange = nullptr;
        t.tree.OnAddToSelection = nullptr;
        ASSERT_EQ(clicks, 1);
        EXPECT_EQ(std::count(added.begin(), added.end(), b), 0);
        ASSERT_EQ(t.tree.RootNodeCount(), 2u);
        // What is selected is still in the tree.
        ASSERT_EQ(t.tree.SelectedCount(), 0u);
        t.tree.ClearSelection();
    }
}

// With toAlwaysSelectNode a Ctrl-click on the only selected node keeps it selected, whether the
// toggle waits for the release (automatic dragging) or happens on the press (manual dragging, where
// it left the tree with nothing selected).
TEST(LazyTreeMouse, ACtrlClickKeepsTheOnlySelectedNodeWhenOneMustStaySelected) {
    for (TDragMode mode : {TDragMode::dmManual, TDragMode::dmAutomatic}) {
        SCOPED_TRACE(mode == TDragMode::dmManual ? "manual" : "automatic");
        InputTree t;
        t.texts = {"A", "B"};
        for (int i = 0; i < 2; ++i) t.tree.AddChild(nullptr);
        t.tree.TreeOptions().SetSelectionOptions(t.tree.TreeOptions().SelectionOptions() + toMultiSelect +
                                                 toAlwaysSelectNode);
        t.tree.SetDragMode(mode);
        PLazyNode a = t.tree.GetFirst(), b = a->NextSibling;
        t.Click(t.TextOf(a));
        ASSERT_EQ(t.tree.SelectedCount(), 1u);
        t.Click(t.TextOf(a), Qt::ControlModifier);
        EXPECT_TRUE(t.tree.Selected(a));
        EXPECT_EQ(t.tree.SelectedCount(), 1u);
        // With another node selected the Ctrl-click deselects as usual.
        t.Click(t.TextOf(b), Qt::ControlModifier);
        t.Click(t.TextOf(a), Qt::ControlModifier);
        EXPECT_FALSE(t.tree.Selected(a));
        EXPECT_TRUE(t.tree.Selected(b));
    }
}

// The menu key opens the menu at the middle of the focused cell's text, as far in as the column
// reaches: a text wider than its column put the menu beside the column, over the next one.
TEST(LazyTreeKeyboard, TheMenuKeyOpensTheMenuInsideTheFocusedColumn) {
    InputTree t;
    t.texts = {QString(60, QLatin1Char('W'))};
    t.tree.Header().Columns().Add()->SetWidth(40);
    t.tree.Header().Columns().Add()->SetWidth(200);
    t.tree.Header().SetOptions(t.tree.Header().Options() + TLTHeaderOption::hoVisible);
    PLazyNode n = t.tree.AddChild(nullptr);
    t.tree.SetFocusedNode(n);
    ASSERT_EQ(t.tree.FocusedColumn(), 0);
    std::vector<QPoint> at;
    t.tree.OnGetPopupMenu = [&](TBaseLazyTree*, PLazyNode, TColumnIndex, QPoint p, bool&, QMenu*&) { at.push_back(p); };
    Key(&t.tree, Qt::Key_Menu);
    t.tree.OnGetPopupMenu = nullptr;
    ASSERT_EQ(at.size(), 1u);
    const TRect text = t.tree.GetDisplayRect(n, 0, true);
    EXPECT_GE(at[0].x(), text.Left);
    EXPECT_LE(at[0].x(), text.Left + 20);
}

// A click and a double click on a node's cell are told to the column first, then to the node.
TEST(LazyTreeMouse, TheColumnHearsOfAClickBeforeTheNode) {
    InputTree t;
    t.texts = {"A", "B"};
    t.tree.Header().Columns().Add()->SetWidth(150);
    t.tree.Header().SetOptions(t.tree.Header().Options() + TLTHeaderOption::hoVisible);
    for (int i = 0; i < 2; ++i) t.tree.AddChild(nullptr);
    PLazyNode a = t.tree.GetFirst();
    QStringList log;
    t.tree.OnColumnClick = [&](TBaseLazyTree*, TColumnIndex, Qt::KeyboardModifiers) { log << "column"; };
    t.tree.OnNodeClick = [&](TBaseLazyTree*, const THitInfo&) { log << "node"; };
    t.tree.OnColumnDblClick = [&](TBaseLazyTree*, TColumnIndex, Qt::KeyboardModifiers) { log << "column twice"; };
    t.tree.OnNodeDblClick = [&](TBaseLazyTree*, const THitInfo&) { log << "node twice"; };
    const TRect r = t.tree.GetDisplayRect(a, 0, true);
    const QPoint at(r.Left + 3, (r.Top + r.Bottom) / 2);
    t.Click(at);
    EXPECT_EQ(log, QStringList({"column", "node"}));
    log.clear();
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, t.tree.viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(t.tree.viewport(), &twice);
    EXPECT_EQ(log, QStringList({"column twice", "node twice"}));
    t.tree.OnColumnClick = nullptr;
    t.tree.OnNodeClick = nullptr;
    t.tree.OnColumnDblClick = nullptr;
    t.tree.OnNodeDblClick = nullptr;
}

// With toAlwaysSelectNode the node chosen to be selected next may go too; a top-level one left the
// root in its place, which cannot be selected, so the focused tree kept no selection at all.
TEST(LazyTreeSelection, ATreeThatMustKeepASelectionSelectsAgainWhenTheNextChoiceWent) {
    InputTree t;
    t.texts = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) t.tree.AddChild(nullptr);
    t.tree.TreeOptions().SetSelectionOptions(t.tree.TreeOptions().SelectionOptions() + toAlwaysSelectNode);
    t.tree.activateWindow();
    t.tree.setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(t.tree.hasFocus());
    PLazyNode a = t.tree.GetFirst(), b = a->NextSibling;
    t.tree.SetSelected(a, true);
    t.tree.SetSelected(a, false);  // the next choice is the sibling B
    ASSERT_EQ(t.tree.SelectedCount(), 0u);
    t.tree.DeleteNode(b);
    EXPECT_EQ(t.tree.SelectedCount(), 1u);
    EXPECT_TRUE(t.tree.Selected(t.tree.GetFirst()));
}

// A scroll of a page or more, or any scroll over a background picture, repaints the client area
// instead of moving its pixels, and the editor was left where it stood, over another row. It goes
// with its node on every scroll, and the typed text goes into that node.
TEST(LazyTreeEdit, TheEditorGoesWithItsNodeOnEveryScroll) {
    struct Case {
        const char* name;
        bool background;
        int rows;  // the scroll, in rows
    };
    for (const Case& c : {Case{"a page and more", false, 15}, Case{"one row over a picture", true, 1},
                          Case{"a small step", false, 1}}) {
        SCOPED_TRACE(c.name);
        EditTree t;
        for (int i = 0; i < 60; ++i) t.tree.AddChild(nullptr);
        if (c.background) {
            QImage picture(32, 32, QImage::Format_RGB32);
            picture.fill(Qt::darkGreen);
            t.tree.SetBackground(picture);
            t.tree.TreeOptions().SetPaintOptions(t.tree.TreeOptions().PaintOptions() + toShowBackground);
        }
        PLazyNode edited = t.tree.GetFirst();
        for (int i = 0; i < 20; ++i) edited = t.tree.GetNext(edited);
        t.tree.ScrollIntoView(edited, false, false);
        ASSERT_TRUE(t.tree.EditNode(edited, NoColumn));
        QTest::keyClicks(t.Editor(), QStringLiteral("typed"));
        const int height = int(t.tree.NodeHeight(edited));
        t.tree.SetOffsetY(t.tree.OffsetY() - int64_t(c.rows) * height);
        ASSERT_TRUE(t.tree.IsEditing());
        const TRect row = t.tree.GetDisplayRect(edited, NoColumn, true, true, false);
        EXPECT_EQ(t.tree.EditLink()->GetBounds().Top, row.Top);
        EXPECT_EQ(t.Editor()->geometry().top(), row.Top);
        EXPECT_TRUE(t.tree.EndEditNode());
        EXPECT_EQ(t.stored[edited], QStringLiteral("typed"));
        EXPECT_EQ(t.stored.size(), 1u);
    }
}

// Keys the editor has no use for (Page Down, Page Up, F5) and a press on a scroll bar are not the user
// leaving the edit: the keys stay in the editor instead of moving the tree's focus, and the scroll
// bar scrolls without taking the focus from it. The text typed before and after goes into the node.
TEST(LazyTreeEdit, KeysTheEditorIgnoresAndScrollBarPressesKeepTheEdit) {
    struct Road {
        const char* name;
        std::function<void(EditTree&)> act;
    };
    const auto press = [](QScrollBar* bar, QPoint at) {
        QTest::mousePress(bar, Qt::LeftButton, {}, at);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, at);
    };
    const std::vector<Road> roads = {
        {"Page Down", [](EditTree& t) { QTest::keyClick(t.Editor(), Qt::Key_PageDown); }},
        {"Page Up", [](EditTree& t) { QTest::keyClick(t.Editor(), Qt::Key_PageUp); }},
        {"Ctrl+Page Down", [](EditTree& t) { QTest::keyClick(t.Editor(), Qt::Key_PageDown, Qt::ControlModifier); }},
        {"F5", [](EditTree& t) { QTest::keyClick(t.Editor(), Qt::Key_F5); }},
        {"the vertical track below the handle",
         [&](EditTree& t) {
             QScrollBar* bar = t.tree.verticalScrollBar();
             press(bar, QPoint(bar->width() / 2, bar->height() - bar->width() - 2));
         }},
        {"the vertical bar's down arrow",
         [&](EditTree& t) {
             QScrollBar* bar = t.tree.verticalScrollBar();
             press(bar, QPoint(bar->width() / 2, bar->height() - bar->width() / 2));
         }},
        {"the horizontal track",
         [&](EditTree& t) {
             QScrollBar* bar = t.tree.horizontalScrollBar();
             press(bar, QPoint(bar->width() - bar->height() - 2, bar->height() / 2));
         }},
    };
    const auto run = [](const Road& road) {
        EditTree t;
        // Narrow enough for both scroll bars.
        t.tree.resize(80, 200);
        for (int i = 0; i < 60; ++i) t.tree.AddChild(nullptr);
        QApplication::processEvents();
        ASSERT_TRUE(t.tree.verticalScrollBar()->isVisible());
        ASSERT_TRUE(t.tree.horizontalScrollBar()->isVisible());
        PLazyNode edited = t.tree.GetNext(t.tree.GetFirst());
        ASSERT_TRUE(t.tree.EditNode(edited, NoColumn));
        QWidget* editor = t.Editor();
        ASSERT_TRUE(editor->hasFocus());
        QTest::keyClicks(editor, QStringLiteral("ab"));
        road.act(t);
        QApplication::processEvents();
        ASSERT_TRUE(t.tree.IsEditing()) << t.events.join(',').toStdString();
        EXPECT_EQ(t.Editor(), editor);
        EXPECT_TRUE(editor->hasFocus());
        EXPECT_EQ(t.tree.FocusedNode(), edited);
        EXPECT_EQ(t.Editor()->geometry().top(), t.tree.GetDisplayRect(edited, NoColumn, true, true, false).Top);
        QTest::keyClicks(editor, QStringLiteral("c"));
        EXPECT_TRUE(t.tree.EndEditNode());
        EXPECT_EQ(t.stored[edited], QStringLiteral("abc"));
        EXPECT_EQ(t.stored.size(), 1u);
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        run(road);
    }
}

// The editor's own context menu and the window losing the activation take the focus from the
// editor; neither is the user leaving the edit: it stays open with its text, and goes on.
TEST(LazyTreeEdit, AContextMenuOrTheWindowLosingTheActivationKeepsTheEdit) {
    for (const Qt::FocusReason reason : {Qt::PopupFocusReason, Qt::ActiveWindowFocusReason}) {
        SCOPED_TRACE(int(reason));
        EditTree t;
        PLazyNode a = t.tree.AddChild(nullptr);
        t.tree.AddChild(nullptr);
        ASSERT_TRUE(t.tree.EditNode(a, NoColumn));
        QTest::keyClicks(t.Editor(), QStringLiteral("abc"));
        QWidget* editor = t.Editor();
        QFocusEvent out(QEvent::FocusOut, reason);
        QApplication::sendEvent(editor, &out);
        ASSERT_TRUE(t.tree.IsEditing());
        EXPECT_EQ(t.Editor(), editor);
        EXPECT_EQ(static_cast<TStringEditLink*>(t.tree.EditLink().get())->EditText(), QStringLiteral("abc"));
        EXPECT_TRUE(t.events.isEmpty()) << t.events.join(',').toStdString();
        QTest::keyClicks(editor, QStringLiteral("d"));
        EXPECT_TRUE(t.tree.EndEditNode());
        EXPECT_EQ(t.stored[a], QStringLiteral("abcd"));
    }
}

// Keys typed in one burst, every one posted before any is read, land where the same keys typed one
// at a time land, for every road out of the tree's editor: "ab", the road, "cd", Enter.
TEST(LazyTreeEdit, AKeyBurstLandsWhereKeysTypedOneAtATimeLand) {
    struct Road {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
    };
    struct Outcome {
        std::map<int, QString> stored;
        int focused = -1;
        bool editing = false;
        QString editorText;
        bool operator==(const Outcome&) const = default;
    };
    auto run = [](const Road& road, bool burst) {
        EditTree t;
        for (int i = 0; i < 4; ++i) t.tree.AddChild(nullptr);
        PLazyNode second = t.tree.GetNext(t.tree.GetFirst());
        t.tree.SetFocusedNode(second);
        EXPECT_TRUE(t.tree.EditNode(second, NoColumn));
        std::vector<testing_support::TypedKey> keys = testing_support::charKeys(QStringLiteral("ab"));
        keys.push_back(testing_support::namedKey(road.key, road.mods));
        for (const auto& k : testing_support::charKeys(QStringLiteral("cd"))) keys.push_back(k);
        keys.push_back(testing_support::namedKey(Qt::Key_Return));
        if (burst) {
            testing_support::postTyping(&t.tree, keys);
            for (int i = 0; i < 4; ++i) QApplication::processEvents();
        } else {
            for (const auto& k : keys) {
                testing_support::postTyping(&t.tree, {k});
                for (int i = 0; i < 4; ++i) QApplication::processEvents();
            }
        }
        Outcome o;
        for (const auto& [node, text] : t.stored) o.stored[int(node->Index)] = text;
        o.focused = t.tree.FocusedNode() ? int(t.tree.FocusedNode()->Index) : -1;
        o.editing = t.tree.IsEditing();
        if (o.editing) o.editorText = static_cast<TStringEditLink*>(t.tree.EditLink().get())->EditText();
        return o;
    };
    for (const Road& road : {Road{"Enter", Qt::Key_Return, Qt::NoModifier}, Road{"Tab", Qt::Key_Tab, Qt::NoModifier},
                             Road{"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier},
                             Road{"Esc", Qt::Key_Escape, Qt::NoModifier}}) {
        SCOPED_TRACE(road.name);
        const Outcome one = run(road, false), all = run(road, true);
        EXPECT_EQ(all.stored, one.stored);
        EXPECT_EQ(all.focused, one.focused);
        EXPECT_EQ(all.editing, one.editing);
        EXPECT_EQ(all.editorText, one.editorText);
        // The reference itself: "ab" reached the edited node on every road but Esc.
        EXPECT_EQ(one.stored.count(1) ? one.stored.at(1) : QString(), road.key == Qt::Key_Escape ? QString() : QStringLiteral("ab"));
    }
}

// An editable tree to try by hand, for TREE_EDIT_LOOK_SECONDS; the texts given are printed at the end.
TEST(LazyTreeEdit, Look) {
    const int seconds = qEnvironmentVariableIntValue("TREE_EDIT_LOOK_SECONDS");
    if (seconds <= 0) GTEST_SKIP() << "set TREE_EDIT_LOOK_SECONDS to try the tree's editor by hand";
    EditTree t;
    t.tree.setWindowTitle(QStringLiteral("Tree editing"));
    for (int i = 0; i < 60; ++i) t.tree.AddChild(nullptr);
    t.tree.resize(320, 400);
    t.tree.show();
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    QApplication::exec();
    for (const auto& [node, text] : t.stored) qInfo("node %d: \"%s\"", int(node->Index), qPrintable(text));
    qInfo("editing: %d; events: %s", int(t.tree.IsEditing()), qPrintable(t.events.join(',')));
}

// A text handler the incremental search asks that lets pending input through (it waits in an event
// loop) gets the user's next key or click delivered to the tree while the search walks its nodes.
// That input focused a node whose focus handler deletes it, which the tree refused aloud with an
// error box (the walk holds its nodes); now the tree lets the input go, and the search ends as it
// would have alone.
TEST(LazyTreeKeyboard, InputDeliveredWhileTheSearchWalksIsLetGo) {
    enum class Input { Letter, Click };
    for (Input input : {Input::Letter, Input::Click}) {
        SCOPED_TRACE(input == Input::Letter ? "letter" : "click");
        testing_support::RecordingDialogs dialogs;
        InputTree t;
        t.texts = {"Alpha", "Beta", "Bravo", "Charlie"};
        for (int i = 0; i < 4; ++i) t.tree.AddChild(nullptr);
        t.tree.SetIncrementalSearch(TLTIncrementalSearch::isAll);
        PLazyNode alpha = t.tree.GetFirst(), beta = alpha->NextSibling;
        t.tree.SetSelected(alpha, true);
        t.tree.SetFocusedNode(alpha);
        const QPoint onBeta = t.TextOf(beta);
        // The application drops a row once the user reaches it.
        std::vector<std::string> dropped;
        t.tree.OnFocusChanged = [&](TLazyTreeCore* tree, PLazyNode n, TColumnIndex) {
            if (n == alpha || !n) return;
            dropped.push_back(t.texts[n->Index].toStdString());
            tree->DeleteNode(n);
        };
        auto text = t.tree.OnGetText;
        bool delivered = false;
        t.tree.OnGetText = [&](TCustomLazyStringTree* tree, PLazyNode n, TColumnIndex c, TVSTTextType type,
                               QString& s) {
            text(tree, n, c, type, s);
            if (!tree->TreeStates().Contains(tsIncrementalSearching) || std::exchange(delivered, true)) return;
            if (input == Input::Letter) {
                Key(tree, Qt::Key_B, Qt::NoModifier, "b");
                return;
            }
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent e(type, QPointF(onBeta), QPointF(tree->viewport()->mapToGlobal(onBeta)), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(tree->viewport(), &e);
            }
        };
        Key(&t.tree, Qt::Key_C, Qt::NoModifier, "c");
        t.tree.OnGetText = text;
        t.tree.OnFocusChanged = nullptr;
        EXPECT_TRUE(delivered);
        EXPECT_TRUE(dialogs.shown.empty()) << (dialogs.shown.empty() ? QString() : dialogs.shown[0].text).toStdString();
        EXPECT_EQ(dropped, std::vector<std::string>{"Charlie"});
        EXPECT_EQ(t.tree.RootNodeCount(), 3u);
        EXPECT_EQ(CheckTreeInvariants(t.tree), "");
    }
}

// A selection handler that lets pending input through (it waits in an event loop) gets the user's
// next key or click delivered to the tree while the selection is half changed. That input changed
// the selection under the step that called the handler, which the tree refused aloud with an
// error box; now the tree lets it go, and the step ends as it would have alone.
TEST(LazyTreeKeyboard, InputDeliveredWhileASelectionHandlerRunsIsLetGo) {
    enum class Input { Down, Click, DoubleClick };
    for (bool adding : {false, true})
    for (Input input : {Input::Down, Input::Click, Input::DoubleClick}) {
        SCOPED_TRACE(std::string(adding ? "added: " : "removed: ") +
                     (input == Input::Down ? "Down" : input == Input::Click ? "click" : "double click"));
        testing_support::RecordingDialogs dialogs;
        InputTree t;
        t.texts = {"A", "B", "C"};
        for (int i = 0; i < 3; ++i) t.tree.AddChild(nullptr);
        PLazyNode a = t.tree.GetFirst(), b = a->NextSibling, c = b->NextSibling;
        t.tree.SetFocusedNode(a);
        t.tree.SetSelected(a, true);
        const QPoint onC = t.TextOf(c);
        auto mouse = [&](QEvent::Type type) {
            QMouseEvent e(type, QPointF(onC), QPointF(t.tree.viewport()->mapToGlobal(onC)), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(t.tree.viewport(), &e);
        };
        int deliveries = 0;
        auto deliver = [&](TLazyTreeCore*, PLazyNode) {
            if (deliveries++) return;
            if (input == Input::Down) {
                Key(&t.tree, Qt::Key_Down);
                return;
            }
            mouse(QEvent::MouseButtonPress);
            mouse(QEvent::MouseButtonRelease);
            if (input == Input::DoubleClick) {
                mouse(QEvent::MouseButtonDblClick);
                mouse(QEvent::MouseButtonRelease);
            }
        };
        if (adding)
            t.tree.OnAddToSelection = deliver;
        else
            t.tree.OnRemoveFromSelection = deliver;
        Key(&t.tree, Qt::Key_Down);
        t.tree.OnAddToSelection = nullptr;
        t.tree.OnRemoveFromSelection = nullptr;
        EXPECT_EQ(deliveries, 1);
        EXPECT_TRUE(dialogs.shown.empty()) << (dialogs.shown.empty() ? QString() : dialogs.shown[0].text).toStdString();
        EXPECT_EQ(t.tree.FocusedNode(), b);
        EXPECT_EQ(t.tree.SelectedCount(), 1u);
        EXPECT_TRUE(t.tree.Selected(b));
        EXPECT_EQ(CheckTreeInvariants(t.tree), "");
        // The tree takes input again once the step ended.
        Key(&t.tree, Qt::Key_Down);
        EXPECT_EQ(t.tree.FocusedNode(), c);
        EXPECT_TRUE(t.tree.Selected(c));
    }
}

// The same for the mouse moving on while a rubber band selects: the band's selection handler lets
// the next move through while the selection is half changed. That move drew the band on, changing
// the selection under the step, which the tree refused aloud with an error box; now it is let go,
// and the band goes on with the moves that follow.
TEST(LazyTreeMouse, AMoveDeliveredWhileABandSelectsIsLetGo) {
    testing_support::RecordingDialogs dialogs;
    InputTree t;
    t.texts = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i) t.tree.AddChild(nullptr);
    t.tree.TreeOptions().SetSelectionOptions(t.tree.TreeOptions().SelectionOptions() + toMultiSelect);
    std::vector<PLazyNode> n;
    for (PLazyNode x = t.tree.GetFirst(); x; x = x->NextSibling) n.push_back(x);
    auto move = [&](QPoint to) {
        QMouseEvent e(QEvent::MouseMove, to, t.tree.viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(t.tree.viewport(), &e);
    };
    int deliveries = 0;
    t.tree.OnAddToSelection = [&](TLazyTreeCore*, PLazyNode) {
        if (!deliveries++) move(QPoint(20, t.TextOf(n[3]).y()));
    };
    // From beside the first row's text down over the second row.
    const QPoint start(200, t.TextOf(n[0]).y());
    QTest::mousePress(t.tree.viewport(), Qt::LeftButton, Qt::NoModifier, start);
    move(QPoint(20, t.TextOf(n[1]).y()));
    EXPECT_EQ(deliveries, 2);
    EXPECT_TRUE(dialogs.shown.empty()) << (dialogs.shown.empty() ? QString() : dialogs.shown[0].text).toStdString();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(t.tree.Selected(n[i]), i <= 1) << i;
    EXPECT_EQ(CheckTreeInvariants(t.tree), "");
    // The band takes the moves again once the step ended.
    move(QPoint(20, t.TextOf(n[2]).y()));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(t.tree.Selected(n[i]), i <= 2) << i;
    QTest::mouseRelease(t.tree.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, t.TextOf(n[2]).y()));
    t.tree.OnAddToSelection = nullptr;
    EXPECT_FALSE(t.tree.IsMouseSelecting());
}
