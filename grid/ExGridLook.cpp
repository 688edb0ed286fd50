/*
 * Keeps the grid's look and behaviour settings and passes on the news of a write: setters here
 * store a value, then repaint the grid, hand the value on to it or fire a change event. Many of
 * them are generated from the header's field lists, so one list entry yields field, getter and
 * setter together. The Assign methods copy field to field past the setters, and only the progress
 * appearance announces its copy. The sort settings go further: they turn a sort into a short text,
 * and loading such a text runs the sort. A null grid pointer is allowed throughout; values are
 * then just stored.
 */
#include "grid/ExGridLook.h"
#include "platform/CallOut.h"

#include "grid/ExGrid.h"

#include <algorithm>

// ---------------------------------------------------------------- TControlLook

TControlLook::TControlLook(TExStringGrid* AOwner)
    : FOwner(AOwner), FDropDownHeader(AOwner), FDropDownFooter(AOwner) {
    // The hover and pressed mirrors go through their writers, so the grid starts with them unset.
    SetFixedGradientHoverMirrorFrom(plat::clNone);
    // Mirror writers pass clNone on to the grid, whereas the plain gradient writers hold it back,
    // which is why a mirror can be cleared this way.
    SetFixedGradientHoverMirrorTo(plat::clNone);
    SetFixedGradientDownMirrorFrom(plat::clNone);
    SetFixedGradientDownMirrorTo(plat::clNone);
}

void TControlLook::repaint() {
    if (FOwner) FOwner->RepaintGrid();
}

// Repaints even when the value is unchanged, unlike the progress setters below, which compare
// first.
#define EX_REPAINT_SET(T, Name, Default)          \
    void TControlLook::Set##Name(T Value) {       \
        F##Name = Value;                          \
        repaint();                                \
    }
EX_CONTROLLOOK_REPAINT(EX_REPAINT_SET)
#undef EX_REPAINT_SET
#define EX_SIZE_SET(T, Name, Default)                         \
    void TControlLook::Set##Name(T Value) {                   \
        F##Name = std::clamp<T>(Value, 0, kMaxGlyphSize);     \
        repaint();                                            \
    }
EX_CONTROLLOOK_SIZES(EX_SIZE_SET)
#undef EX_SIZE_SET

#define EX_GRADIENT_SET(Suffix, Default)                                              \
    void TControlLook::SetFixedGradient##Suffix(TColor Value) {                       \
        FFixedGradient##Suffix = Value;                                               \
        if (FOwner && Value != plat::clNone) FOwner->SetVEZGradient##Suffix(Value);   \
    }
EX_CONTROLLOOK_GRADIENT(EX_GRADIENT_SET)
#undef EX_GRADIENT_SET
#define EX_MIRROR_SET(Suffix, Default)                                \
    void TControlLook::SetFixedGradient##Suffix(TColor Value) {       \
        FFixedGradient##Suffix = Value;                               \
        if (FOwner) FOwner->SetVEZGradient##Suffix(Value);            \
    }
EX_CONTROLLOOK_MIRROR(EX_MIRROR_SET)
#undef EX_MIRROR_SET

void TControlLook::SetCheckedGlyph(const plat::TBitmap& Value) {
    FCheckedGlyph.Assign(Value);
    repaint();
}
void TControlLook::SetUnCheckedGlyph(const plat::TBitmap& Value) {
    FUnCheckedGlyph.Assign(Value);
    repaint();
}
void TControlLook::SetRadioOnGlyph(const plat::TBitmap& Value) {
    FRadioOnGlyph.Assign(Value);
    repaint();
}
void TControlLook::SetRadioOffGlyph(const plat::TBitmap& Value) {
    FRadioOffGlyph.Assign(Value);
    repaint();
}

// Writes the fields directly, so neither a repaint nor a call to the grid follows. Gradients
// return to their list defaults, which are not all clNone: HoverFrom, for one, goes back to grey.
void TControlLook::Init() {
#define EX_INIT(Suffix, Default) FFixedGradient##Suffix = Default;
    EX_CONTROLLOOK_GRADIENT(EX_INIT)
    EX_CONTROLLOOK_MIRROR(EX_INIT)
#undef EX_INIT
    FColor = plat::clBlack;
    // These values are written out by hand and repeat the defaults in the header's lists, so a
    // changed default must be changed here as well.
    FCommentColor = plat::clRed;
    FProgressBorderColor = plat::clGray;
}

