// Where a cell's colours come from, and the grid's colour presets: styles, component styles,
// colour tones, XP themes, the Office theme and the Look writer.
#include "controls/ExStyleIF.h"
#include "platform/CallOut.h"
#include "grid/ExGrid.h"
#include "grid/ExGridEditBtns.h"
#include "grid/ExGridEditors.h"
#include "grid/ExGridPickers.h"
#include "dropdowns/DovUzerAdevEdit.h"
#include "platform/Colors.h"

#include <cmath>

using plat::clNone;

// From the drawing helpers, whose shape names the graphics header also uses: each channel c becomes
// round(c + Percent * c / 100), held to 0..255.
plat::TColor AdjustColorPercent(plat::TColor Color, int Percent);

namespace {

constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kBlack = 0x000000;
// "Unchanged" in the style table.
constexpr TColor kKeep = 0xFEFEFEFE;

// One style's colours, as its row of the style table says.
struct StyleRow {
    // A value of 0 or more goes through applyLook, which, when the look really changes, also
    // resets the border and the scroll type and brings colours of its own. With -1 that call is
    // skipped, so only the colours of this row are written.
    int look;  // a TGridLook, or -1: unchanged
    TColor fixFrom, fixTo, fixMirrorFrom, fixMirrorTo;
    // The from and to colours go to the control look too (else the control look's become none).
    bool copied;
    // The active cell's gradient. clNone in a "to" colour is a real value and is written, whereas
    // kKeep leaves the field untouched, so the two are not interchangeable in the table.
    TColor activeColor, activeTo;
    TColor selColor, selTo, selText;  // kKeep: the first step's
    TColor line, fixedLine;
    // kKeep in footerTo leaves the footer's end colour alone, except for gsOffice2007Silver, where
    // applyStyle then takes the grid's current FVEZGradientMirrorTo instead.
    TColor footerColor, footerTo;
};

// Positions follow TExGridStyle.
const StyleRow kStyles[] = {
    /* gsOffice2003Blue */ {glXP, 0xFCE1CB, 0xE0A57D, clNone, clNone, true, 0x94E6FB, 0x1595EE, 0x94E6FB, 0x1595EE,
                            kBlack, 0xC0C0C0, 0x808080, 0xFCE1CB, clNone},
    /* gsOffice2003Silver */ {glXP, 0xECE2E1, 0xB39698, clNone, clNone, true, 0x94E6FB, 0x1595EE, 0x94E6FB, 0x1595EE,
                              kBlack, 0xC0C0C0, 0x808080, 0xECE2E1, clNone},
    /* gsOffice2003Olive */ {glXP, 0xCFF0EA, 0x8CC0B1, clNone, clNone, true, 0x94E6FB, 0x1595EE, 0x94E6FB, 0x1595EE,
                             kBlack, 0xC0C0C0, 0x808080, 0xCFF0EA, clNone},
    /* gsOffice2003Classic */ {glXP, kWhite, 0xCCD4D8, clNone, clNone, false, 0xD8D5D4, 0xD8D5D4, kKeep, kKeep,
                               kKeep, 0xC0C0C0, 0x808080, kWhite, clNone},
    /* gsOffice2007Luna */ {glOffice2007, 0xFBF9F6, 0xE8DBD2, clNone, clNone, true, 0x9DD8F9, 0x5EC1F1, 0x5EC1F1,
                            clNone, kBlack, 0xF1EDEB, 0xD1BBA4, 0xFBF9F6, clNone},
    /* gsOffice2007Obsidian */ {glOffice2007, 0xF7F7F7, 0xDEDEDE, clNone, clNone, true, 0x9DD8F9, 0x5EC1F1,
                                0x5EC1F1, clNone, kBlack, 0xE5D7D0, 0x808080, 0xF7F7F7, clNone},
    /* gsWindowsXP */ {glXP, plat::clBtnFace, plat::clBtnFace, clNone, clNone, false, plat::clBtnFace,
                       plat::clBtnFace, kKeep, kKeep, kKeep, 0xC0C0C0, 0x808080, plat::clBtnFace, clNone},
    /* gsWhidbey */ {-1, kWhite, plat::clBtnFace, clNone, clNone, false, 0x94E6FB, 0x1595EE, kKeep, kKeep, kKeep,
                     0xC0C0C0, 0x808080, kWhite, clNone},
    /* gsCustom */ {-1, kKeep, kKeep, kKeep, kKeep, false, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep,
                    kKeep},
    /* gsOffice2007Silver */ {glOffice2007, 0xF3F3F1, 0xCAC9C8, kKeep, kKeep, true, 0x99CCFF, 0x699CFF, 0x95C7F5,
                              clNone, kBlack, 0xE5D7D0, 0x808080, 0xF3F3F1, kKeep},
    /* gsWindowsVista */ {glVista, kWhite, kWhite, 0xFAF8F7, 0xF4F2F1, true, 0xFDF8F1, 0xFCEFD5, 0xEACAB6, clNone,
                          kBlack, 0xECECF0, 0xD4D2D1, kWhite, 0xF4F2F1},
    /* gsWindows7 */ {glWin7, 0xFDFCFA, 0xFAF0E6, 0xF4E6DC, 0xF7E9DD, true, 0xFCEBDC, 0xFCDBC1, 0xEACAB6, clNone,
                      kBlack, 0xECECF0, 0xD4D2D1, 0xFDFCFA, 0xF7E9DD},
    /* gsTerminal */ {glStandard, kKeep, kKeep, kKeep, kKeep, false, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep,
                      kKeep, kKeep},
    /* gsOffice2010Blue */ {glOffice2007, 0xF5E7DA, 0xF5E7DA, 0xF5E7DA, 0xF5E7DA, true, 0x5BD5FF, 0x71EFFF, 0xFFDBB7,
                            kKeep, kBlack, 0xC0C0C0, 0xC7B0A0, 0xF5E7DA, 0xF5E7DA},
    /* gsOffice2010Silver */ {glOffice2007, 0xE8E3DF, 0xE8E3DF, 0xE8E3DF, 0xE8E3DF, true, 0x5BD5FF, 0x71EFFF,
                              0xFFDBB7, kKeep, kBlack, 0xC0C0C0, 0xBAB5B1, 0xE8E3DF, 0xE8E3DF},
    /* gsOffice2010Black */ {glOffice2007, 0x6A6A6A, 0x6A6A6A, 0x6A6A6A, 0x6A6A6A, true, 0x5BD5FF, 0x71EFFF,
                             0xFFDBB7, kKeep, kBlack, 0xC0C0C0, 0x444444, 0x6A6A6A, 0x6A6A6A},
};
// applyStyle indexes the table by the enum value without a range check. A style added after
// gsOffice2010Black must move this bound too. The assertion checks only the number of rows, so
// their order has to be kept by hand.
static_assert(std::size(kStyles) == gsOffice2010Black + 1);

// The hover and pressed gradients and the sort-header colours some styles bring.
struct StyleExtras {
    // Rows are found by comparing this key, not by position, so their order is free and a style
    // may have none. A style without a row leaves the grid's hover and pressed colours as they
    // were.
    TExGridStyle style;
    TColor hoverFrom, hoverTo, hoverMirrorFrom, hoverMirrorTo, hoverBorder;
    TColor downFrom, downTo, downMirrorFrom, downMirrorTo, downBorder;
    // kKeep leaves these at the clNone that applyStyle writes to the sort settings in its first
    // step.
    TColor sortFrom, sortTo, sortMirrorFrom, sortMirrorTo;
    TGridSelectionStyle selStyle;
};
const StyleExtras kExtras[] = {
    {gsOffice2007Luna, 0xE4E2DF, 0xDBD3CD, 0xDBD3CD, 0xD2C5BC, 0xB79F87, 0xE4C19D, 0xE4C19D, 0xE4C19D, 0xE4C19D,
     0xE4C19D, kKeep, kKeep, kKeep, kKeep, ssOffice2007},
    {gsWindowsVista, 0xFFF7E3, 0xFFF7E3, 0xFFEDBD, 0xFBE7B7, 0xE3C993, 0xF9E4BC, 0xF9E4BC, 0xF7D68D, 0xF5D18A,
     0xAE904F, 0xFCF9F2, 0xFCF9F2, 0xF9F1E1, 0xF6ECD8, ssVista},
    {gsWindows7, 0xFEFBF8, 0xFAF2ED, 0xF4E4D7, 0xE8D2C1, 0xEEE8E3, 0xF1E8DD, 0xF1E4D8, 0xECDBCF, 0xEDDCCF, 0xD5BCAA,
     0xFCF9F2, 0xFCF9F2, 0xF9F1E1, 0xF6ECD8, ssWin7},
    {gsOffice2010Blue, 0x6BDFFF, 0xAFEFFF, 0xAFEFFF, 0xE6FCFF, 0x3ABFE8, 0x5BD5FF, 0x64E0FF, 0x64E0FF, 0x71EFFF,
     0x308AC2, 0xD6CEC7, 0xD6CEC7, 0xD6CEC7, 0xD6CEC7, ssDefault},
    {gsOffice2010Silver, 0x6BDFFF, 0xAFEFFF, 0xAFEFFF, 0xE6FCFF, 0x3ABFE8, 0x5BD5FF, 0x64E0FF, 0x64E0FF, 0x71EFFF,
     0x308AC2, 0xAAAAAA, 0xAAAAAA, 0xAAAAAA, 0xAAAAAA, ssDefault},
    {gsOffice2010Black, 0x6BDFFF, 0xAFEFFF, 0xAFEFFF, 0xE6FCFF, 0x3ABFE8, 0x5BD5FF, 0x64E0FF, 0x64E0FF, 0x71EFFF,
     0x308AC2, 0xBABABA, 0xBABABA, 0xBABABA, 0xBABABA, ssDefault},
};

// Calls the setter only for a real colour, so kKeep neither reaches a field nor sets off whatever
// the setter does besides storing. clNone passes through like any other colour.
template <typename Set>
void setIf(TColor v, Set set) {
    if (v != kKeep) set(v);
}

}  // namespace

