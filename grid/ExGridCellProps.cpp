// What the grid asks about one cell: colours, font, borders, alignment, editor, editability,
// fixedness, hint, check texts and column filter values.
#include "controls/ExUtil.h"
#include "platform/CallOut.h"
#include "grid/ExGrid.h"
#include "grid/ExGridFilterEntries.h"
#include "platform/DateTimePicker.h"

#include <QApplication>
#include <QPen>
#include <QPointer>
#include <algorithm>
#include <iterator>

namespace {

// The colour and font handed to events that speak Qt types, and what they changed taken back. The
// brush and font may belong to the sender's canvas: a handler that frees the sender takes them with
// it, and nothing comes back (false).
bool fireColorEvent(const TGridColorEvent& Event, QObject* Sender, int ACol, int ARow, plat::TGridDrawState AState,
                    plat::TBrush& ABrush, plat::TFont& AFont) {
    TGridDrawState state;
    for (auto item : {plat::gdSelected, plat::gdFocused, plat::gdFixed})
        if (AState.contains(item)) state.include(static_cast<TGridDrawStateItem>(item));
    const QColor before = plat::ToQColor(ABrush.Color());
    QBrush brush(before);
    QFont font = AFont.ToQFont();
    if (!plat::callOut(Sender, Event, Sender, ARow, ACol, state, brush, font)) return false;
    // Only a colour the handler set comes back: none and system colours stay what they were.
    if (brush.color() != before) ABrush.SetColor(plat::FromQColor(brush.color()));
    AFont.AssignQFont(font);
    return true;
}

// WithStyle: the pen's line style goes to the event and comes back from it (printing draws it).
bool fireBorderEvent(const TGridBorderEvent& Event, QObject* Sender, int ACol, int ARow, plat::TPen& APen,
                     TCellBorders& Borders, bool WithStyle = false) {
    static constexpr Qt::PenStyle qtStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                                Qt::DashDotDotLine, Qt::NoPen};
    const QColor before = plat::ToQColor(APen.Color());
    QPen pen(before);
    pen.setWidth(APen.Width());
    if (WithStyle) pen.setStyle(qtStyles[std::min<size_t>(APen.Style(), std::size(qtStyles) - 1)]);
    if (!plat::callOut(Sender, Event, Sender, ARow, ACol, pen, Borders)) return false;
    if (pen.color() != before) APen.SetColor(plat::FromQColor(pen.color()));
    APen.SetWidth(pen.width());
    if (WithStyle) {
        // A style the pens do not know (a custom pattern) draws solid.
        const auto* at = std::find(std::begin(qtStyles), std::end(qtStyles), pen.style());
        APen.SetStyle(at == std::end(qtStyles) ? plat::psSolid : plat::TPenStyle(at - std::begin(qtStyles)));
    }
    return true;
}

bool lessNoCase(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; }

}  // namespace

void TExStringGrid::GetCellHint(int ACol, int ARow, QString& AHint, QString& AWideHint) {
    if (!plat::callOut(this, OnGridHint, this, ARow, ACol, AHint)) return;
    if (OnGridWideHint) {
        if (!plat::callOut(this, OnGridWideHint, this, ARow, ACol, AWideHint)) return;
        // The hint painter decodes the wide form.
        if (!AWideHint.isEmpty()) AHint = EncodeWideText(AWideHint);
    }
}

