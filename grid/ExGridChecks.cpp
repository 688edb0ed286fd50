// Check boxes, tri-state boxes, radio buttons and radio groups in cells: creating them, their state
// (in the graphic, or for data boxes in the cell text against the check texts), toggling with its
// events and undo record, and the hit test of a click.
#include "grid/ExGrid.h"
#include "platform/CallOut.h"

#include <stdexcept>

namespace {

bool isCheckKind(TCellType t) {
    return t == ctCheckBox || t == ctDataCheckBox || t == ctVirtCheckBox || t == ctRowCheckBox ||
           t == ctTriStateCheckBox;
}

TCellVAlign checkVAlign(TVAlignment v) {
    switch (v) {
    case vtaCenter: return vaCenter;
    case vtaBottom: return vaBottom;
    default: return vaTop;
    }
}

// The row selection flags stand by display row, or by real row when the selection is kept
// through hiding (RowSelectPersistent): the flag a row box shows and sets. -1: a hidden row,
// whose selection is not kept.
int rowSelectFlagOfDispl(TExStringGrid& G, int ADisplRow) {
    return G.MouseActions().RowSelectPersistent() ? G.RealRowIndex(ADisplRow) : ADisplRow;
}
int rowSelectFlagOfReal(TExStringGrid& G, int ARealRow) {
    if (G.MouseActions().RowSelectPersistent()) return ARealRow;
    return G.IsHiddenRow(ARealRow) ? -1 : G.DisplRowIndex(ARealRow);
}

}  // namespace

void TExStringGrid::checkBoxCell(int ACol, int ARow) const {
    if (ACol < 0 || ARow < 0 || ACol >= ColCount() + NumHiddenColumns() || ARow >= RowCount() + NumHiddenRows())
        throw std::invalid_argument("Invalid cell");
}

TCellGraphic* TExStringGrid::graphicReal(int ACol, int ARealRow) {
    if (ACol < 0 || ARealRow < 0) return nullptr;
    if (NumHiddenRows() == 0) return GetCellGraphic(ACol, ARealRow);
    if (!IsHiddenRow(ARealRow)) return GetCellGraphic(ACol, DisplRowIndex(ARealRow));
    for (int i = FGridItems.Count() - 1; i >= 0; --i)
        if (FGridItems.Items(i).RealIdx == ARealRow) {
            const auto* p = dynamic_cast<const TCellProperties*>(FGridItems.Items(i).Record().Object(ACol));
            if (auto* g = p ? dynamic_cast<TCellGraphic*>(GetPropsGraphic(p)) : nullptr) return g;
            break;
        }
    // No graphic of its own: the one the row would show, a column's shared box.
    return GetHiddenRowGraphic(ACol, ARealRow);
}

TCellGraphic* TExStringGrid::GetHiddenRowGraphic(int, int) { return nullptr; }

bool TExStringGrid::GetHiddenRowCheckText(int ACol, int ARealRow, bool State, QString& Value) {
    if (State) return GetCheckTrue(ACol, ARealRow, Value);
    return GetCheckFalse(ACol, ARealRow, Value);
}

bool TExStringGrid::checkTextReal(int ACol, int ARealRow, bool State, QString& Text) {
    if (IsHiddenRow(ARealRow)) return GetHiddenRowCheckText(ACol, ARealRow, State, Text);
    if (State) return GetCheckTrue(ACol, DisplRowIndex(ARealRow), Text);
    return GetCheckFalse(ACol, DisplRowIndex(ARealRow), Text);
}

// ---------------------------------------------------------------- creating and removing

