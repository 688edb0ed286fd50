// Roads of the drop-downs that only a less common use takes: a button colour changed, Enter typed
// with a key handler, Ctrl+Enter and Ctrl+Tab left to the key handler, Delete in a money edit, a colour chosen on Enter from the hot item, colours
// and faces drawn by the program, Home, End, Left and Right on a list that takes no typing, the mouse
// leaving a list, and a chosen item far down a grid whose scroll handler scrolls it back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>

#include <vector>

#include "dropdowns/DovUzerAdevAppearances.h"
#include "dropdowns/ExCalculatorDropdown.h"
#include "dropdowns/ExColorPickerDropDown.h"
#include "dropdowns/ExDetailDropDown.h"
#include "dropdowns/ExImagePickerDropDown.h"
#include "dropdowns/ExItemSelector.h"
#include "dropdowns/ExMultiColumnDropDown.h"
#include "platform/Clock.h"
#include "tests/support/SendPointer.h"

namespace {

class StillClock final : public plat::Clock {
public:
    int64_t now = 1'000'000;
    int64_t nowMs() override { return now; }
    void sleepMs(int ms) override { now += ms; }
};

// A window holding one drop-down of the kind, focused; the clock the drop-downs read is still.
template <class T>
struct Shown {
    StillClock clock;
    QWidget window;
    T* edit;
    Shown() {
        dropdowns::TExCustomDropDown::SetClock(&clock);
        edit = dropdowns::TExCustomDropDown::CreateDropDown<T>(&window);
        edit->setGeometry(10, 10, 150, 22);
        window.resize(400, 300);
        window.move(100, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
    }
    ~Shown() {
        delete edit;
        dropdowns::TExCustomDropDown::SetClock(nullptr);
    }
    void key(Qt::Key k, QWidget* target = nullptr) {
        QTest::keyClick(target ? target : static_cast<QWidget*>(edit), k);
        QApplication::processEvents();
    }
};

void mouseMove(QWidget* w, QPoint p) {
    QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A point of the list panel over the item, found through the panel's own hit test.
QPoint pointOverItem(dropdowns::TCustomItemSelector* panel, int index) {
    for (int y = 0; y < panel->height(); ++y)
        for (int x = 0; x < panel->width(); x += 4)
            if (panel->ItemAtPos(x, y) == index) return QPoint(x + 2, y + 2);
    return QPoint(-1, -1);
}

}  // namespace

// A button colour written is told to the appearance's handler once; the same colour again is no
// change.
TEST(DropDownLesserRoads, AButtonColourChangeIsToldOnce) {
    dropdowns::TExButtonAppearance bar;
    std::vector<QObject*> told;
    bar.OnChange = [&](QObject* sender) { told.push_back(sender); };
    bar.SetColorHot(plat::RGB(1, 2, 3));
    bar.SetColorHot(plat::RGB(1, 2, 3));
    bar.SetBorderColor(plat::RGB(9, 9, 9));
    EXPECT_EQ(bar.ColorHot(), plat::RGB(1, 2, 3));
    EXPECT_EQ(bar.BorderColor(), plat::RGB(9, 9, 9));
    EXPECT_EQ(told, (std::vector<QObject*>{&bar, &bar}));

    dropdowns::TButtonAppearance calc;
    told.clear();
    calc.OnChange = [&](QObject* sender) { told.push_back(sender); };
    const plat::TColor before = calc.Color();
    calc.SetColor(before);
    EXPECT_TRUE(told.empty());
    calc.SetColor(plat::RGB(200, 10, 10));
    EXPECT_EQ(calc.Color(), plat::RGB(200, 10, 10));
    EXPECT_EQ(told, std::vector<QObject*>{&calc});
}

// Enter typed into the edit reaches the program's key handler as a character.
TEST(DropDownLesserRoads, EnterReachesTheKeyPressHandler) {
    Shown<dropdowns::TExDetailDropDown> s;
    std::vector<QChar> heard;
    s.edit->OnKeyPress = [&](QObject* sender, QChar& k) {
        EXPECT_EQ(sender, s.edit);
        heard.push_back(k);
    };
    s.key(Qt::Key_Return);
    EXPECT_EQ(heard, std::vector<QChar>{QChar(13)});
    // The text rules' own Enter, as the grid's editors hand it on, is the same key press.
    heard.clear();
    s.edit->TextRules().Char(QChar(13), false);
    EXPECT_EQ(heard, std::vector<QChar>{QChar(13)});
}

// Ctrl+Enter and Ctrl+Tab are the program's keys: the key handler hears them, and the edit's own
// rules (Enter as Tab, Tab typed as a character, Enter closing or opening the pop-up) leave them
// alone.
TEST(DropDownLesserRoads, CtrlEnterAndCtrlTabGoToTheKeyHandlerOnly) {
    struct Case {
        const char* name;
        Qt::Key key;
        uint16_t code;
        bool handlerTakesIt;  // the handler sets the key to 0
    };
    const Case cases[] = {
        {"Ctrl+Enter", Qt::Key_Return, plat::VK_RETURN, false},
        {"Ctrl+Enter taken by the handler", Qt::Key_Return, plat::VK_RETURN, true},
        {"Ctrl+Tab", Qt::Key_Tab, plat::VK_TAB, false},
        {"Ctrl+Tab taken by the handler", Qt::Key_Tab, plat::VK_TAB, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Shown<dropdowns::TExDetailDropDown> s;
        QLineEdit next(&s.window);  // where a Tab made of the key would lead
        next.setGeometry(10, 60, 150, 22);
        next.show();
        s.edit->setFocus();
        s.edit->TextRules().ReturnIsTab = true;
        s.edit->SetWantTabs(true);  // as a grid's editor that takes Tab: Ctrl+Tab reaches it too
        ASSERT_TRUE(s.edit->SetTextDirect(QStringLiteral("abc")));
        std::vector<std::pair<uint16_t, plat::TShiftState>> heard;
        s.edit->OnKeyDown = [&](QObject* sender, uint16_t& key, plat::TShiftState shift) {
            EXPECT_EQ(sender, s.edit);
            if (key == plat::VK_CONTROL) return;  // the modifier's own press
            heard.emplace_back(key, shift);
            if (k.handlerTakesIt) key = 0;
        };
        int drops = 0;
        s.edit->OnDropDown = [&](QObject*, bool&) { ++drops; };
        QTest::keyClick(s.edit, k.key, Qt::ControlModifier);
        QApplication::processEvents();
        const std::vector<std::pair<uint16_t, plat::TShiftState>> expected{{k.code, plat::TShiftState{plat::ssCtrl}}};
        EXPECT_EQ(heard, expected);
        EXPECT_EQ(s.edit->Text(), "abc");
        EXPECT_EQ(drops, 0);
        EXPECT_FALSE(s.edit->DroppedDown());
        EXPECT_TRUE(s.edit->hasFocus()) << "no Tab was made of the key";
    }
}

// Delete in a money edit takes the digit after the caret and groups the rest again.
TEST(DropDownLesserRoads, DeleteInAMoneyEditGroupsTheDigitsAgain) {
    Shown<dropdowns::TExCalculatorDropdown> s;
    s.edit->SetShowThousandSeparator(true);
    ASSERT_EQ(s.edit->EditType(), dropdowns::etMoney);
    EXPECT_TRUE(s.edit->SetFloatValue(1234567));
    Shown<dropdowns::TExCalculatorDropdown> expected;
    expected.edit->SetShowThousandSeparator(true);
    EXPECT_TRUE(expected.edit->SetFloatValue(234567));
    const QString before = s.edit->Text();
    s.edit->setFocus();
    s.edit->TextRules().Select(0, 0);
    s.key(Qt::Key_Delete);
    EXPECT_EQ(s.edit->Text(), expected.edit->Text()) << "from " << before.toStdString();
}

// Enter on a list whose mouse rests on another colour chooses that colour and tells the choice.
TEST(DropDownLesserRoads, EnterChoosesTheHotColourOfTheList) {
    Shown<dropdowns::TExColorPickerDropDown> s;
    s.edit->AddDefaultColors();
    s.edit->SetColorSelectionStyle(dropdowns::csList);
    s.edit->SetItemIndex(0);
    int selects = 0;
    s.edit->OnSelect = [&](QObject*) { ++selects; };
    s.edit->ShowDropDown();
    ASSERT_TRUE(s.edit->DroppedDown());
    QApplication::processEvents();
    dropdowns::TCustomItemSelector* panel = s.edit->ItemSelector()->Panel();
    const QPoint over = pointOverItem(panel, 3);
    ASSERT_GE(over.x(), 0) << "the fourth colour is not on the list";
    mouseMove(panel, over);
    ASSERT_EQ(s.edit->ItemSelector()->ItemHot(), 3);
    ASSERT_TRUE(s.edit->ChooseOnEnter());
    EXPECT_EQ(s.edit->ItemIndex(), 3);
    EXPECT_EQ(s.edit->SelectedColor(), s.edit->Colors().Items(3).Color());
    EXPECT_GE(selects, 1);
    // The mouse leaving the list lets go of the hot colour.
    testing_support::sendLeave(panel);
    EXPECT_EQ(s.edit->ItemSelector()->ItemHot(), -1);
    // The wheel over the open picker walks the hot colour, not the choice.
    s.edit->ShowDropDown();
    ASSERT_TRUE(s.edit->DroppedDown());
    auto wheel = [&](int steps) {
        QWheelEvent e(QPointF(5, 5), s.edit->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120 * steps),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(s.edit, &e);
    };
    wheel(-1);
    wheel(-1);
    const int hot = s.edit->ItemSelector()->ItemHot();
    EXPECT_GE(hot, 0);
    wheel(1);
    EXPECT_EQ(s.edit->ItemSelector()->ItemHot(), hot - 1);
    EXPECT_EQ(s.edit->ItemIndex(), 3);
}

// The program draws the list's colours: each drawn item is asked with its index and its cell.
TEST(DropDownLesserRoads, TheListsColoursAreDrawnByTheProgram) {
    Shown<dropdowns::TExColorPickerDropDown> s;
    s.edit->AddDefaultColors();
    std::vector<int> drawn;
    s.edit->OnDrawColor = [&](QObject* sender, plat::TCanvas& canvas, plat::TRect& r, int index) {
        EXPECT_EQ(sender, s.edit);
        EXPECT_FALSE(r.IsEmpty());
        drawn.push_back(index);
        canvas.Brush().SetColor(plat::RGB(255, 0, 255));
        canvas.FillRect(r);
    };
    s.edit->SetColorSelectionStyle(dropdowns::csList);
    s.edit->ShowDropDown();
    ASSERT_TRUE(s.edit->DroppedDown());
    dropdowns::TCustomItemSelector* panel = s.edit->ItemSelector()->Panel();
    const QImage image = panel->grab().toImage();
    ASSERT_FALSE(drawn.empty());
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), 0), drawn.end());
    const QPoint over = pointOverItem(panel, 0);
    ASSERT_GE(over.x(), 0);
    EXPECT_EQ(image.pixel(over), qRgb(255, 0, 255)) << "the program's drawing is not on the list";
}