void TExStringGrid::GetCellColor(int ACol, int ARow, plat::TGridDrawState AState, plat::TBrush& ABrush,
                                 plat::TFont& AFont) {
    // The caller's font may tell its changes to the program, which may free the grid: the colours
    // stop there.
    const plat::TWatch alive(this);
    const auto font = [&](auto&& Change) { return plat::runOut(alive, Change); };
    if (ActiveCellShow()) {
        const int d = DisplColIndex(ACol);
        if ((ARow == Row() && FixedCols() > 0 && d == FixedCols() - 1) ||
            (d == Col() && FixedRows() > 0 && ARow == FixedRows() - 1)) {
            if (!font([&] { AFont.Assign(FActiveCellFont); })) return;
            ABrush.SetColor(ActiveCellColor());
        }
    }
    // A cell standing in for a base whose row is hidden takes the base's colours.
    if (const TCellProperties* p = ShownProps(ACol, ARow)) {
        // Kinds that paint over their own background keep the painter's brush.
        switch (GetCellType(ACol, ARow)) {
        case ctIcon:
        case ctNone:
        case ctImageList:
        case ctEmpty:
        case ctImages:
        case ctComment:
            if (p->BrushColor() != plat::clNone) ABrush.SetColor(p->BrushColor());
            break;
        default:
            break;
        }
        // Read up front: a notice of the font may also take the cell's properties away.
        const TColor color = p->FontColor();
        const plat::TFontStyles style = p->FontStyle();
        const int size = p->FontSize();
        const QString name = p->FontName();
        if (color != plat::clNone && !font([&] { AFont.SetColor(color); })) return;
        if (!style.empty() && !font([&] { AFont.SetStyle(style); })) return;
        if (size != 0 && !font([&] { AFont.SetSize(size); })) return;
        if (!name.isEmpty() && !font([&] { AFont.SetName(name); })) return;
    }
    if (OnGetCellColor) (void)fireColorEvent(OnGetCellColor, this, ACol, ARow, AState, ABrush, AFont);
}

void TExStringGrid::GetCellPrintColor(int ACol, int ARow, plat::TGridDrawState AState, plat::TBrush& ABrush,
                                      plat::TFont& AFont) {
    if (OnGetCellPrintColor) (void)fireColorEvent(OnGetCellPrintColor, this, ACol, ARow, AState, ABrush, AFont);
}

void TExStringGrid::GetCellBorder(int ACol, int ARow, plat::TPen& APen, TCellBorders& Borders) {
    if (Grouping().HeaderUnderline() && ACol > 0 && IsNode(ARow)) {
        Borders = TCellBorders{};
        Borders.include(cbBottom);
        APen.SetColor(Grouping().HeaderLineColor());
        APen.SetWidth(Grouping().HeaderLineWidth());
    }
    if (Grouping().SummaryLine() && ACol > 0 && IsSummary(ARow)) {
        Borders = TCellBorders{};
        Borders.include(cbTop);
        APen.SetColor(Grouping().SummaryLineColor());
        APen.SetWidth(Grouping().SummaryLineWidth());
    }
    if (OnGetCellBorder) (void)fireBorderEvent(OnGetCellBorder, this, ACol, ARow, APen, Borders);
}

void TExStringGrid::GetCellPrintBorder(int ACol, int ARow, plat::TPen& APen, TCellBorders& Borders) {
    if (OnGetCellPrintBorder) (void)fireBorderEvent(OnGetCellPrintBorder, this, ACol, ARow, APen, Borders, true);
}

void TExStringGrid::GetCellAlign(int ACol, int ARow, TAlignment& HAlign, TVAlignment& VAlign) {
    // Column 0 holds the row check boxes.
    if (ACol == 0 && MouseActions().HotmailRowSelect()) HAlign = taCenter;
    if (!plat::callOut(this, OnGetAlignment, this, ARow, ACol, HAlign, VAlign)) return;
}

bool TExStringGrid::GetCellFormat(int ACol, TSortStyle& AStyle, QString& APrefix, QString& ASuffix) {
    return plat::callOut(this, OnGetFormat, this, ACol, AStyle, APrefix, ASuffix);
}

void TExStringGrid::GetGridCellEditor(int ACol, int ARow, TEditorType& AEditor) {
    if (!plat::callOut(this, OnGetEditorType, this, ACol, ARow, AEditor)) return;
}