void TExStringGrid::AddCheckBox(int ACol, int ARow, bool State, bool Data) {
    checkBoxCell(ACol, ARow);
    TCellGraphic* g = CreateCellGraphic(ACol, ARow);
    if (!g) return;  // a look handler asked for the new properties freed the grid
    g->CellType = Data ? ctDataCheckBox : ctCheckBox;
    g->CellBoolean = State;
    g->CellAngle = 0;
    g->CellHAlign = haBeforeText;
    g->CellVAlign = checkVAlign(VAlignment());
    g->CellTransparent = true;
    if (Data) {
        // A text that already is one of the two check texts stays, whatever State says. The read
        // asks the display handlers, which may free the grid or remove the row.
        QString text;
        if (!ReadCellEx(ACol, ARow, text) || ARow >= RowCount() + NumHiddenRows()) return;
        if (text != CheckTrue && text != CheckFalse) SetCellEx(ACol, ARow, State ? CheckTrue : CheckFalse);
    }
}

void TExStringGrid::AddCheckBox(int ACol, int ARow, TCheckBoxState State) {
    checkBoxCell(ACol, ARow);
    TCellGraphic* g = CreateCellGraphic(ACol, ARow);
    if (!g) return;  // a look handler asked for the new properties freed the grid
    g->CellType = ctTriStateCheckBox;
    g->CellCheckBoxState = State;
    g->CellBoolean = false;
    g->CellHAlign = haBeforeText;
    g->CellVAlign = checkVAlign(VAlignment());
    g->CellTransparent = true;
}

void TExStringGrid::RemoveCheckBox(int ACol, int ARow) {
    TCellGraphic* g = ownGraphic(ACol, ARow);
    if (!g || (g->CellType != ctCheckBox && g->CellType != ctDataCheckBox && g->CellType != ctTriStateCheckBox))
        return;
    if (g->CellAngle == 1) {
        // The balloon attached to the box goes first.
        delete g->CellStrings;
        g->CellStrings = nullptr;
        g->CellAngle = 0;
    }
    RemoveCellGraphic(ACol, ARow);
}

// Each box added or removed may reach the program's handlers (the new properties' look, a data
// box's text), which may free the grid: the walk stops there.
void TExStringGrid::AddCheckBoxColumn(int ACol, bool DefaultState, bool DataCheckBox) {
    const plat::TWatch alive(this);
    const int from = MouseActions().CheckAllCheck() ? 0 : FixedRows();
    for (int r = from; r < RowCount(); ++r) {
        if (IsSummary(r)) continue;
        const bool node = IsNode(r);
        if (!plat::runOut(alive, [&] {
                if (node)
                    AddCheckBox(ACol, r, cbUnchecked);
                else
                    AddCheckBox(ACol, r, DefaultState, DataCheckBox);
            }))
            return;
    }
}

void TExStringGrid::AddTriStateCheckBoxColumn(int ACol, TCheckBoxState State) {
    const plat::TWatch alive(this);
    const int from = MouseActions().CheckAllCheck() ? 0 : FixedRows();
    for (int r = from; r < RowCount(); ++r)
        if (!plat::runOut(alive, [&] { AddCheckBox(ACol, r, State); })) return;
}

void TExStringGrid::RemoveCheckBoxColumn(int ACol) {
    const plat::TWatch alive(this);
    const int from = MouseActions().CheckAllCheck() ? 0 : FixedRows();
    for (int r = from; r < RowCount(); ++r)
        if (HasCheckBox(ACol, r) && !plat::runOut(alive, [&] { RemoveCheckBox(ACol, r); })) return;
}

// ---------------------------------------------------------------- kinds

bool TExStringGrid::HasCheckBox(int ACol, int ARow) {
    return ACol >= 0 && ARow >= 0 &&
           CellTypeInSet(ACol, ARow, {ctCheckBox, ctDataCheckBox, ctVirtCheckBox, ctRowCheckBox, ctTriStateCheckBox});
}

bool TExStringGrid::HasDataCheckBox(int ACol, int ARow) {
    return ACol >= 0 && ARow >= 0 && CellTypeInSet(ACol, ARow, {ctDataCheckBox, ctVirtCheckBox, ctRowCheckBox});
}

