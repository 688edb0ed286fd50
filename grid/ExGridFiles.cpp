// The grid's own files: its text format in both dialects, the binary cell stream and the
// column-aligned export. The formats themselves are headless (GridTextFormat, GridCellStream,
// GridAsciiExport); these members only gather the cells for them and apply what a reader returns,
// after the reader has checked the whole input.
#include "controls/ExUtil.h"
#include "platform/CallOut.h"
#include "controls/sgdd.h"
#include "grid/ExGrid.h"
#include "grid/ExGridCellImages.h"
#include "grid/ExGridScopes.h"
#include "grid/GridAsciiExport.h"
#include "grid/GridCellStream.h"
#include "grid/GridTextFormat.h"
#include "platform/Files.h"
#include "platform/IntConv.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <atomic>
#include <utility>
#include <vector>

namespace {

using gridscope::UpdateBlock;
using gridscope::WaitCursor;

// The process's mark in every block it writes: a block read from the clipboard or a drag whose mark
// differs came from another process.
uint32_t processMark() {
    static const uint32_t mark = QRandomGenerator::system()->generate() | 1u;
    return mark;
}

std::atomic<uint32_t> g_nextFileID{1};

[[noreturn]] void throwStreamWrite() { throw EExGridError(QStringLiteral("Stream write error")); }

void writeAll(QIODevice* Stream, const QByteArray& Bytes) {
    if (Stream->write(Bytes) != Bytes.size()) throwStreamWrite();
}

// A stream takes a large save in pieces of about this many bytes: the piece being built stays in
// the cache instead of a copy of the whole save in memory.
constexpr qsizetype kStreamPiece = 1 << 16;

// What is left to read. A memory buffer is read in place (its bytes stay put while the load
// runs); the position then moves to the end as a read would move it.
QByteArray readRest(QIODevice* Stream) {
    if (!Stream->isReadable()) throw EExGridError(QStringLiteral("Stream read error"));
    if (auto* buffer = qobject_cast<QBuffer*>(Stream)) {
        const QByteArray& all = buffer->data();
        const qint64 at = buffer->pos();
        buffer->seek(all.size());
        return QByteArray::fromRawData(all.constData() + at, all.size() - at);
    }
    return Stream->readAll();
}

// Back to where a refused read started, so the caller may read the data otherwise.
void rewind(QIODevice* Stream, qint64 Start) {
    if (!Stream->isSequential()) Stream->seek(Start);
}

}  // namespace

// ---------------------------------------------------------------- text format, file dialect

gridtext::TProgress TExStringGrid::fileProgress() {
    if (!OnFileProgress) return gridtext::TProgress(nullptr);
    return gridtext::TProgress([this](int16_t p) { return plat::callOut(this, OnFileProgress, this, p); });
}

void TExStringGrid::SaveToFile(const QString& FileName, bool Unicode) {
    const int hidden = FSaveHiddenCells ? NumHiddenColumns() : 0;
    const int startCol = SaveStartCol(), endCol = SaveEndCol() + hidden;
    const int startRow = SaveStartRow(), endRow = SaveEndRow();
    gridtext::TTextWriter w(Unicode);
    // Room for a short text a cell: the text grows once or twice, not at every doubling.
    w.Reserve(std::max<qsizetype>(0, qsizetype(endCol - startCol + 1) * (endRow - startRow + 1) * 16));
    w.Counts(SaveColCount() + hidden, SaveRowCount());
    for (int c = startCol; c <= endCol; ++c) w.Width(c, FSaveHiddenCells ? AllColWidths(c) : ColWidths(c));
    gridtext::TProgress progress = fileProgress();
    // The progress hook is the program's code and may free the grid: nothing is written then.
    if (!plat::runOut(this, [&] { ExportNotification(esExportStart, startRow); })) return;
    QString text;
    for (int r = startRow; r <= endRow; ++r) {
        if (!plat::runOut(this, [&] { ExportNotification(esExportNewRow, r); })) return;
        for (int c = startCol; c <= endCol; ++c) {
            // A save-cell handler that frees the grid ends the save: nothing is written.
            if (!GetSaveCellText(FSaveHiddenCells ? c : RealColIndex(c), r, text)) return;
            w.Cell(c, r, text);
        }
        // A progress handler that frees the grid ends the save: nothing is written.
        if (!progress.Step(r - startRow, endRow - startRow)) return;
    }
    if (!plat::runOut(this, [&] { ExportNotification(esExportDone, -1); })) return;
    if (!Unicode)
        if (const qsizetype at = gridtext::FirstNotInAnsi(w.Text()); at >= 0)
            throw EExGridError(gridtext::NotInAnsiMessage(w.Text(), at));
    if (!plat::atomicWrite(FileName, Unicode ? w.Utf16Bytes() : w.AnsiBytes()))
        throw EExGridError(QStringLiteral("Cannot Create ") + FileName);
}

