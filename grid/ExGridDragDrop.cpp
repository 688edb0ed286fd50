// Drag and drop of the grid with other grids and programs: the drag of the selection (or of a
// column) the pointer starts, and what a drop of text, rich text, an address, a file, cell
// records or a column does to the grid. The base (controls/sgdd) reads the dragged object and runs
// the drag loop; here the grid decides. Columns are display columns unless named real.
#include "grid/ExGridDragDrop.h"
#include "platform/CallOut.h"

#include "controls/ExGridPopups.h"
#include "controls/ExUtil.h"
#include "controls/RtfRead.h"
#include "grid/ExGrid.h"
#include "grid/GridClipboardText.h"
#include "grid/GridLoadLimits.h"
#include "grid/ExGridParts.h"
#include "grid/ExGridScopes.h"
#include "platform/Guard.h"

#include <QBuffer>
#include <QCursor>
#include <QListWidget>
#include <algorithm>
#include <iterator>

using plat::TGridCoord;

// ---------------------------------------------------------------- TGridDropSource

TGridDropSource::TGridDropSource(TExStringGrid* AGrid) : TSGDropSource(AGrid ? AGrid->viewport() : nullptr), FGrid(AGrid) {}

void TGridDropSource::DragEnded() {
    if (FGrid && FGrid->FDragDropSettings->ShowCells()) FGrid->FOleDragForm.reset();
}

void TGridDropSource::CurrentEffect(Qt::DropAction Effect) {
    if (Effect == Qt::CopyAction || Effect == Qt::MoveAction) FLastEffect = Effect;
}

void TGridDropSource::QueryDrag() {
    if (!FGrid) return;
    const QPoint cursor = QCursor::pos();
    if (FGrid->FDragDropSettings->ShowCells()) {
        if (QWidget* form = FGrid->FOleDragForm.get()) {
            form->move(cursor + QPoint(4, 4));
            if (!form->isVisible()) form->show();
        }
    } else if (FGrid->FMoveButton) {
        FGrid->FMoveButton->move(cursor.x(), cursor.y() - FGrid->FMoveButton->height());
    }
}

// ---------------------------------------------------------------- TGridDropTarget

TGridDropTarget::TGridDropTarget(TExStringGrid* AGrid)
    : TSGDropTarget(AGrid ? AGrid->viewport() : nullptr), FGrid(AGrid) {
    // The grid takes columns from other grids' headers and from column choosers.
    SetAcceptCols(true);
}

TDropFormats TGridDropTarget::takenFormats(TDropFormats Formats) const {
    TDropFormats taken;
    if (Formats.contains(dfGridCells)) taken.include(dfGridCells);
    if (Formats.contains(dfCol) && AcceptCols()) taken.include(dfCol);
    if (Formats.contains(dfFile) && AcceptFiles()) taken.include(dfFile);
    if (Formats.contains(dfURL) && AcceptURLs()) taken.include(dfURL);
    if (Formats.contains(dfRTF) && AcceptText() && DropRTFEnabled()) taken.include(dfRTF);
    // The text of a file or an address drag names what it carries: it is that file or address,
    // taken (or refused) as such, never written as text beside it.
    if (Formats.contains(dfText) && AcceptText() && !Formats.contains(dfFile) && !Formats.contains(dfURL))
        taken.include(dfText);
    return taken;
}

TDropTaken TGridDropTarget::DropText(QPoint Pt, const QString& S) {
    if (!FGrid || !takenFormats(DropFormats()).contains(dfText)) return TDropTaken::None;
    return FGrid->oleDropText(Pt, S);
}

TDropTaken TGridDropTarget::DropStream(QPoint Pt, std::unique_ptr<QBuffer> Ms) {
    return FGrid ? FGrid->oleDropStream(Pt, Ms.get()) : TDropTaken::None;
}

TDropTaken TGridDropTarget::DropCol(QPoint Pt, int32_t Col) {
    return FGrid ? FGrid->oleDropCol(Pt, Col) : TDropTaken::None;
}

TDropTaken TGridDropTarget::DropRTF(QPoint Pt, const QString& S) {
    return FGrid && AcceptText() ? FGrid->oleDropRTF(Pt, S, false) : TDropTaken::None;
}

TDropTaken TGridDropTarget::DropFiles(QPoint Pt, const QStringList& Files) {
    return FGrid && AcceptFiles() ? FGrid->oleDropFiles(Pt, Files) : TDropTaken::None;
}

TDropTaken TGridDropTarget::DropURL(QPoint Pt, const QString& S) {
    return FGrid && AcceptURLs() ? FGrid->oleDropRTF(Pt, S, true) : TDropTaken::None;
}

void TGridDropTarget::DragMouseMove(QPoint Pt, bool& Allow, TDropFormats DropFormats) {
    TSGDropTarget::DragMouseMove(Pt, Allow, DropFormats);
    if (!FGrid) return;
    // A drag whose every kind is refused shows no drop and no mark, whatever else it carries.
    const TDropFormats taken = takenFormats(DropFormats);
    if (taken.empty()) {
        Allow = false;
        FGrid->oleDragMouseLeave();
        return;
    }
    FGrid->oleDragMouseMove(Pt, Allow, taken);
}

