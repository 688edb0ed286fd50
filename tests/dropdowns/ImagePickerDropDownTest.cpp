// The image picker drop-down: filling it from an image list and from a folder, ItemIndex and
// ImageIndex, the keys with the pop-up closed and open, type-ahead over captions, and the face.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dropdowns/DovUzerAdevForm.h"
#include "dropdowns/ExImagePickerDropDown.h"
#include "platform/ImageList.h"
#include "tests/support/TestSupport.h"

using namespace plat;
using namespace dropdowns;

namespace {

// Stands in for the drop-downs' clock. Its time moves only when a test adds to now or something
// calls sleepMs, which advances the count instead of blocking, so the type-ahead pauses are exact
// and cost no real time.
class FakeClock final : public plat::Clock {
public:
    int64_t now = 1'000'000;
    int64_t nowMs() override { return now; }
    void sleepMs(int ms) override { now += ms; }
};

// Format_RGB32 carries no alpha, so each pixel is opaque and a grabbed face can be compared with
// the exact colour.
TBitmap solid(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    TBitmap b;
    b.SetImage(img);
    return b;
}

// A shown, focused window holding one picker with an image list but no items yet; each test fills
// it as it needs. The handlers append to events, so a test can check both which notices came and
// their order.
struct Picker {
    FakeClock clock;
    QWidget window;
    TImageList images{16, 16};
    // Deleted by the destructor. A test that frees the picker itself has to set this to nullptr,
    // or it would be deleted twice.
    TExImagePickerDropDown* edit;
    QStringList events;
    Picker() {
        // The clock is set on the class, not on one edit, so it goes in before the edit is created
        // and has to be taken out again when the fixture ends.
        TExCustomDropDown::SetClock(&clock);
        edit = TExCustomDropDown::CreateDropDown<TExImagePickerDropDown>(&window);
        // The position is the image index: red 0, green 1, blue 2, yellow 3, cyan 4. The face test
        // relies on 2 being blue.
        for (QColor c : {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan}) images.Add(solid(16, 16, c));
        edit->SetImages(&images);
        edit->OnChange = [this](QObject*) { events << "change"; };
        edit->OnSelect = [this](QObject* sender) {
            EXPECT_EQ(sender, edit);
            events << "select";
        };
        edit->setGeometry(10, 10, 150, 24);
        window.resize(300, 100);
        window.move(100, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
    }
    // The edit goes first, while the image list, window and clock it was given still exist. Then
    // the clock is unset, so that no later test reaches this fixture's dead one. Deleting a null
    // edit does nothing, which covers the tests that freed it.
    ~Picker() {
        delete edit;
        TExCustomDropDown::SetClock(nullptr);
    }
    // Count is read after Add, so each item gets its own position as image index. With one item
    // already present, the first caption here lands at item 1 with image 1.
    void captions(std::initializer_list<const char*> texts) {
        for (const char* t : texts) {
            TImageItem& item = edit->Items().Add();
            item.SetCaption(QString::fromLatin1(t));
            item.SetImageIndex(edit->Items().Count() - 1);
        }
    }
    // Sends press and release to the edit unless a target is given. Tests of the open pop-up pass
    // its list, as the keys are meant for that widget then.
    void type(Qt::Key key, QWidget* target = nullptr) {
        QTest::keyClick(target ? target : static_cast<QWidget*>(edit), key);
        QApplication::processEvents();
    }
    void openPopup() {
        QApplication::processEvents();  // a pending activation of the window would close the pop-up
        QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
        QApplication::processEvents();
    }
    // Asks for the pop-up form only once the edit says it is dropped down, and wants both to
    // agree: a flag left set over a hidden form does not count as open.
    bool open() const { return edit->DroppedDown() && edit->DropDownForm()->isVisible(); }
};


// A notch of the wheel over the widget: negative steps turn it down.
void turnWheel(QWidget* w, int steps) {
    // Qt counts 120 units for one notch, so steps of -1 gives an angle delta of -120, a turn
    // towards the user.
    QWheelEvent e(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
    QApplication::processEvents();
}

}  // namespace

TEST(ImagePickerDropDown, ImageListGivesCaptionlessItemsAndAppends) {
    Picker p;
    EXPECT_TRUE(p.edit->DropDownHeader().Visible()) << "keeps the base's header";
    EXPECT_EQ(p.edit->DropDownHeight(), 0);
    p.edit->AddImagesFromImageList();
    ASSERT_EQ(p.edit->Items().Count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(p.edit->Items().GetItem(i).ImageIndex(), i);
        EXPECT_TRUE(p.edit->Items().GetItem(i).Caption().isEmpty());
    }
    // A second fill starts again at image 0 behind the five items already there, so item 7 is 5 +
    // 2 and shows image 2.
    p.edit->AddImagesFromImageList();
    EXPECT_EQ(p.edit->Items().Count(), 10);
    EXPECT_EQ(p.edit->Items().GetItem(7).ImageIndex(), 2);

    p.edit->SetImages(nullptr);
    p.edit->AddImagesFromImageList();
    EXPECT_EQ(p.edit->Items().Count(), 10) << "no image list, nothing added";
}

// Filled twice, the list shows each image in two items: image 3 is at items 3 and 8. Setting the
// image index has to pick the lower one.
TEST(ImagePickerDropDown, ItemIndexAndImageIndex) {
    Picker p;
    p.edit->AddImagesFromImageList();
    p.edit->AddImagesFromImageList();
    p.edit->SetImageIndex(3);
    EXPECT_EQ(p.edit->ItemIndex(), 3) << "the first item with that index";
    EXPECT_EQ(p.edit->ImageIndex(), 3);
    EXPECT_EQ(p.events, QStringList({"change", "select"}));

    p.events.clear();
    // SetItemIndex returns true even when it changes nothing, so the checks look at the index and
    // the events, not at the result alone.
    EXPECT_TRUE(p.edit->SetItemIndex(3));
    EXPECT_TRUE(p.events.isEmpty()) << "rewriting the current index raises nothing";
    // The items run from 0 to 9, so 10 is the first index out of range.
    EXPECT_TRUE(p.edit->SetItemIndex(10));
    EXPECT_EQ(p.edit->ItemIndex(), 3) << "past the items: ignored";

    // Unlike an item index out of range, an image index that no item has is not ignored: it clears
    // the choice.
    p.edit->SetImageIndex(99);
    EXPECT_EQ(p.edit->ItemIndex(), -1);
    EXPECT_EQ(p.edit->ImageIndex(), -1);
}

// The chosen index can outlive its item. Here 4 is chosen, the items are cleared and filled again,
// and then item 4 is deleted, leaving 0 to 3. A read of the image by the old index must give -1
// and not reach past the end.
TEST(ImagePickerDropDown, ItemsRemovedUnderTheSelectionLeaveNoImage) {
    testing_support::RecordingDialogs dialogs;
    Picker p;
    p.edit->AddImagesFromImageList();
    EXPECT_TRUE(p.edit->SetItemIndex(4));
    p.edit->Items().Clear();
    p.edit->AddImagesFromImageList();
    p.edit->Items().Delete(4);
    EXPECT_EQ(p.edit->ImageIndex(), -1) << "the choice's item is gone";
    // Grabbing paints the face at once, which makes the edit look up the picture of the missing
    // item; an error box raised by that would be recorded in dialogs.
    p.edit->grab();
    EXPECT_EQ(dialogs.errors(), QStringList()) << "the face paints nothing for it";
}

TEST(ImagePickerDropDown, ClosedKeysWalkTheItems) {
    Picker p;
    p.edit->AddImagesFromImageList();
    // With nothing chosen the index is -1, so the first Down arrives at item 0.
    p.type(Qt::Key_Down);
    EXPECT_EQ(p.edit->ItemIndex(), 0);
    EXPECT_EQ(p.events, QStringList({"change", "select"}));
    p.type(Qt::Key_End);
    EXPECT_EQ(p.edit->ItemIndex(), 4);
    // End has raised its own events; they are dropped so that the check below sees only what the
    // next Down does.
    p.events.clear();
    p.type(Qt::Key_Down);
    EXPECT_EQ(p.edit->ItemIndex(), 4);
    EXPECT_TRUE(p.events.isEmpty()) << "Down on the last item changes nothing";
    p.type(Qt::Key_Up);
    EXPECT_EQ(p.edit->ItemIndex(), 3);
    p.type(Qt::Key_Home);
    EXPECT_EQ(p.edit->ItemIndex(), 0);
    EXPECT_FALSE(p.open());

    // The wheel over the closed edit steps the same way.
    turnWheel(p.edit, -1);
    EXPECT_EQ(p.edit->ItemIndex(), 1);
    // The first notch up goes from 1 to 0, the second has nowhere to go and must not fall back to
    // -1.
    turnWheel(p.edit, 1);
    turnWheel(p.edit, 1);
    EXPECT_EQ(p.edit->ItemIndex(), 0) << "no step before the first";
    EXPECT_FALSE(p.open());
}

// The items are 0 without caption, 1 Pump, 2 valve, 3 Panel and 4 Valve 2. The fake clock sets the
// pause between keys: 100 ms keeps the typed text going, 600 ms is past the half second and starts
// it anew.
TEST(ImagePickerDropDown, TypeAheadMatchesCaptionsOnly) {
    Picker p;
    p.edit->Items().Add().SetImageIndex(0);  // no caption: never matches
    p.captions({"<b>Pump</b>", " valve", "Panel", "Valve 2"});
    p.type(Qt::Key_V);
    EXPECT_EQ(p.edit->ItemIndex(), 2) << "tags removed, trimmed, upper case";
    p.clock.now += 100;
    // F5 types no letter and must leave the choice alone. The A after it still fits item 2, as
    // VALVE begins with VA.
    p.type(Qt::Key_F5);
    p.clock.now += 100;
    p.type(Qt::Key_A);
    EXPECT_EQ(p.edit->ItemIndex(), 2);
    // After the pause P stands alone and finds PUMP at item 1; added to the earlier letters it
    // would match nothing.
    p.clock.now += 600;
    p.type(Qt::Key_P);
    EXPECT_EQ(p.edit->ItemIndex(), 1);
    p.clock.now += 100;
    // PA no longer fits PUMP, so the search moves on to PANEL at item 3.
    p.type(Qt::Key_A);
    EXPECT_EQ(p.edit->ItemIndex(), 3) << "P A within half a second";
    p.clock.now += 600;
    p.type(Qt::Key_X);
    EXPECT_EQ(p.edit->ItemIndex(), 3) << "no match keeps the selection";
}

// While the pop-up is open the edit's index follows each move in the list, so closing with Esc has
// to put the old index back, whereas a click keeps the new one.
TEST(ImagePickerDropDown, PopupMovesAndEscRestores) {
    Picker p;
    p.edit->AddImagesFromImageList();
    EXPECT_TRUE(p.edit->SetItemIndex(1));
    p.openPopup();
    ASSERT_TRUE(p.open());
    TExCustomItemSelector* list = p.edit->ItemSelector();
    EXPECT_EQ(list->Items().Count(), 5);
    EXPECT_EQ(list->ItemIndex(), 1);
    // All five fit: no bar either way, and the cells stand whole inside the pop-up's border.
    EXPECT_FALSE(list->VerticalScrollBarShown());
    EXPECT_FALSE(list->HorizontalScrollBarShown());
    EXPECT_GE(list->viewport()->width(), list->Panel()->width());
    // Two steps down from item 1 reach item 3, and the edit shows it before anything is confirmed.
    p.type(Qt::Key_Down, list);
    p.type(Qt::Key_Down, list);
    EXPECT_TRUE(p.open());
    EXPECT_EQ(p.edit->ItemIndex(), 3);
    p.type(Qt::Key_Escape, list);
    EXPECT_FALSE(p.open());
    EXPECT_EQ(p.edit->ItemIndex(), 1) << "Esc restores the index held at opening";

    p.openPopup();
    ASSERT_TRUE(p.open());
    // The item's rectangle is used in the panel's coordinates, so the click goes to the panel and
    // not to the list around it.
    QTest::mouseClick(list->Panel(), Qt::LeftButton, {}, list->Items().Items(4).Rect().toQRect().center());
    QApplication::processEvents();
    EXPECT_FALSE(p.open()) << "a click chooses and closes";
    EXPECT_EQ(p.edit->ItemIndex(), 4);
}

TEST(ImagePickerDropDown, FaceCentresThePicture) {
    Picker p;
    p.edit->AddImagesFromImageList();
    TImageItem& own = p.edit->Items().Add();
    own.SetImage(solid(8, 8, Qt::magenta));
    EXPECT_TRUE(p.edit->SetItemIndex(2));  // the image list's blue
    // Focus is moved off the edit so that the face is read as it looks without it.
    p.window.setFocus();
    QApplication::processEvents();
    const TRect r = p.edit->GetEditRect();
    const QPoint centre(r.Left + r.Width() / 2, r.Top + r.Height() / 2);
    QImage face = p.edit->grab().toImage();
    EXPECT_EQ(FromQRgb(face.pixel(centre)), RGB(0, 0, 255));
    // The left edge of a 16 pixel picture centred in the edit rectangle. In one 100 wide it is 42
    // from the left: pixel 42 has to be blue and pixel 41 not.
    const int left = r.Left + (r.Width() - 16) / 2;
    EXPECT_EQ(FromQRgb(face.pixel(left, centre.y())), RGB(0, 0, 255));
    EXPECT_NE(FromQRgb(face.pixel(left - 1, centre.y())), RGB(0, 0, 255)) << "centred: nothing left of it";

    EXPECT_TRUE(p.edit->SetItemIndex(5));  // its own picture wins
    face = p.edit->grab().toImage();
    EXPECT_EQ(FromQRgb(face.pixel(centre)), RGB(255, 0, 255));
    // An 8 pixel picture reaches 4 pixels to each side of the centre, so 5 to the left is already
    // outside. Had it been stretched to the list's 16 pixels, this point would be magenta.
    EXPECT_NE(FromQRgb(face.pixel(centre.x() - 5, centre.y())), RGB(255, 0, 255)) << "8 wide, centred";
}

TEST(ImagePickerDropDown, FolderGivesAnItemPerFileAndSkipsFolders) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"a.png", "b.png", "c.png"})
        ASSERT_TRUE(solid(4, 4, Qt::red).Image().save(dir.filePath(name), "PNG"));
    {
        // The block closes the file, and so writes it out, before the folder is read. Its name
        // fits the mask but its bytes are no picture, so it has to give an item with an empty
        // image.
        QFile broken(dir.filePath("broken.png"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("\x89PNG not really");
    }
    // A folder whose name matches both masks used below, so only a check of what the entry is can
    // keep it out.
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub.png"));

    Picker p;
    p.edit->Items().Add().SetCaption("kept");
    p.edit->AddImagesFromFolder(dir.path() + "/*", true);
    ASSERT_EQ(p.edit->Items().Count(), 5) << "three pictures and the broken file, after the item kept";
    QStringList captions;
    int empty = 0;
    // Starts at 1, as item 0 is the one added by hand before the fill. The captions then show that
    // the files come in name order, with the broken one between b and c.
    for (int i = 1; i < 5; ++i) {
        const TImageItem& item = p.edit->Items().GetItem(i);
        captions << item.Caption();
        if (item.Image().Empty()) {
            ++empty;
            EXPECT_TRUE(item.Caption().isEmpty()) << "an unreadable file gets no caption";
        } else {
            EXPECT_EQ(item.Image().Width(), 4);
        }
    }
    EXPECT_EQ(empty, 1);
    EXPECT_EQ(captions, QStringList({"a.png", "b.png", "", "c.png"}));

    // The same four files again, without captions: 5 + 4 makes 9, and item 5 is a.png.
    p.edit->AddImagesFromFolder(dir.path() + "/*.png", false);
    ASSERT_EQ(p.edit->Items().Count(), 9);
    EXPECT_TRUE(p.edit->Items().GetItem(5).Caption().isEmpty()) << "no caption asked for";
    EXPECT_FALSE(p.edit->Items().GetItem(5).Image().Empty());
}

// Every item added or changed tells the items' change handler. One that frees the picker at any of
// those notices ends the fill with nothing touched after it; one that clears the items ends it
// with the items it cleared and the picker standing.
TEST(ImagePickerDropDown, AnItemsChangeHandlerThatFreesThePickerOrClearsItEndsTheFill) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"a.png", "b.png"}) ASSERT_TRUE(solid(4, 4, Qt::red).Image().save(dir.filePath(name), "PNG"));
    TImageItems source;
    for (int i = 0; i < 3; ++i) {
        TImageItem& item = source.Add();
        item.SetCaption(QStringLiteral("item %1").arg(i));
        item.SetImageIndex(i);
    }
    struct Fill {
        const char* name;
        std::function<void(TExImagePickerDropDown&)> run;
    } fills[] = {
        {"from the image list", [](TExImagePickerDropDown& e) { e.AddImagesFromImageList(); }},
        {"from a folder", [&](TExImagePickerDropDown& e) { e.AddImagesFromFolder(dir.path() + "/*.png", true); }},
        {"copied from other items", [&](TExImagePickerDropDown& e) { e.SetItems(source); }},
        {"one item copied", [&](TExImagePickerDropDown& e) { e.Items().GetItem(0).Assign(source.Items(2)); }},
    };
    // Each way of filling is run once to count its notices, then twice for each notice, once
    // freeing the picker there and once clearing its items.
    for (const Fill& fill : fills) {
        // At notice 0 nothing is done: that run counts the notices.
        int notices = 0;
        // The bound is 0 at first and is set by the run at 0, so the loop goes on to exactly as
        // many notices as that run counted. With 3 notices, at goes from 0 to 3.
        for (int at = 0; at <= notices; ++at) {
            for (bool frees : {true, false}) {
                Picker p;
                // Assign needs an item to write to. It is added before the handler is set, so its
                // notice is not counted as part of the fill.
                if (fill.name == std::string("one item copied")) p.edit->Items().Add();
                int told = 0;
                p.edit->Items().OnChange = [&](QObject* sender) {
                    EXPECT_EQ(sender, p.edit);
                    // told is raised before the comparison, so it is at least 1 here and a run
                    // with at 0 never acts.
                    if (++told != at) return;
                    if (frees) {
                        delete p.edit;
                        // Tells the checks below that the picker is gone and keeps the fixture's
                        // destructor from deleting it again.
                        p.edit = nullptr;
                    } else {
                        // Clearing raises a notice of its own and so enters this handler again,
                        // with told at at + 1; that no longer equals at, so it does not clear a
                        // second time.
                        p.edit->Items().Clear();
                    }
                };
                fill.run(*p.edit);
                if (at == 0) {
                    notices = told;
                    // At least two notices are needed for one of the runs to stop a fill with work
                    // still ahead of it.
                    ASSERT_GE(notices, 2) << fill.name;
                    // Nothing is freed or cleared when at is 0, so a second run with the other
                    // value of frees would only repeat the count.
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
                    EXPECT_EQ(p.edit->Items().Count(), 0) << what;
                }
            }
        }
    }
}