bool TExStringGrid::IsCheckOrButtonCell(int ACol, int ARow) {
    return ACol >= 0 && ARow >= 0 &&
           CellTypeInSet(ACol, ARow, {ctCheckBox, ctDataCheckBox, ctRadio, ctButton, ctVirtCheckBox, ctRowCheckBox,
                                      ctRadioButton, ctTriStateCheckBox});
}

bool TExStringGrid::IsDataGraphicCell(int ACol, int ARow) {
    return ACol >= 0 && ARow >= 0 && CellTypeInSet(ACol, ARow, {ctDataCheckBox, ctDataImage, ctVirtCheckBox, ctRowCheckBox});
}

// ---------------------------------------------------------------- state

bool TExStringGrid::GetCheckBoxState(int ACol, int ARow, bool& State) {
    const TCellGraphic* g = graphicReal(ACol, ARow);
    if (!g) return false;
    switch (g->CellType) {
    case ctCheckBox: State = g->CellBoolean; return true;
    case ctDataCheckBox:
    case ctVirtCheckBox: {
        // False once the check text's or the display text's handler freed the grid, or removed the row.
        const plat::TWatch alive(this);
        QString yes, now;
        checkTextReal(ACol, ARow, true, yes);
        if (!alive.alive()) return false;
        if (ARow >= TotalRowCount()) return false;
        if (!plat::runOut(alive, [&] {
                // untouched after: the text is compared once the road has said the grid stands
                now = GetCellsEx(ACol, ARow);
            }))
            return false;
        State = now == yes;
        return true;
    }
    case ctRowCheckBox: {
        if (ACol != 0) return false;
        const int flag = rowSelectFlagOfReal(*this, ARow);
        State = flag >= 0 && GetRowSelect(flag);
        return true;
    }
    default: return false;
    }
}

bool TExStringGrid::GetCheckBoxState(int ACol, int ARow, TCheckBoxState& State) {
    const TCellGraphic* g = graphicReal(ACol, ARow);
    if (!g) return false;
    if (g->CellType == ctTriStateCheckBox) {
        State = g->CellCheckBoxState;
        return true;
    }
    // The data box's check text may free the grid.
    const plat::TWatch alive(this);
    bool b = false;
    const bool has = GetCheckBoxState(ACol, ARow, b);
    if (!alive.alive()) return false;
    if (!has) return false;
    State = BoolToCheckBoxState(b);
    return true;
}

bool TExStringGrid::SetCheckBoxState(int ACol, int ARow, bool State) {
    TCellGraphic* g = graphicReal(ACol, ARow);
    if (!g) return false;
    switch (g->CellType) {
    case ctCheckBox:
        g->CellBoolean = State;
        if (!IsHiddenRow(ARow)) RepaintCell(DisplColIndex(ACol), DisplRowIndex(ARow));
        return true;
    case ctDataCheckBox:
    case ctVirtCheckBox: {
        // The real row's own cell, hidden or not; nothing once the check text's handler freed the
        // grid or removed the row.
        const plat::TWatch alive(this);
        QString text;
        checkTextReal(ACol, ARow, State, text);
        if (!alive.alive()) return false;
        if (ARow >= TotalRowCount()) return false;
        SetCellsEx(ACol, ARow, text);
        return true;
    }
    case ctRowCheckBox: {
        if (ACol != 0) return false;
        // A hidden row keeps no selection unless the selection is kept by real rows.
        const int flag = rowSelectFlagOfReal(*this, ARow);
        if (flag < 0) return false;
        SetRowSelect(flag, State);
        return true;
    }
    default: return false;
    }
}

bool TExStringGrid::SetCheckBoxState(int ACol, int ARow, TCheckBoxState State) {
    TCellGraphic* g = graphicReal(ACol, ARow);
    if (!g || g->CellType != ctTriStateCheckBox) return false;
    g->CellCheckBoxState = State;
    if (!IsHiddenRow(ARow)) RepaintCell(DisplColIndex(ACol), DisplRowIndex(ARow));
    return true;
}

