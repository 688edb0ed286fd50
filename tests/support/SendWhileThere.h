#pragma once
// Events sent one by one to a widget a handler may free: each is sent only while the widget is there, so
// the one that freed it is the last.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

namespace testing_support {

// A left-button press, release or double click at `at`.
inline void mouseWhileThere(const QPointer<QWidget>& w, QEvent::Type type, QPoint at) {
    if (!w) return;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A key's press and, if the widget is still there, its release.
inline void keyWhileThere(const QPointer<QWidget>& w, int k) {
    if (!w) return;
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    if (!w) return;
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

}  // namespace testing_support
