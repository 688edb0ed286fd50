// The track bar drop-down (value flow, bounds, keys, mouse drag, conversion error) and the memo
// drop-down (what the edit shows, typing, closing with and without cancel, the memo's keys,
// AutoDrop).
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "controls/ExUtil.h"
#include "dropdowns/DovUzerAdev.h"
#include "dropdowns/DovUzerAdevForm.h"
#include "dropdowns/ExMemoDropDown.h"
#include "dropdowns/ExTrackBarDropDown.h"
#include "platform/Guard.h"
#include "platform/PopupMenu.h"
#include "tests/support/TestSupport.h"

using namespace plat;
using namespace dropdowns;

namespace {

template <class T>
struct Fixture {
    QWidget window;
    T* edit;
    testing_support::RecordingDialogs dialogs;
    Fixture() {
        edit = TExCustomDropDown::CreateDropDown<T>(&window);
        edit->setGeometry(10, 10, 200, 21);
        window.resize(400, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
    }
    ~Fixture() { delete edit; }
};

using TrackFixture = Fixture<TExTrackBarDropDown>;
using MemoFixture = Fixture<TExMemoDropDown>;

TEST(TrackBarDropDown, NewAndKeys) {
    TrackFixture f;
    EXPECT_EQ(f.edit->Text(), "0");
    EXPECT_FALSE(f.edit->EditorEnabled());
    EXPECT_TRUE(f.edit->DropDownEnabled);
    EXPECT_EQ(f.edit->EditType(), etNumeric);
    ASSERT_NE(f.edit->TrackBar(), nullptr);
    EXPECT_EQ(f.edit->TrackBar()->maximum(), 10);
    QTest::keyClicks(f.edit, "57");
    EXPECT_EQ(f.edit->Text(), "0");
    QTest::keyClick(f.edit, Qt::Key_Up);
    EXPECT_EQ(f.edit->Position(), 0);
    QTest::keyClick(f.edit, Qt::Key_Down);
    EXPECT_EQ(f.edit->Position(), 1);
    EXPECT_EQ(f.edit->Text(), "1");
    QTest::keyClick(f.edit, Qt::Key_Up);
    EXPECT_EQ(f.edit->Text(), "0");

    // A step that would cross a bound is dropped, not clamped.
    f.edit->SetPosition(9);
    f.edit->SetFrequency(2);
    QTest::keyClick(f.edit, Qt::Key_Down);
    EXPECT_EQ(f.edit->Position(), 9);
    f.edit->SetFrequency(1);
    QTest::keyClick(f.edit, Qt::Key_Down);
    EXPECT_EQ(f.edit->Position(), 10);
    EXPECT_EQ(f.edit->Text(), "10");
    // With the editor enabled the arrows are the edit's.
    f.edit->SetEditorEnabled(true);
    QTest::keyClick(f.edit, Qt::Key_Up);
    EXPECT_EQ(f.edit->Position(), 10);
    EXPECT_FALSE(f.edit->DroppedDown());
}

TEST(TrackBarDropDown, PositionAndBounds) {
    TrackFixture f;
    int tracks = 0;
    f.edit->OnTrackChange = [&](QObject* s) {
        EXPECT_EQ(s, f.edit);
        ++tracks;
    };
    f.edit->SetPosition(15);
    EXPECT_EQ(f.edit->Position(), 10);
    EXPECT_EQ(f.edit->Text(), "10");
    EXPECT_EQ(tracks, 1);
    f.edit->SetPosition(10);
    EXPECT_EQ(tracks, 1);

    f.edit->SetMin(20);
    EXPECT_EQ(f.edit->Min(), 0);
    EXPECT_EQ(f.edit->TrackBar()->minimum(), 0);
    EXPECT_EQ(f.edit->TrackBar()->maximum(), 10);
    f.edit->SetMax(-5);
    EXPECT_EQ(f.edit->Max(), 10);
    EXPECT_EQ(f.edit->TrackBar()->minimum(), 0);
    // A new bound that moves the value past it clamps the value, and the edit follows.
    f.edit->SetMax(4);
    EXPECT_EQ(f.edit->Max(), 4);
    EXPECT_EQ(f.edit->Position(), 4);
    EXPECT_EQ(f.edit->Text(), "4");
    EXPECT_EQ(tracks, 2);
    f.edit->SetMin(4);
    EXPECT_EQ(f.edit->Min(), 4);
}

TEST(TrackBarDropDown, OpeningAndLiveChanges) {
    TrackFixture f;
    int tracks = 0;
    f.edit->OnTrackChange = [&](QObject*) { ++tracks; };
    f.edit->SetPosition(3);
    f.edit->SetPageSize(5);
    f.edit->ShowDropDown();
    ASSERT_TRUE(f.edit->DroppedDown());
    QSlider* t = f.edit->TrackBar();
    EXPECT_EQ(f.edit->Control(), t);
    // As wide as the edit; 40 + 2 border pixels high, raised to the pop-up's minimum of 50.
    EXPECT_EQ(f.edit->DropDownForm()->width(), f.edit->width());
    EXPECT_EQ(t->pageStep(), 5);
    EXPECT_EQ(t->value(), 3);
    EXPECT_EQ(f.edit->DropDownForm()->height(), 50);
    EXPECT_FALSE(f.edit->DropDownForm()->CancelOnDeActivate);
    // The arrows on the open track bar step as on the edit: Down raises, Up lowers, once.
    QTest::keyClick(t, Qt::Key_Down);
    EXPECT_EQ(f.edit->Position(), 4);
    QTest::keyClick(t, Qt::Key_Up);
    QTest::keyClick(t, Qt::Key_Up);
    EXPECT_EQ(f.edit->Position(), 2);
    EXPECT_TRUE(f.edit->DroppedDown());
    tracks = 0;
    t->setValue(7);
    EXPECT_EQ(f.edit->Text(), "7");
    EXPECT_EQ(f.edit->Position(), 7);
    EXPECT_EQ(tracks, 1);
    // Esc cancels: the value the pop-up opened with comes back, not the older text the edit's
    // text write last left (Position shows itself without it).
    QTest::keyClick(f.edit->DropDownForm(), Qt::Key_Escape);
    EXPECT_FALSE(f.edit->DroppedDown());
    EXPECT_EQ(f.edit->Text(), "3");
    EXPECT_EQ(f.edit->Position(), 3);
    EXPECT_EQ(f.edit->TrackBar()->value(), 3);
}

TEST(TrackBarDropDown, MouseDrag) {
    struct Case {
        const char* name;
        std::vector<int> moves;  // x of each move after a press at x = 20
        int pageSize;
        bool editorEnabled, dropDownEnabled;
        int position;  // from 5
    } cases[] = {
        {"7 pixels in one move", {27}, 2, false, true, 8},
        {"7 one-pixel moves", {21, 22, 23, 24, 25, 26, 27}, 2, false, true, 5},
        {"to the left", {13}, 2, false, true, 2},
        {"to the left, truncated toward zero", {17}, 2, false, true, 4},
        {"clamped at the maximum", {80}, 2, false, true, 10},
        {"with the editor enabled", {27}, 2, true, true, 5},
        {"with the drop-down disabled", {27}, 2, false, false, 5},
        {"page size 0", {27, 40}, 0, false, true, 5},
        {"negative page size", {27, 40}, -2, false, true, 5},
    };
    for (const Case& cs : cases) {
        TrackFixture f;
        f.edit->SetPosition(5);
        f.edit->SetPageSize(cs.pageSize);
        f.edit->SetEditorEnabled(cs.editorEnabled);
        f.edit->DropDownEnabled = cs.dropDownEnabled;
        QTest::mousePress(f.edit, Qt::LeftButton, {}, QPoint(20, 10));
        for (int x : cs.moves) QTest::mouseMove(f.edit, QPoint(x, 10));
        QTest::mouseRelease(f.edit, Qt::LeftButton, {}, QPoint(cs.moves.back(), 10));
        EXPECT_EQ(f.edit->Position(), cs.position) << cs.name;
        // After the release moves change nothing.
        QTest::mouseMove(f.edit, QPoint(90, 10));
        EXPECT_EQ(f.edit->Position(), cs.position) << cs.name;
    }
}

TEST(TrackBarDropDown, TextThatIsNoNumber) {
    TrackFixture f;
    f.edit->SetPosition(6);
    int changes = 0;
    f.edit->OnChange = [&](QObject*) { ++changes; };
    guarded([&] { EXPECT_TRUE(f.edit->SetText(QStringLiteral("x"))); });
    EXPECT_EQ(f.dialogs.errors(), QStringList{"'x' is not a valid integer value"});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(f.edit->Position(), 6);
    EXPECT_EQ(f.edit->Text(), "x");
    EXPECT_THROW((void)f.edit->SetTextDirect(QString()), EConvertError);
    EXPECT_EQ(f.edit->Position(), 6);
    // A number written by the program moves the track bar.
    EXPECT_TRUE(f.edit->SetText(QStringLiteral("2")));
    EXPECT_EQ(f.edit->Position(), 2);
    EXPECT_EQ(f.edit->TrackBar()->value(), 2);
}

// ---------------------------------------------------------------------------------------------------
// Memo

int textWidth(TExMemoDropDown* edit, const QString& text) {
    QImage device(1, 1, QImage::Format_RGB32);
    TCanvas c(&device);
    c.Font().Assign(edit->Font());
    return GetTextSize(c, text).width();
}

TEST(MemoDropDown, WhatTheEditShows) {
    MemoFixture f;
    f.edit->SetEditorEnabled(false);
    f.edit->resize(300, 21);
    f.edit->SetMemoText({"one", "two"});
    EXPECT_EQ(f.edit->Text(), "one...");
    f.edit->SetMemoText({"one"});
    EXPECT_EQ(f.edit->Text(), "one");
    const QString wide = QString(80, u'W');
    f.edit->SetMemoText({wide, "two"});
    const QString shown = f.edit->Text();
    EXPECT_TRUE(shown.endsWith("...")) << shown.toStdString();
    EXPECT_LT(shown.size(), wide.size());
    EXPECT_LT(textWidth(f.edit, shown), f.edit->GetEditRect().Width());
    // The shortened line does not go back into the lines.
    EXPECT_EQ(f.edit->MemoText(), (QStringList{wide, "two"}));

    f.edit->SetEditorEnabled(true);
    f.edit->SetMemoText({"one", "two"});
    EXPECT_EQ(f.edit->Text(), "one\ntwo\n");

    // Lines given before the edit was ever shown are measured against its size all the same.
    QWidget hidden;
    auto* e = TExCustomDropDown::CreateDropDown<TExMemoDropDown>(&hidden);
    e->setGeometry(0, 0, 300, 21);
    e->SetEditorEnabled(false);
    e->SetMemoText({"one", "two"});
    EXPECT_EQ(e->Text(), "one...");
    delete e;
}

TEST(MemoDropDown, Typing) {
    MemoFixture f;
    QTest::keyClicks(f.edit, "abc");
    EXPECT_EQ(f.edit->MemoText(), QStringList{"abc"});
    EXPECT_EQ(f.edit->Text(), "abc");
    // Over the whole text one character replaces the lines too.
    f.edit->SetMemoText({"one", "two"});
    f.edit->SelectAll();
    QTest::keyClick(f.edit, Qt::Key_X);
    EXPECT_EQ(f.edit->MemoText(), QStringList{"x"});
    EXPECT_EQ(f.edit->Text(), "x");
}

TEST(MemoDropDown, ClosingTakesOrDropsTheMemo) {
    MemoFixture f;
    f.edit->SetEditorEnabled(false);
    EXPECT_TRUE(f.edit->SetText(QStringLiteral("first")));
    int memoChanges = 0;
    f.edit->OnMemoChange = [&](QObject* s) {
        EXPECT_EQ(s, f.edit);
        ++memoChanges;
    };
    f.edit->ShowDropDown();
    ASSERT_TRUE(f.edit->DroppedDown());
    QPlainTextEdit* memo = f.edit->Memo();
    EXPECT_EQ(f.edit->Control(), memo);
    EXPECT_EQ(memo->toPlainText(), "first\n");
    EXPECT_FALSE(f.edit->DropDownForm()->CancelOnDeActivate);
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, "second");
    EXPECT_GT(memoChanges, 0);
    EXPECT_EQ(f.edit->MemoText(), QStringList{"first"});
    // Enter is a line break in the memo and leaves the pop-up open.
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "third");
    EXPECT_TRUE(f.edit->DroppedDown());
    EXPECT_EQ(memo->toPlainText(), "first\nsecond\nthird");
    // Ctrl+A selects the whole memo.
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(memo->textCursor().selectedText().size(), memo->toPlainText().size());
    // Esc drops the memo's edits.
    QTest::keyClick(memo, Qt::Key_Escape);
    EXPECT_FALSE(f.edit->DroppedDown());
    EXPECT_EQ(f.edit->MemoText(), QStringList{"first"});
    EXPECT_EQ(f.edit->Text(), "first");
    EXPECT_EQ(memo->toPlainText(), "first\n");

