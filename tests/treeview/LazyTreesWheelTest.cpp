// The mouse wheel over a tree with columns: sideways it moves by the header's scroll width (the
// average width of the scrolling columns) a line, and a sideways tilt of the wheel never moves the
// rows up or down.
#include <gtest/gtest.h>

#include <utility>

#include <QApplication>
#include <QTimer>
#include <QWheelEvent>

#include "treeview/LazyTrees.h"

using enum TLTHeaderOption;

namespace {

// 100 rows and three columns 300 wide in a 200 x 100 client area: both ways scroll.
struct WheelTree {
    TLazyStringTree tree;
    WheelTree() {
        tree.SetNodeDataSize(4);
        for (int i = 0; i < 3; ++i) tree.Header().Columns().Add()->SetWidth(300);
        tree.Header().SetOptions(tree.Header().Options() + hoVisible);
        tree.SetRootNodeCount(100);
        tree.show();
        tree.resize(200 + tree.width() - tree.viewport()->width(), 100 + tree.height() - tree.viewport()->height());
        QApplication::processEvents();
    }
    void Wheel(QPoint angle, Qt::KeyboardModifiers modifiers) {
        const QPointF at(50, 50);
        QWheelEvent e(at, tree.viewport()->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
        QApplication::sendEvent(tree.viewport(), &e);
    }
};

}  // namespace

TEST(LazyTreesWheel, ShiftWheelMovesByTheColumnsScrollWidthALine) {
    WheelTree t;
    QApplication::setWheelScrollLines(1);
    ASSERT_EQ(t.tree.Header().Columns().GetScrollWidth(), 300);
    ASSERT_LT(t.tree.viewport()->width() + 300, int(t.tree.RangeX()));
    t.Wheel(QPoint(0, -120), Qt::ShiftModifier);
    EXPECT_EQ(t.tree.OffsetX(), -300);
    EXPECT_EQ(t.tree.OffsetY(), 0);
    QApplication::setWheelScrollLines(3);
}

TEST(LazyTreesWheel, ASidewaysTiltDoesNotScrollTheRows) {
    WheelTree t;
    QApplication::setWheelScrollLines(3);
    // Tilted right (a touch pad's sideways swipe arrives the same way): a column's width a line.
    t.Wheel(QPoint(-120, 0), Qt::NoModifier);
    EXPECT_EQ(t.tree.OffsetY(), 0);
    EXPECT_EQ(t.tree.OffsetX(), -700);  // three lines of 300 stop at the end of the 900 wide range
    // Tilted left: back the other way.
    t.Wheel(QPoint(40, 0), Qt::NoModifier);
    EXPECT_EQ(t.tree.OffsetY(), 0);
    EXPECT_EQ(t.tree.OffsetX(), -400);
}

// A fine wheel or a touch pad sends a notch in pieces: each moves its share, and what a piece moves
// short of a whole pixel goes with the next, so the pieces of a notch move as far as the notch, down,
// a page, sideways and with Shift.
TEST(LazyTreesWheel, ANotchInPiecesMovesAsFarAsTheWholeNotch) {
    struct Case {
        const char* name;
        QPoint notch;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"lines", QPoint(0, -120), Qt::NoModifier},
        {"a page", QPoint(0, -120), Qt::ControlModifier},
        {"sideways", QPoint(-120, 0), Qt::NoModifier},
        {"Shift", QPoint(0, -120), Qt::ShiftModifier},
    };
    QApplication::setWheelScrollLines(1);
    for (const Case& c : cases) {
        WheelTree whole;
        whole.Wheel(c.notch, c.modifiers);
        const std::pair<int64_t, int64_t> moved{whole.tree.OffsetX(), whole.tree.OffsetY()};
        ASSERT_TRUE(moved.first != 0 || moved.second != 0) << c.name;
        for (const int piece : {60, 40, 24, 15, 8, 1}) {
            SCOPED_TRACE(testing::Message() << c.name << ", pieces of " << piece);
            WheelTree t;
            for (int sent = 0; sent < 120; sent += piece) t.Wheel(c.notch * piece / 120, c.modifiers);
            EXPECT_EQ(std::make_pair(t.tree.OffsetX(), t.tree.OffsetY()), moved);
        }
    }
    QApplication::setWheelScrollLines(3);
}

// By hand (or under a test display driven by a script): a tree with columns wider than its window,
// for the wheel with and without Shift and tilted sideways. Prints the offsets after every wheel.
TEST(LazyTreesWheel, Look) {
    const int seconds = qEnvironmentVariableIntValue("TREE_WHEEL_LOOK_SECONDS");
    if (seconds <= 0) GTEST_SKIP() << "set TREE_WHEEL_LOOK_SECONDS to try the wheel by hand";
    TLazyStringTree tree;
    tree.setWindowTitle(QStringLiteral("Tree wheel"));
    tree.SetNodeDataSize(4);
    for (int i = 0; i < 6; ++i) tree.Header().Columns().Add()->SetText(QStringLiteral("Column %1").arg(i));
    for (int i = 0; i < 6; ++i) tree.Header().Columns()[i].SetWidth(160);
    tree.Header().SetOptions(tree.Header().Options() + hoVisible);
    tree.OnGetText = [](TCustomLazyStringTree*, PLazyNode n, TColumnIndex c, TVSTTextType, QString& s) {
        s = QStringLiteral("row %1 col %2").arg(n->Index).arg(c);
    };
    tree.SetRootNodeCount(200);
    tree.OnScroll = [&](TBaseLazyTree*, int64_t, int64_t) {
        qInfo("offset x %lld y %lld", static_cast<long long>(tree.OffsetX()), static_cast<long long>(tree.OffsetY()));
    };
    tree.move(0, 0);
    tree.resize(400, 300);
    tree.show();
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    QApplication::exec();
}
