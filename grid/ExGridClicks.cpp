// The clicks, double clicks and cell hints the table dialogs handle, and sizing a column to its
// content.
#include "controls/ExHTMLRender.h"
#include "platform/FocusNotices.h"
#include "platform/CallOut.h"
#include "controls/ExHTMLUtil.h"
#include "controls/ExUtil.h"
#include "grid/ExGrid.h"
#include "grid/ExGridFilterEntries.h"
#include "grid/ExGridGraphics.h"
#include "grid/ExGridLook.h"
#include "grid/ExGridPaint.h"
#include "grid/ExGridParts.h"
#include "grid/ExGridScopes.h"
#include "platform/Clock.h"
#include "platform/Colors.h"
#include "platform/Guard.h"
#include "platform/PopupMenu.h"
#include "platform/Process.h"

#include <QFontMetrics>
#include <QPalette>
#include <algorithm>
#include <utility>
#include <vector>

void TExStringGrid::ClickCell(int ARow, int ACol) {
    if (!plat::callOutGuarded(this, OnClickCell, this, ARow, ACol)) return;
}

void TExStringGrid::DblClickCell(int ARow, int ACol) {
    if (!plat::callOutGuarded(this, OnDblClickCell, this, ARow, ACol)) return;
}

QString TExStringGrid::CellHint(int ARow, int ACol) {
    // A wide-encoded hint is drawn in the grid's font.
    SetHintFontName(Font().Name());
    QString hint = toolTip();
    const bool normal = ACol >= FixedCols() && ACol < ColCount() - FixedRightCols() && ARow >= FixedRows() &&
                        ARow < RowCount() - FixedFooters();
    if (FHintShowCells && normal) {
        // The cell's text passes the display-text handler, which may free the grid.
        const plat::TWatch alive(this);
        const int real = RealColIndex(ACol);
        QString text;
        if (!readCell(real, ARow, text)) return {};
        if (ClassifyCellText(text, false) == 5) {
            hint = DecodeWideText(text);
        } else if (FHTMLHint) {
            hint = text;
        } else {
            hint = GetStrippedCell(real, ARow);
            if (!alive.alive()) return {};
        }
    }
    if (!plat::callOutGuarded(this, OnGridHint, this, ARow, ACol, hint)) return {};
    return hint;
}

bool TExStringGrid::KeyPress(QChar Key) {
    // The character's handlers may free the grid: a freed grid took it.
    const plat::TWatch alive(this);
    DoKeyPress(Key);
    if (!alive.alive()) return true;
    return Key.isNull();
}

void TExStringGrid::ComboChange(int ACol, int ARow, int ItemIndex, const QString& Text) {
    if (!plat::callOutGuarded(this, OnComboChange, this, ACol, ARow, ItemIndex, Text)) return;
}

void TExStringGrid::CheckBoxClick(int ACol, int ARow) {
    // The check text's handler may free the grid.
    const plat::TWatch alive(this);
    bool state = false;
    const bool box = GetCheckBoxState(ACol, ARow, state);
    if (!alive.alive()) return;
    if (box) plat::guarded([&] { CheckBoxClick(ACol, ARow, state); });
}

void TExStringGrid::SetRowSelect(bool On) {
    plat::TGridOptions options = Options();
    if (options.contains(plat::goRowSelect) == On) return;
    SetOptions(On ? options.include(plat::goRowSelect) : options.exclude(plat::goRowSelect));
}

bool TExStringGrid::RowSelect() const { return Options().contains(plat::goRowSelect); }

QString TExStringGrid::GetCheckTrue(int ACol, int ARow) {
    QString value;
    // untouched after: only the local value is handed back, whether or not the handler freed the grid
    (void)plat::runOut(this, [&] { GetCheckTrue(ACol, ARow, value); });
    return value;
}

QString TExStringGrid::GetCheckFalse(int ACol, int ARow) {
    QString value;
    // untouched after: only the local value is handed back, whether or not the handler freed the grid
    (void)plat::runOut(this, [&] { GetCheckFalse(ACol, ARow, value); });
    return value;
}

TEditorType TExStringGrid::GetCellEditor(int ACol, int ARow) {
    TEditorType editor = DefaultEditor();
    // untouched after: only the local kind is handed back, whether or not the handler freed the grid
    (void)plat::runOut(this, [&] { GetCellEditor(ACol, ARow, editor); });
    return editor;
}

bool TExStringGrid::CanEditCell(int ACol, int ARow) {
    if (ACol < 0 || ARow < FixedRows() || ACol >= TotalColCount() || ARow >= RowCount() ||
        DisplColIndex(ACol) < FixedCols())
        return false;
    bool can = true;
    if (!askCanEdit(ACol, ARow, can)) return false;
    return can;
}

int TExStringGrid::GetDropDownCount(int ACol, int ARow) {
    // Asking for the editor lets a column item put its own count in place; the handler asked may
    // free the grid.
    const plat::TWatch alive(this);
    GetCellEditor(ACol, ARow);
    if (!alive.alive()) return 0;
    return ControlLook().DropDownCount();
}

int TExStringGrid::GetEditLength(int, int) { return FMaxEditLength; }

void TExStringGrid::AutoSizeCol(int ACol, int Padding) { (void)autoSizeCol(ACol, Padding); }

bool TExStringGrid::autoSizeCol(int ACol, int Padding) {
    if (ACol < 0 || ACol >= ColCount()) return true;
    // The cells' handlers may free the grid while it is fitted. The padding goes onto the column
    // just fitted: the scroll notice of the fitted width waits until it is written.
    plat::TBracket held = holdScrollNotice();
    int at = -1;
    if (!calcColumnFitWidth(ACol, FSizeGrowOnly, &at)) return false;
    if (Padding != 0 && at >= 0 &&
        !setColWidths(at, ClampToLimits(ColWidths(at) + Padding, FMinColWidth, FMaxColWidth)))
        return false;
    return held.End();
}

// ---------------------------------------------------------------- selected cells, rows and columns

int TExStringGrid::SelectedRowCount() const {
    if (FMouseActions->DisjunctRowSelect()) return FSelectedRows->Count();
    const plat::TGridRect s = Selection();
    const int bottom = std::min(s.Bottom, RowCount() - FFixedFooters - 1);
    // A merged block at the top reaching past the bottom counts whole; one at the bottom adds its rows.
    // Spans by shown rows: a block's hidden rows are no rows of the selection.
    plat::TGridRect b;
    plat::TGridCoord base;
    if (ShownBlock(s.Left, s.Top, b, base)) {
        const int span = ShownSpan(s.Left, s.Top).Y;
        return s.Top + span > bottom ? span + 1 : std::abs(s.Top - bottom) + 1;
    }
    if (bottom >= 0 && ShownBlock(s.Left, bottom, b, base))
        return std::abs(s.Top - bottom) + ShownSpan(s.Left, bottom).Y + 1;
    return std::abs(s.Top - bottom) + 1;
}

