// A wheel notch over one of the tree's scroll bars moves the bar once; no thumb is held, so no
// release comes to end a thumb tracking. The tree must go on as after any scroll: the vertical
// thumb follows the rows, and without columns the horizontal bar follows the widest row in view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <functional>

#include "treeview/LazyTrees.h"

namespace {

// 200 narrow rows and one wide (row 120), no columns: the horizontal bar shows only while the wide
// row is in view.
struct WideRowTree {
    TLazyStringTree tree;
    static constexpr uint32_t kWide = 120;
    WideRowTree() {
        tree.SetNodeDataSize(4);
        tree.OnGetText = [](TCustomLazyStringTree*, PLazyNode n, TColumnIndex, TVSTTextType, QString& text) {
            text = n->Index == kWide ? QString(300, QLatin1Char('W')) : QStringLiteral("row %1").arg(n->Index);
        };
        tree.SetRootNodeCount(200);
        tree.resize(220, 200);
        tree.show();
        QApplication::processEvents();
    }
    PLazyNode Row(uint32_t index) {
        PLazyNode n = tree.GetFirst();
        while (n && n->Index != index) n = tree.GetNextSibling(n);
        return n;
    }
    // A notch of the wheel with the cursor over a bar.
    static void Notch(QScrollBar& bar, int delta) {
        const QPointF at = QRectF(bar.rect()).center();
        QWheelEvent e(at, bar.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(&bar, &e);
    }
};

}  // namespace

TEST(TreeBarWheel, AfterANotchOverABarTheBarsFollowTheRows) {
    struct Case {
        const char* name;
        bool horizontalBar;  // the notch is over the horizontal bar (shown first by the wide row)
        // The scroll after the notch.
        std::function<void(WideRowTree&)> scroll;
    };
    const Case cases[] = {
        {"vertical bar, then the wide row scrolled into view", false,
         [](WideRowTree& t) { t.tree.ScrollIntoView(t.Row(WideRowTree::kWide), false, false); }},
        {"vertical bar, then an offset set by the program", false,
         [](WideRowTree& t) { t.tree.SetOffsetY(-int64_t(WideRowTree::kWide) * t.tree.DefaultNodeHeight()); }},
        {"vertical bar, then the wheel over the rows", false,
         [](WideRowTree& t) {
             for (int i = 0; i < 40; ++i) {
                 const QPointF at(40, 40);
                 QWheelEvent e(at, t.tree.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
                 QApplication::sendEvent(t.tree.viewport(), &e);
             }
         }},
        {"horizontal bar, then rows scrolled back to the top", true,
         [](WideRowTree& t) { t.tree.SetOffsetY(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WideRowTree t;
        QScrollBar& vertical = *t.tree.verticalScrollBar();
        QScrollBar& horizontal = *t.tree.horizontalScrollBar();
        if (c.horizontalBar) {
            t.tree.ScrollIntoView(t.Row(WideRowTree::kWide), false, false);
            QApplication::processEvents();
            ASSERT_TRUE(horizontal.isVisible());
        } else {
            ASSERT_FALSE(horizontal.isVisible());
        }
        const int64_t before = t.tree.OffsetX() + t.tree.OffsetY();
        WideRowTree::Notch(c.horizontalBar ? horizontal : vertical, -120);
        QApplication::processEvents();
        ASSERT_NE(t.tree.OffsetX() + t.tree.OffsetY(), before) << "the notch scrolled nothing";
        EXPECT_FALSE(t.tree.TreeStates().Contains(TLazyTreeState::tsThumbTracking));
        c.scroll(t);
        QApplication::processEvents();
        EXPECT_EQ(vertical.value(), -t.tree.OffsetY()) << "the thumb stays where the notch left it";
        // The horizontal bar shows exactly while the wide row is in view.
        const plat::TRect wide = t.tree.GetDisplayRect(t.Row(WideRowTree::kWide), NoColumn, false);
        const bool wideInView = wide.Bottom > 0 && wide.Top < t.tree.viewport()->height();
        EXPECT_EQ(horizontal.isVisible(), wideInView) << "offset " << t.tree.OffsetY();
    }
}