// A null source or one of another class fails the cast and leaves this look as it was.
void TControlLook::Assign(const QObject* Source) {
    const auto* s = dynamic_cast<const TControlLook*>(Source);
    if (!s) return;
    // No clamping is needed for the sizes: the source got them from the defaults, its own bounded
    // setters or another such copy.
    FCheckSize = s->FCheckSize;
    FRadioSize = s->FRadioSize;
    FControlStyle = s->FControlStyle;
    FCheckedGlyph.Assign(s->FCheckedGlyph);
    FUnCheckedGlyph.Assign(s->FUnCheckedGlyph);
    FRadioOnGlyph.Assign(s->FRadioOnGlyph);
    FRadioOffGlyph.Assign(s->FRadioOffGlyph);
    FProgressMarginX = s->FProgressMarginX;
    FProgressMarginY = s->FProgressMarginY;
    FCommentColor = s->FCommentColor;
    FColor = s->FColor;
    FProgressBorderColor = s->FProgressBorderColor;
    FCheckAlwaysActive = s->FCheckAlwaysActive;
    FRadioAlwaysActive = s->FRadioAlwaysActive;
#define EX_COPY(Suffix, Default) FFixedGradient##Suffix = s->FFixedGradient##Suffix;
    EX_CONTROLLOOK_GRADIENT(EX_COPY)
    EX_CONTROLLOOK_MIRROR(EX_COPY)
#undef EX_COPY
    FDropDownAlwaysVisible = s->FDropDownAlwaysVisible;
    FSpinButtonsAlwaysVisible = s->FSpinButtonsAlwaysVisible;
    FDropDownCount = s->FDropDownCount;
    FDropDownFooter.Assign(&s->FDropDownFooter);
    FDropDownHeader.Assign(&s->FDropDownHeader);
    FHintMaxWidth = s->FHintMaxWidth;
}

// ---------------------------------------------------------------- TGridProgressAppearance

void TGridProgressAppearance::changed() {
    // The notice comes last in each caller, so no field is touched once a listener has run. Keep
    // it that way, since a listener may do anything, even free this object.
    if (!plat::callOut(this, OnChange, this)) return;
}
// An equal value ends the write early: with Level1Perc at 70, writing 70 fires nothing, and
// writing 71 stores it and fires once.
#define EX_PROGRESS_SET(T, Name, Default)                 \
    void TGridProgressAppearance::Set##Name(T Value) {    \
        if (F##Name == Value) return;                     \
        F##Name = Value;                                  \
        changed();                                        \
    }
EX_PROGRESS_FIELDS(EX_PROGRESS_SET)
#undef EX_PROGRESS_SET

void TGridProgressAppearance::Assign(const QObject* Source) {
    const auto* s = dynamic_cast<const TGridProgressAppearance*>(Source);
    if (!s) return;
// All fields are copied before the single notice, so a listener never sees a half-copied set. The
// notice comes even if no value differed.
#define EX_COPY(T, Name, Default) F##Name = s->F##Name;
    EX_PROGRESS_FIELDS(EX_COPY)
#undef EX_COPY
    changed();
}

// ---------------------------------------------------------------- TBackGround

TBackGround::TBackGround(TExStringGrid* AGrid) : FGrid(AGrid) {}
void TBackGround::repaint() {
    if (FGrid) FGrid->RepaintGrid();
}
// The macro names bounded before it is declared, which works because the name is looked up only
// where the list is expanded; the helpers must stay above that expansion.
#define EX_BACKGROUND_SET(T, Name, Default)   \
    void TBackGround::Set##Name(T Value) {    \
        F##Name = bounded(Value);             \
        repaint();                            \
    }
namespace {
// The offsets are the only signed fields; colours (unsigned) and the enumerations pass as they are.
int32_t bounded(int32_t offset) { return std::clamp(offset, -kMaxBackGroundOffset, kMaxBackGroundOffset); }
// Overload resolution prefers the plain int32_t function on an exact match, so only Top and Left
// are clamped: 40000 is stored as 32767 and -40000 as -32767. Another int32_t field added to the
// list would be bounded the same way.
template <class T>
T bounded(T v) { return v; }
}  // namespace
EX_BACKGROUND_FIELDS(EX_BACKGROUND_SET)
#undef EX_BACKGROUND_SET
void TBackGround::SetBitmap(const plat::TBitmap& Value) {
    FBitmap.Assign(Value);
    repaint();
}
void TBackGround::Assign(const QObject* Source) {
    const auto* s = dynamic_cast<const TBackGround*>(Source);
    // Copying onto itself stops here, before the bitmap would be assigned to itself.
    if (!s || s == this) return;
#define EX_BACKGROUND_COPY(T, Name, Default) F##Name = s->F##Name;
    EX_BACKGROUND_FIELDS(EX_BACKGROUND_COPY)
#undef EX_BACKGROUND_COPY
    FBitmap.Assign(s->FBitmap);
}

// ---------------------------------------------------------------- TShowModified, TBalloonSettings, TGrouping

