// A row's height set with the mouse (its border dragged, or a double click on the border giving it
// the default height back) stops the cache build, wants the cache anew and asks for the build again.
// Each step sends a state notice, the program's code, which may delete the row whose height changes
// or free the tree (closing the window that holds it). The gesture then ends without the row, or
// without touching the freed tree.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <string>

#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesCheck.h"

using enum TLazyTreeState;

namespace {

enum class Gesture { Drag, DoubleClick };
enum class Action { DeleteRow, FreeTree };

struct Notice {
    const char* name;
    TLazyTreeState state;
    bool entered;
};

const Notice kNotices[] = {
    {"the build stopped", tsStopValidation, true},
    {"the cache wanted", tsValidationNeeded, true},
    {"the build asked for", tsStopValidation, false},
};

// More rows than one stretch of the position cache, so that the height change asks the worker for
// the build again; the first column is fixed, so its row borders may be dragged.
constexpr uint32_t kRows = 2500;
constexpr int kRow = 18;

TLazyStringTree* NewTree() {
    auto* t = new TLazyStringTree();
    t->resize(300, 200);
    TLazyTreeColumns& columns = t->Header().Columns();
    columns.Add()->SetWidth(100);
    columns.Add()->SetWidth(100);
    columns[0].SetOptions(columns[0].Options() + TLTColumnOption::coFixed);
    t->TreeOptions().SetMiscOptions(t->TreeOptions().MiscOptions() + TLTMiscOption::toNodeHeightResize +
                                    TLTMiscOption::toNodeHeightDblClickResize);
    t->SetRootNodeCount(kRows);
    t->show();
    QApplication::processEvents();
    // The first paint stopped the build while it initialised the rows it shows: it is asked for again.
    EXPECT_TRUE(t->InvalidateCache());
    t->RequestCacheValidation();
    return t;
}

void Send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

bool CacheInUse(TLazyStringTree* t) {
    return QTest::qWaitFor([&] { return t->TreeStates().Contains(tsUseCache); }, 5000);
}

}  // namespace

TEST(RowHeightGestures, TheHeightsNoticesMayDeleteTheRowOrFreeTheTree) {
    for (const Gesture gesture : {Gesture::Drag, Gesture::DoubleClick})
        for (const Action action : {Action::DeleteRow, Action::FreeTree})
            for (const Notice& notice : kNotices) {
                SCOPED_TRACE(std::string(gesture == Gesture::Drag ? "drag, " : "double click, ") +
                             (action == Action::DeleteRow ? "row deleted when " : "tree freed when ") + notice.name);
                QPointer<TLazyStringTree> t = NewTree();
                PLazyNode row = t->GetFirst();
                // The double click resets a row made taller before; its border is 2 pixels above its bottom.
                if (gesture == Gesture::DoubleClick) t->SetNodeHeight(row, 40);
                const int border = gesture == Gesture::Drag ? kRow - 2 : 38;
                ASSERT_TRUE(CacheInUse(t));
                QWidget* viewport = t->viewport();
                int runs = 0;
                const auto arm = [&] {
                    t->OnStateChange = [&](TLazyTreeCore* s, TLazyTreeStates enter, TLazyTreeStates leave) {
                        if (runs > 0 || !(notice.entered ? enter : leave).Contains(notice.state)) return;
                        ++runs;
                        if (action == Action::DeleteRow)
                            s->DeleteNode(row);
                        else
                            delete t.data();
                    };
                };
                if (gesture == Gesture::Drag) {
                    Send(viewport, QEvent::MouseButtonPress, QPoint(50, border), Qt::LeftButton, Qt::LeftButton);
                    ASSERT_TRUE(t->TreeStates().Contains(tsNodeHeightTrackPending));
                    arm();
                    Send(viewport, QEvent::MouseMove, QPoint(50, 40), Qt::NoButton, Qt::LeftButton);
                    if (t) Send(viewport, QEvent::MouseButtonRelease, QPoint(50, 40), Qt::LeftButton, Qt::NoButton);
                } else {
                    arm();
                    Send(viewport, QEvent::MouseButtonDblClick, QPoint(50, border), Qt::LeftButton, Qt::LeftButton);
                    if (t) Send(viewport, QEvent::MouseButtonRelease, QPoint(50, border), Qt::LeftButton, Qt::NoButton);
                }
                EXPECT_EQ(runs, 1);
                if (action == Action::FreeTree) {
                    EXPECT_TRUE(t.isNull());
                    continue;
                }
                ASSERT_FALSE(t.isNull());
                t->OnStateChange = nullptr;
                EXPECT_EQ(t->RootNodeCount(), kRows - 1);
                EXPECT_FALSE(t->TreeStates().Contains(tsNodeHeightTracking));
                EXPECT_EQ(CheckTreeInvariants(*t), "");
                // The rows found at a position are the 2499 left, each of the default height.
                int top = -1;
                EXPECT_EQ(t->GetNodeAt(0, int(kRows - 2) * kRow + 5, false, top), t->GetLast());
                EXPECT_EQ(top, int(kRows - 2) * kRow);
                // The new first row's border is dragged as before.
                PLazyNode first = t->GetFirst();
                Send(viewport, QEvent::MouseButtonPress, QPoint(50, kRow - 2), Qt::LeftButton, Qt::LeftButton);
                Send(viewport, QEvent::MouseMove, QPoint(50, 30), Qt::NoButton, Qt::LeftButton);
                Send(viewport, QEvent::MouseButtonRelease, QPoint(50, 30), Qt::LeftButton, Qt::NoButton);
                EXPECT_EQ(t->NodeHeight(first), 30u);
                delete t.data();
            }
}

// The row whose border is being dragged goes (the program deletes it, or clears the tree): the drag
// ends with it, and the state handler told of that end may free the tree. The deletion then ends
// without touching the freed tree.
TEST(RowHeightGestures, TheDraggedRowGoingEndsTheDragWhoseHandlerMayFreeTheTree) {
    for (const bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "the tree cleared" : "the row deleted");
        QPointer<TLazyStringTree> t = NewTree();
        QWidget* viewport = t->viewport();
        Send(viewport, QEvent::MouseButtonPress, QPoint(50, kRow - 2), Qt::LeftButton, Qt::LeftButton);
        Send(viewport, QEvent::MouseMove, QPoint(50, 30), Qt::NoButton, Qt::LeftButton);
        ASSERT_TRUE(t->TreeStates().Contains(tsNodeHeightTracking));
        int runs = 0;
        t->OnStateChange = [&](TLazyTreeCore*, TLazyTreeStates, TLazyTreeStates leave) {
            if (runs > 0 || !leave.Contains(tsNodeHeightTracking)) return;
            ++runs;
            delete t.data();
        };
        if (clear)
            t->Clear();
        else
            t->DeleteNode(t->GetFirst());
        EXPECT_EQ(runs, 1);
        EXPECT_TRUE(t.isNull());
        delete t.data();
    }
}