// ---------------------------------------------------------------- mixing

TColor TExStringGrid::MixColors(TColor A, TColor B, int Percent) {
    // Percent is the weight of A. The order of the tests decides the clNone cases: at 100 or more
    // A is returned even if it is clNone, and below 1 B is returned likewise. In between, a clNone
    // on one side gives the other colour unmixed.
    if (Percent >= 100) return A;
    if (Percent < 1 || A == clNone) return B;
    if (B == clNone) return A;
    // System colours such as clBtnFace are symbolic values without usable channels, so both sides
    // are resolved to RGB before the channels are taken apart.
    const TColor a = plat::ColorToRGB(A), b = plat::ColorToRGB(B);
    const double p = Percent / 100.0;
    const auto mix = [p](int x, int y) {
        // Example: 0xEACAB6 over 0xFFFFFF at 50 percent gives 244.5, 228.5 and 218.5 for the three
        // channels. Halves go to the even neighbour, so the result is 244, 228, 218, or 0xF4E4DA.
        const int v = int(std::nearbyint(p * x + (1 - p) * y));  // halves to even
        return std::min(v, 255);
    };
    return plat::RGB(mix(plat::GetRValue(a), plat::GetRValue(b)), mix(plat::GetGValue(a), plat::GetGValue(b)),
                     mix(plat::GetBValue(a), plat::GetBValue(b)));
}

// Factor is the share of the selection colour, so a higher value hides more of the cell's own
// colour. With Mixer off the cell's colour plays no part.
TColor TExStringGrid::SelectionMixColor(TColor SelColor, TColor CellColor, bool Mixer, int Factor) {
    return Mixer ? MixColors(SelColor, CellColor, Factor) : SelColor;
}