void TGridDropTarget::DragMouseLeave() {
    if (FGrid) FGrid->oleDragMouseLeave();
}

// ---------------------------------------------------------------- the grid as drop target

void TExStringGrid::UpdateOleDropTarget() {
    if (IsDesignTime()) return;
    if (FDragDropSettings->OleDropTarget()) {
        FOleDropTarget = std::make_unique<TGridDropTarget>(this);
        if (FLoaded) {
            FOleDropTarget->SetAcceptText(FDragDropSettings->OleAcceptText());
            FOleDropTarget->SetAcceptFiles(FDragDropSettings->OleAcceptFiles());
            FOleDropTarget->SetAcceptURLs(FDragDropSettings->OleAcceptURLs());
        }
        FOleDropTargetOk = viewport()->acceptDrops();
    } else if (FOleDropTargetOk || FOleDropTarget) {
        FOleDropTarget.reset();
        viewport()->setAcceptDrops(false);
        FOleDropTargetOk = false;
        hideOleFeedback();
    }
}

TGridCoord TExStringGrid::oleDropCell(QPoint Pt, bool ColumnDrop, bool& Appending) const {
    const QPoint p = viewport()->mapFromGlobal(Pt);
    TGridCoord at = MouseCoord(p.x(), p.y());
    Appending = false;
    const TDragDropSettings& dd = *FDragDropSettings;
    // Below the rows a drop goes only where it can add rows: without insertion it would land on the
    // last row, over what it holds.
    if (at.Y < 0 && !ColumnDrop && dd.OleEntireRows() && dd.OleAppendRows() && dd.OleInsertRows() && RowCount() > 0) {
        const plat::TRect last = CellRect(0, RowCount() - 1);
        if (!last.IsEmpty() && p.y() >= last.Bottom) {
            at = {FixedCols(), RowCount() - 1};
            Appending = true;
        }
    }
    return at;
}

void TExStringGrid::hideOleFeedback() {
    for (TArrowDirection d : {arrLeft, arrUp, arrDown}) ArrowWindow(d)->hide();
    if (FMoveButton) FMoveButton->hide();
    HandleDragOver(dsDragLeave, 0, 0);
}

void TExStringGrid::oleDragMouseLeave() {
    for (TArrowDirection d : {arrLeft, arrUp, arrDown}) ArrowWindow(d)->hide();
    HandleDragOver(dsDragLeave, 0, 0);
}

void TExStringGrid::oleDragMouseMove(QPoint Pt, bool& Allow, TDropFormats DropFormats) {
    // There is one kind of drag: the drop target's moves drive the edge scrolling too.
    const QPoint client = mapFromGlobal(Pt);
    HandleDragOver(dsDragMove, client.x(), client.y());

    const QPoint p = viewport()->mapFromGlobal(Pt);
    const bool colDrop = DropFormats.contains(dfCol);
    bool appending = false;
    TGridCoord at = oleDropCell(Pt, colDrop, appending);
    Allow = at.X >= 0 && at.Y >= 0;
    if (Allow && !colDrop) {
        // The scroll's handler may free the grid: the move ends there.
        if ((at.Y == 0 && TopRow() > FixedRows()) || (FixedRows() == 0 && p.y() < 8 && TopRow() > 0)) {
            if (!goTopRow(TopRow() - 1)) return;
        } else if (at.Y == TopRow() + VisibleRowCount() && TopRow() < MaxTopRow()) {
            if (!goTopRow(TopRow() + 1)) return;
        }
        // Columns are wide: they scroll on every other move only.
        if (FTimerTicks % 2 == 0) {
            if (at.X == 0 && LeftCol() > FixedCols()) {
                if (!plat::runOut(this, [&] { SetLeftCol(LeftCol() - 1); })) return;
            } else if (at.X == LeftCol() + VisibleColCount() && LeftCol() < MaxLeftCol()) {
                if (!plat::runOut(this, [&] { SetLeftCol(LeftCol() + 1); })) return;
            }
        }
        ++FTimerTicks;
    }
    if (!colDrop) {
        if (at.Y >= 0 && at.Y < FixedRows() && !(RowCount() == 1 && FFixedRowAlways)) Allow = false;
    } else if (at.X == -1) {
        at = {ColCount(), 0};
        Allow = true;
    } else {
        Allow = at.Y >= 0 && at.Y < FixedRows() && at.X >= FixedCols();
    }
    const bool files = DropFormats.contains(dfFile);
    Allow = Allow || files || DropFormats.contains(dfGridCells);
    if (!plat::callOutGuarded(this, OnOleDragOver, this, at.Y, at.X, Allow)) return;
    const bool hit = at.X >= 0 && at.Y >= 0;
    Allow = Allow && (hit || files);

    TArrowWindow* left = ArrowWindow(arrLeft);
    TArrowWindow* up = ArrowWindow(arrUp);
    TArrowWindow* down = ArrowWindow(arrDown);
    if (Allow && colDrop) {
        // After the last column the marks stand at its right border.
        plat::TRect r = CellRect(std::min(at.X, ColCount() - 1), at.Y);
        left->hide();
        if (r.IsEmpty()) {
            up->hide();
            down->hide();
            return;
        }
        if (at.X >= ColCount()) r.Left = r.Right;
        const QPoint tl = viewport()->mapToGlobal(QPoint(r.Left, r.Top));
        const QPoint bl = viewport()->mapToGlobal(QPoint(r.Left, r.Bottom));
        down->move(tl.x(), tl.y() - 8);
        up->move(bl);
        down->show();
        up->show();
        down->raise();
        up->raise();
        return;
    }
    up->hide();
    down->hide();
    if (Allow && hit) {
        const int col = FDragDropSettings->OleEntireRows() ? FixedCols() : at.X;
        // Row 0 of a one-row grid takes the drop in row 1, an append the row below the last.
        const bool lower = appending || (at.Y == 0 && FFixedRowAlways);
        plat::TRect r = CellRect(col, at.Y);
        if (lower) {
            const int h = r.Height();
            r.Top += h;
            r.Bottom += h;
        }
        if (!r.IsEmpty() || lower) {
            const QPoint tl = viewport()->mapToGlobal(QPoint(r.Left, r.Top));
            left->move(tl.x() - 10, tl.y());
            left->show();
            left->raise();
            return;
        }
    }
    left->hide();
}