bool TExStringGrid::IsChecked(int ACol, int ARow) {
    const plat::TWatch alive(this);
    bool state = false;
    const bool has = GetCheckBoxState(ACol, ARow, state);
    if (!alive.alive()) return false;  // the check text's handler freed the grid
    return has && state;
}

bool TExStringGrid::SetCellChecked(int ACol, int ARow, bool State) {
    if (ACol < 0 || ARow < 0 || ARow >= RowCount()) return false;
    TCellGraphic* g = GetCellGraphic(ACol, ARow);
    if (!g) return false;
    // The change's, the check texts' and the display text's handlers may free the grid or remove
    // the row: false then, and nothing more is set.
    const plat::TWatch alive(this);
    switch (g->CellType) {
    case ctCheckBox:
        if (g->CellBoolean != State) {
            g->CellBoolean = State;
            CheckBoxChange(ACol, ARow, State);
            if (!alive.alive()) return false;
            if (ARow < RowCount()) RepaintCell(DisplColIndex(ACol), ARow);
        }
        return true;
    case ctDataCheckBox:
    case ctVirtCheckBox: {
        QString t, f, now;
        GetCheckTrue(ACol, ARow, t);
        if (!alive.alive()) return false;
        GetCheckFalse(ACol, ARow, f);
        if (!alive.alive()) return false;
        if (ARow >= RowCount() || !ReadCellEx(ACol, ARow, now) || ARow >= RowCount()) return false;
        const bool old = now == t;
        if (!plat::runOut(alive, [&] { SetCellEx(ACol, ARow, State ? t : f); })) return false;
        if (old == State) return true;
        return CheckBoxChange(ACol, ARow, State);
    }
    case ctRowCheckBox: {
        if (ACol != 0) return false;
        const int flag = rowSelectFlagOfDispl(*this, ARow);
        if (GetRowSelect(flag) != State) {
            if (!plat::runOut(alive, [&] { SetRowSelect(flag, State); })) return false;
            return CheckBoxChange(ACol, ARow, State);
        }
        return true;
    }
    default: return false;
    }
}

void TExStringGrid::CheckAll(int ACol) {
    // Each box's handlers may free the grid: the walk stops there.
    const plat::TWatch alive(this);
    for (int r = FixedRows(); r < RowCount(); ++r) {
        SetCellChecked(ACol, r, true);
        if (!alive.alive()) return;
    }
    if (NumHiddenColumns() > 0) RepaintCol(DisplColIndex(ACol));
}

void TExStringGrid::UnCheckAll(int ACol) {
    const plat::TWatch alive(this);
    for (int r = FixedRows(); r < RowCount(); ++r) {
        SetCellChecked(ACol, r, false);
        if (!alive.alive()) return;
    }
}