int TExStringGrid::SelectedRow(int i) const {
    if (FMouseActions->DisjunctRowSelect()) return i >= 0 && i < FSelectedRows->Count() ? FSelectedRows->Items(i) : -1;
    const plat::TGridRect s = Selection();
    const int row = std::min(s.Top, s.Bottom) + i;
    return i >= 0 && row <= std::max(s.Top, s.Bottom) ? row : -1;
}

int TExStringGrid::SelectedColCount() const {
    if (FMouseActions->DisjunctColSelect()) return ColSelectCount();
    const plat::TGridRect s = Selection();
    // Spans by shown columns: a block's hidden columns are no columns of the selection.
    plat::TGridRect b;
    plat::TGridCoord base;
    if (ShownBlock(s.Left, s.Top, b, base)) {
        const int span = ShownSpan(s.Left, s.Top).X;
        return s.Left + span > s.Right ? span + 1 : std::abs(s.Left - s.Right) + 1;
    }
    if (ShownBlock(s.Right, s.Top, b, base)) return std::abs(s.Left - s.Right) + ShownSpan(s.Right, s.Top).X + 1;
    return std::abs(s.Left - s.Right) + 1;
}

bool TExStringGrid::SelectedCells(int ACol, int ARow) const {
    if (FMouseActions->DisjunctCellSelect()) return IsSelectedCell(ACol, ARow);
    const plat::TGridRect s = Selection();
    return ACol >= std::min(s.Left, s.Right) && ACol <= std::max(s.Left, s.Right) &&
           ARow >= std::min(s.Top, s.Bottom) && ARow <= std::max(s.Top, s.Bottom);
}

void TExStringGrid::SetSelectedCells(int ACol, int ARow, bool Value) {
    TIntList& cells = *FSelectedCells;
    // The list tells its change once, with the whole pair in or out: the notice is a road to the
    // program's code, which may free the grid.
    for (int i = 0; i + 1 < cells.Count(); i += 2)
        if (cells.Items(i) == ACol && cells.Items(i + 1) == ARow) {
            if (Value) return;
            if (!plat::runOut(this, [&] { cells.DeleteIndexes({i, i + 1}); })) return;
            RepaintCell(ACol, ARow);
            return;
        }
    if (!Value) return;
    std::vector<int32_t> pairs;
    pairs.reserve(size_t(cells.Count()) + 2);
    for (int i = 0; i < cells.Count(); ++i) pairs.push_back(cells.Items(i));
    pairs.push_back(ACol);
    pairs.push_back(ARow);
    if (!plat::runOut(this, [&] { cells.SetValues(std::move(pairs)); })) return;
    RepaintCell(ACol, ARow);
}

int TExStringGrid::SelectedCellsCount() {
    if (FMouseActions->DisjunctCellSelect()) return FSelectedCells->Count() / 2;
    TIntList& cells = *FSelectedCells;
    cells.Clear();
    const plat::TGridRect s = Selection();
    std::vector<int32_t> pairs;
    if (s.Left == s.Right && s.Top == s.Bottom) {
        pairs = {Col(), Row()};
    } else {
        for (int c = s.Left; c <= s.Right; ++c)
            for (int r = s.Top; r <= s.Bottom; ++r) {
                pairs.push_back(c);
                pairs.push_back(r);
            }
    }
    // The list's change notice may free the grid.
    if (!plat::runOut(this, [&] { cells.SetValues(std::move(pairs)); })) return 0;
    return cells.Count() / 2;
}

plat::TGridCoord TExStringGrid::SelectedCell(int Index) const {
    return {FSelectedCells->Items(2 * Index), FSelectedCells->Items(2 * Index + 1)};
}

bool TExStringGrid::endEditLeftBySelection(int ACol, int ARow) {
    if (!EditorMode() || (ACol == Col() && ARow == Row())) return true;
    // The edit's end writes where the current cell stands: an edit left open while the selection
    // takes the current cell elsewhere would write its text there too. It ends in its own cell
    // first; one still open then keeps the selection where it is.
    return plat::runOut(this, [&] { HideEditor(); }) && !EditorMode();
}

void TExStringGrid::SelectCells(int FromCol, int FromRow, int ToCol, int ToRow) {
    if (!endEditLeftBySelection(ToCol, ToRow)) return;
    SetSelection({FromCol, FromRow, ToCol, ToRow});
}

void TExStringGrid::ClearSelectedCells() {
    if (!endEditLeftBySelection(FixedCols(), FixedRows())) return;
    SetSelection({FixedCols(), FixedRows(), FixedCols(), FixedRows()});
    FSelectedCells->Clear();
    InvalidateGrid();
}

void TExStringGrid::ClearModifiedRows() {
    FModifiedRows->Clear();
    InvalidateGrid();
}

// ---------------------------------------------------------------- sorting by a header click