namespace {

// RealCols: the file's columns are real ones (a file saved with its hidden columns); otherwise they
// are display columns and hidden columns keep their cells.
// False when a load-cell or progress handler freed the grid: the load stopped there and touched
// nothing more.
[[nodiscard]] bool applyTextLoad(TExStringGrid& g, gridtext::TTextLoad& Load, gridtext::TProgress& Progress,
                                 bool RealCols) {
    {
        UpdateBlock block(g);
        if (Load.HasCounts) {
            // Real columns count the hidden ones too: the shown count is what is left of them.
            // A lower count ends the edit of a column or row it cuts, whose handlers may free the grid.
            const int cols = RealCols ? std::max(1, Load.ColCount - g.NumHiddenColumns()) : Load.ColCount;
            if (!plat::runOut(&g, [&] { g.SetColCount(cols); }) || !plat::runOut(&g, [&] { g.SetRowCount(Load.RowCount); }))
                return false;
        }
        // Each width may scroll the grid, whose handler may free it.
        for (const gridtext::TTextWidth& w : Load.Widths) {
            if (RealCols && w.Col < g.TotalColCount()) {
                if (!plat::runOut(&g, [&] { g.SetAllColWidths(w.Col, w.Width); })) return false;
            } else if (!RealCols && w.Col < g.ColCount()) {
                if (!plat::runOut(&g, [&] { g.SetColWidths(w.Col, w.Width); })) return false;
            }
        }
        const int64_t n = int64_t(Load.Cells.size());
        for (int64_t i = 0; i < n; ++i) {
            gridtext::TTextCell& cell = Load.Cells[size_t(i)];
            // The counts just set bound every cell; a load-cell handler may not change them.
            if (cell.Row < g.RowCount() && cell.Col < (RealCols ? g.TotalColCount() : g.ColCount()) &&
                !g.SetLoadCellText(RealCols ? cell.Col : g.RealColIndex(cell.Col), cell.Row, std::move(cell.Text)))
                return false;
            if (!Progress.Step(i + 1, n)) return false;
        }
    }
    // The change notices' handlers may free the grid: then there is no load to report.
    if (!plat::runOut(&g, [&] { g.CellsChanged({0, 0, g.ColCount(), g.RowCount()}); })) return false;
    g.CellsLoaded();
    return true;
}

}  // namespace

void TExStringGrid::LoadFromFile(const QString& FileName) {
    const std::optional<QByteArray> bytes = plat::fileExists(FileName) ? plat::readFile(FileName) : std::nullopt;
    if (!bytes) throw EExGridError(QStringLiteral("Cannot open file ") + FileName);
    gridtext::TTextLoadOptions options;
    options.ColOffset = FSaveFixedCells || FSaveFixedCols ? 0 : FixedCols();
    options.RowOffset = FSaveFixedCells || FSaveFixedRows ? 0 : FixedRows();
    options.ColTail = FSaveFixedCells || FSaveFixedCols ? 0 : FFixedRightCols;
    options.RowTail = FSaveFixedCells || FSaveFixedRows ? 0 : FFixedFooters;
    options.CurColCount = ColCount();
    options.CurRowCount = RowCount();
    options.MultiLine = FMultilinecells;
    gridtext::TFileReadResult read = gridtext::ReadTextFile(*bytes, options);
    if (read.Failure != gridtext::TTextFailure::None)
        throw EExGridError(QStringLiteral("File contains no data or corrupt file ") + FileName);
    gridtext::TProgress progress = fileProgress();
    // The last step: the grid may be gone after it.
    (void)applyTextLoad(*this, read.Load, progress, FSaveHiddenCells);
}

// ---------------------------------------------------------------- text format, stream dialect

