// The detail drop-down: completion while typing, Enter and ItemIndex, the pop-up's list and its
// keys, type-ahead, and the drawing of an item with notes. The completion engine and the
// type-ahead buffer are tested alone first.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <functional>
#include <string>

#include "dropdowns/DropDownCompletion.h"
#include "dropdowns/ExDetailDropDown.h"

using namespace plat;
using namespace dropdowns;

namespace {

// Time stands still until a test adds to now or something calls sleepMs, which moves the time on
// and returns at once. Timeouts can so be tested to the millisecond without waiting.
class FakeClock final : public plat::Clock {
public:
    int64_t now = 1'000'000;
    int64_t nowMs() override { return now; }
    void sleepMs(int ms) override { now += ms; }
};

// One drop-down in a shown, active window with the focus on the edit, so that key events reach it
// as they would in use. The default captions share a prefix, Beta and Betamax, and the tests rely
// on that order when they expect index 1 or 2.
struct Detail {
    FakeClock clock;
    QWidget window;
    TExDetailDropDown* edit;
    int selects = 0;
    explicit Detail(std::initializer_list<const char*> captions = {"Alpha", "Beta", "Betamax"}) {
        // The clock is set through the class, not the instance, so it is in place before the
        // drop-down is created and has to be taken back in the destructor.
        TExCustomDropDown::SetClock(&clock);
        edit = TExCustomDropDown::CreateDropDown<TExDetailDropDown>(&window);
        for (const char* c : captions) edit->Items().Add().SetCaption(QString::fromLatin1(c));
        edit->OnSelect = [this](QObject* sender) {
            EXPECT_EQ(sender, edit);
            ++selects;
        };
        edit->setGeometry(10, 10, 150, 22);
        window.resize(300, 100);
        window.move(100, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
    }
    ~Detail() {
        // The body runs before the members are destroyed, so the edit goes while its window and
        // clock still exist. A test that frees the edit itself must set the pointer to null, which
        // makes this delete do nothing.
        delete edit;
        TExCustomDropDown::SetClock(nullptr);
    }
    // Without a target the key goes to the edit; with the pop-up open, tests pass the list
    // instead. Letter keys without Shift arrive in lower case, so Key_B types "b". Pending events
    // are handled before returning, so the caller can check the result straight away.
    void type(Qt::Key key, QWidget* target = nullptr) {
        QTest::keyClick(target ? target : static_cast<QWidget*>(edit), key);
        QApplication::processEvents();
    }
    QString selected() const { return edit->TextRules().SelText(); }
    int caret() const { return edit->TextRules().CaretPos(); }
    bool open() const { return edit->DroppedDown() && edit->DropDownForm()->isVisible(); }
};


// A notch of the wheel over the widget: negative steps turn it down.
void turnWheel(QWidget* w, int steps) {
    // Qt counts 120 units of angle to a notch, so steps of -1 gives a vertical delta of -120. The
    // pixel delta stays empty.
    QWheelEvent e(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
    QApplication::processEvents();
}

}  // namespace

TEST(DropDownCompletion, CompletesFromTheFirstMatch) {
    // The last caption is "Long" followed by 300 x, 304 characters, which is long enough to reach
    // the limit on the added text.
    const TCompletionList list({"Alpha", "Beta", "Betamax", QString(300, QChar('x')).prepend("Long")}, false);
    struct Case {
        const char* name;
        QString text;
        int selStart;
        int index;
        QString result;
        // The anchor is the end of the completed text and the caret stays after the typed part, so
        // the completed tail is selected and the next key replaces it. For "b" that is anchor 4
        // and caret 1, with "eta" selected.
        int anchor, caret;
    } cases[] = {
        {"typed in lower case keeps its case", "b", 1, 1, "beta", 4, 1},
        {"longer typed part", "BETAM", 5, 2, "BETAMax", 7, 5},
        {"a key typed inside a text that starts no entry changes nothing", "xyz", 1, -1, QString(), 0, 0},
        {"a key typed inside a text that starts an entry changes nothing", "bxyz", 1, -1, QString(), 0, 0},
        {"a text typed to its end that starts no entry changes nothing", "xyz", 3, -1, QString(), 0, 0},
        {"nothing typed changes nothing", "abc", 0, -1, QString(), 0, 0},
        {"at most 255 more characters", "lon", 3, 3, "lon" + QString(255, QChar('x')).mid(1).prepend("g"), 258, 3},
    };
    for (const Case& c : cases) {
        const TCompletion r = Complete(c.text, c.selStart, list);
        EXPECT_EQ(r.Index, c.index) << c.name;
        // An empty expected result in the table stands for no change. Those rows stop after this
        // check, so their anchor and caret of 0 are not compared.
        EXPECT_EQ(r.Changed, !c.result.isEmpty()) << c.name;
        if (!r.Changed) continue;
        EXPECT_EQ(r.Text, c.result) << c.name;
        EXPECT_EQ(r.Anchor, c.anchor) << c.name;
        EXPECT_EQ(r.Caret, c.caret) << c.name;
    }
    const TCompletionList exact({"Beta"}, true);
    EXPECT_EQ(Complete("b", 1, exact).Index, -1) << "case counts with MatchCase";
    EXPECT_EQ(Complete("B", 1, exact).Text, "Beta");
    EXPECT_EQ(TCompletionList({"a"}, false).FindPrefix(QString()), -1) << "an empty key matches nothing";
    // Folding keeps every position, so the typed part and the caption line up.
    EXPECT_EQ(CaseFold(QString::fromUtf8("straße"), false).size(), 6);
}

TEST(DropDownCompletion, BackspaceTakesTheSelectionOrOneCharacter) {
    const struct {
        const char* name;
        int selStart, selLength;
        const char* text;
        int caret;
    } cases[] = {
        {"at the start nothing goes", 0, 0, "abc", 0},
        {"in the middle the character before the caret", 1, 0, "bc", 0},
        {"at the end the last character", 3, 0, "ab", 2},
        {"a selection at the start", 0, 1, "bc", 0},
        {"a selection to the end", 1, 2, "a", 1},
        {"a caret past the end counts as the end", 5, 0, "ab", 2},
        {"a caret before the start counts as the start", -2, 0, "abc", 0},
    };
    for (const auto& c : cases) {
        // Each row starts from "abc". With a selection just that part goes: start 1 and length 2
        // leave "a" with the caret at 1. Without one, the character before the caret goes, after
        // the caret has been brought into 0 to 3.
        const TBackspace b = Backspace("abc", c.selStart, c.selLength);
        EXPECT_EQ(b.Text, QString::fromLatin1(c.text)) << c.name;
        EXPECT_EQ(b.Caret, c.caret) << c.name;
    }
}

TEST(DropDownCompletion, TypeAheadTakesCharactersOnly) {
    TTypeAhead t;
    EXPECT_EQ(t.Add("b", 0), "B");
    EXPECT_EQ(t.Add(QString(), 100), "B") << "a function key adds nothing";
    EXPECT_EQ(t.Add("\r", 150), "B") << "nor does a control character";
    // 499 ms after the "b" is still within the pause, and this character starts the time anew.
    // That is why the text is still there at 998, which is 998 ms after the "b" but 499 after the
    // "e".
    EXPECT_EQ(t.Add("e", 499), "BE");
    EXPECT_EQ(t.Text(998), "BE");
    EXPECT_EQ(t.Text(999), QString()) << "500 ms after the last character";
    EXPECT_EQ(t.Add(QString(), 999), QString()) << "a key without a character keeps the time";
    EXPECT_EQ(t.Add("t", 1100), "T");
}

// Every item copied tells the items' change handler of its caption and image index. One that
// frees the drop-down at any of those notices ends the copy with nothing touched after it; one
// that clears the items ends it with the items it cleared and the drop-down standing.
TEST(DetailDropDown, AnItemsChangeHandlerThatFreesTheEditOrClearsItEndsTheCopy) {
    // The source captions differ from those of the drop-down, so every copied caption is a real
    // change.
    TDetailItems source;
    for (int i = 0; i < 3; ++i) {
        TDetailItem& item = source.Add();
        item.SetCaption(QStringLiteral("item %1").arg(i));
        item.SetImageIndex(i);
    }
    struct Copy {
        const char* name;
        std::function<void(TExDetailDropDown&)> run;
    } copies[] = {
        {"all the items", [&](TExDetailDropDown& e) { e.SetItems(source); }},
        {"one item", [&](TExDetailDropDown& e) { e.Items().Items(0).Assign(source.Items(2)); }},
    };
    for (const Copy& copy : copies) {
        // At notice 0 nothing is done: that run counts the notices.
        int notices = 0;
        // The bound is read again on each round. It is 0 for the counting run, which then raises
        // it to the number of notices, so later rounds act at notice 1, 2 and so on to the last.
        // Each round uses fresh drop-downs, one to free and one to clear.
        for (int at = 0; at <= notices; ++at) {
            for (bool frees : {true, false}) {
                Detail d;
                int told = 0;
                d.edit->Items().OnChange = [&](QObject* sender) {
                    EXPECT_EQ(sender, d.edit);
                    // Counting starts at 1, so with at equal to 0 this returns every time and the
                    // copy runs to its end.
                    if (++told != at) return;
                    if (frees) {
                        delete d.edit;
                        d.edit = nullptr;
                    } else {
                        // Clear reports through this same handler while the outer call is still
                        // running. The inner call raises told to at + 1, which no longer equals
                        // at, so it returns and does not clear again.
                        d.edit->Items().Clear();
                    }
                };
                copy.run(*d.edit);
                if (at == 0) {
                    notices = told;
                    // With fewer than two notices there would be no point in the middle of a copy
                    // at which to end it.
                    ASSERT_GE(notices, 2) << copy.name;
                    break;
                }
                const std::string what = std::string(copy.name) + (frees ? ", freed" : ", cleared") + " at notice " +
                                         std::to_string(at);
                if (frees) {
                    EXPECT_EQ(d.edit, nullptr) << what;
                    EXPECT_EQ(told, at) << what << ": no notice after the drop-down went";
                } else {
                    ASSERT_NE(d.edit, nullptr) << what;
                    // The clearing's own notice, then nothing more of the copy.
                    EXPECT_EQ(told, at + 1) << what;
                    EXPECT_EQ(d.edit->Items().Count(), 0) << what;
                }
            }
        }
    }
}

TEST(DetailDropDown, TypingCompletes) {
    Detail d;
    d.type(Qt::Key_B);
    EXPECT_EQ(d.edit->Text(), "beta");
    EXPECT_EQ(d.selected(), "eta");
    EXPECT_EQ(d.caret(), 1);
    EXPECT_EQ(d.edit->ItemIndex(), 1);
    EXPECT_EQ(d.selects, 0) << "completion selects silently";
    // The key replaces the selected "eta", giving "be", which completes to "beta" again with "ta"
    // selected. After the T just "a" is left selected, and that is what Backspace removes.
    d.type(Qt::Key_E);
    d.type(Qt::Key_T);
    EXPECT_EQ(d.edit->Text(), "beta");
    EXPECT_EQ(d.selected(), "a");
    d.type(Qt::Key_Backspace);
    EXPECT_EQ(d.edit->Text(), "bet") << "no completion after Backspace";
    d.type(Qt::Key_A);
    // "beta" still names Beta in full; the M makes "betam", which fits Betamax alone and gains
    // "ax".
    d.type(Qt::Key_M);
    EXPECT_EQ(d.edit->Text(), "betamax");
    EXPECT_EQ(d.edit->ItemIndex(), 2);
    EXPECT_EQ(d.selects, 0);
}

TEST(DetailDropDown, NoMatchKeepsTheText) {
    Detail d;
    d.edit->SetMatchCase(true);
    d.type(Qt::Key_B);
    EXPECT_EQ(d.edit->Text(), "b");
    EXPECT_EQ(d.edit->ItemIndex(), -1);

    Detail e;
    EXPECT_TRUE(e.edit->SetText("Beta"));
    // Home puts the caret before the text, so the X is inserted there. The part up to the caret is
    // then not the whole text, and nothing is completed.
    e.type(Qt::Key_Home);
    e.type(Qt::Key_X);
    EXPECT_EQ(e.edit->Text(), "xBeta") << "what follows the caret stays";
    EXPECT_EQ(e.caret(), 1);
    EXPECT_EQ(e.edit->ItemIndex(), -1);
}

// The chosen item is the one the text shows: once the text left names no item, no item is chosen,
// whether a character was typed over the completed tail or Backspace (which completes nothing) took
// part of it.
TEST(DetailDropDown, ItemIndexFollowsTheText) {
    // The two rows differ in kind: "bx" starts no caption, while "b" still starts Beta, so the
    // second shows that the index is dropped even where a prefix match exists.
    const struct {
        const char* name;
        Qt::Key key;
        const char* shown;
    } cases[] = {{"a character typed over the completion", Qt::Key_X, "bx"},
                 {"Backspace takes the completed tail", Qt::Key_Backspace, "b"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Detail d;
        d.type(Qt::Key_B);
        ASSERT_EQ(d.edit->Text(), "beta");
        ASSERT_EQ(d.edit->ItemIndex(), 1);
        d.type(c.key);
        ASSERT_EQ(d.edit->Text(), c.shown);
        EXPECT_EQ(d.edit->ItemIndex(), -1) << "ItemIndex still names Beta while the edit shows " << c.shown;
    }
}

TEST(DetailDropDown, EnterAndItemIndex) {
    Detail d;
    EXPECT_TRUE(d.edit->SetText("beta"));
    d.type(Qt::Key_End);
    // Enter looks for an item whose caption equals the whole text, unlike typing, which by default
    // completes without regard to case.
    d.type(Qt::Key_Return);
    EXPECT_EQ(d.edit->ItemIndex(), -1) << "Enter compares with case";
    EXPECT_TRUE(d.edit->SetText("Beta"));
    d.type(Qt::Key_End);
    d.type(Qt::Key_Return);
    EXPECT_EQ(d.edit->ItemIndex(), 1);
    EXPECT_EQ(d.selects, 1);
    d.type(Qt::Key_Return);
    EXPECT_EQ(d.selects, 1) << "only a change of the index reports";

    // With three items the accepted values are 0 to 2, and -1 to choose none. Others, such as 5
    // and -2, leave index and text as they were, yet the call still returns true.
    EXPECT_TRUE(d.edit->SetItemIndex(5));
    EXPECT_EQ(d.edit->ItemIndex(), 1) << "beyond the items: nothing";
    EXPECT_EQ(d.edit->Text(), "Beta");
    EXPECT_TRUE(d.edit->SetItemIndex(-2));
    EXPECT_EQ(d.edit->ItemIndex(), 1);
    // Setting a valid index from code shows the caption with all of it selected and reports
    // through OnSelect, where completion by typing stays silent.
    EXPECT_TRUE(d.edit->SetItemIndex(2));
    EXPECT_EQ(d.edit->Text(), "Betamax");
    EXPECT_EQ(d.selected(), "Betamax");
    EXPECT_EQ(d.selects, 2);
    EXPECT_TRUE(d.edit->SetItemIndex(-1));
    EXPECT_EQ(d.edit->Text(), QString());
    EXPECT_EQ(d.edit->ItemIndex(), -1);
    EXPECT_EQ(d.selects, 2) << "clearing does not report";

    EXPECT_EQ(d.edit->Items().IndexOf("Betamax"), 2);
    EXPECT_EQ(d.edit->Items().IndexOf("betamax"), -1);
}

TEST(DetailDropDown, PopupListAndCancel) {
    Detail d;
    EXPECT_TRUE(d.edit->SetItemIndex(0));
    d.selects = 0;
    d.type(Qt::Key_Down, nullptr);  // closed: the next item
    EXPECT_EQ(d.edit->ItemIndex(), 1);
    // Sent directly because type() passes no modifier. Alt with Down opens the pop-up, where Down
    // alone moves to the next item.
    QTest::keyClick(d.edit, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(d.open());
    TExCustomItemSelector* list = d.edit->ItemSelector();
    EXPECT_EQ(list->Items().Count(), 3);
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_EQ(list->window()->focusWidget(), list) << "the list takes the focus";
    // Keys now go to the list, and each move is passed on to the edit at once: its index and text
    // change before anything is confirmed.
    d.type(Qt::Key_Down, list);
    EXPECT_TRUE(d.open()) << "moving in the list keeps the pop-up open";
    EXPECT_EQ(d.edit->ItemIndex(), 2);
    EXPECT_EQ(d.edit->Text(), "Betamax");
    // The index to return to is the one held when the pop-up opened, here 1, not the 0 set at the
    // start of the test.
    d.type(Qt::Key_Escape, list);
    EXPECT_FALSE(d.open());
    EXPECT_EQ(d.edit->ItemIndex(), 1) << "cancel restores the index";
    EXPECT_EQ(d.edit->Text(), "Beta");

    // The wheel over the closed edit selects the next and the previous item.
    turnWheel(d.edit, -1);
    EXPECT_EQ(d.edit->ItemIndex(), 2);
    EXPECT_EQ(d.edit->Text(), "Betamax");
    turnWheel(d.edit, 1);
    EXPECT_EQ(d.edit->ItemIndex(), 1);
    EXPECT_FALSE(d.open());

    // A click on an item takes it and closes the pop-up.
    QTest::keyClick(d.edit, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(d.open());
    // The item's rectangle is in the coordinates of the panel, so the click goes to the panel and
    // not to the list around it. The list pointer fetched at the first opening is used again here,
    // after a close and a second opening.
    QTest::mouseClick(list->Panel(), Qt::LeftButton, {}, list->Items().Items(0).Rect().toQRect().center());
    QApplication::processEvents();
    EXPECT_FALSE(d.open());
    EXPECT_EQ(d.edit->ItemIndex(), 0);
    EXPECT_EQ(d.edit->Text(), "Alpha");
}

TEST(DetailDropDown, TypeAheadIgnoresKeysWithoutCharacters) {
    Detail d({"Alpha", "Beta", "Betamax", "Bravo"});
    QTest::keyClick(d.edit, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(d.open());
    TExCustomItemSelector* list = d.edit->ItemSelector();
    // The keys come 100 ms apart, so E and T are 200 ms apart with F5 between them, well within
    // the 500 ms pause. Anything added by F5 would break the prefix, and Betamax would not be
    // found.
    for (Qt::Key k : {Qt::Key_B, Qt::Key_E, Qt::Key_F5, Qt::Key_T, Qt::Key_A, Qt::Key_M}) {
        d.type(k, list);
        d.clock.now += 100;
    }
    EXPECT_EQ(list->ItemIndex(), 2) << "BETAM, with nothing from F5";
    // Together with the last step of the loop this makes 700 ms since the M, so the buffer starts
    // over. "B" alone finds Beta, the first of three captions with that letter; "BETAMB" would
    // find none.
    d.clock.now += 600;
    d.type(Qt::Key_B, list);
    EXPECT_EQ(list->ItemIndex(), 1) << "a new search after the pause";
}

TEST(DetailDropDown, StyleReachesTheItemAppearance) {
    Detail d;
    // The style is set on the drop-down alone, and the colours are read from its item appearance,
    // so the setter has to pass the style on.
    d.edit->SetComponentStyle(tsWindows7);
    EXPECT_EQ(d.edit->ItemAppearance().ColorHot, 0xFDFBFAu);
    EXPECT_EQ(d.edit->ItemAppearance().BorderColor, 0xCEA27Du);
}

TEST(DetailDropDown, NotesOnTheSecondLine) {
    Detail d;
    d.edit->Items().Items(0).SetNotes("<b>Notes</b> here");
    // Caption and notes get colours far apart so that each can be found in the picture by its ink.
    // The item is made 40 high to give both lines room.
    d.edit->CaptionFont().SetColor(clBlue);
    d.edit->NotesFont().SetColor(clRed);
    d.edit->SetItemHeight(40);
    d.edit->SetDropDownWidth(200);
    QTest::keyClick(d.edit, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(d.open());
    TExCustomItemSelector* list = d.edit->ItemSelector();
    const TRect r = list->Items().Items(0).Rect();
    const QImage img = list->Panel()->grab().toImage();
    // Ink of the colour, smoothed edges included.
    auto firstRowWith = [&](bool red) {
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x) {
                const QColor c(img.pixel(x, y));
                // White, grey and black have equal red and blue and never pass. A half-covered
                // blue edge on white, about 127, 127, 255, differs by 128 and does.
                if (red ? c.red() - c.blue() > 60 : c.blue() - c.red() > 60) return y;
            }
        return -1;
    };
    const int caption = firstRowWith(false), notes = firstRowWith(true);
    ASSERT_GE(caption, 0);
    ASSERT_GE(notes, 0);
    // pixelSize is -1 for a font sized in points; line is then 0 and the check below stops the
    // test before a wrong height is compared.
    const int line =
        d.edit->CaptionFont().ToQFont().pixelSize() > 0 ? QFontMetrics(d.edit->CaptionFont().ToQFont()).height() : 0;
    ASSERT_GT(line, 0);
    // Both start at their line's top: the notes' ink is one caption line below the caption's.
    EXPECT_NEAR(notes - caption, line, 2);
    EXPECT_GE(caption, r.Top + 2);
}