bool TExStringGrid::headerSortClick(plat::TShiftState Shift, int X, int Y) {
    // The release of a border double click sorts nothing.
    if (std::exchange(FDblClk, false)) return true;
    const plat::TGridCoord at = MouseCoord(X, Y);
    if (at.X < 0 || at.Y < 0 || at.X >= ColCount()) return true;
    const plat::TRect r = CellRect(at.X, at.Y);
    if (at.Y == 0 && Options().contains(plat::goColSizing) && (X - r.Left < 4 || r.Right - X < 4)) return true;
    // The header's drop-down and filter buttons take their own clicks.
    if (X > r.Right - 16) {
        bool button = false;
        if (hoverFixedCell(at.X, at.Y) && !fixedDropDownShown(RealColIndex(at.X), button)) return false;
        if (!button && at.Y == FFilterDropDownRow && RealColIndex(at.X) < AllColCount() &&
            !filterButtonShown(RealColIndex(at.X), button))
            return false;
        if (button) return true;
    }
    // The button and filter queries are the program's code: the column may be gone.
    if (at.X >= ColCount() || at.Y >= RowCount()) return true;
    TSortSettings& ss = *FSortSettings;
    if (at.Y != ss.Row() || FSortPress.Y != ss.Row() || FixedRows() == 0 || RowCount() <= 2 || !ss.Show()) return true;
    if (at.X < FixedCols() && !ss.FixedCols()) return true;
    const int real = RealColIndex(at.X);
    {
        // The box's question may reach a handler that frees the grid.
        const plat::TWatch alive(this);
        const bool inBox = IsInCheckBox(real, at.Y, X, Y);
        if (!alive.alive()) return false;
        if (inBox) return true;
    }
    bool doSort = !IsIgnoredColumn(real);
    if (doSort && !plat::callOutGuarded(this, OnCanSort, this, real, doSort)) return false;
    if (!doSort) {
        RepaintCell(at.X, at.Y);
        return true;
    }
    if ((FEditMode || defaultEditorOpen()) && !HideInplaceEdit()) return false;
    // Merged column blocks would tie rows together: they are split for the sort and merged again
    // over the new order.
    const bool remerge = ss.AutoColumnMerge();
    if (remerge)
        for (int c = 0; c < AllColCount(); ++c) SplitColumnCells(c);  // stored columns, hidden ones too
    const int leftCol = LeftCol();
    const int64_t started = plat::realClock().nowMs();
    // The sort's handlers (compares, formats) may free the grid.
    const plat::TWatch alive(this);
    const auto sortRows = [&] {
        return plat::runOut(alive, [&] {
            if (HasNodes())
                QSortGroup();
            else
                QSort();
        });
    };
    if (ss.IndexShow()) {
        TSortIndexList& idx = *FSortIndexes;
        const bool key = Shift.contains(ss.IndexSortKey() == ikCtrl ? plat::ssCtrl : plat::ssShift);
        const int at_ = idx.FindIndex(real);
        // The index list tells its change, a road to the program's code.
        if (!plat::runOut(alive, [&] {
                if (key && at_ < 0) {
                    idx.AddIndex(real, ss.InitSortDirection() != sdAscending);
                } else if (key || (at_ == 0 && idx.Count() == 1)) {
                    idx.ToggleIndex(real);
                } else {
                    idx.Clear();
                    idx.AddIndex(real, ss.InitSortDirection() == sdAscending);
                }
            }))
            return false;
        // The sort takes what the list holds after its handler, which may have emptied it: an
        // empty list sorts nothing, and the rows stay.
        if (idx.Count() > 0 && !plat::runOut(alive, [&] {
                if (HasNodes())
                    QSortGroupIndexed();
                else
                    QSortIndexed();
            }))
            return false;
        ss.SetColumn(idx.Count() > 0 ? idx.SortColumns(0) : -1);
    } else if (real == ss.Column()) {
        const TSortDirection next = ss.Direction() == sdAscending ? sdDescending : sdAscending;
        // The unsorted order can come back only while the rows are those that were sorted.
        const int xref = FSortRowXRef->Count();
        if (ss.UndoSort() && next == ss.InitSortDirection() && (xref == RowCount() || xref == 0)) {
            QUnSort();
            if (!alive.alive()) return false;
            ss.SetColumn(-1);
        } else {
            ss.SetDirection(next);
            if (!sortRows()) return false;
        }
    } else {
        ss.SetColumn(real);
        ss.SetDirection(ss.InitSortDirection());
        if (!sortRows()) return false;
    }
    FSortTime = int(plat::realClock().nowMs() - started);
    if (RowSelect() && FNavigation->KeepHorizScroll() && LeftCol() != leftCol) {
        gridscope::UpdateBlock update(*this);
        if (!setLeftCol(leftCol)) return false;  // the scroll's handler freed the grid
        if (!update.End()) return false;
    }
    if (remerge)
        for (int i = 0; i < FMergedColumns->Count(); ++i) {
            // A merge reaches the program's handlers, which may free the grid.
            MergeColumnCells(FMergedColumns->Items(i), i == 0);
            if (!alive.alive()) return false;
        }
    if (FControlList && FControlList->Count() > 0) CellControlsUpdate(false);
    InvalidateGrid();
    const int sorted = ss.Column();
    return plat::runOut(this, [&] { ClickSort(sorted); });
}

// ---------------------------------------------------------------- anchors and form controls

namespace {
// Cell texts come from files, imports, pastes and drops: the desktop opens only web, mail and
// file addresses, never a program path or another scheme.
bool openableAnchor(const QString& Anchor) {
    const int colon = Anchor.indexOf(u':');
    if (colon <= 0) return false;
    const QString scheme = Anchor.left(colon).toLower();
    return scheme == QLatin1StringView("http") || scheme == QLatin1StringView("https") ||
           scheme == QLatin1StringView("mailto") || scheme == QLatin1StringView("file");
}
}  // namespace