// Enter in an open palette with no colour under the mouse tells the program the choice.
TEST(DropDownLesserRoads, EnterInThePaletteTellsTheChoice) {
    Shown<dropdowns::TExColorPickerDropDown> s;
    s.edit->AddDefaultColors();
    s.edit->SetColorSelectionStyle(dropdowns::csDiscrete);
    int selects = 0;
    s.edit->OnSelect = [&](QObject* sender) {
        EXPECT_EQ(sender, s.edit);
        ++selects;
    };
    s.edit->ShowDropDown();
    ASSERT_TRUE(s.edit->DroppedDown());
    ASSERT_LT(s.edit->ColorSelector()->ItemHot(), 0);
    QWidget* focus = QApplication::focusWidget();
    s.key(Qt::Key_Return, focus ? focus : s.edit);
    EXPECT_GE(selects, 1);
    EXPECT_FALSE(s.edit->DroppedDown());
}

// The face of a colour or an image picker is the program's drawing when it draws it, in the face's
// area left of the button.
TEST(DropDownLesserRoads, TheFaceIsTheProgramsDrawing) {
    auto check = [](QWidget* edit, dropdowns::TOnDrawSelectedItem& handler, const plat::TRect& expected) {
        std::vector<plat::TRect> asked;
        handler = [&](QObject* sender, plat::TCanvas& canvas, plat::TRect& r) {
            EXPECT_EQ(sender, edit);
            asked.push_back(r);
            canvas.Brush().SetColor(plat::RGB(0, 255, 0));
            canvas.FillRect(r);
        };
        const QImage face = edit->grab().toImage();
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back(), expected) << asked.back().Left << "," << asked.back().Top << "," << asked.back().Right
                                          << "," << asked.back().Bottom << " of " << edit->width() << "x"
                                          << edit->height();
        const plat::TRect r = asked.back();
        EXPECT_EQ(face.pixel((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2), qRgb(0, 255, 0));
        handler = nullptr;
    };
    {
        SCOPED_TRACE("colour picker");
        Shown<dropdowns::TExColorPickerDropDown> s;
        s.edit->AddDefaultColors();
        s.edit->SetItemIndex(2);
        check(s.edit, s.edit->OnDrawSelectedColor,
              plat::TRect{1, 1, s.edit->width() - s.edit->DropDownButtonWidth() - 2, s.edit->height() - 2});
    }
    {
        SCOPED_TRACE("image picker");
        Shown<dropdowns::TExImagePickerDropDown> s;
        s.edit->Items().Add().SetCaption(QStringLiteral("one"));
        ASSERT_TRUE(s.edit->SetItemIndex(0));
        const plat::TRect face = s.edit->GetEditRect();
        check(s.edit, s.edit->OnDrawSelectedImage, face);
    }
}

