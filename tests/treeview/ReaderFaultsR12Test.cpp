// Faults found by reading the tree's incremental search keys, the header's border tracking and the
// node reset. Each test is disabled so the suite stays green; the comment above it says what should
// happen and what does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStringList>

#include <functional>
#include <vector>

#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesCore.h"

using enum TLTColumnOption;
using enum TLTHeaderOption;
using enum THeaderState;

namespace {

struct TextTree {
    TLazyStringTree tree;
    QStringList texts;
    std::vector<PLazyNode> nodes;
    explicit TextTree(QStringList Texts) : texts(std::move(Texts)) {
        tree.OnGetText = [this](TCustomLazyStringTree*, PLazyNode n, TColumnIndex, TVSTTextType, QString& text) {
            text = texts.value(int(n->Index));
        };
        for (int i = 0; i < texts.size(); ++i) nodes.push_back(tree.AddChild(nullptr));
        tree.resize(300, 200);
        tree.show();
        QApplication::processEvents();
    }
    ~TextTree() { tree.OnGetText = nullptr; }
};

}  // namespace

// A letter typed with Ctrl and Alt held together (the way AltGr reports on some keyboards) is a
// search character, as a letter with no modifier is: only exactly one of Ctrl and Alt makes a key no
// search. A letter of the key table (b) searches so; a letter the table has no code for (ł, typed
// with AltGr on a Polish keyboard, ñ) starts no search (LazyTreesKeyboard.cpp, CommandKey: the
// branch for keys without a code asks for no Ctrl at all).
TEST(ReaderFaultsR12, DISABLED_LettersTypedWithCtrlAndAltSearchWithOrWithoutAKeyCode) {
    const struct {
        const char* name;
        int key;
        const char* text;
        int expected;
    } cases[] = {
        {"b, a letter of the key table", Qt::Key_B, "b", 1},
        {"ł, no code in the key table", 0x141, "ł", 2},
        {"ñ, no code in the key table", Qt::Key_Ntilde, "ñ", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextTree t({QStringLiteral("Apfel"), QStringLiteral("Birne"), QString::fromUtf8("Łódź"),
                    QString::fromUtf8("Ñandú")});
        t.tree.SetIncrementalSearch(TLTIncrementalSearch::isAll);
        t.tree.SetFocusedNode(t.nodes[0]);
        const Qt::KeyboardModifiers mods = Qt::ControlModifier | Qt::AltModifier;
        const QString text = QString::fromUtf8(c.text);
        QKeyEvent press(QEvent::KeyPress, c.key, mods, text);
        QApplication::sendEvent(&t.tree, &press);
        QKeyEvent release(QEvent::KeyRelease, c.key, mods, text);
        QApplication::sendEvent(&t.tree, &release);
        EXPECT_EQ(t.tree.FocusedNode(), t.nodes[size_t(c.expected)]);
        EXPECT_EQ(t.tree.SearchBuffer, text);
    }
}

namespace {

struct HeaderTree {
    TLazyStringTree tree;
    explicit HeaderTree(int count) {
        tree.show();
        tree.resize(300 + tree.width() - tree.viewport()->width(), 200 + tree.height() - tree.viewport()->height());
        for (int i = 0; i < count; ++i) Columns().Add()->SetWidth(100);
        tree.Header().SetOptions(tree.Header().Options() + hoVisible);
        QApplication::processEvents();
    }
    TLazyTreeColumns& Columns() { return tree.Header().Columns(); }
    QWidget* Bar() { return tree.HeaderBar(); }
    void Mouse(QEvent::Type type, QPoint atBar) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, atBar, Bar()->mapToGlobal(atBar), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(Bar(), &e);
    }
};

}  // namespace

