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

void TGridDropTarget::DropText(QPoint Pt, const QString& S) {
    if (FGrid && takenFormats(DropFormats()).contains(dfText)) FGrid->oleDropText(Pt, S);
}

void TGridDropTarget::DropStream(QPoint Pt, std::unique_ptr<QBuffer> Ms) {
    if (FGrid) FGrid->oleDropStream(Pt, Ms.get());
}

void TGridDropTarget::DropCol(QPoint Pt, int32_t Col) {
    if (FGrid) FGrid->oleDropCol(Pt, Col);
}

void TGridDropTarget::DropRTF(QPoint Pt, const QString& S) {
    if (FGrid && AcceptText()) FGrid->oleDropRTF(Pt, S, false);
}

void TGridDropTarget::DropFiles(QPoint Pt, const QStringList& Files) {
    if (FGrid && AcceptFiles()) FGrid->oleDropFiles(Pt, Files);
}

void TGridDropTarget::DropURL(QPoint Pt, const QString& S) {
    if (FGrid && AcceptURLs()) FGrid->oleDropRTF(Pt, S, true);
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
    if (at.Y < 0 && !ColumnDrop && dd.OleEntireRows() && dd.OleAppendRows() && RowCount() > 0) {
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
            if (!SetTopRow(TopRow() - 1)) return;
        } else if (at.Y == TopRow() + VisibleRowCount() && TopRow() < MaxTopRow()) {
            if (!SetTopRow(TopRow() + 1)) return;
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

void TExStringGrid::oleDropText(QPoint Pt, const QString& S) {
    const TDragDropSettings& dd = *FDragDropSettings;
    bool appending = false;
    const TGridCoord at = oleDropCell(Pt, false, appending);
    int col = at.X, row = at.Y;
    int L = 0, C = 0;
    measureDrop(S, L, C);
    const bool rowSelect = Options().contains(plat::goRowSelect);
    if (rowSelect) col = dd.OleEntireRows() ? 0 : FixedCols();
    plat::TGridRect dropped{col, row, col, row};
    bool allow = row >= 0 && col >= 0;
    if (allow && !plat::callOutGuarded(this, OnOleDrop, this, row, col, S, allow)) return;
    if (allow) {
        if (row == 0 && RowCount() == 1 && FFixedRowAlways) row = 1;
        if (dd.OleInsertRows() && gridlimits::rowCountOk(int64_t(RowCount()) + L + 1)) {
            const int top = TopRow();
            // The new rows may scroll the grid, whose handler may free it.
            if (appending) {
                if (!changeRowCount(RowCount() + L + 1)) return;
                ++row;
            } else {
                // Rows of this drag above which the drop inserts move down with them, so what a
                // move takes away afterwards (the rows, or their cells) is what was dragged.
                // The row flags move down with their records in the insert.
                if (FOleDragging && FDropSelection.Top >= row) {
                    FDropSelection.Top += L + 1;
                    FDropSelection.Bottom += L + 1;
                }
                if (!plat::runOut(this, [&] { InsertRows(row, L + 1); })) return;
            }
            if (!SetTopRow(std::min(top > FixedRows() ? top + 1 : top, MaxTopRow()))) return;
        }
        // The paste's handlers may free the grid: the drop ends there.
        const plat::TWatch alive(this);
        const int pasted = PasteText(col, row, S);
        if (!alive.alive()) return;
        if (pasted > 0) {
            // Whole rows carry their fixed columns' texts, which the paste leaves, fixed cells
            // taking no text: without them a row moved would lose its fixed column.
            if (rowSelect && dd.OleEntireRows() && col < FixedCols()) {
                const gridclip::TPasteLines lines = gridclip::SplitPasteLines(S);
                const size_t textLines = lines.Lines.size() - (lines.EndsWithRemainder ? 1 : 0);
                std::vector<QStringView> fields;
                for (size_t i = 0; i < textLines && row + int(i) < RowCount(); ++i) {
                    gridclip::SplitFields(lines.Lines[i], fields);
                    for (int c = col; c < FixedCols() && c < ColCount() && size_t(c - col) < fields.size(); ++c) {
                        const QPointer<TExStringGrid> self(this);
                        (void)pasteField(c, row + int(i), gridclip::PasteField(fields[size_t(c - col)], FMultilinecells),
                                         false, false);
                        if (!self) return;
                    }
                }
            }
            if (FOleDragging) {
                std::vector<int> cols;
                for (int c = std::max(col, 0); c < col + std::max(1, C) && c < ColCount(); ++c)
                    cols.push_back(RealColIndex(c));
                noteOleDropWritten(row, row + L, std::move(cols));
            }
        }
        plat::TGridRect sel{std::max(col, FixedCols()), row, col + std::max(1, C) - 1, row + L};
        if (rowSelect) sel.Right = col + C - FixedCols();
        sel.Right = std::clamp(sel.Right, sel.Left, std::max(sel.Left, ColCount() - 1));
        sel.Bottom = std::clamp(sel.Bottom, sel.Top, std::max(sel.Top, RowCount() - 1));
        if (sel.Left < ColCount() && sel.Top < RowCount() && !plat::runOut(this, [&] { SetSelection(sel); })) return;
        dropped = sel;
    }
    hideOleFeedback();
    if (!plat::callOutGuarded(this, OnOleDropped, this, dropped)) return;
}

void TExStringGrid::oleDropStream(QPoint Pt, QIODevice* Ms) {
    bool appending = false;
    const TGridCoord at = oleDropCell(Pt, false, appending);
    hideOleFeedback();
    if (!Ms || at.X < 0 || at.Y < 0) return;
    Ms->seek(0);
    if (!LoadAtPointFromBinStream(QPoint(at.X, at.Y), Ms)) return;
    if (FOleDragging) {
        // This drag's own cells: the block holds the source's shown columns, written from the drop
        // point's display column on.
        const plat::TGridRect& d = FDropSelection;
        std::vector<int> cols;
        for (int k = 0; k <= d.Right - d.Left && at.X + k < ColCount(); ++k) cols.push_back(RealColIndex(at.X + k));
        noteOleDropWritten(at.Y, at.Y + d.Bottom - d.Top, std::move(cols));
    }
    if (!plat::callOutGuarded(this, OnOleDropped, this, Selection())) return;
}

bool TExStringGrid::TOleDropWritten::Col(int RealCol) const {
    return Any && std::binary_search(RealCols.begin(), RealCols.end(), RealCol);
}

void TExStringGrid::noteOleDropWritten(int Top, int Bottom, std::vector<int> RealCols) {
    std::sort(RealCols.begin(), RealCols.end());
    FOleDropWritten = {true, Top, Bottom, std::move(RealCols)};
}

void TExStringGrid::oleDropRTF(QPoint Pt, const QString& S, bool URL) {
    bool appending = false;
    const TGridCoord at = oleDropCell(Pt, false, appending);
    bool allow = at.X >= 0 && at.Y >= 0 && at.X < ColCount() && at.Y < RowCount();
    if (allow) {
        if (URL && !plat::callOutGuarded(this, OnOleDropURL, this, at.Y, at.X, S, allow)) return;
        if (!URL && !plat::callOutGuarded(this, OnOleDrop, this, at.Y, at.X, S, allow)) return;
        // The handler may have taken the cell away: nothing is written then.
        allow = allow && at.X < ColCount() && at.Y < RowCount();
    }
    if (allow) {
        SetCells(RealColIndex(at.X), at.Y, S);
        if (FOleDragging) noteOleDropWritten(at.Y, at.Y, {RealColIndex(at.X)});
    }
    for (TArrowDirection d : {arrLeft, arrUp, arrDown}) ArrowWindow(d)->hide();
    HandleDragOver(dsDragLeave, 0, 0);
}

void TExStringGrid::oleDropFiles(QPoint Pt, const QStringList& Files) {
    for (TArrowDirection d : {arrLeft, arrUp, arrDown}) ArrowWindow(d)->hide();
    HandleDragOver(dsDragLeave, 0, 0);
    if (Files.size() != 1) return;
    const QString& name = Files.front();
    bool appending = false;
    const TGridCoord at = oleDropCell(Pt, false, appending);
    bool allow = true;
    if (!plat::callOutGuarded(this, OnOleDropFile, this, at.Y, at.X, name, allow)) return;
    if (!allow) return;
    // The type is the name's ending: "x.csv.exe" is no CSV file.
    const QString lower = name.toLower();
    const bool csv = lower.endsWith(QLatin1StringView(".csv"));
    const bool xls = lower.endsWith(QLatin1StringView(".xls")) || lower.endsWith(QLatin1StringView(".xlsx")) ||
                     lower.endsWith(QLatin1StringView(".xlsm"));
    if (!csv && !xls) return;
    if (!plat::callOutGuarded(this, OnOleDrop, this, -1, -1, name, allow)) return;
    if (!allow) return;
    if (csv)
        LoadFromCSV(name, 0);
    else
        LoadFromXLS(name);
}

void TExStringGrid::oleDropCol(QPoint Pt, int Col) {
    const QPoint p = viewport()->mapFromGlobal(Pt);
    const TGridCoord at = MouseCoord(p.x(), p.y());
    int target = at.X >= 0 ? at.X : ColCount();
    hideOleFeedback();
    // The showing and the move reach the program's handlers: the drop stops where one freed the grid,
    // and the flag goes back only on a grid still there.
    const auto restore = plat::onExitAlive(this, [this, was = FEnhRowColMove] { FEnhRowColMove = was; });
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
            if (!plat::runOut(this, [&] { UnHideColumn(real); })) return;
            const int from = DisplColIndex(real);
            if (target < ColCount() && from != target) {
                FEnhRowColMove = true;
                if (!MoveColumn(from, target)) return;
            }
        }
        FOleColDragCol = FOleColDragIndex = -1;
        FOleColDragList = nullptr;
    } else if (FDragDropSettings->OleColumnReorder()) {
        target = std::min(target, ColCount() - 1);
        if (Col >= 0 && Col < ColCount() && Col != target) {
            FEnhRowColMove = true;
            if (!MoveColumn(Col, target)) return;
        }
    }
    if (!plat::callOutGuarded(this, OnOleDropCol, this, at.Y, Col, target)) return;
}