// A window of pickers to try by hand: the colour picker in its four styles and an image picker,
// for PICKER_LOOK_SECONDS.
TEST(ImagePickerDropDown, Look) {
    // The variable reads as 0 when it is not set, so an ordinary run skips this test and does not
    // wait.
    const int seconds = qEnvironmentVariableIntValue("PICKER_LOOK_SECONDS");
    if (seconds <= 0) GTEST_SKIP() << "set PICKER_LOOK_SECONDS to try the pickers by hand";
    QWidget window;
    window.setWindowTitle(QStringLiteral("Pickers"));
    window.resize(620, 120);
    const TColorSelectionStyle styles[] = {csList, csDiscrete, csColorCube, csSpectrum};
    // Declared after the window, so the pickers are deleted before it. Each then leaves its
    // parent's child list and the window does not delete it a second time.
    std::vector<std::unique_ptr<TExCustomDropDown>> pickers;
    for (int i = 0; i < 4; ++i) {
        auto* c = TExCustomDropDown::CreateDropDown<TExColorPickerDropDown>(&window);
        c->AddDefaultColors();
        c->SetColorSelectionStyle(styles[i]);
        c->SetColorValueText(cvtHTML);
        c->SetSelectedColor(RGB(255, 0, 0));
        c->OnSelect = [c](QObject*) { qInfo("colour %s", qPrintable(c->SelectedColorText())); };
        c->setGeometry(10 + 150 * i, 10, 140, 22);
        pickers.emplace_back(c);
    }
    TImageList images(16, 16);
    for (QColor c : {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan}) images.Add(solid(16, 16, c));
    auto* image = TExCustomDropDown::CreateDropDown<TExImagePickerDropDown>(&window);
    image->SetImages(&images);
    const char* names[] = {"Alarm", "Running", "Stopped", "Warning", "Idle"};
    for (int i = 0; i < 5; ++i) {
        TImageItem& item = image->Items().Add();
        item.SetImageIndex(i);
        item.SetCaption(QString::fromLatin1(names[i]));
    }
    EXPECT_TRUE(image->SetItemIndex(1));
    image->OnSelect = [image](QObject*) { qInfo("image %d", image->ImageIndex()); };
    image->setGeometry(10, 60, 140, 24);
    pickers.emplace_back(image);
    window.show();
    // Ends the event loop below after the given time; without it the test would wait for someone
    // to close the window.
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    QApplication::exec();
}
