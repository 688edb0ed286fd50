// An edit with a button and AutoSelect on selects its whole text whenever it takes the focus other
// than by a press of the mouse on the edit itself: tabbed into, or given the focus by its own
// button's click (the button hands the focus to the edit once the mouse is released). A press on
// the text places the caret instead.
#include "controls/SGEdit.h"
#include "tests/support/EventWait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <functional>

using namespace ctl;
using namespace plat;

TEST(EditBtnAutoSelect, TheTextIsSelectedWhenTheFocusComesOtherThanByAPressOnTheText) {
    const struct {
        const char* name;
        std::function<void(TSgEditBtn*)> enter;
        bool selected;
    } roads[] = {
        {"by Tab", [](TSgEditBtn* e) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); (void)e; }, true},
        {"by its button's click",
         [](TSgEditBtn* e) { QTest::mouseClick(e->Button()->Button(), Qt::LeftButton, {}, QPoint(5, 5)); }, true},
        {"by a press on the text", [](TSgEditBtn* e) { QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(8, 10)); },
         false},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        QWidget top;
        auto* other = new QWidget(&top);
        other->setFocusPolicy(Qt::StrongFocus);
        other->setGeometry(0, 30, 50, 20);
        auto* e = new TSgEditBtn(&top);
        e->setGeometry(0, 0, 160, 24);
        QWidget::setTabOrder(other, e);
        e->SetText(QStringLiteral("12345"));
        ASSERT_TRUE(e->AutoSelect());
        top.show();
        top.activateWindow();
        ASSERT_TRUE(testing_support::waitForWindowActive(&top));
        other->setFocus();
        ASSERT_TRUE(other->hasFocus());
        e->Select(0, 0);
        road.enter(e);
        ASSERT_TRUE(e->hasFocus());
        EXPECT_EQ(e->SelLength(), road.selected ? 5 : 0);
    }
}
