// The small cell editors of the grid: the edit and combo over the form controls of a cell's HTML
// text, and the edit and combo of fixed-cell editing.
#include "controls/ExHTMLUtil.h"
#include "platform/CallOut.h"
#include "platform/FocusNotices.h"
#include "grid/ExGrid.h"
#include "grid/ExGridEditors.h"
#include "grid/ExGridParts.h"
#include "platform/Guard.h"
#include "platform/Keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

using plat::TShiftState;

// ---------------------------------------------------------------- form controls of HTML cells

namespace {

// The focus leaving a form control ends its cell's edit once Qt's focus change is over: the end's
// handler may free the grid or its window. Only the edit the focus left ends, and only if nothing
// ended it before (Enter and Tab end it themselves, and so does an edit started elsewhere).
template <class Exit>
void exitLater(QWidget* control, TExStringGrid* grid, Exit exit) {
    if (!grid || grid->CtrlType().isEmpty()) return;
    const QPointer<TExStringGrid> g(grid);
    const QString id = grid->CtrlID(), type = grid->CtrlType();
    const QPoint cell = grid->CtrlCell();
    plat::focusNotices::Tell(control, [control, g, id, type, cell, exit] {
        if (!g || g->CtrlType() != type || g->CtrlID() != id || g->CtrlCell() != cell) return;
        if (control->hasFocus() || !control->isVisible()) return;
        exit();
    });
}

}  // namespace

TControlEdit::TControlEdit(TExStringGrid* AGrid) : plat::TCustomMaskEdit(AGrid), FGrid(AGrid) {
    // Tab reaches the edit's own key handling instead of moving the focus.
    SetWantTabs(true);
    SetBorderStyle(plat::bsNone);
    hide();
}

bool TControlEdit::exit() {
    if (FExiting) return true;
    FExiting = true;
    if (!plat::callOutGuarded(this, OnExit, this)) return false;
    FExiting = false;
    return true;
}

void TControlEdit::KeyDown(uint16_t& Key, TShiftState Shift) {
    // Enter is no key of the edit's: it comes as a character below, and no line is ever broken.
    if (Key == plat::VK_RETURN || Key == plat::VK_TAB) return;
    if (!plat::runOut(this, [&] { plat::TCustomMaskEdit::KeyDown(Key, Shift); })) return;
}

void TControlEdit::KeyPress(QChar& Key) {
    if (!FGrid || (Key != QChar(13) && Key != QChar(9))) {
        if (!plat::runOut(this, [&] { plat::TCustomMaskEdit::KeyPress(Key); })) return;
        return;
    }
    TExStringGrid& g = *FGrid;
    const bool tab = Key == QChar(9);
    Key = QChar();
    const QString id = g.CtrlID();
    // The edit-done handler may free the grid, and this control with it: the key ends there.
    const plat::TWatch alive{this, FGrid};
    if (!exit() || !alive.alive()) return;
    if (!tab) {
        plat::focusNotices::OwnCall([&] { g.viewport()->setFocus(Qt::OtherFocusReason); });
    } else if (g.Navigation().AdvanceAuto()) {
        plat::focusNotices::OwnCall([&] { g.viewport()->setFocus(Qt::OtherFocusReason); });
        (void)g.AdvanceAfterEdit(g.Col(), g.Row(), false, false, true, true, false);  // the last step
    } else if (const QPoint now = g.CtrlCell(); now.x() < 0 || now.y() < 0) {
        // The cell went while its control was edited (or as the edit ended): no control follows.
        plat::focusNotices::OwnCall([&] { g.viewport()->setFocus(Qt::OtherFocusReason); });
    } else {
        g.FocusNextCellControl(now.x(), now.y(), id);
    }
}

void TControlEdit::focusOutEvent(QFocusEvent* event) {
    // Qt goes on with the edit after its focus-out: the base's exit step waits until Qt's focus
    // change is over, and so does the end of the edit (no call out here); told at once outside one,
    // the exit's handler may free the grid, and this edit with it.
    const plat::TWatch alive{this, FGrid};
    plat::TCustomMaskEdit::focusOutEvent(event);
    if (!alive.alive()) return;
    if (isVisible()) exitLater(this, FGrid, [this] { (void)exit(); });  // untouched after: the notice ends here
}

TControlCombo::TControlCombo(TExStringGrid* AGrid) : ctl::TSgComboBox(AGrid), FGrid(AGrid) {
    hide();
    setEnabled(false);
}

bool TControlCombo::exit() {
    if (FExiting) return true;
    FExiting = true;
    if (!plat::callOutGuarded(this, OnExit, this)) return false;
    FExiting = false;
    return true;
}