    // A click outside closes it without cancel: the memo's text becomes the lines and the edit
    // shows the first.
    QApplication::processEvents();
    f.edit->ShowDropDown();
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, "second");
    QTest::mouseClick(&f.window, Qt::LeftButton, {}, QPoint(350, 80));
    QApplication::processEvents();
    EXPECT_FALSE(f.edit->DroppedDown());
    EXPECT_EQ(f.edit->MemoText(), (QStringList{"first", "second"}));
    EXPECT_EQ(f.edit->Text(), "first...");
    EXPECT_EQ(f.edit->TextRules().SelLength(), 0);
}

TEST(MemoDropDown, EscKeepsTheLinesTheMemoHadWhenOpened) {
    // Lines that came through MemoText, or an earlier accepted closing, and not through the
    // edit's text write: Esc must not bring back the older text that write left.
    for (bool editable : {false, true}) {
        MemoFixture f;
        f.edit->SetEditorEnabled(editable);
        f.edit->SetMemoText({QStringLiteral("first"), QStringLiteral("second")});
        f.edit->ShowDropDown();
        ASSERT_TRUE(f.edit->DroppedDown());
        QTest::keyClicks(f.edit->Memo(), "typed");
        QTest::keyClick(f.edit->Memo(), Qt::Key_Escape);
        EXPECT_FALSE(f.edit->DroppedDown());
        EXPECT_EQ(f.edit->MemoText(), (QStringList{"first", "second"})) << editable;
        EXPECT_EQ(f.edit->Memo()->toPlainText(), "first\nsecond\n") << editable;

        f.edit->ShowDropDown();
        f.edit->Memo()->moveCursor(QTextCursor::End);
        QTest::keyClicks(f.edit->Memo(), "third");
        f.edit->HideDropDown(false);
        f.edit->ShowDropDown();
        QTest::keyClick(f.edit->Memo(), Qt::Key_Escape);
        EXPECT_EQ(f.edit->MemoText(), (QStringList{"first", "second", "third"})) << editable;
        EXPECT_EQ(f.edit->Text(), editable ? "first\nsecond\nthird\n" : "first...") << editable;
    }
}

