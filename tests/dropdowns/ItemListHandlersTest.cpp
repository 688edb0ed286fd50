// The list drop-downs (detail, colour and image pickers) under random keys and wheel turns, open
// and closed, while their change and select handlers refill the items at random: no error box,
// and the sanitizers see no stale item read. Seeded; the seed is printed with a failure.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <functional>
#include <random>
#include <typeinfo>

#include "dropdowns/DovUzerAdevForm.h"
#include "dropdowns/ExColorPickerDropDown.h"
#include "dropdowns/ExDetailDropDown.h"
#include "dropdowns/ExImagePickerDropDown.h"
#include "platform/Bitmap.h"
#include "platform/ImageList.h"
#include "tests/support/TestSupport.h"

using namespace dropdowns;

namespace {

// Runs one kind of drop-down through 60 seeds, each with a new window and edit. The fills, the
// handlers' decisions and the choice of input all draw from the one generator, so a seed repeats
// the same sequence; an added or removed draw changes what every seed does.
template <class T>
void refillUnderKeys(const std::function<void(T&, std::mt19937&)>& Refill) {
    plat::TImageList images(16, 16);
    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    plat::TBitmap picture;
    picture.SetImage(red);
    // The list holds two images, so only indices 0 and 1 have a picture. The refills also hand out
    // others.
    images.Add(picture);
    images.Add(picture);
    const Qt::Key keys[] = {Qt::Key_A,        Qt::Key_B,      Qt::Key_R,      Qt::Key_Down,   Qt::Key_Up,
                            Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Return, Qt::Key_Escape, Qt::Key_F4,
                            Qt::Key_Home,     Qt::Key_End,    Qt::Key_Left,   Qt::Key_Right,  Qt::Key_Backspace};
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(testing::Message() << typeid(T).name() << " seed " << seed);
        testing_support::RecordingDialogs dialogs;
        std::mt19937 rng(seed);
        QWidget window;
        window.resize(300, 100);
        T* edit = TExCustomDropDown::CreateDropDown<T>(&window);
        edit->SetImages(&images);
        // The first fill comes before the handlers are set, so they cannot refill during it.
        Refill(*edit, rng);
        // Refills in about one change of three, and the select handler in one of two. They run
        // while the edit is still handling the key or wheel turn, so the item it was working on
        // may be gone when they return.
        edit->OnChange = [&](QObject*) {
            if (rng() % 3 == 0) Refill(*edit, rng);
        };
        edit->OnSelect = [&](QObject*) {
            if (rng() % 2) Refill(*edit, rng);
        };
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        QApplication::processEvents();
        for (int i = 0; i < 50; ++i) {
            // With the pop-up open the focus may be in another widget than the edit, so input
            // follows the focus, and goes to the edit when nothing has it.
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : edit;
            if (rng() % 8 == 0) {
                QWheelEvent e(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(),
                              QPoint(0, rng() % 2 ? 120 : -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(target, &e);
            } else {
                QTest::keyClick(target, keys[rng() % std::size(keys)]);
            }
            // Painting reads the items again, which brings out a stale index in the open pop-up.
            // The number is drawn only while it is open.
            if (edit->DroppedDown() && rng() % 4 == 0) edit->DropDownForm()->grab();
        }
        edit->grab();
        // Deleted before the check, so an error box raised while the edit is torn down counts too.
        delete edit;
        // A failed assertion leaves only this function: the remaining seeds of this type are
        // dropped, and the test goes on to the next type.
        ASSERT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().first().toStdString();
    }
}

}  // namespace

TEST(ItemListDropDowns, HandlersRefillingTheItemsLeaveNoErrors) {
    refillUnderKeys<TExDetailDropDown>([](TExDetailDropDown& d, std::mt19937& rng) {
        const char* captions[] = {"Alpha", "Beta", "Betamax", "Gamma", "alp", "<b>Bold</b>", ""};
        d.Items().Clear();
        // Gives 0 to 5 items, so an empty list turns up as well.
        for (int i = 0, n = int(rng() % 6); i < n; ++i) {
            TDetailItem& it = d.Items().Add();
            it.SetCaption(QString::fromLatin1(captions[rng() % std::size(captions)]));
            // Ranges from -1 to 3: no image, the two in the list, and two past its end.
            it.SetImageIndex(int(rng() % 5) - 1);
        }
    });
    refillUnderKeys<TExColorPickerDropDown>([](TExColorPickerDropDown& d, std::mt19937& rng) {
        d.Colors().Clear();
        if (rng() % 3) d.AddDefaultColors();
        // The count is checked because one refill in three adds no colours, which leaves nothing
        // to delete.
        if (rng() % 2 && d.Colors().Count() > 0) d.Colors().Delete(0);
    });
    refillUnderKeys<TExImagePickerDropDown>([](TExImagePickerDropDown& d, std::mt19937& rng) {
        d.Items().Clear();
        for (int i = 0, n = int(rng() % 6); i < n; ++i) {
            TImageItem& it = d.Items().Add();
            // All captions begin with B, so the B key finds a match whenever there are items.
            it.SetCaption(QStringLiteral("B%1").arg(i));
            it.SetImageIndex(int(rng() % 5) - 1);
        }
    });
}