void TControlCombo::keyPressEvent(QKeyEvent* event) {
    const int k = event->key();
    const bool enter = k == Qt::Key_Return || k == Qt::Key_Enter, tab = k == Qt::Key_Tab;
    if (!FGrid || (!enter && !tab) || DroppedDown()) {
        ctl::TSgComboBox::keyPressEvent(event);
        return;
    }
    event->accept();
    TExStringGrid& g = *FGrid;
    const QString id = g.CtrlID();
    // The edit-done handler may free the grid, and this control with it: the key ends there.
    const plat::TWatch alive{this, FGrid};
    if (!exit() || !alive.alive()) return;
    if (enter) {
        plat::focusNotices::OwnCall([&] { g.viewport()->setFocus(Qt::OtherFocusReason); });
    } else if (g.Navigation().AdvanceAuto()) {
        plat::focusNotices::OwnCall([&] { g.viewport()->setFocus(Qt::OtherFocusReason); });
        (void)g.AdvanceAfterEdit(g.Col(), g.Row(), false, false, true, true, false);  // the last step
    } else if (const QPoint now = g.CtrlCell(); now.x() < 0 || now.y() < 0) {
        // The cell went while its control was edited (or as the edit ended): no control follows.
        plat::focusNotices::OwnCall([&] { g.viewport()->setFocus(Qt::OtherFocusReason); });
    } else {
        g.FocusNextCellControl(now.x(), now.y(), id);
    }
}

void TControlCombo::focusOutEvent(QFocusEvent* event) {
    ctl::TSgComboBox::focusOutEvent(event);
    // The combo's own list takes the focus while it is open: that is no leaving.
    if (event->reason() == Qt::PopupFocusReason || DroppedDown()) return;
    for (QObject* w = QApplication::focusWidget(); w; w = w->parent())
        if (w == this) return;
    if (isVisible()) exitLater(this, FGrid, [this] { (void)exit(); });  // untouched after: the notice ends here
}

void TExStringGrid::StartCellControlEdit(int ACol, int ARow, const QString& ID, const QString& Type,
                                         const QString& Value, const plat::TRect& R) {
    const bool edit = Type == QLatin1StringView("EDIT") || Type == QLatin1StringView("PASSWORD") ||
                      Type == QLatin1StringView("MASK");
    const bool combo = Type == QLatin1StringView("COMBO");
    if (!edit && !combo) return;
    // R was measured on the cell as it stands now; the handlers below may scroll it, and the
    // control goes where the cell then stands.
    const plat::TRect measuredOn = CellRect(ACol, ARow);
    // One form control is edited at a time. The last one's handlers may free the grid, or take the
    // cell away.
    if (!endCellControlEdit()) return;
    if (ACol < 0 || ACol >= ColCount() || ARow < 0 || ARow >= RowCount()) return;
    QString text;
    if (!readCell(RealColIndex(ACol), ARow, text)) return;  // a display handler freed the grid
    FCtrlEditCell->Set(ACol, ARow);
    FCtrlID = ID;
    FCtrlType = Type;
    // The handlers the set-up reaches may also remove, insert or hide rows and columns: the control
    // was placed for its cell where it stood, so a cell that moved or went opens no edit (nothing
    // was edited yet, so nothing is told).
    const auto cellMoved = [&] {
        if (FCtrlEditCell->Col() == ACol && FCtrlEditCell->Row() == ARow) return false;
        FCtrlType.clear();
        FCtrlID.clear();
        return true;
    };
    // The control over its cell, where the cell stands once the set-up is done; a cell the set-up
    // scrolled off the screen opens no edit either.
    const auto place = [&](QWidget& w, int x, int y, int width, int height) {
        const plat::TRect now = CellRect(ACol, ARow);
        if (measuredOn.IsEmpty() || now.IsEmpty()) {
            FCtrlType.clear();
            FCtrlID.clear();
            return false;
        }
        FCtrlOffset = QPoint(x - measuredOn.Left, y - measuredOn.Top);
        w.setGeometry(now.Left + FCtrlOffset.x(), now.Top + FCtrlOffset.y(), width, height);
        return true;
    };
    if (edit) {
        TControlEdit& e = *FControlEdit;
        // The mask and the text each run the edit's change handler, which may free the grid or the edit.
        const plat::TWatch both{this, &e};
        if (!plat::runOut(both, [&] { e.SetEditMask(QString()); }) || cellMoved()) return;
        e.SetPasswordChar(Type == QLatin1StringView("PASSWORD") ? QChar(u'*') : QChar());
        if (Type == QLatin1StringView("MASK")) {
            QString mask;
            GetControlProp(text, ID, mask);
            if (!plat::runOut(both, [&] { plat::guarded([&] { e.SetEditMask(mask); }); }) || cellMoved()) return;
        }
        e.SetMaxLength(GetControlMaxLen(text, ID));
        if (!plat::runOut(both, [&] { e.SetText(Value); }) || cellMoved()) return;
        if (!place(e, R.Left + 1, R.Top + 8, std::max(0, R.Right - R.Left - 4), 14)) return;
        e.setEnabled(true);
        e.show();
        e.raise();
        e.setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!FComboControl) {
        // Made for the first COMBO control edited: no cell of the program holds one.
        FComboControl = new TControlCombo(this);
        FComboControl->setParent(viewport());
        FComboControl->OnExit = [this](QObject*) { EndCellControlEdit(); };
        FComboControl->OnSelect = [this](QObject*) {
            if (!FCtrlType.isEmpty())
                (void)plat::callOut(this, OnControlComboSelect, this, FCtrlEditCell->Row(), FCtrlEditCell->Col(), FCtrlID,
                                    FComboControl->ItemIndex(), FComboControl->Text());
        };
    }
    TControlCombo& cb = *FComboControl;
    QStringList values;
    bool editable = true;
    int dropCount = 8;
    if (!plat::callOut(this, OnControlComboList, this, ARow, ACol, ID, Type, Value, values, editable, dropCount) ||
        cellMoved())
        return;
    cb.clear();
    cb.SetStyle(editable ? plat::csDropDown : plat::csDropDownList);
    for (const QString& v : values) cb.AddItem(v, nullptr);
    cb.SetDropDownCount(dropCount);
    const int at = values.indexOf(Value);
    if (at >= 0)
        cb.SetItemIndex(at);
    else if (editable)
        cb.SetText(Value);
    if (!place(cb, R.Left - 1, R.Top + 4, std::max(0, R.Right - R.Left), cb.sizeHint().height())) return;
    cb.setEnabled(true);
    cb.show();
    cb.raise();
    cb.setFocus(Qt::OtherFocusReason);
    cb.SetDroppedDown(true);
}