void TShowModified::SetColor(TColor Value) {
    // Fires on every write, even of the same colour; SetEnabled and Assign fire nothing.
    FColor = Value;
    if (!plat::callOut(this, OnChange, this)) return;
}
void TShowModified::Assign(const QObject* Source) {
    const auto* s = dynamic_cast<const TShowModified*>(Source);
    if (!s) return;
    FColor = s->FColor;
    FEnabled = s->FEnabled;
}

void TBalloonSettings::SetEnable(bool Value) {
    // The new state is stored before the event, so a listener that asks Enable() gets the new
    // value. Writing the same state fires again.
    FEnable = Value;
    if (!plat::callOut(this, OnEnableChange, this)) return;
}
void TBalloonSettings::Assign(const QObject* Source) {
    const auto* s = dynamic_cast<const TBalloonSettings*>(Source);
    if (!s) return;
    FTextColor = s->FTextColor;
    FBackgroundColor = s->FBackgroundColor;
    FInitialDelay = s->FInitialDelay;
    FAutoHideDelay = s->FAutoHideDelay;
    FReshowDelay = s->FReshowDelay;
    FEnable = s->FEnable;
}

void TGrouping::Assign(const QObject* Source) {
    const auto* s = dynamic_cast<const TGrouping*>(Source);
    if (!s) return;
    FGroupCountFormat = s->FGroupCountFormat;
    FHeaderColor = s->FHeaderColor;
    FHeaderColorTo = s->FHeaderColorTo;
    FHeaderTextColor = s->FHeaderTextColor;
    FHeaderUnderline = s->FHeaderUnderline;
    FMergeHeader = s->FMergeHeader;
    FMergeSummary = s->FMergeSummary;
    FShowGroupCount = s->FShowGroupCount;
    FSummaryColor = s->FSummaryColor;
    FSummaryColorTo = s->FSummaryColorTo;
    FSummaryTextColor = s->FSummaryTextColor;
    FSummaryLine = s->FSummaryLine;
    FAutoCheckGroup = s->FAutoCheckGroup;
    FAutoSelectGroup = s->FAutoSelectGroup;
}

// ---------------------------------------------------------------- TSortSettings

TSortSettings::TSortSettings(TExStringGrid* AGrid) : FGrid(AGrid) {}

void TSortSettings::repaintHeader() {
    // The last fixed row has index FixedRows() - 1, so two fixed rows repaint row 1; without fixed
    // rows the test avoids asking for row -1.
    if (FGrid && FGrid->FixedRows() > 0) FGrid->RepaintRow(FGrid->FixedRows() - 1);
}

#define EX_SORT_HEADER_SET(T, Name, Default)    \
    void TSortSettings::Set##Name(T Value) {    \
        if (F##Name == Value) return;           \
        F##Name = Value;                        \
        repaintHeader();                        \
    }
EX_SORT_HEADER(EX_SORT_HEADER_SET)
#undef EX_SORT_HEADER_SET

void TSortSettings::SetRow(int32_t Value) {
    // The check comes before the store, so a refused row leaves the old one. With one fixed row, 0
    // passes and 1 throws; without a grid there is no limit to check against.
    if (FGrid && Value >= FGrid->FixedRows())
        throw EExGridError(QStringLiteral("Sort row should be smaller than number of fixed rows"));
    FRow = Value;
}

void TSortSettings::SetShow(bool Value) {
    if (FShow == Value) return;
    FShow = Value;
    if (FGrid) FGrid->RepaintGrid();
}

QString TSortSettings::SaveToString() const {
    // The index list belongs to the grid, so without one the text is just the prefix, which
    // LoadFromString takes as index mode with no list.
    if (FIndexShow) return QStringLiteral("i;") + (FGrid ? FGrid->SortIndexes().SaveToString() : QString());
    // Column 3 ascending gives "u3". After Remove the column is -1 and the text "u-1", which loads
    // back as -1.
    return (FDirection == sdDescending ? QStringLiteral("d") : QStringLiteral("u")) + QString::number(FColumn);
}

void TSortSettings::LoadFromString(const QString& Value) {
    if (Value.isEmpty()) return;
    SetShow(true);
    if (Value.size() < 2) throw EExGridError(QStringLiteral("Invalid sort settings specifier"));
    // Tested before the direction letter, because an index text such as "i;u1;d4" contains
    // direction letters too. Here "u1;d4" goes on to the grid's list.
    if (Value.contains(QStringLiteral("i;"))) {
        FIndexShow = true;
        const QString rest = Value.mid(2);
        if (!rest.isEmpty() && FGrid) {
            // The local copy lets the steps below reach the grid without going through this
            // object's field.
            TExStringGrid* const grid = FGrid;
            // The list's change notice may reach the program, which may free the grid and these
            // settings with it.
            if (!plat::runOut({this, grid}, [&] { grid->SortIndexes().LoadFromString(rest); })) return;
            grid->QSortIndexed();
        }
        // A bare "i;" ends here with index mode on, the grid's list untouched and no sort run.
        return;
    }
    FIndexShow = false;
    // For "d12" there is no u, so the direction is descending, and the text after the first
    // character gives column 12.
    FDirection = Value.contains(u'u') ? sdAscending : sdDescending;
    bool ok = false;
    const int col = Value.mid(1).toInt(&ok);
    // Without a readable number the column stays and no sort runs, though index mode is already
    // off and the direction set.
    if (!ok) return;
    FColumn = col;
    if (FGrid) FGrid->QSort();
}