void TExStringGrid::SaveToStream(QIODevice* Stream) {
    if (!Stream) return;
    const int startCol = SaveStartCol(), endCol = SaveEndCol();
    const int startRow = SaveStartRow(), endRow = SaveEndRow();
    gridtext::TTextWriter w;
    w.Reserve(kStreamPiece);
    w.Counts(SaveColCount(), SaveRowCount());
    for (int c = 0; c < ColCount(); ++c) w.Width(c, ColWidths(c));
    // The progress hook is the program's code and may free the grid: the rest is not written then.
    if (!plat::runOut(this, [&] { ExportNotification(esExportStart, startRow); })) return;
    QString text;
    for (int r = startRow; r <= endRow; ++r) {
        if (!plat::runOut(this, [&] { ExportNotification(esExportNewRow, r); })) return;
        for (int c = startCol; c <= endCol; ++c) {
            // A save-cell handler that frees the grid ends the save: the rest is not written.
            if (!GetSaveCellText(RealColIndex(c), r, text)) return;
            w.Cell(c - startCol, r - startRow, text);
        }
        if (w.Text().size() * 2 >= kStreamPiece) {
            writeAll(Stream, w.Utf16Bytes());
            w.Clear();
        }
    }
    if (!plat::runOut(this, [&] { ExportNotification(esExportDone, -1); })) return;
    writeAll(Stream, w.Utf16Bytes());
}

void TExStringGrid::LoadFromStream(QIODevice* Stream) {
    if (!Stream) return;
    const qint64 start = Stream->pos();
    const QByteArray bytes = readRest(Stream);
    gridtext::TTextLoadOptions options;
    options.ColOffset = SaveStartCol();
    options.RowOffset = SaveStartRow();
    options.ColTail = ColCount() - 1 - SaveEndCol();
    options.RowTail = RowCount() - 1 - SaveEndRow();
    options.CurColCount = ColCount();
    options.CurRowCount = RowCount();
    options.MultiLine = FMultilinecells;
    gridtext::TStreamReadResult read = gridtext::ReadTextStream(bytes, options);
    switch (read.Failure) {
    case gridtext::TTextFailure::None: break;
    case gridtext::TTextFailure::Conversion:
        rewind(Stream, start);
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(read.Bad));
    default:
        rewind(Stream, start);
        throw EExGridError(QStringLiteral("Stream contains no grid data or corrupt data"));
    }
    rewind(Stream, start + read.Consumed);
    gridtext::TProgress none(nullptr);  // the stream dialect tells no progress
    (void)applyTextLoad(*this, read.Load, none, false);
}

// ---------------------------------------------------------------- binary cell stream

int64_t TExStringGrid::cellStreamID() {
    if (FFileID == 0) FFileID = g_nextFileID++;
    return int64_t(uint64_t(processMark()) << 32 | FFileID);
}

void TExStringGrid::SaveToBinFile(const QString& FileName) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!SaveToBinStream(&buffer)) return;
    if (!plat::atomicWrite(FileName, buffer.data())) throw EExGridError(QStringLiteral("Cannot Create ") + FileName);
}

void TExStringGrid::LoadFromBinFile(const QString& FileName) {
    const std::optional<QByteArray> bytes = plat::fileExists(FileName) ? plat::readFile(FileName) : std::nullopt;
    if (!bytes) throw EExGridError(QStringLiteral("Cannot open file ") + FileName);
    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    (void)LoadFromBinStream(&buffer);  // the last step: the grid may be gone after it
}

namespace {
// The grid whose whole-grid save (a binary file or stream) is running: only such a save marks a
// block without the fixed cells as the whole grid. A dragged or copied range of the same cells
// stays a range that lands where it is dropped.
const TExStringGrid* gWholeGridSave = nullptr;
}  // namespace

bool TExStringGrid::SaveToBinStream(QIODevice* Stream) {
    const TExStringGrid* const outer = std::exchange(gWholeGridSave, this);
    struct Restore {
        const TExStringGrid* outer;
        ~Restore() { gWholeGridSave = outer; }
    } restore{outer};
    return SaveRectToBinStream({SaveStartCol(), SaveStartRow(), SaveEndCol(), SaveEndRow()}, Stream);
}

QByteArray TExStringGrid::SaveRectToCellsBlock(const plat::TGridRect& Rect) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!SaveRectToBinStream(Rect, &buffer)) return {};
    return sgdd::WriteGridCellsBlock(buffer.data());
}

