#pragma once
// A key pressed and released on a widget, as the window system delivers it; the release is not sent
// once a handler the press reached freed the widget.
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace testing_support {

inline void sendKey(QWidget* to, Qt::Key key, const QString& text) {
    const QPointer<QWidget> target(to);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    if (!target) return;
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

}  // namespace testing_support
