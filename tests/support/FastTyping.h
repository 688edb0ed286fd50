#pragma once
// Typing faster than the program reads: every key (press and release) is posted to the window
// before any is processed, as a window system queues keys typed in a burst. The window hands each
// to the widget that has the focus when it is read, so a key lands where the focus is by then.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>
#include <QWindow>

#include <vector>

namespace testing_support {

struct TypedKey {
    int key;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    QString text;
};

// A character key: its Qt key and its text.
inline TypedKey charKey(QChar c) {
    const int key = c.isLetter() ? int(c.toUpper().unicode()) : int(c.unicode());
    return {key, Qt::NoModifier, QString(c)};
}

inline TypedKey namedKey(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QString text;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) text = QStringLiteral("\r");
    else if (key == Qt::Key_Tab) text = QStringLiteral("\t");
    else if (key == Qt::Key_Escape) text = QString(QChar(27));
    else if (key == Qt::Key_Backtab) text = QStringLiteral("\t");
    return {key, mods, text};
}

// "abc" as character keys; the rest are added with namedKey.
inline std::vector<TypedKey> charKeys(const QString& s) {
    std::vector<TypedKey> out;
    for (QChar c : s) out.push_back(charKey(c));
    return out;
}

// Posts the keys to the window of `top` (shown), all before any is read; the caller then lets the
// event loop read them (QCoreApplication::sendPostedEvents or processEvents).
inline void postTyping(QWidget* top, const std::vector<TypedKey>& keys) {
    QWindow* w = top->window()->windowHandle();
    for (const TypedKey& k : keys) {
        QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, k.key, k.mods, k.text));
        QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, k.key, k.mods, k.text));
    }
}

}  // namespace testing_support