bool TExStringGrid::anchorClick(int ACol, int ARow, int X, int Y, bool UserPress) {
    const int real = RealColIndex(ACol);
    if (real >= AllColCount()) return false;
    // The display-text, picture and click handlers below may free the grid: a freed grid took the
    // press, and the caller touches nothing after it.
    const plat::TWatch alive(this);
    QString text;
    if (!ReadCellEx(real, ARow, text)) return true;
    const bool html = ClassifyCellText(text, FEnableHTML) == 1;
    const bool url = !html && FURLShow && ContainsURL(text);
    if (!html && !url) return false;
    QString anchor;
    THTMLRenderOut out;
    // The cell as the hit test laid its controls out.
    plat::TRect drawnOn;
    if (url) {
        anchor = text;
    } else {
        drawnOn = CellRect(ACol, ARow);
        plat::TRect r = drawnOn;
        r.Left += FXYOffset.x() + 1;
        r.Top += FXYOffset.y() + 1;
        if (GetCellType(real, ARow) == ctCheckBox) r.Left += FControlLook->CheckSize();
        THTMLRenderIn in;
        in.Text = text;
        in.Rect = r;
        in.X = X;
        in.Y = Y;
        in.HitTestOnly = true;
        in.Container = FPictureContainer;
        in.PictureCache = &FImageCache;
        in.Images = FGridImages;
        const bool hit = RenderHTML(Canvas(), in, out);
        if (!alive.alive()) return true;
        if (!hit) {
            // A cell of form controls pressed beside them is selected as any cell.
            if (!HasControlTag(text)) return false;
            ClickCell(ARow, ACol);
            if (!alive.alive()) return true;
            // A grid freed as its edit ended is told by the caller's watch.
            if ((FEditMode || defaultEditorOpen()) && !HideInplaceEdit()) return true;
            // untouched after: the answer says the press was taken; the caller's watch tells a freed grid
            plat::TStringGrid::FocusCell(ACol, ARow, true);
            return true;
        }
        anchor = out.AnchorVal;
    }
    if (!out.ControlID.isEmpty()) {
        // The handlers below may scroll the grid, or move the cell's row or column: the control
        // pressed acts in its cell wherever that then stands, and what it places is laid out on the
        // cell as it then stands; a cell gone or scrolled off the screen takes nothing more.
        const gridscope::CellFollow pressed(*this, real, ARow);
        int col = ACol, row = ARow, rc = real;
        plat::TRect now = drawnOn;
        const auto stands = [&] {
            if (!pressed.Stands() || IsHiddenColumn(pressed.RealCol())) return false;
            rc = pressed.RealCol();
            row = pressed.Row();
            col = DisplColIndex(rc);
            now = CellRect(col, row);
            return !now.IsEmpty() && !drawnOn.IsEmpty();
        };
        bool can = Options().contains(plat::goEditing);
        // A freed grid: the press was taken, the caller touches nothing after it.
        if (!askCanEdit(real, ARow, can) || !can) return true;
        if (!endCellControlEdit()) return true;
        if (!stands()) return true;
        if (!ReadCellEx(rc, row, text)) return true;
        if (!stands()) return true;
        QString value = out.ControlValue;
        const QString& type = out.ControlType;
        if (type == QLatin1StringView("BUTTON")) {
            // Drawn pressed until the button comes up.
            FCtrlDown = true;
            FCtrlCell = {col, row};
            FCtrlPress = {X - drawnOn.Left, Y - drawnOn.Top};
            RepaintCell(col, row);
        } else if (type == QLatin1StringView("CHECK")) {
            value = value.compare(QLatin1StringView("TRUE"), Qt::CaseInsensitive) == 0 ? QStringLiteral("FALSE")
                                                                                       : QStringLiteral("TRUE");
            if (SetControlValue(text, out.ControlID, value) && !plat::runOut(alive, [&] { SetCells(rc, row, text); }))
                return true;
        } else if (type == QLatin1StringView("RADIO")) {
            QString reset;
            ResetRadioControls(text, reset);
            value = QStringLiteral("TRUE");
            if (SetControlValue(reset, out.ControlID, value) && !plat::runOut(alive, [&] { SetCells(rc, row, reset); }))
                return true;
        }
        if (!plat::callOutGuarded(this, OnControlClick, this, row, col, out.ControlID, type, value)) return true;
        if (!stands()) return true;
        plat::TRect R = out.ControlRect;
        const int dx = now.Left - drawnOn.Left, dy = now.Top - drawnOn.Top;
        R.Left += dx;
        R.Right += dx;
        R.Top += dy;
        R.Bottom += dy;
        StartCellControlEdit(col, row, out.ControlID, type, value, R);
        return true;
    }
    bool autoHandle = true;
    if (!plat::callOutGuarded(this, OnAnchorClick, this, ARow, ACol, anchor, autoHandle)) return true;
    if (!autoHandle) return true;
    const int cellRef = anchor.indexOf(QLatin1StringView("CELL://"), 0, Qt::CaseInsensitive);
    if (cellRef >= 0) {
        QPoint p;
        if (ParseCellRef(anchor.mid(cellRef + 7), p) && p.x() >= 0 && p.x() < ColCount() && p.y() >= 0 &&
            p.y() < RowCount()) {
            // The cell move's handlers may free the grid.
            if (!setCurrentCell(p.x(), p.y(), true)) return true;
            ScrollInView(p.x(), p.y());  // untouched after: the answer says the anchor was handled
        }
        return true;
    }
    if (UserPress && openableAnchor(anchor)) plat::openUrl(anchor);
    return true;
}

// ---------------------------------------------------------------- radio groups and ratings

bool TExStringGrid::ClickRadioGroup(int ACol, int ARow, int XOffset, int YOffset) {
    const int real = RealColIndex(ACol);
    if (real >= AllColCount()) return true;
    const plat::TGridCoord rb = BaseCell(real, ARow);
    const int col = DisplColIndex(rb.X), row = rb.Y;
    // The press inside the cell (the whole block of a merged one) as the paint laid it out.
    const plat::TRect cell = CellRect(ACol, ARow);
    const QPoint at(cell.Left + XOffset, cell.Top + YOffset);
    // The cell move's and the colour queries' handlers may free the grid.
    const plat::TWatch alive(this);
    bool fixed = false;
    if (!askFixed(col, row, fixed)) return false;
    if (!fixed && !plat::runOut(alive, [&] { plat::TStringGrid::FocusCell(col, row, true); })) return false;
    if (row >= RowCount() || rb.X >= AllColCount()) return true;
    // The options are spaced by the cell's own font, as the paint takes it: the colour queries may
    // change it (and anything else), so the graphic is taken after them.
    plat::TCanvas measure(viewport());
    {
        plat::TGridDrawState state;
        plat::TBrush brush;
        plat::TColor colorTo = plat::clNone, mirror = plat::clNone, mirrorTo = plat::clNone;
        TAlignment ha = taLeftJustify;
        TVAlignment va = vtaTop;
        bool ww = false;
        TCellGradientDirection gd = GradientVertical;
        measure.Font().Assign(Font());
        GetVisualProperties(rb.X, row, state, false, false, false, brush, colorTo, mirror, mirrorTo, measure.Font(), ha,
                            va, ww, gd);
        if (!alive.alive()) return false;
        measure.Font().SetSize(measure.Font().Size() + FZoomFactor);
    }
    if (row >= RowCount() || rb.X >= AllColCount()) return true;
    // Asked before the graphic is taken: the query's handler may change the cells, or free the grid.
    if (!askFixed(col, row, fixed)) return false;
    if (row >= RowCount() || rb.X >= AllColCount()) return true;
    TCellGraphic* g = GetCellGraphic(rb.X, row);
    if (!g || g->CellType != ctRadio || !g->CellStrings) return true;
    const QStringList options = *g->CellStrings;
    // The paint's graphic rectangle: the content inside the grid lines, one pixel out, then in by
    // the offset less one.
    const int dx = FXYOffset.x() + BaseGridLineWidth() - 2, dy = FXYOffset.y() + BaseGridLineWidth() - 2;
    plat::TRect R{cell.Left + dx, cell.Top + dy, cell.Right - dx, cell.Bottom - dy};
    if (fixed) R.Top += 1;
    for (const TRadioOptionPlace& p : LayoutRadioGroup(R, false, 1, radioStyle(FControlLook->ControlStyle()),
                                                       g->CellBoolean, options, int(options.size()),
                                                       FControlLook->RadioSize(), measure)) {
        const plat::TRect& a = p.Area;
        if (at.x() < a.Left || at.x() >= a.Right || at.y() < a.Top || at.y() >= a.Bottom) continue;
        const int i = p.Index;
        if (!plat::runOut(alive, [&] {
                if (g->CellIndex == -1)
                    SetCells(rb.X, row, options[i]);
                else
                    SetRadioIdx(rb.X, row, i);
            }))
            return false;
        RepaintCell(DisplColIndex(rb.X), row);
        return plat::callOutGuarded(this, OnRadioClick, this, rb.X, row, i);
    }
    return true;
}