bool TExStringGrid::ToggleCellCheck(int ACol, int ARow, bool FromMouse) {
    const auto checkGraphic = [&]() -> TCellGraphic* {
        if (ACol < 0 || ARow < 0 || ARow >= RowCount()) return nullptr;
        TCellGraphic* g = GetCellGraphic(ACol, ARow);
        return g && isCheckKind(g->CellType) ? g : nullptr;
    };
    TCellGraphic* g = checkGraphic();
    if (!g) return false;
    // The edit question, the row selection's and the change's handlers and every check text's may
    // free the grid: false (nothing more to do) once they did.
    const plat::TWatch alive(this);
    if (FromMouse && !ControlLook().CheckAlwaysActive()) {
        bool allow = true;
        if (!plat::runOut(alive, [&] { CanEditCell(ACol, ARow, allow); }) || !allow) return false;
        // The handler may have removed the box, its row or every cell: the box is looked up again.
        g = checkGraphic();
        if (!g) return false;
    }
    const bool autoGroup = Grouping().AutoCheckGroup();
    const bool nodeRow = autoGroup && IsNode(ARow);
    int span = 0, parent = -1;
    if (nodeRow) {
        span = GetNodeSpan(ARow);
    } else if (autoGroup) {
        parent = GetParentRow(ARow);
        if (parent >= 0) span = GetNodeSpan(parent);
    }
    bool newState = false;
    switch (g->CellType) {
    case ctCheckBox:
        g->CellBoolean = !g->CellBoolean;
        newState = g->CellBoolean;
        break;
    case ctTriStateCheckBox:
        if (nodeRow) {
            g->CellCheckBoxState = g->CellCheckBoxState == cbChecked ? cbUnchecked : cbChecked;
            newState = g->CellCheckBoxState == cbChecked;
        } else {
            g->CellCheckBoxState = g->CellCheckBoxState == cbUnchecked ? cbGrayed
                                   : g->CellCheckBoxState == cbGrayed ? cbChecked
                                                                       : cbUnchecked;
            newState = false;
        }
        break;
    case ctRowCheckBox: {
        // The row box's state is the row's selection, which the other state operations read too.
        if (ACol != 0) return false;
        const int flag = rowSelectFlagOfDispl(*this, ARow);
        // The header box flips what it shows (every row selected or not): a click selects them
        // all unless they all are.
        newState = ARow == 0 ? !g->CellBoolean : !GetRowSelect(flag);
        if (!plat::runOut(alive, [&] { SetRowSelect(flag, newState); })) return false;
        break;
    }
    default: {
        QString t, f;
        GetCheckTrue(ACol, ARow, t);
        if (!alive.alive()) return false;
        GetCheckFalse(ACol, ARow, f);
        if (!alive.alive()) return false;
        // The check texts' handlers may have removed the row.
        if (ARow >= RowCount()) return false;
        QString now;
        if (!ReadCellEx(ACol, ARow, now) || ARow >= RowCount()) return false;
        newState = now != t;
        if (!plat::runOut(alive, [&] { SetCellEx(ACol, ARow, newState ? t : f); })) return false;
        break;
    }
    }
    RepaintCell(DisplColIndex(ACol), ARow);
    CheckBoxChange(ACol, ARow, newState);
    if (!alive.alive()) return false;
    // The change's handler may have removed the row: its group is not followed.
    if (ARow >= RowCount()) return true;
    if (nodeRow) {
        // Contracted or not, the children are the real rows after the node.
        // A span from a grid file may be any number: the rows there are bound it.
        const int base = RealRowIndex(ARow);
        const int end = int(std::min<int64_t>(int64_t(base) + span, TotalRowCount()));
        // Each child's data box asks its check text, whose handler may free the grid or remove rows.
        for (int r = base + 1; r < end && r < TotalRowCount(); ++r) {
            SetCheckBoxState(ACol, r, newState);
            if (!alive.alive()) return false;
        }
    } else if (autoGroup && parent >= 0 && span > 1 && parent < RowCount()) {
        const int rp = RealRowIndex(parent);
        const int end = int(std::min<int64_t>(int64_t(rp) + span, TotalRowCount()));
        bool first = false;
        GetCheckBoxState(ACol, rp + 1, first);
        if (!alive.alive()) return false;
        bool differ = false;
        for (int r = rp + 1; r < end && r < TotalRowCount() && !differ; ++r) {
            bool s = false;
            GetCheckBoxState(ACol, r, s);
            if (!alive.alive()) return false;
            differ = s != first;
        }
        if (rp < TotalRowCount() &&
            !SetCheckBoxState(ACol, rp, differ ? cbGrayed : BoolToCheckBoxState(first)) && !alive.alive())
            return false;
    }
    if (UndoRedo()) {
        QString t, f;
        GetCheckTrue(ACol, ARow, t);
        if (!alive.alive()) return false;
        GetCheckFalse(ACol, ARow, f);
        if (!alive.alive()) return false;
        // The check texts' handlers may have freed the undo component.
        TExGridUndoRedo* undo = UndoRedo();
        if (!undo) return true;
        // By the new state: a data box keeps it in its text, not in the graphic.
        if (newState)
            undo->RegisterChange(ACol, ARow, f, t);
        else
            undo->RegisterChange(ACol, ARow, t, f);
    }
    return true;
}

