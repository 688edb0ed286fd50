// The named looks of the drop-down edits, kept as tables: one row per look, read by small loops.
// A cell holding Keep is a value the look leaves as it is.
#include <algorithm>
#include <array>

#include "controls/ExUtilDraw.h"
#include "dropdowns/DovUzerAdevEdit.h"
#include "dropdowns/ExItemSelector.h"
#include "platform/CallOut.h"

namespace dropdowns {

namespace {

using plat::TColor;
// As the pop-up's second colour this turns the gradient off: the form's Paint then fills with the
// first colour alone.
constexpr TColor None = plat::clNone;
// Honoured only where the code tests for it: the pop-up's border, the three footer columns and the
// selected text of the items. In another column it would be stored as if it were a colour.
constexpr TColor Keep = 0x7FFFFFFE;  // not a colour: the look does not write this value

// One look of the pop-up. The footer has no font column, since its text takes HeaderFont.
struct TPopupRow {
    TSkinStyle Style;
    TColor DropDownColor, DropDownColorTo, DropDownBorderColor;
    TColor HeaderColor, HeaderColorTo, HeaderFont, HeaderBorder;
    TColor FooterColor, FooterColorTo, FooterBorder;  // Keep: the footer takes the header's
};

// The pop-up and its header and footer.
constexpr std::array<TPopupRow, 15> kPopupRows{{
    {tsOffice2003Blue, 0xFFFFFF, None, Keep, 0xFCE1CB, 0xE0A57D, 0x000000, 0x000000, Keep, Keep, 0x962D00},
    {tsOffice2003Silver, 0xFFFFFF, None, Keep, 0xECE2E1, 0xB39698, 0x000000, 9731196, Keep, Keep, Keep},
    {tsOffice2003Olive, 0xFFFFFF, None, None, 0xCFF0EA, 0x8CC0B1, 0x000000, 0x588060, Keep, Keep, Keep},
    {tsOffice2003Classic, 0xF2F2F2, 0xF2F2F2, None, 0x808080, 0x808080, 0xFFFFFF, 0x808080, Keep, Keep, Keep},
    {tsOffice2007Luna, 0xF3E5DA, 0xF0DED0, None, 0xFFEFE3, 0xFFD2AF, 0x723708, 0xFFD2AF, Keep, Keep, Keep},
    {tsOffice2007Obsidian, 0xFFFFFF, None, None, 0xF2F1F0, 0xC9C2BD, 0x433C37, 0x5C534C, Keep, Keep, Keep},
    {tsWindowsXP, 0xFFFFFF, None, Keep, 0xFFFFFF, plat::clBtnFace, 0x000000, 0x808080, Keep, Keep, Keep},
    {tsWhidbey, 0xF5F9FA, 0xF5F9FA, None, 0xEBEEEF, 0x7E9898, 0xFFFFFF, 0x962D00, Keep, Keep, Keep},
    {tsOffice2007Silver, 0xF8F4F1, 0xF0E8E3, None, 0xF8F7F6, 0xE8E0DB, 0x8B4215, 0x74706F, Keep, Keep, Keep},
    {tsWindowsVista, 0xFFFFFF, 0xFFFFFF, 0x979797, 0xFFFDF9, 0xFFFAF0, 0x000000, 0xFCF2DA, 0xFFFAF0, 0xFFFDF9, Keep},
    {tsWindows7, 0xFFFFFF, 0xFFFFFF, 0x979797, 0xFDFBFA, 0xFDF3EB, 0x000000, 0xFBD6B8, Keep, Keep, Keep},
    {tsTerminal, 0xFFFFFF, 0xFFFFFF, 0x808080, plat::clBtnFace, plat::clBtnFace, 0x000000, None, Keep, Keep, Keep},
    {tsOffice2010Blue, 0xFFFFFF, 0xF1EFED, 0xEDEDEC, 0xFDF6EF, 0xF0DAC7, 0x5B391E, 0xC7B29F, Keep, Keep, Keep},
    {tsOffice2010Silver, 0xFFFFFF, 0xF1EFED, 0xEDEDEC, 0xFFFFFF, 0xEDE5E0, 0x5B391E, 0xD2CDC8, Keep, Keep, Keep},
    {tsOffice2010Black, 0xFFFFFF, 0xF1EFED, 0xEDEDEC, 0xBFBFBF, 0x919191, 0xD7D7D6, 0x6D6D6D, Keep, Keep, Keep},
}};

// The header and footer buttons, in the column order of the setters below.
struct TButtonRow {
    TSkinStyle Style;
    // Cell i goes to kButtonSetters[i], so a row needs all fourteen cells: a shorter list still
    // compiles, and the cells left out become 0 and are written as such.
    std::array<TColor, 14> C;
};
using BA = TExButtonAppearance;
// The position here is the column number in TButtonRow. For tsOffice2003Blue, index 0 writes
// 0xFCE1CB through SetColor and index 3 writes 0xEBFDFF, the first cell of OFFICE_HOT, through
// SetColorHot. Reordering this list means reordering each row and both macros.
constexpr std::array<void (BA::*)(TColor), 14> kButtonSetters{
    &BA::SetColor,           &BA::SetColorTo,           &BA::SetBorderColor,     &BA::SetColorHot,
    &BA::SetColorHotTo,      &BA::SetBorderColorHot,    &BA::SetColorDown,       &BA::SetColorDownTo,
    &BA::SetBorderColorDown, &BA::SetColorDisabled,     &BA::SetColorDisabledTo, &BA::SetColorChecked,
    &BA::SetColorCheckedTo,  &BA::SetBorderColorChecked};

// Cells 3 to 13 of a button row, from ColorHot to BorderColorChecked, shared by the looks that
// differ only in their first three cells. A macro, because it has to expand to part of a braced
// list.
#define OFFICE_HOT \
    0xEBFDFF, 0xACECFF, 0x99CEDB, 0xAAD9FF, 0x6EBBFF, 0x42AEFE, 0xF2F2F2, 0xB6B6B6, 0x76AFF1, 0x4190F3, 0x45667B
// Also eleven cells, for columns 3 to 13. The None cells fall on ColorHotTo, ColorDownTo and
// ColorCheckedTo.
#define OFFICE2010_HOT 0x8AE3FD, None, 0x58CAF1, 0x6CD0FF, None, 0x308AC2, 0xF2F2F2, 0xB6B6B6, 0x45E1FE, None, 0x4FA0CE
constexpr TColor Face = plat::clBtnFace, Hl = plat::clHighlight, Ic = plat::clInactiveCaption;
// Holds the same fifteen styles as kPopupRows. SetComponentStyle searches the two tables
// separately, so a style added to only one of them would get only that half of its look.
constexpr std::array<TButtonRow, 15> kButtonRows{{
    {tsOffice2003Blue, {0xFCE1CB, 0xE0A57D, None, OFFICE_HOT}},
    {tsOffice2003Silver, {0xECE2E1, 0xB39698, None, OFFICE_HOT}},
    {tsOffice2003Olive, {0xCFF0EA, 0x8CC0B1, None, OFFICE_HOT}},
    {tsOffice2003Classic,
     {0xFFFFFF, 0xC9D1D5, None, 0xD2BDB6, 0xD2BDB6, 0x808080, 0xB59285, 0xB59285, 0x808080, 0xD8D5D4, 0xD8D5D4,
      0xD8D5D4, 0xD8D5D4, 0x808080}},
    {tsOffice2007Luna, {0xFFEFE3, 0xFFDDC4, None, OFFICE_HOT}},
    {tsOffice2007Obsidian, {0xF2F1F0, 0xC9C2BD, None, OFFICE_HOT}},
    {tsWindowsXP,
     {0xFFFFFF, Face, None, 0xEFD3C6, 0xEFD3C6, Hl, Ic, Ic, Hl, 0xB6B6B6, 0xB6B6B6, 0xB9D8DC, 0xB9D8DC, 0x000000}},
    {tsWhidbey, {0xFFFFFF, 0xDFEDF0, None, OFFICE_HOT}},
    {tsOffice2007Silver, {0xF9F8F8, 0xE4E2DF, None, OFFICE_HOT}},
    {tsWindowsVista,
     {0xFFFDF9, 0xFFFAF0, 0xFCF2DA, 0xFEF9F0, 0xFFFAF0, 0xFCF2DA, 0xFEF9F0, 0xFDF0D7, 0xFEDF9A, 0xFFFFFF, 0xFFFFFF,
      0xFEF9F0, 0xFDF0D7, 0xFEDF9A}},
    {tsWindows7,
     {0xFDFBFA, 0xFDF3EB, 0xFBD6B8, 0xFDFBFA, 0xFDF3EB, 0xFBD6B8, 0xFCEBDC, 0xFCDBC1, 0xCEA27D, 0xFFFFFF, 0xFFFFFF,
      0xFEF9F0, 0xFCDBC1, 0xCEA27D}},
    {tsTerminal, {Face, Face, None, 0xC0C0C0, 0xC0C0C0, 0x808080, Hl, Hl, 0x808080, Face, Face, Face, Face, Hl}},
    {tsOffice2010Blue, {0xFDF6EF, 0xF0DAC7, 0xC7B29F, OFFICE2010_HOT}},
    {tsOffice2010Silver, {0xFFFFFF, 0xEDE5E0, 0xD2CDC8, OFFICE2010_HOT}},
    {tsOffice2010Black, {0xBFBFBF, 0x919191, 0xD7D7D6, OFFICE2010_HOT}},
}};
#undef OFFICE_HOT
#undef OFFICE2010_HOT

// The item lists of the members. Selected text Keep: black (the common first step).
struct TItemRow {
    std::array<TSkinStyle, 4> Styles;  // tsCustom pads a shorter group
    TColor ColorHot, ColorHotTo, ColorMirrorHot, ColorMirrorHotTo, BorderColor;
    TColor ColorSelected, ColorSelectedTo, ColorMirrorSelected, ColorMirrorSelectedTo;
    TColor BorderColorTop, BorderColorBottom, EdgeColor, SelectedText;
};
// Padding can't match a search: SetItemAppearanceStyle returns for tsCustom before it looks at the
// rows.
constexpr TSkinStyle Pad = tsCustom;
// The values follow the field order of TItemRow. Each style stands in one row only, which matters
// because the search stops at the first match.
constexpr std::array<TItemRow, 8> kItemRows{{
    {{tsOffice2003Blue, tsOffice2003Silver, tsOffice2003Olive, tsWhidbey},
     0xEBFDFF,
     0xACECFF,
     0x59DAFF,
     0xA4E9FF,
     0x42AEFE,
     0xAAD9FF,
     0x6EBBFF,
     0x42AEFE,
     0x7AE1FE,
     None,
     None,
     None,
     Keep},
    {{tsOffice2007Luna, tsOffice2007Obsidian, tsOffice2007Silver, Pad},
     0xEBFDFF,
     0xACECFF,
     0x59DAFF,
     0xA4E9FF,
     0x42AEFE,
     0xAAD9FF,
     0x6EBBFF,
     0x42AEFE,
     0x7AE1FE,
     0xF4FEFF,
     0xCAF8FF,
     0xC3D9DF,
     Keep},
    {{tsOffice2003Classic, Pad, Pad, Pad},
     0xD2BDB6,
     0xD2BDB6,
     None,
     None,
     0x808080,
     0xB59285,
     0xB59285,
     None,
     None,
     None,
     None,
     None,
     Keep},
    {{tsWindowsXP, Pad, Pad, Pad},
     0xEFD3C6,
     0xEFD3C6,
     None,
     None,
     Hl,
     Hl,
     None,
     None,
     None,
     None,
     None,
     None,
     plat::clHighlightText},
    {{tsWindowsVista, Pad, Pad, Pad},
     0xFFFDF9,
     0xFFFAF0,
     None,
     None,
     0xFEDF9A,
     0xFEF9F0,
     0xFDF0D7,
     None,
     None,
     0xFDFBF6,
     0xFDF5E7,
     0xFCEDCB,
     Keep},
    {{tsWindows7, Pad, Pad, Pad},
     0xFDFBFA,
     0xFDF3EB,
     None,
     None,
     0xCEA27D,
     0xFCEBDC,
     0xFCDBC1,
     None,
     None,
     0xFDF4EB,
     0xFDEADB,
     0xE0C5AE,
     Keep},
    {{tsTerminal, Pad, Pad, Pad},
     0xC0C0C0,
     0xC0C0C0,
     None,
     None,
     0x808080,
     Hl,
     None,
     None,
     None,
     None,
     None,
     None,
     plat::clHighlightText},
    {{tsOffice2010Blue, tsOffice2010Silver, tsOffice2010Black, Pad},
     0xD9F9FD,
     0x8AE3FD,
     0x8AE3FD,
     0xD9F9FD,
     0x308AC2,
     0x7BEEFF,
     0x6CD0FF,
     0x6CD0FF,
     0x7BEEFF,
     None,
     None,
     None,
     0x000000},
}};

// The six colours DrawSelectionRect takes after the two fill colours, per selection style.
struct TSelectionRow {
    TColor SelectionColor, SelectionColorTo;
    // Passed on in this order as the six colours after the two fill colours, so the position alone
    // decides which part a colour plays.
    std::array<TColor, 6> Frame;
};
// Found by position, not by a style field: the row number must equal the numeric value of the
// TSelectionColorStyle. Row 0 only holds the place of scCustom, as both readers return before
// using it.
constexpr std::array<TSelectionRow, 4> kSelectionRows{{
    {0, 0, {}},  // scCustom: colours stay, a plain fill
    {0xD7FFFD, 0x58D4FC, {0x58D4FC, 0xB3F1FC, 0xF4FEFF, 0xCAF8FF, 0x8DD7D3, 0xC3D9DF}},
    {0xFDF8F1, 0xFCEFD5, {None, None, 0xFDFBF6, 0xFDF5E7, 0xFDDE99, 0xFCEDCB}},
    {0xFCEBDC, 0xFCDBC1, {None, None, 0xFDF4EB, 0xFDEADB, 0xCEA27D, 0xE0C5AE}},
}};

// Writes a table value unless it is Keep, in which case the field holds on to whatever it had
// before.
void put(TColor Value, TColor& Field) {
    if (Value != Keep) Field = Value;
}

}  // namespace

// Writes the pop-up, header and footer colours first, then the button colours. A style without a
// row, such as tsCustom, is only remembered in FSkinStyle. The edit may be gone when this returns,
// so a caller must check that before touching it again.
void TExCustomDropDown::SetComponentStyle(TSkinStyle AStyle) {
    FSkinStyle = AStyle;
    for (const TPopupRow& r : kPopupRows) {
        if (r.Style != AStyle) continue;
        SetDropDownColor(r.DropDownColor);
        DropDownColorTo = r.DropDownColorTo;
        // Some looks keep the border, so the result depends on what was set before:
        // tsOffice2003Blue after tsWindowsVista still has the border 0x979797.
        put(r.DropDownBorderColor, DropDownBorderColor);
        THeaderAppearance& h = *FDropDownHeader;
        TFooterAppearance& f = *FDropDownFooter;
        h.SetColor(r.HeaderColor);
        h.SetColorTo(r.HeaderColorTo);
        h.Font().SetColor(r.HeaderFont);
        h.SetBorderColor(r.HeaderBorder);
        // The footer falls back to the header cell by cell. tsOffice2003Blue gets the header's
        // 0xFCE1CB and 0xE0A57D, while tsWindowsVista has its own pair, 0xFFFAF0 to 0xFFFDF9,
        // which is the header's gradient reversed.
        f.SetColor(r.FooterColor != Keep ? r.FooterColor : r.HeaderColor);
        f.SetColorTo(r.FooterColorTo != Keep ? r.FooterColorTo : r.HeaderColorTo);
        f.Font().SetColor(r.HeaderFont);
        // Only tsOffice2003Blue has a border of its own here, 0x962D00. The fallback can also be
        // None, as for tsTerminal.
        f.SetBorderColor(r.FooterBorder != Keep ? r.FooterBorder : r.HeaderBorder);
    }
    for (const TButtonRow& r : kButtonRows) {
        if (r.Style != AStyle) continue;
        // Each colour that changes reaches the button appearance's OnChange, whose handler may free
        // the edit (its form closes): the look stops there.
        const plat::TWatch self(this);
        for (std::size_t i = 0; i < kButtonSetters.size(); ++i) {
            (FButtonAppearance.get()->*kButtonSetters[i])(r.C[i]);
            // Tested after each setter, because the next round reads FButtonAppearance through
            // this. On an early return the remaining colours are not written.
            if (!self.alive()) return;
        }
    }
}

// Colours the edit directly from the tones and leaves FSkinStyle and the pop-up's colours alone.
// Without a button only the edit's border changes.
void TExCustomDropDown::SetColorTones(const TColorTones& ATones) {
    if (FButton) {
        FButton->ButtonColor = ATones.Background.BrushColor;
        FButton->ButtonColorHot = ATones.Hover.BrushColor;
        FButton->ButtonColorDown = ATones.Selected.BrushColor;
        FButton->ButtonBorderColor = ATones.Background.BorderColor;
    }
    SetBorderColor(ATones.Background.BorderColor);
}

// Copies the style's two fill colours into the edit's fields: style 1 stores 0xD7FFFD and
// 0x58D4FC, while a value of 4 or more changes nothing. The frame colours are not copied;
// DrawSelection looks them up at each call.
void TExCustomDropDown::SetSelectionColorStyle(TSelectionColorStyle Value) {
    // A number no style has leaves the colours, and the table DrawSelection reads, as they are.
    if (Value >= kSelectionRows.size()) return;
    // Stored before the scCustom return, so that switching to scCustom makes DrawSelection fill
    // plainly with the SelectionColor already there.
    FSelectionColorStyle = Value;
    if (Value == scCustom) return;
    SelectionColor = kSelectionRows[Value].SelectionColor;
    SelectionColorTo = kSelectionRows[Value].SelectionColorTo;
}

// The fill comes from the edit's fields and the frame from the table, so a SelectionColor changed
// after the style was chosen alters the fill but not the frame.
void TExCustomDropDown::DrawSelection(plat::TCanvas& Canvas, const plat::TRect& R, plat::TColor BackColor,
                                      uint8_t Position) {
    // The plain fill uses SelectionColor alone; SelectionColorTo, BackColor and Position play no
    // part in it.
    if (FSelectionColorStyle == scCustom) {
        Canvas.Pen().SetColor(SelectionColor);
        Canvas.Brush().SetColor(SelectionColor);
        Canvas.FillRect(R);
        return;
    }
    // The index is not checked here: it relies on SetSelectionColorStyle refusing values beyond
    // the table.
    const auto& f = kSelectionRows[FSelectionColorStyle].Frame;
    DrawSelectionRect(Canvas, SelectionColor, SelectionColorTo, f[0], f[1], f[2], f[3], f[4], f[5], BackColor, R,
                      Position);
}

// Brings an item list's appearance to a named look. A null appearance or tsCustom leaves
// everything as it was.
void TExCustomDropDown::SetItemAppearanceStyle(TItemAppearance* Appearance, TSkinStyle AStyle) {
    if (!Appearance || AStyle == tsCustom) return;
    TItemAppearance& a = *Appearance;
    // These two borders and the hot text have no column in the table, so they are reset here;
    // otherwise values from an earlier look would remain. For a style found in no row, these four
    // assignments are all that happens.
    a.BorderColorHot = None;
    a.BorderColorSelected = None;
    // Must come before the row is applied: a Keep in SelectedText leaves this black standing,
    // while tsWindowsXP and tsTerminal replace it with clHighlightText.
    a.ColorSelectedText = plat::clBlack;
    a.ColorHotText = plat::clBlack;
    for (const TItemRow& r : kItemRows) {
        if (std::find(r.Styles.begin(), r.Styles.end(), AStyle) == r.Styles.end()) continue;
        a.ColorHot = r.ColorHot;
        a.ColorHotTo = r.ColorHotTo;
        a.ColorMirrorHot = r.ColorMirrorHot;
        a.ColorMirrorHotTo = r.ColorMirrorHotTo;
        a.BorderColor = r.BorderColor;
        a.ColorSelected = r.ColorSelected;
        a.ColorSelectedTo = r.ColorSelectedTo;
        a.ColorMirrorSelected = r.ColorMirrorSelected;
        a.ColorMirrorSelectedTo = r.ColorMirrorSelectedTo;
        a.BorderColorTop = r.BorderColorTop;
        a.BorderColorBottom = r.BorderColorBottom;
        a.EdgeColor = r.EdgeColor;
        put(r.SelectedText, a.ColorSelectedText);
        return;
    }
}

}  // namespace dropdowns
