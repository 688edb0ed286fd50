// AutoTab with keys typed faster than the picker handles them: every key of a run typed in one go
// (all of them queued before the first is handled) lands where it lands when each key is handled
// before the next is typed. Random runs of digits with arrows and Backspace among them (R, L, B),
// seeded, compared against the one-by-one typing.
#include "controls/ExDateTimePicker.h"
#include "tests/support/EventWait.h"
#include "tests/support/LocaleScope.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <random>
#include <string>

using namespace ctl;
using namespace plat;

namespace {

struct Outcome {
    double dateTime = 0;
    bool timeFocused = false;
    int field = -1;
    bool operator==(const Outcome&) const = default;
};

void settle() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

Qt::Key keyOf(char c) {
    if (c == 'R') return Qt::Key_Right;
    if (c == 'L') return Qt::Key_Left;
    if (c == 'B') return Qt::Key_Backspace;
    return Qt::Key(Qt::Key_0 + (c - '0'));
}

// A key as the window system hands it over: queued when typed, given to the widget that has the
// focus when it is handled.
class QueuedKeyEvent final : public QEvent {
public:
    static QEvent::Type type() {
        static const auto t = QEvent::Type(QEvent::registerEventType());
        return t;
    }
    QueuedKeyEvent(QEvent::Type Kind, Qt::Key Key, QString Text) : QEvent(type()), kind(Kind), key(Key), text(std::move(Text)) {}
    QEvent::Type kind;
    Qt::Key key;
    QString text;
};

class KeyQueue final : public QObject {
protected:
    bool event(QEvent* e) override {
        if (e->type() != QueuedKeyEvent::type()) return QObject::event(e);
        const auto* k = static_cast<QueuedKeyEvent*>(e);
        QWidget* to = QApplication::focusWidget();
        if (!to) return true;
        QKeyEvent key(k->kind, k->key, Qt::NoModifier, k->text);
        QApplication::sendEvent(to, &key);
        return true;
    }
};

// Types Keys into a new picker on a shown window, one at a time or all queued at once.
Outcome typeInto(const QString& Format, const std::string& Keys, bool AllAtOnce) {
    QWidget top;
    auto* p = new TExDateTimePicker(&top);
    p->setGeometry(10, 10, 260, 24);
    top.show();
    top.activateWindow();
    if (!testing_support::waitForWindowActive(&top)) return {};
    p->SetFormat(Format);
    p->SetAutoTab(true);
    p->SetDateTime(EncodeDate(2024, 1, 20) + EncodeTime(10, 0, 0, 0));
    p->setFocus();
    p->SelectField(0);
    settle();
    KeyQueue queue;
    for (char c : Keys) {
        const Qt::Key k = keyOf(c);
        const QString text = (c >= '0' && c <= '9') ? QString(QChar::fromLatin1(c)) : (c == 'B' ? QString(QChar(8)) : QString());
        if (AllAtOnce) {
            QCoreApplication::postEvent(&queue, new QueuedKeyEvent(QEvent::KeyPress, k, text));
            QCoreApplication::postEvent(&queue, new QueuedKeyEvent(QEvent::KeyRelease, k, text));
        } else {
            QTest::keyClick(QApplication::focusWidget(), k, Qt::NoModifier);
            settle();
        }
    }
    settle();
    Outcome o;
    o.dateTime = p->DateTime();
    o.timeFocused = p->TimePicker() && p->TimePicker()->hasFocus();
    o.field = o.timeFocused ? p->TimePicker()->FieldIndex() : p->FieldIndex();
    return o;
}

TEST(DateTimePickerTypedAhead, AWholeRunTypedAtOnceEndsAsTypedKeyByKey) {
    testing_support::LocaleScope scope;
    const QString formats[] = {QStringLiteral("dd/MM/yyyy"), QStringLiteral("MM/dd/yyyy"), QStringLiteral("yyyy/MM/dd")};
    std::mt19937 rng(3143);
    std::uniform_int_distribution<int> digit(0, 9), length(1, 14);
    for (int run = 0; run < 80; ++run) {
        const QString& format = formats[run % 3];
        std::string keys;
        const int n = length(rng);
        for (int i = 0; i < n; ++i) { const int d = digit(rng); keys += (rng() % 4 == 0) ? "RLBR"[d % 4] : char('0' + d); }
        const Outcome oneByOne = typeInto(format, keys, false);
        const Outcome atOnce = typeInto(format, keys, true);
        EXPECT_EQ(atOnce.dateTime, oneByOne.dateTime) << "seed 3143, run " << run << ", format " << format.toStdString()
                                                      << ", keys " << keys;
        EXPECT_EQ(atOnce.timeFocused, oneByOne.timeFocused) << "run " << run << ", keys " << keys;
        EXPECT_EQ(atOnce.field, oneByOne.field) << "run " << run << ", keys " << keys;
    }
}

}  // namespace