// The border question ends once its handler moved any border; the handler told just after it that a
// border drag begins (OnBeforeColumnWidthTracking) may move them as much. The drag should then keep
// the grabbed column's border under the mouse, or not begin. It measures the width from the left
// edge found before the handler: with the column left of it deleted, hidden or narrowed, a move of
// 30 pixels to 230 leaves the grabbed border at 130 or 180, far from the mouse
// (LazyTreesHeaderInput.cpp, HandleMouseDown keeps FTrackPoint from FindSplitterColumn across
// OnBeforeColumnWidthTracking; HandleMouseMove takes the width from it).
TEST(ReaderFaultsR12, DISABLED_ABorderDragFollowsTheGrabbedColumnAfterTheBeforeTrackingHandler) {
    const struct {
        const char* name;
        std::function<void(TLazyTreeColumns&)> change;
    } cases[] = {
        {"the column left of it deleted", [](TLazyTreeColumns& c) { c.Delete(0); }},
        {"the column left of it hidden", [](TLazyTreeColumns& c) { c[0].SetOptions(c[0].Options() - coVisible); }},
        {"the column left of it narrowed", [](TLazyTreeColumns& c) { c[0].SetWidth(50); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeaderTree t(3);
        TLazyTreeColumn* grabbed = &t.Columns()[1];
        TLazyTreeColumn* after = &t.Columns()[2];
        bool called = false;
        t.tree.Header().OnBeforeColumnWidthTracking = [&](TLTHeader*, TColumnIndex, Qt::KeyboardModifiers) {
            if (called) return;
            called = true;
            c.change(t.Columns());
        };
        // The border between the second and the third column, dragged 30 pixels to the right.
        t.Mouse(QEvent::MouseButtonPress, QPoint(200, 5));
        t.Mouse(QEvent::MouseMove, QPoint(215, 5));
        t.Mouse(QEvent::MouseMove, QPoint(230, 5));
        t.Mouse(QEvent::MouseButtonRelease, QPoint(230, 5));
        ASSERT_TRUE(called) << "no border drag began";
        EXPECT_EQ(after->Width(), 100) << "the column after the grabbed one was resized";
        int left = 0, right = 0;
        grabbed->GetColumnEdges(left, right);
        EXPECT_TRUE(grabbed->Width() == 100 || right == 230)
            << "the grabbed column is " << grabbed->Width() << " wide, its border at " << right
            << " and the mouse at 230";
    }
}

// A press whose splitter question's handler hid the header begins no drag on it: no border drag
// (the height question's answer is dropped then), and no column drag either. The press was taken to
// be in the header before the question was asked, and the column press goes on with that answer:
// the hidden header's column is pressed and a move drags it (LazyTreesHeaderInput.cpp,
// HandleMouseDown: inHeader is read before IsHeightSplitterHit and IsColumnSplitterHit run their
// handlers).
TEST(ReaderFaultsR12, DISABLED_APressWhoseSplitterHandlerHidTheHeaderDragsNoColumn) {
    const struct {
        const char* name;
        // Where the press is, in the header's own coordinates, from its height.
        std::function<QPoint(int)> at;
        std::function<void(TLTHeader&, std::function<void()>)> arm;
    } cases[] = {
        {"the height question", [](int h) { return QPoint(150, h - 1); },
         [](TLTHeader& hd, std::function<void()> f) {
             hd.OnCanSplitterResizeHeader = [f](TLTHeader*, QPoint, bool&) { f(); };
         }},
        {"a border question", [](int) { return QPoint(100, 5); },
         [](TLTHeader& hd, std::function<void()> f) {
             hd.OnCanSplitterResizeColumn = [f](TLTHeader*, QPoint, TColumnIndex, bool&) { f(); };
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeaderTree t(3);
        TLTHeader& header = t.tree.Header();
        header.SetOptions(header.Options() + hoDrag + hoHeightResize);
        for (int i = 0; i < 3; ++i) t.Columns()[i].SetOptions(t.Columns()[i].Options() + coDraggable);
        const int h = header.Height();
        bool hid = false;
        c.arm(header, [&] {
            if (hid) return;
            hid = true;
            header.SetOptions(header.Options() - hoVisible);
        });
        const QPoint p = c.at(h) - QPoint(0, h);
        header.HandleMouseDown(p, t.tree.viewport()->mapToGlobal(p), Qt::LeftButton, Qt::NoModifier);
        ASSERT_TRUE(hid) << "the handler was not asked";
        const QPoint moved = p + QPoint(40, 0);
        header.HandleMouseMove(moved, t.tree.viewport()->mapToGlobal(moved), Qt::NoModifier);
        EXPECT_FALSE(header.States().Contains(hsDragPending)) << "a column press waits on the hidden header";
        EXPECT_FALSE(header.States().Contains(hsDragging)) << "a column of the hidden header is dragged";
        header.CancelTracking();
    }
}

// A reset leaves the node without children, to be initialised anew. The last handlers of the
// children's deletion (the node's structure notice, the selection's change) may add a child to it
// again; the reset then clears the node's has-children flag over the child it now holds
// (LazyTreesStructure.cpp, ResetNode clears vsHasChildren after DeleteChildren's handlers ran): the
// node draws no button and HasChildren answers no for a node with a child. The node should either
// hold no child or show it has one.
TEST(ReaderFaultsR12, DISABLED_AResetNodeWhoseDeletionHandlersAddAChildShowsIt) {
    for (const bool bySelection : {false, true}) {
        SCOPED_TRACE(bySelection ? "the selection's change handler" : "the structure-change handler");
        TLazyStringTree tree;
        tree.resize(300, 200);
        tree.show();
        PLazyNode parent = tree.AddChild(nullptr);
        tree.AddChild(nullptr);
        for (int i = 0; i < 3; ++i) tree.AddChild(parent);
        tree.SetExpanded(parent, true);
        QApplication::processEvents();
        if (bySelection) {
            tree.SetSelected(parent->FirstChild, true);
            QApplication::processEvents();
        }
        int calls = 0;
        const auto addChild = [&] {
            if (calls++ == 0) tree.AddChild(parent);
        };
        if (bySelection)
            tree.OnChange = [&](TLazyTreeCore*, PLazyNode) { addChild(); };
        else
            tree.OnStructureChange = [&](TLazyTreeCore*, PLazyNode Node, TChangeReason R) {
                if (Node == parent && R == TChangeReason::crChildDeleted) addChild();
            };
        EXPECT_TRUE(tree.ResetNode(parent));
        tree.OnChange = nullptr;
        tree.OnStructureChange = nullptr;
        ASSERT_EQ(calls, 1) << "the handler did not run";
        EXPECT_TRUE(parent->ChildCount == 0 || tree.HasChildren(parent))
            << "the node holds " << parent->ChildCount << " children and answers it has none";
        QApplication::processEvents();
    }
}