// ---------------------------------------------------------------- one cell's colours

bool TExStringGrid::IsSelectedCell(int ACol, int ARow) const {
    // The list is flat: column and row alternate, two entries to a cell. Looking a cell up there
    // would take a scan for each cell asked about, hence the hash set kept beside it.
    const TIntList& cells = *FSelectedCells;
    // The column fills the upper 32 bits and the row the lower, so (2, 5) becomes
    // 0x0000000200000005. Going through quint32 matters: a negative row widened directly would set
    // the upper bits and spoil the column.
    const auto keyOf = [](int c, int r) { return (quint64(quint32(c)) << 32) | quint32(r); };
    // The set is built again only once the list changed.
    if (FListedCellsStamp != cells.Stamp()) {
        // This const method refreshes its own cache. It relies on the list's stamp changing with
        // its contents; a change that left the stamp alone would go unnoticed here.
        FListedCells.clear();
        FListedCells.reserve(cells.Count() / 2);
        // The test on i + 1 skips a column left without its row at the end of the list. A cell
        // listed twice ends up in the set once.
        for (int i = 0; i + 1 < cells.Count(); i += 2) FListedCells.insert(keyOf(cells.Items(i), cells.Items(i + 1)));
        FListedCellsStamp = cells.Stamp();
    }
    return FListedCells.contains(keyOf(ACol, ARow));
}

