// Keys typed faster than the drop-downs handle them: queued as key events before the first runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <string>

#include "dropdowns/ExCalculatorDropdown.h"
#include "dropdowns/ExMultiColumnDropDown.h"
#include "tests/support/LocaleScope.h"

using namespace plat;
using namespace dropdowns;

namespace {

struct Multi {
    QWidget window;
    TExMultiColumnDropDown* edit;
    Multi() {
        edit = TExCustomDropDown::CreateDropDown<TExMultiColumnDropDown>(&window);
        for (const char* t : {"Apple", "Apricot", "Banana"}) edit->Items().Add().SetText({QString::fromLatin1(t)});
        edit->EndUpdate();
        edit->setGeometry(10, 10, 150, 22);
        window.resize(300, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
    }
    std::string text() const { return edit->Text().toStdString(); }
};

}  // namespace

namespace {
void post(QWidget* to, Qt::Key key, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, mods, text));
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, mods, text));
}
}  // namespace

// Keys typed faster than the pop-up opens: all of them are queued for the edit before the first
// is handled. They act where the open pop-up takes its keys, in order.
TEST(QueuedKeysDropDown, MultiColumnKeysQueuedAcrossTheOpeningActInOrder) {
    Multi m;
    post(m.edit, Qt::Key_A, QStringLiteral("a"));
    post(m.edit, Qt::Key_P, QStringLiteral("p"));
    post(m.edit, Qt::Key_Down, QString(), Qt::AltModifier);
    post(m.edit, Qt::Key_Down);
    post(m.edit, Qt::Key_Return, QStringLiteral("\r"));
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_FALSE(m.edit->DroppedDown()) << "Enter closes the pop-up";
    EXPECT_EQ(m.edit->ItemIndex(), 1) << "Down moved from Apple to Apricot";
    EXPECT_EQ(m.text(), "Apricot");
}

// A sum typed faster than the keypad opens: the digits and operators reach the calculator in
// order, whether the keypad is already up or not, and Enter takes the result.
TEST(QueuedKeysDropDown, CalculatorSumTypedAcrossTheOpening) {
    testing_support::LocaleScope locale(u'.', u',');
    QWidget window;
    auto* edit = TExCustomDropDown::CreateDropDown<TExCalculatorDropdown>(&window);
    edit->setGeometry(10, 10, 150, 22);
    window.resize(300, 100);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    post(edit, Qt::Key_5, QStringLiteral("5"));
    post(edit, Qt::Key_Down, QString(), Qt::AltModifier);
    post(edit, Qt::Key_Plus, QStringLiteral("+"));
    post(edit, Qt::Key_3, QStringLiteral("3"));
    post(edit, Qt::Key_Return, QStringLiteral("\r"));
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_FALSE(edit->DroppedDown());
    EXPECT_EQ(edit->Text().toStdString(), "8.00");
    delete edit;
}

#include <QLineEdit>

// Enter acting as Tab moves the focus one control on, and keys typed right after it land there.
TEST(QueuedKeysDropDown, EnterAsTabMovesOnOnceAndTheNextKeysFollow) {
    QWidget window;
    auto* edit = TExCustomDropDown::CreateDropDown<TExCalculatorDropdown>(&window);
    edit->TextRules().ReturnIsTab = true;
    edit->setGeometry(10, 10, 150, 22);
    auto* first = new QLineEdit(&window);
    first->setGeometry(10, 40, 150, 22);
    auto* second = new QLineEdit(&window);
    second->setGeometry(10, 70, 150, 22);
    window.resize(300, 120);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    post(edit, Qt::Key_Return, QStringLiteral("\r"));
    post(edit, Qt::Key_X, QStringLiteral("x"));
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), first);
    EXPECT_EQ(first->text().toStdString(), "x") << "the key typed after Enter";
    delete edit;
}
