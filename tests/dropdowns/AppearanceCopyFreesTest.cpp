// Copies of the drop-down appearances and their buttons, and a new look, stop at the change handler
// that frees what they write into.
#include <gtest/gtest.h>

#include <QObject>

#include <QPointer>
#include <QWidget>
#include <functional>

#include "dropdowns/DovUzerAdevAppearances.h"
#include "dropdowns/DovUzerAdevEdit.h"
#include "dropdowns/ExTrackBarDropDown.h"

using namespace plat;
using namespace dropdowns;

namespace {

// A button appearance whose every colour and gradient differ from a new one's.
void PaintEverythingElse(TExButtonAppearance& a) {
    a.SetColor(RGB(1, 2, 3));
    a.SetColorTo(RGB(4, 5, 6));
    a.SetColorHot(RGB(7, 8, 9));
    a.SetColorHotTo(RGB(10, 11, 12));
    a.SetColorDown(RGB(13, 14, 15));
    a.SetColorDownTo(RGB(16, 17, 18));
    a.SetColorChecked(RGB(19, 20, 21));
    a.SetColorCheckedTo(RGB(22, 23, 24));
    a.SetColorDisabled(RGB(25, 26, 27));
    a.SetColorDisabledTo(RGB(28, 29, 30));
    a.SetBorderColor(RGB(31, 32, 33));
    a.SetBorderColorHot(RGB(34, 35, 36));
    a.SetBorderColorDown(RGB(37, 38, 39));
    a.SetBorderColorChecked(RGB(40, 41, 42));
    a.SetBorderColorDisabled(RGB(43, 44, 45));
    a.SetGradient(gdHorizontal);
}

}  // namespace

// The first colour copied raises OnChange, whose handler frees the button appearance (the form
// that owns it closes): the copy stops there and calls no setter of the freed object.
TEST(AppearanceCopyStopsWhenFreed, AButtonAppearanceCopyStopsWhenItsHandlerFreesIt) {
    TExButtonAppearance source;
    PaintEverythingElse(source);
    auto* target = new TExButtonAppearance;
    int changes = 0;
    target->OnChange = [&](QObject*) {
        ++changes;
        delete target;
    };
    target->Assign(&source);
    EXPECT_EQ(changes, 1);
}

// Visible is copied through its setter, whose OnChange handler frees the header appearance; the
// copy must not go on to write the button alignment and the buttons into the freed object.
TEST(AppearanceCopyStopsWhenFreed, AHeaderAppearanceCopyStopsWhenItsHandlerFreesIt) {
    THeaderAppearance source(nullptr);
    source.SetVisible(false);
    source.Buttons().Add().SetCaption(QStringLiteral("OK"));
    auto* target = new THeaderAppearance(nullptr);
    int changes = 0;
    target->OnChange = [&](QObject*) {
        ++changes;
        delete target;
    };
    target->Assign(&source);
    EXPECT_EQ(changes, 1);
}

// The same for the footer appearance.
TEST(AppearanceCopyStopsWhenFreed, AFooterAppearanceCopyStopsWhenItsHandlerFreesIt) {
    TFooterAppearance source(nullptr);
    source.SetVisible(false);
    source.Buttons().Add().SetCaption(QStringLiteral("Cancel"));
    auto* target = new TFooterAppearance(nullptr);
    int changes = 0;
    target->OnChange = [&](QObject*) {
        ++changes;
        delete target;
    };
    target->Assign(&source);
    EXPECT_EQ(changes, 1);
}

// Copying a button into a bar's button: its caption change reaches the appearance's
// OnButtonsChanged, whose handler rebuilds the buttons (clears them); the copy must not go on to
// write the image index, enabled state, width and height into the freed button.
TEST(AppearanceCopyStopsWhenFreed, AButtonCopyStopsWhenTheHandlerRemovesTheButton) {
    for (bool footer : {false, true}) {
        SCOPED_TRACE(footer ? "footer" : "header");
        int changes = 0;
        if (!footer) {
            THeaderAppearance bar(nullptr);
            bar.Buttons().Add();
            THeaderButton source;
            source.SetCaption(QStringLiteral("Apply"));
            source.SetImageIndex(3);
            source.SetWidth(40);
            bar.OnButtonsChanged = [&](QObject*) {
                ++changes;
                bar.Buttons().Clear();
            };
            bar.Buttons().Items(0).Assign(&source);
        } else {
            TFooterAppearance bar(nullptr);
            bar.Buttons().Add();
            TFooterButton source;
            source.SetCaption(QStringLiteral("Close"));
            source.SetModalResult(2);
            source.SetWidth(40);
            bar.OnButtonsChanged = [&](QObject*) {
                ++changes;
                bar.Buttons().Clear();
            };
            bar.Buttons().Items(0).Assign(&source);
        }
        EXPECT_EQ(changes, 1);
    }
}

// A new look writes the fourteen button colours one by one; the first changed colour raises the
// button appearance's OnChange, whose handler closes the form and so frees the edit; the look must
// not go on writing the other colours into the freed edit's appearance.
TEST(AppearanceCopyStopsWhenFreed, ANewLookStopsWhenTheButtonHandlerFreesTheEdit) {
    QWidget window;
    QPointer<TExCustomDropDown> edit = TExCustomDropDown::CreateDropDown<TExCustomDropDown>(&window);
    int changes = 0;
    edit->ButtonAppearance().OnChange = [&](QObject*) {
        ++changes;
        delete edit.data();
    };
    edit->SetComponentStyle(tsOffice2003Blue);
    EXPECT_TRUE(edit.isNull());
    EXPECT_EQ(changes, 1);
}

// An edit's copy writes the text's type and precision (a type that changes writes the text again,
// telling the change handler) and then the button look (each colour telling its handler). A
// handler that frees the edit at any of these notices ends the copy: nothing more is written into
// the freed edit.
TEST(AppearanceCopyStopsWhenFreed, AnEditCopyStopsWhenAHandlerFreesTheEdit) {
    QWidget window;
    QPointer<TExCustomDropDown> source = TExCustomDropDown::CreateDropDown<TExTrackBarDropDown>(&window);
    PaintEverythingElse(source->ButtonAppearance());
    // At notice 0 nothing is freed: that run counts the notices.
    int notices = 0;
    for (int at = 0; at <= notices; ++at) {
        QPointer<TExCustomDropDown> edit = TExCustomDropDown::CreateDropDown<TExCustomDropDown>(&window);
        ASSERT_TRUE(edit->SetText(QStringLiteral("1.5 kg")));
        int told = 0;
        bool textTold = false;
        const auto tell = [&] {
            if (++told == at) delete edit.data();
        };
        edit->OnChange = [&](QObject*) {
            textTold = true;
            tell();
        };
        edit->ButtonAppearance().OnChange = [&](QObject*) { tell(); };
        edit->Assign(*source);
        if (at == 0) {
            notices = told;
            ASSERT_TRUE(textTold) << "the type's change wrote no text";
            ASSERT_GE(notices, 2);
            continue;
        }
        EXPECT_TRUE(edit.isNull()) << "freed at notice " << at;
        EXPECT_EQ(told, at) << "a notice after the edit went, freed at notice " << at;
    }
    delete source.data();
}