bool TExStringGrid::SaveRectToBinStream(const plat::TGridRect& R, QIODevice* Stream) {
    if (!Stream) return true;
    // An empty range (right or bottom one before left or top) writes a block without cells.
    if (R.Left < 0 || R.Top < 0 || R.Right < R.Left - 1 || R.Bottom < R.Top - 1 || R.Right >= ColCount() ||
        R.Bottom >= RowCount())
        throw EExGridError(QStringLiteral("Cell range outside the grid"));
    TGridPropIO head;
    head.RowCount = R.Bottom - R.Top + 1;
    head.ColCount = R.Right - R.Left + 1;
    head.FullGrid = FSaveFixedCells ? head.RowCount == RowCount() && head.ColCount == ColCount()
                                    : head.RowCount == RowCount() - FixedRows() && head.ColCount == ColCount() - FixedCols();
    // The range the grid saves whole without its fixed cells leaves the right fixed columns and
    // the footer rows out too: still the whole grid, and the block says what it left out past
    // its cells.
    if (gWholeGridSave == this && !FSaveFixedCells && R.Left == SaveStartCol() && R.Top == SaveStartRow() &&
        R.Right == SaveEndCol() && R.Bottom == SaveEndRow()) {
        head.FullGrid = true;
        head.NoFixedCells = true;
        head.FarCols = ColCount() - 1 - R.Right;
        head.FarRows = RowCount() - 1 - R.Bottom;
    }
    head.ID = cellStreamID();
    for (int c = R.Left; c <= R.Right; ++c) head.ColWidths.push_back(ColWidths(c));
    for (int r = R.Top; r <= R.Bottom; ++r) head.RowHeights.push_back(RowHeights(r));
    gridcells::TCellStreamWriter w(head);
    w.Reserve(kStreamPiece);
    gridtext::TProgress progress = fileProgress();
    // The progress hook is the program's code and may free the grid: the save ends where it stands.
    if (!plat::runOut(this, [&] { ExportNotification(esExportStart, R.Top); })) return false;
    for (int r = R.Top; r <= R.Bottom; ++r) {
        if (!plat::runOut(this, [&] { ExportNotification(esExportNewRow, r); })) return false;
        for (int d = R.Left; d <= R.Right; ++d) {
            // The block holds the shown columns: its coordinates are display columns, its cells
            // read from their real ones.
            const int c = RealColIndex(d);
            TGridCellIO cell;
            cell.Col = d;
            cell.Row = r;
            // A display-text handler that frees the grid ends the save where it stands.
            if (!ReadCellEx(c, r, cell.Cell)) return false;
            cell.HasProp = CellHasProperties(c, r);
            w.Cell(cell);
            if (!cell.HasProp) continue;
            const TCellProperties& p = *GridObjects(c, r);
            TGridCellPropIO io;
            io.IsBaseCell = p.IsBaseCell();
            io.CellSpanX = p.CellSpanX();
            io.CellSpanY = p.CellSpanY();
            io.Alignment = p.Alignment();
            io.BorderColor = p.BorderColor();
            io.BorderWidth = p.BorderWidth();
            io.BrushColor = p.BrushColor();
            io.BrushColorTo = p.BrushColorTo();
            io.BrushStyle = p.BrushStyle();
            io.FontColor = p.FontColor();
            io.FontName = p.FontName();
            io.FontSize = p.FontSize();
            io.FontStyle = p.FontStyle().bits();
            io.Editor = p.Editor();
            io.GradientDirection = p.GradientDirection();
            io.ReadOnly = p.ReadOnly();
            io.VAlignment = p.VAlignment();
            io.WordWrap = p.WordWrap();
            io.NodeLevel = p.NodeLevel();
            const TCellGraphic* g = ownGraphic(c, r);
            const TCellType type = g ? g->CellType : ctEmpty;
            // Only pictures and lists the grid made and owns travel; other graphics always do.
            io.HasGraphic = type != ctEmpty && (PayloadKindOf(type) == TPayloadKind::None || g->CellCreated);
            w.Prop(io);
            if (!io.HasGraphic) continue;
            TGridGraphicIO gio;
            gio.CellType = g->CellType;
            gio.CellVAlign = g->CellVAlign;
            gio.CellHAlign = g->CellHAlign;
            gio.CellIndex = g->CellIndex;
            gio.CellTransparent = g->CellTransparent;
            gio.CellCreated = g->CellCreated;
            gio.CellBoolean = g->CellBoolean;
            gio.CellCheckBoxState = g->CellCheckBoxState;
            gio.CellAngle = g->CellAngle;
            gio.CellValue = g->CellValue;
            gio.CellErrFrom = g->CellErrFrom;
            gio.CellErrLen = g->CellErrLen;
            gio.CellText = g->CellText;
            TGridPayloadIO payload;
            switch (PayloadKindOf(type)) {
            case TPayloadKind::None: break;
            case TPayloadKind::Bitmap:
                if (g->CellBitmap) payload = TGridBMPIO{g->CellBitmap->Image(), {}};
                break;
            case TPayloadKind::Icon:
                if (g->CellIcon) payload = TGridIconIO{g->CellIcon->Image(), {}};
                break;
            case TPayloadKind::Strings:
                if (type == ctRadio && g->CellStrings) payload = TGridSLIO{*g->CellStrings};
                if (type == ctImages && g->CellImages) {
                    TGridSLIO sl;
                    for (int i = 0; i < g->CellImages->Count(); ++i) sl.Strings << QString::number(g->CellImages->Items(i));
                    payload = std::move(sl);
                }
                break;
            case TPayloadKind::Picture:
                if (const auto* pic = dynamic_cast<const THTMLPicture*>(g->CellObject.data())) payload = TGridPicIO{pic->Data()};
                break;
            case TPayloadKind::FilePicture:
                if (g->CellFilePicture)
                    payload = TGridFilePicIO{g->CellFilePicture->Filename(), g->CellFilePicture->Width(),
                                             g->CellFilePicture->Height()};
                break;
            }
            w.Graphic(gio, payload);
        }
        // A progress handler that frees the grid ends the save where it stands.
        if (!progress.Step(r - R.Top, R.Bottom - R.Top)) return false;
        if (w.Bytes().size() >= kStreamPiece) {
            writeAll(Stream, w.Bytes());
            w.Clear();
        }
    }
    if (!plat::runOut(this, [&] { ExportNotification(esExportDone, -1); })) return false;
    writeAll(Stream, w.Bytes());
    return true;
}