void TExStringGrid::OleColumnDragStart(int ACol, int AIndex, QListWidget* AList) {
    FOleColDragCol = ACol;
    FOleColDragIndex = AIndex;
    FOleColDragList = AList;
}

// ---------------------------------------------------------------- the grid as drag source

QString TExStringGrid::SelectedText() {
    const plat::TGridRect sel = Selection();
    const TMouseActions& ma = *FMouseActions;
    int left = sel.Left, right = sel.Right;
    if (Options().contains(plat::goRowSelect) && FDragDropSettings->OleEntireRows()) {
        left = 0;
        right = ColCount() - 1;
    }
    QString text, t;
    auto addRow = [&](int r) {
        for (int c = left; c <= right; ++c) {
            const int real = RealColIndex(c);
            t = real < AllColCount() ? Cells(real, r) : QString();
            if (ClassifyCellText(t, false) == 2) {
                t = RtfPlainText(t);
                while (t.endsWith(u'\n') || t.endsWith(u'\r')) t.chop(1);
            }
            text += gridclip::CopyField(t, FExcelClipboardFormat, FMultilinecells);
            if (c < right) text += u'\t';
        }
    };
    if (ma.DisjunctRowSelect()) {
        for (int r = FixedRows(); r < RowCount(); ++r) {
            if (!GetRowSelect(ma.RowSelectPersistent() ? RealRowIndex(r) : r)) continue;
            addRow(r);
            if (r != sel.Bottom) text += QLatin1StringView("\r\n");
        }
        return text;
    }
    for (int r = sel.Top; r <= sel.Bottom && r < RowCount(); ++r) {
        if (r > sel.Top) text += QLatin1StringView("\r\n");
        addRow(r);
    }
    return text;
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
            FMoveButton->SetCaption(Cells(RealColIndex(at.X), at.Y));
            FMoveButton->show();
        }
        {
            Dragging dragging(this);
            RunColumnDragDrop(source, at.X, Qt::MoveAction, effect, loop);
        }
        if (!self) return;
        if (FMoveButton) FMoveButton->hide();
        if (!plat::callOutGuarded(this, OnOleDragStop, this, effect)) return;
        return;
    }
    if (dd.OleColumnsOnly()) return;

    QString text = SelectedText();
    bool allow = true;
    if (!plat::callOutGuarded(this, OnOleDrag, this, at.Y, at.X, text, allow)) return;
    if (!self || !allow) return;
    if (!plat::callOutGuarded(this, OnOleDragStart, this, at.Y, at.X)) return;
    if (!self) return;
    const plat::TGridRect sel = Selection();
    FDropSelection = sel;
    FOleDropWritten = {};
    // the handlers may have removed the pressed cell
    const bool onCell = at.X >= 0 && at.Y >= 0 && at.X < ColCount() && at.Y < RowCount() &&
                        RealColIndex(at.X) < AllColCount();
    const QString rtf = onCell ? Cells(RealColIndex(at.X), at.Y) : QString();
    QByteArray cells;
    if (FNavigation->AllowFmtClipboard()) {
        QBuffer buf(&cells);
        buf.open(QIODevice::WriteOnly);
        if (!SaveRectToBinStream(sel, &buf)) return;
    }
    if (dd.ShowCells()) FOleDragForm.reset(SelectionToForm(sel));
    const Qt::DropActions allowed = dd.OleCopyAlways() ? Qt::DropActions(Qt::CopyAction) : Qt::CopyAction | Qt::MoveAction;
    int32_t result;
    {
        Dragging dragging(this);
        result = RunTextDragDrop(source, text, rtf, effect, allowed, FNavigation->AllowFmtClipboard() ? &cells : nullptr,
                                 loop);
    }
    if (!self) return;
    FOleDragForm.reset();
    if (result == DRAGDROP_S_DROP && effect == Qt::MoveAction && !dd.OleCopyAlways()) {
        // A move takes the cells away: the rows themselves with OleRemoveRows. A drop back into
        // this grid may have written over its own source: what it wrote stays.
        const plat::TGridRect& d = FDropSelection;
        const TOleDropWritten& w = FOleDropWritten;
        const int top = std::max(d.Top, FixedRows()), bottom = std::min(d.Bottom, RowCount() - 1);
        const TMouseActions& ma = *FMouseActions;
        if (dd.OleRemoveRows() && ma.DisjunctRowSelect()) {
            // The flagged rows shown went (hidden ones were not dragged). The rows are found first
            // and taken from the bottom up, so the display rows above stay where they were found.
            std::vector<int> gone;
            for (int r = FixedRows(); r < RowCount(); ++r)
                if (rowSelected(r) && !w.Row(r)) gone.push_back(r);
            // The rows' removal notices may free the grid.
            gridscope::UpdateBlock update(*this);
            for (auto it = gone.rbegin(); it != gone.rend() && self; ++it) RemoveRows(*it, 1);
            if (!update.End()) return;
            ClearRowSelect();
        } else if (dd.OleRemoveRows()) {
            // The rows below the written ones first, so the rows above stay where they are.
            gridscope::UpdateBlock update(*this);
            for (int r = bottom; r >= top && self;) {
                int first = r;
                while (first - 1 >= top && w.Row(first - 1) == w.Row(r)) --first;
                if (!w.Row(r)) RemoveRows(first, r - first + 1);
                r = first - 1;
            }
            if (!update.End()) return;
        } else if (bottom >= top) {
            gridscope::UpdateBlock update(*this);
            for (int c = std::max(d.Left, FixedCols()); self && c <= d.Right && c < ColCount(); ++c) {
                const int real = RealColIndex(c);
                if (!w.Col(real)) {
                    ClearRect(real, top, real, bottom);
                    continue;
                }
                if (top < w.Top) ClearRect(real, top, real, std::min(bottom, w.Top - 1));
                if (bottom > w.Bottom) ClearRect(real, std::max(top, w.Bottom + 1), real, bottom);
            }
            if (!update.End()) return;
        }
    }
    if (!plat::callOutGuarded(this, OnOleDragStop, this, effect)) return;
}