void TExStringGrid::GetCellEditor(int ACol, int ARow, TEditorType& AEditor) {
    if (!plat::callOut(this, OnGetEditorType, this, ACol, ARow, AEditor)) return;
}

bool TExStringGrid::IsNoEditorCell(int ACol, int ARow) {
    if (!OnGetEditorType) return false;
    TEditorType ed = edNormal;
    if (!plat::callOut(this, OnGetEditorType, this, ACol, ARow, ed)) return false;
    return ed == edNone;
}

void TExStringGrid::IsFixedCell(int ACol, int ARow, bool& IsFixed) {
    // The row rule takes in the row just below the fixed minimum; the column rule does not.
    IsFixed = IsFixed || (FixedRowAlways() && ARow <= FFixedRowsMin && RowCount() == FFixedRowsMin) ||
              (FixedColAlways() && ACol < FFixedColsMin && ColCount() == FFixedColsMin) || ACol < FixedCols() ||
              ARow < FixedRows();
    // The event can make a normal cell fixed, never a fixed one normal.
    if (!IsFixed && OnIsFixedCell && !plat::callOut(this, OnIsFixedCell, this, ARow, ACol, IsFixed)) return;
}

bool TExStringGrid::askFixed(int ACol, int ARow, bool& Fixed) {
    return plat::runOut(this, [&] {
        // untouched after: the answer is read once the road has said the grid stands
        Fixed = IsFixed(ACol, ARow);
    });
}

void TExStringGrid::CanEditCell(int ACol, int ARow, bool& CanEdit) {
    const plat::TGridCoord bc = BaseCell(ACol, ARow);
    if (CellHasProperties(bc.X, bc.Y) && CanEdit) {
        CanEdit = !GetReadOnly(bc.X, bc.Y);
        if (!Options().contains(plat::goEditing) && !FEditDisable && !MouseActions().RangeSelectAndEdit())
            CanEdit = false;
    }
    if (bc.X < ColCount() + NumHiddenColumns())
        DoCanEditCell(bc.X, bc.Y, CanEdit);
    else
        CanEdit = true;
}

void TExStringGrid::DoCanEditCell(int ACol, int ARow, bool& CanEdit) {
    if (!plat::callOut(this, OnCanEditCell, this, ARow, ACol, CanEdit)) return;
}

void TExStringGrid::IsPasswordCell(int ACol, int ARow, bool& IsPassword) {
    if (!plat::callOut(this, OnIsPasswordCell, this, ARow, ACol, IsPassword)) return;
}

void TExStringGrid::GetWordWrap(int ACol, int ARow, bool& WordWrap) {
    if (!plat::callOut(this, OnGetWordWrap, this, ACol, ARow, WordWrap)) return;
}

bool TExStringGrid::HasComboBox(int ACol, int ARow) {
    bool has = false;
    if (OnHasComboBox) {
        if (!plat::callOut(this, OnHasComboBox, this, ACol, ARow, has)) return false;
        return has;
    }
    if (ControlLook().DropDownAlwaysVisible()) {
        TEditorType ed = DefaultEditor();
        // untouched after: only the editor kind in hand is read
        GetCellEditor(ACol, ARow, ed);
        has = ed == edComboEdit || ed == edComboList;
    }
    return has;
}

bool TExStringGrid::HasSpinEdit(int ACol, int ARow) {
    if (ACol < FixedCols() || ARow < FixedRows()) return false;
    bool has = false;
    if (OnHasSpinEdit) {
        if (!plat::callOut(this, OnHasSpinEdit, this, ACol, ARow, has)) return false;
        return has;
    }
    if (ControlLook().SpinButtonsAlwaysVisible()) {
        TEditorType ed = DefaultEditor();
        // untouched after: only the editor kind in hand is read
        GetGridCellEditor(ACol, ARow, ed);
        has = ed == edSpinEdit || ed == edFloatSpinEdit || ed == edTimeSpinEdit || ed == edDateSpinEdit;
    }
    return has;
}