// Settles one cell's look in numbered steps, where a later step overrides an earlier one: own
// properties, base and fixed colours, handlers, selection, disabled font. WW and GD are written
// only under conditions, so the caller must pass its defaults in. After an early return the
// outputs are only partly filled and the grid is gone.
void TExStringGrid::GetVisualProperties(int ACol, int ARow, plat::TGridDrawState& AState, bool Print, bool Select,
                                        bool Remap, plat::TBrush& ABrush, TColor& AColorTo, TColor& AMirrorColor,
                                        TColor& AMirrorColorTo, plat::TFont& AFont, TAlignment& HA, TVAlignment& VA,
                                        bool& WW, TCellGradientDirection& GD) {
    const TMouseActions& ma = *FMouseActions;
    const bool printFonts = Print && !FPrintSettings->UseDisplayFont();
    // The caller's font may tell its changes to the program, and the fixed, colour, word-wrap and
    // alignment queries reach handlers: any of them may free the grid, and the properties are not
    // asked further then (the caller, watching the grid, draws nothing).
    const plat::TWatch self(this);
    const auto font = [&](auto&& Change) { return plat::runOut(self, Change); };
    // 1. Font.
    const plat::TFont& first = ACol >= FixedCols() && ARow >= FixedRows()
                                   ? (printFonts ? FPrintSettings->Font() : Font())
                                   : (printFonts ? FPrintSettings->FixedFont() : FFixedFont);
    // The starting font, which the cell's properties and the later steps then change. The choice
    // looks at the left and top fixed areas only, so cells in right-fixed columns and footer rows
    // start from the normal font.
    if (!font([&] { AFont.Assign(first); })) return;
    // 2. The real column and the row the selection marks are kept by.
    int C = Remap ? RealColIndex(ACol) : ACol;
    // A block shown from another cell than its base (the base's column is hidden) looks like its
    // base cell.
    if (Remap && HasCellProps() && C >= 0 && C < TotalColCount() && ARow >= 0 && ARow < RowCount()) {
        // C is the column used for properties and handlers, while ACol stays the shown column and
        // decides areas and selection. The base's column is taken over only if the base lies in
        // this same row; a base in another row is left to the property lookup in step 4.
        const plat::TGridCoord b = BaseCell(C, ARow);
        if (b.Y == ARow) C = b.X;
    }
    // Row marks are kept by stored row only when the selection persists; disabled rows, like
    // navigation, go by the shown row.
    const int SelRow = ma.DisjunctRowSelect() && ma.RowSelectPersistent() ? RealRowIndex(ARow) : ARow;
    // 3.
    ABrush.SetColor(clNone);
    AColorTo = AMirrorColor = AMirrorColorTo = clNone;
    bool ownColour = false;
    // 4. The cell's own properties.
    // A cell standing in for a base whose row is hidden looks as that base.
    if (const TCellProperties* p = ShownProps(C, ARow)) {
        ABrush.SetColor(p->BrushColor());
        const TCellType kind = GetCellType(C, ARow);
        // An own colour holds against the fixed colours of step 7 only for these three cell types.
        // A cell of another type in a fixed area gets the fixed colour although its properties
        // name one.
        if ((kind == ctNone || kind == ctRotated || kind == ctEmpty) && p->BrushColor() != clNone) ownColour = true;
        WW = p->WordWrap();
        AColorTo = p->BrushColorTo();
        GD = p->GradientDirection();
        // Read up front: a notice of the font may also take the cell's properties away.
        const TColor color = p->FontColor();
        const plat::TFontStyles style = p->FontStyle();
        const int size = p->FontSize();
        const QString name = p->FontName();
        // clNone, an empty style set, size 0 and an empty name all mean "not set" and leave the
        // starting font's value. It follows that a cell cannot switch off, say, a bold starting
        // font by an empty style.
        if (color != clNone && !font([&] { AFont.SetColor(color); })) return;
        if (!style.empty() && !font([&] { AFont.SetStyle(style); })) return;
        if (size != 0 && !font([&] { AFont.SetSize(size); })) return;
        if (!name.isEmpty() && !font([&] { AFont.SetName(name); })) return;
    }
    // 5.
    if (AState.contains(plat::gdSelected)) GD = GradientVertical;
    // 6. Base colour: grid, bands, fixed colour.
    if (ABrush.Color() == clNone) {
        // Reached only if the properties gave no colour, so an own colour also wins over the
        // bands.
        ABrush.SetColor(Color());
        const TBands& b = *FBands;
        if (b.Active() && (!Print || b.Print()) && ACol >= FixedCols() &&
            ACol < ColCount() + NumHiddenColumns() - FFixedRightCols && ARow >= FixedRows() &&
            ARow < RowCount() - FFixedFooters) {
            // The test keeps the modulo from dividing by zero. Example: with a primary length of 2
            // and a total of 3, the first two rows below the fixed ones are primary, the third is
            // secondary, and the fourth is primary again.
            if (b.TotalLength() > 0)
                ABrush.SetColor((ARow - FixedRows()) % b.TotalLength() < b.PrimaryLength() ? b.PrimaryColor()
                                                                                           : b.SecondaryColor());
        }
        // Comes after the bands because it must win where the two overlap. Unlike step 7 it also
        // covers the right-fixed columns and the footer rows.
        if (ACol < FixedCols() || ARow < FixedRows() || ACol >= ColCount() - FFixedRightCols ||
            ARow >= RowCount() - FFixedFooters)
            ABrush.SetColor(FixedColor());
    }
    // 7. Fixed cells.
    bool fixed = false;
    if (!plat::runOut(self, [&] { IsFixedCell(C, ARow, fixed); })) return;
    // The query can add a fixed cell anywhere in the grid, but it cannot free a cell in the left
    // or top fixed area from being fixed.
    fixed = fixed || ACol < FixedCols() || ARow < FixedRows();
    // On screen the fixed font replaces whatever step 4 put into AFont, including the cell's own
    // font settings. A cell that keeps its own colour skips the whole block, so it also keeps its
    // font and does not get the gdFixed flag here.
    if (fixed && !ownColour) {
        if (!Print) {
            ABrush.SetColor(FixedColor());
            if (!font([&] { AFont.Assign(FFixedFont); })) return;
            AState.include(plat::gdFixed);
        }
        // Relies on the order of TGridLook: the looks from glVEZ on paint fixed cells with the
        // gradient, and the ones before it stay plain. This holds for printing too.
        if (FLook >= glVEZ) {
            ABrush.SetColor(FVEZGradientFrom);
            AColorTo = FVEZGradientTo;
            AMirrorColor = FVEZGradientMirrorFrom;
            AMirrorColorTo = FVEZGradientMirrorTo;
        }
    }
    // 8. The colour query.
    if (!plat::runOut(self, [&] {
            if (Print)
                GetCellPrintColor(C, ARow, AState, ABrush, AFont);
            else
                GetCellColor(C, ARow, AState, ABrush, AFont);
        }))
        return;
    // 9.
    if (OnGetCellGradient) {
        // The handler works on a copy, and the brush gets the result only once the grid is known
        // to have survived the call.
        TColor c = ABrush.Color();
        if (!plat::callOut(self, OnGetCellGradient, this, ARow, C, c, AColorTo, AMirrorColor, AMirrorColorTo, GD)) return;
        ABrush.SetColor(c);
    }
    // 10.
    const TColor R0 = ABrush.Color(), F0 = AFont.Color();
    // Steps 11 to 13 treat a selection still being made with the mouse differently from a finished
    // one.
    const bool mouseDown = GridState() == plat::gsSelecting;
    // False when the font's notice freed the grid.
    const auto applySelection = [&] {
        // Unlike step 13 this takes the selection colour as it is, without mixing in the cell's. A
        // selection text colour of clNone leaves the font alone and counts as success.
        ABrush.SetColor(FSelectionColor);
        AColorTo = FSelectionColorTo;
        AMirrorColor = FSelectionMirrorColor;
        AMirrorColorTo = FSelectionMirrorColorTo;
        return FSelectionTextColor == clNone || font([&] { AFont.SetColor(FSelectionTextColor); });
    };
    // Here fixed includes the query's answer, so a cell that a handler declares fixed is not
    // highlighted by steps 11 and 12, even in the middle of the grid.
    const bool normal = ACol >= FixedCols() && ARow >= FixedRows() && !fixed;
    const bool selectable = normal && !Print && Select && FShowSelection;
    // 11. Disjunct rows.
    if (ma.DisjunctRowSelect()) {
        // The mark list may be shorter than the grid; a row beyond its end counts as not marked.
        const bool marked = SelRow >= 0 && size_t(SelRow) < FRowSelect.size() && FRowSelect[size_t(SelRow)];
        // While the mouse is down the current row shows the opposite of its mark: pressing on
        // marked row 3 shows it unselected, and pressing on an unmarked row shows it selected.
        // Other marked rows keep their highlight meanwhile.
        if (selectable && ((marked && !(mouseDown && ARow == Row())) ||
                           (mouseDown && !marked && AState.contains(plat::gdSelected)))) {
            // The state is replaced, not extended, so all its other flags are dropped.
            AState = plat::TGridDrawState{plat::gdSelected};
            if (!applySelection()) return;
        } else {
            // Row marks alone decide in this mode. If the flag stayed, the second condition of
            // step 13 would highlight the row during a mouse selection.
            AState.exclude(plat::gdSelected);
        }
    }
    // 12. Disjunct columns.
    if (ma.DisjunctColSelect() && selectable) {
        // Column marks are kept by the shown column, so ACol is the index and not C. In contrast
        // to the rows, a column that is not marked keeps the selected flag it came with.
        const bool marked = size_t(ACol) < FColSelect.size() && FColSelect[size_t(ACol)];
        if ((marked && !(mouseDown && ACol == Col())) ||
            (mouseDown && !marked && AState.contains(plat::gdSelected))) {
            AState = plat::TGridDrawState{plat::gdSelected};
            if (!applySelection()) return;
        }
    }
    // 13. Range selection.
    const plat::TGridRect sel = Selection();
    // The selection may run from right to left or from bottom to top, hence the min and max. Both
    // ends belong to the range.
    const bool inRange = ACol >= std::min(sel.Left, sel.Right) && ACol <= std::max(sel.Left, sel.Right) &&
                         ARow >= std::min(sel.Top, sel.Bottom) && ARow <= std::max(sel.Top, sel.Bottom);
    // There are two ways in: the cell lies in an ordinary range and neither row nor column marks
    // are in use, or it came here flagged as selected while the mouse is still selecting. The
    // second way also applies in the row and column modes.
    if ((Select && !Print && FShowSelection && !fixed && inRange && !ma.DisjunctRowSelect() &&
         !ma.DisjunctColSelect()) ||
        (AState.contains(plat::gdSelected) && mouseDown && FShowSelection)) {
        const TColor cell = ABrush.Color();
        // A cell in the grid's plain colour gets the pure selection colour; a banded or otherwise
        // coloured one is mixed so that its colour still shows through. If step 11 or 12 has
        // already coloured the cell, mixing the selection colour with itself changes nothing
        // visible.
        ABrush.SetColor(cell == Color() ? FSelectionColor
                                        : SelectionMixColor(FSelectionColor, cell, FSelectionColorMixer,
                                                            FSelectionColorMixerFactor));
        AColorTo = FSelectionColorTo;
        AMirrorColor = FSelectionMirrorColor;
        AMirrorColorTo = FSelectionMirrorColorTo;
        if (FSelectionTextColor != clNone && !font([&] { AFont.SetColor(FSelectionTextColor); })) return;
        AState.include(plat::gdSelected);
    }
    // 14. Disjunct cells. Like the other selections, only where the selection is shown: printing,
    // the HTML export, the editors and a cell's new properties ask without it and must not take
    // the highlight as the cell's own colours.
    if (ma.DisjunctCellSelect() && FShowSelection) {
        if (Select && !Print && IsSelectedCell(ACol, ARow)) {
            if (!applySelection()) return;
            AState.include(plat::gdSelected);
        } else if (ACol == Col() && ARow == Row()) {
            // The current cell also lies in the range of step 13 and was coloured there. When it
            // is not in the list, it goes back to the brush and font colours saved in step 10,
            // after the handlers had spoken.
            AState.exclude(plat::gdSelected);
            ABrush.SetColor(R0);
            if (!font([&] { AFont.SetColor(F0); })) return;
        }
    }
    // 15. Disabled rows.
    if (FUseDisabledFont && ((FUseEnabledRows && !GetRowEnabled(ARow)) || !isEnabled()) &&
        !font([&] { AFont.SetColor(FDisabledFontColor); }))
        return;
    // 16. Selected rows outside the current one are a shade lighter, never wrapped round to dark.
    if (AState.contains(plat::gdSelected) && ARow != Row() && ma.DisjunctRowSelect() && FSelectionColorTo == clNone &&
        ABrush.Color() != clNone)
        ABrush.SetColor(AdjustColorPercent(ABrush.Color(), 7));
    // 17.
    if (!plat::runOut(self, [&] { GetWordWrap(C, ARow, WW); })) return;
    (void)plat::runOut(self, [&] {
        // untouched after: the answer goes to the caller's alignment; nothing of the grid is read
        std::tie(HA, VA) = GetCellAlignment(C, ARow);
    });
}

