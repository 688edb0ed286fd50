/*
 * Implements the setters and copying of a grid's setting groups. A setter stores its value first,
 * applies any coupling to related settings, and then may raise an event through plat::callOut,
 * whose false result means that the handler freed the object. For that reason nothing of the
 * object is touched after a failed call. Assign takes the values of another object of the same
 * class, leaves the event handlers alone and raises no event, so the caller has to refresh the
 * grid itself.
 */
#include "controls/ExGridSettings.h"
#include "platform/CallOut.h"
#include "platform/StringGrid.h"

// ---------------------------------------------------------------------------------------------------
// TSearchFooter

TSearchFooter::TSearchFooter(QObject* /*AOwner*/, bool InitDesign) {
    // The texts are written straight into the values, so no change event is raised during
    // construction.
    if (!InitDesign) return;
    v_.fFindNextCaption = QStringLiteral("Find &next");
    v_.fFindPrevCaption = QStringLiteral("Find &previous");
    v_.fMatchCaseCaption = QStringLiteral("Match case");
    v_.fHighLightCaption = QStringLiteral("Highlight");
    v_.fHintClose = QStringLiteral("Close");
    v_.fHintFindNext = QStringLiteral("Find next occurrence");
    v_.fHintFindPrev = QStringLiteral("Find previous occurrence");
    v_.fHintHighlight = QStringLiteral("Highlight occurrences");
}

void TSearchFooter::changed() {
    // The handler may free this footer, so a setter must call changed() as its last step.
    if (!plat::callOut(this, OnChange, this)) return;
}

#define EX_SF_SET_ALWAYS(T, Name, Default)          \
    void TSearchFooter::Set##Name(const T& Value) { \
        v_.f##Name = Value;                         \
        changed();                                  \
    }
// Expands the header's list into setter bodies, so a setting added to that list gets its setter
// here without further code.
EX_SEARCHFOOTER_NOTIFY_ALWAYS(EX_SF_SET_ALWAYS)
#undef EX_SF_SET_ALWAYS

#define EX_SF_SET_ON_CHANGE(T, Name, Default)       \
    void TSearchFooter::Set##Name(const T& Value) { \
        if (v_.f##Name == Value) return;            \
        v_.f##Name = Value;                         \
        changed();                                  \
    }
EX_SEARCHFOOTER_NOTIFY_ON_CHANGE(EX_SF_SET_ON_CHANGE)
#undef EX_SF_SET_ON_CHANGE

void TSearchFooter::SetFont(const QFont& Value) {
    v_.fFont = Value;
    changed();
}

void TSearchFooter::Assign(const QObject* Source) {
    const auto* src = dynamic_cast<const TSearchFooter*>(Source);
    if (!src || src == this) return;
    // The whole set is copied and the exceptions are put back from the saved values. A setting
    // added later is therefore copied unless it is restored here.
    const Values kept = v_;
    v_ = src->v_;
    v_.fAutoSearch = kept.fAutoSearch;
    v_.fSearchFixedCells = kept.fSearchFixedCells;
    v_.fAutoThemeAdapt = kept.fAutoThemeAdapt;
    v_.fLastSearch = kept.fLastSearch;
}

// ---------------------------------------------------------------------------------------------------
// TNavigation

void TNavigation::SetAdvanceInsert(bool Value) {
    if (v_.fAdvanceInsert == Value) return;
    v_.fAdvanceInsert = Value;
    if (!plat::callOut(this, OnChange, this)) return;
}

void TNavigation::SetAdvanceAuto(bool Value) {
    if (v_.fAdvanceAuto == Value) return;
    v_.fAdvanceAuto = Value;
    // Works one way: switching automatic advance off leaves advancing on Enter as it is. No event
    // is raised here.
    if (Value) v_.fAdvanceOnEnter = true;
}

void TNavigation::SetAdvanceDirection(TAdvanceDirection Value) {
    if (v_.fAdvanceDirection == Value) return;
    v_.fAdvanceDirection = Value;
    if (!plat::callOut(this, OnChange, this)) return;
}

void TNavigation::Assign(const QObject* Source) {
    const auto* src = dynamic_cast<const TNavigation*>(Source);
    if (!src || src == this) return;
    const bool keepScroll = v_.fKeepScrollOnSort;
    v_ = src->v_;
    v_.fKeepScrollOnSort = keepScroll;
}

// ---------------------------------------------------------------------------------------------------
// TMouseActions

TMouseActions::TMouseActions(QObject* /*AOwner*/) {}

bool TMouseActions::designing(bool& Designing) {
    // Preset to false, so a question that nobody answers counts as run time and clears no flags.
    Designing = false;
    return plat::callOut(this, OnIsDesigning, this, Designing);
}

// The flag is stored before the question is asked, because the handler may free this object.
// Switching a kind off asks nothing and leaves the other two alone.
void TMouseActions::SetDisjunctRowSelect(bool Value) {
    v_.fDisjunctRowSelect = Value;
    bool design = false;
    if (!Value || !designing(design)) return;
    if (design) {
        v_.fDisjunctColSelect = false;
        v_.fDisjunctCellSelect = false;
    }
}