bool TExStringGrid::radioOrRatingPress(int ACol, int ARow, int X, int Y) {
    if (ACol >= ColCount() || ARow >= RowCount()) return false;
    const int real = RealColIndex(ACol);
    if (real >= AllColCount()) return false;
    const bool radio = IsRadio(real, ARow);
    const bool rating = !radio && HasRating(real, ARow);
    if (!radio && !rating) return false;
    bool can = Options().contains(plat::goEditing) || FMouseActions->RangeSelectAndEdit();
    // The edit and rating handlers may free the grid: a freed grid took the press, and its caller
    // stops there.
    const plat::TWatch watch(this);
    // They may also scroll the grid: the press point moves with the cell it fell in.
    const plat::TRect pressedOn = CellRect(ACol, ARow);
    if (!plat::runOut(watch, [&] { CanEditCell(real, ARow, can); })) return true;
    if (!can && !(radio && FControlLook->RadioAlwaysActive())) return false;
    const bool ended = endEditForPress();
    if (!watch.alive()) return true;
    if (!ended) return true;
    if (ARow >= RowCount() || ACol >= ColCount() || RealColIndex(ACol) != real) return true;
    const plat::TRect r = CellRect(ACol, ARow);
    if (r.IsEmpty() || pressedOn.IsEmpty()) return true;  // scrolled off the screen: nothing is picked
    X += r.Left - pressedOn.Left;
    Y += r.Top - pressedOn.Top;
    if (radio) {
        ClickRadioGroup(ACol, ARow, X - r.Left, Y - r.Top);
        if (!watch.alive()) return true;
        plat::focusNotices::OwnCall([&] { viewport()->setFocus(Qt::MouseFocusReason); });
        return true;
    }
    // Half stars of 9 pixels.
    double value = double((X - r.Left) / 9) / 2;
    const bool allowed = RatingChange(real, ARow, value);
    if (!watch.alive()) return true;
    // The handler may have taken the rating's row or column away: nothing is written then.
    if (ARow >= RowCount() || ACol >= ColCount() || real >= AllColCount() || !HasRating(real, ARow)) return true;
    if (allowed && !plat::runOut(watch, [&] { SetFloats(real, ARow, value); })) return true;
    RepaintCell(ACol, ARow);
    return true;
}

// ---------------------------------------------------------------- fixed-cell editing