// ---------------------------------------------------------------- presets

void TExStringGrid::SetStyle(TExGridStyle AStyle) { (void)applyStyle(AStyle); }

// False means that a handler freed the grid on the way, and the caller must then return without
// touching a member. The order counts: defaults first, then the look, then the style's row, its
// extras and the footer, each overriding what came before.
bool TExStringGrid::applyStyle(TExGridStyle AStyle) {
    const plat::TWatch self(this);
    // First step, for every style.
    FSelectionColor = plat::clHighlight;
    FSelectionColorTo = clNone;
    FSelectionTextColor = plat::clHighlightText;
    // A style without an extras row does not set a selection style further down, so one left over
    // from an earlier style has to be cleared here.
    SetSelectionStyle(ssDefault);
    TSortSettings& sort = *FSortSettings;
    sort.SetHeaderColor(clNone);
    sort.SetHeaderColorTo(clNone);
    sort.SetHeaderMirrorColor(clNone);
    sort.SetHeaderMirrorColorTo(clNone);
    TControlLook& cl = *FControlLook;
    cl.Init();

    const StyleRow& s = kStyles[AStyle];
    // The look first: its writer may bring its own style, which this one's values then override.
    if (s.look >= 0 && !applyLook(TGridLook(s.look))) return false;
    if (AStyle == gsOffice2010Blue || AStyle == gsOffice2010Silver || AStyle == gsOffice2010Black) {
        cl.SetFixedGradientHoverFrom(clNone);
        cl.SetFixedGradientHoverTo(clNone);
    }
    setIf(s.fixFrom, [&](TColor v) { FVEZGradientFrom = v; });
    setIf(s.fixTo, [&](TColor v) { FVEZGradientTo = v; });
    setIf(s.fixMirrorFrom, [&](TColor v) { FVEZGradientMirrorFrom = v; });
    setIf(s.fixMirrorTo, [&](TColor v) { FVEZGradientMirrorTo = v; });
    // Without this test the custom and terminal styles, whose rows are not marked as copied, would
    // lose the control look's gradient to clNone. Styles with an extras row, Luna excepted, have
    // both colours set back to clNone further down.
    if (AStyle != gsCustom && AStyle != gsTerminal) {
        cl.SetFixedGradientFrom(s.copied ? s.fixFrom : clNone);
        cl.SetFixedGradientTo(s.copied ? s.fixTo : clNone);
    }
    setIf(s.activeColor, [&](TColor v) { FActiveCellColor = v; });
    setIf(s.activeTo, [&](TColor v) { FActiveCellColorTo = v; });
    setIf(s.selColor, [&](TColor v) { FSelectionColor = v; });
    setIf(s.selTo, [&](TColor v) { FSelectionColorTo = v; });
    setIf(s.selText, [&](TColor v) { FSelectionTextColor = v; });
    setIf(s.line, [&](TColor v) { SetGridLineColor(v); });
    setIf(s.fixedLine, [&](TColor v) { SetGridFixedLineColor(v); });
    for (const StyleExtras& e : kExtras) {
        if (e.style != AStyle) continue;
        // Luna's hover colours go to the grid's own fields only; the other styles in the table set
        // them in the control look as well.
        const bool throughLook = AStyle != gsOffice2007Luna;
        if (throughLook) {
            cl.SetFixedGradientHoverFrom(e.hoverFrom);
            cl.SetFixedGradientHoverTo(e.hoverTo);
            cl.SetFixedGradientHoverMirrorFrom(e.hoverMirrorFrom);
            cl.SetFixedGradientHoverMirrorTo(e.hoverMirrorTo);
        }
        FVEZGradientHoverFrom = e.hoverFrom;
        FVEZGradientHoverTo = e.hoverTo;
        FVEZGradientHoverMirrorFrom = e.hoverMirrorFrom;
        FVEZGradientHoverMirrorTo = e.hoverMirrorTo;
        FVEZGradientHoverBorder = e.hoverBorder;
        FVEZGradientDownFrom = e.downFrom;
        FVEZGradientDownTo = e.downTo;
        FVEZGradientDownMirrorFrom = e.downMirrorFrom;
        FVEZGradientDownMirrorTo = e.downMirrorTo;
        FVEZGradientDownBorder = e.downBorder;
        setIf(e.sortFrom, [&](TColor v) { sort.SetHeaderColor(v); });
        setIf(e.sortTo, [&](TColor v) { sort.SetHeaderColorTo(v); });
        setIf(e.sortMirrorFrom, [&](TColor v) { sort.SetHeaderMirrorColor(v); });
        setIf(e.sortMirrorTo, [&](TColor v) { sort.SetHeaderMirrorColorTo(v); });
        if (AStyle != gsOffice2007Luna || FLook == glOffice2007) SetSelectionStyle(e.selStyle);
        if (AStyle != gsOffice2007Luna) {
            // These styles paint their fixed cells from the grid's gradient alone.
            cl.SetFixedGradientFrom(clNone);
            cl.SetFixedGradientTo(clNone);
        }
    }
    if (AStyle == gsWindows7) FVEZGradientHoverBorder = 0xEEE8E3;
    // This style's row gives no mirror colours, so the footer ends in whatever mirror colour the
    // grid holds at this point.
    const bool mirrorTo = s.footerTo == kKeep && AStyle == gsOffice2007Silver;
    // Each footer change can reach the program, so each is guarded on its own and the next one is
    // not tried after a failure.
    if (s.footerColor != kKeep && !plat::runOut(self, [&] { FSearchFooter->SetColor(s.footerColor); })) return false;
    if ((mirrorTo || s.footerTo != kKeep) &&
        !plat::runOut(self, [&] { FSearchFooter->SetColorTo(mirrorTo ? FVEZGradientMirrorTo : s.footerTo); }))
        return false;
    if (!UpdateSearchPanel()) return false;
    RepaintGrid();
    return true;
}

