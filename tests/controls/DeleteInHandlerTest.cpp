// A handler that frees its button with a plain delete, from inside a press, a release, a click or a
// double click: the button reads nothing of itself afterwards (AddressSanitizer watches the run).
#include "controls/ExGridButtons.h"
#include "controls/SgDateTimePicker.h"
#include "controls/sgspin.h"
#include "platform/FocusNotices.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>
#include <cctype>
#include <functional>
#include <string>

namespace {

void send(const QPointer<QWidget>& w, QEvent::Type type) {
    if (!w) return;
    const QPoint p(5, 5);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent ev(type, p, w->mapToGlobal(p), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}

struct Case {
    const char* name;
    TExGridButtonStyle style;
    std::function<void(TExGridButton&, std::function<void()>)> arm;
};

const Case kCases[] = {
    {"PlainMouseDown", tasButton, [](TExGridButton& b, auto kill) { b.OnMouseDown = [kill](auto&&...) { kill(); }; }},
    {"PlainMouseUp", tasButton, [](TExGridButton& b, auto kill) { b.OnMouseUp = [kill](auto&&...) { kill(); }; }},
    {"PlainClick", tasButton, [](TExGridButton& b, auto kill) { b.OnClick = [kill](auto&&...) { kill(); }; }},
    {"CheckDblClick", tasCheck, [](TExGridButton& b, auto kill) { b.OnDblClick = [kill](auto&&...) { kill(); }; }},
    {"CheckMouseDown", tasCheck, [](TExGridButton& b, auto kill) { b.OnMouseDown = [kill](auto&&...) { kill(); }; }},
    {"CheckMouseUp", tasCheck, [](TExGridButton& b, auto kill) { b.OnMouseUp = [kill](auto&&...) { kill(); }; }},
    {"CheckClick", tasCheck, [](TExGridButton& b, auto kill) { b.OnClick = [kill](auto&&...) { kill(); }; }},
};

class ButtonDeleteInHandler : public testing::TestWithParam<Case> {};

TEST_P(ButtonDeleteInHandler, PlainDeleteEndsTheEventQuietly) {
    const Case& c = GetParam();
    QWidget form;
    auto* raw = new TExGridButton(&form);
    raw->setGeometry(0, 0, 60, 24);
    raw->SetStyle(c.style);
    QPointer<QWidget> b(raw);
    int runs = 0;
    c.arm(*raw, [&] {
        if (runs++ == 0) delete raw;
    });
    send(b, QEvent::MouseButtonPress);
    send(b, QEvent::MouseButtonRelease);
    send(b, QEvent::MouseButtonDblClick);
    send(b, QEvent::MouseButtonRelease);
    EXPECT_EQ(runs, 1) << "the handler did not run";
    EXPECT_TRUE(b.isNull());
}

INSTANTIATE_TEST_SUITE_P(Events, ButtonDeleteInHandler, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Steps a control runs as the focus leaves it, whose change notice reaches the program: the spin
// edit's clamp of a value beyond its limits and the date picker's commit of a field typed in part.
// Run inside Qt's focus change, a handler that freed the window left Qt with a freed widget; they
// now run once the focus change is over, whether a click or the program's setFocus moved it.
TEST(FocusLossDeleteInHandler, AChangeHandlerMayFreeTheWindow) {
    struct Control {
        const char* name;
        // Makes the control on the form with its value left pending, focused; arms the handler.
        std::function<QWidget*(QWidget* form)> make;
        std::function<void(QWidget*, std::function<void()>)> arm;
    };
    const Control controls[] = {
        {"SpinClamp",
         [](QWidget* form) -> QWidget* {
             auto* e = new ctl::TSgSpinEdit(form);
             e->MinValue = 0;
             e->MaxValue = 10;
             e->SetText(QStringLiteral("99"));
             return e;
         },
         [](QWidget* w, std::function<void()> free) {
             static_cast<ctl::TSgSpinEdit*>(w)->OnChange = [free](QObject*) { free(); };
         }},
        {"DatePickerCommit",
         [](QWidget* form) -> QWidget* {
             auto* p = new ctl::TSgDateTimePicker(form);
             p->SetFormat(QStringLiteral("dd.MM.yyyy"));
             p->SetDate(QDate(2024, 3, 15));
             return p;
         },
         [](QWidget* w, std::function<void()> free) {
             static_cast<ctl::TSgDateTimePicker*>(w)->OnChange = [free](QObject*) { free(); };
         }},
    };
    struct Road {
        const char* name;
        std::function<void(QWidget* to)> move;
    };
    const Road roads[] = {
        // The release goes only where the press left a widget.
        {"Click",
         [](QWidget* to) {
             const QPointer<QWidget> target(to);
             QTest::mousePress(target, Qt::LeftButton, {}, QPoint(5, 5));
             if (target) QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(5, 5));
         }},
        {"SetFocusInEvent",
         [](QWidget* to) {
             QMetaObject::invokeMethod(qApp, [to] { to->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
             QApplication::sendPostedEvents(qApp, QEvent::MetaCall);
         }},
    };
    for (const Control& c : controls)
        for (const Road& road : roads) {
            SCOPED_TRACE(testing::Message() << c.name << " by " << road.name);
            QPointer<QWidget> form = new QWidget;
            form->setGeometry(0, 0, 300, 100);
            QWidget* control = c.make(form);
            control->setGeometry(10, 10, 120, 24);
            auto* other = new QLineEdit(form);
            other->setGeometry(150, 10, 120, 24);
            form->show();
            ASSERT_TRUE(testing_support::waitForWindowExposed(form));
            QApplication::setActiveWindow(form);
            control->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(plat::focusNotices::TellWaiting());
            QApplication::processEvents();
            // The date's day typed in part: one digit of two.
            if (dynamic_cast<ctl::TSgDateTimePicker*>(control)) QTest::keyClick(control, Qt::Key_2);
            int told = 0;
            c.arm(control, [&] {
                if (told++ == 0) delete form.data();
            });
            road.move(other);
            QApplication::processEvents();
            EXPECT_EQ(told, 1);
            EXPECT_TRUE(form.isNull());
            delete form.data();
        }
}

}  // namespace