bool TExStringGrid::endCellControlEdit() {
    if (FCtrlType.isEmpty()) return true;
    const QString type = FCtrlType, id = FCtrlID;
    const QPoint cell = CtrlCell();
    FCtrlType.clear();
    const bool combo = type == QLatin1StringView("COMBO") && FComboControl;
    QWidget* w = combo ? static_cast<QWidget*>(FComboControl) : static_cast<QWidget*>(FControlEdit);
    const QString value = combo ? FComboControl->Text() : FControlEdit->Text();
    // The value goes to the cell the control was opened in, wherever the columns and rows changed
    // since took it (a pick's handler may hide or insert columns before it).
    const int real = FCtrlEditCell->RealCol(), row = FCtrlEditCell->Row();
    if (real >= 0 && real < AllColCount() && row >= 0 && row < RowCount()) {
        QString text;
        if (!readCell(real, row, text)) return false;  // a display handler freed the grid
        if (SetControlValue(text, id, value) && !writeCell(real, row, text)) return false;
    }
    // Closing the list reaches its close-up handler, which may free the grid.
    if (combo && FComboControl->DroppedDown() && !plat::runOut(this, [&] { FComboControl->SetDroppedDown(false); }))
        return false;
    if (w->hasFocus()) plat::focusNotices::OwnCall([&] { viewport()->setFocus(Qt::OtherFocusReason); });
    w->hide();
    w->setEnabled(false);
    return plat::callOut(this, OnControlEditDone, this, cell.y(), cell.x(), id, type, value);
}

QWidget* TExStringGrid::openCellControl() const {
    if (FCtrlType.isEmpty()) return nullptr;
    const bool combo = FCtrlType == QLatin1StringView("COMBO") && FComboControl;
    QWidget* w = combo ? static_cast<QWidget*>(FComboControl) : static_cast<QWidget*>(FControlEdit);
    return w && !w->isHidden() ? w : nullptr;
}

bool TExStringGrid::PlaceOwnEditors() {
    if (IsDestroying()) return true;
    QWidget* w = openCellControl();
    if (!w) return true;
    const QPoint cell = CtrlCell();
    const plat::TRect r = cell.x() < 0 || cell.y() < 0 ? plat::TRect() : CellRect(cell.x(), cell.y());
    if (r.IsEmpty()) {
        // Ending the edit writes it, whose handlers may free the grid: not inside Qt's geometry event.
        if (InGeometryStep()) {
            PlaceEditorsLater();
            return true;
        }
        return endCellControlEdit();
    }
    w->move(r.Left + FCtrlOffset.x(), r.Top + FCtrlOffset.y());
    return true;
}

// ---------------------------------------------------------------- fixed-cell editors

