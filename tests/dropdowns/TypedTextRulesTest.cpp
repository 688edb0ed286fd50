// What a user meets typing and pasting into the drop-down edits: keys sent as real key events to a
// shown edit, and the display-free text rules where no window is needed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <string>

#include "dropdowns/DovUzerAdevEdit.h"
#include "dropdowns/DropDownText.h"
#include "dropdowns/ExDetailDropDown.h"
#include "dropdowns/ExMultiColumnDropDown.h"
#include "tests/support/LocaleScope.h"

using namespace plat;
using namespace dropdowns;
using testing_support::LocaleScope;

namespace {

class PlainDropDown : public TExCustomDropDown {
public:
    explicit PlainDropDown(QWidget* parent) : TExCustomDropDown(parent) {}
};

struct Shown {
    QWidget window;
    PlainDropDown* edit;
    Shown() {
        edit = TExCustomDropDown::CreateDropDown<PlainDropDown>(&window);
        edit->setGeometry(10, 10, 150, 22);
        window.resize(300, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
    }
    void key(Qt::Key k) {
        QTest::keyClick(edit, k);
        QApplication::processEvents();
    }
};

struct Host final : IDropDownTextHost {
    QString clipboard;
    void TextChanged(bool) override {}
    QString ClipboardText() const override { return clipboard; }
    void SetClipboardText(const QString& Text) override { clipboard = Text; }
};

}  // namespace

// With a fixed text before the value, Backspace behind the value's first character deletes it:
// only a caret at the prefix itself is refused.
TEST(DropDownEdit, BackspaceDeletesTheFirstCharacterAfterAPrefix) {
    Shown s;
    s.edit->TextRules().Prefix = QStringLiteral("$");
    EXPECT_TRUE(s.edit->SetText(QStringLiteral("58")));
    s.key(Qt::Key_End);
    s.key(Qt::Key_Backspace);
    ASSERT_EQ(s.edit->Text().toStdString(), "5") << "the last character goes";
    s.key(Qt::Key_Backspace);
    EXPECT_EQ(s.edit->Text().toStdString(), "") << "the first value character must go as well";
    EXPECT_EQ(s.edit->TextRules().Display().toStdString(), "$") << "the prefix stays";
}

// A typed number keeps every digit typed: regrouping or reformatting must not round it through a
// floating-point value.
TEST(DropDownEdit, LongNumbersKeepTheirDigits) {
    LocaleScope scope(u'.', u',');
    struct Case {
        const char* name;
        TDropDownEditType type;
        bool paste;
        const char* input;
        const char* expected;
    } cases[] = {
        {"money typed, 16 nines", etMoney, false, "9999999999999999", "9,999,999,999,999,999"},
        {"money typed, 20 digits", etMoney, false, "12345678901234567890", "12,345,678,901,234,567,890"},
        {"float pasted, 20 digits", etFloat, true, "12345678901234567890", "12345678901234567890"},
        {"money pasted, 17 digits", etMoney, true, "12345678901234567", "12,345,678,901,234,567"},
    };
    for (const Case& c : cases) {
        Host host;
        TDropDownText t(host);
        t.SetEditType(c.type);
        EXPECT_TRUE(t.SetTextDirect(QString()));
        if (c.paste) {
            host.clipboard = QString::fromLatin1(c.input);
            t.Paste();
        } else {
            for (QChar ch : QString::fromLatin1(c.input)) t.Char(ch, false);
        }
        EXPECT_EQ(t.Display().toStdString(), std::string(c.expected)) << c.name;
    }
}

// A text typed by the user that completes from the list is a change of the user's: the edit says
// it is modified.
TEST(MultiColumnDropDown, ACompletedTypedTextIsModified) {
    QWidget window;
    auto* edit = TExCustomDropDown::CreateDropDown<TExMultiColumnDropDown>(&window);
    for (const char* t : {"Apple", "Apricot", "Banana"}) edit->Items().Add().SetText({QString::fromLatin1(t)});
    edit->EndUpdate();
    edit->setGeometry(10, 10, 150, 22);
    window.resize(300, 100);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_B);
    QApplication::processEvents();
    ASSERT_EQ(edit->Text(), QStringLiteral("banana"));
    EXPECT_TRUE(edit->GetModifiedState()) << "the typed text was reported unmodified";
    // A text typed that completes nothing is modified too: the pair shows the completion's part.
    QTest::keyClick(edit, Qt::Key_Z);
    QApplication::processEvents();
    EXPECT_TRUE(edit->GetModifiedState());
}

// The same in the detail drop-down: a typed text completed from a caption differs from the value
// the edit started with, so it is modified.
TEST(DetailDropDown, ACompletedTypedTextIsModified) {
    QWidget window;
    auto* edit = TExCustomDropDown::CreateDropDown<TExDetailDropDown>(&window);
    edit->SetEditorEnabled(true);
    for (const char* t : {"Apple", "Banana"}) edit->Items().Add().SetCaption(QString::fromLatin1(t));
    edit->setGeometry(10, 10, 150, 22);
    window.resize(300, 100);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_B);
    QApplication::processEvents();
    ASSERT_EQ(edit->Text().toLower().toStdString(), "banana");
    EXPECT_TRUE(edit->GetModifiedState()) << "the typed text was reported unmodified";
}