bool TExStringGrid::GetCheckTrue(int ACol, int ARow, QString& Value) {
    Value = CheckTrue;
    return plat::callOut(this, OnGetCheckTrue, this, ACol, ARow, Value);
}

bool TExStringGrid::GetCheckFalse(int ACol, int ARow, QString& Value) {
    Value = CheckFalse;
    return plat::callOut(this, OnGetCheckFalse, this, ACol, ARow, Value);
}

bool TExStringGrid::GetColumnFilter(int Column, bool& HasValues) {
    HasValues = false;
    FFilterList.clear();
    // A column outside the grid has no values; the event still has its word.
    const bool inGrid = Column >= 0 && Column < TotalColCount();
    if (inGrid && FilterDropDownAuto() && (Column >= FixedCols() || FilterDropDownColumns() == fdAll)) {
        QStringList values;
        std::vector<std::pair<QString, QString>> entries;
        if (!exgridfilter::ColumnValueEntries(*this, Column, entries)) return false;
        for (const auto& [entry, value] : entries) values << entry;
        // Sorted, and of texts equal but for case the first met kept: sorting once, not an insert
        // into the sorted list for each row.
        std::stable_sort(values.begin(), values.end(), lessNoCase);
        values.erase(std::unique(values.begin(), values.end(),
                                 [](const QString& a, const QString& b) {
                                     return QString::compare(a, b, Qt::CaseInsensitive) == 0;
                                 }),
                     values.end());
        FFilterList = std::move(values);
        if (!FilterDropDownClear().isEmpty()) FFilterList.prepend(FilterDropDownClear());
    }
    if (!plat::callOut(this, OnGetColumnFilter, this, Column, FFilterList)) return false;
    HasValues = !FFilterList.isEmpty();
    return true;
}

void TExStringGrid::GetCellCursor(int ACol, int ARow, int X, int Y) {
    if (!OnGetCellCursor) return;
    QCursor c = Cursor();
    if (!plat::callOut(this, OnGetCellCursor, this, ACol, ARow, X, Y, c)) return;
    // Shown at once; the grid's own Cursor setting stays.
    if (QWidget* vp = viewport()) vp->setCursor(c);
}

bool TExStringGrid::GetCellDefaults(int ACol, int ARow, plat::TQuietFont& AFont, plat::TBrush& ABrush, TColor& ColorTo,
                                    TColor& MirrorColor, TColor& MirrorColorTo, TAlignment& HA, TVAlignment& VA,
                                    bool& WW, TCellGradientDirection& GD) {
    if (!TBaseGrid::GetCellDefaults(ACol, ARow, AFont, ABrush, ColorTo, MirrorColor, MirrorColorTo, HA, VA, WW, GD))
        return false;
    // The events below may give cells properties themselves; those made meanwhile take the plain
    // defaults, or making them would ask the events again without end. They may free the grid too:
    // nothing of it is read or put back then.
    if (FMakingCellDefaults) return true;
    const plat::TWatch alive(this);
    FMakingCellDefaults = true;
    const auto making = plat::onExitAlive(alive, [this] { FMakingCellDefaults = false; });
    // The cell is a real column; whether it is fixed or banded depends on where it is shown. A shown
    // column is asked by its place and mapped back to itself; a hidden one has no place.
    const bool shown = !IsHiddenColumn(ACol);
    const int place = shown ? DisplColIndex(ACol) : ACol;
    plat::TGridDrawState state;
    if (!plat::runOut(alive, [&] {
            GetVisualProperties(place, ARow, state, false, false, shown, ABrush, ColorTo, MirrorColor, MirrorColorTo,
                                AFont, HA, VA, WW, GD);
        }))
        return false;
    // A new properties object must not freeze fixed, band, gradient or selection colours.
    bool fixed = false;
    if (!plat::runOut(alive, [&] {
            // untouched after: the answer is read once the road has said the grid stands
            fixed = IsFixed(place, ARow);
        }))
        return false;
    if (fixed || Bands().Active() || BackGround().Display() == bdGradientHorz ||
        BackGround().Display() == bdGradientVert || state.contains(plat::gdSelected)) {
        ABrush.SetColor(plat::clNone);
        ColorTo = plat::clNone;
    }
    return true;
}