TCellPlace::TCellPlace(TExStringGrid* Grid) : FGrid(Grid) {
    if (!FGrid) return;
    FGrid->WatchCols(&FCols);
    FGrid->WatchRows(&FRows);
}

TCellPlace::~TCellPlace() {
    if (!FGrid) return;
    FGrid->UnwatchCols(&FCols);
    FGrid->UnwatchRows(&FRows);
}

void TCellPlace::Set(int ACol, int ARow) {
    const bool inside = FGrid && ACol >= 0 && ARow >= 0 && ACol < FGrid->ColCount() && ARow < FGrid->RowCount();
    FCols.front() = inside ? FGrid->RealColIndex(ACol) : -1;
    FRows.front() = inside ? ARow : -1;
}

int TCellPlace::Col() const { return FGrid && RealCol() >= 0 ? FGrid->DisplColIndex(RealCol()) : -1; }

bool StopFixedCellEdit(TExStringGrid* Grid, QWidget* Editor, const TCellPlace& Place, const QString& Text) {
    if (!Grid) {
        Editor->hide();
        return true;
    }
    QString value = Text;
    bool valid = true;
    if (!plat::callOut(Grid, Grid->OnCellValidate, Grid, Place.Col(), Place.Row(), value, valid)) return false;
    if (!valid) {
        // The cursor goes as near the refused cell as it may: a fixed row or column is no place for it.
        const int col = Place.Col(), row = Place.Row();
        if (col >= Grid->FixedCols() && col < Grid->ColCount() && !Grid->goCol(col)) return false;
        if (row >= Grid->FixedRows() && row < Grid->RowCount() && !Grid->goRow(row)) return false;
        Editor->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (!plat::callOut(Grid, Grid->OnEditingDone, Grid)) return false;
    // The handlers may have moved the cell (its column hidden, columns inserted or removed before
    // it): the value goes where it now stands.
    const int real = Place.RealCol(), row = Place.Row();
    if (real >= 0 && real < Grid->AllColCount() && row >= 0 && row < Grid->RowCount() && !Grid->writeCell(real, row, value))
        return false;  // the write's handlers freed the grid, and this editor with it
    Editor->hide();
    return true;
}

TGridTransEdit::TGridTransEdit(QWidget* AOwner)
    : QLineEdit(AOwner), FGrid(dynamic_cast<TExStringGrid*>(AOwner)), FPlace(FGrid) {
    setFrame(false);
    hide();
}

bool TGridTransEdit::StopEdit() {
    if (FStopping) return true;
    FStopping = true;
    bool done = true;
    // A handler that frees the grid frees this editor with it: nothing of it is touched then.
    const QPointer<TGridTransEdit> self(this);
    // untouched after: the answer is only kept; the editor's watch is read next
    plat::guarded([&] { done = StopFixedCellEdit(FGrid, this, FPlace, text()); });
    if (!self) return false;
    FStopping = false;
    return done;
}

void TGridTransEdit::keyPressEvent(QKeyEvent* event) {
    // Enter types nothing here; the edit ends when the focus leaves.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TGridTransEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // The edit's end reaches the grid's handlers, which may free the grid, this editor or the
    // window: it waits until Qt's focus change is over. An edit ended meanwhile, or one the focus
    // came back to, is left as it is.
    plat::focusNotices::Tell(this, [this] {
        if (isVisible() && !hasFocus()) StopEdit();
    });
}

TGridTransCombo::TGridTransCombo(QWidget* AOwner)
    : plat::TCustomComboBox(AOwner), FGrid(dynamic_cast<TExStringGrid*>(AOwner)), FPlace(FGrid) {
    hide();
}

bool TGridTransCombo::StopEdit() {
    if (FStopping) return true;
    FStopping = true;
    bool done = true;
    // A handler that frees the grid frees this editor with it: nothing of it is touched then.
    const QPointer<TGridTransCombo> self(this);
    // untouched after: the answer is only kept; the editor's watch is read next
    plat::guarded([&] { done = StopFixedCellEdit(FGrid, this, FPlace, Text()); });
    if (!self) return false;
    FStopping = false;
    return done;
}

void TGridTransCombo::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    plat::TCustomComboBox::keyPressEvent(event);
}

void TGridTransCombo::focusOutEvent(QFocusEvent* event) {
    plat::TCustomComboBox::focusOutEvent(event);
    if (event->reason() == Qt::PopupFocusReason) return;
    // As the edit's: the end waits until Qt's focus change is over.
    plat::focusNotices::Tell(this, [this] {
        for (QObject* w = QApplication::focusWidget(); w; w = w->parent())
            if (w == this) return;
        if (isVisible()) StopEdit();
    });
}