// On a list that takes no typing, Home and End choose the first and the last item while closed, and
// Left and Right step through the open list.
TEST(DropDownLesserRoads, HomeEndLeftAndRightOnAListThatTakesNoTyping) {
    Shown<dropdowns::TExDetailDropDown> s;
    for (const char* c : {"Alpha", "Beta", "Gamma", "Delta"}) s.edit->Items().Add().SetCaption(QString::fromLatin1(c));
    s.edit->SetEditorEnabled(false);
    int selects = 0;
    s.edit->OnSelect = [&](QObject*) { ++selects; };
    s.key(Qt::Key_End);
    EXPECT_EQ(s.edit->ItemIndex(), 3);
    s.key(Qt::Key_Home);
    EXPECT_EQ(s.edit->ItemIndex(), 0);
    EXPECT_EQ(selects, 2);
    s.edit->ShowDropDown();
    ASSERT_TRUE(s.edit->DroppedDown());
    dropdowns::TExCustomItemSelector* list = s.edit->ItemSelector();
    ASSERT_NE(list, nullptr);
    const int start = list->ItemIndex();
    QWidget* focus = QApplication::focusWidget();
    s.key(Qt::Key_Right, focus);
    EXPECT_EQ(list->ItemIndex(), start + 1);
    s.key(Qt::Key_Right, QApplication::focusWidget());
    s.key(Qt::Key_Left, QApplication::focusWidget());
    EXPECT_EQ(list->ItemIndex(), start + 1);
}