TEST(MemoDropDown, SettingsReachTheMemo) {
    MemoFixture f;
    f.edit->SetMemoReadOnly(true);
    f.edit->SetMemoScrollBars(ssVertical);
    f.edit->SetMaxLength(5);
    f.edit->ShowDropDown();
    QPlainTextEdit* memo = f.edit->Memo();
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    f.edit->SetMemoReadOnly(false);
    EXPECT_FALSE(memo->isReadOnly());
    QTest::keyClicks(memo, "abcdefgh");
    EXPECT_EQ(memo->toPlainText(), "abcde");
}

TEST(MemoDropDown, AutoDrop) {
    QWidget window;
    auto* before = new QLineEdit(&window);
    auto* edit = TExCustomDropDown::CreateDropDown<TExMemoDropDown>(&window);
    before->setGeometry(10, 10, 100, 21);
    edit->setGeometry(10, 40, 200, 21);
    edit->SetAutoDrop(true);
    window.resize(300, 100);
    window.show();
    QApplication::setActiveWindow(&window);
    before->setFocus();
    EXPECT_FALSE(edit->DroppedDown());
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_TRUE(edit->DroppedDown());
    edit->HideDropDown(false);
    EXPECT_FALSE(edit->DroppedDown());
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_TRUE(edit->AutoDrop());
    delete edit;
}