// Forgets both kinds of sort, the single column and the grid's index list, and calls no sort
// itself. IndexShow and Direction keep their values.
void TSortSettings::Remove() {
    FColumn = -1;
    if (FGrid) FGrid->SortIndexes().Clear();
    repaintHeader();
}

// Stores the new direction only; sorting and repainting are left to the caller.
void TSortSettings::ToggleDirection() { FDirection = FDirection == sdAscending ? sdDescending : sdAscending; }

void TSortSettings::Assign(const QObject* Source) {
    const auto* s = dynamic_cast<const TSortSettings*>(Source);
    if (!s) return;
    // Entries of EX_SORT_PLAIN are copied by hand, so a new one needs its own line here, while
    // header colours follow their list. IndexShow is copied, but the index list stays with each
    // grid.
    FAutoSortForGrouping = s->FAutoSortForGrouping;
    FAutoColumnMerge = s->FAutoColumnMerge;
    FColumn = s->FColumn;
    FShow = s->FShow;
    FIndexShow = s->FIndexShow;
    FIndexColor = s->FIndexColor;
    FFull = s->FFull;
    FSingleColumn = s->FSingleColumn;
    FIgnoreBlanks = s->FIgnoreBlanks;
    FBlankPos = s->FBlankPos;
    FAutoFormat = s->FAutoFormat;
    FDirection = s->FDirection;
    FUpGlyph.Assign(s->FUpGlyph);
    FDownGlyph.Assign(s->FDownGlyph);
    FIndexUpGlyph.Assign(s->FIndexUpGlyph);
    FIndexDownGlyph.Assign(s->FIndexDownGlyph);
    FIndexSortKey = s->FIndexSortKey;
    FInitSortDirection = s->FInitSortDirection;
    FFixedCols = s->FFixedCols;
    FNormalCellsOnly = s->FNormalCellsOnly;
    FRow = s->FRow;
    FUndoSort = s->FUndoSort;
#define EX_COPY(T, Name, Default) F##Name = s->F##Name;
    EX_SORT_HEADER(EX_COPY)
#undef EX_COPY
}

// ---------------------------------------------------------------- drag and drop, drag scrolling

void TDragDropSettings::SetOleDropTarget(bool Value) {
    // Stored before the grid is told, because the call carries no value and the grid has to read
    // it from here.
    FOleDropTarget = Value;
    if (FGrid) FGrid->UpdateOleDropTarget();
}

void TDragDropSettings::SetOleDropRTF(bool Value) {
    // This setter moves the shared switch; Assign copies the flag alone.
    SetDropRTFEnabled(Value);
    FOleDropRTF = Value;
}

// To put a copied drop target setting into force, write it through SetOleDropTarget afterwards.
void TDragDropSettings::Assign(const QObject* Source) {
    const auto* s = dynamic_cast<const TDragDropSettings*>(Source);
    if (!s) return;
#define EX_COPY(T, Name, Default) F##Name = s->F##Name;
    EX_DRAGDROP_PLAIN(EX_COPY)
#undef EX_COPY
    FOleDropTarget = s->FOleDropTarget;
    FOleDropRTF = s->FOleDropRTF;
}

void TDragScrollDelays::Assign(const QObject* Source) {
    const auto* s = dynamic_cast<const TDragScrollDelays*>(Source);
    if (!s) return;
    FInitialDelay = s->FInitialDelay;
    FRepeatDelay = s->FRepeatDelay;
}

void TDragScrollMargins::Assign(const QObject* Source) {
    const auto* s = dynamic_cast<const TDragScrollMargins*>(Source);
    if (!s) return;
    FTopMargin = s->FTopMargin;
    FBottomMargin = s->FBottomMargin;
    FLeftMargin = s->FLeftMargin;
    FRightMargin = s->FRightMargin;
}

void TDragScrollOptions::Assign(const QObject* Source) {
    const auto* s = dynamic_cast<const TDragScrollOptions*>(Source);
    if (!s) return;
    // Margins and delays are copied into the existing members, so references handed out by
    // Margins() and Delays() stay valid and show the new values.
    FMargins.Assign(&s->FMargins);
    FDelays.Assign(&s->FDelays);
    FActive = s->FActive;
}