void TMouseActions::SetDisjunctColSelect(bool Value) {
    v_.fDisjunctColSelect = Value;
    bool design = false;
    // The order of the test matters: designing() runs only when a kind is switched on, and a false
    // result ends the setter before the flags are touched.
    if (!Value || !designing(design)) return;
    if (design) {
        v_.fDisjunctRowSelect = false;
        v_.fDisjunctCellSelect = false;
    }
}

void TMouseActions::SetDisjunctCellSelect(bool Value) {
    v_.fDisjunctCellSelect = Value;
    bool design = false;
    if (!Value || !designing(design)) return;
    // While designing, switching cell selection on clears a row or column flag set earlier; at run
    // time all three may stay on together.
    if (design) {
        v_.fDisjunctRowSelect = false;
        v_.fDisjunctColSelect = false;
    }
}

// Writes the row flag directly, so the exclusion is skipped and the column and cell flags keep
// their values. Switching it off does not undo the two flags that switching it on has set.
void TMouseActions::SetHotmailRowSelect(bool Value) {
    v_.fHotmailRowSelect = Value;
    if (Value) {
        v_.fDisjunctRowSelect = true;
        v_.fCheckAllCheck = true;
    }
    (void)plat::callOut({}, OnInvalidate, this);
}

void TMouseActions::SetEditOnDblClickOnly(bool Value) {
    v_.fEditOnDblClickOnly = Value;
    // Raised whenever true is written, even if it was true already. A missing handler is skipped.
    if (Value && OnDisableEdit && !plat::callOut(this, OnDisableEdit, this)) return;
}

void TMouseActions::SetWheelAction(TWheelAction Value) {
    if (v_.fWheelAction == Value) return;
    v_.fWheelAction = Value;
    if (!plat::callOut(this, OnChange, this)) return;
}

void TMouseActions::Assign(const QObject* Source) {
    const auto* src = dynamic_cast<const TMouseActions*>(Source);
    if (!src || src == this) return;
    // Not const, so that the string list can be moved back instead of copied.
    Values kept = v_;
    v_ = src->v_;
    v_.fSizeFixedRow = kept.fSizeFixedRow;
    v_.fHotmailRowSelect = kept.fHotmailRowSelect;
    v_.fEditOnDblClickOnly = kept.fEditOnDblClickOnly;
    v_.fFixedComboValues = std::move(kept.fFixedComboValues);
}

// ---------------------------------------------------------------------------------------------------
// TSyncGrid

TSyncGrid::TSyncGrid(plat::TStringGrid* AOwner) : owner_(AOwner) {}

// The pointer is held as a QObject because the header only declares the grid class; the cast needs
// the full class included here. QPointer turns null when the grid is destroyed.
plat::TStringGrid* TSyncGrid::Grid() const { return static_cast<plat::TStringGrid*>(grid_.data()); }

void TSyncGrid::SetGrid(plat::TStringGrid* Value) {
    // Null passes this test even when there is no owner, so a followed grid can be released at any
    // time.
    if (Value && Value == owner_) return;
    grid_ = Value;
}

void TSyncGrid::Assign(const QObject* Source) {
    const auto* src = dynamic_cast<const TSyncGrid*>(Source);
    if (!src || src == this) return;
    // Goes through SetGrid, so a source that follows this object's owner leaves the present grid
    // in place, while the options below are still copied.
    SetGrid(src->Grid());
    v_ = src->v_;
}

// ---------------------------------------------------------------------------------------------------
// TBands

void TBands::SetActive(bool Value) {
    if (v_.fActive == Value) return;
    v_.fActive = Value;
    if (!plat::callOut(this, OnChange, this)) return;
}

// The field is a reference into this object's values, so it is written before the event and not
// used after it.
void TBands::setColor(TColor& field, TColor Value) {
    if (field == Value) return;
    field = Value;
    if (v_.fActive && OnChange && !plat::callOut(this, OnChange, this)) return;
}

void TBands::setLength(int32_t& field, int32_t Value) {
    if (field == Value) return;
    field = Value;
    // The total is kept equal to the sum of both lengths even while the bands are inactive, and is
    // updated before the event so that a handler reads the new one. Changing the secondary length
    // from 1 to 3 beside a primary of 1 gives 4.
    v_.fTotalLength = sumLengths();
    if (v_.fActive && OnChange && !plat::callOut(this, OnChange, this)) return;
}

void TBands::SetPrimaryColor(TColor Value) {
    setColor(v_.fPrimaryColor, Value);
}
void TBands::SetSecondaryColor(TColor Value) {
    setColor(v_.fSecondaryColor, Value);
}
void TBands::SetPrimaryLength(int32_t Value) {
    setLength(v_.fPrimaryLength, Value);
}
void TBands::SetSecondaryLength(int32_t Value) {
    setLength(v_.fSecondaryLength, Value);
}

void TBands::Assign(const QObject* Source) {
    const auto* src = dynamic_cast<const TBands*>(Source);
    if (!src || src == this) return;
    v_ = src->v_;
    v_.fTotalLength = sumLengths();
}

// ---------------------------------------------------------------------------------------------------
// TFocusHelper

TFocusHelper::TFocusHelper(QObject* /*AOwner*/) {}

// Needs no test for self-assignment, since copying one flag onto itself changes nothing. A null
// source or another class is ignored.
void TFocusHelper::Assign(const QObject* Source) {
    const auto* src = dynamic_cast<const TFocusHelper*>(Source);
    if (!src) return;
    enabled_ = src->enabled_;
}