bool TExStringGrid::CheckBoxChange(int ACol, int ARow, bool State) {
    return plat::callOut(this, OnCheckBoxChange, this, ACol, ARow, State);
}

bool TExStringGrid::RatingChange(int ACol, int ARow, double& NewRate) {
    bool allow = true;
    if (!plat::callOut(this, OnRatingChange, this, ACol, ARow, NewRate, allow)) return false;
    return allow;
}

bool TExStringGrid::IsInCheckBox(int ACol, int ARow, int XPos, int YPos) {
    if (ACol < 0 || ARow < 0) return false;
    const TCellGraphic* g = GetCellGraphic(ACol, ARow);
    if (!g || !(isCheckKind(g->CellType) || g->CellType == ctRadioButton)) return false;
    if (!MouseActions().PreciseCheckBoxCheck()) return true;
    const int S = ControlLook().CheckSize();
    const plat::TRect R = CellRect(DisplColIndex(ACol), ARow);
    const int h = R.Bottom - R.Top, w = R.Right - R.Left;
    int top = R.Top + (h - S) / 2;
    if (g->CellVAlign == vaTop) top = R.Top + 2;
    if (g->CellVAlign == vaBottom) top = R.Bottom - S - 2;
    int left = R.Left + 2;
    // The alignment, the text and its size ask the program's handlers, which may free the grid or
    // remove the row: no hit then.
    const plat::TWatch alive(this);
    const TAlignment align = GetCellAlignment(ACol, ARow).first;
    if (!alive.alive() || ARow >= RowCount()) return false;
    switch (align) {
    case taRightJustify: {
        left = R.Right - S - 2;
        QString text;
        if (!ReadCellEx(ACol, ARow, text) || ARow >= RowCount()) return false;
        if (!text.isEmpty()) {
            const int textWidth = GetCellTextSize(ACol, ARow, false, false).width();
            if (!alive.alive()) return false;
            left -= textWidth;
        }
        break;
    }
    case taCenter: left = R.Left + (w - S) / 2; break;
    default: break;
    }
    return XPos >= left && XPos < left + S && YPos >= top && YPos < top + S;
}

// ---------------------------------------------------------------- radio buttons

void TExStringGrid::AddRadioButton(int ACol, int ARow, bool State) {
    checkBoxCell(ACol, ARow);
    TCellGraphic* g = CreateCellGraphic(ACol, ARow);
    if (!g) return;  // a look handler asked for the new properties freed the grid
    g->CellType = ctRadioButton;
    g->CellBoolean = State;
    g->CellAngle = 0;
    g->CellHAlign = haBeforeText;
    g->CellVAlign = checkVAlign(VAlignment());
    g->CellTransparent = true;
}

bool TExStringGrid::RemoveRadioButton(int ACol, int ARow) { return RemoveCellGraphicOfType(ACol, ARow, ctRadioButton); }

bool TExStringGrid::HasRadioButton(int ACol, int ARow) {
    return ACol >= 0 && ARow >= 0 && CellTypeInSet(ACol, ARow, {ctRadioButton});
}

bool TExStringGrid::IsRadioButtonChecked(int ACol, int ARow) {
    if (ACol < 0 || ARow < 0) return false;
    const plat::TGridCoord b = BaseCell(ACol, ARow);
    const TCellGraphic* g = graphicOfType(b.X, b.Y, ctRadioButton);
    return g && g->CellBoolean;
}