TEST(MemoDropDown, Lines) {
    EXPECT_EQ(JoinMemoLines({"a", "", "b"}), "a\n\nb\n");
    EXPECT_EQ(SplitMemoLines("a\r\n\rb\n"), (QStringList{"a", "", "b"}));
    EXPECT_EQ(SplitMemoLines(""), QStringList{});
    EXPECT_EQ(SplitMemoLines("\n"), QStringList{""});
}

// The memo's own menu is the application's: freed, a right click in the memo shows the standard
// menu instead of the freed one.
TEST(MemoDropDown, FreedMemoPopupIsNotShown) {
    MemoFixture f;
    auto* menu = new TPopupMenu(&f.window);
    menu->Add(QStringLiteral("Mine"), 1);
    f.edit->SetMemoPopup(menu);
    delete menu;
    EXPECT_EQ(f.edit->MemoPopup(), nullptr);
    f.edit->ShowDropDown();
    ASSERT_TRUE(f.edit->DroppedDown());
    QPlainTextEdit* memo = f.edit->Memo();
    ASSERT_NE(memo, nullptr);
    int standardShown = 0;
    QTimer::singleShot(0, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            ++standardShown;
            popup->close();
        }
    });
    emit memo->customContextMenuRequested(QPoint(5, 5));
    EXPECT_EQ(standardShown, 1);
}

}  // namespace