void TExStringGrid::SetComponentStyle(TSkinStyle AStyle) { (void)applyComponentStyle(AStyle); }

// The cast needs TSkinStyle and TExGridStyle to list their styles in the same order. A value
// inserted into one of them alone would select the wrong row.
bool TExStringGrid::applyComponentStyle(TSkinStyle AStyle) {
    FStyle = AStyle;
    if (!applyStyle(TExGridStyle(AStyle))) return false;
    // The drop-downs' appearance handlers may free the grid.
    if (!IsDesignTime() && !plat::runOut(this, [&] { StyleDropDownEditors(AStyle); })) return false;
    // Undoes the metro scroll bars that applyColorTones sets when the grid goes back to a
    // ready-made style. tsCustom leaves them.
    if (AStyle != tsCustom && FScrollType == ssMetro) SetScrollType(ssNormal);
    return true;
}

void TExStringGrid::SetColorTones(const TColorTones& ATones) { (void)applyColorTones(ATones); }

bool TExStringGrid::applyColorTones(const TColorTones& ATones) {
    const plat::TWatch self(this);
    // Stored before anything else, because toneEditorButtons and tonesShown read the tones from
    // the field and not from a parameter.
    FTones = ATones;
    // The look must come first: its writer sets fixed, selection and line colours, scroll type and
    // border, and would overwrite the tones if it ran later.
    if (!applyLook(glClassic)) return false;
    FFlat = true;
    SetScrollType(ssMetro);
    SetFixedColor(ATones.Foreground.BrushColor);
    const QString ui = DefaultUIFontName();
    // The fonts tell their changes on, as far as the program, which may free the grid.
    if (!plat::runOut(self, [&] { FFixedFont.SetColor(ATones.Foreground.TextColor); }) ||
        !plat::runOut(self, [&] { FFixedFont.SetName(ui); }))
        return false;
    SetColor(ATones.Background.BrushColor);
    if (!plat::runOut(self, [&] { Font().SetName(ui); }) ||
        !plat::runOut(self, [&] { Font().SetColor(ATones.Background.TextColor); }))
        return false;
    FSelectionColor = ATones.Selected.BrushColor;
    FSelectionTextColor = ATones.Selected.TextColor;
    FSelectionColorTo = clNone;
    SetGridLineColor(0xE6E6E6);
    // A fifth darker than the fixed cells: a channel of 200 becomes 200 - 40 = 160.
    SetGridFixedLineColor(AdjustColorPercent(ATones.Foreground.BrushColor, -20));
    SetBorderStyle(plat::bsNone);
    FControlLook->SetControlStyle(csGlyph);
    // Pairs each setter with the name of its resource, so one loop can load all the glyphs and
    // hand them over.
    const struct {
        void (TControlLook::*set)(const plat::TBitmap&);
        const char* name;
    } glyphs[] = {{&TControlLook::SetCheckedGlyph, "metrocheckon"},
                  {&TControlLook::SetUnCheckedGlyph, "metrocheckoff"},
                  {&TControlLook::SetRadioOffGlyph, "metroradiooff"},
                  {&TControlLook::SetRadioOnGlyph, "metroradioon"}};
    for (const auto& g : glyphs) {
        plat::TBitmap bmp;
        bmp.LoadFromResourceName(QString::fromLatin1(g.name));
        (FControlLook.get()->*g.set)(bmp);
    }
    // The in-place editors' buttons, and the drop-down editors made so far (a later one takes the
    // grid's style when its edit starts).
    if (!IsDesignTime()) toneEditorButtons();
    FControlLook->SetFlatButton(true);
    // The list may contain null entries, which are skipped.
    for (dropdowns::TExCustomDropDown* d : dropDownEditors())
        if (d) d->SetColorTones(ATones);
    FFloatingFooter->SetColor(ATones.Foreground.BrushColor);
    // Start and end get the same colour, so the footer shows no gradient.
    if (!plat::runOut(self, [&] { FSearchFooter->SetColor(ATones.Foreground.BrushColor); }) ||
        !plat::runOut(self, [&] { FSearchFooter->SetColorTo(ATones.Foreground.BrushColor); }))
        return false;
    FCellNode->SetNodeType(cnFlat);
    if (!UpdateSearchPanel()) return false;
    RepaintGrid();
    return true;
}