void TExStringGrid::StartFixedCellEdit(int ACol, int ARow) {
    if (ACol < 0 || ARow < 0 || ACol >= ColCount() || ARow >= RowCount()) return;
    // An open fixed-cell edit whose value is refused stays. Its end and the queries below are the
    // program's code, which may free the grid.
    const plat::TWatch alive(this);
    if (FEditTrans->isVisible()) {
        const bool stopped = FEditTrans->StopEdit();
        if (!alive.alive()) return;
        if (!stopped) return;
    }
    if (FComboTrans->isVisible()) {
        const bool stopped = FComboTrans->StopEdit();
        if (!alive.alive()) return;
        if (!stopped) return;
    }
    bool can = true;
    // Both queries are the program's code and may narrow the grid past the cell: it is looked for again.
    const auto gone = [&] { return ACol >= ColCount() || ARow >= RowCount(); };
    if (!plat::callOutGuarded(this, OnCanEditCell, this, ARow, ACol, can)) return;
    if (!can || gone()) return;
    TGridFixedCellEditor kind = ACol == 0 ? FMouseActions->FixedColsEditor() : FMouseActions->FixedRowsEditor();
    QStringList values = FMouseActions->FixedComboValues();
    if (!FixedEdit(ACol, ARow, kind, values) || gone()) return;
    // The editors belong to the grid, the cells to its viewport.
    const QPoint origin = viewport()->pos();
    const plat::TRect c = CellRect(ACol, ARow);
    QString text;
    if (!readCell(RealColIndex(ACol), ARow, text)) return;
    if (kind == fceEdit) {
        TGridTransEdit& e = *FEditTrans;
        e.SetCell(ACol, ARow);
        e.setGeometry(QRect(QPoint(c.Left + 1, c.Top + 1) + origin, QPoint(c.Right - 2, c.Bottom - 2) + origin));
        e.setText(text);
        e.show();
        e.raise();
        e.setFocus(Qt::OtherFocusReason);
        return;
    }
    TGridTransCombo& cb = *FComboTrans;
    cb.SetCell(ACol, ARow);
    cb.clear();
    cb.SetStyle(kind == fceComboEdit ? plat::csDropDown : plat::csDropDownList);
    for (const QString& v : values) cb.AddItem(v, nullptr);
    cb.setGeometry(c.Left - 1 + origin.x(), c.Top - 1 + origin.y(), c.Right - c.Left + 1, c.Bottom - c.Top);
    const int at = values.indexOf(text);
    if (at >= 0)
        cb.SetItemIndex(at);
    else if (kind == fceComboEdit)
        cb.SetText(text);
    cb.show();
    cb.raise();
    cb.setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------- the header's filter button

bool TExStringGrid::filterRelease(int X, int Y) {
    const plat::TGridCoord at = MouseCoord(X, Y);
    const bool inside = at.X >= 0 && at.Y >= 0 && at.X < ColCount() && at.Y < RowCount();
    const int real = inside ? RealColIndex(at.X) : -1;
    const plat::TRect r = inside ? CellRect(at.X, at.Y) : plat::TRect{};
    const bool onButton = inside && at.Y == FFilterDropDownRow && real != FFilterCol && X > r.Right - 16 &&
                          X < r.Right - 3 && Y < r.Top + 19;
    TDropList& list = FFilterDropDownCheck ? static_cast<TDropList&>(*FDropCheckList) : *FDropList;
    // The column's handler may free the grid: the click ends there.
    bool any = false;
    if (onButton && real < AllColCount() && !GetColumnFilter(real, any)) return false;
    if (!any) {
        FDropList->hide();
        FDropCheckList->hide();
        FFilterCol = -1;
        return true;
    }
    FFilterCol = real;
    // One list at a time in the form.
    (&list == FDropList.get() ? static_cast<TDropList&>(*FDropCheckList) : *FDropList).hide();
    const TFilterDropDown& look = *FFilterDropDown;
    list.setPalette(QPalette(plat::ToQColor(look.Color())));
    list.setFont(look.Font().ToQFont());
    list.Items.clear();
    QHash<QString, QString> values;
    if (!exgridfilter::ColumnValues(*this, real, values)) return false;
    for (const QString& entry : FFilterList) {
        QString name, condition;
        TFilterMethod method;
        exgridfilter::EntryParts(values, entry, name, condition, method);
        list.Items << name;
    }
    if (FFilterDropDownCheck) {
        // The entries the column's active conditions name are ticked.
        TDropCheckList& checks = *FDropCheckList;
        checks.Checked.clear();
        for (int k = 0; k < checks.Items.size(); ++k) {
            const QString& item = checks.Items[k];
            QString quoted = item.contains(u' ') ? u'"' + item + u'"' : item;
            TFilterMethod method = fmExpression;
            // A value of the column's own stands for the condition its pick writes.
            if (k < FFilterList.size() && values.contains(FFilterList[k])) {
                QString name;
                exgridfilter::EntryParts(values, FFilterList[k], name, quoted, method);
            }
            bool on = false;
            for (int i = 0; i < FFilter->Count() && !on; ++i) {
                const TFilterData& f = FFilter->Items(i);
                on = f.Column == real && f.Condition == quoted && (method == fmExpression || f.Method == fmLiteral);
            }
            checks.Checked << on;
        }
    } else {
        list.ItemIndex = list.Items.isEmpty() ? -1 : 0;
    }
    const QFontMetrics fm(list.font());
    int w = look.Width(), h = look.Height();
    if (look.AutoSize()) {
        int widest = 0;
        for (const QString& item : list.Items) widest = std::max(widest, fm.horizontalAdvance(item));
        const int edge = 2;
        w = widest + 8 + 2 * edge;
        h = int(list.Items.size()) * fm.height() + 2 * edge;
    }
    int x = r.Right - 16;
    if (look.ColumnWidth()) {
        x = r.Left;
        w = r.Right - r.Left;
    }
    // Pulled left to stay inside the grid; the form stands at that screen point and may reach below
    // the grid's bottom edge. The grid's window keeps the focus and the list reads its keys.
    x = std::max(0, std::min(x, viewport()->width() - w));
    FDropForm->setGeometry(QRect(viewport()->mapToGlobal(QPoint(x, r.Top + 16)), QSize(w, h)));
    list.setGeometry(0, 0, w, h);
    list.show();
    return true;
}

// ---------------------------------------------------------------- disjunct rows and columns

bool TExStringGrid::disjunctPress(plat::TGridCoord At, plat::TShiftState Shift, int X, int Y) {
    FDisjunctPress = {-1, -1};
    const bool rows = FMouseActions->DisjunctRowSelect() && !(At.X == 0 && FMouseActions->HotmailRowSelect());
    const bool cols = FMouseActions->DisjunctColSelect();
    if ((!rows && !cols) || At.X < FixedCols() || At.Y < FixedRows() || At.X >= ColCount() || At.Y >= RowCount())
        return false;
    FDisjunctPress = At;
    // Shift spans the selection from its anchor to this cell; the release flags what it covers.
    if (Shift.contains(plat::ssShift)) {
        // The base grid's press reaches the program, which may free the grid: the press ends here
        // either way.
        // untouched after: the caller returns at once on true
        (void)plat::runOut(this, [&] { TBaseGrid::MouseDown(plat::mbLeft, Shift, X, Y); });
        return true;
    }
    const bool toggles = Shift.contains(plat::ssCtrl) || (rows && FMouseActions->DisjunctRowSelectNoCtrl());
    const int row = FMouseActions->RowSelectPersistent() ? RealRowIndex(At.Y) : At.Y;
    if (rows) {
        if (toggles) {
            FDeselectState = GetRowSelect(row);
        } else {
            FMouseDown = true;
            if (!Shift.contains(plat::ssAlt)) ClearRowSelect();
        }
    }
    if (cols) {
        if (Shift.contains(plat::ssCtrl)) {
            FDeselectState = FDeselectState || GetColSelect(At.X);
        } else {
            FMouseDown = true;
            ClearColSelect();
        }
    }
    return false;
}

void TExStringGrid::disjunctRelease() {
    FMouseDown = false;
    const plat::TGridCoord at = std::exchange(FDisjunctPress, plat::TGridCoord{-1, -1});
    const bool deselect = std::exchange(FDeselectState, false);
    if (at.X < 0 || at.Y < 0 || at.X >= ColCount() || at.Y >= RowCount()) return;
    // The flags take the rows and columns that the selection covers; a flagged one pressed with
    // Ctrl is unflagged instead.
    // The row flags' handlers may free the grid: the release ends there.
    const plat::TWatch watch(this);
    if (FMouseActions->DisjunctRowSelect() && !(at.X == 0 && FMouseActions->HotmailRowSelect())) {
        if (!plat::runOut(watch, [&] { SyncRowSelectWithSelection(false); })) return;
        if (deselect &&
            !plat::runOut(watch, [&] {
                SetRowSelect(FMouseActions->RowSelectPersistent() ? RealRowIndex(at.Y) : at.Y, false);
            }))
            return;
    }
    if (FMouseActions->DisjunctColSelect()) {
        SyncColSelectWithSelection(false);
        if (deselect) SetColSelect(at.X, false);
    }
}

// ---------------------------------------------------------------- select-all, row and column clicks

void TExStringGrid::fixedSelectClick(plat::TGridCoord At, plat::TShiftState Shift) {
    if (At.X < 0 || At.Y < 0 || At.X >= ColCount() || At.Y >= RowCount()) return;
    const bool fixedCol = At.X < FixedCols(), fixedRow = At.Y < FixedRows();
    const plat::TGridRect old = Selection();
    if (fixedCol && fixedRow) {
        if (!FMouseActions->AllSelect() || !Options().contains(plat::goRangeSelect) || FMouseSelectMode != msAll)
            return;
        plat::focusNotices::OwnCall([&] { viewport()->setFocus(Qt::MouseFocusReason); });
        const plat::TGridRect all{FixedCols(), FixedRows(), ColCount() - 1, RowCount() - 1};
        BeforeSelectAll(all);
        SetSelection(all);
        if (FActiveCellShow) InvalidateGrid();
    } else if (fixedCol) {
        if (!FMouseActions->RowSelect() || FMouseSelectMode != msRow) return;
        if (FMouseActions->DisjunctCellSelect()) FSelectedCells->Clear();
        const int from = Shift.contains(plat::ssShift) ? old.Top : At.Y;
        SetSelection({FixedCols(), std::min(from, At.Y), ColCount() - 1, std::max(from, At.Y)});
        RepaintCol(0);
    } else if (fixedRow) {
        if (!FMouseActions->ColSelect() || !Options().contains(plat::goRangeSelect) || FMouseSelectMode != msColumn)
            return;
        if (FMouseActions->DisjunctCellSelect()) FSelectedCells->Clear();
        const int from = Shift.contains(plat::ssShift) ? (old.Left < At.X ? old.Left : old.Right) : At.X;
        SetSelection({std::min(from, At.X), FixedRows(), std::max(from, At.X), RowCount() - 1});
    }
}

// ---------------------------------------------------------------- the press's bookkeeping

void TExStringGrid::leftPressBookkeeping(plat::TGridCoord At, int X, int Y) {
    FSelectionClick = false;
    FPushedCellButton = {-1, -1};
    FClickPos = {X, Y};
    // The border a sizing would take lies left of and above the press (only left in the header
    // row, only above in the first column).
    const int bx = At.X == 0 && At.Y != 0 ? X : X - 5;
    const int by = At.Y == 0 ? Y : Y - 4;
    const plat::TGridCoord c = MouseCoord(bx, by);
    FColclicked = c.X;
    FRowclicked = c.Y;
    if (c.X >= 0 && c.Y >= 0) {
        FColclickedsize = ColWidths(c.X);
        FRowclickedsize = RowHeights(c.Y);
    }
    const plat::TRect cr = c.X >= 0 && c.Y >= 0 ? CellRect(c.X, c.Y) : plat::TRect{};
    FClickPosD = {c.X >= 0 && c.Y >= 0 ? X - cr.Left : 0, c.X >= 0 && c.Y >= 0 ? Y - cr.Top : 0};
    FMoveCell = -1;
    FMouseSelectStart = -1;
    const bool inside = At.X >= 0 && At.Y >= 0 && At.X < ColCount() && At.Y < RowCount();
    if (!inside) return;
    const plat::TRect r = CellRect(At.X, At.Y);
    // A move takes the header's column or the fixed column's row.
    if (At.Y < FixedRows())
        FMoveCell = At.X;
    else if (At.X < FixedCols())
        FMoveCell = At.Y;
    FMoveOfs = {X - r.Left, Y - r.Top};
    if (At.X >= FixedCols() && At.Y < FixedRows() && FMouseActions->ColSelect() && FMouseSelectMode == msColumn)
        FMouseSelectStart = At.X;
    else if (At.X < FixedCols() && At.Y >= FixedRows() && FMouseActions->RowSelect() && FMouseSelectMode == msRow)
        FMouseSelectStart = At.Y;
    // An always-shown spin button: the press picks its upper or lower half.
    const int real = RealColIndex(At.X);
    bool spin = false;
    if (real < AllColCount() && FControlLook->SpinButtonsAlwaysVisible()) {
        // The editor-kind query asks the program's handler, which may free the grid: the caller's watch tells.
        const plat::TWatch alive(this);
        spin = HasSpinEdit(real, At.Y);
        if (!alive.alive()) return;
    }
    if (spin && X > r.Right - 18) {
        if (Y > (r.Top + r.Bottom) / 2)
            FSpinDnClick = true;
        else
            FSpinUpClick = true;
    }
    // A press on the selection, where a drag may start: not on the cell's button or check box.
    if (FDragDropSettings->OleDropSource() && !FEditMode && !defaultEditorOpen() && real < AllColCount() &&
        !HasButton(real, At.Y) && !HasCheckBox(real, At.Y) && (IsSelected(At.X, At.Y) || At.Y < FixedRows())) {
        const bool fixedPart = At.X < FixedCols() || At.Y < FixedRows();
        const bool whole = FMouseActions->ColSelect() || FMouseActions->AllSelect();
        const bool border = Options().contains(plat::goColSizing) && (X - r.Left < 4 || r.Right - X < 4);
        FSelectionClick = !(whole && fixedPart) && !border;
    }
}

// ---------------------------------------------------------------- button and expand cells

bool TExStringGrid::buttonPress(int ACol, int ARow, int X, int Y) {
    if (ACol >= ColCount() || ARow >= RowCount()) return false;
    const int real = RealColIndex(ACol);
    if (real >= AllColCount()) return false;
    const bool button = HasButton(real, ARow);
    if (!button && !HasExpand(real, ARow)) return false;
    // The edit's end and the fixed-cell query may free the grid: a freed grid took the press.
    const plat::TWatch alive(this);
    const bool ended = endEditForPress();
    if (!alive.alive()) return true;
    if (!ended) return true;
    bool fixed = false;
    if (!askFixed(ACol, ARow, fixed)) return true;
    if (!fixed && ACol >= FixedCols() && ARow >= FixedRows()) {
        FForceSel = true;
        const auto force = plat::onExitAlive(this, [this] { FForceSel = false; });
        // The cell move may scroll the grid, and its handlers may free it.
        if (!setCurrentCell(ACol, ARow, true)) return true;
    }
    const plat::TRect r = button ? CellButtonRect(ACol, ARow) : ExpandButtonRect(ACol, ARow);
    if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom) {
        PushButton(ACol, ARow, true);
        FPushedCellButton = {ACol, ARow};
        // The release belongs to the button wherever the pointer goes meanwhile.
        if (viewport()->isVisible()) viewport()->grabMouse();
    }
    ClickCell(ARow, ACol);
    return true;
}