// A cancelled closing puts the memo's lines back; the change handler that runs then may free the
// edit, or its window, and the memo with it: the notice waits until the memo's own text setting has
// returned, so Qt never goes on with a freed memo, and the closing stops there.
TEST(MemoDropDown, ChangeHandlerFreesTheEditAsACancelPutsTheLinesBack) {
    for (const bool freeWindow : {false, true}) {
        auto* window = new QWidget;
        auto* edit = TExCustomDropDown::CreateDropDown<TExMemoDropDown>(window);
        edit->setGeometry(10, 10, 200, 21);
        window->resize(400, 100);
        window->show();
        QApplication::setActiveWindow(window);
        edit->setFocus();
        edit->SetMemoText({QStringLiteral("first")});
        edit->ShowDropDown();
        ASSERT_TRUE(edit->DroppedDown());
        QPlainTextEdit* memo = edit->Memo();
        memo->moveCursor(QTextCursor::End);
        QTest::keyClicks(memo, "x");
        QPointer<QWidget> goes = freeWindow ? window : static_cast<QWidget*>(edit);
        QPointer<QWidget> windowKept(window);
        int calls = 0;
        edit->OnMemoChange = [&](QObject*) {
            ++calls;
            delete goes.data();
        };
        QTest::keyClick(memo, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_TRUE(goes.isNull()) << (freeWindow ? "window" : "edit");
        EXPECT_EQ(calls, 1) << (freeWindow ? "window" : "edit");
        delete windowKept.data();
    }
}

// The memo's standard context menu belongs to the memo: a handler run from the menu's loop may free
// the edit, or its window, and the memo and its open menu with them. Two roads: the change handler
// an entry reaches (Cut chosen by its letter from inside the loop, while Qt's text code still works
// on the memo), and an application timer that fires while the menu is open. Nothing freed is
// touched again, the menu is not freed twice.
TEST(MemoDropDown, AHandlerRunFromTheMemosContextMenuFreesTheEdit) {
    for (const bool byCut : {true, false})
        for (const bool freeWindow : {false, true}) {
            SCOPED_TRACE(testing::Message() << (byCut ? "Cut's change handler" : "a timer") << ", frees the "
                                            << (freeWindow ? "window" : "edit"));
            auto* window = new QWidget;
            auto* edit = TExCustomDropDown::CreateDropDown<TExMemoDropDown>(window);
            edit->setGeometry(10, 10, 200, 21);
            window->resize(400, 100);
            window->show();
            QApplication::setActiveWindow(window);
            edit->setFocus();
            edit->SetMemoText({QStringLiteral("first")});
            edit->ShowDropDown();
            ASSERT_TRUE(edit->DroppedDown());
            QPlainTextEdit* memo = edit->Memo();
            memo->selectAll();
            QPointer<QWidget> goes = freeWindow ? window : static_cast<QWidget*>(edit);
            QPointer<QWidget> windowKept(window);
            int calls = 0;
            const auto free = [&] {
                if (calls++ == 0) delete goes.data();
            };
            if (byCut) edit->OnMemoChange = [&](QObject*) { free(); };
            bool menuShown = false;
            QTimer choose;
            QObject::connect(&choose, &QTimer::timeout, [&] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu) return;
                choose.stop();
                menuShown = true;
                if (!byCut) {
                    free();
                    return;
                }
                QKeyEvent press(QEvent::KeyPress, Qt::Key_T, Qt::NoModifier, QStringLiteral("t"));
                QApplication::sendEvent(menu, &press);
            });
            choose.start(0);
            const QPoint at(5, 5);
            QContextMenuEvent ev(QContextMenuEvent::Mouse, at, memo->viewport()->mapToGlobal(at), Qt::NoModifier);
            QApplication::sendEvent(memo->viewport(), &ev);
            QApplication::processEvents();
            EXPECT_TRUE(menuShown);
            EXPECT_EQ(calls, 1);
            EXPECT_TRUE(goes.isNull());
            delete windowKept.data();
        }
}

