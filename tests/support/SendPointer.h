#pragma once
// The pointer's enter and leave events sent to a widget by the test itself, as Qt sends them from a
// mouse move or from a show or hide under the pointer. They are Qt's own steps: a control's notices
// of them (its hot look, OnMouseEnter, OnMouseLeave) wait until the code that sent them is done. For
// the test's own send that is once the send has returned: the helpers tell them then, as the event
// loop would.
#include "platform/FocusNotices.h"

#include <QApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QWidget>

namespace testing_support {

inline void sendEnter(QWidget* to, QPointF at = QPointF(5, 5)) {
    QEnterEvent enter(at, at, to->mapToGlobal(at));
    QApplication::sendEvent(to, &enter);
    (void)plat::focusNotices::TellWaiting();
}

inline void sendLeave(QWidget* to) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(to, &leave);
    (void)plat::focusNotices::TellWaiting();
}

}  // namespace testing_support
