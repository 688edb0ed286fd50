// The colour picker drop-down: its named colours, the colour texts, the face, the keys with the
// pop-up closed and open, type-ahead on a driven clock, and the choice and cancel of each style.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

#include "dropdowns/DovUzerAdevForm.h"
#include "dropdowns/ExColorPickerDropDown.h"
#include "tests/support/TestSupport.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace plat;
using namespace dropdowns;

namespace {

class FakeClock final : public plat::Clock {
public:
    int64_t now = 1'000'000;
    int64_t nowMs() override { return now; }
    void sleepMs(int ms) override { now += ms; }
};

struct Picker {
    FakeClock clock;
    QWidget window;
    TExColorPickerDropDown* edit;
    int selects = 0;
    explicit Picker(bool defaults = true) {
        TExCustomDropDown::SetClock(&clock);
        edit = TExCustomDropDown::CreateDropDown<TExColorPickerDropDown>(&window);
        if (defaults) edit->AddDefaultColors();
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
    ~Picker() {
        delete edit;
        TExCustomDropDown::SetClock(nullptr);
    }
    void type(Qt::Key key, QWidget* target = nullptr) {
        QTest::keyClick(target ? target : static_cast<QWidget*>(edit), key);
        QApplication::processEvents();
    }
    void openPopup() {
        QApplication::processEvents();  // a pending activation of the window would close the pop-up
        QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
        QApplication::processEvents();
    }
    bool open() const { return edit->DroppedDown() && edit->DropDownForm()->isVisible(); }
    QString caption() const {
        return edit->ItemIndex() < 0 ? QString() : edit->Colors().Items(edit->ItemIndex()).Caption();
    }
};

void press(QWidget* w, QPoint p) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    QMouseEvent r(QEvent::MouseButtonRelease, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &r);
    QApplication::processEvents();
}


// A notch of the wheel over the widget: negative steps turn it down.
void turnWheel(QWidget* w, int steps) {
    QWheelEvent e(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
    QApplication::processEvents();
}

}  // namespace

TEST(ColorPickerDropDown, CreationAndDefaultColours) {
    Picker p(false);
    EXPECT_EQ(p.edit->Colors().Count(), 0) << "no colours until asked for";
    EXPECT_EQ(p.edit->DropDownHeight(), 200);
    EXPECT_FALSE(p.edit->DropDownHeader().Visible());
    EXPECT_FALSE(p.edit->DropDownFooter().Visible());
    EXPECT_EQ(p.edit->ItemIndex(), -1);
    EXPECT_EQ(p.edit->SelectedColor(), clNone);
    EXPECT_FALSE(p.edit->EditorEnabled());

    p.edit->AddDefaultColors();
    const char* names[] = {"Black",  "Maroon", "Green", "Olive",  "Navy", "Purple",  "Teal", "Gray",
                           "Silver", "Red",    "Lime",  "Yellow", "Blue", "Fuchsia", "Aqua", "White"};
    const TColor colours[] = {RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
                              RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(128, 128, 128),
                              RGB(192, 192, 192), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
                              RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};
    ASSERT_EQ(p.edit->Colors().Count(), 16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(p.edit->Colors().Items(i).Caption(), names[i]) << i;
        EXPECT_EQ(p.edit->Colors().Items(i).Color(), colours[i]) << i;
    }
    p.edit->AddDefaultColors();
    EXPECT_EQ(p.edit->Colors().Count(), 32) << "appends, does not clear";
}

// Every colour added or changed tells the colours' change handler. One that frees the picker at any
// of those notices ends the fill with nothing touched after it; one that clears the colours ends it
// with the colours it cleared and the picker standing.
TEST(ColorPickerDropDown, AColoursChangeHandlerThatFreesThePickerOrClearsItEndsTheFill) {
    TColorItems source;
    for (int i = 0; i < 3; ++i) {
        TColorItem& item = source.Add();
        item.SetCaption(QStringLiteral("colour %1").arg(i));
        item.SetColor(RGB(i + 1, 0, 0));
    }
    struct Fill {
        const char* name;
        bool oneFirst;  // a colour to copy into
        std::function<void(TExColorPickerDropDown&)> run;
    } fills[] = {
        {"the default colours", false, [](TExColorPickerDropDown& e) { e.AddDefaultColors(); }},
        {"copied from other colours", false, [&](TExColorPickerDropDown& e) { e.SetColors(source); }},
        {"one colour copied", true, [&](TExColorPickerDropDown& e) { e.Colors().Items(0).Assign(source.Items(2)); }},
    };
    for (const Fill& fill : fills) {
        // At notice 0 nothing is done: that run counts the notices.
        int notices = 0;
        for (int at = 0; at <= notices; ++at) {
            for (bool frees : {true, false}) {
                Picker p(false);
                if (fill.oneFirst) p.edit->Colors().Add();
                int told = 0;
                p.edit->Colors().OnChange = [&](QObject* sender) {
                    EXPECT_EQ(sender, p.edit);
                    if (++told != at) return;
                    if (frees) {
                        delete p.edit;
                        p.edit = nullptr;
                    } else {
                        p.edit->Colors().Clear();
                    }
                };
                fill.run(*p.edit);
                if (at == 0) {
                    notices = told;
                    ASSERT_GE(notices, 2) << fill.name;
                    break;
                }
                const std::string what = std::string(fill.name) + (frees ? ", freed" : ", cleared") + " at notice " +
                                         std::to_string(at);
                if (frees) {
                    EXPECT_EQ(p.edit, nullptr) << what;
                    EXPECT_EQ(told, at) << what << ": no notice after the picker went";
                } else {
                    ASSERT_NE(p.edit, nullptr) << what;
                    // The clearing's own notice, then nothing more of the fill.
                    EXPECT_EQ(told, at + 1) << what;
                    EXPECT_EQ(p.edit->Colors().Count(), 0) << what;
                }
            }
        }
    }
}

TEST(ColorPickerDropDown, ItemIndexRaisesOnSelectOnEveryWrite) {
    Picker p;
    p.edit->SetItemIndex(3);
    p.edit->SetItemIndex(3);
    EXPECT_EQ(p.selects, 2) << "no equality test";
    EXPECT_EQ(p.edit->SelectedColor(), RGB(128, 128, 0));
    p.edit->SetItemIndex(16);
    EXPECT_EQ(p.edit->ItemIndex(), 3) << "past the colours: ignored";
    EXPECT_EQ(p.selects, 2);
    p.edit->SetItemIndex(-1);
    EXPECT_EQ(p.edit->SelectedColor(), RGB(128, 128, 0)) << "-1 keeps the colour";
    EXPECT_EQ(p.selects, 3);
}

TEST(ColorPickerDropDown, ColoursRemovedUnderTheSelectionNameTheColourValue) {
    testing_support::RecordingDialogs dialogs;
    Picker p;
    p.edit->SetColorValueText(cvtHex);
    p.edit->SetItemIndex(12);
    p.edit->Colors().Clear();
    p.edit->AddDefaultColors();
    p.edit->Colors().Delete(15);
    p.edit->Colors().Delete(14);
    p.edit->Colors().Delete(13);
    p.edit->Colors().Delete(12);
    EXPECT_EQ(p.edit->SelectedColorText(), ColorValueText(RGB(0, 0, 255), cvtHex)) << "Blue is gone";
    p.edit->grab();
    EXPECT_EQ(dialogs.errors(), QStringList());
}

TEST(ColorPickerDropDown, SelectedColorFindsTheItemAndNamesTheColour) {
    Picker p;
    p.edit->SetSelectedColor(RGB(255, 0, 0));
    EXPECT_EQ(p.edit->ItemIndex(), 9);
    EXPECT_EQ(p.edit->SelectedColorText(), "Red");
    p.edit->SetSelectedColor(RGB(255, 128, 0));
    EXPECT_EQ(p.edit->ItemIndex(), -1);
    EXPECT_EQ(p.edit->SelectedColorText(), "") << "cvtNone";

    struct Case {
        TColor colour;
        TColorValueText form;
        const char* text;
    } cases[] = {
        {RGB(255, 128, 0), cvtRGB, "Red:255,Green:128,Blue:0"},
        {RGB(0, 0, 255), cvtHex, "FF0000"},
        {RGB(255, 0, 0), cvtHex, "0000FF"},
        {RGB(0, 0, 255), cvtHTML, "#0000FF"},
        {RGB(255, 128, 0), cvtHTML, "#FF8000"},
        {RGB(0, 255, 255), cvtWebName, "aqua"},    // before "cyan"
        {RGB(128, 128, 128), cvtWebName, "gray"},  // before "grey"
        {RGB(255, 128, 1), cvtWebName, "#FF8001"},
        {clBtnFace, cvtHTML, ""},  // resolved below
    };
    for (const Case& c : cases) {
        p.edit->SetColorValueText(c.form);
        p.edit->SetSelectedColor(c.colour);
        const QString expected = c.colour == clBtnFace ? ColorValueText(ColorToRGB(clBtnFace), cvtHTML) : c.text;
        if (p.edit->ItemIndex() >= 0) p.edit->SetItemIndex(-1);  // the item's caption would win
        EXPECT_EQ(p.edit->SelectedColorText(), expected) << c.text;
    }
    EXPECT_TRUE(ColorValueText(clBtnFace, cvtHTML).startsWith('#'));
    EXPECT_NE(ColorValueText(clBtnFace, cvtHTML), "#000000") << "a system colour is resolved first";

    // Outside the list style the form applies also to a list colour.
    p.edit->SetColorValueText(cvtHTML);
    p.edit->SetSelectedColor(RGB(0, 128, 0));
    EXPECT_EQ(p.edit->SelectedColorText(), "Green");
    p.edit->SetColorSelectionStyle(csDiscrete);
    EXPECT_EQ(p.edit->ItemIndex(), 2);
    EXPECT_EQ(p.edit->SelectedColorText(), "#008000");
}

TEST(ColorPickerDropDown, FaceShowsTheColourBoxAndText) {
    Picker p;
    p.edit->SetSelectedColor(RGB(255, 0, 0));
    p.window.setFocus();  // unfocused: no highlight over the face
    QApplication::processEvents();
    const QImage face = p.edit->grab().toImage();
    const int boxTop = 1 + (p.edit->height() - 14) / 2;
    EXPECT_EQ(FromQRgb(face.pixel(1 + 4 + 7, boxTop + 7)), RGB(255, 0, 0)) << "inside the box";
    EXPECT_EQ(FromQRgb(face.pixel(1 + 4, boxTop + 7)), clBlack) << "the box's frame";
    // The text "Red" is drawn right of the box: some dark pixels there.
    int dark = 0;
    for (int x = 1 + 4 + 14 + 4; x < 60; ++x)
        for (int y = 3; y < p.edit->height() - 3; ++y) dark += qGray(face.pixel(x, y)) < 100;
    EXPECT_GT(dark, 5);

    p.edit->SetShowText(false);
    const QImage bare = p.edit->grab().toImage();
    dark = 0;
    for (int x = 1 + 4 + 14 + 4; x < 60; ++x)
        for (int y = 3; y < p.edit->height() - 3; ++y) dark += qGray(bare.pixel(x, y)) < 100;
    EXPECT_EQ(dark, 0);

    p.edit->SetSelectedColor(clNone);
    const QImage none = p.edit->grab().toImage();
    EXPECT_NE(FromQRgb(none.pixel(1 + 4, boxTop + 7)), clBlack) << "no colour, no box";
}

TEST(ColorPickerDropDown, ClosedKeysWalkTheColours) {
    Picker p;
    p.type(Qt::Key_Down);
    EXPECT_EQ(p.caption(), "Black");
    p.edit->SetItemIndex(15);
    p.selects = 0;
    p.type(Qt::Key_Down);
    EXPECT_EQ(p.caption(), "White");
    EXPECT_EQ(p.selects, 0) << "no wrap";
    p.type(Qt::Key_Up);
    EXPECT_EQ(p.caption(), "Aqua");
    p.type(Qt::Key_Home);
    EXPECT_EQ(p.caption(), "Black");
    p.type(Qt::Key_End);
    EXPECT_EQ(p.caption(), "White");

    // The wheel over the closed edit steps through the colours, each step reported.
    p.selects = 0;
    turnWheel(p.edit, 1);
    EXPECT_EQ(p.caption(), "Aqua");
    turnWheel(p.edit, -1);
    turnWheel(p.edit, -1);
    EXPECT_EQ(p.caption(), "White") << "no step past the last";
    EXPECT_EQ(p.selects, 2);
    EXPECT_FALSE(p.open());
}

TEST(ColorPickerDropDown, TypeAheadWithinHalfASecond) {
    Picker p;
    p.type(Qt::Key_G);
    EXPECT_EQ(p.caption(), "Green");
    EXPECT_FALSE(p.open()) << "typing does not open the pop-up";
    p.clock.now += 100;
    p.type(Qt::Key_R);
    p.clock.now += 100;
    p.type(Qt::Key_F5);  // no character: adds nothing
    p.clock.now += 100;
    p.type(Qt::Key_A);
    EXPECT_EQ(p.caption(), "Gray");
    p.clock.now += 600;
    p.type(Qt::Key_R);
    EXPECT_EQ(p.caption(), "Red");
    EXPECT_EQ(p.edit->SelectedColor(), RGB(255, 0, 0));
}

TEST(ColorPickerDropDown, ListPopupMovesAndCancelRestores) {
    Picker p;
    p.edit->SetItemIndex(3);
    p.openPopup();
    ASSERT_TRUE(p.open());
    TExCustomItemSelector* list = p.edit->ItemSelector();
    EXPECT_EQ(list->Items().Count(), 16);
    EXPECT_EQ(list->ItemIndex(), 3);
    EXPECT_GT(p.edit->DropDownForm()->height(), 100);
    // Sixteen colours need the vertical bar; it stands beside the cells, so no sideways bar.
    EXPECT_TRUE(list->VerticalScrollBarShown());
    EXPECT_FALSE(list->HorizontalScrollBarShown());
    EXPECT_GE(list->viewport()->width(), list->Panel()->width());
    p.selects = 0;
    // The keys move the selection; the list itself does not scroll on them (the item in view
    // stays where it stands).
    const int scrolled = list->verticalScrollBar()->value();
    p.type(Qt::Key_Up, list);
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
    p.type(Qt::Key_Down, list);
    p.type(Qt::Key_Down, list);
    p.type(Qt::Key_Down, list);
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
    EXPECT_TRUE(p.open()) << "moving in the list keeps the pop-up open";
    EXPECT_EQ(p.edit->ItemIndex(), 5);
    EXPECT_EQ(p.selects, 4);
    p.type(Qt::Key_Escape, list);
    EXPECT_FALSE(p.open());
    EXPECT_EQ(p.edit->ItemIndex(), 3) << "Esc restores the index held at opening";
    EXPECT_EQ(p.edit->SelectedColor(), RGB(128, 128, 0));

    // A click takes the colour and closes.
    p.openPopup();
    ASSERT_TRUE(p.open());
    press(list->Panel(), list->Items().Items(12).Rect().toQRect().center());
    EXPECT_FALSE(p.open());
    EXPECT_EQ(p.caption(), "Blue");

    // Enter over a hot item chooses that item, once.
    p.openPopup();
    ASSERT_TRUE(p.open());
    const QPoint over = list->Items().Items(13).Rect().toQRect().center();
    QMouseEvent move(QEvent::MouseMove, QPointF(over), QPointF(list->Panel()->mapToGlobal(over)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list->Panel(), &move);
    ASSERT_EQ(list->ItemHot(), 13);
    p.selects = 0;
    p.type(Qt::Key_Return, list);
    EXPECT_FALSE(p.open());
    EXPECT_EQ(p.caption(), "Fuchsia");
    EXPECT_EQ(p.selects, 1);
}

TEST(ColorPickerDropDown, CubePickClosesAndLeavesNoItem) {
    Picker p;
    p.edit->SetColorSelectionStyle(csColorCube);
    p.openPopup();
    ASSERT_TRUE(p.open());
    TExColorCubePanel* cube = p.edit->ColorCubePanel();
    ASSERT_NE(cube, nullptr);
    EXPECT_TRUE(cube->isVisible());
    EXPECT_FALSE(p.edit->ItemSelector()->isVisible());
    EXPECT_EQ(p.edit->DropDownForm()->size(), QSize(182 + 2, 160 + 2));
    EXPECT_FALSE(p.edit->DropDownForm()->Sizeable);
    p.selects = 0;
    press(cube, QPoint(cube->Cell(64).X, cube->Cell(64).Y));
    EXPECT_FALSE(p.open());
    EXPECT_EQ(p.edit->SelectedColor(), RGB(255, 255, 255));
    EXPECT_EQ(p.edit->ItemIndex(), -1) << "a cube pick is no list choice, even of a listed colour";
    EXPECT_GE(p.selects, 1);
}

TEST(ColorPickerDropDown, SpectrumPickTakesThePixel) {
    Picker p;
    p.edit->SetColorSelectionStyle(csSpectrum);
    p.openPopup();
    ASSERT_TRUE(p.open());
    TExColorSpectrumPanel* spectrum = p.edit->SpectrumPanel();
    ASSERT_NE(spectrum, nullptr);
    auto* image = static_cast<QWidget*>(spectrum->SpectrumImage());
    press(image, QPoint(0, 64));
    EXPECT_FALSE(p.open());
    EXPECT_EQ(p.edit->SelectedColor(), FromQRgb(SpectrumPicture().pixel(0, 64)));
    EXPECT_EQ(GetRValue(p.edit->SelectedColor()), 255);
}

TEST(ColorPickerDropDown, PaletteKeysAndCancelRestoreTheColour) {
    Picker p;
    p.edit->SetSelectedColor(RGB(1, 2, 3));  // in no palette box
    p.edit->SetColorSelectionStyle(csDiscrete);
    p.openPopup();
    ASSERT_TRUE(p.open());
    TCustomColorSelector* palette = p.edit->ColorSelector();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->ItemIndex(), -1);
    p.type(Qt::Key_Down, palette);
    EXPECT_TRUE(p.open()) << "a key move keeps the pop-up open";
    EXPECT_EQ(palette->ItemIndex(), 0);
    EXPECT_EQ(p.edit->SelectedColor(), palette->Items().Items(0).Color());
    p.type(Qt::Key_Escape, palette);
    EXPECT_FALSE(p.open());
    EXPECT_EQ(p.edit->SelectedColor(), RGB(1, 2, 3)) << "cancel gives the colour back though no box holds it";

    // A palette colour chosen by mouse closes the pop-up.
    p.openPopup();
    ASSERT_TRUE(p.open());
    press(palette, palette->Items().Items(5).Rect().toQRect().center());
    EXPECT_FALSE(p.open());
    EXPECT_EQ(p.edit->SelectedColor(), palette->Items().Items(5).Color());
    EXPECT_EQ(p.edit->ItemIndex(), -1);
}

// The program removes palette boxes under the chosen one: the next opening marks no other box in
// its place, and the arrows start from the first box.
TEST(ColorPickerDropDown, PaletteBoxesRemovedUnderTheChoiceLeaveNoOtherBoxMarked) {
    Picker p;
    p.edit->SetColorSelectionStyle(csDiscrete);
    p.openPopup();
    ASSERT_TRUE(p.open());
    TCustomColorSelector* palette = p.edit->ColorSelector();
    ASSERT_NE(palette, nullptr);
    press(palette, palette->Items().Items(5).Rect().toQRect().center());
    ASSERT_FALSE(p.open());
    const TColor chosen = palette->Items().Items(5).Color();
    ASSERT_EQ(p.edit->SelectedColor(), chosen);
    ASSERT_EQ(palette->ItemIndex(), 5);

    palette->Items().DeleteWhere([](const TCollectionItem& i) { return i.Index() <= 5; });
    p.openPopup();
    ASSERT_TRUE(p.open());
    EXPECT_EQ(palette->ItemIndex(), -1) << "the chosen box is gone";
    EXPECT_EQ(p.edit->SelectedColor(), chosen);
    p.type(Qt::Key_Right, palette);
    EXPECT_EQ(palette->ItemIndex(), 0);
    EXPECT_EQ(p.edit->SelectedColor(), palette->Items().Items(0).Color());
    p.type(Qt::Key_Escape, palette);
    EXPECT_EQ(p.edit->SelectedColor(), chosen);
}

namespace {

// A key or a press that reaches a widget which the handling may free: the release goes only to a
// widget still there.
void keyOnce(QWidget* w, Qt::Key k) {
    const QPointer<QWidget> target(w);
    // A letter carries its character, which the type-ahead reads.
    const QString text = k >= Qt::Key_A && k <= Qt::Key_Z ? QString(QChar(k)).toLower() : QString();
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    if (!target) return;
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

void clickOnce(QWidget* w, QPoint p) {
    const QPointer<QWidget> target(w);
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    if (!target) return;
    QMouseEvent r(QEvent::MouseButtonRelease, QPointF(p), QPointF(target->mapToGlobal(p)), Qt::LeftButton,
                  Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &r);
}

// Makes a colour of the open list hot, as the pointer passing over it does.
void hotInList(TExColorPickerDropDown* edit, int index) {
    TExCustomItemSelector* list = edit->ItemSelector();
    const QPoint over = list->Items().Items(index).Rect().toQRect().center();
    QMouseEvent move(QEvent::MouseMove, QPointF(over), QPointF(list->Panel()->mapToGlobal(over)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list->Panel(), &move);
    ASSERT_EQ(list->ItemHot(), index);
}

using Drive = std::function<void(TExColorPickerDropDown*)>;

struct ChoiceRoad {
    const char* name;
    TColorSelectionStyle style;
    bool open;
    bool closes;  // the road closes the pop-up, so the drop-up handlers run too
    Drive drive;
};

// Every road of the picker that makes a choice: keys and clicks in each pop-up style, Enter over a
// hot colour, Esc giving the old colour back, keys and the wheel on the closed picker.
std::vector<ChoiceRoad> choiceRoads() {
    const auto keyTo = [](auto panel, Qt::Key k) -> Drive {
        return [panel, k](TExColorPickerDropDown* e) { keyOnce(panel(e), k); };
    };
    const auto list = [](TExColorPickerDropDown* e) -> QWidget* { return e->ItemSelector(); };
    const auto palette = [](TExColorPickerDropDown* e) -> QWidget* { return e->ColorSelector(); };
    const auto edit = [](TExColorPickerDropDown* e) -> QWidget* { return e; };
    return {
        {"Enter over a hot colour of the list", csList, true, true,
         [](TExColorPickerDropDown* e) {
             hotInList(e, 9);
             keyOnce(e->ItemSelector(), Qt::Key_Return);
         }},
        {"Enter in the list without a hot colour", csList, true, true, keyTo(list, Qt::Key_Return)},
        {"Esc in the list", csList, true, true, keyTo(list, Qt::Key_Escape)},
        {"Down in the open list", csList, true, false, keyTo(list, Qt::Key_Down)},
        {"Up in the open list", csList, true, false, keyTo(list, Qt::Key_Up)},
        {"Page Down in the open list", csList, true, false, keyTo(list, Qt::Key_PageDown)},
        {"Page Up in the open list", csList, true, false, keyTo(list, Qt::Key_PageUp)},
        {"Right in the open list", csList, true, false, keyTo(list, Qt::Key_Right)},
        {"Home in the open list", csList, true, false, keyTo(list, Qt::Key_Home)},
        {"End in the open list", csList, true, false, keyTo(list, Qt::Key_End)},
        {"a letter in the open list", csList, true, false, keyTo(list, Qt::Key_G)},
        {"a click on a colour of the list", csList, true, true,
         [](TExColorPickerDropDown* e) {
             TExCustomItemSelector* l = e->ItemSelector();
             clickOnce(l->Panel(), l->Items().Items(12).Rect().toQRect().center());
         }},
        {"Enter over a hot box of the palette", csDiscrete, true, true,
         [](TExColorPickerDropDown* e) {
             e->ColorSelector()->SetItemHot(9);
             keyOnce(e->ColorSelector(), Qt::Key_Return);
         }},
        {"Right in the open palette", csDiscrete, true, false, keyTo(palette, Qt::Key_Right)},
        {"a click on a box of the palette", csDiscrete, true, true,
         [](TExColorPickerDropDown* e) {
             TCustomColorSelector* c = e->ColorSelector();
             clickOnce(c, c->Items().Items(9).Rect().toQRect().center());
         }},
        {"a click on a cell of the cube", csColorCube, true, true,
         [](TExColorPickerDropDown* e) {
             TExColorCubePanel* cube = e->ColorCubePanel();
             clickOnce(cube, QPoint(cube->Cell(64).X, cube->Cell(64).Y));
         }},
        {"a click on the spectrum", csSpectrum, true, true,
         [](TExColorPickerDropDown* e) {
             clickOnce(static_cast<QWidget*>(e->SpectrumPanel()->SpectrumImage()), QPoint(0, 64));
         }},
        {"Down on the closed picker", csList, false, false, keyTo(edit, Qt::Key_Down)},
        {"Up on the closed picker", csList, false, false, keyTo(edit, Qt::Key_Up)},
        {"Home on the closed picker", csList, false, false, keyTo(edit, Qt::Key_Home)},
        {"End on the closed picker", csList, false, false, keyTo(edit, Qt::Key_End)},
        {"Right on the closed palette picker", csDiscrete, false, false, keyTo(edit, Qt::Key_Right)},
        {"wheel down over the closed picker", csList, false, false, [](TExColorPickerDropDown* e) { turnWheel(e, -1); }},
        {"wheel up over the closed picker", csList, false, false, [](TExColorPickerDropDown* e) { turnWheel(e, 1); }},
    };
}

enum class Frees { PickerOnSelect, WindowOnSelect, PickerOnDropUp };

// Drives one road with a handler that frees the picker or its window the first time it runs; the
// road ends there: the handler runs once and nothing after it reads the freed picker, its pop-up or
// its panels (AddressSanitizer watches the run).
void driveToTheFree(const ChoiceRoad& r, Frees f) {
    SCOPED_TRACE(std::string(r.name) + (f == Frees::PickerOnSelect   ? ", OnSelect frees the picker"
                                        : f == Frees::WindowOnSelect ? ", OnSelect frees its window"
                                                                     : ", OnDropUp frees the picker"));
    testing_support::RecordingDialogs dialogs;
    auto* window = new QWidget;
    const QPointer<QWidget> keepWindow(window);
    auto* e = TExCustomDropDown::CreateDropDown<TExColorPickerDropDown>(window);
    const QPointer<TExColorPickerDropDown> keep(e);
    e->AddDefaultColors();
    e->SetColorSelectionStyle(r.style);
    e->SetItemIndex(5);
    e->setGeometry(10, 10, 150, 22);
    window->resize(300, 100);
    window->show();
    QApplication::setActiveWindow(window);
    e->setFocus();
    QApplication::processEvents();
    if (r.open) {
        e->ShowDropDown();
        QApplication::processEvents();
        ASSERT_TRUE(e->DroppedDown());
    }
    int calls = 0;
    const auto free = [&] {
        if (calls++ != 0) return;
        if (f == Frees::WindowOnSelect)
            delete keepWindow.data();
        else
            delete keep.data();
    };
    if (f == Frees::PickerOnDropUp)
        e->OnDropUp = [free](QObject*, bool) { free(); };
    else
        e->OnSelect = [free](QObject*) { free(); };
    r.drive(e);
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(keep.isNull());
    EXPECT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join(u'|').toStdString();
    delete keepWindow.data();
}

}  // namespace

// A choice raises OnSelect, and a closing one also the drop-up handlers; a handler that frees the
// picker there, or its window while the pop-up is closed, ends the road.
TEST(ColorPickerDropDown, AChoiceWhoseHandlerFreesThePickerEndsItsStep) {
    for (const ChoiceRoad& r : choiceRoads()) {
        driveToTheFree(r, Frees::PickerOnSelect);
        if (r.closes) driveToTheFree(r, Frees::PickerOnDropUp);
        if (!r.open) driveToTheFree(r, Frees::WindowOnSelect);
    }
}

// A handler that frees the window while the pop-up is open: the window's teardown hides the picker
// and takes the pop-up along, which is no click elsewhere. OnSelect comes once, not again nested
// with the colour held at the opening on a half destroyed window (a handler that deletes its dialog
// would delete it twice; one that stores the colour would store the old one back).
TEST(ColorPickerDropDown, AChoiceWhoseHandlerFreesTheWindowOfTheOpenPopupRaisesItOnce) {
    for (const ChoiceRoad& r : choiceRoads())
        if (r.open) driveToTheFree(r, Frees::WindowOnSelect);
}