plat::TFont TExStringGrid::GetCellFont(int ACol, int ARow) const {
    // A font of its own, built here, that tells nobody of its changes.
    plat::TQuietFont f;
    if (!CellHasProperties(ACol, ARow)) {
        f.Assign(const_cast<TExStringGrid*>(this)->Font());
        return f;
    }
    const TCellProperties* p = GridObjects(ACol, ARow);
    f.SetName(p->FontName());
    f.SetSize(p->FontSize());
    f.SetStyle(p->FontStyle());
    f.SetColor(p->FontColor());
    return f;
}

bool TExStringGrid::SearchFooterAction(const QString& Value, int ACol, int ARow, TSearchAction SearchAction) {
    return plat::callOut(this, OnSearchFooterAction, this, Value, ACol, ARow, SearchAction);
}

bool TExStringGrid::ButtonClick(int ACol, int ARow) { return plat::callOut(this, OnButtonClick, this, ACol, ARow); }

void TExStringGrid::ExpandClick(int ACol, int ARow, bool Expanded) {
    const QPointer<TCellGraphic> button = GetCellGraphic(ACol, ARow);
    const bool hadButton = button != nullptr;
    if (!plat::callOut(this, OnExpandClick, this, ACol, ARow, Expanded)) return;
    // The handler may have moved or removed rows: the height goes to the row that holds the button
    // now, and nowhere when the button went with its row.
    int row = ARow;
    if (hadButton && (row >= RowCount() || GetCellGraphic(ACol, row) != button)) {
        row = -1;
        for (int r = 0; button && r < RowCount() && row < 0; ++r)
            if (GetCellGraphic(ACol, r) == button) row = r;
    }
    if (row >= 0 && row < RowCount()) SetRowHeights(row, GetExpandHeight(ACol, row, Expanded));
}

void TExStringGrid::ComboCloseUp(int ACol, int ARow) {
    if (!plat::callOut(this, OnComboCloseUp, this, ARow, ACol)) return;
}

void TExStringGrid::ComboDropDown(int ACol, int ARow) {
    (void)plat::callOut(this, OnComboDropDown, this, ARow, ACol);
}

bool TExStringGrid::GetReadOnly(int ACol, int ARow) const {
    return CellHasProperties(ACol, ARow) && GridObjects(ACol, ARow)->ReadOnly();
}

void TExStringGrid::SetReadOnly(int ACol, int ARow, bool Value) {
    if (TCellProperties* p = GetCellProperties(ACol, ARow)) p->SetReadOnly(Value);
}

void TExStringGrid::DateTimeChanged(const QDateTime& ADateTime) {
    if (!plat::callOut(this, OnDateTimeChange, this, Col(), Row(), ADateTime)) return;
}

void TExStringGrid::DatePickerChange(const plat::TDateTimePicker& Picker) {
    if (!OnEditChange) return;
    const QDateTime v = Picker.DateTime();
    const QString text =
        Picker.Kind() == plat::dtkTime ? v.time().toString(GetLongTimeFormat()) : v.date().toString(GetShortDateFormat());
    if (!plat::callOut(this, OnEditChange, this, Col(), Row(), text)) return;
}

void TExStringGrid::DatePickerCloseUp() {
    if (!plat::callOut(this, OnDatePickerCloseUp, this, Row(), Col())) return;
    if (MouseActions().DirectDateClose()) HideEditor();
}

void TExStringGrid::DatePickerDropDown() {
    // The picker gives its calendar the today mark and week numbers itself as it drops down.
    if (!plat::callOut(this, OnDatePickerDropDown, this, Row(), Col())) return;
}