bool TExStringGrid::buttonRelease(int X, int Y) {
    const QPoint pushed = std::exchange(FPushedCellButton, QPoint(-1, -1));
    if (pushed.x() < 0) return false;
    if (QWidget::mouseGrabber() == viewport()) viewport()->releaseMouse();
    const int col = pushed.x(), row = pushed.y();
    if (col >= ColCount() || row >= RowCount() || RealColIndex(col) >= AllColCount()) return true;
    const int real = RealColIndex(col);
    // The button comes up in any case; only an enabled one acts.
    PushButton(col, row, false);
    bool fixedArea = col < FixedCols() || row < FixedRows();
    // The fixed-cell query may free the grid, or take the button's row or column away.
    if (!fixedArea && !askFixed(col, row, fixedArea)) return true;
    if (col >= ColCount() || row >= RowCount() || RealColIndex(col) != real) return true;
    bool enabled = true;
    if (!askCanEdit(real, row, enabled)) return true;
    // The question's handler may have taken the button's row or column away.
    if (col >= ColCount() || row >= RowCount() || RealColIndex(col) != real) return true;
    if (!enabled && !FControlLook->NoDisabledButtonLook() && !fixedArea) return true;
    const plat::TGridCoord at = MouseCoord(X, Y);
    const bool sameCell = at.X == col && at.Y == row;
    if (HasExpand(real, row)) {
        const plat::TRect r = ExpandButtonRect(col, row);
        if (sameCell && X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom)
            plat::guarded([&] { ExpandClick(real, row, ToggleExpand(real, row)); });
        return true;
    }
    const plat::TRect r = CellButtonRect(col, row);
    const bool inside = sameCell && X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom;
    if (inside || (fixedArea && FFixedAsButtons)) plat::guarded([&] { ButtonClick(real, row); });
    return true;
}

// ---------------------------------------------------------------- the header's drop-down button

