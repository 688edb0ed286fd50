// What a press leaves for its release, and what a refusal or a later input calls off: the row a press
// focuses stays under the pointer for the release and a double click, a Ctrl toggle kept for the
// release dies with a press whose release never comes, a refused focus change leaves the selection,
// a key calls off a waiting edit, and the next middle press ends panning however soon it comes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <functional>
#include <set>
#include <vector>

#include "platform/FocusNotices.h"
#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesDragDrop.h"

using enum TLTSelectionOption;
using enum TLTMiscOption;
using enum TLTPaintOption;

namespace {

// Top-level rows named by their index, each with one child when asked, in a 300 x 300 window.
struct Rows {
    TLazyStringTree tree;
    std::vector<PLazyNode> nodes;
    explicit Rows(int count, bool children = false) {
        tree.OnGetText = [](TCustomLazyStringTree*, PLazyNode n, TColumnIndex, TVSTTextType, QString& s) {
            s = QStringLiteral("Row %1").arg(n->Index);
        };
        for (int i = 0; i < count; ++i) {
            nodes.push_back(tree.AddChild(nullptr));
            if (children) tree.AddChild(nodes.back());
        }
        tree.resize(300, 300);
        tree.show();
        tree.activateWindow();
        tree.setFocus();
        QApplication::processEvents();
    }
    ~Rows() {
        tree.OnFocusChanging = nullptr;
        tree.OnNodeClick = nullptr;
        tree.OnGetText = nullptr;
    }
    void Options(TLTSelectionOptions selection, TLTMiscOptions misc = {}) {
        tree.TreeOptions().SetSelectionOptions(selection);
        tree.TreeOptions().SetMiscOptions(tree.TreeOptions().MiscOptions() + misc);
    }
    QPoint Text(int i, int dy = 0) {
        const plat::TRect r = tree.GetDisplayRect(nodes[size_t(i)], NoColumn, true);
        return QPoint(r.Left + 4, (r.Top + r.Bottom) / 2 + dy);
    }
    void Send(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, QPointF(p), tree.viewport()->mapToGlobal(QPointF(p)), button, held, mods);
        QApplication::sendEvent(tree.viewport(), &e);
    }
    void Click(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        Send(QEvent::MouseButtonPress, p, Qt::LeftButton, mods);
        Send(QEvent::MouseButtonRelease, p, Qt::LeftButton, mods);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, key, mods, text), release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(&tree, &press);
        QApplication::sendEvent(&tree, &release);
    }
    int IndexOf(PLazyNode n) const { return n ? int(n->Index) : -1; }
    std::set<int> Selected() const {
        std::set<int> s;
        for (PLazyNode n : nodes)
            if (tree.Selected(n)) s.insert(int(n->Index));
        return s;
    }
};

}  // namespace

