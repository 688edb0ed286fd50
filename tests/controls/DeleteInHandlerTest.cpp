// A handler that frees its button with a plain delete, from inside a press, a release, a click or a
// double click: the button reads nothing of itself afterwards (AddressSanitizer watches the run).
#include "controls/ExGridButtons.h"

#include <QApplication>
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

}  // namespace