bool TExStringGrid::hoverFixedCell(int ACol, int ARow) const {
    if (ACol != FHoverFixedX || ARow != FHoverFixedY || ACol < 0 || ARow < 0) return false;
    switch (FHoverFixedCells) {
        case hfAll: return true;
        case hfFixedRows: return ARow < FixedRows();
        case hfFixedColumns: return ACol < FixedCols();
        case hfNone: break;
    }
    return false;
}

bool TExStringGrid::fixedDropDownPress(plat::TGridCoord At, int X) {
    if (!hoverFixedCell(At.X, At.Y) || At.X >= ColCount() || At.Y >= RowCount()) return false;
    // The question is the program's code: a handler that freed the grid ends the press (taken).
    bool shown = false;
    if (!fixedDropDownShown(RealColIndex(At.X), shown)) return true;
    if (!shown) return false;
    // The query is the program's code: the cell it was asked for may be gone.
    if (At.X >= ColCount() || At.Y >= RowCount()) return false;
    const plat::TRect r = CellRect(At.X, At.Y);
    const int right = Options().contains(plat::goColSizing) ? r.Right - 2 : r.Right;
    if (X <= r.Right - 16 || X >= right) return false;
    FDropDownDown = true;
    RepaintCell(At.X, At.Y);
    if (!FFixedDropDownMenu && !OnFixedDropDownClick) return true;
    FNoMouseLeave = true;
    plat::TPopupMenu* menu = FFixedDropDownMenu;
    if (menu) menu->SetTag(At.X);
    bool keep = false;
    // The handler may free the menu it was given: a watch on it tells.
    plat::TPopupMenu* const before = menu;
    const plat::TWatched<plat::TPopupMenu> given = menu;
    if (!plat::callOutGuarded(this, OnFixedDropDownClick, this, At.X, At.Y, menu, keep)) return true;
    if (menu && menu == before && !given) menu = nullptr;
    if (menu) {
        // The menu hangs below the button while the cell shows hot: the menu's own loop paints it.
        InvalidateGrid();
        // The menu's own loop lets the program's code run, which may free the grid.
        const QPoint where = viewport()->mapToGlobal(QPoint(r.Right - 16, r.Bottom));
        if (!plat::runOut(this, [&] { menu->Popup(where); })) return true;
    }
    FNoMouseLeave = keep;
    return true;
}

// ---------------------------------------------------------------- check boxes and radios released

bool TExStringGrid::controlMouseUp(int X, int Y) {
    const plat::TGridCoord at = MouseCoord(X, Y);
    if (at.X < 0 || at.Y < 0 || at.X >= ColCount() || at.Y >= RowCount()) return true;
    if (at.X < FixedCols() && !FSortSettings->FixedCols()) return true;
    const int real = RealColIndex(at.X);
    if (real >= AllColCount()) return true;
    if (OnCheckBoxMouseUp && HasCheckBox(real, at.Y)) {
        bool state = false;
        const plat::TWatch alive(this);
        GetCheckBoxState(real, at.Y, state);
        if (!alive.alive()) return false;
        return plat::callOutGuarded(this, OnCheckBoxMouseUp, this, real, at.Y, state);
    }
    if (OnRadioMouseUp && IsRadio(real, at.Y)) {
        // A merged group keeps its choice in its first cell, as a press reports it.
        const plat::TGridCoord b = BaseCell(real, at.Y);
        int idx = -1;
        GetRadioIdx(b.X, b.Y, idx);
        return plat::callOutGuarded(this, OnRadioMouseUp, this, b.X, b.Y, idx);
    }
    return true;
}

// ---------------------------------------------------------------- the selection's resize handle

bool TExStringGrid::selectionResizePress(plat::TShiftState Shift, int X, int Y) {
    const plat::TGridRect sel = Selection();
    // The small square drawn at the corner of the selection's last cell, as the move finds it.
    const bool handle = FMouseSelectMode == msResize || onSelectionResizer(X, Y);
    if (!handle) return false;
    FDropSelection = sel;
    // The copy's and the press's handlers may free the grid: the press is over then.
    const plat::TWatch alive(this);
    if (!plat::runOut(alive, [&] { CopySelectionToClipboard(); })) return true;
    FMouseResize = true;
    if (!Options().contains(plat::goEditing) && !FMouseActions->RangeSelectAndEdit() &&
        !plat::runOut(alive, [&] { TBaseGrid::MouseDown(plat::mbLeft, Shift, X, Y); }))
        return true;
    // The drag grows the selection from its top-left corner.
    SetSelection(sel);
    SetGridState(plat::gsSelecting);
    MouseMove(plat::TShiftState{plat::ssLeft}, X, Y);
    return true;
}

void TExStringGrid::selectionResizeRelease() {
    if (!std::exchange(FMouseResize, false)) return;
    const plat::TGridRect orig = FDropSelection, now = Selection();
    if (!plat::callOutGuarded(this, OnSelectionResize, this, orig, now)) return;
    {
        // The paste fills the cells without opening an editor; its cells' handlers may free the
        // grid, and the release ends there.
        const plat::TWatch alive(this);
        const auto restore = plat::onExitAlive(alive, [this, was = std::exchange(FEditDisable, true)] {
            FEditDisable = was;
        });
        if (!plat::runOut(alive, [&] { PasteSelectionFromClipboard(); })) return;
    }
    (void)plat::callOutGuarded(this, OnSelectionResized, this, orig, now);  // the release's last step
}

// ---------------------------------------------------------------- direct edit

void TExStringGrid::directEditPress(plat::TGridCoord At, int X) {
    const int real = RealColIndex(At.X);
    // The drop-down question's handler may free the grid: the press ends there.
    bool comboButton = false;
    if (FControlLook->DropDownAlwaysVisible() && !plat::runOut(this, [&] {
            // untouched after: the answer is read once the road has said the grid stands
            comboButton = HasComboBox(real, At.Y);
        }))
        return;
    if (!FMouseActions->DirectEdit() && !comboButton) return;
    // Next to a column border the press belongs to the border.
    const plat::TRect r = CellRect(At.X, At.Y);
    if (X - r.Left < 4 || r.Right - X < 4 || IsCheckOrButtonCell(real, At.Y)) return;
    bool can = Options().contains(plat::goEditing) || FMouseActions->RangeSelectAndEdit();
    if (!askCanEdit(real, At.Y, can) || !can) return;
    if (At.X >= ColCount() || At.Y >= RowCount() || RealColIndex(At.X) != real) return;
    // Only where the press made the cell (its block's base cell) current.
    const plat::TGridCoord b = BaseCell(real, At.Y);
    if (Col() != DisplColIndex(b.X) || Row() != b.Y) return;
    if (!FEditMode && !defaultEditorOpen()) ShowInplaceEdit();
}