// Both parts are needed: a background of clNone counts as no tones set, even if the grid is flat.
bool TExStringGrid::tonesShown() const { return FFlat && FTones.Background.BrushColor != clNone; }

namespace {

// The four button colours every in-place editor's button takes from the tones.
template <class T>
void toneButton(T& B, const TColorTones& Tones) {
    // A template because the button and the combo and date editors share these member names. It
    // only assigns; where the target is an editor's separate button, the caller asks for the
    // repaint with update().
    B.ButtonColor = Tones.Background.BrushColor;
    B.ButtonColorHot = Tones.Hover.BrushColor;
    B.ButtonColorDown = Tones.Selected.BrushColor;
    B.ButtonBorderColor = Tones.Background.BorderColor;
}

}  // namespace

void TExStringGrid::toneEditorButtons() {
    const TColorTones& t = FTones;
    // The casts bring both editors to their common base so that one loop serves them. An editor
    // that does not exist yet is null and is passed over, as with the others below.
    for (ctl::TSgEditBtn* e : {static_cast<ctl::TSgEditBtn*>(FEditBtn), static_cast<ctl::TSgEditBtn*>(FUnitEditBtn)}) {
        if (!e) continue;
        toneButton(*e->Button(), t);
        e->Button()->update();
    }
    if (FEditCombo) {
        toneButton(*FEditCombo, t);
        // Uses the grid's colour and not the tone itself, so applyColorTones has to set the grid's
        // colour before it calls this method.
        FEditCombo->SetBorderColor(Color());
        FEditCombo->SetFlat(true);
    }
    if (FSpinEdit) {
        toneButton(*FSpinEdit->Button(), t);
        FSpinEdit->Button()->update();
    }
    if (FDatePicker) {
        toneButton(*FDatePicker, t);
        FDatePicker->SetBorderColor(t.Background.BrushColor);
        FDatePicker->SetMetroStyle(true);
    }
}

void TExStringGrid::SetTheme(TXPColorScheme Scheme) { (void)applyTheme(Scheme); }

// Changes colours only and leaves FLook alone. GetVisualProperties uses this gradient for fixed
// cells only in looks from glVEZ on, so in a plainer look the new gradient does not show there.
bool TExStringGrid::applyTheme(TXPColorScheme Scheme) {
    static const struct {
        TColor from, to, mirrorFrom, mirrorTo, active, activeTo, footer, footerTo;
        bool copied;
    } kThemes[] = {
        /* xpNone */ {kWhite, plat::clBtnFace, clNone, clNone, kWhite, 0xFFD9B3, kWhite, 0xFFD9B3, false},
        /* xpBlue */ {0xFCE1CB, 0xE0A57D, clNone, clNone, 0x94E6FB, 0x1595EE, 0xFCE1CB, 0xE0A57D, true},
        /* xpGreen */ {0xCFF0EA, 0x8CC0B1, clNone, clNone, 0x94E6FB, 0x1595EE, 0xCFF0EA, 0x8CC0B1, true},
        /* xpGray */ {0xECE2E1, 0xB39698, clNone, clNone, 0x94E6FB, 0x1595EE, 0xECE2E1, 0xB39698, true},
        /* vistaAero */ {kWhite, kWhite, 0xFAF8F7, 0xF4F2F1, 0x94E6FB, 0x1595EE, 0xECE2E1, 0xB39698, true},
    };
    // The scheme is used as an index unchecked, so the rows must follow the order of
    // TXPColorScheme.
    const auto& t = kThemes[Scheme];
    FVEZGradientFrom = t.from;
    FVEZGradientTo = t.to;
    FVEZGradientMirrorFrom = t.mirrorFrom;
    FVEZGradientMirrorTo = t.mirrorTo;
    FActiveCellColor = t.active;
    FActiveCellColorTo = t.activeTo;
    FControlLook->SetFixedGradientFrom(t.copied ? t.from : clNone);
    FControlLook->SetFixedGradientTo(t.copied ? t.to : clNone);
    const plat::TWatch self(this);
    // The || matters: if the first change frees the grid, the second setter is not called.
    if (!plat::runOut(self, [&] { FSearchFooter->SetColor(t.footer); }) ||
        !plat::runOut(self, [&] { FSearchFooter->SetColorTo(t.footerTo); }))
        return false;
    if (!UpdateSearchPanel()) return false;
    RepaintGrid();
    return true;
}

void TExStringGrid::AdaptToOfficeTheme() { (void)adaptToOfficeTheme(); }