bool TExStringGrid::LoadFromBinStream(QIODevice* Stream) {
    if (!Stream) return true;
    if (!LoadAtPointFromBinStream(QPoint(0, 0), Stream)) return false;
    int nodes = 0;
    for (int r = FixedRows(); r < RowCount(); ++r)
        if (GetCellType(0, r) == ctNode) ++nodes;
    // The load writes the shown rows only: hidden rows keep their cells, and their nodes are still
    // the grid's nodes.
    for (int i = 0; i < FGridItems.Count(); ++i)
        if (storedNodeAt(FGridItems.Items(i).RealIdx)) ++nodes;
    FNodeCount = nodes;
    if (nodes > 0) RepaintCol(0);
    // The clearing before the load took the shown rows' marks away, spanning the hidden headers
    // without them, and the load put the block's marks back: a grouped grid's headers span their
    // rows anew.
    groupRowsChangedAround(0, RowCount() - 1);
    // A load of the whole grid, as the text loads: the change notices follow.
    if (!plat::runOut(this, [&] { CellsChanged({0, 0, ColCount(), RowCount()}); })) return false;
    CellsLoaded();
    return true;
}

bool TExStringGrid::LoadAtPointFromBinStream(QPoint Point, QIODevice* Stream) {
    if (!Stream) return true;
    const qint64 start = Stream->pos();
    const QByteArray bytes = readRest(Stream);
    gridcells::TCellReadResult read = gridcells::ReadCellStream(bytes, Point.x(), Point.y());
    if (!read.Ok) {
        rewind(Stream, start);
        throw EExGridError(QStringLiteral("Invalid cell stream: ") + read.Error);
    }
    return applyCellBlock(read.Block, false);
}

bool TExStringGrid::LoadAtPointFromCellsBlock(QPoint Point, QByteArrayView Block) {
    const std::optional<QByteArrayView> stream = sgdd::ReadGridCellsBlock(Block);
    if (!stream) throw EExGridError(QStringLiteral("Invalid cell stream: no cell block"));
    gridcells::TCellReadResult read = gridcells::ReadCellStream(*stream, Point.x(), Point.y());
    if (!read.Ok) throw EExGridError(QStringLiteral("Invalid cell stream: ") + read.Error);
    return applyCellBlock(read.Block, true);
}

