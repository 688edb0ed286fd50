// A left-button mouse event sent to a widget that may be gone, and the events it posts handled.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace matrix {

inline void sendMouse(const QPointer<QWidget>& w, QEvent::Type type, QPoint p) {
    if (!w) return;
    const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove
                                      ? Qt::MouseButtons(Qt::NoButton)
                                      : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent ev(type, p, w->mapToGlobal(p), b, held, Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
    QApplication::sendPostedEvents();
}

}  // namespace matrix