namespace {

// Whether the grid takes pasted cells at all: a drop into one that takes none changes nothing.
bool takesPastes(TExStringGrid& Grid) {
    return Grid.Options().contains(plat::goEditing) || Grid.Navigation().AllowClipboardAlways() ||
           Grid.MouseActions().RangeSelectAndEdit();
}

// The rows after the first (L) and the widest line's fields (C) of a dropped text, counted as the
// paste splits it: a final line end adds no row.
void measureDrop(const QString& S, int& L, int& C) {
    const gridclip::TPasteLines lines = gridclip::SplitPasteLines(S);
    const size_t textLines = lines.Lines.size() - (lines.EndsWithRemainder ? 1 : 0);
    std::vector<QStringView> fields;
    C = 0;
    for (size_t i = 0; i < textLines; ++i) {
        gridclip::SplitFields(lines.Lines[i], fields);
        C = std::max(C, int(fields.size()));
    }
    L = std::max(0, int(textLines) - 1);
}

}  // namespace

TExStringGrid::TOleDropPlace TExStringGrid::oleDropPlace(QPoint Pt) const {
    TOleDropPlace at;
    const TGridCoord cell = oleDropCell(Pt, false, at.Appending);
    at.Col = cell.X;
    at.Row = cell.Y;
    // Whole rows start in column 0 when they carry every column, else right of the fixed ones.
    if (Options().contains(plat::goRowSelect)) at.Col = FDragDropSettings->OleEntireRows() ? 0 : FixedCols();
    return at;
}

bool TExStringGrid::oleInsertDropRows(TOleDropPlace& At, int Rows) {
    if (!FDragDropSettings->OleInsertRows() || Rows <= 0 || !gridlimits::rowCountOk(int64_t(RowCount()) + Rows))
        return true;
    const int top = TopRow();
    // The new rows may scroll the grid, whose handler may free it.
    if (At.Appending) {
        if (!changeRowCount(RowCount() + Rows)) return false;
        ++At.Row;
    } else if (!plat::runOut(this, [&] { InsertRows(At.Row, Rows); })) {
        return false;
    }
    return goTopRow(std::min(top > FixedRows() ? top + 1 : top, MaxTopRow()));
}

