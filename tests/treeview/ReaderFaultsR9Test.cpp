// Faults found by reading the tree's recent mends, each kept as a disabled case until mended. The
// comment above each says what should happen and what does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <functional>

#include "treeview/LazyTrees.h"

using enum TLTHeaderOption;

namespace {

struct ColumnsChangeCase {
    const char* name;
    QPoint at;  // the three columns are 100 wide: x 99 and 199 are borders
    Qt::MouseButton button;  // NoButton: the cursor passes over the border
    std::function<void(TLazyTreeColumns&, TColumnIndex asked)> change;
};

}  // namespace

// The header asks the program whether a column border may be dragged, once per border the mouse is
// near, walking the columns by position. The handler is the program's code: short of freeing the
// tree it may add or remove columns. The walk then goes on with the position array and the column it
// held before the handler ran.
// Should: the walk reads the columns again after the answer (or ends), nothing freed is read.
// Does: ASan reports a heap use after free (the removed column read for its width or place; the
// position array, grown by the added columns, read through the old iterator).
TEST(ReaderFaultsR9, DISABLED_ASplitterQuestionWhoseHandlerChangesTheColumns) {
    const ColumnsChangeCase cases[] = {
        {"the cursor over a border, the asked column removed", QPoint(99, 5), Qt::NoButton,
         [](TLazyTreeColumns& c, TColumnIndex asked) { c.Delete(asked); }},
        {"a press on a border, the asked column removed", QPoint(99, 5), Qt::LeftButton,
         [](TLazyTreeColumns& c, TColumnIndex asked) { c.Delete(asked); }},
        {"the cursor over a border, columns added", QPoint(199, 5), Qt::NoButton,
         [](TLazyTreeColumns& c, TColumnIndex) {
             for (int i = 0; i < 40; ++i) c.Add()->SetWidth(10);
         }},
        {"the cursor over a border, every column removed", QPoint(199, 5), Qt::NoButton,
         [](TLazyTreeColumns& c, TColumnIndex) { c.Clear(); }},
    };
    for (const ColumnsChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* tree = new TLazyStringTree;
        tree->show();
        tree->resize(400, 200);
        for (int i = 0; i < 3; ++i) tree->Header().Columns().Add()->SetWidth(100);
        tree->Header().SetHeight(20);
        tree->Header().SetOptions(tree->Header().Options() + hoVisible + hoColumnResize);
        QApplication::processEvents();
        int calls = 0;
        tree->Header().OnCanSplitterResizeColumn = [&](TLTHeader* h, QPoint, TColumnIndex asked, bool& allowed) {
            allowed = false;
            if (calls++ == 0) c.change(h->Columns(), asked);
        };
        QPointer<QWidget> bar(tree->HeaderBar());
        ASSERT_TRUE(bar);
        const QEvent::Type type = c.button == Qt::NoButton ? QEvent::MouseMove : QEvent::MouseButtonPress;
        QMouseEvent e(type, c.at, bar->mapToGlobal(c.at), c.button, c.button, Qt::NoModifier);
        QApplication::sendEvent(bar, &e);
        if (c.button != Qt::NoButton && bar) {
            QMouseEvent up(QEvent::MouseButtonRelease, c.at, bar->mapToGlobal(c.at), c.button, Qt::NoButton,
                           Qt::NoModifier);
            QApplication::sendEvent(bar, &up);
        }
        EXPECT_GE(calls, 1);
        delete tree;
    }
}

// The start of an edit tells the program of the new state before the editor is placed on the
// focused node. The state handler may, short of freeing the tree, delete the node being edited (the
// tree allows it there); the start then goes on and prepares the editor on whatever node is focused
// now. (At the editor's creation the tree refuses the deletion.)
// Should: the edit does not start once its node is gone (no editor on another node, nothing read of
// a node that is not there). Does: the editor is prepared on the focused node as it stands after the
// handler: none, and UBSan reports a member access through a null node in the editor's preparation.
TEST(ReaderFaultsR9, DISABLED_AnEditStartWhoseStateHandlerDeletesTheEditedNode) {
    for (const bool onlyNode : {false, true}) {
        SCOPED_TRACE(onlyNode ? "the only node" : "nodes after it");
        TLazyStringTree tree;
        tree.resize(300, 200);
        tree.show();
        tree.OnGetText = [](TCustomLazyStringTree*, PLazyNode, TColumnIndex, TVSTTextType, QString& s) {
            s = QStringLiteral("text");
        };
        tree.SetRootNodeCount(onlyNode ? 1 : 3);
        tree.TreeOptions().SetMiscOptions(tree.TreeOptions().MiscOptions() + TLTMiscOption::toEditable);
        QApplication::processEvents();
        PLazyNode first = tree.GetFirst();
        ASSERT_NE(first, nullptr);
        tree.SetFocusedNode(first);
        int deleted = 0;
        tree.OnStateChange = [&](TLazyTreeCore*, TLazyTreeStates Enter, TLazyTreeStates) {
            if (Enter.Contains(TLazyTreeState::tsEditing) && deleted++ == 0) tree.DeleteNode(first);
        };
        const bool started = tree.EditNode(first, tree.FocusedColumn());
        EXPECT_EQ(deleted, 1);
        EXPECT_FALSE(started);
        EXPECT_FALSE(tree.IsEditing()) << "an edit stands on a node the user did not ask to edit";
        tree.OnStateChange = nullptr;
        if (tree.IsEditing()) tree.CancelEditNode();
        QApplication::processEvents();
    }
}
