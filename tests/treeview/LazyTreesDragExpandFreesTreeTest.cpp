// A drag over a target tree runs the program's handlers, which may close the target tree's window
// (free the tree): a drag resting on a collapsed node expands it when the auto-expand timer runs
// out (the expanding handler), and a drag leaving repaints the row it was over (the measure
// handler). The step then ends and nothing of the freed tree is touched again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPointer>

#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesStream.h"

TEST(DragExpandFreesTree, AnExpandHandlerThatFreesTheTargetEndsTheExpansion) {
    TLazyStringTree source;
    source.SetNodeDataSize(int(sizeof(int)));
    source.SetClipboardFormats({QStringLiteral("Lazy Tree Data")});
    source.OnSaveNode = [](TLazyTreeCore*, PLazyNode, TStream& s) {
        const int v = 7;
        s.Write(&v, sizeof v);
    };
    source.resize(300, 200);
    source.AddChild(nullptr);
    source.show();

    auto* target = new TLazyStringTree;
    QPointer<TLazyStringTree> alive(target);
    target->resize(300, 200);
    PLazyNode folder = target->AddChild(nullptr);
    target->AddChild(folder);  // collapsed, with a child
    target->OnDragOver = [](TBaseLazyTree*, QObject*, plat::TShiftState, TDragState, QPoint, TDropMode, int&,
                            bool& accept) { accept = true; };
    target->show();
    QApplication::processEvents();
    ASSERT_FALSE(target->Expanded(folder));
    ASSERT_TRUE(target->TreeOptions().AutoOptions().Contains(TLTAutoOption::toAutoDropExpand));

    bool freed = false;
    target->OnExpanding = [&](TLazyTreeCore*, PLazyNode, bool&) {
        freed = true;
        delete alive.data();
    };
    // The platform's drag loop: over the folder's caption, then the auto-expand timer runs out.
    source.DragDropLoop = [&](TBaseLazyTree*, int allowed, QMimeData* data) {
        QWidget* vp = target->viewport();
        const plat::TRect row = target->GetDisplayRect(folder, NoColumn, false);
        const QPoint at(50, (row.Top + row.Bottom) / 2);
        const Qt::DropActions actions(allowed);
        QDragEnterEvent enter(at, actions, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &enter);
        QDragMoveEvent move(at, actions, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
        TLazyTreeCore& core = *target;
        core.TimerExpired(1);
        if (alive) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(vp, &leave);
        }
        return 0;
    };
    source.SetSelected(source.GetFirst(), true);
    source.SetLastClickPos(QPoint(40, 5));
    source.BeginDrag(true);
    EXPECT_TRUE(freed);
    EXPECT_TRUE(alive.isNull());
    delete alive.data();
}

// The drag leaves the target: the row it rested on is repainted, and with variable heights its
// rectangle measures it. The measure handler frees the tree: the leave went on to tell the freed
// tree's drag-over handler; now it ends there.
TEST(DragExpandFreesTree, AMeasureHandlerThatFreesTheTargetEndsTheLeave) {
    TLazyStringTree source;
    source.SetNodeDataSize(int(sizeof(int)));
    source.resize(300, 200);
    source.AddChild(nullptr);
    source.show();

    auto* target = new TLazyStringTree;
    QPointer<TLazyStringTree> alive(target);
    target->resize(300, 200);
    target->TreeOptions().SetMiscOptions(target->TreeOptions().MiscOptions() + TLTMiscOption::toVariableNodeHeight);
    PLazyNode row = target->AddChild(nullptr);
    target->AddChild(nullptr);
    int overs = 0, leaves = 0;
    target->OnDragOver = [&](TBaseLazyTree*, QObject*, plat::TShiftState, TDragState state, QPoint, TDropMode, int&,
                             bool& accept) {
        ++overs;
        leaves += state == TDragState::dsDragLeave;
        accept = true;
    };
    target->show();
    QApplication::processEvents();

    int frees = 0;
    source.DragDropLoop = [&](TBaseLazyTree*, int allowed, QMimeData* data) {
        QWidget* vp = target->viewport();
        const plat::TRect r = target->GetDisplayRect(row, NoColumn, true);
        const QPoint at(r.Left + 3, (r.Top + r.Bottom) / 2);
        QDragEnterEvent enter(at, Qt::DropActions(allowed), data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &enter);
        EXPECT_EQ(target->DropTargetNode(), row);
        EXPECT_EQ(overs, 1);
        // The enter's repaint left the row to be measured again by the next rectangle.
        target->OnMeasureItem = [&](TLazyTreeCore*, plat::TCanvas*, PLazyNode n, int&) {
            if (n == row && !frees++) delete alive.data();
        };
        QDragLeaveEvent leave;
        QApplication::sendEvent(vp, &leave);
        return 0;
    };
    source.SetSelected(source.GetFirst(), true);
    source.SetLastClickPos(QPoint(40, 5));
    source.BeginDrag(true);
    EXPECT_EQ(frees, 1);
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(leaves, 0);
    delete alive.data();
}