// With centred scrolling (the Scan & Decode window's trees) a press on a row below the middle of a
// long tree scrolled it to the middle while the button was down: the release told OnNodeClick of
// the row scrolled under the pointer, and a double click toggled that row.
TEST(LazyTreePressRelease, ThePressedRowStaysUnderThePointerForTheReleaseAndADoubleClick) {
    const struct {
        const char* name;
        int row;
        bool partlyShown;
    } cases[] = {
        {"a row below the middle", 12, false},
        {"the last row wholly shown", -1, false},
        {"the bottom row, partly shown", -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rows r(60, true);
        r.tree.TreeOptions().SetPaintOptions({toShowButtons, toShowRoot, toShowTreeLines});
        r.Options({toMultiSelect, toCenterScrollIntoView}, {toCheckSupport, toToggleOnDblClick, toWheelPanning});
        // The rows at the bottom of the client area, found as shown.
        const int client = r.tree.viewport()->height();
        int row = c.row;
        for (int i = 0; row < 0 && i < 60; ++i) {
            const plat::TRect rect = r.tree.GetDisplayRect(r.nodes[size_t(i)], NoColumn, false);
            if (c.partlyShown ? rect.Top < client && rect.Bottom > client : rect.Bottom <= client &&
                                                                            rect.Bottom + 18 > client)
                row = i;
        }
        ASSERT_GE(row, 0);
        const plat::TRect shown = r.tree.GetDisplayRect(r.nodes[size_t(row)], NoColumn, false);
        ASSERT_GT(shown.Top, client / 2);
        // Near the top of a partly shown row, where the pointer meets it.
        const QPoint p = c.partlyShown ? QPoint(r.Text(row).x(), shown.Top + 2) : r.Text(row);
        PLazyNode told = nullptr;
        r.tree.OnNodeClick = [&](TBaseLazyTree*, const THitInfo& h) { told = h.HitNode; };
        r.Click(p);
        EXPECT_EQ(r.tree.FocusedNode(), r.nodes[size_t(row)]);
        EXPECT_EQ(r.IndexOf(told), row);
        r.Send(QEvent::MouseButtonDblClick, p, Qt::LeftButton);
        r.Send(QEvent::MouseButtonRelease, p, Qt::LeftButton);
        std::vector<int> expanded;
        for (PLazyNode n : r.nodes)
            if (r.tree.Expanded(n)) expanded.push_back(int(n->Index));
        EXPECT_EQ(expanded, std::vector<int>{row});
    }
}

// A Ctrl press on a selected row with automatic dragging keeps its toggle for the release. A press
// whose release the tree never gets (a drag takes it; the tree is disabled while the button is
// down) left the toggle behind, and the next plain click on the row took the row out again.
TEST(LazyTreePressRelease, ACtrlToggleKeptForTheReleaseEndsWithAPressThatLosesIt) {
    const struct {
        const char* name;
        int drags;
        std::function<void(Rows&, QPoint)> loseTheRelease;
    } cases[] = {
        {"a drag takes the release", 1,
         [](Rows& r, QPoint p) { r.Send(QEvent::MouseMove, p + QPoint(0, 40), Qt::LeftButton, Qt::ControlModifier); }},
        {"the tree is disabled while the button is down", 0,
         [](Rows& r, QPoint) {
             r.tree.setEnabled(false);
             QApplication::processEvents();
             (void)plat::focusNotices::TellWaiting();
             r.tree.setEnabled(true);
             r.tree.setFocus();
             QApplication::processEvents();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rows r(5);
        r.Options({toMultiSelect});
        r.tree.SetDragMode(TDragMode::dmAutomatic);
        int drags = 0;
        r.tree.DragDropLoop = [&](TBaseLazyTree*, int, QMimeData*) {
            ++drags;
            return lazytree::DROPEFFECT_NONE;
        };
        r.Click(r.Text(1));
        r.Click(r.Text(2), Qt::ControlModifier);
        ASSERT_EQ(r.Selected(), (std::set<int>{1, 2}));
        const QPoint p = r.Text(2);
        r.Send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::ControlModifier);
        c.loseTheRelease(r, p);
        EXPECT_EQ(drags, c.drags);
        EXPECT_EQ(r.Selected(), (std::set<int>{1, 2}));
        r.Click(p);
        EXPECT_EQ(r.Selected(), (std::set<int>{2}));
        EXPECT_EQ(r.tree.FocusedNode(), r.nodes[2]);
        r.tree.DragDropLoop = nullptr;
    }
}

// An OnFocusChanging handler that refuses: the click or key that asked leaves focus and selection
// as they were. The selection used to be cleared or shrunk before the handler was asked.
TEST(LazyTreePressRelease, ARefusedFocusChangeLeavesFocusAndSelection) {
    const struct {
        const char* name;
        bool multi;
        std::vector<int> selected;
        int focused;
        std::function<void(Rows&)> act;
    } cases[] = {
        {"click on another row", false, {1}, 1, [](Rows& r) { r.Click(r.Text(3)); }},
        {"click on another row, two selected", true, {1, 2}, 2, [](Rows& r) { r.Click(r.Text(3)); }},
        {"click on the other selected row, dragging on", true, {1, 2}, 2,
         [](Rows& r) {
             r.tree.SetDragMode(TDragMode::dmAutomatic);
             r.Click(r.Text(1));
         }},
        {"Shift+Up back over the range", true, {1, 2}, 2, [](Rows& r) { r.Key(Qt::Key_Up, Qt::ShiftModifier); }},
        {"Down, two selected", true, {1, 2}, 2, [](Rows& r) { r.Key(Qt::Key_Down); }},
        {"Page Down, two selected", true, {1, 2}, 2, [](Rows& r) { r.Key(Qt::Key_PageDown); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rows r(5);
        if (c.multi) r.Options({toMultiSelect});
        for (int i : c.selected) r.tree.SetSelected(r.nodes[size_t(i)], true);
        r.tree.SetFocusedNode(r.nodes[size_t(c.focused)]);
        int asked = 0;
        r.tree.OnFocusChanging = [&](TLazyTreeCore*, PLazyNode, PLazyNode, TColumnIndex, TColumnIndex, bool& allowed) {
            ++asked;
            allowed = false;
        };
        c.act(r);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(r.tree.FocusedNode(), r.nodes[size_t(c.focused)]);
        EXPECT_EQ(r.Selected(), std::set<int>(c.selected.begin(), c.selected.end()));
    }
}

// A click on the selected, focused row sets the edit going after the edit delay. A key pressed
// before the delay is over calls it off (Escape above all); the editor opened all the same, with
// the keys typed meanwhile lost.
TEST(LazyTreePressRelease, AKeyPressedDuringTheEditDelayCallsTheEditOff) {
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QString text;
    } cases[] = {
        {"a letter, no search", Qt::Key_X, Qt::NoModifier, "x"},
        {"Ctrl+Down, which only scrolls", Qt::Key_Down, Qt::ControlModifier, ""},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, QString(QChar(27))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rows r(40);
        r.tree.TreeOptions().SetMiscOptions(r.tree.TreeOptions().MiscOptions() + toEditable + toEditOnClick);
        r.Click(r.Text(1));
        r.Click(r.Text(1));
        ASSERT_TRUE(r.tree.TreeStates().Contains(TLazyTreeState::tsEditPending));
        r.Key(c.key, c.mods, c.text);
        TLazyTreeCore& core = r.tree;
        core.TimerExpired(2);
        EXPECT_FALSE(r.tree.IsEditing());
        EXPECT_FALSE(r.tree.TreeStates().Contains(TLazyTreeState::tsEditPending));
        (void)r.tree.CancelEditNode();
    }
}

// Panning started by a middle click released without a move goes on until the next middle press.
// A second click soon after the first reaches the tree as a double click, which left panning on.
TEST(LazyTreePressRelease, TheNextMiddlePressEndsPanningHoweverSoonItComes) {
    for (QEvent::Type second : {QEvent::MouseButtonPress, QEvent::MouseButtonDblClick}) {
        SCOPED_TRACE(second == QEvent::MouseButtonPress ? "a press" : "a double click");
        Rows r(100);
        r.Options({toMultiSelect}, {toWheelPanning});
        const QPoint p(100, 100);
        r.Send(QEvent::MouseButtonPress, p, Qt::MiddleButton);
        r.Send(QEvent::MouseButtonRelease, p, Qt::MiddleButton);
        ASSERT_TRUE(r.tree.IsPanning());
        r.Send(second, p, Qt::MiddleButton);
        r.Send(QEvent::MouseButtonRelease, p, Qt::MiddleButton);
        EXPECT_FALSE(r.tree.IsPanning());
        EXPECT_EQ(r.tree.PanningWindow(), nullptr);
        EXPECT_FALSE(r.tree.TreeStates().Contains(TLazyTreeState::tsMiddleButtonDown));
    }
}

// A press that replaces the selection tells OnChange once. Alt+click forced a disabled row into the
// selection, and a press that changes the selection but only starts the rubber band (Alt+click
// with one other row selected, a press beside the rows) told nobody.
TEST(LazyTreePressRelease, APressThatReplacesTheSelectionSaysSoAndNeverSelectsADisabledRow) {
    const struct {
        const char* name;
        std::function<void(Rows&)> press;
        std::set<int> selected;
    } cases[] = {
        {"Alt+click on another row", [](Rows& r) { r.Click(r.Text(2), Qt::AltModifier); }, {2}},
        {"Alt+click on a disabled row", [](Rows& r) { r.Click(r.Text(3), Qt::AltModifier); }, {}},
        {"a press beside the rows", [](Rows& r) { r.Click(QPoint(200, 200)); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rows r(5);
        r.Options({toMultiSelect});
        r.tree.SetIsDisabled(r.nodes[3], true);
        r.tree.SetSelected(r.nodes[1], true);
        int changes = 0;
        r.tree.OnChange = [&](TLazyTreeCore*, PLazyNode) { ++changes; };
        c.press(r);
        QApplication::processEvents();
        EXPECT_EQ(r.Selected(), c.selected);
        EXPECT_EQ(changes, 1);
        r.tree.OnChange = nullptr;
    }
}
