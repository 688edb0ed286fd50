#include "platform/InputOrder.h"
#include "dropdowns/ExMultiColumnDropDown.h"
#include "platform/CallOut.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QStyle>

#include "dropdowns/DovUzerAdev.h"
#include "dropdowns/DovUzerAdevForm.h"
#include "dropdowns/MultiColumnSizing.h"
#include "platform/Guard.h"
#include "platform/ImageList.h"
#include "platform/Keys.h"

#include <algorithm>

namespace dropdowns {

using plat::TColor;
using plat::VK_BACK, plat::VK_DELETE, plat::VK_DOWN, plat::VK_END, plat::VK_ESCAPE, plat::VK_HOME, plat::VK_NEXT,
    plat::VK_PRIOR, plat::VK_RETURN, plat::VK_UP;

// ---------------------------------------------------------------------------------------------------
// Columns and items

void TDropDownColumn::Assign(const TDropDownColumn& Source) {
    Wordwrap = Source.Wordwrap;
    Width = Source.Width;
    AutoSize = Source.AutoSize;
    Header = Source.Header;
    Alignment = Source.Alignment;
    Color = Source.Color;
    ColumnType = Source.ColumnType;
    FFont.Assign(Source.FFont);
    Ellipsis = Source.Ellipsis;
}

void TDropDownItem::Assign(const TDropDownItem& Source) {
    ImageIndex = Source.ImageIndex;
    FText = Source.FText;
}

int TDropDownItems::IndexInColumn(int Column, const QString& Value) const {
    if (Column < 0) return -1;
    for (int i = 0; i < Count(); ++i) {
        const QStringList& t = Items(i).Text();
        if (Column < t.size() && t[Column] == Value) return i;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------------
// The drop-down

TExMultiColumnDropDown::TExMultiColumnDropDown(QWidget* parent) : TExCustomDropDown(parent) {}

TExMultiColumnDropDown::~TExMultiColumnDropDown() {
    // The base frees the pop-up and its grid after this part is gone.
    disconnect(gridGone_);
}

void TExMultiColumnDropDown::Created() {
    // These overrule the starting look the creation steps applied (the header font keeps its
    // colour from it).
    ColumnSizing = false;
    FLookupColumn = 0;
    HeaderColorTo = 0x808080;
    HeaderColor = plat::clWhite;
    HeaderHeight = 25;
    LineColor = 0xC0C0C0;
    SetDropDownColor(plat::clWhite);
    SetDropDownHeight(200);
    FItemIndex = FOldItemIndex = -1;
    workmode = true;
    MatchCase = false;
    SetAutoSelect(true);
    FItemChange = false;
    DropDownAutoWidth = true;
    SetSelectionColorStyle(scOffice2007);
    SelectionTextColor = plat::clBlack;
    ColumnSizeWithDropDown = true;
    DropDownRowHeight = 22;
}

void TExMultiColumnDropDown::EndUpdate() {
    if (FLookupColumn < 0 || FItems.Count() == 0) return;
    FLookupItems.clear();
    for (int i = 0; i < FItems.Count(); ++i) FLookupItems << FItems.Items(i).Entry(FLookupColumn);
    foldedValid_ = false;
}

const TCompletionList& TExMultiColumnDropDown::lookupList(bool Exact) {
    if (!foldedValid_ || foldedCase_ != Exact) {
        folded_.Assign(FLookupItems, Exact);
        foldedValid_ = true;
        foldedCase_ = Exact;
    }
    return folded_;
}

int TExMultiColumnDropDown::GetItemIndex(const QString& Value) const {
    if (FLookupColumn < 0) return -1;
    for (int i = 0; i < FItems.Count(); ++i)
        if (FItems.Items(i).Entry(FLookupColumn) == Value) return i;
    return -1;
}

bool TExMultiColumnDropDown::SetItemIndex(int Value) {
    if (Value >= FItems.Count()) return true;
    FItemIndex = Value;
    if (Value >= 0 && FLookupColumn >= 0 && FLookupColumn < FItems.Items(Value).Text().size())
        return SetText(FItems.Items(Value).Text()[FLookupColumn]);
    return SetText(QString());
}

void TExMultiColumnDropDown::DoChange() {
    FItemChange = false;
    TExCustomDropDown::DoChange();
    // ItemIndex never names an item the edit no longer shows: a text typed past or into the item,
    // or what Backspace and Delete leave of it (they complete nothing), chooses none. A completion
    // below chooses its item again. Without a lookup column the text names no item, and ItemIndex
    // stands alone.
    if (FLookupColumn >= 0 && !namesItem(Text(), FItemIndex)) FItemIndex = -1;
    if (!workmode) return;
    SetModifiedState(!Text().isEmpty());
    if (FLookupItems.isEmpty()) return;
    const int prefix = int(TextRules().Prefix.size());
    const int typedEnd = std::max(0, TextRules().SelStart() - prefix);
    const TCompletion c = Complete(Text(), typedEnd, lookupList(MatchCase));
    if (!c.Changed) return;
    // The rules write the completed text in their own form ("2.5" as "2.50"): the selected tail is
    // what follows the typed part there, up to the end, so that the next key replaces all of it.
    const int writtenEnd =
        TypedEnd(TextRules().WrittenText(c.Text), c.Text.left(c.KeyLength), ThousandSeparator());
    if (writtenEnd < 0) return;
    if (c.Index >= 0) {
        FItemIndex = FItemIdx = c.Index;
        FItemSel = writtenEnd;
        FItemChange = true;
    }
    // The write reports a change of its own, which completes nothing: its caret is at the start.
    if (!SetText(c.Text)) return;
    SelectText(prefix + int(Text().size()), prefix + writtenEnd);
    // The completed text is still the user's: the write must not report it unmodified.
    SetModifiedState(!Text().isEmpty());
}

bool TExMultiColumnDropDown::namesItem(const QString& Text, int Item) const {
    if (Item < 0 || Item >= FItems.Count() || FLookupColumn < 0) return false;
    // The entry as the text rules write it (fixed decimals, a mask) names the item too.
    const QString entry = FItems.Items(Item).Entry(FLookupColumn);
    return entry.compare(Text, Qt::CaseInsensitive) == 0 ||
           TextRules().WrittenText(entry).compare(Text, Qt::CaseInsensitive) == 0;
}

bool TExMultiColumnDropDown::keepFreeText(int Item) {
    // A text that names no item stays as typed: only the choice goes.
    if (Item >= 0) return SetItemIndex(Item);
    FItemIndex = -1;
    return true;
}

int TExMultiColumnDropDown::lookupIndexAnyCase(const QString& Text) const {
    for (int i = 0; i < FLookupItems.size(); ++i)
        if (FLookupItems[i].compare(Text, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int TExMultiColumnDropDown::indexNamedBy(const QString& Text) const {
    if (const int i = lookupIndexAnyCase(Text); i >= 0) return i;
    if (namesItem(Text, FItemIndex)) return FItemIndex;
    for (int i = 0; i < FItems.Count(); ++i)
        if (namesItem(Text, i)) return i;
    return -1;
}

bool TExMultiColumnDropDown::Step(int Delta) {
    const int n = FItems.Count();
    if (n == 0) return true;
    if (FItemIndex < 0) return SetItemIndex(0);
    const int target = std::clamp(FItemIndex + Delta, 0, n - 1);
    return target == FItemIndex || SetItemIndex(target);
}

void TExMultiColumnDropDown::KeyDown(uint16_t& Key, plat::TShiftState Shift) {
    const uint16_t key = Key;
    if (FLookupColumn >= 0 && FItems.Count() > 0) {
        if (Key == VK_BACK || Key == VK_ESCAPE || Key == VK_DELETE)
            workmode = false;
        else if (Key != VK_RETURN)
            workmode = true;
        if (Key == VK_RETURN) {
            const int i = lookupIndexAnyCase(Text());
            if (i >= 0) {
                if (!SetText(FLookupItems[i]) || !SetItemIndex(i)) return;
                if (!plat::runOut(this, [&] { DoChange(); })) return;
            }
            if (ReturnIsTab) {
                plat::postAheadOfInput(this, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
                Key = 0;
                return;
            }
        }
        if (!plat::runOut(this, [&] { TExCustomDropDown::KeyDown(Key, Shift); })) return;
        if (key == VK_ESCAPE && !keepFreeText(indexNamedBy(Text()))) return;
    } else {
        if (!plat::runOut(this, [&] { TExCustomDropDown::KeyDown(Key, Shift); })) return;
    }
    // The stepping keys, after the edit's own handling.
    if (!isEnabled() || Shift.contains(plat::ssAlt) || FItems.Count() == 0) return;
    // The last step: whether the edit survived the step changes nothing here.
    switch (key) {
        case VK_UP:
            (void)Step(-1);
            break;
        case VK_DOWN:
            (void)Step(1);
            break;
        case VK_PRIOR:
            (void)Step(-10);
            break;
        case VK_NEXT:
            (void)Step(10);
            break;
        case VK_HOME:
            if (!EditorEnabled()) (void)SetItemIndex(0);
            break;
        case VK_END:
            if (!EditorEnabled()) (void)SetItemIndex(FItems.Count() - 1);
            break;
        default:
            break;
    }
}

void TExMultiColumnDropDown::KeyUp(uint16_t& Key, plat::TShiftState Shift) {
    if (!(Key == VK_RETURN && ReturnIsTab) && !plat::runOut(this, [&] { TExCustomDropDown::KeyUp(Key, Shift); })) return;
    if (!FItemChange) return;
    if (!SetItemIndex(FItemIdx)) return;
    SelectText(int(Text().size()), FItemSel);
    FItemChange = false;
}

void TExMultiColumnDropDown::KeyPress(QChar& Key) {
    if (Key == QChar(13) && ReturnIsTab) {
        Key = QChar();
        return;
    }
    if (!plat::runOut(this, [&] { TExCustomDropDown::KeyPress(Key); })) return;
}

void TExMultiColumnDropDown::HandleMouseWheelDown() {
    TExCustomDropDown::HandleMouseWheelDown();
    // The last step: whether the edit survived it changes nothing here.
    (void)Step(1);
}

void TExMultiColumnDropDown::HandleMouseWheelUp() {
    TExCustomDropDown::HandleMouseWheelUp();
    // The last step: whether the edit survived it changes nothing here.
    (void)Step(-1);
}

bool TExMultiColumnDropDown::FindPrefixMatch(const QString& Text, QString& Found, int& Row) {
    Found.clear();
    Row = -1;
    if (FLookupColumn < 0 || Text.isEmpty()) return false;
    // The items as they are now: nothing tells when an item's texts change, so no folded copy of
    // them could be trusted.
    const QString key = CaseFold(Text, CaseSensitive);
    for (int i = 0; i < FItems.Count(); ++i) {
        const QString entry = FItems.Items(i).Entry(FLookupColumn);
        if (!CaseFold(entry, CaseSensitive).startsWith(key)) continue;
        Found = entry;
        Row = i;
        return true;
    }
    return false;
}

bool TExMultiColumnDropDown::showRow(int Item) {
    if (!FExColGrid || Item + 1 >= FExColGrid->RowCount()) return true;
    TExColGrid& g = *FExColGrid;
    const int row = Item + 1;
    // The search has set the item and its text: the row change must not write them again.
    const bool was = std::exchange(FShowing, true);
    const auto restore = plat::onExitAlive(this, [this, was] { FShowing = was; });
    // Both writes may scroll the grid, whose handlers may free it or the edit.
    const plat::TWatch both{this, &g};
    if (row < g.TopRow() || row >= g.TopRow() + g.VisibleRowCount()) {
        if (!plat::runOut(both, [&] { g.SetTopRow(row); })) return both.has(this);
    }
    if (!plat::runOut(both, [&] { g.FocusCell(0, row, true); })) return both.has(this);
    // The search reached the row: a close takes it.
    g.SetConfirmSelection(true);
    return true;
}

bool TExMultiColumnDropDown::LookupKey(QChar Key, plat::TShiftState Shift) {
    if ((Key == QChar(13) || Key == QChar(27)) && !Shift.contains(plat::ssAlt)) {
        FLookupEntry.clear();
        return true;
    }
    bool found = false;
    QString text;
    int row = -1;
    // The selection is in the shown text, where the prefix stands before the value.
    const int prefix = int(TextRules().Prefix.size());
    if (Key == QChar(8)) {
        // Backspace as the edit takes it: the selection, else the one character before the caret,
        // goes and what follows stays.
        const TBackspace b = Backspace(Text(), TextRules().SelStart() - prefix, TextRules().SelLength());
        if (b.Text != Text() && !SetText(b.Text)) return false;
        SelectText(prefix + b.Caret, prefix + b.Caret);
    } else {
        if (Key != QChar(9)) FLookupEntry += Key;
        if (FindPrefixMatch(FLookupEntry, text, row)) {
            found = true;
            FItemIndex = row;
            if (!showRow(row) || !SetText(text)) return false;
            // The completed tail of the value as the rules wrote it, the caret after the typed entry.
            const int typed = TypedEnd(Text(), FLookupEntry, ThousandSeparator());
            SelectText(prefix + int(Text().size()),
                       prefix + (typed >= 0 ? typed : std::min(int(FLookupEntry.size()), int(Text().size()))));
        } else if (FindPrefixMatch(QString(Key), text, row)) {
            found = true;
            FItemIndex = row;
            if (!showRow(row) || !SetText(text)) return false;
            FLookupEntry = QString(Key);
        } else {
            FLookupEntry.clear();
        }
    }
    if (!found) FLookupEntry.clear();
    return true;
}

void TExMultiColumnDropDown::Assign(const TExCustomDropDown& Source) {
    // The base copy's change and look handlers may free this edit or the source.
    const plat::TWatch both{this, &Source};
    TExCustomDropDown::Assign(Source);
    if (!both.alive()) return;
    const auto* s = dynamic_cast<const TExMultiColumnDropDown*>(&Source);
    if (!s) return;
    CaseSensitive = s->CaseSensitive;
    DropDownAutoWidth = s->DropDownAutoWidth;
    DropDownRowHeight = s->DropDownRowHeight;
    LineColor = s->LineColor;
    FixedLineColor = s->FixedLineColor;
    ColumnSizing = s->ColumnSizing;
    ColumnSizeWithDropDown = s->ColumnSizeWithDropDown;
    FColumns.Assign(s->FColumns);
    HeaderColor = s->HeaderColor;
    HeaderColorTo = s->HeaderColorTo;
    HeaderHeight = s->HeaderHeight;
    FHeaderFont.Assign(s->FHeaderFont);
    FLookupColumn = s->FLookupColumn;
    SelectionTextColor = s->SelectionTextColor;
    FItems.Assign(s->FItems);
    FItemIndex = s->FItemIndex;
}

// ---------------------------------------------------------------------------------------------------
// Looks

bool SelectionStyleLines(TSelectionColorStyle Style, TColor& LineColor, TColor& FixedLineColor) {
    if (Style == scOffice2007) {
        LineColor = 0xF1EDEB;
        FixedLineColor = 0xD1BBA4;
        return true;
    }
    if (Style == scWindowsVista || Style == scWindows7) {
        LineColor = 0xECECF0;
        FixedLineColor = 0xD4D2D1;
        return true;
    }
    return false;
}

void TExMultiColumnDropDown::SetSelectionColorStyle(TSelectionColorStyle Value) {
    SelectionStyleLines(Value, LineColor, FixedLineColor);
    TExCustomDropDown::SetSelectionColorStyle(Value);
}

namespace {

struct TOfficeRow {
    TSkinStyle Style;
    TColor HeaderColor, HeaderColorTo;
    bool KeepFont;
    TColor HeaderFont;
    TSelectionColorStyle Selection;
    TColor Lines;
};
constexpr TOfficeRow kOfficeRows[] = {
    {tsOffice2003Blue, 0xD68759, 9648131, false, plat::clWhite, scOffice2007, 0x962D00},
    {tsOffice2003Silver, 0xBDA4A5, 0x957475, true, 0, scOffice2007, 9731196},
    {tsOffice2003Olive, 0x82C0AF, 0x447A63, true, 0, scOffice2007, 0x588060},
    {tsOffice2003Classic, 0x808080, 0x808080, true, 0, scOffice2007, 0x808080},
    {tsOffice2007Luna, 0xFFEFE3, 0xFFD2AF, false, 0x723708, scOffice2007, 0xFFD2AF},
    {tsOffice2007Obsidian, 0xF2F1F0, 0xC9C2BD, false, 0x433C37, scOffice2007, 0x5C534C},
    {tsWhidbey, 0xEBEEEF, 0x7E9898, false, plat::clWhite, scOffice2007, 0x962D00},
    {tsOffice2007Silver, 0xF8F7F6, 0xE8E0DB, false, 0x8B4215, scOffice2007, 0x74706F},
    {tsWindowsVista, 0xFFFDF9, 0xFFFAF0, false, plat::clBlack, scWindowsVista, 0xFCF2DA},
    {tsWindows7, 0xFDFBFA, 0xFDF3EB, false, plat::clBlack, scWindows7, 0xFBD6B8},
};

struct TPlainRow {
    TSkinStyle Style;
    TColor FixedLineColor, LineColor, HeaderColor, HeaderColorTo, Selection, HeaderFont, SelectionText;
};
constexpr TPlainRow kPlainRows[] = {
    {tsWindowsXP, plat::clBlack, 0xC0C0C0, plat::clBtnFace, plat::clBtnFace, plat::clHighlight, plat::clBlack,
     plat::clHighlightText},
    {tsTerminal, 0x808080, 0x808080, plat::clBtnFace, plat::clBtnFace, plat::clHighlight, plat::clBlack,
     plat::clHighlightText},
    {tsOffice2010Blue, 0xEEDDCF, 0xEEDDCF, 0xEDDBCD, plat::clNone, 0x6CD0FF, 0x5B391E, plat::clBlack},
    {tsOffice2010Silver, 0xEEDDCF, 0xEEDDCF, 0xEDE9E5, plat::clNone, 0x6CD0FF, 0x5B391E, plat::clBlack},
    {tsOffice2010Black, 0xEEDDCF, 0xEEDDCF, 0x828282, plat::clNone, 0x6CD0FF, 0xD7D7D6, plat::clBlack},
};

}  // namespace

bool ColumnListLook(TSkinStyle Style, TColumnListLook& Look) {
    for (const TOfficeRow& r : kOfficeRows) {
        if (r.Style != Style) continue;
        Look = {r.HeaderColor, r.HeaderColorTo, r.KeepFont, r.HeaderFont, r.Selection,
                false,         plat::clNone,    r.Lines,    r.Lines,      plat::clBlack};
        return true;
    }
    for (const TPlainRow& r : kPlainRows) {
        if (r.Style != Style) continue;
        Look = {r.HeaderColor, r.HeaderColorTo, false,       r.HeaderFont,     scCustom,
                true,          r.Selection,     r.LineColor, r.FixedLineColor, r.SelectionText};
        return true;
    }
    return false;
}

void TExMultiColumnDropDown::SetComponentStyle(TSkinStyle AStyle) {
    // The base look reaches the button appearance's handler, which may free the edit.
    if (!plat::runOut(this, [&] { TExCustomDropDown::SetComponentStyle(AStyle); })) return;
    TColumnListLook l;
    if (!ColumnListLook(AStyle, l)) return;
    HeaderColor = l.HeaderColor;
    HeaderColorTo = l.HeaderColorTo;
    if (!l.KeepHeaderFont) FHeaderFont.SetColor(l.HeaderFont);
    SetSelectionColorStyle(l.Selection);
    if (l.CustomSelection) SelectionColor = SelectionColorTo = l.SelectionFill;
    LineColor = l.LineColor;
    FixedLineColor = l.FixedLineColor;
    SelectionTextColor = l.SelectionTextColor;
}

}  // namespace dropdowns

// ---------------------------------------------------------------------------------------------------
// The pop-up grid

namespace dropdowns {

using plat::TRect;

TExColGrid::TExColGrid(QWidget* parent) : plat::TStringGrid(parent) {
    SetFixedCols(0);
    SetFixedRows(std::min(1, RowCount() - 1));
    plat::TGridOptions o = Options();
    o.exclude(plat::goRangeSelect);
    o.exclude(plat::goDrawFocusSelected);
    o.include(plat::goHorzLine);
    o.include(plat::goRowSelect);
    SetOptions(o);
    SetDefaultDrawing(false);
    SetGridLineWidth(0);
    FGridLineWidth = 1;
    SetBorderStyle(plat::bsNone);
    viewport()->installEventFilter(this);
}

void TExColGrid::SetGridLineWidth(int Value) {
    FGridLineWidth = Value;
    if (!setGridLineWidth(0)) return;
    viewport()->update();
}

int TExColGrid::ScrollBarWidth() const {
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

int TExColGrid::GetGridWidth() const {
    std::vector<int> widths;
    for (int c = 0; c < ColCount(); ++c) widths.push_back(ColWidths(c));
    const bool bar = VisibleRowCount() + FixedRows() < RowCount();
    return MultiColumnGridWidth(widths, BorderStyle() == plat::bsSingle ? 1 : 0, bar, ScrollBarWidth());
}

bool TExColGrid::inPopup() const {
    return dynamic_cast<TDropDownForm*>(parentWidget()) != nullptr;
}

bool TExColGrid::UpdateFromDropDown(TExMultiColumnDropDown* DropDown) {
    FDovUzerAdev = DropDown;
    // Every opening starts with no row reached: a row reached in an earlier one is not taken now.
    FConfirmSelection = false;
    FColumns.Assign(DropDown->Columns());
    // A grid with a single row has no fixed row: without items the header row is an ordinary one.
    if (!setFixedRows(0)) return false;
    // The counts have no answering form: a count that cuts the current cell off scrolls.
    if (!plat::runOut(this, [&] { SetColCount(std::max(1, FColumns.Count())); })) return false;
    const int items = DropDown->Items().Count();
    if (!plat::runOut(this, [&] { SetRowCount(items + 1); })) return false;
    if (RowCount() > 1 && (!setFixedRows(1) || !setRow(1))) return false;
    // A handler may have changed the columns meanwhile: only those the grid has are sized.
    for (int c = 0; c < FColumns.Count() && c < ColCount(); ++c)
        if (!setColWidths(c, FColumns.Items(c).Width)) return false;
    LineColor = DropDown->LineColor;
    FixedLineColor = DropDown->FixedLineColor;
    HeaderColor = DropDown->HeaderColor;
    HeaderColorTo = DropDown->HeaderColorTo;
    HeaderHeight = DropDown->HeaderHeight;
    FHeaderFont.Assign(DropDown->HeaderFont());
    Images = DropDown->Images();
    if (!setDefaultRowHeight(DropDown->DropDownRowHeight > 0 ? DropDown->DropDownRowHeight : 1) ||
        !setRowHeights(0, HeaderHeight))
        return false;
    plat::TGridOptions o = Options();
    if (DropDown->ColumnSizing)
        o.include(plat::goColSizing);
    else
        o.exclude(plat::goColSizing);
    if (!setOptions(o)) return false;
    return SizeAutoSizeColumns() && SizeWrappedRows();
}

bool TExColGrid::SizeColumnToText(int Index) {
    if (!FDovUzerAdev || Index < 0 || Index >= FColumns.Count()) return true;
    const TDropDownColumn& column = FColumns.Items(Index);
    plat::TCanvas& c = Canvas();
    c.Font().Assign(column.Font());
    int width = 0;
    const TDropDownItems& items = FDovUzerAdev->Items();
    for (int r = 1; r < RowCount() && r - 1 < items.Count(); ++r) {
        const TDropDownItem& item = items.Items(r - 1);
        const bool has = Index < item.Text().size();
        int need = 0;
        if (column.ColumnType == ctImage && has && item.ImageIndex >= 0 && Images) need += Images->Width() + 4;
        if (has && !item.Text()[Index].isEmpty()) need += c.TextExtent(item.Text()[Index]).width() + 6;
        width = std::max(width, need);
    }
    if (!setColWidths(Index, width)) return false;
    // The handler the write reached may have taken the column away.
    if (Index < FColumns.Count()) FColumns.Items(Index).Width = width;
    return true;
}

bool TExColGrid::SizeAutoSizeColumns() {
    if (!inPopup()) return true;
    for (int i = 0; i < FColumns.Count(); ++i)
        if (FColumns.Items(i).AutoSize && !SizeColumnToText(i)) return false;
    return true;
}

bool TExColGrid::SizeWrappedRows() {
    if (!FDovUzerAdev || !inPopup()) return true;
    bool any = false;
    for (int i = 0; i < FColumns.Count(); ++i) any = any || FColumns.Items(i).Wordwrap;
    if (!any) return true;
    const TDropDownItems& items = FDovUzerAdev->Items();
    plat::TCanvas& c = Canvas();
    for (int r = 1; r < RowCount() && r - 1 < items.Count(); ++r) {
        const TDropDownItem& item = items.Items(r - 1);
        int h = 24;
        for (int i = 0; i < FColumns.Count(); ++i) {
            const TDropDownColumn& column = FColumns.Items(i);
            if (!column.Wordwrap) continue;
            const bool has = i < item.Text().size();
            if (column.ColumnType == ctImage && has && item.ImageIndex >= 0 && Images)
                h = std::max(h, Images->Height() + 6);
            if (has && !item.Text()[i].isEmpty()) {
                c.Font().Assign(column.Font());
                TRect box{0, 0, ColWidths(i), 0};
                c.DrawText(item.Text()[i], box, plat::DT_CALCRECT | plat::DT_WORDBREAK | plat::DT_EDITCONTROL);
                h = std::max(h, box.Height() + 6);
            }
        }
        if (!setRowHeights(r, h)) return false;
    }
    return true;
}

void TExColGrid::DrawCell(int ACol, int ARow, const TRect& ARect, plat::TGridDrawState AState) {
    plat::TCanvas& c = Canvas();
    TExMultiColumnDropDown* d = FDovUzerAdev;
    if (!d) return;
    if (d->OnDropDownDrawItem) {
        if (!plat::callOut({this, d}, d->OnDropDownDrawItem, d, ACol, ARow, c, ARect)) return;
        return;
    }
    TRect r{ARect.Left, ARect.Top, ARect.Left + ColWidths(ACol), ARect.Top + RowHeights(ARow)};
    const int n = ColCount();
    const uint8_t position = n == 1 ? 0 : ACol == 0 ? 1 : ACol == n - 1 ? 2 : 3;
    const bool header = ARow < FixedRows();
    plat::TColor back = Color();
    plat::TAlignment align = plat::taLeftJustify;
    bool wrap = false, ellipsis = false;
    int image = -1;
    QString text;
    if (ACol < FColumns.Count() && !header) {
        const TDropDownColumn& column = FColumns.Items(ACol);
        back = column.Color;
        align = column.Alignment;
        wrap = column.Wordwrap;
        ellipsis = column.Ellipsis;
        c.Font().Assign(column.Font());
        if (ARow >= 1 && ARow - 1 < d->Items().Count()) {
            const TDropDownItem& item = d->Items().Items(ARow - 1);
            text = item.Entry(ACol);
            if (column.ColumnType == ctImage) image = item.ImageIndex;
        }
    } else {
        c.Font().Assign(FHeaderFont);
        if (ACol < FColumns.Count()) {
            align = FColumns.Items(ACol).Alignment;
            if (header) text = FColumns.Items(ACol).Header;
        }
    }
    if (!plat::callOut({this, d}, d->OnDropDownGetItemText, d, ACol, ARow, text)) return;
    const bool selected = AState.contains(plat::gdSelected) && !header;
    if (!header) {
        if (selected) {
            d->DrawSelectionCell(c, r, back, position);
        } else {
            c.Pen().SetColor(back);
            c.Brush().SetStyle(plat::bsSolid);
            c.Brush().SetColor(back);
            c.FillRect(r);
        }
    } else {
        image = -1;
        if (HeaderColor == plat::clNone || HeaderColorTo == plat::clNone) {
            c.Brush().SetStyle(plat::bsSolid);
            c.Brush().SetColor(HeaderColor);
            if (HeaderColor != plat::clNone) c.FillRect(r);
        } else {
            d->DrawHeaderGradient(c, r);
        }
    }
    const int w = header ? 1 : FGridLineWidth;
    const int k = header ? 1 : (w + 1) / 2;
    const bool horz = Options().contains(header ? plat::goFixedHorzLine : plat::goHorzLine);
    const bool vert = Options().contains(header ? plat::goFixedVertLine : plat::goVertLine);
    const plat::TColor lines = header ? FixedLineColor : LineColor;
    if (w > 0 && lines != plat::clNone && (horz || vert)) {
        c.Pen().SetColor(lines);
        c.Pen().SetWidth(w);
        c.Pen().SetStyle(plat::psSolid);
        const int rtl = UseRightToLeftAlignment() ? 1 : 0;
        if (horz) {
            c.MoveTo(r.Left - k + 1, r.Bottom - k);
            c.LineTo(r.Right - k + 1, r.Bottom - k);
        }
        if (vert) {
            c.MoveTo(r.Right - k + rtl, r.Bottom - k);
            c.LineTo(r.Right - k + rtl, r.Top - k);
        }
        c.Pen().SetWidth(1);
    }
    TRect t{r.Left + FGridLineWidth, r.Top + FGridLineWidth, r.Right - FGridLineWidth, r.Bottom - FGridLineWidth};
    t.Left += 2;
    if (image >= 0 && Images) {
        const int y = Images->Height() < t.Height() ? t.Top + (t.Height() - Images->Height()) / 2 : t.Top;
        Images->Draw(c, t.Left, y, image, true);
        t.Left += Images->Width() + 4;
    }
    if (text.isEmpty()) return;
    c.Brush().SetStyle(plat::bsClear);
    if (selected) c.Font().SetColor(d->SelectionTextColor);
    unsigned flags = plat::DT_VCENTER | plat::DT_EXPANDTABS | plat::DT_NOPREFIX;
    flags |= wrap ? plat::DT_WORDBREAK | plat::DT_EDITCONTROL : plat::DT_SINGLELINE;
    if (align == plat::taRightJustify) flags |= plat::DT_RIGHT;
    if (align == plat::taCenter) flags |= plat::DT_CENTER;
    if (ellipsis) flags |= plat::DT_END_ELLIPSIS;
    c.DrawText(text, t, flags);
}

void TExColGrid::Select() {
    if (!plat::callOut(this, OnSelect, this)) return;
}

bool TExColGrid::eventFilter(QObject* watched, QEvent* e) {
    // Tab does nothing in the pop-up: it neither moves the focus nor reaches the keys.
    if (watched == viewport() && e->type() == QEvent::KeyPress &&
        (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Tab || static_cast<QKeyEvent*>(e)->key() == Qt::Key_Backtab))
        return true;
    return plat::TStringGrid::eventFilter(watched, e);
}

void TExColGrid::KeyDown(uint16_t& Key, plat::TShiftState Shift) {
    // Only a key that moves to a row or takes it reaches the row; a letter (whose search shows its
    // own row), F4 or a modifier chooses nothing a close could take over a free text.
    const bool reaches = Key == VK_RETURN || Key == VK_UP || Key == VK_DOWN || Key == VK_PRIOR || Key == VK_NEXT ||
                         Key == VK_HOME || Key == VK_END;
    if (reaches) FConfirmSelection = true;
    if (Shift.contains(plat::ssAlt) && (Key == VK_UP || Key == VK_DOWN)) return;  // the edit has them
    const uint16_t key = Key;
    if (!plat::runOut(this, [&] { plat::TStringGrid::KeyDown(Key, Shift); })) return;
    if (key == VK_RETURN) Select();
}

void TExColGrid::MouseDown(plat::TMouseButton Button, plat::TShiftState Shift, int X, int Y) {
    FConfirmSelection = true;
    if (!plat::runOut(this, [&] { plat::TStringGrid::MouseDown(Button, Shift, X, Y); })) return;
}

void TExColGrid::MouseUp(plat::TMouseButton Button, plat::TShiftState Shift, int X, int Y) {
    if (!plat::runOut(this, [&] { plat::TStringGrid::MouseUp(Button, Shift, X, Y); })) return;
    int col = -1, row = -1;
    MouseToCell(X, Y, col, row);
    if (row >= FixedRows() && row < RowCount()) Select();
}

bool TExColGrid::DoMouseWheelDown(plat::TShiftState Shift, QPoint MousePos) {
    FMouseWheelSelection = true;
    FConfirmSelection = false;
    bool r = false;
    // The row moves, and its handlers may free the grid.
    // untouched after: the answer is only kept
    if (!plat::runOut(this, [&] { r = plat::TStringGrid::DoMouseWheelDown(Shift, MousePos); })) return r;
    FMouseWheelSelection = false;
    return r;
}

bool TExColGrid::DoMouseWheelUp(plat::TShiftState Shift, QPoint MousePos) {
    FMouseWheelSelection = true;
    FConfirmSelection = false;
    bool r = false;
    // The row moves, and its handlers may free the grid.
    // untouched after: the answer is only kept
    if (!plat::runOut(this, [&] { r = plat::TStringGrid::DoMouseWheelUp(Shift, MousePos); })) return r;
    FMouseWheelSelection = false;
    return r;
}

// ---------------------------------------------------------------------------------------------------
// The drop-down's pop-up steps

void TExMultiColumnDropDown::CreateDropDownForm() {
    TExCustomDropDown::CreateDropDownForm();
    if (FExColGrid || !DropDownForm()) return;
    FExColGrid = new TExColGrid(DropDownForm());
    // Connected before the pop-up watches its control: the pop-up that lets go of a grid going
    // away must not be handed it again.
    gridGone_ = connect(FExColGrid, &QObject::destroyed, this, [this](QObject* Gone) {
        if (Gone == FExColGrid) FExColGrid = nullptr;
    });
    FExColGrid->setGeometry(0, 0, FExColGrid->width(), 180);
    FExColGrid->SetColor(DropDownColor());
    // The grid's keys arrive at its viewport: the edit watches that.
    FExColGrid->viewport()->installEventFilter(this);
}

bool TExMultiColumnDropDown::eventFilter(QObject* watched, QEvent* event) {
    // The type first: a grid going away still sends its viewport's last events here.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && FExColGrid &&
        watched == FExColGrid->viewport()) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) return false;
        // The key may close the pop-up, whose handlers may free the edit, or move the row, whose
        // scroll handler may free the grid alone: a viewport gone takes no event.
        const plat::TWatch viewport(watched);
        if (!relayControlKey(k) || !viewport.alive()) return true;
    }
    return TExCustomDropDown::eventFilter(watched, event);
}

void TExMultiColumnDropDown::BeforeDropDown() {
    // The before-drop-down handler may free the edit.
    if (!plat::runOut(this, [&] { TExCustomDropDown::BeforeDropDown(); })) return;
    if (DropDownForm()) DropDownForm()->CancelOnDeActivate = false;
    FShowing = true;
    if (!fillGrid()) return;
    FOldItemIndex = FItemIndex;
    // The search in the pop-up goes on from what the user typed into the edit (the text before the
    // completed, selected tail): typing runs on across the opening.
    if (EditorEnabled()) {
        const QString t = Text();
        FLookupEntry = t.left(std::clamp(TextRules().SelStart() - int(TextRules().Prefix.size()), 0, int(t.size())));
    }
}

bool TExMultiColumnDropDown::fillGrid() {
    if (!FExColGrid) return true;
    TExColGrid& g = *FExColGrid;
    // The grid's writes may run its scroll and select-cell handlers, which may free the grid or
    // the edit: the filling ends there, and the opening goes on only while the edit stands.
    const plat::TWatch both{this, &g};
    if (!g.UpdateFromDropDown(this) || !both.alive()) return both.has(this);
    plat::TGridOptions o = g.Options();
    o.include(plat::goThumbTracking);
    if (!plat::runOut(both, [&] { g.SetOptions(o); })) return both.has(this);
    g.SetColor(DropDownColor());
    g.OnSelectCell = [this](QObject*, int, int Row, bool&) { GridSelectCell(Row); };
    g.OnSelect = [this](QObject*) { GridSelect(); };
    int row = FItemIndex + 1;
    if (row < g.FixedRows()) row = 1;
    if (!plat::runOut(both, [&] { g.SetRow(std::clamp(row, 0, g.RowCount() - 1)); })) return both.has(this);
    return true;
}

void TExMultiColumnDropDown::UpdateDropDownSize() {
    TExCustomDropDown::UpdateDropDownSize();
    if (!DropDownAutoWidth || !DropDownForm() || !FExColGrid) return;
    const int w = FExColGrid->GetGridWidth();
    FExColGrid->resize(w, FExColGrid->height());
    DropDownForm()->resize(w + 2 * DropDownBorderWidth, DropDownForm()->height());
    DropDownForm()->Realign();
}

void TExMultiColumnDropDown::PlaceDropDownControl() {
    if (FExColGrid) SetControl(FExColGrid);
    TExCustomDropDown::PlaceDropDownControl();
}

void TExMultiColumnDropDown::AdjustDropDownHeight(int& Height) {
    int bars = 0;
    if (DropDownHeader().Visible()) bars += DropDownHeader().Height();
    if (DropDownFooter().Visible()) bars += DropDownFooter().Height();
    Height = SnapDropDownHeight(Height, bars, HeaderHeight, DropDownRowHeight);
}

void TExMultiColumnDropDown::DoShowDropDown() {
    // The opening's handlers may free the edit.
    if (!plat::runOut(this, [&] { TExCustomDropDown::DoShowDropDown(); })) return;
    if (FExColGrid && DroppedDown() && !showGrid()) return;
    FShowing = false;
}

bool TExMultiColumnDropDown::showGrid() {
    TExColGrid& g = *FExColGrid;
    // The grid's writes may run its scroll and select-cell handlers, which may free the grid or
    // the edit: the showing ends there, and the opening goes on only while the edit stands.
    const plat::TWatch both{this, &g};
    // Keys typed now search the items and move the rows: the grid has the focus.
    if (!plat::runOut(both, [&] { g.setFocus(); })) return both.has(this);
    if (!sizeColumnsToDropDown() || !both.alive()) return both.has(this);
    if (g.RowCount() <= g.FixedRows()) return true;
    const int row = std::min(FItemIndex < 0 ? 1 : FItemIndex + 1, g.RowCount() - 1);
    if (!plat::runOut(both, [&] { g.SetRow(row); })) return both.has(this);
    if (row < g.TopRow() || row >= g.TopRow() + g.VisibleRowCount()) {
        // The row ends the page; in a grid with no room for a whole row it is the page.
        const int page = std::max(1, g.VisibleRowCount());
        if (!plat::runOut(both, [&] { g.SetTopRow(std::max(g.FixedRows(), row - page + 1)); })) return both.has(this);
    }
    return true;
}

void TExMultiColumnDropDown::DoHideDropDown(bool Cancelled) {
    if (!DropDownForm() || !DropDownForm()->isVisible()) {
        (void)plat::runOut(this, [&] { TExCustomDropDown::DoHideDropDown(Cancelled); });
        return;
    }
    // The drop-up handlers may free the edit.
    if (!plat::runOut(this, [&] { TExCustomDropDown::DoHideDropDown(Cancelled); })) return;
    if (Cancelled) {
        // A free text the edit held at the opening stays: the base gave the text back.
        if (!keepFreeText(FOldItemIndex)) return;
    } else if (FExColGrid && FExColGrid->ConfirmSelection()) {
        if (!SetItemIndex(FExColGrid->Row() - 1)) return;
    }
    FOldItemIndex = FItemIndex;
}

void TExMultiColumnDropDown::DropDownFormSizing() {
    TExCustomDropDown::DropDownFormSizing();
    // The last step: whether the edit survived the sizing changes nothing here.
    (void)sizeColumnsToDropDown();
}

void TExMultiColumnDropDown::SizeColumnsToDropDown() {
    // The last step: whether the edit survived the sizing changes nothing here.
    (void)sizeColumnsToDropDown();
}

bool TExMultiColumnDropDown::sizeColumnsToDropDown() {
    if (!ColumnSizeWithDropDown || !FExColGrid || !DropDownForm()) return true;
    TExColGrid& g = *FExColGrid;
    // Each write may scroll the grid, whose handlers may free it or the edit.
    const plat::TWatch both{this, &g};
    if (!plat::runOut(both, [&] { g.SetScrollBars(plat::ssVertical); })) return false;
    if (FColumns.Count() == 0) return true;
    std::vector<int> design;
    for (int i = 0; i < FColumns.Count(); ++i) design.push_back(FColumns.Items(i).Width);
    int avail = DropDownForm()->width();
    if (g.VisibleRowCount() < g.RowCount() - g.FixedRows()) avail -= g.ScrollBarWidth();
    const std::vector<int> widths = ScaleColumnWidths(design, avail);
    for (int i = 0; i < int(widths.size()) && i < g.ColCount(); ++i)
        if (!plat::runOut(both, [&] { g.SetColWidths(i, widths[std::size_t(i)]); })) return false;
    return true;
}

void TExMultiColumnDropDown::ControlKeyDown(uint16_t& Key, plat::TShiftState Shift) {
    const bool gridKey = Key == VK_PRIOR || Key == VK_NEXT || Key == VK_UP || Key == VK_DOWN;
    if (gridKey && !Shift.contains(plat::ssAlt)) return;
    (void)plat::runOut(this, [&] { TExCustomDropDown::ControlKeyDown(Key, Shift); });
}

void TExMultiColumnDropDown::ControlKeyUp(uint16_t& Key, plat::TShiftState Shift) {
    const bool gridKey = Key == VK_PRIOR || Key == VK_NEXT || Key == VK_UP || Key == VK_DOWN;
    if (gridKey && !Shift.contains(plat::ssAlt)) return;
    (void)plat::runOut(this, [&] { TExCustomDropDown::ControlKeyUp(Key, Shift); });
}

void TExMultiColumnDropDown::ControlKeyPress(QChar& Key) {
    // The last step: whether the edit survived the search changes nothing here.
    (void)LookupKey(Key, plat::ShiftStateOf(QGuiApplication::keyboardModifiers(), Qt::NoButton));
}

void TExMultiColumnDropDown::GridSelectCell(int Row) {
    // The last step: whether the edit survived the choice changes nothing here.
    if (FExColGrid && !FExColGrid->MouseWheelSelection() && !FShowing) (void)SetItemIndex(Row - 1);
}

void TExMultiColumnDropDown::GridSelect() {
    if (!FExColGrid) return;
    if (FExColGrid->ConfirmSelection() && !SetItemIndex(FExColGrid->Row() - 1)) return;
    if (!plat::runOut(this, [&] { DoHideDropDown(false); })) return;
    if (!plat::callOut(this, OnSelect, this)) return;
}

}  // namespace dropdowns