// Acts only when the detected theme differs from the one last seen. A style the program sets in
// between therefore stays until the Office theme changes.
bool TExStringGrid::adaptToOfficeTheme() {
    if (IsDesignTime()) return true;
    // Without an Office installation there is no theme to follow.
    const TOfficeTheme theme = OfficeVersion() > 0 ? DetectOfficeTheme() : otUnknown;
    if (theme == FOldOfficeTheme) return true;
    // The order follows TOfficeTheme. otUnknown has no entry here and must be ruled out before the
    // lookup.
    static const TSkinStyle kByTheme[] = {tsOffice2003Blue, tsOffice2003Silver, tsOffice2003Olive,
                                          tsOffice2003Classic, tsOffice2007Luna, tsOffice2007Silver,
                                          tsOffice2007Obsidian, tsOffice2010Blue, tsOffice2010Silver,
                                          tsOffice2010Black};
    if (theme != otUnknown && !applyComponentStyle(kByTheme[theme])) return false;
    // Written only after success, since a failed call means the grid no longer exists. An unknown
    // theme is recorded too, so when the earlier theme comes back its style is applied again.
    FOldOfficeTheme = theme;
    return true;
}

void TExStringGrid::SetSyncGrid(const TSyncGrid& Value) { FSyncGrid->Assign(&Value); }

// ---------------------------------------------------------------- the Look writer

void TExStringGrid::SetLook(TGridLook Value) { (void)applyLook(Value); }

bool TExStringGrid::applyLook(TGridLook Value) {
    // Setting the current look again resets nothing. This test also ends the recursion:
    // applyLook(glVista) calls applyStyle(gsWindowsVista), which calls applyLook(glVista) again
    // and returns here at once. For that, FLook must be written before the style is applied.
    if (FLook == Value) return true;
    const plat::TWatch self(this);
    FLook = Value;
    TControlLook& cl = *FControlLook;
    // The custom look keeps the gradients as they are; every other look starts from none and fills
    // in its own below.
    if (Value != glCustom) {
        cl.SetFixedGradientMirrorFrom(clNone);
        cl.SetFixedGradientMirrorTo(clNone);
        cl.SetFixedGradientFrom(clNone);
        cl.SetFixedGradientTo(clNone);
        FVEZGradientFrom = FVEZGradientTo = FVEZGradientMirrorFrom = FVEZGradientMirrorTo = clNone;
        FSortSettings->SetHeaderColor(clNone);
    }
    if (Value == glVista || Value == glWin7 || Value == glOffice2007) {
        const TExGridStyle style = Value == glVista ? gsWindowsVista : Value == glWin7 ? gsWindows7 : gsOffice2007Luna;
        if (!applyStyle(style)) return false;
        SetSelectionStyle(Value == glVista ? ssVista : Value == glWin7 ? ssWin7 : ssOffice2007);
    } else if (Value != glCustom) {
        // The drop-downs' appearance handlers may free the grid.
        if (!IsDesignTime() && !plat::runOut(self, [&] { StyleDropDownEditors(tsWindowsXP); })) return false;
        SetSelectionStyle(ssDefault);
        // While the grid is loading, its fixed and line colours are left as they are. The
        // active-cell and selection colours further down are set in either case.
        if (!FLoading) {
            if (Value == glStandard || Value == glSoft || Value == glClassic) {
                SetFixedColor(plat::clBtnFace);
                FVEZGradientFrom = plat::clBtnFace;
                FVEZGradientTo = clNone;
            } else {
                FVEZGradientFrom = kWhite;
                // The system colour is resolved here and now, so this gradient end does not follow
                // a later change of the system colours.
                FVEZGradientTo = Value == glVEZ ? TColor(0xC0C0C0) : plat::ColorToRGB(plat::clBtnFace);
            }
            SetGridFixedLineColor(0x808080);
            FVEZGradientMirrorFrom = FVEZGradientMirrorTo = clNone;
            SetGridLineColor(0xC0C0C0);
        }
        if (Value != glVEZ && Value != glXP) {
            FActiveCellColor = 0x808080;
            FActiveCellColorTo = clNone;
            FSelectionColor = plat::clHighlight;
            FSelectionTextColor = plat::clHighlightText;
            if (!plat::runOut(self, [&] { FSearchFooter->SetColor(plat::clBtnFace); }) ||
                !plat::runOut(self, [&] { FSearchFooter->SetColorTo(plat::clBtnFace); }))
                return false;
        } else {
            FActiveCellColor = FSelectionColor = 0xEACAB6;
            FActiveCellColorTo = FSelectionColorTo = clNone;
            FSelectionTextColor = kBlack;
            // Reads the gradient set a few lines above, so the footer matches the fixed cells;
            // this has to stay behind those assignments.
            if (!plat::runOut(self, [&] { FSearchFooter->SetColor(FVEZGradientFrom); }) ||
                !plat::runOut(self, [&] { FSearchFooter->SetColorTo(FVEZGradientTo); }))
                return false;
            FVEZGradientHoverFrom = 0xCFD0D1;
            FVEZGradientHoverTo = 0xBEC6C8;
            FVEZGradientHoverMirrorFrom = 0xBEC6C8;
            FVEZGradientHoverMirrorTo = 0xABBCBF;
            FVEZGradientDownFrom = 0x868788;
            FVEZGradientDownTo = 0x737C7E;
            FVEZGradientDownMirrorFrom = 0x737C7E;
            FVEZGradientDownMirrorTo = 0x627376;
        }
    }
    // From here on the steps run for every look, glCustom included. A caller wanting other scroll
    // bars or no border, as applyColorTones does, must set them after this method.
    SetScrollType(ssNormal);
    SetBorderStyle(plat::bsSingle);
    SetBorderColor(0xB99D7F);
    if (!UpdateSearchPanel()) return false;
    RepaintGrid();
    if (FFloatingFooter->Visible()) FFooterPanel->Invalidate();
    return true;
}
