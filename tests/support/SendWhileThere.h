#pragma once
// Events sent one by one to a widget a handler may free: each is sent only while the widget is there, so
// the one that freed it is the last.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <vector>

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

// A key typed with Ctrl and/or Shift held, event by event as QTest::keyClick types it (the modifiers'
// presses, the key's press and release, the modifiers' releases): a handler of the Ctrl key's own
// press may already free the widget, and what follows is then not sent.
inline void keyClickWhileThere(const QPointer<QWidget>& w, Qt::Key key, Qt::KeyboardModifiers mods) {
    Q_ASSERT(!(mods & ~(Qt::ShiftModifier | Qt::ControlModifier)));
    struct Step {
        bool press;
        int code;
        Qt::KeyboardModifiers held;
    };
    const bool shift = mods & Qt::ShiftModifier, ctrl = mods & Qt::ControlModifier;
    const char ascii = QTest::keyToAscii(key);
    const QString text = ascii ? QString(QChar::fromLatin1(ascii)) : QString();
    std::vector<Step> steps;
    if (shift) steps.push_back({true, Qt::Key_Shift, Qt::NoModifier});
    if (ctrl) steps.push_back({true, Qt::Key_Control, mods & Qt::ShiftModifier});
    steps.push_back({true, key, mods});
    steps.push_back({false, key, mods});
    if (ctrl) steps.push_back({false, Qt::Key_Control, mods});
    if (shift) steps.push_back({false, Qt::Key_Shift, Qt::ShiftModifier});
    for (const Step& s : steps) {
        if (!w) return;
        QTest::simulateEvent(w.data(), s.press, s.code, s.held, s.code == key ? text : QString(), false);
    }
}

}  // namespace testing_support