// A chosen item far down the list is shown when the list opens, even where the grid's scroll
// handler sends the grid back to its top as it is brought there.
TEST(DropDownLesserRoads, TheChosenItemIsInViewWhenTheScrollHandlerScrollsBack) {
    Shown<dropdowns::TExMultiColumnDropDown> s;
    s.edit->Columns().Add();
    for (int i = 0; i < 80; ++i) s.edit->Items().Add().SetText({QStringLiteral("item %1").arg(i)});
    s.edit->ShowDropDown();
    s.edit->HideDropDown(true);
    QApplication::processEvents();
    QPointer<dropdowns::TExColGrid> grid = s.edit->Grid();
    ASSERT_TRUE(grid);
    ASSERT_TRUE(s.edit->SetItemIndex(70));
    int scrolls = 0;
    grid->OnTopLeftChanged = [&](QObject*) {
        if (++scrolls == 1) grid->SetTopRow(grid->FixedRows());
    };
    s.edit->ShowDropDown();
    ASSERT_TRUE(s.edit->DroppedDown());
    ASSERT_GE(scrolls, 1) << "the grid did not scroll to the chosen item";
    EXPECT_EQ(grid->Row(), 71);
    EXPECT_LE(grid->TopRow(), 71);
    EXPECT_GT(grid->TopRow() + grid->VisibleRowCount(), 71);
}
