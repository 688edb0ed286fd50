// The clipboard keys of the drop-down edits: Ctrl+C, Ctrl+X, Ctrl+V and their older forms
// Ctrl+Insert, Shift+Delete, Shift+Insert copy, cut and paste, asking the application's handlers
// first, in a text edit and in the calculator, closed and with its keypad open. The keypad keeps
// every character that is no number out of the display; copy, cut and paste are no characters
// typed into it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QWidget>

#include "dropdowns/DovUzerAdevEdit.h"
#include "dropdowns/DovUzerAdevForm.h"
#include "dropdowns/ExCalculatorDropdown.h"
#include "tests/support/TestSupport.h"

using namespace dropdowns;

namespace {

enum class Asked { Copy, Cut, Paste };

struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    Asked asked;
};

const KeyCase kKeys[] = {
    {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, Asked::Copy},
    {"Ctrl+X", Qt::Key_X, Qt::ControlModifier, Asked::Cut},
    {"Ctrl+V", Qt::Key_V, Qt::ControlModifier, Asked::Paste},
    {"Ctrl+Insert", Qt::Key_Insert, Qt::ControlModifier, Asked::Copy},
    {"Shift+Delete", Qt::Key_Delete, Qt::ShiftModifier, Asked::Cut},
    {"Shift+Insert", Qt::Key_Insert, Qt::ShiftModifier, Asked::Paste},
};

// A drop-down edit of plain text.
class TTextDropDown final : public TExCustomDropDown {
public:
    explicit TTextDropDown(QWidget* parent) : TExCustomDropDown(parent) {}
};

template <typename Edit>
struct Fixture {
    QWidget window;
    Edit* edit;
    testing_support::RecordingDialogs dialogs;
    QStringList asked;
    Fixture() {
        edit = TExCustomDropDown::CreateDropDown<Edit>(&window);
        edit->move(10, 10);
        window.resize(300, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        edit->OnClipboardCopy = [this](QObject*, const QString& v, bool&) { asked << "copy " + v; };
        edit->OnClipboardCut = [this](QObject*, const QString& v, bool&) { asked << "cut " + v; };
        edit->OnClipboardPaste = [this](QObject*, const QString& v, bool&) { asked << "paste " + v; };
    }
    ~Fixture() { delete edit; }
};

// The key on a text edit holding "12" (no pop-up to open): what was asked, the clipboard, the text.
TEST(DropDownClipboardKeys, ReachTheClipboardInATextEdit) {
    for (const KeyCase& k : kKeys) {
        Fixture<TTextDropDown> f;
        ASSERT_TRUE(f.edit->SetText(QStringLiteral("12")));
        QApplication::clipboard()->setText(QStringLiteral("7"));
        f.edit->SelectAll();
        QTest::keyClick(f.edit, k.key, k.mods);
        ASSERT_TRUE(f.dialogs.errors().isEmpty()) << k.name << ": " << f.dialogs.errors().join(u'|').toStdString();
        const std::string clip = QApplication::clipboard()->text().toStdString(), text = f.edit->Text().toStdString();
        switch (k.asked) {
            case Asked::Copy:
                EXPECT_EQ(f.asked.join(u'|').toStdString(), "copy 12") << k.name;
                EXPECT_EQ(clip, "12") << k.name;
                EXPECT_EQ(text, "12") << k.name;
                break;
            case Asked::Cut:
                EXPECT_EQ(f.asked.join(u'|').toStdString(), "cut 12") << k.name;
                EXPECT_EQ(clip, "12") << k.name;
                EXPECT_EQ(text, "") << k.name;
                break;
            case Asked::Paste:
                EXPECT_EQ(f.asked.join(u'|').toStdString(), "paste 7") << k.name;
                EXPECT_EQ(text, "7") << k.name;
                break;
        }
    }
}

TEST(DropDownClipboardKeys, ReachTheClipboardInTheCalculatorClosedAndOpen) {
    for (const bool open : {false, true}) {
        for (const KeyCase& k : kKeys) {
            const std::string where = std::string(k.name) + (open ? " on the open keypad" : " on the closed edit");
            Fixture<TExCalculatorDropdown> f;
            ASSERT_TRUE(f.edit->SetText(QStringLiteral("12")));
            QApplication::clipboard()->setText(QStringLiteral("7"));
            if (open) {
                f.edit->ShowDropDown();
                ASSERT_TRUE(f.edit->DroppedDown()) << where;
            }
            f.edit->SelectAll();
            // Where a user's key goes: the pop-up while it is open, else the edit.
            QWidget* target = open ? static_cast<QWidget*>(f.edit->DropDownForm()) : f.edit;
            QTest::keyClick(target, k.key, k.mods);
            ASSERT_TRUE(f.dialogs.errors().isEmpty()) << where << ": " << f.dialogs.errors().join(u'|').toStdString();
            switch (k.asked) {
                case Asked::Copy:
                    EXPECT_EQ(f.asked.join(u'|').toStdString(), "copy 12.00") << where;
                    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "12.00") << where;
                    EXPECT_EQ(f.edit->Text().toStdString(), "12.00") << where;
                    break;
                case Asked::Cut:
                    EXPECT_EQ(f.asked.join(u'|').toStdString(), "cut 12.00") << where;
                    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "12.00") << where;
                    EXPECT_FALSE(f.edit->Text().contains(QStringLiteral("12"))) << where << ": " << f.edit->Text().toStdString();
                    break;
                case Asked::Paste:
                    EXPECT_EQ(f.asked.join(u'|').toStdString(), "paste 7") << where;
                    EXPECT_EQ(f.edit->Text().toStdString(), "7.00") << where;
                    break;
            }
            // The keypad stays open: a clipboard key is no key that closes it.
            if (open) EXPECT_TRUE(f.edit->DroppedDown()) << where;
        }
    }
}

// The letters of the clipboard keys are no calculator keys: Ctrl+C does not clear as C does.
TEST(DropDownClipboardKeys, CtrlCIsNoCalculatorClear) {
    Fixture<TExCalculatorDropdown> f;
    ASSERT_TRUE(f.edit->SetText(QStringLiteral("12")));
    f.edit->SelectAll();
    QTest::keyClick(f.edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(f.edit->Text().toStdString(), "12.00");
    QTest::keyClick(f.edit, Qt::Key_C);
    EXPECT_EQ(f.edit->Text().toStdString(), "0.00");
}

}  // namespace