TDropTaken TExStringGrid::oleDropText(QPoint Pt, const QString& S) {
    const TDragDropSettings& dd = *FDragDropSettings;
    TOleDropPlace at = oleDropPlace(Pt);
    int L = 0, C = 0;
    measureDrop(S, L, C);
    plat::TGridRect dropped{at.Col, at.Row, at.Col, at.Row};
    bool allow = at.Row >= 0 && at.Col >= 0;
    // A drop refused, or one that wrote nothing, takes nothing: the source of a move keeps it.
    TDropTaken taken = TDropTaken::None;
    if (allow && !plat::callOutGuarded(this, OnOleDrop, this, at.Row, at.Col, S, allow)) return taken;
    // The handler may have changed the rows and columns: an append goes after the last row as it now
    // stands; a cell that went takes nothing (no rows are made for it).
    if (allow && at.Appending) at.Row = RowCount() - 1;
    allow = allow && at.Row >= 0 && at.Col < ColCount() && at.Row < RowCount();
    if (allow) {
        if (at.Row == 0 && RowCount() == 1 && FFixedRowAlways) at.Row = 1;
        if (takesPastes(*this) && !oleInsertDropRows(at, L + 1)) return taken;
        const int col = at.Col, row = at.Row;
        // The paste's handlers may free the grid: the drop ends there.
        const plat::TWatch alive(this);
        const TPasteResult pasted = pasteText(col, row, S, false);
        if (!alive.alive()) return pasted.Wrote ? TDropTaken::Taken : taken;
        if (pasted.Wrote) taken = TDropTaken::Taken;
        // Whole rows carry their fixed columns' texts, which the paste leaves, fixed cells taking
        // no text: without them a row moved would lose its fixed column.
        if (pasted.Count > 0 && Options().contains(plat::goRowSelect) && dd.OleEntireRows() && col < FixedCols()) {
            const gridclip::TPasteLines lines = gridclip::SplitPasteLines(S);
            const size_t textLines = lines.Lines.size() - (lines.EndsWithRemainder ? 1 : 0);
            std::vector<QStringView> fields;
            for (size_t i = 0; i < textLines && row + int(i) < RowCount(); ++i) {
                gridclip::SplitFields(lines.Lines[i], fields);
                for (int c = col; c < FixedCols() && c < ColCount() && size_t(c - col) < fields.size(); ++c) {
                    const bool wrote = pasteField(c, row + int(i), gridclip::PasteField(fields[size_t(c - col)], FMultilinecells),
                                                  false, false);
                    if (!alive.alive()) return wrote ? TDropTaken::Taken : taken;
                    if (wrote) taken = TDropTaken::Taken;
                }
            }
        }
        if (taken != TDropTaken::None && FOleDragging) {
            noteOleDropWritten(row, row + L, col, col + std::max(1, C) - 1);
            if (!oleCarryHiddenCells(row, L + 1)) return taken;
        }
        if (!oleSelectDropped(col, row, C, L, dropped)) return taken;
    }
    hideOleFeedback();
    // untouched after: the answer is what the drop took, known before the handler
    (void)plat::callOutGuarded(this, OnOleDropped, this, dropped);
    return taken;
}

bool TExStringGrid::oleSelectDropped(int Col, int Row, int C, int L, plat::TGridRect& Dropped) {
    plat::TGridRect sel{std::max(Col, FixedCols()), Row, Col + std::max(1, C) - 1, Row + L};
    if (Options().contains(plat::goRowSelect)) sel.Right = Col + C - FixedCols();
    sel.Right = std::clamp(sel.Right, sel.Left, std::max(sel.Left, ColCount() - 1));
    sel.Bottom = std::clamp(sel.Bottom, sel.Top, std::max(sel.Top, RowCount() - 1));
    if (sel.Left < ColCount() && sel.Top < RowCount() && !plat::runOut(this, [&] { SetSelection(sel); })) return false;
    Dropped = sel;
    return true;
}

TDropTaken TExStringGrid::oleDropStream(QPoint Pt, QIODevice* Ms) {
    TOleDropPlace at = oleDropPlace(Pt);
    hideOleFeedback();
    if (!Ms || at.Col < 0 || at.Row < 0) return TDropTaken::None;
    // Cell records land as the same block pasted there would, placed at the drop point (a whole
    // grid's block too), and as text drops do: whole rows from their first column, over new rows
    // with OleInsertRows.
    Ms->seek(0);
    const QByteArray stream = Ms->readAll();
    if (at.Row == 0 && RowCount() == 1 && FFixedRowAlways) at.Row = 1;
    const bool insert = FDragDropSettings->OleInsertRows();
    if (insert && at.Appending) at.Row = RowCount();
    const int top = TopRow();
    TPasteResult pasted;
    // The paste's handlers may free the grid: the drop ends there.
    const plat::TWatch alive(this);
    const bool ok = pasteCellStream(at.Col, at.Row, stream, pasted, insert);
    const TDropTaken taken = ok && pasted.Wrote ? TDropTaken::Taken : TDropTaken::None;
    if (!alive.alive() || !ok) return taken;
    if (insert && !goTopRow(std::min(top > FixedRows() ? top + 1 : top, MaxTopRow()))) return taken;
    const int C = pasted.BlockCols, L = std::max(0, pasted.BlockRows - 1);
    if (taken != TDropTaken::None && FOleDragging) {
        noteOleDropWritten(at.Row, at.Row + L, at.Col, at.Col + std::max(1, C) - 1);
        if (!oleCarryHiddenCells(at.Row, L + 1)) return taken;
    }
    plat::TGridRect dropped{at.Col, at.Row, at.Col, at.Row};
    if (!oleSelectDropped(at.Col, at.Row, C, L, dropped)) return taken;
    // untouched after: the answer is what the drop took, known before the handler
    (void)plat::callOutGuarded(this, OnOleDropped, this, dropped);
    return taken;
}