// A key typed into the open memo changes its text from inside Qt's text code, which goes on with the
// memo after the change: the change handler, which may free the edit or its window and the memo
// with them, is told once the key is done with. Each key goes only to a memo still there. The same
// on a later opening: closing the pop-up (whose form holds notices of its own) leaves the memo's
// notices held as on the first.
TEST(MemoDropDown, AChangeHandlerRunByAKeyTypedIntoTheMemoFreesTheEdit) {
    for (const int closings : {0, 1, 2})
    for (const bool freeWindow : {false, true}) {
        SCOPED_TRACE(freeWindow ? "frees the window" : "frees the edit");
        SCOPED_TRACE(closings);
        auto* window = new QWidget;
        auto* edit = TExCustomDropDown::CreateDropDown<TExMemoDropDown>(window);
        edit->setGeometry(10, 10, 200, 21);
        window->resize(400, 100);
        window->show();
        QApplication::setActiveWindow(window);
        edit->setFocus();
        edit->SetMemoText({QStringLiteral("first")});
        for (int i = 0; i < closings; ++i) {
            edit->ShowDropDown();
            ASSERT_TRUE(edit->DroppedDown());
            edit->HideDropDown();
            ASSERT_FALSE(edit->DroppedDown());
        }
        edit->ShowDropDown();
        ASSERT_TRUE(edit->DroppedDown());
        QPointer<QPlainTextEdit> memo = edit->Memo();
        memo->moveCursor(QTextCursor::End);
        QPointer<QWidget> goes = freeWindow ? window : static_cast<QWidget*>(edit);
        QPointer<QWidget> windowKept(window);
        QString seen;
        int calls = 0;
        edit->OnMemoChange = [&](QObject*) {
            ++calls;
            seen = memo ? memo->toPlainText() : QString();
            delete goes.data();
        };
        for (const int key : {Qt::Key_Y, Qt::Key_Z}) {
            if (!memo) break;
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(key).toLower()));
            QApplication::sendEvent(memo, &press);
            if (!memo) break;
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(QChar(key).toLower()));
            QApplication::sendEvent(memo, &release);
        }
        QApplication::processEvents();
        EXPECT_TRUE(goes.isNull());
        EXPECT_TRUE(memo.isNull());
        EXPECT_EQ(calls, 1);
        // The handler saw the key's text in place, after the line the memo was opened with.
        EXPECT_EQ(seen, QStringLiteral("first\ny"));
        delete windowKept.data();
    }
}

// The form is the edit's public part: the program hiding it is told to the form's hide handler and
// the edit knows its pop-up closed, on every opening, not only until the first closing.
TEST(MemoDropDown, APopupHiddenByTheProgramIsTold) {
    for (const int closings : {0, 1, 2}) {
        SCOPED_TRACE(closings);
        QWidget window;
        auto* edit = TExCustomDropDown::CreateDropDown<TExMemoDropDown>(&window);
        edit->setGeometry(10, 10, 200, 21);
        window.resize(400, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        edit->SetMemoText({QStringLiteral("first")});
        for (int i = 0; i < closings; ++i) {
            edit->ShowDropDown();
            ASSERT_TRUE(edit->DroppedDown());
            edit->HideDropDown();
            ASSERT_FALSE(edit->DroppedDown());
        }
        edit->ShowDropDown();
        ASSERT_TRUE(edit->DroppedDown());
        edit->DropDownForm()->hide();
        QApplication::processEvents();
        EXPECT_FALSE(edit->DropDownForm()->isVisible());
        EXPECT_FALSE(edit->DroppedDown()) << "the form's hide was never told";
    }
}
