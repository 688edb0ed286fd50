#include "platform/FocusNotices.h"
#include "platform/InputOrder.h"
#include "grid/ExCustomGridDropDown.h"
#include "grid/ExGridScopes.h"
#include "dropdowns/DovUzerAdev.h"
#include "platform/CallOut.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QStyle>
#include <algorithm>

#include "dropdowns/DovUzerAdevForm.h"
#include "dropdowns/MultiColumnSizing.h"
#include "platform/Guard.h"
#include "platform/ImageList.h"
#include "platform/Keys.h"

using dropdowns::CaseFold;
using dropdowns::TCompletion;
using dropdowns::TDropDownColumn;
using dropdowns::TDropDownItem;
using plat::VK_BACK, plat::VK_DELETE, plat::VK_DOWN, plat::VK_END, plat::VK_ESCAPE, plat::VK_HOME, plat::VK_NEXT,
    plat::VK_PRIOR, plat::VK_RETURN, plat::VK_TAB, plat::VK_UP;

namespace {

// The item index a row keeps in column 0 (the header row -1).
uintptr_t itemObject(int Item) {
    return uintptr_t(intptr_t(Item));
}
int objectItem(uintptr_t Object) {
    return int(intptr_t(Object));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// The pop-up grid

TExColGrid::TExColGrid(QWidget* AOwner) : TExStringGrid(AOwner) {
    SetFixedRowAlways(true);
    SetFixedRows(1);
    SetFixedCols(0);
    plat::TGridOptions o = Options();
    o.exclude(plat::goRangeSelect);
    o.include(plat::goHorzLine);
    o.include(plat::goRowSelect);
    SetOptions(o);
    SetBorderStyle(plat::bsNone);
    FGridLineWidth = 1;
    WatchCols(&FItemColumn);
}

TExColGrid::~TExColGrid() {
    UnwatchCols(&FItemColumn);
}

void TExColGrid::SetGridLineWidth(int Value) {
    FGridLineWidth = Value;
    // The lines may scroll the grid, whose handler may free it.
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
    return dropdowns::MultiColumnGridWidth(widths, BorderStyle() == plat::bsSingle ? 1 : 0, bar, ScrollBarWidth());
}

void TExColGrid::Notification(QObject* AComponent) {
    HandleNotification(AComponent);
    if (AComponent && static_cast<const void*>(AComponent) == static_cast<const void*>(Images)) Images = nullptr;
}

int TExColGrid::itemOf(int ARow) const {
    if (!FDovUzerAdev || !FDovUzerAdev->UseItems()) return -1;
    const int item = FDovUzerAdev->ItemOfRow(ARow);
    return item >= 0 && item < FDovUzerAdev->Items().Count() ? item : -1;
}

void TExColGrid::SizeColumnToText(int Index) {
    if (Index < 0 || Index >= FColumns.Count() || Index >= ColCount()) return;
    const TDropDownColumn& column = FColumns.Items(Index);
    plat::TCanvas& c = Canvas();
    c.Font().Assign(column.Font());
    int width = 0;
    // With items the rows show the items' entries, which are measured: an opening sizes the columns
    // before it writes the cells, which still hold the last opening's rows (or none).
    const bool items = FDovUzerAdev && FDovUzerAdev->UseItems();
    const int rows = items ? FDovUzerAdev->Items().Count() : RowCount() - FixedRows();
    for (int k = 0; k < rows; ++k) {
        const dropdowns::TDropDownItem* item = items ? &FDovUzerAdev->Items().Items(k) : nullptr;
        QString text;
        if (item)
            text = item->Entry(Index);
        else if (!readCell(Index, FixedRows() + k, text))
            return;  // the text handler freed the grid
        int need = 0;
        // An item without an entry in the column shows no picture there either.
        if (column.ColumnType == dropdowns::ctImage && item && Index < item->Text().size() && Images &&
            item->ImageIndex >= 0)
            need += Images->Width() + 4;
        if (!text.isEmpty()) need += c.TextExtent(text).width() + 6;
        width = std::max(width, need);
    }
    // The width may scroll the grid, whose handler may free it.
    if (!setColWidths(Index, width)) return;
    // The handler the write reached may have taken the column away.
    if (Index < FColumns.Count()) FColumns.Items(Index).Width = width;
}

void TExColGrid::SizeAutoSizeColumns() {
    for (int i = 0; i < FColumns.Count(); ++i)
        if (FColumns.Items(i).AutoSize && !plat::runOut(this, [&] { SizeColumnToText(i); })) return;
}

void TExColGrid::SizeWrappedRows() {
    bool any = false;
    for (int i = 0; i < FColumns.Count(); ++i) any = any || FColumns.Items(i).Wordwrap;
    if (!any) return;
    plat::TCanvas& c = Canvas();
    for (int r = FixedRows(); r < RowCount(); ++r) {
        int h = 24;
        const int item = itemOf(r);
        for (int i = 0; i < FColumns.Count() && i < ColCount(); ++i) {
            const TDropDownColumn& column = FColumns.Items(i);
            if (!column.Wordwrap) continue;
            if (column.ColumnType == dropdowns::ctImage && item >= 0 && Images &&
                FDovUzerAdev->Items().Items(item).ImageIndex >= 0)
                h = std::max(h, Images->Height() + 6);
            QString text;
            if (!readCell(i, r, text)) return;  // the text handler freed the grid
            if (!text.isEmpty()) {
                c.Font().Assign(column.Font());
                plat::TRect box{0, 0, ColWidths(i), 0};
                c.DrawText(text, box, plat::DT_CALCRECT | plat::DT_WORDBREAK | plat::DT_EDITCONTROL);
                h = std::max(h, box.Height() + 6);
            }
        }
        // The height may scroll the grid, whose handler may free it.
        if (!setRowHeights(r, h)) return;
    }
}

void TExColGrid::UpdateCells() {
    if (!FDovUzerAdev) return;
    const dropdowns::TDropDownColumns& columns = FDovUzerAdev->Columns();
    // The counts may scroll the grid, whose handler may free it.
    if (columns.Count() > 0 && ColCount() != columns.Count() &&
        !plat::runOut(this, [&] { SetColCount(columns.Count()); }))
        return;
    gridscope::UpdateBlock update(*this);  // a handler inside may free the grid
    for (int c = 0; c < columns.Count() && c < ColCount(); ++c)
        if (!writeCell(c, 0, columns.Items(c).Header) || !plat::runOut(this, [&] { SetObjectEx(c, 0, itemObject(-1)); }))
            return;
    const TCustomExGridDropDown::TDropDownItems& items = FDovUzerAdev->Items();
    if (items.Count() > 0 && !plat::runOut(this, [&] { SetRowCount(FixedRows() + items.Count()); })) return;
    const int cols = std::min(columns.Count(), ColCount());
    const plat::TGridStore& store = Store();
    const int n = std::min(items.Count(), RowCount() - 1);
    // The entries go to their columns as designed, whatever the user moved before: the items go
    // beside the first entries again.
    FItemColumn.front() = 0;
    // After a sort the rows' cell properties and the texts they replace lie in no row order, on
    // pages of their own: each is a cache and a TLB miss. The items' texts lie in their order but
    // behind two pointers each (item, list, text), which no hardware prefetch follows. The rows go
    // in runs: a tight pass asks for a run's memory first, so that the misses (and page walks)
    // overlap instead of waiting behind the writes of the rows before, and the writes then find it
    // at hand. The items' chain is asked for a link a run: objects two runs ahead, their lists one.
    constexpr int kRun = 64;
    const auto prefetchText = [](const QString& Text) {
        // The count, just before the characters, is written: the text is taken or given up.
        __builtin_prefetch(reinterpret_cast<const char*>(Text.constData()) - 16, 1);
    };
    for (int first = 0; first < n; first += kRun) {
        const int last = std::min(n, first + kRun);
        for (int k = first; k < last; ++k) {
            if (k + 2 * kRun < n) __builtin_prefetch(&items.Items(k + 2 * kRun).Text());
            if (k + kRun < n) __builtin_prefetch(items.Items(k + kRun).Text().constData());
            const QStringList& entries = items.Items(k).Text();
            for (int c = 0; c < cols && c < entries.size(); ++c) prefetchText(entries[c]);
            if (ItemColumn() >= 0) store.PrefetchObject(ItemColumn(), k + 1, sizeof(TCellProperties));
            for (int c = 0; c < cols; ++c) prefetchText(store.Cell(c, k + 1));
        }
        for (int k = first; k < last && k + 1 < RowCount(); ++k) {
            const TDropDownItem& item = items.Items(k);
            // A cell's change handler may take rows or columns away: the filling stops there,
            // the rows no longer being the items'.
            for (int c = 0; c < cols; ++c)
                if (k + 1 >= RowCount() || c >= ColCount() || !writeCell(c, k + 1, item.Entry(c))) return;
            // A handler may have moved the columns on the way: the object goes where the others are.
            if (k + 1 >= RowCount() || ItemColumn() < 0 ||
                !plat::runOut(this, [&] { SetObjectEx(ItemColumn(), k + 1, itemObject(k)); }))
                return;
        }
    }
    (void)update.End();  // the last step
}

void TExColGrid::UpdateFromDropDown(TCustomExGridDropDown* DropDown) {
    FDovUzerAdev = DropDown;
    // Every opening starts with no row reached: neither a row of an earlier opening nor an Enter
    // typed in the closed edit is taken now.
    FConfirmSelection = false;
    FColumns.Assign(DropDown->Columns());
    // Each count and size below may scroll the grid, whose handler may free it.
    if (ColCount() < FColumns.Count() && !plat::runOut(this, [&] { SetColCount(FColumns.Count()); })) return;
    if (DropDown->UseItems() && !plat::runOut(this, [&] { SetRowCount(DropDown->Items().Count() + 1); })) return;
    for (int c = 0; c < FColumns.Count() && c < ColCount(); ++c)
        if (!setColWidths(c, FColumns.Items(c).Width)) return;
    LineColor = DropDown->LineColor;
    FixedLineColor = DropDown->FixedLineColor;
    HeaderColor = DropDown->HeaderColor;
    HeaderColorTo = DropDown->HeaderColorTo;
    HeaderHeight = DropDown->HeaderHeight;
    // The font's change notice may reach a handler that frees the grid.
    if (!plat::runOut(this, [&] { FHeaderFont.Assign(DropDown->HeaderFont()); })) return;
    SetHoverRow(DropDown->HoverRow);
    SetHoverRowColor(DropDown->HoverRowColor);
    SetHoverRowColorTo(DropDown->HoverRowColorTo);
    Images = DropDown->Images();
    // No row height would leave rows without height: such rows keep one pixel.
    if (!plat::runOut(this, [&] { SetDefaultRowHeight(std::max(1, DropDown->DropDownRowHeight)); }) ||
        !setRowHeights(0, HeaderHeight))
        return;
    plat::TGridOptions o = Options();
    const std::pair<plat::TGridOption, bool> flags[] = {{plat::goColSizing, DropDown->ColumnSizing},
                                                        {plat::goColMoving, DropDown->ColumnMoving},
                                                        {plat::goRowSizing, DropDown->RowSizing},
                                                        {plat::goRowMoving, DropDown->RowMoving}};
    for (const auto& [option, on] : flags) on ? o.include(option) : o.exclude(option);
    if (!setOptions(o)) return;
    if (DropDown->AutoSizeColumns && !plat::runOut(this, [&] {
            if (DropDown->UseItems())
                SizeAutoSizeColumns();
            else
                TExStringGrid::AutoSizeColumns(true, 4);
        }))
        return;
    SizeWrappedRows();
}

bool TExColGrid::Select() {
    return plat::callOut(this, OnSelect, this);
}

void TExColGrid::KeyDown(uint16_t& Key, plat::TShiftState Shift) {
    if (Key == VK_TAB) {
        Key = 0;
        return;
    }
    // Only a key that moves to a row or takes it reaches the row; a letter (whose search shows its
    // own row), F4 or a modifier chooses nothing a close could take over a free text.
    const bool reaches = Key == VK_RETURN || Key == VK_UP || Key == VK_DOWN || Key == VK_PRIOR || Key == VK_NEXT ||
                         Key == VK_HOME || Key == VK_END;
    if (reaches) FConfirmSelection = true;
    if (Shift.contains(plat::ssAlt) && (Key == VK_UP || Key == VK_DOWN)) return;  // the edit has them
    if (Key == VK_RETURN) {
        uint16_t none = 0;
        if (!plat::runOut(this, [&] { TExStringGrid::KeyDown(none, Shift); })) return;
        (void)Select();
        return;
    }
    if (!plat::runOut(this, [&] { TExStringGrid::KeyDown(Key, Shift); })) return;
}

void TExColGrid::DoKeyPress(QChar& Key) {
    // Enter chooses the row (the key-down did that); only an open cell editor still takes it.
    if (Key == QChar(13) && !EditMode()) {
        Key = QChar();
        return;
    }
    TExStringGrid::DoKeyPress(Key);
}

void TExColGrid::CharTyped(QChar Key) {
    if (Key == QChar(13)) return;
    TExStringGrid::CharTyped(Key);
}

void TExColGrid::MouseDown(plat::TMouseButton Button, plat::TShiftState Shift, int X, int Y) {
    FConfirmSelection = true;
    // The grid's mouse handlers are relayed to the drop-down's, which may free it with its pop-up.
    if (!plat::runOut(this, [&] { HandleMouseDown(Button, Shift, X, Y); })) return;
}

void TExColGrid::MouseUp(plat::TMouseButton Button, plat::TShiftState Shift, int X, int Y) {
    // The release's handler may free the drop-down and this grid with it.
    if (!plat::runOut(this, [&] { HandleMouseUp(Button, Shift, X, Y); })) return;
    if (Button != plat::mbLeft) return;
    int col = -1, row = -1;
    MouseToCell(X, Y, col, row);
    if (row < FixedRows() || row >= RowCount() || col < 0) return;
    if (HasCheckBox(RealColIndex(col), row)) return;
    (void)Select();
}

void TExColGrid::MouseWheelNotch(int Delta, plat::TShiftState Shift, QPoint MousePos) {
    // The wheel moves the row without choosing it, whichever road the notch takes (the grid's own
    // wheel steps, or the base steps when the window takes it).
    FMouseWheelSelection = true;
    FConfirmSelection = false;
    if (!plat::runOut(this, [&] { TExStringGrid::MouseWheelNotch(Delta, Shift, MousePos); })) return;
    FMouseWheelSelection = false;
}

// ---------------------------------------------------------------------------------------------------
// The drop-down: creation, items and lookup

TCustomExGridDropDown::TCustomExGridDropDown(QWidget* parent) : TExCustomDropDown(parent) {}

TCustomExGridDropDown::~TCustomExGridDropDown() {
    // The grid goes with the pop-up form in the base's destruction: it no longer reaches this part.
    if (!FExColGrid) return;
    // The grid's waiting enter or exit step would reach this part through the relays.
    plat::focusNotices::Forget(FExColGrid);
    QObject::disconnect(gridGone_);
    FExColGrid->viewport()->removeEventFilter(this);
    FExColGrid->FDovUzerAdev = nullptr;
}

void TCustomExGridDropDown::Created() {
    // These overrule the starting look the creation steps applied (the header font keeps its
    // colour from it).
    ColumnSizing = ColumnMoving = RowSizing = RowMoving = false;
    FLookupColumn = 0;
    HeaderColor = plat::clWhite;
    HeaderColorTo = 0x808080;
    HeaderHeight = 25;
    LineColor = 0xC0C0C0;
    RowSelect = true;
    FLookupMethod = lmLookup;
    FItems.reset(CreateItems(this));
    SetDropDownColor(plat::clWhite);
    SetDropDownHeight(200);
    FItemIndex = -1;
    FUseItems = true;
    FOldItemIndex = -1;
    FLookupEntry.clear();
    workmode = true;
    MatchCase = false;
    SetAutoSelect(true);
    FItemChange = false;
    DropDownAutoWidth = true;
    SetSelectionColorStyle(dropdowns::scOffice2007);
    SelectionTextColor = plat::clBlack;
    ColumnSizeWithDropDown = true;
    AutoSizeColumns = true;
    DropDownRowHeight = 22;
    HoverRow = false;
    HoverRowColor = plat::clInfoBk;
    HoverRowColorTo = plat::clNone;
    FSearchFooter = std::make_unique<TSearchFooter>(nullptr, false);
    FBands = std::make_unique<TBands>();
    FNavigation = std::make_unique<TNavigation>();
    FMouseActions = std::make_unique<TMouseActions>(nullptr);
    FNavigation->SetHomeEndKey(heFirstLastRow);
    if (FExColGrid) FExColGrid->Navigation().SetHomeEndKey(heFirstLastRow);
}

void TCustomExGridDropDown::SetStyle(TDropDownStyle Value) {
    FStyle = Value;
    SetEditorEnabled(Value == dsDropDown);
}

void TCustomExGridDropDown::SetGridImages(plat::TImageList* Value) {
    FGridImages = Value;
    if (FExColGrid) FExColGrid->SetGridImages(Value);
}

void TCustomExGridDropDown::Notification(QObject* AComponent) {
    if (!AComponent || static_cast<const void*>(AComponent) != static_cast<const void*>(FGridImages)) return;
    FGridImages = nullptr;
    if (FExColGrid) FExColGrid->SetGridImages(nullptr);
}

int TCustomExGridDropDown::RowCount() const {
    if (FUseItems) return FItems->Count();
    return FExColGrid ? std::max(0, FExColGrid->RowCount() - FExColGrid->FixedRows()) : 0;
}

void TCustomExGridDropDown::EndUpdate() {
    if (FLookupColumn < 0 || FItems->Count() == 0) return;
    FLookupItems.clear();
    for (int i = 0; i < FItems->Count(); ++i) FLookupItems << FItems->Items(i).Entry(FLookupColumn);
    foldedValid_ = false;
}

void TCustomExGridDropDown::Loaded() {
    EndUpdate();
    if (FExColGrid) {
        FExColGrid->FDovUzerAdev = this;
        FExColGrid->UpdateCells();
    }
}

const dropdowns::TCompletionList& TCustomExGridDropDown::lookupList(bool Exact) {
    if (!foldedValid_ || foldedCase_ != Exact) {
        folded_.Assign(FLookupItems, Exact);
        foldedValid_ = true;
        foldedCase_ = Exact;
    }
    return folded_;
}

bool TCustomExGridDropDown::lookupCell(int ARow, QString& Cell) const {
    Cell.clear();
    // The lookup column is a real one: a hidden column before it leaves it where it is stored.
    if (!FExColGrid || FLookupColumn < 0 || FLookupColumn >= FExColGrid->AllColCount()) return true;
    if (ARow < 0 || ARow >= FExColGrid->RowCount()) return true;
    // The grid's text handler is relayed to the program's, which may free the grid or this edit.
    const plat::TWatch self(this);
    if (!FExColGrid->readCell(FLookupColumn, ARow, Cell)) {
        Cell.clear();
        return self.alive();
    }
    return true;
}

bool TCustomExGridDropDown::SetItemIndex(int Value) {
    return setItemIndex(Value);
}

bool TCustomExGridDropDown::setItemIndex(int Value) {
    // Any negative value is "no entry".
    Value = std::max(Value, -1);
    if (FUseItems) {
        if (Value >= FItems->Count()) return true;
        FItemIndex = Value;
        return SetText(Value >= 0 ? FItems->Items(Value).Entry(FLookupColumn) : QString());
    }
    if (!FExColGrid) {
        FItemIndex = Value;
        return true;
    }
    if (Value == FItemIndex || Value >= RowCount()) return true;
    FItemIndex = Value;
    QString text;
    if (Value >= 0 && !lookupCell(Value + FExColGrid->FixedRows(), text)) return false;
    // A grid the read freed leaves no row to show: the text stays.
    if (Value >= 0 && !FExColGrid) return true;
    return SetText(text);
}

int TCustomExGridDropDown::ItemOfRow(int ARow) const {
    if (!FExColGrid || ARow < 0 || ARow >= FExColGrid->RowCount()) return ARow;
    // The column that kept the items went with its objects: no row names an item until a refill.
    const int col = FExColGrid->ItemColumn();
    return col >= 0 ? objectItem(FExColGrid->GetObjectEx(col, ARow)) : -1;
}

int TCustomExGridDropDown::RowOfItem(int AItem) const {
    if (!FExColGrid || AItem < 0 || FExColGrid->ItemColumn() < 0) return FItemIndex;
    const TExColGrid& g = *FExColGrid;
    for (int r = g.FixedRows(); r < g.RowCount(); ++r)
        if (objectItem(g.GetObjectEx(g.ItemColumn(), r)) == AItem) return r;
    return FItemIndex;
}

bool TCustomExGridDropDown::FindPrefixMatch(const QString& Text, QString& Found, int& Row) {
    return prefixMatch(Text, Found, Row) && Row >= 0;
}

bool TCustomExGridDropDown::prefixMatch(const QString& Text, QString& Found, int& Row) {
    Found.clear();
    Row = -1;
    if (FLookupColumn < 0 || Text.isEmpty()) return true;
    const QString key = CaseFold(Text, CaseSensitive);
    if (FUseItems) {
        for (int i = 0; i < FItems->Count(); ++i) {
            const QString entry = FItems->Items(i).Entry(FLookupColumn);
            if (!CaseFold(entry, CaseSensitive).startsWith(key)) continue;
            Found = entry;
            Row = i;
            return true;
        }
        return true;
    }
    // Each read may free the grid (the search then finds nothing) or the edit.
    for (int r = FExColGrid ? FExColGrid->FixedRows() : 0; FExColGrid && r < FExColGrid->RowCount(); ++r) {
        QString cell;
        if (!lookupCell(r, cell)) return false;
        if (!FExColGrid) return true;
        if (!CaseFold(cell, CaseSensitive).startsWith(key)) continue;
        Found = cell;
        Row = r;
        return true;
    }
    return true;
}

void TCustomExGridDropDown::selectLookupTail() {
    // The text as the rules wrote it ("2.5" as "2.50"): the tail after the typed entry up to its end.
    const int prefix = int(TextRules().Prefix.size());
    const int written = int(Text().size());
    const int typed = dropdowns::TypedEnd(Text(), FLookupEntry, dropdowns::ThousandSeparator());
    SelectText(prefix + written, prefix + (typed >= 0 ? typed : std::min(int(FLookupEntry.size()), written)));
}

int TCustomExGridDropDown::LookupChar(QChar C) {
    int found = -1;
    return lookupChar(C, found) ? found : kLookupEditGone;
}

bool TCustomExGridDropDown::lookupChar(QChar C, int& Found) {
    Found = -1;
    if (FLookupMethod == lmNone) return true;
    if (C == QChar(8)) {
        // Backspace as the edit takes it: the selection, else the one character before the caret,
        // goes and what follows stays; the entry is what is left before the caret.
        const int prefix = int(TextRules().Prefix.size());
        const dropdowns::TBackspace b =
            dropdowns::Backspace(Text(), TextRules().SelStart() - prefix, TextRules().SelLength());
        FLookupEntry = b.Text.left(b.Caret);
        if (b.Text != Text() && !SetText(b.Text)) return false;
        SelectText(prefix + b.Caret, prefix + b.Caret);
        return true;
    }
    if (C != QChar(9)) FLookupEntry += C;
    const QString key = FLookupEntry.trimmed();
    if (FLookupMethod == lmNarrowDown) {
        if (!FExColGrid || FLookupColumn < 0) return true;
        // The filter's, the shown text's and the change's handlers are the program's: each may free
        // this edit or its grid. Every step looks again; a grid gone leaves no row to show.
        const plat::TWatch self(this);
        const QPointer<TExColGrid> grid = FExColGrid;
        const auto stands = [&] { return self.alive() && grid; };
        if (!key.isEmpty()) {
            grid->SetFixedRowAlways(true);
            grid->NarrowDown(key, FLookupColumn);
            if (!self.alive()) return false;
            if (!grid) return true;
            if (FStyle == dsDropDown && grid->RowCount() > grid->FixedRows()) {
                QString text;
                if (!lookupCell(grid->FixedRows(), text)) return false;
                if (!grid) return true;
                if (!SetText(text)) return false;
                if (!grid) return true;
                selectLookupTail();
                // The edit shows the first row that is left: the item is that row's.
                const int item = FUseItems ? ItemOfRow(grid->FixedRows()) : 0;
                if (item >= 0 && item < RowCount()) FItemIndex = item;
            }
            // Free rows are counted as shown: a row the filter hid is no entry now.
            if (!FUseItems && FItemIndex >= RowCount()) FItemIndex = -1;
        } else if (!removeFilters()) {
            return false;
        }
        if (!self.alive()) return false;
        if (stands()) Found = grid->FixedRows();
        return true;
    }
    // The search finds an item, or without items a grid row; ItemIndex counts the entries either
    // way, as everywhere else.
    const int fixed = FUseItems || !FExColGrid ? 0 : FExColGrid->FixedRows();
    QString found;
    int row = -1;
    if (!prefixMatch(key, found, row)) return false;
    if (row >= 0) {
        FItemIndex = row - fixed;
        if (!SetText(found)) return false;
        if (FStyle == dsDropDown) selectLookupTail();
        Found = row;
        return true;
    }
    if (FStyle == dsDropDown) return true;
    if (!prefixMatch(QString(C), found, row)) return false;
    if (row >= 0) {
        FItemIndex = row - fixed;
        if (!SetText(found)) return false;
        FLookupEntry = QString(C);
        Found = row;
        return true;
    }
    FLookupEntry.clear();
    return true;
}

// ---------------------------------------------------------------------------------------------------
// The edit's keys, completion and wheel

void TCustomExGridDropDown::DoChange() {
    FItemChange = false;
    TExCustomDropDown::DoChange();
    // ItemIndex never names an item the edit no longer shows: a text typed past or into the item,
    // or what Backspace and Delete leave of it, chooses none. A completion below chooses its item
    // again. Without a lookup column or a grid the text names no row, and ItemIndex stands alone.
    if (FLookupColumn >= 0 && (FUseItems || FExColGrid)) {
        bool names = false;
        if (!namesItem(Text(), FItemIndex, names)) return;
        if (!names) FItemIndex = -1;
    }
    if (!workmode) return;
    SetModifiedState(!Text().isEmpty());
    // The lookup list is the items': free rows complete nothing.
    if (FLookupItems.isEmpty() || !FUseItems) return;
    const int prefix = int(TextRules().Prefix.size());
    const TCompletion c =
        dropdowns::Complete(Text(), std::max(0, TextRules().SelStart() - prefix), lookupList(MatchCase));
    if (!c.Changed) return;
    // The rules write the completed text in their own form ("2.5" as "2.50"): the selected tail is
    // what follows the typed part there, up to the end, so that the next key replaces all of it.
    const int typedEnd = dropdowns::TypedEnd(TextRules().WrittenText(c.Text), c.Text.left(c.KeyLength),
                                             dropdowns::ThousandSeparator());
    if (typedEnd < 0) return;
    if (c.Index >= 0) {
        FItemIndex = FItemIdx = c.Index;
        FItemSel = typedEnd;
        FItemChange = true;
    }
    // The write reports a change of its own, which completes nothing: its caret is at the start.
    if (!SetText(c.Text)) return;
    SelectText(prefix + int(Text().size()), prefix + typedEnd);
    // The completed text is still the user's: the write must not report it unmodified.
    SetModifiedState(!Text().isEmpty());
}

QString TCustomExGridDropDown::typedText() const {
    // The completion and the search select the tail they added: what stands before it was typed.
    const int prefix = int(TextRules().Prefix.size());
    const QString t = Text();
    return t.left(std::clamp(TextRules().SelStart() - prefix, 0, int(t.size())));
}

bool TCustomExGridDropDown::namesItem(const QString& Text, int Item, bool& Names) const {
    Names = false;
    if (Item < 0) return true;
    QString written;
    if (FUseItems) {
        if (Item >= FItems->Count()) return true;
        written = FItems->Items(Item).Entry(FLookupColumn);
    } else {
        if (!FExColGrid || Item >= RowCount()) return true;
        if (!lookupCell(Item + FExColGrid->FixedRows(), written)) return false;
        if (!FExColGrid) return true;  // a grid the read freed has no row to name
    }
    // The text rules may write it in their own form (fixed decimals, a mask): that names it too.
    Names = written.compare(Text, Qt::CaseInsensitive) == 0 ||
            TextRules().WrittenText(written).compare(Text, Qt::CaseInsensitive) == 0;
    return true;
}

bool TCustomExGridDropDown::keepFreeText(int Item) {
    // A text that names no item stays as typed: only the choice goes.
    if (Item >= 0) return setItemIndex(Item);
    FItemIndex = -1;
    return true;
}

int TCustomExGridDropDown::lookupIndexAnyCase(const QString& Text) const {
    for (int i = 0; i < FLookupItems.size(); ++i)
        if (FLookupItems[i].compare(Text, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

bool TCustomExGridDropDown::indexNamedBy(const QString& Text, int& Item) const {
    Item = lookupIndexAnyCase(Text);
    if (Item >= 0) return true;
    bool names = false;
    if (!namesItem(Text, FItemIndex, names)) return false;
    if (names) {
        Item = FItemIndex;
        return true;
    }
    // The count is read again on every step: a read that freed the grid leaves no free rows.
    for (int i = 0; i < (FUseItems ? FItems->Count() : RowCount()); ++i) {
        if (!namesItem(Text, i, names)) return false;
        if (names) {
            Item = i;
            return true;
        }
    }
    return true;
}

bool TCustomExGridDropDown::Step(int Delta) {
    const int n = RowCount();
    if (n == 0) return true;
    if (FItemIndex < 0) return setItemIndex(0);
    const int target = std::clamp(FItemIndex + Delta, 0, n - 1);
    return target == FItemIndex || setItemIndex(target);
}

void TCustomExGridDropDown::KeyDown(uint16_t& Key, plat::TShiftState Shift) {
    const uint16_t key = Key;
    if (Key == VK_RETURN && FExColGrid) FExColGrid->SetConfirmSelection(true);
    // Enter ends an edit in the pop-up's grid and takes its row; in the lookup column it also
    // closes the pop-up.
    if (FExColGrid && GridEditable && FExColGrid->EditMode() && Key == VK_RETURN && !Shift.contains(plat::ssShift)) {
        TExColGrid& g = *FExColGrid;
        const bool close = g.RealCol() == FLookupColumn;
        // The change handlers may free the edit and its pop-up.
        const plat::TWatch watch{this, &g};
        Key = 0;
        if (!g.HideInplaceEdit() || !watch.alive()) return;
        QString text;
        if (!lookupCell(g.Row(), text) || !watch.alive()) return;
        if (!SetText(text) || !watch.alive()) return;
        if (!plat::runOut(watch, [&] { SetItemIndex(FUseItems ? ItemOfRow(g.Row()) : g.Row() - g.FixedRows()); })) return;
        if (close) DoHideDropDown(false);
        return;
    }
    if (Key == VK_ESCAPE || (Key >= VK_PRIOR && Key <= VK_DOWN)) FLookupEntry.clear();
    if (FLookupColumn >= 0 && FItems->Count() > 0) {
        if (Key == VK_BACK || Key == VK_ESCAPE || Key == VK_DELETE)
            workmode = false;
        else if (Key != VK_RETURN)
            workmode = true;
        if (Key == VK_RETURN) {
            const int i = lookupIndexAnyCase(Text());
            if (i >= 0) {
                if (!SetText(FLookupItems[i]) || !setItemIndex(i)) return;
                if (!plat::runOut(this, [&] { DoChange(); })) return;
            }
            if (ReturnIsTab) {
                plat::postAheadOfInput(this, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
                Key = 0;
                return;
            }
        }
        if (!plat::runOut(this, [&] { TExCustomDropDown::KeyDown(Key, Shift); })) return;
        if (key == VK_ESCAPE && FUseItems) {
            int named = -1;
            if (!indexNamedBy(Text(), named) || !keepFreeText(named)) return;
        }
    } else {
        if (!plat::runOut(this, [&] { TExCustomDropDown::KeyDown(Key, Shift); })) return;
    }
    // The stepping keys, after the edit's own handling.
    if (!isEnabled() || Shift.contains(plat::ssAlt) || RowCount() == 0) return;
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
            if (FStyle == dsDropDownList && !Shift.contains(plat::ssShift)) (void)setItemIndex(0);
            break;
        case VK_END:
            if (FStyle == dsDropDownList && !Shift.contains(plat::ssShift)) (void)setItemIndex(RowCount() - 1);
            break;
        default:
            break;
    }
}

void TCustomExGridDropDown::KeyUp(uint16_t& Key, plat::TShiftState Shift) {
    if (!(Key == VK_RETURN && ReturnIsTab) && !plat::runOut(this, [&] { TExCustomDropDown::KeyUp(Key, Shift); })) return;
    if (!FItemChange) return;
    if (!setItemIndex(FItemIdx)) return;
    SelectText(int(Text().size()), FItemSel);
    FItemChange = false;
}

void TCustomExGridDropDown::KeyPress(QChar& Key) {
    if (Key == QChar(13) && ReturnIsTab) {
        Key = QChar();
        return;
    }
    const QChar typed = Key;
    if (!plat::runOut(this, [&] { TExCustomDropDown::KeyPress(Key); })) return;
    // Enter and Esc close or cancel; every other character searches, also where the list style
    // refused it as text.
    if (typed.isNull() || typed == QChar(13) || typed == QChar(27)) return;
    // Where the edit takes typed text, a Backspace was the edit's own, and a character typed before
    // the end of the text edits it: the prefix search, which writes a found text over the whole
    // edit, only follows what stands typed before the caret. (The narrowing filters on every
    // character typed.)
    if (TextRules().EditorEnabled && FLookupMethod != lmNone &&
        (typed == QChar(8) ||
         (FLookupMethod == lmLookup &&
          TextRules().SelStart() + TextRules().SelLength() < int(TextRules().Prefix.size() + Text().size())))) {
        FLookupEntry = typedText();
        if (AutoShowDropDown && !DroppedDown()) ShowDropDown();
        return;
    }
    // In the edit style the entry is what the user typed, the text before the caret: a character
    // typed behind a value goes on from that value, not from the characters typed since the focus.
    if (FStyle == dsDropDown && FLookupMethod == lmLookup && typed != QChar(8) && typed != QChar(9)) {
        const QString before = typedText();
        if (before.endsWith(typed) && before.compare(FLookupEntry + typed, Qt::CaseInsensitive) != 0)
            FLookupEntry = before.chopped(1);
    }
    int found = -1;
    if (!lookupChar(typed, found)) return;
    if (AutoShowDropDown && !DroppedDown()) ShowDropDown();
}

void TCustomExGridDropDown::focusInEvent(QFocusEvent* event) {
    // The rows the filters bring back may scroll the grid, whose handler may free the edit, and Qt
    // goes on with the edit after its focus-in: they come back once Qt's focus change is over, ahead
    // of the enter step (no call out here).
    plat::focusNotices::Tell(this, [this] {
        if (FExColGrid && !removeFilters()) return;
        FLookupEntry.clear();
    });
    TExCustomDropDown::focusInEvent(event);
}

// The pop-up's activation is the window system's and arrives after the opening: until then the
// keys typed still come to the edit. Each is handed to the pop-up's grid at once, so it searches or
// moves the row there as it would once the pop-up has the keyboard, and none is lost to the edit.
void TCustomExGridDropDown::keyPressEvent(QKeyEvent* event) {
    if (!DroppedDown() || !FExColGrid || !FExColGrid->isVisible()) {
        TExCustomDropDown::keyPressEvent(event);
        return;
    }
    if (!event->isAutoRepeat()) routedKeys_.push_back(event->key());
    sendToPopup(event);
}

void TCustomExGridDropDown::keyReleaseEvent(QKeyEvent* event) {
    // A release goes where its press went: the press that opened the pop-up was the edit's.
    const auto routed = std::find(routedKeys_.begin(), routedKeys_.end(), event->key());
    const bool popup = routed != routedKeys_.end() && DroppedDown() && FExColGrid && FExColGrid->isVisible();
    if (routed != routedKeys_.end() && !event->isAutoRepeat()) routedKeys_.erase(routed);
    if (popup)
        sendToPopup(event);
    else
        TExCustomDropDown::keyReleaseEvent(event);
}

void TCustomExGridDropDown::sendToPopup(QKeyEvent* event) {
    const std::unique_ptr<QKeyEvent> copy(event->clone());
    QCoreApplication::sendEvent(FExColGrid->viewport(), copy.get());
    event->accept();
}

bool TCustomExGridDropDown::removeFilters() {
    TExColGrid& g = *FExColGrid;
    // Free rows are counted as shown: the entry keeps naming its row when the others come back.
    const int real = !FUseItems && FItemIndex >= 0 ? g.RealRowIndex(FItemIndex + g.FixedRows()) : -1;
    // A footer handler may free the grid, or the edit with it.
    const plat::TWatch self(this);
    const bool kept = g.RemoveAllFilters();
    if (!self.alive()) return false;
    if (!kept || real < 0) return true;
    const int row = g.DisplRowIndex(real);
    FItemIndex = row >= g.FixedRows() && row < g.RowCount() ? row - g.FixedRows() : -1;
    return true;
}

void TCustomExGridDropDown::HandleMouseWheelDown() {
    TExCustomDropDown::HandleMouseWheelDown();
    // The last step: whether the edit survived it changes nothing here.
    (void)Step(1);
}

void TCustomExGridDropDown::HandleMouseWheelUp() {
    TExCustomDropDown::HandleMouseWheelUp();
    // The last step: whether the edit survived it changes nothing here.
    (void)Step(-1);
}

// ---------------------------------------------------------------------------------------------------
// Looks

void TCustomExGridDropDown::SetSelectionColorStyle(dropdowns::TSelectionColorStyle Value) {
    dropdowns::SelectionStyleLines(Value, LineColor, FixedLineColor);
    TExCustomDropDown::SetSelectionColorStyle(Value);
}

void TCustomExGridDropDown::SetComponentStyle(TSkinStyle AStyle) {
    // The base look reaches the button appearance's handler, which may free the edit.
    if (!plat::runOut(this, [&] { TExCustomDropDown::SetComponentStyle(AStyle); })) return;
    if (AStyle == tsOffice2010Blue || AStyle == tsOffice2010Silver || AStyle == tsOffice2010Black) return;
    dropdowns::TColumnListLook l;
    if (!dropdowns::ColumnListLook(AStyle, l)) return;
    HeaderColor = l.HeaderColor;
    HeaderColorTo = l.HeaderColorTo;
    // The font's change notice may reach a handler that frees the edit.
    if (!l.KeepHeaderFont && !plat::runOut(this, [&] { FHeaderFont.SetColor(l.HeaderFont); })) return;
    SetSelectionColorStyle(l.Selection);
    if (l.CustomSelection) SelectionColor = SelectionColorTo = l.SelectionFill;
    LineColor = l.LineColor;
    FixedLineColor = l.FixedLineColor;
    SelectionTextColor = l.SelectionTextColor;
}

// ---------------------------------------------------------------------------------------------------
// The relays

bool TCustomExGridDropDown::RelayBlocksDeactivation() const {
    return FBlockDepth > 0;
}

bool TCustomExGridDropDown::rearmBalloons() {
    if (FBalloonInit || !FExColGrid) return true;
    FBalloonInit = true;
    TBalloonSettings& b = FExColGrid->Balloon();
    if (!b.Enable()) return true;
    // Each switch tells the balloons' change handler, which may free the grid or the edit.
    const plat::TWatch self(this);
    if (!plat::runOut({this, FExColGrid}, [&] { b.SetEnable(false); })) return self.alive();
    return plat::runOut(this, [&] { b.SetEnable(true); });
}

template <class F, class Tuple>
void TCustomExGridDropDown::relay(unsigned Flags, const F& Event, QObject* Sender, Tuple& Args) {
    if ((Flags & rfRearmBalloons) && !rearmBalloons()) return;
    if (!Event) return;
    dropdowns::TDropDownForm* f = DropDownForm();
    // The handler may free this drop-down (and the member it was called through).
    const auto raise = [&] {
        return std::apply([&](auto&... a) { return plat::callOut(this, Event, Sender, a...); }, Args);
    };
    if (!(Flags & rfBlockDeactivate) || !f) {
        (void)raise();
        return;
    }
    // A dialog the handler shows must not close the pop-up.
    const bool was = f->BlockActivate;
    f->BlockActivate = true;
    ++FBlockDepth;
    struct Restore {
        QPointer<TCustomExGridDropDown> d;
        QPointer<dropdowns::TDropDownForm> f;
        bool was;
        ~Restore() {
            if (d) --d->FBlockDepth;
            if (f) f->BlockActivate = was;
        }
    } restore{this, f, was};
    (void)raise();
}

#define EX_GDD_RELAY_BODY(Name, GridEvent, Type, Binding, Flags)                           \
    void TCustomExGridDropDown::DoGrid##Name(QObject* Sender, TGridRelayArgs<Type> Args) { \
        relay(Flags, OnGrid##Name, Sender, Args);                                          \
    }
EX_GRID_DROPDOWN_RELAYS(EX_GDD_RELAY_BODY)
#undef EX_GDD_RELAY_BODY

void TCustomExGridDropDown::bindGridEvents() {
    TExColGrid& g = *FExColGrid;
    // A grid event the grid does not have is left out: the relay stays for the program to call.
#define EX_GDD_BIND(Name, GridEvent, Type, Binding, Flags)                           \
    [this](auto& grid) {                                                             \
        if constexpr (requires { grid.GridEvent; }) {                                \
            if (Binding == rbNone || (Binding == rbWhenAssigned && !OnGrid##Name)) { \
                if (Binding == rbWhenAssigned) grid.GridEvent = nullptr;             \
                return;                                                              \
            }                                                                        \
            grid.GridEvent = [this](QObject* Sender, auto&&... a) {                  \
                DoGrid##Name(Sender, TGridRelayArgs<Type>(a...));                    \
            };                                                                       \
        }                                                                            \
    }(g);
    EX_GRID_DROPDOWN_RELAYS(EX_GDD_BIND)
#undef EX_GDD_BIND
    g.OnCheckBoxClick = [this](QObject* Sender, int32_t ACol, int32_t ARow, bool State) {
        if (!plat::callOut(this, OnGridCheckBoxClick, Sender, ACol, ARow, State)) return;
    };
}

// ---------------------------------------------------------------------------------------------------
// The pop-up cycle

void TCustomExGridDropDown::CreateDropDownForm() {
    TExCustomDropDown::CreateDropDownForm();
    if (FExColGrid || !DropDownForm()) return;
    FExColGrid = new TExColGrid(DropDownForm());
    // First of the grid's destroyed handlers: nothing after it reaches the grid going away.
    gridGone_ = QObject::connect(FExColGrid, &QObject::destroyed, this, [this] { FExColGrid = nullptr; });
    FExColGrid->FDovUzerAdev = this;
    FExColGrid->setGeometry(0, 0, FExColGrid->width(), 180);
    FExColGrid->SetColor(DropDownColor());
    FExColGrid->Navigation().SetHomeEndKey(heFirstLastRow);
    // The grid's keys arrive at its viewport: the edit watches that.
    FExColGrid->viewport()->installEventFilter(this);
}

void TCustomExGridDropDown::BeforeDropDown() {
    if (DropDownForm()) DropDownForm()->CancelOnDeActivate = false;
    // The handler before the opening runs once, with the items' rows before the grid is filled and
    // with free rows after; a grid freed before that point leaves it to the end.
    bool told = false;
    // False when a handler freed the grid or the edit: the filling ends there.
    const auto fillGrid = [this, &told]() -> bool {
        TExColGrid& g = *FExColGrid;
        // The refill moves the grid's rows under the current cell: no item follows them.
        g.OnSelectCell = nullptr;
        // The grid's sizes, counts, options and rows written below may scroll it, and its scroll handler
        // may free the grid or the edit: the filling stops there, and the opening goes on only while
        // the edit stands.
        const plat::TWatch both{this, &g};
        if (!plat::runOut(both, [&] { g.UpdateFromDropDown(this); })) return false;
        g.SetColor(DropDownColor());
        TSortSettings& sort = g.SortSettings();
        sort.SetShow(false);
        sort.SetIndexShow(false);
        if (Sorting == gsSingleColumn || Sorting == gsMultiColumn) sort.SetShow(true);
        if (Sorting == gsMultiColumn) sort.SetIndexShow(true);
        FBalloonInit = false;
        FSortClick = false;

        g.FOnEndBlockFocus = [this](QObject*) {
            if (DropDownForm()) DropDownForm()->BlockActivate = false;
        };
        g.OnSelect = [this](QObject*) { GridSelect(); };
        bindGridEvents();
        // Enter in the grid's cell editor reaches the grid's key event only: it ends the edit here.
        g.OnKeyDown = [this](QObject*, uint16_t& Key, plat::TShiftState Shift) {
            if (Key == VK_RETURN && FExColGrid && FExColGrid->EditMode()) ControlKeyDown(Key, Shift);
        };

        // The footer, the bands and the rest may show or hide a part of the grid, whose layout may
        // scroll it.
        if (!plat::runOut(both, [&] {
                g.SearchFooter().Assign(FSearchFooter.get());
                g.MouseActions().Assign(FMouseActions.get());
                g.Navigation().Assign(FNavigation.get());
                g.Bands().Assign(FBands.get());
            }))
            return false;

        plat::TGridOptions o = g.Options();
        o.include(plat::goThumbTracking);
        RowSelect ? o.include(plat::goRowSelect) : o.exclude(plat::goRowSelect);
        GridEditable ? o.include(plat::goEditing) : o.exclude(plat::goEditing);
        if (!plat::runOut(both, [&] { g.SetOptions(o); })) return false;
        if (!plat::runOut(both, [&] { g.SetGridImages(FGridImages); })) return false;

        // A header click sorts the rows: the chosen item stays chosen.
        g.OnCanSort = [this](QObject*, int32_t, bool&) {
            FTempItemIndex = FItemIndex;
            FSortClick = true;
        };
        g.OnClickSort = [this](QObject*, int32_t) {
            FSortClick = false;
            if (FTempItemIndex < 0 || !FExColGrid) return;
            const int row = RowOfItem(FTempItemIndex);
            if (row >= FExColGrid->FixedRows() && row < FExColGrid->RowCount()) FExColGrid->SetRow(row);
        };

        g.OnSelectCell = [this](QObject*, int, int Row, bool&) { GridSelectCell(Row); };
        // The grid's drop-down editors' looks may reach handlers that free the edit or its grid.
        if (!plat::runOut(both, [&] { g.SetComponentStyle(GetComponentStyle()); })) return false;

        if (FUseItems) {
            told = true;
            // The handler may free the edit, or its grid.
            if (!plat::runOut(both, [&] { TExCustomDropDown::BeforeDropDown(); })) return false;
            // The items fill every row again: the rows a narrowing hid go with its filters, or they
            // would come back beside the refilled ones once the filters are taken away.
            if (!removeFilters() || !both.alive()) return false;
            if (!plat::runOut(both, [&] { g.SetRowCount(FItems->Count() + 1); }) ||
                !plat::runOut(both, [&] { g.SetFixedRows(1); }) || !plat::runOut(both, [&] { g.UpdateCells(); }))
                return false;
            const int row = RowOfItem(FItemIndex);
            if (row >= g.FixedRows() && row < g.RowCount() && !plat::runOut(both, [&] { g.SetRow(row); })) return false;
        } else {
            QString found;
            int row = -1;
            if (!plat::runOut(both, [&] { (void)prefixMatch(Text(), found, row); })) return false;
            if (row < 0) row = g.FixedRows();
            // The row is shown, not chosen: the text stays the user's until a row is taken, and an
            // opening that is refused or cancelled leaves it as typed.
            auto selectCell = std::exchange(g.OnSelectCell, nullptr);
            if (row < g.RowCount() && !plat::runOut(both, [&] { g.SetRow(row); })) return false;
            g.OnSelectCell = std::move(selectCell);
        }
        if (sort.Column() >= 0 && sort.Show()) {
            // The sort moves the rows under the current cell: the item the row then shows is not chosen.
            auto selectCell = std::exchange(g.OnSelectCell, nullptr);
            if (!plat::runOut(both, [&] { g.QSort(); })) return false;
            g.OnSelectCell = std::move(selectCell);
            // The chosen item's row is current again.
            if (FUseItems) {
                const int row = RowOfItem(FItemIndex);
                if (row >= g.FixedRows() && row < g.RowCount() && !plat::runOut(both, [&] { g.SetRow(row); }))
                    return false;
            }
        }
        return true;
    };
    const plat::TWatch self(this);
    if (FExColGrid && !fillGrid() && !self.alive()) return;
    // The before-drop-down handler may free the edit.
    if (!told && !plat::runOut(this, [&] { TExCustomDropDown::BeforeDropDown(); })) return;
    FOldItemIndex = FItemIndex;
}

void TCustomExGridDropDown::UpdateDropDownSize() {
    TExCustomDropDown::UpdateDropDownSize();
    if (!DropDownAutoWidth || !DropDownForm() || !FExColGrid) return;
    const int w = FExColGrid->GetGridWidth();
    FExColGrid->resize(w, FExColGrid->height());
    DropDownForm()->resize(w + 2 * DropDownBorderWidth, DropDownForm()->height());
    DropDownForm()->Realign();
}

void TCustomExGridDropDown::PlaceDropDownControl() {
    if (FExColGrid) SetControl(FExColGrid);
    TExCustomDropDown::PlaceDropDownControl();
}

void TCustomExGridDropDown::AdjustDropDownHeight(int& Height) {
    int bars = 0;
    if (DropDownHeader().Visible()) bars += DropDownHeader().Height();
    if (DropDownFooter().Visible()) bars += DropDownFooter().Height();
    Height = dropdowns::SnapDropDownHeight(Height, bars, HeaderHeight, DropDownRowHeight, 6);
}

void TCustomExGridDropDown::DoShowDropDown() {
    // The opening's handlers may free the edit.
    if (!plat::runOut(this, [&] { TExCustomDropDown::DoShowDropDown(); })) return;
    if (!FExColGrid || !DroppedDown()) return;
    TExColGrid& g = *FExColGrid;
    if (!FUseItems)
        while (FColumns.Count() < g.ColCount()) FColumns.Add();
    // The sizes and the top row may scroll the grid, whose scroll handler may free it or the edit:
    // the showing ends there.
    const plat::TWatch both{this, &g};
    if (!plat::runOut(both, [&] { SizeColumnsToDropDown(); })) return;
    const int visible = g.VisibleRowCount();
    if (visible < g.RowCount() - g.FixedRows()) {
        const int row = g.Row();
        if ((row >= g.TopRow() + visible || row < g.TopRow()) &&
            !plat::runOut(both, [&] { g.SetTopRow(std::min(row, g.MaxTopRow())); }))
            return;
    }
    // The row the opening made current is the one a confirming close takes.
    FSelRow = g.Row();
    g.setFocusPolicy(Qt::StrongFocus);
    if (DroppedDown()) plat::focusNotices::OwnCall([&] { g.setFocus(); });
}

void TCustomExGridDropDown::DoHideDropDown(bool Cancelled) {
    if (DropDownForm() && DropDownForm()->isVisible()) {
        // The rows the filters bring back may scroll the grid, whose handler may free the edit.
        if (Cancelled) {
            if (FExColGrid && !removeFilters()) return;
            // The change handlers may free the edit.
            // A free text the edit held at the opening stays: the base gives the text back.
            if (!keepFreeText(FOldItemIndex)) return;
        } else if (FExColGrid) {
            const bool confirmed = FExColGrid->ConfirmSelection();
            if (confirmed) {
                if (!plat::runOut(this, [&] { SetItemIndex(FUseItems ? ItemOfRow(FSelRow) : FSelRow - FExColGrid->FixedRows()); }))
                    return;
                if (!FExColGrid) return;
                FExColGrid->SetConfirmSelection(false);
            }
            // The rows a narrowing hid come back as the pop-up closes, before anyone reads the
            // index: a free row's entry is counted among all the rows once, not first among those
            // that were left.
            if (FExColGrid && !removeFilters()) return;
            if (confirmed) FOldItemIndex = FItemIndex;
        }
    }
    (void)plat::runOut(this, [&] { TExCustomDropDown::DoHideDropDown(Cancelled); });
}

void TCustomExGridDropDown::DropDownFormSizing() {
    TExCustomDropDown::DropDownFormSizing();
    SizeColumnsToDropDown();
}

void TCustomExGridDropDown::SizeColumnsToDropDown() {
    if (!ColumnSizeWithDropDown || !FExColGrid || !DropDownForm()) return;
    TExColGrid& g = *FExColGrid;
    // Each write may scroll the grid, whose scroll handler may free it or the edit: the sizing ends
    // there.
    const plat::TWatch both{this, &g};
    if (!plat::runOut(both, [&] { g.SetScrollBars(plat::ssVertical); })) return;
    if (FColumns.Count() == 0 || !DropDownForm()) return;
    std::vector<int> design;
    for (int i = 0; i < FColumns.Count(); ++i) design.push_back(FColumns.Items(i).Width);
    // The grid sits inside the pop-up's border: columns as wide as the whole pop-up would make it
    // scroll sideways.
    int avail = DropDownForm()->AdjustClientRect().Width();
    if (g.VisibleRowCount() < g.RowCount() - g.FixedRows()) avail -= g.ScrollBarWidth();
    const std::vector<int> widths = dropdowns::ScaleColumnWidths(design, avail);
    for (int i = 0; i < int(widths.size()) && i < g.ColCount(); ++i)
        if (!plat::runOut(both, [&] { g.SetColWidths(i, widths[std::size_t(i)]); })) return;
    g.SetLeftCol(g.FixedCols());  // the last step
}

bool TCustomExGridDropDown::eventFilter(QObject* watched, QEvent* event) {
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

namespace {
bool isGridKey(uint16_t Key) {
    return Key == VK_PRIOR || Key == VK_NEXT || Key == VK_END || Key == VK_HOME || Key == VK_UP || Key == VK_DOWN;
}
}  // namespace

void TCustomExGridDropDown::ControlKeyDown(uint16_t& Key, plat::TShiftState Shift) {
    // The key may close the pop-up, whose handlers may free the edit.
    if ((!isGridKey(Key) || Shift.contains(plat::ssAlt)) &&
        !plat::runOut(this, [&] { TExCustomDropDown::ControlKeyDown(Key, Shift); }))
        return;
    DoGridKeyDown(this, TGridRelayArgs<plat::TKeyEvent>(Key, Shift));
}

void TCustomExGridDropDown::ControlKeyUp(uint16_t& Key, plat::TShiftState Shift) {
    if (!isGridKey(Key) || Shift.contains(plat::ssAlt)) {
        // The key-up handler may free the edit.
        if (!plat::runOut(this, [&] { TExCustomDropDown::ControlKeyUp(Key, Shift); })) return;
    } else {
        FLookupEntry.clear();
    }
    DoGridKeyUp(this, TGridRelayArgs<plat::TKeyEvent>(Key, Shift));
}

void TCustomExGridDropDown::ControlKeyPress(QChar& Key) {
    const plat::TShiftState shift = plat::ShiftStateOf(QGuiApplication::keyboardModifiers(), Qt::NoButton);
    const bool alt = shift.contains(plat::ssAlt);
    if (FExColGrid &&
        (((Key == QChar(13) || Key == QChar(27)) && !alt) || FExColGrid->Options().contains(plat::goEditing))) {
        FLookupEntry.clear();
    } else if (FExColGrid) {
        // In the edit style a character typed in the pop-up is typed into the edit: it goes on from
        // the text the user typed there, and a text that names no row stays as typed.
        const bool typing = FStyle == dsDropDown && FLookupMethod == lmLookup && Key != QChar(9);
        if (typing) FLookupEntry = typedText();
        int found = -1;
        if (!lookupChar(Key, found)) return;
        if (typing && Key != QChar(8) && found < 0) {
            const QString entry = FLookupEntry;
            if (!SetText(entry)) return;
            SelectText(int(TextRules().Prefix.size() + entry.size()), int(TextRules().Prefix.size() + entry.size()));
        }
        // The search's handlers may have freed the grid, and the key's pop-up with it.
        if (!FExColGrid) return;
        TExColGrid& g = *FExColGrid;
        // A narrowing leaves the first row that is left; a lookup gives an item (or a grid row), and
        // an item's row is wherever a sort put it.
        const int row = FLookupMethod == lmNarrowDown || !FUseItems || found < 0 ? found : RowOfItem(found);
        if (row >= g.FixedRows() && row < g.RowCount()) {
            if (!showSearchRow(row)) return;
        } else {
            FLookupEntry.clear();
        }
    }
    DoGridKeyPress(this, TGridRelayArgs<plat::TKeyPressEvent>(Key));
}

bool TCustomExGridDropDown::showSearchRow(int ARow) {
    TExColGrid& g = *FExColGrid;
    // The search ends with the edit's own step, also where a handler freed only the grid.
    const bool was = std::exchange(FSearching, true);
    const auto restore = plat::onExitAlive(this, [this, was] { FSearching = was; });
    // The grid's scroll handler is relayed to the program's, which may free the edit or the grid.
    const plat::TWatch watch{this, &g};
    if (!plat::runOut(watch, [&] { g.plat::TStringGrid::FocusCell(0, ARow, true); })) return false;
    // The search reached the row: a close takes it.
    g.SetConfirmSelection(true);
    g.RepaintRow(ARow);
    if (g.VisibleRowCount() < g.RowCount() - g.FixedRows() &&
        !plat::runOut(watch, [&] { g.SetTopRow(std::min(ARow, g.MaxTopRow())); }))
        return false;
    return true;
}

void TCustomExGridDropDown::GridSelectCell(int ARow) {
    if (!FExColGrid) return;
    FSelRow = ARow;
    if (FExColGrid->MouseWheelSelection() || FSortClick) return;
    if (FSearching) {
        // The search has written the text: only the item follows the row.
        if (FUseItems && FLookupMethod == lmNarrowDown) FItemIndex = ItemOfRow(ARow);
        return;
    }
    // The last step: whether the edit survived the choice changes nothing here.
    if (FUseItems) {
        (void)setItemIndex(ItemOfRow(ARow));
    } else {
        QString text;
        if (!lookupCell(ARow, text) || !FExColGrid) return;
        if (!SetText(text) || !FExColGrid) return;
        (void)setItemIndex(ARow - FExColGrid->FixedRows());
    }
}

void TCustomExGridDropDown::GridSelect() {
    if (!FExColGrid) return;
    if (FExColGrid->ConfirmSelection() &&
        !setItemIndex(FUseItems ? ItemOfRow(FExColGrid->Row()) : FExColGrid->Row() - FExColGrid->FixedRows()))
        return;
    // The drop-up handlers may free the edit.
    if (!GridEditable && !plat::runOut(this, [&] { DoHideDropDown(false); })) return;
    if (!plat::callOut(this, OnSelect, this)) return;
}