void TExStringGrid::noteOleDropWritten(int Top, int Bottom, int Left, int Right) {
    for (int r = std::max(Top, 0); r <= Bottom && r < RowCount(); ++r) FOleDrag.WrittenRows.push_back(PinRow(r));
    for (int c = std::max(Left, 0); c <= Right && c < ColCount(); ++c) FOleDrag.WrittenCols.push_back(RealColIndex(c));
}

bool TExStringGrid::oleCarryHiddenCells(int Row, int Lines) {
    // No text and no cell record holds a hidden column: rows moved or copied whole inside the grid
    // take those cells along here, so that none is lost with the row it came from.
    if (!FOleDrag.EntireRows || FNumHidden == 0) return true;
    std::vector<int> hidden;
    for (int c = 0; c < AllColCount(); ++c)
        if (IsHiddenColumn(c)) hidden.push_back(c);
    // All are read before any is written: the rows may land on their own places.
    const int n = std::min(Lines, int(FOleDrag.Rows.size()));
    std::vector<std::vector<QString>> texts(static_cast<size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        if (const int from = PinnedRow(FOleDrag.Rows[size_t(i)]); from >= 0)
            for (const int c : hidden) texts[size_t(i)].push_back(GridCells(c, from));
    // A write's handlers may free the grid or change its rows and columns: each place is checked again.
    for (int i = 0; i < n && Row + i < RowCount(); ++i)
        for (size_t k = 0; k < texts[size_t(i)].size() && Row + i < RowCount(); ++k)
            if (hidden[k] < TotalColCount() && !writeCell(hidden[k], Row + i, texts[size_t(i)][k])) return false;
    // They were written, and their cells in the rows dragged are dragged cells.
    FOleDrag.WrittenCols.insert(FOleDrag.WrittenCols.end(), hidden.begin(), hidden.end());
    for (const int c : hidden)
        if (std::find(FOleDrag.Cols.begin(), FOleDrag.Cols.end(), c) == FOleDrag.Cols.end()) FOleDrag.Cols.push_back(c);
    FOleDrag.CarriedHidden = true;
    return true;
}

TDropTaken TExStringGrid::oleDropRTF(QPoint Pt, const QString& S, bool URL) {
    bool appending = false;
    const TGridCoord at = oleDropCell(Pt, false, appending);
    // A drop below the rows would write the last row's cell: this road adds no rows.
    bool allow = !appending && at.X >= 0 && at.Y >= 0 && at.X < ColCount() && at.Y < RowCount();
    if (allow) {
        if (URL && !plat::callOutGuarded(this, OnOleDropURL, this, at.Y, at.X, S, allow)) return TDropTaken::None;
        if (!URL && !plat::callOutGuarded(this, OnOleDrop, this, at.Y, at.X, S, allow)) return TDropTaken::None;
        // The handler may have taken the cell away: nothing is written then. A grid that takes no
        // edits takes this drop no more than a text dropped.
        allow = allow && at.X < ColCount() && at.Y < RowCount() && takesPastes(*this);
    }
    if (allow) {
        if (!writeCell(RealColIndex(at.X), at.Y, S)) return TDropTaken::Taken;  // the write's handlers freed the grid
        if (FOleDragging) noteOleDropWritten(at.Y, at.Y, at.X, at.X);
    }
    for (TArrowDirection d : {arrLeft, arrUp, arrDown}) ArrowWindow(d)->hide();
    HandleDragOver(dsDragLeave, 0, 0);
    return allow ? TDropTaken::Taken : TDropTaken::None;
}

TDropTaken TExStringGrid::oleDropFiles(QPoint Pt, const QStringList& Files) {
    for (TArrowDirection d : {arrLeft, arrUp, arrDown}) ArrowWindow(d)->hide();
    HandleDragOver(dsDragLeave, 0, 0);
    if (Files.size() != 1) return TDropTaken::None;
    const QString& name = Files.front();
    bool appending = false;
    const TGridCoord at = oleDropCell(Pt, false, appending);
    bool allow = true;
    if (!plat::callOutGuarded(this, OnOleDropFile, this, at.Y, at.X, name, allow) || !allow) return TDropTaken::None;
    // The type is the name's ending: "x.csv.exe" is no CSV file.
    const QString lower = name.toLower();
    const bool csv = lower.endsWith(QLatin1StringView(".csv"));
    const bool xls = lower.endsWith(QLatin1StringView(".xls")) || lower.endsWith(QLatin1StringView(".xlsx")) ||
                     lower.endsWith(QLatin1StringView(".xlsm"));
    if (!csv && !xls) return TDropTaken::None;
    if (!plat::callOutGuarded(this, OnOleDrop, this, -1, -1, name, allow) || !allow) return TDropTaken::None;
    // The file is read, never taken: its owner keeps it, whatever the keys asked for.
    // The answer is known before the load, whose handlers may free the grid.
    if (csv) {
        LoadFromCSV(name, 0);  // untouched after: only the answer follows
    } else {
        LoadFromXLS(name);  // untouched after: only the answer follows
    }
    return TDropTaken::Read;
}

TDropTaken TExStringGrid::oleDropCol(QPoint Pt, int Col) {
    const QPoint p = viewport()->mapFromGlobal(Pt);
    const TGridCoord at = MouseCoord(p.x(), p.y());
    int target = at.X >= 0 ? at.X : ColCount();
    hideOleFeedback();
    // The showing and the move reach the program's handlers: the drop stops where one freed the grid,
    // and the flag goes back only on a grid still there.
    const auto restore = plat::onExitAlive(this, [this, was = FEnhRowColMove] { FEnhRowColMove = was; });
    const plat::TWatch alive(this);
    if (FOleColDragCol >= 0) {
        if (FOleColDragList && FOleColDragIndex >= 0 && FOleColDragIndex < FOleColDragList->count())
            delete FOleColDragList->takeItem(FOleColDragIndex);
        // The column chooser names columns by their place before any move.
        int real = FOleColDragCol;
        for (size_t i = 0; i < FColumnOrder.size(); ++i)
            if (FColumnOrder[i] == FOleColDragCol) {
                real = int(i);
                break;
            }
        if (IsHiddenColumn(real)) {
            if (!plat::runOut(this, [&] { UnHideColumn(real); })) return TDropTaken::Taken;
            const int from = DisplColIndex(real);
            if (target < ColCount() && from != target) {
                FEnhRowColMove = true;
                const bool moved = MoveColumn(from, target);
                if (!alive.alive() || !moved) return TDropTaken::Taken;
            }
        }
        FOleColDragCol = FOleColDragIndex = -1;
        FOleColDragList = nullptr;
    } else if (FDragDropSettings->OleColumnReorder() && FOleDragging && !FOleDrag.Header.empty()) {
        // Only a column of this grid's own header moves here: a column index from another grid's
        // header names a column of that grid, which the drop handler hears of.
        target = std::min(target, ColCount() - 1);
        const int real = FOleDrag.Header.front();
        if (real >= 0 && real < AllColCount() && !IsHiddenColumn(real)) {
            const int from = DisplColIndex(real);
            if (from != target) {
                FEnhRowColMove = true;
                const bool moved = MoveColumn(from, target);
                if (!alive.alive() || !moved) return TDropTaken::Taken;
            }
        }
    }
    // untouched after: the column was taken before the handler heard of it
    (void)plat::callOutGuarded(this, OnOleDropCol, this, at.Y, Col, target);
    return TDropTaken::Taken;
}

void TExStringGrid::OleColumnDragStart(int ACol, int AIndex, QListWidget* AList) {
    FOleColDragCol = ACol;
    FOleColDragIndex = AIndex;
    FOleColDragList = AList;
}

// ---------------------------------------------------------------- the grid as drag source

QString TExStringGrid::SelectedText() {
    QString text;
    (void)selectedText(text);  // untouched after: only the text is handed back
    return text;
}

bool TExStringGrid::selectedText(QString& text) {
    text.clear();
    const plat::TGridRect sel = Selection();
    const TMouseActions& ma = *FMouseActions;
    int left = sel.Left, right = sel.Right;
    if (Options().contains(plat::goRowSelect) && FDragDropSettings->OleEntireRows()) {
        left = 0;
        right = ColCount() - 1;
    }
    QString t;
    // The columns and rows are read where they stand at each cell: a display handler may change them.
    auto addRow = [&](int r) {
        for (int c = left; c <= right; ++c) {
            const int real = RealColIndex(c);
            t.clear();
            if (real < AllColCount() && r < RowCount() && !readCell(real, r, t)) return false;
            if (ClassifyCellText(t, false) == 2) {
                t = RtfPlainText(t);
                while (t.endsWith(u'\n') || t.endsWith(u'\r')) t.chop(1);
            }
            text += gridclip::CopyField(t, FExcelClipboardFormat, FMultilinecells);
            if (c < right) text += u'\t';
        }
        return true;
    };
    if (ma.DisjunctRowSelect()) {
        // One line a flagged row, the line ends between them: the current row may stand on any of
        // them, so it says nothing about which row is last.
        bool first = true;
        for (int r = FixedRows(); r < RowCount(); ++r) {
            if (!GetRowSelect(ma.RowSelectPersistent() ? RealRowIndex(r) : r)) continue;
            if (!first) text += QLatin1StringView("\r\n");
            first = false;
            if (!addRow(r)) return false;
        }
        return true;
    }
    for (int r = sel.Top; r <= sel.Bottom && r < RowCount(); ++r) {
        if (r > sel.Top) text += QLatin1StringView("\r\n");
        if (!addRow(r)) return false;
    }
    return true;
}

namespace {

// The system's drag loop, with the source polled while it runs so the picture follows the cursor.
Qt::DropAction pollingDragLoop(TSGDropSource& Source, std::unique_ptr<QMimeData> Data, Qt::DropActions Allowed,
                               const TDragFeedback& Feedback) {
    plat::TTimer poll(&Source);
    poll.SetInterval(30);
    poll.SetOnTimer([&Source](QObject*) { Source.QueryContinueDrag(false, plat::TShiftState{plat::ssLeft}); });
    poll.SetEnabled(true);
    return QtDragLoop(Source, std::move(Data), Allowed, Feedback);
}

}  // namespace

void TExStringGrid::OleDragStart(int X, int Y) {
    FSelectionClick = false;
    const TDragDropSettings& dd = *FDragDropSettings;
    const TGridCoord at = MouseCoord(FClickPos.x(), FClickPos.y());
    // The handlers and the loop are the program's code and may free the grid (a drop elsewhere
    // closing its form): the drag ends with it, nothing of it touched after. The loop is a copy, as
    // the grid's own goes with it.
    const QPointer<TExStringGrid> self(this);
    const TDragLoop loop = FOleDragLoop ? FOleDragLoop : TDragLoop(pollingDragLoop);
    Qt::DropAction effect = Qt::IgnoreAction;
    struct Dragging {
        QPointer<TExStringGrid> grid;
        explicit Dragging(TExStringGrid* g) : grid(g) { grid->FOleDragging = true; }
        ~Dragging() {
            if (grid) grid->FOleDragging = false;
        }
    };
    // What the drag takes is followed from its start to the end of the move.
    struct Following {
        QPointer<TExStringGrid> grid;
        explicit Following(TExStringGrid* g) : grid(g) {
            grid->FOleDrag = {};
            for (std::vector<int>* cols : {&g->FOleDrag.Cols, &g->FOleDrag.WrittenCols, &g->FOleDrag.Header})
                grid->WatchCols(cols);
        }
        ~Following() {
            if (!grid) return;
            for (std::vector<int>* cols : {&grid->FOleDrag.Cols, &grid->FOleDrag.WrittenCols, &grid->FOleDrag.Header})
                grid->UnwatchCols(cols);
            grid->FOleDrag = {};
        }
    };
    TGridDropSource source(this);

    if (at.Y >= 0 && at.Y < FixedRows() && at.X >= FixedCols() && dd.OleColumnDragDrop()) {
        if (!plat::callOutGuarded(this, OnOleDragStart, this, at.Y, at.X)) return;
        if (!self) return;
        if (at.X >= ColCount() || at.Y >= RowCount()) {
            // the start handler took the column away: nothing to drag
            if (!plat::callOutGuarded(this, OnOleDragStop, this, Qt::IgnoreAction)) return;
            return;
        }
        if (!dd.ShowCells()) {
            if (!FMoveButton) FMoveButton = std::make_unique<THeaderDragButton>(this);
            const plat::TRect head = CellRect(at.X, at.Y);
            if (!head.IsEmpty()) FMoveButton->resize(head.Width(), head.Height());
            QString caption;
            if (!readCell(RealColIndex(at.X), at.Y, caption)) return;  // a display handler freed the grid
            FMoveButton->SetCaption(caption);
            FMoveButton->show();
        }
        {
            Following following(this);
            FOleDrag.Header.push_back(RealColIndex(at.X));
            Dragging dragging(this);
            RunColumnDragDrop(source, at.X, Qt::MoveAction, effect, loop);
        }
        if (!self) return;
        if (FMoveButton) FMoveButton->hide();
        if (!plat::callOutGuarded(this, OnOleDragStop, this, effect)) return;
        return;
    }
    if (dd.OleColumnsOnly()) return;

    // The dragged cells, their text and their records are taken together, before any handler.
    // The text first: its display handlers may free the grid, or change the rows the records name.
    QString text;
    if (!selectedText(text)) return;
    std::vector<int> rows;
    int left = 0, right = -1;
    oleDragCells(rows, left, right);
    const Following following(this);
    for (const int r : rows)
        if (r >= FixedRows()) FOleDrag.Rows.push_back(PinRow(r));
    for (int c = std::max(left, 0); c <= right && c < ColCount(); ++c) FOleDrag.Cols.push_back(RealColIndex(c));
    FOleDrag.EntireRows = Options().contains(plat::goRowSelect) && dd.OleEntireRows();
    // The records go only as one block of the rows the text holds.
    QByteArray cells;
    bool block = FNavigation->AllowFmtClipboard() && !rows.empty() && left <= right &&
                 rows.back() - rows.front() + 1 == int(rows.size());
    if (block) {
        QBuffer buf(&cells);
        buf.open(QIODevice::WriteOnly);
        const bool saved = SaveRectToBinStream({left, rows.front(), std::min(right, ColCount() - 1), rows.back()}, &buf);
        if (!self || !saved) return;
        // A handler run by the save that moved the rows leaves the records naming other rows.
        for (size_t i = 0; i < FOleDrag.Rows.size() && block; ++i)
            block = PinnedRow(FOleDrag.Rows[i]) == rows[i + (rows.size() - FOleDrag.Rows.size())];
    }
    bool allow = true;
    if (!plat::callOutGuarded(this, OnOleDrag, this, at.Y, at.X, text, allow)) return;
    if (!self || !allow) return;
    if (!plat::callOutGuarded(this, OnOleDragStart, this, at.Y, at.X)) return;
    if (!self) return;
    const plat::TGridRect sel = Selection();
    FDropSelection = sel;
    // the handlers may have removed the pressed cell
    const bool onCell = at.X >= 0 && at.Y >= 0 && at.X < ColCount() && at.Y < RowCount() &&
                        RealColIndex(at.X) < AllColCount();
    QString rtf;
    if (onCell && !readCell(RealColIndex(at.X), at.Y, rtf)) return;  // a display handler freed the grid
    if (dd.ShowCells() && !SelectionToForm(sel, FOleDragForm)) return;  // a cell's paint freed the grid
    const Qt::DropActions allowed = dd.OleCopyAlways() ? Qt::DropActions(Qt::CopyAction) : Qt::CopyAction | Qt::MoveAction;
    int32_t result;
    {
        Dragging dragging(this);
        result = RunTextDragDrop(source, text, rtf, effect, allowed, block ? &cells : nullptr, loop);
    }
    if (!self) return;
    FOleDragForm.reset();
    if (result == DRAGDROP_S_DROP && effect == Qt::MoveAction && !dd.OleCopyAlways() && !oleTakeMovedAway()) return;
    if (!plat::callOutGuarded(this, OnOleDragStop, this, effect)) return;
}

void TExStringGrid::oleDragCells(std::vector<int>& Rows, int& Left, int& Right) {
    const plat::TGridRect sel = Selection();
    const TMouseActions& ma = *FMouseActions;
    Left = sel.Left;
    Right = sel.Right;
    if (Options().contains(plat::goRowSelect) && FDragDropSettings->OleEntireRows()) {
        Left = 0;
        Right = ColCount() - 1;
    }
    Rows.clear();
    if (ma.DisjunctRowSelect()) {
        for (int r = FixedRows(); r < RowCount(); ++r)
            if (GetRowSelect(ma.RowSelectPersistent() ? RealRowIndex(r) : r)) Rows.push_back(r);
        return;
    }
    for (int r = sel.Top; r <= sel.Bottom && r < RowCount(); ++r) Rows.push_back(r);
}

bool TExStringGrid::oleTakeMovedAway() {
    // Where the dragged rows and the rows a drop into this grid wrote stand now: rows hidden or
    // gone meanwhile are left alone, and what the drop wrote stays.
    const auto shown = [this](const std::vector<plat::TGridStore::TRowPin>& Pins, int From) {
        std::vector<int> rows;
        for (const auto& pin : Pins)
            if (const int r = PinnedRow(pin); r >= From) rows.push_back(r);
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        return rows;
    };
    const std::vector<int> dragged = shown(FOleDrag.Rows, FixedRows()), written = shown(FOleDrag.WrittenRows, 0);
    std::vector<int> gone;
    std::set_difference(dragged.begin(), dragged.end(), written.begin(), written.end(), std::back_inserter(gone));
    const plat::TWatch alive(this);
    if (FDragDropSettings->OleRemoveRows()) {
        // A move takes the rows themselves.
        if (!gone.empty()) {
            const int first = gone.front(), last = gone.back();
            removeRowList(std::move(gone));
            if (!alive.alive()) return false;
            if (!plat::runOut(alive, [&] { CellsChanged({0, first, ColCount() - 1, last}); })) return false;
        }
        if (FMouseActions->DisjunctRowSelect()) ClearRowSelect();
        return true;
    }
    // Otherwise it empties the cells, by column in runs of rows (the hidden columns' a drop into this
    // grid carried among them).
    gridscope::UpdateBlock update(*this);
    // The columns are read where they stand at each step: a handler may move them.
    for (size_t k = 0; k < FOleDrag.Cols.size(); ++k) {
        const int real = FOleDrag.Cols[k];
        if (real < 0 || real >= AllColCount() || (!IsHiddenColumn(real) && DisplColIndex(real) < FixedCols())) continue;
        const bool wroteCol = std::find(FOleDrag.WrittenCols.begin(), FOleDrag.WrittenCols.end(), real) !=
                              FOleDrag.WrittenCols.end();
        const std::vector<int>& rows = wroteCol ? gone : dragged;
        if (IsHiddenColumn(real)) {
            // A clear names shown columns with SaveHiddenCells: a hidden cell is emptied itself.
            for (const int r : rows)
                if (!plat::runOut(alive, [&] { SetCells(real, r, QString()); })) return false;
            continue;
        }
        const int col = FSaveHiddenCells ? DisplColIndex(real) : real;
        for (size_t i = 0; i < rows.size();) {
            size_t j = i;
            while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
            if (!plat::runOut(alive, [&] { ClearRect(col, rows[i], col, rows[j]); })) return false;
            i = j + 1;
        }
    }
    return update.End();
}
