// Faults found by reading, held by tests that fail until they are mended (disabled meanwhile).
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <functional>

#include "treeview/LazyTrees.h"

using enum TLTHeaderOption;

// The header asks whether a column border may be dragged; the search ends once the answer changed
// the columns, but it tells a change only by the columns' order and number. A handler that hides
// the asked column (or narrows it) leaves both as they were: the search goes on and a press begins
// a width drag on the column it just hid, a border no longer under the mouse.
TEST(ReaderFaultsR10, DISABLED_ASplitterQuestionWhoseHandlerHidesTheColumnBeginsNoDragOnIt) {
    const struct {
        const char* name;
        std::function<void(TLazyTreeColumn&)> change;
    } cases[] = {
        {"the asked column hidden", [](TLazyTreeColumn& c) { c.SetOptions(c.Options() - TLTColumnOption::coVisible); }},
        {"the asked column narrowed", [](TLazyTreeColumn& c) { c.SetWidth(20); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* tree = new TLazyStringTree;
        tree->show();
        tree->resize(400, 200);
        for (int i = 0; i < 3; ++i) tree->Header().Columns().Add()->SetWidth(100);
        tree->Header().SetHeight(20);
        tree->Header().SetOptions(tree->Header().Options() + hoVisible + hoColumnResize);
        QApplication::processEvents();
        int calls = 0;
        TColumnIndex changed = NoColumn;
        tree->Header().OnCanSplitterResizeColumn = [&](TLTHeader* h, QPoint, TColumnIndex asked, bool& allowed) {
            allowed = true;
            if (calls++ == 0) {
                changed = asked;
                c.change(h->Columns()[asked]);
            }
        };
        QPointer<QWidget> bar(tree->HeaderBar());
        ASSERT_TRUE(bar);
        const QPoint at(99, 5);  // the first column's right border
        QMouseEvent press(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(bar, &press);
        ASSERT_EQ(calls, 1);
        ASSERT_EQ(changed, 0);
        const bool tracking = tree->Header().States().Contains(THeaderState::hsColumnWidthTrackPending);
        EXPECT_FALSE(tracking && tree->Header().Columns().TrackIndex() == changed)
            << "a width drag begins on the column the answer changed";
        QMouseEvent up(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(bar, &up);
        delete tree;
    }
}