bool TExStringGrid::applyCellBlock(gridcells::TCellBlock& Block, bool Pasted) {
    const TGridPropIO& head = Block.Grid;
    // Another process's block may name any local file: such file pictures are not opened.
    const bool foreign = uint32_t(uint64_t(head.ID) >> 32) != processMark();
    gridtext::TProgress progress = fileProgress();
    UpdateBlock block(*this);
    if (head.FullGrid) {
        // A full block saved without its fixed cells starts after them: the counts take them in, so
        // the last rows and columns are not cut off.
        // Loaded at a point, the block keeps its coordinates shifted by it: the grid is sized to
        // where its first cell lands.
        const int atCol = Block.Cells.empty() ? Block.FirstCol : Block.Cells.front().Col;
        const int atRow = Block.Cells.empty() ? Block.FirstRow : Block.Cells.front().Row;
        // The nodes' marks go with the cells, the nodes left as they are: the block holds the rows
        // the user sees, and rows a closed node hides keep their cells, as other hidden rows do
        // (opening the nodes first would put them among the rows the block overwrites and cuts).
        if (NumHiddenColumns() == 0 && !head.NoFixedCells) {
            // The cells' change handler may free the grid: the load ends there.
            const plat::TWatch alive(this);
            ClearRect(0, 0, ColCount() - 1, RowCount() - 1);
            if (!alive.alive()) return false;
            FSearchInc.clear();
        } else {
            // Hidden columns are not in the block: they keep their cells, as with the other loads.
            // A block saved without the fixed cells leaves the grid's own fixed cells (its headers)
            // as they are, as the text loads do.
            const bool keep = head.NoFixedCells;
            const int left = keep ? FixedCols() : 0, right = ColCount() - 1 - (keep ? FixedRightCols() : 0);
            const int top = keep ? FixedRows() : 0, bottom = RowCount() - 1 - (keep ? FixedFooters() : 0);
            if (top > bottom || left > right) {
                // nothing of the grid lies between its fixed cells
            } else if (FSaveHiddenCells || NumHiddenColumns() == 0) {
                // display columns there; the cells' change handler may free the grid
                if (!plat::runOut(this, [&] { ClearRect(left, top, right, bottom); })) return false;
            } else {
                // The runs of real columns, found before any is cleared: the change handler of one
                // run may hide or move columns, and the rest are the runs the block was read for.
                std::vector<std::pair<int, int>> runs;
                for (int d = left; d <= right; ++d) {
                    const int first = RealColIndex(d);
                    int last = first;
                    while (d + 1 <= right && RealColIndex(d + 1) == last + 1) ++d, ++last;
                    runs.emplace_back(first, last);
                }
                // The clearing itself passes over rows and columns a handler took away.
                for (const std::pair<int, int>& run : runs)
                    if (!plat::runOut(this, [&] { ClearRect(run.first, top, run.second, bottom); })) return false;
            }
        }
        // A lower count ends the edit of a row it cuts, whose handlers may free the grid.
        if (!changeRowCount(atRow + head.RowCount + head.FarRows) ||
            !changeColCount(atCol + head.ColCount + head.FarCols))
            return false;
        // Each size may scroll the grid, whose handler may free it.
        plat::TBracket held = holdScrollNotice();  // the loops below write by index
        for (int i = 0; i < head.ColCount && atCol + i < ColCount(); ++i)
            if (!setColWidths(atCol + i, head.ColWidths[size_t(i)])) return false;
        for (int i = 0; i < head.RowCount && atRow + i < RowCount(); ++i)
            if (!setRowHeights(atRow + i, head.RowHeights[size_t(i)])) return false;
        if (!held.End()) return false;
    }
    if (Block.Cells.empty()) return true;
    const int firstRow = Block.Cells.front().Row, lastRow = Block.Cells.back().Row;
    int lastTold = -1;
    for (gridcells::TBlockCell& cell : Block.Cells) {
        const int r = cell.Row;
        if (r != lastTold) {
            lastTold = r;
            // A progress handler that frees the grid ends the load where it stands.
            if (!progress.Step(std::abs(r - firstRow), std::abs(lastRow - firstRow))) return false;
        }
        // Display columns: a block lands on the columns the user sees, never on hidden ones.
        if (cell.Col >= ColCount() || r >= RowCount()) continue;
        const int c = RealColIndex(cell.Col);
        // The cell's change notices may free the grid, or take its rows or columns away.
        if (!plat::runOut(this, [&] { SetCellEx(c, r, std::move(cell.Cell)); })) return false;
        if (cell.Prop < 0 || cell.Col >= ColCount() || r >= RowCount()) continue;
        const gridcells::TBlockProp& bp = Block.Props[size_t(cell.Prop)];
        const TGridCellPropIO& io = bp.Prop;
        // The cell's own properties, taken out and put back so merged blocks stay counted. Made
        // new, they ask the look handlers, which may free the grid: the load ends there.
        if (!GetCellProperties(c, r)) return false;
        const TCellGraphic* had = Pasted ? ownGraphic(c, r) : nullptr;
        const bool mark = had && (had->CellType == ctNode || had->CellType == ctSummary);
        std::unique_ptr<TCellProperties> p = SetGridObject(c, r, nullptr);
        p->SetOwnerCol(c);
        p->SetOwnerRow(r);
        p->SetIsBaseCell(io.IsBaseCell);
        p->SetCellSpanX(io.CellSpanX);
        p->SetCellSpanY(io.CellSpanY);
        p->SetAlignment(io.Alignment);
        p->SetBorderColor(io.BorderColor);
        p->SetBorderWidth(io.BorderWidth);
        p->SetBrushColor(io.BrushColor);
        p->SetBrushColorTo(io.BrushColorTo);
        p->SetBrushStyle(plat::TBrushStyle(io.BrushStyle));
        p->SetFontColor(io.FontColor);
        p->SetFontName(io.FontName);
        p->SetFontSize(io.FontSize);
        p->SetFontStyle(plat::TFontStyles::fromBits(io.FontStyle));
        p->SetEditor(io.Editor);
        p->SetGradientDirection(io.GradientDirection);
        p->SetReadOnly(io.ReadOnly);
        p->SetVAlignment(io.VAlignment);
        p->SetWordWrap(io.WordWrap);
        if (!Pasted) p->SetNodeLevel(io.NodeLevel);
        SetCellProperties(c, r, std::move(p));
        if (bp.Graphic < 0) continue;
        gridcells::TBlockGraphic& bg = Block.Graphics[size_t(bp.Graphic)];
        const TGridGraphicIO& gio = bg.Graphic;
        if (gio.CellType == ctFilePicture && Pasted && foreign) continue;
        if (Pasted && (mark || gio.CellType == ctNode || gio.CellType == ctSummary)) continue;
        TCellGraphic* g = CreateCellGraphic(c, r);
        if (!g) return false;  // a look handler asked for the new properties freed the grid
        g->CellType = gio.CellType;
        g->CellVAlign = gio.CellVAlign;
        g->CellHAlign = gio.CellHAlign;
        g->CellIndex = gio.CellIndex;
        g->CellTransparent = gio.CellTransparent;
        g->CellCreated = gio.CellCreated;
        g->CellBoolean = gio.CellBoolean;
        g->CellCheckBoxState = gio.CellCheckBoxState;
        g->CellAngle = gio.CellAngle;
        // A turned cell's angle comes into one circle, as the setter brings it; one inside stays as written.
        if (g->CellType == ctRotated && (g->CellAngle < 0 || g->CellAngle > 360))
            g->CellAngle = ((g->CellAngle % 360) + 360) % 360;
        g->CellValue = gio.CellValue;
        g->CellErrFrom = gio.CellErrFrom;
        g->CellErrLen = gio.CellErrLen;
        g->CellText = gio.CellText;
        // What the reader makes here belongs to the graphic, whatever the record said.
        if (auto* bmp = std::get_if<TGridBMPIO>(&bg.Payload)) {
            g->CellBitmap = new plat::TBitmap;
            g->CellBitmap->SetImage(bmp->Bitmap.isNull() ? gridcells::DecodeBlockPicture(bmp->Png) : bmp->Bitmap);
            g->CellCreated = true;
        } else if (auto* icon = std::get_if<TGridIconIO>(&bg.Payload)) {
            g->CellIcon = new plat::TBitmap;
            g->CellIcon->SetImage(icon->Icon.isNull() ? gridcells::DecodeBlockPicture(icon->Png) : icon->Icon);
            g->CellCreated = true;
        } else if (auto* sl = std::get_if<TGridSLIO>(&bg.Payload)) {
            if (gio.CellType == ctImages) {
                // The reader took only whole numbers; a list made with them tells nobody.
                std::vector<int32_t> indexes;
                indexes.reserve(size_t(sl->Strings.size()));
                for (const QString& s : sl->Strings) indexes.push_back(plat::tryStrToInt(s).value_or(0));
                g->CellImages = new TIntList(c, r, std::move(indexes));
                // Read, the list is the cell's like one AddMultiImage makes: its changes show.
                gridimages::RepaintOnChange(*this, g->CellImages, c, r);
            } else {
                g->CellStrings = new QStringList(std::move(sl->Strings));
            }
        } else if (auto* pic = std::get_if<TGridPicIO>(&bg.Payload)) {
            auto* picture = new THTMLPicture;
            g->CellObject = picture;
            g->CellCreated = true;
            if (!pic->Picture.isEmpty()) {
                QBuffer data(&pic->Picture);
                data.open(QIODevice::ReadOnly);
                try {
                    picture->ReadData(&data);
                } catch (const plat::Error&) {
                    // Checked decodable by the reader; a decoder of its own that still fails leaves it empty.
                }
            }
        } else if (auto* fp = std::get_if<TGridFilePicIO>(&bg.Payload)) {
            g->CellFilePicture = new TFilePicture;
            g->CellCreated = true;
            try {
                g->CellFilePicture->SetFilename(fp->Filename);
            } catch (const plat::Error&) {
                // The name stays; the picture shows once its file can be read.
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------- column-aligned text

void TExStringGrid::SaveToASCII(const QString& FileName, bool Unicode) { exportAscii(FileName, Unicode, false); }

void TExStringGrid::AppendToASCII(const QString& FileName, bool Unicode) { exportAscii(FileName, Unicode, true); }

void TExStringGrid::exportAscii(const QString& FileName, bool AsUnicode, bool Append) {
    WaitCursor wait;
    const plat::TWatch alive(this);
    const int hidden = FSaveHiddenCells ? NumHiddenColumns() : 0;
    const int firstCol = FSaveFixedCells || FSaveFixedCols ? 0 : FixedCols();
    const int firstRow = FSaveFixedCells || FSaveFixedRows ? 0 : FixedRows();
    const int cols = std::max(0, ColCount() + hidden - firstCol);
    std::vector<int> real(size_t(cols), 0);
    for (int i = 0; i < cols; ++i) real[size_t(i)] = FSaveHiddenCells ? firstCol + i : RealColIndex(firstCol + i);
    // Each save text once: the widths need every row of the grid, the lines those from firstRow.
    // The rows as they stand now: a handler may add or remove rows while they are read.
    const int rows = RowCount();
    std::vector<QString> texts(size_t(cols) * size_t(rows));
    std::vector<int> widths(size_t(cols), 0);
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < cols; ++i) {
            QString& t = texts[size_t(r) * size_t(cols) + size_t(i)];
            // A save-cell handler that frees the grid ends the save: nothing is written.
            if (!GetSaveCellText(real[size_t(i)], r, t)) return;
            widths[size_t(i)] = std::max(widths[size_t(i)], gridascii::LongestLine(t, FMultilinecells));
        }
    QString out;
    std::vector<gridascii::TAsciiCell> row(static_cast<size_t>(cols));
    // The progress hook is the program's code and may free the grid: nothing is written then.
    if (!plat::runOut(alive, [&] { ExportNotification(esExportStart, firstRow); })) return;
    for (int r = firstRow; r < rows; ++r) {
        if (!plat::runOut(alive, [&] { ExportNotification(esExportNewRow, r); })) return;
        for (int i = 0; i < cols; ++i) {
            row[size_t(i)].Text = texts[size_t(r) * size_t(cols) + size_t(i)];
            row[size_t(i)].Alignment = GetCellAlignment(real[size_t(i)], r).first;
            if (!alive.alive()) return;  // an alignment handler freed the grid
        }
        gridascii::AppendRow(out, widths, row, FMultilinecells);
    }
    if (!plat::runOut(alive, [&] { ExportNotification(esExportDone, -1); })) return;
    QStringList kept;
    bool Unicode = AsUnicode;
    if (Append && plat::fileExists(FileName)) {
        const std::optional<QByteArray> old = plat::readFile(FileName);
        if (!old) throw EExGridError(QStringLiteral("Cannot open file ") + FileName);
        // A file in Unicode stays so: its lines are never rewritten in the code page.
        if (old->startsWith("\xEF\xBB\xBF") || old->startsWith("\xFF\xFE") || old->startsWith("\xFE\xFF") ||
            plat::isUtf8Text(*old))
            Unicode = true;
        kept = gridascii::KeptLines(*old);
    }
    if (!Unicode) {
        // Nothing turns into "?" unseen: the file is left as it was.
        for (const QString& line : kept)
            if (const qsizetype at = gridtext::FirstNotInAnsi(line); at >= 0)
                throw EExGridError(gridtext::NotInAnsiMessage(line, at));
        if (const qsizetype at = gridtext::FirstNotInAnsi(out); at >= 0) throw EExGridError(gridtext::NotInAnsiMessage(out, at));
    }
    if (!plat::atomicWrite(FileName, gridascii::Encode(kept, out, Unicode)))
        throw EExGridError(QStringLiteral("Cannot Create ") + FileName);
}

// ---------------------------------------------------------------- copying another grid's cells

void TExStringGrid::AssignCells(const QObject* Source) {
    auto* s = const_cast<TExStringGrid*>(dynamic_cast<const TExStringGrid*>(Source));
    if (!s || s == this) return;
    // The source's whole grid, placed where it stands: texts, properties and the graphics it made.
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    // The source's progress handler may free either grid.
    const plat::TWatch alive(this);
    if (!s->SaveRectToBinStream({0, 0, s->ColCount() - 1, s->RowCount() - 1}, &buffer) || !alive.alive()) return;
    buffer.seek(0);
    if (!LoadFromBinStream(&buffer)) return;
}
