/*
 * Fills the header, footer and button appearances with their defaults and copies them, and the bar
 * buttons, from one object to another. A change travels upwards: a button tells its collection,
 * the collection tells the appearance, and the appearance calls the handler its owner set. Such a
 * handler may free objects in the middle of a copy, so copying methods that can notify watch both
 * sides and stop once either is gone.
 */
#include "dropdowns/DovUzerAdevAppearances.h"
#include "platform/CallOut.h"

#include "controls/ExUtil.h"
#include "dropdowns/DovUzerAdev.h"

using namespace plat;

namespace dropdowns {

namespace {

[[noreturn]] void throwAssignError(const QString& source, const char* target) {
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2.").arg(source, QLatin1String(target)));
}

// The appearance classes declare no Q_OBJECT, so metaObject() would give the name of a Qt base
// class for them; the casts find the real one. A null pointer reads as nil in the message.
QString classNameOf(const QObject* o) {
    if (!o) return QStringLiteral("nil");
    if (dynamic_cast<const THeaderAppearance*>(o)) return QStringLiteral("THeaderAppearance");
    if (dynamic_cast<const TFooterAppearance*>(o)) return QStringLiteral("TFooterAppearance");
    if (dynamic_cast<const TExButtonAppearance*>(o)) return QStringLiteral("TExButtonAppearance");
    return QLatin1String(o->metaObject()->className());
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Bar buttons

void TBarButtonBase::changed() {
    if (auto* owner = dynamic_cast<IBarButtonsChange*>(Collection())) owner->ItemChanged();
}

void TBarButtonBase::SetCaption(const QString& Value) {
    if (FCaption == Value) return;
    FCaption = Value;
    changed();
}

void TBarButtonBase::SetEnabled(bool Value) {
    if (FEnabled == Value) return;
    FEnabled = Value;
    changed();
}

void TBarButtonBase::SetWidth(int Value) {
    if (FWidth == Value) return;
    FWidth = Value;
    changed();
}

// A caption, enabled or width change reaches the bar's OnButtonsChanged, whose handler may free
// this button or the source (it rebuilds the buttons): the copy stops there.
void TBarButtonBase::AssignCommon(const TBarButtonBase& Source) {
    // The setters below can free either button, so Source is read again only after a check.
    // SetHeight notifies nobody and needs no check after it.
    const TWatch both(this, &Source);
    SetEnabled(Source.FEnabled);
    if (!both.alive()) return;
    SetWidth(Source.FWidth);
    if (!both.alive()) return;
    SetHeight(Source.FHeight);
}

// Puts both class names in the message, for example "Cannot assign a THeaderButton to a
// TFooterButton." It never returns, which is why the callers can use the cast pointer without
// another test.
void TBarButtonBase::AssignError(const TCollectionItem* Source) const {
    const auto* button = dynamic_cast<const TBarButtonBase*>(Source);
    throwAssignError(!Source  ? QStringLiteral("nil")
                     : button ? QLatin1String(button->ClassName())
                              : QStringLiteral("TCollectionItem"),
                     ClassName());
}

// The caption goes first and may call out, hence the check; the image index is silent. Inside
// TBarButtons::Assign the collection holds notifications back, so a whole list is copied without a
// handler running.
void THeaderButton::Assign(const TCollectionItem* Source) {
    const auto* src = dynamic_cast<const THeaderButton*>(Source);
    if (!src) AssignError(Source);
    if (src == this) return;
    const TWatch both(this, src);
    SetCaption(src->Caption());
    if (!both.alive()) return;
    SetImageIndex(src->ImageIndex());
    AssignCommon(*src);
}

void TFooterButton::Assign(const TCollectionItem* Source) {
    const auto* src = dynamic_cast<const TFooterButton*>(Source);
    if (!src) AssignError(Source);
    if (src == this) return;
    const TWatch both(this, src);
    SetCaption(src->Caption());
    if (!both.alive()) return;
    SetImageIndex(src->ImageIndex());
    // Copied before AssignCommon, since after that call this button or the source may be gone.
    FModalResult = src->FModalResult;
    AssignCommon(*src);
}

// ---------------------------------------------------------------------------------------------------
// Header and footer appearances

THeaderAppearance::THeaderAppearance(QObject* AOwner) : TBarAppearance(AOwner) {
    FFont.SetName(QStringLiteral("Tahoma"));
    FVisible = true;
    FHeight = 22;
    FBorderWidth = 1;
    FImageIndex = -1;
    FColorTo = clWhite;
    FColor = clSilver;
    FBorderColor = clBlack;
    FGradientDirection = gdVertical;
    createButtons();
    FButtonAlignment = baRight;
}

// The silent values are copied before Visible, because the OnChange handler a bar installs resizes
// the bar to Height and must find the new value.
void THeaderAppearance::Assign(const QObject* Source) {
    const auto* src = dynamic_cast<const THeaderAppearance*>(Source);
    if (!src || src == this) return;
    FColorTo = src->FColorTo;
    FColor = src->FColor;
    FBorderColor = src->FBorderColor;
    FCaption = src->FCaption;
    FFont.Assign(src->FFont);
    FImageIndex = src->FImageIndex;
    FBorderWidth = src->FBorderWidth;
    FGradientDirection = src->FGradientDirection;
    FHeight = src->FHeight;
    // OnChange may free this appearance or the source: nothing more is copied then.
    const TWatch both{this, src};
    SetVisible(src->FVisible);
    if (!both.alive()) return;
    FButtonAlignment = src->FButtonAlignment;
    // Replaces the buttons without OnButtonsChanged being called, so a bar showing them has to be
    // rebuilt by whoever asked for the copy.
    FButtons->Assign(*src->FButtons);
}

// Leaves caption, image, sizes, visibility and buttons as they are. The fields are written
// directly, so no handler can run and no watch is needed.
void THeaderAppearance::AssignColors(const QObject* Source) {
    const auto* src = dynamic_cast<const THeaderAppearance*>(Source);
    if (!src || src == this) return;
    FColorTo = src->FColorTo;
    FColor = src->FColor;
    FBorderColor = src->FBorderColor;
    FFont.Assign(src->FFont);
    FGradientDirection = src->FGradientDirection;
}

TFooterAppearance::TFooterAppearance(QObject* AOwner) : TBarAppearance(AOwner) {
    // The footer keeps every default of the platform font, its face included.
    FVisible = true;
    FHeight = 22;
    FBorderWidth = 1;
    // Only a wish: TExFooter shows the grip when its drop-down is sizeable as well.
    FSizeGrip = true;
    FColorTo = clWhite;
    FColor = clSilver;
    FBorderColor = clBlack;
    FGradientDirection = gdVertical;
    createButtons();
    FImageIndex = -1;
    FButtonAlignment = baRight;
}

void TFooterAppearance::Assign(const QObject* Source) {
    const auto* src = dynamic_cast<const TFooterAppearance*>(Source);
    if (!src || src == this) return;
    FBorderColor = src->FBorderColor;
    FColor = src->FColor;
    FColorTo = src->FColorTo;
    FGradientDirection = src->FGradientDirection;
    FFont.Assign(src->FFont);
    FCaption = src->FCaption;
    FSizeGrip = src->FSizeGrip;
    FBorderWidth = src->FBorderWidth;
    FHeight = src->FHeight;
    FImageIndex = src->FImageIndex;
    // OnChange may free this appearance or the source: nothing more is copied then.
    const TWatch both{this, src};
    SetVisible(src->FVisible);
    if (!both.alive()) return;
    FButtonAlignment = src->FButtonAlignment;
    FButtons->Assign(*src->FButtons);
}

void TFooterAppearance::AssignColors(const QObject* Source) {
    const auto* src = dynamic_cast<const TFooterAppearance*>(Source);
    if (!src || src == this) return;
    FBorderColor = src->FBorderColor;
    FColor = src->FColor;
    FColorTo = src->FColorTo;
    FGradientDirection = src->FGradientDirection;
    FFont.Assign(src->FFont);
}

// ---------------------------------------------------------------------------------------------------
// Button appearance

TExButtonAppearance::TExButtonAppearance() {
    // The latched colours are the hot ones shaded (red and green to 90 %), so they follow the
    // hot defaults rather than being numbers of their own.
#define DD_BA_INIT(Name, Default) F##Name = Default;
    // Only this expansion uses the defaults, so ShadeColor from DovUzerAdev.h is needed here and
    // not in the header. ColorChecked, for example, starts from 225, 240, 245: green becomes 240 *
    // 90 / 100 = 216 and blue stays 245.
    DD_BUTTON_APPEARANCE_COLORS(DD_BA_INIT)
#undef DD_BA_INIT
    FGradient = gdVertical;
    FFont.SetName(QStringLiteral("Tahoma"));
}

// One setter for each colour in the list. The call out stands last, as its handler may free the
// appearance.
#define DD_BA_SETTER(Name, Default)                     \
    void TExButtonAppearance::Set##Name(TColor Value) { \
        if (F##Name == Value) return;                   \
        F##Name = Value;                                \
        if (!plat::callOut(this, OnChange, this)) return;                   \
    }
DD_BUTTON_APPEARANCE_COLORS(DD_BA_SETTER)
#undef DD_BA_SETTER

void TExButtonAppearance::SetGradient(TGradientDirection Value) {
    if (FGradient == Value) return;
    FGradient = Value;
    if (!plat::callOut(this, OnChange, this)) return;
}

void TExButtonAppearance::Assign(const QObject* Source) {
    const auto* src = dynamic_cast<const TExButtonAppearance*>(Source);
    if (!src) throwAssignError(classNameOf(Source), "TExButtonAppearance");
    if (src == this) return;
    // Each setter may reach a handler that frees this appearance or the source (the form that
    // owns them closes): the copy stops there.
    const TWatch both{this, src};
// Each differing colour notifies on its own: with three new colours and a new gradient OnChange
// runs four times, the first three while the copy is still partial.
#define DD_BA_COPY(Name, Default)  \
    Set##Name(src->F##Name);       \
    if (!both.alive()) return;
    DD_BUTTON_APPEARANCE_COLORS(DD_BA_COPY)
#undef DD_BA_COPY
    SetGradient(src->FGradient);
}

}  // namespace dropdowns