bool TExStringGrid::SetRadioButtonState(int ACol, int ARow, bool State) {
    if (ACol < 0 || ARow < 0) return false;
    const plat::TGridCoord b = BaseCell(ACol, ARow);
    TCellGraphic* g = graphicOfType(b.X, b.Y, ctRadioButton);
    if (!g) return false;
    if (g->CellBoolean != State) {
        g->CellBoolean = State;
        RepaintCell(DisplColIndex(b.X), b.Y);
    }
    return true;
}

// Each button added or removed may reach the look handlers of the cell's properties, which may
// free the grid: the walk stops there.
void TExStringGrid::AddRadioButtonColumn(int ACol) {
    const plat::TWatch alive(this);
    for (int r = FixedRows(); r < RowCount(); ++r)
        if (!plat::runOut(alive, [&] { AddRadioButton(ACol, r, false); })) return;
}

void TExStringGrid::RemoveRadioButtonColumn(int ACol) {
    const plat::TWatch alive(this);
    for (int r = FixedRows(); r < RowCount(); ++r) {
        RemoveRadioButton(ACol, r);
        if (!alive.alive()) return;
    }
}

// The buttons of hidden rows too: shown again, one of them would stand checked beside the one
// checked meanwhile.
void TExStringGrid::uncheckHiddenRadioButtons(int ACol) {
    for (int i = 0; i < FGridItems.Count(); ++i) {
        const auto* p = dynamic_cast<const TCellProperties*>(FGridItems.Items(i).Record().Object(ACol));
        auto* o = p ? dynamic_cast<TCellGraphic*>(GetPropsGraphic(p)) : nullptr;
        if (o && o->CellType == ctRadioButton) o->CellBoolean = false;
    }
}

void TExStringGrid::SetRadioButtonColumnIndex(int ACol, int Index) {
    for (int r = FixedRows(); r < RowCount(); ++r) SetRadioButtonState(ACol, r, r == Index);
    if (Index >= FixedRows() && Index < RowCount()) uncheckHiddenRadioButtons(ACol);
}

int TExStringGrid::GetRadioButtonColumnIndex(int ACol) {
    for (int r = FixedRows(); r < RowCount(); ++r)
        if (IsRadioButtonChecked(ACol, r)) return r;
    return -1;
}

bool TExStringGrid::ClickRadioButton(int ACol, int ARow, bool FromMouse) {
    if (ACol < 0 || ARow < 0) return false;
    TCellGraphic* g = graphicOfType(ACol, ARow, ctRadioButton);
    if (!g) return false;
    if (FromMouse && !ControlLook().CheckAlwaysActive()) {
        bool allow = true;
        if (!askCanEdit(ACol, ARow, allow) || !allow) return false;
        // Looked up again: the handler may have removed the button or its row.
        if (ARow >= RowCount() || !(g = graphicOfType(ACol, ARow, ctRadioButton))) return false;
    }
    if (!g->CellBoolean) {
        g->CellBoolean = true;
        RepaintCell(DisplColIndex(ACol), ARow);
        for (int r = 0; r < RowCount(); ++r) {
            if (r == ARow) continue;
            TCellGraphic* o = graphicOfType(ACol, r, ctRadioButton);
            if (o && o->CellBoolean) {
                o->CellBoolean = false;
                RepaintCell(DisplColIndex(ACol), r);
            }
        }
        uncheckHiddenRadioButtons(ACol);
    }
    return true;
}

// ---------------------------------------------------------------- radio groups

void TExStringGrid::AddRadio(int ACol, int ARow, int DirRadio, int IdxRadio, const QStringList& sl) {
    TCellGraphic* g = CreateCellGraphic(ACol, ARow);
    if (!g) return;  // a look handler asked for the new properties freed the grid
    g->CellType = ctRadio;
    g->CellAngle = int32_t(sl.size());
    g->CellBoolean = DirRadio != 0;
    g->CellIndex = IdxRadio;
    g->CellStrings = new QStringList(sl);
}

