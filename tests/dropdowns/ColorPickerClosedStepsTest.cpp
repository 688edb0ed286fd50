// The closed colour picker's steps (wheel, Page Up, Page Down) after the program changed the colour:
// they go on from the colour the face shows, not from the one the list held when last filled.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include "dropdowns/ExColorPickerDropDown.h"

#include <functional>

using namespace plat;
using namespace dropdowns;

namespace {

struct Picker {
    QWidget window;
    TExColorPickerDropDown* edit;
    Picker() {
        edit = TExCustomDropDown::CreateDropDown<TExColorPickerDropDown>(&window);
        edit->AddDefaultColors();
        edit->setGeometry(10, 10, 150, 22);
        window.resize(300, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        QApplication::processEvents();
    }
    ~Picker() { delete edit; }
    QString caption() const {
        return edit->ItemIndex() < 0 ? QString() : edit->Colors().Items(edit->ItemIndex()).Caption();
    }
};

// A notch of the wheel over the widget: negative steps turn it down.
void turnWheel(QWidget* w, int steps) {
    QWheelEvent e(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
    QApplication::processEvents();
}

}  // namespace

// As the grid's colour cell editor uses one picker for every cell: the list is filled at one cell's
// colour (here a first step from Red to Lime), then the next cell's colour is written, and the user steps.
TEST(ColorPickerClosedSteps, StepsGoOnFromTheColourTheProgramWrote) {
    struct Road {
        const char* name;
        std::function<void(Picker&)> step;
        // From Navy (item 4), given the list's visible count N (the Page keys' step).
        int (*expected)(int N);
    };
    const Road roads[] = {
        {"wheel down", [](Picker& p) { turnWheel(p.edit, -1); }, [](int) { return 5; }},
        {"wheel up", [](Picker& p) { turnWheel(p.edit, 1); }, [](int) { return 3; }},
        {"Page Down",
         [](Picker& p) {
             QTest::keyClick(p.edit, Qt::Key_PageDown);
             QApplication::processEvents();
         },
         [](int N) { return std::min(4 + N, 15); }},
        {"Page Up",
         [](Picker& p) {
             QTest::keyClick(p.edit, Qt::Key_PageUp);
             QApplication::processEvents();
         },
         [](int N) { return std::max(0, 4 - N); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        Picker p;
        p.edit->SetSelectedColor(RGB(255, 0, 0));
        ASSERT_EQ(p.caption(), "Red");
        turnWheel(p.edit, -1);  // fills the list at Red and steps to Lime
        ASSERT_EQ(p.caption(), "Lime");
        ASSERT_FALSE(p.edit->DroppedDown());
        // The program writes another cell's colour into the closed picker.
        p.edit->SetSelectedColor(RGB(0, 0, 128));
        ASSERT_EQ(p.caption(), "Navy");
        const int n = p.edit->ItemSelector()->GetVisibleItemCount();
        ASSERT_GT(n, 0);
        ASSERT_LT(n, 10) << "a step of ten or more from Navy and from Lime could end alike";
        road.step(p);
        EXPECT_EQ(p.edit->ItemIndex(), road.expected(n)) << "the step goes on from Navy, not from Lime; now "
                                                         << p.caption().toStdString();
    }
}

// A colour of its own (no named colour) in the list style: the keys move the list live, and Esc
// gives back the colour the picker showed when the pop-up opened, not the last one passed over.
TEST(ColorPickerCancel, EscInTheListGivesBackAColourNotInTheList) {
    Picker p;
    p.edit->SetColorValueText(cvtRGB);
    const TColor orange = RGB(255, 128, 0);
    p.edit->SetSelectedColor(orange);
    ASSERT_EQ(p.edit->ItemIndex(), -1);
    QTest::keyClick(p.edit, Qt::Key_Down, Qt::AltModifier);
    QApplication::processEvents();
    ASSERT_TRUE(p.edit->DroppedDown());
    TExCustomItemSelector* list = p.edit->ItemSelector();
    QTest::keyClick(list, Qt::Key_Down);
    QApplication::processEvents();
    ASSERT_TRUE(p.edit->DroppedDown());
    ASSERT_EQ(p.caption(), "Black") << "the list moved live";
    QTest::keyClick(list, Qt::Key_Escape);
    QApplication::processEvents();
    ASSERT_FALSE(p.edit->DroppedDown());
    EXPECT_EQ(p.edit->ItemIndex(), -1);
    EXPECT_EQ(p.edit->SelectedColor(), orange) << "the cancelled pop-up leaves the colour it found";
    EXPECT_EQ(p.edit->SelectedColorText(), "Red:255,Green:128,Blue:0");
}