QStringList* TExStringGrid::CreateRadio(int ACol, int ARow, int DirRadio, int IdxRadio) {
    TCellGraphic* g = CreateCellGraphic(ACol, ARow);
    if (!g) return nullptr;  // a look handler asked for the new properties freed the grid
    g->CellType = ctRadio;
    g->CellAngle = 0;
    g->CellBoolean = DirRadio != 0;
    g->CellIndex = IdxRadio;
    g->CellCreated = true;
    g->CellStrings = new QStringList;
    return g->CellStrings;
}

bool TExStringGrid::GetRadioIdx(int ACol, int ARow, int& IdxRadio) {
    const TCellGraphic* g = ACol >= 0 && ARow >= 0 ? GetCellGraphic(ACol, ARow) : nullptr;
    if (!g) return false;
    IdxRadio = g->CellIndex;
    return g->CellType == ctRadio;
}

bool TExStringGrid::SetRadioIdx(int ACol, int ARow, int IdxRadio) {
    TCellGraphic* g = ACol >= 0 && ARow >= 0 ? GetCellGraphic(ACol, ARow) : nullptr;
    // Another kind keeps other numbers in CellIndex: only a radio group takes the index.
    if (!g || g->CellType != ctRadio) return false;
    g->CellIndex = IdxRadio;
    // The cleared text may reach the text-size and footer handlers, which may free the grid.
    if (IdxRadio == -1 && !plat::runOut(this, [&] { SetCellEx(ACol, ARow, QString()); })) return false;
    RepaintCell(DisplColIndex(ACol), ARow);
    return true;
}

QStringList* TExStringGrid::GetRadioStrings(int ACol, int ARow) {
    if (ACol < 0 || ARow < 0) return nullptr;
    const plat::TGridCoord b = BaseCell(ACol, ARow);
    TCellGraphic* g = graphicOfType(b.X, b.Y, ctRadio);
    return g ? g->CellStrings : nullptr;
}

bool TExStringGrid::IsRadio(int ACol, int ARow) { return ACol >= 0 && ARow >= 0 && CellTypeInSet(ACol, ARow, {ctRadio}); }

bool TExStringGrid::RemoveRadio(int ACol, int ARow) { return RemoveCellGraphicOfType(ACol, ARow, ctRadio); }

bool TExStringGrid::CycleCellRadio(TExStringGrid* Grid, int ACol, int ARow, bool FromMouse) {
    TExStringGrid& grid = Grid ? *Grid : *this;
    if (ACol < 0 || ARow < 0) return false;
    TCellGraphic* g = grid.graphicOfType(ACol, ARow, ctRadio);
    if (!g) return false;
    if (FromMouse && !grid.ControlLook().RadioAlwaysActive()) {
        bool allow = true;
        if (!grid.askCanEdit(ACol, ARow, allow) || !allow) return false;
        // Looked up again: the handler may have removed the group or its row.
        if (ARow >= grid.RowCount() || !(g = grid.graphicOfType(ACol, ARow, ctRadio))) return false;
    }
    // A group without an index steps on from the option its text shows. The read asks the display
    // handlers, which may free the grid or remove the group or its row.
    QString shown;
    if (g->CellIndex < 0) {
        if (!grid.ReadCellEx(ACol, ARow, shown)) return false;
        if (ARow >= grid.RowCount() || !(g = grid.graphicOfType(ACol, ARow, ctRadio))) return false;
    }
    const QStringList options = g->CellStrings ? *g->CellStrings : QStringList();
    // No option to step to: the cell keeps its text and index.
    if (options.isEmpty()) return false;
    // The index may be any number a grid file held: past the options, the first comes.
    const int64_t step = g->CellIndex >= 0 ? int64_t(g->CellIndex) + 1 : options.indexOf(shown) + 1;
    const int next = step >= options.size() ? 0 : int(step);
    if (g->CellIndex >= -1) g->CellIndex = next;
    g->CellVar = next;
    grid.SetCellEx(ACol, ARow, options.value(next));
    return true;
}
