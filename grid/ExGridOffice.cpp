// The grid's office and database exchange: gathering the cells for the workbook, document and query
// code and applying what it reads. The formats themselves live in their own files.
#include "grid/DocxDocument.h"
#include "grid/ExGrid.h"
#include "grid/ExGridScopes.h"
#include "grid/ExGridUnit.h"
#include "grid/SqlQueryImport.h"
#include "grid/WorkbookCells.h"
#include "grid/XlsWorkbook.h"
#include "grid/XlsxWorkbook.h"
#include "platform/Files.h"

#include <QGuiApplication>
#include <algorithm>

namespace {

using gridscope::WaitCursor;

bool endsWith(const QString& name, const char* ext) { return name.endsWith(QLatin1String(ext), Qt::CaseInsensitive); }

bool openXmlWorkbookName(const QString& name) { return endsWith(name, ".xlsx") || endsWith(name, ".xlsm"); }

[[noreturn]] void fileError(const QString& fileName, const QString& why) {
    throw EExGridError(fileName + QStringLiteral(": ") + why);
}

[[noreturn]] void incorrectWorkbook() { throw plat::Error(QStringLiteral("Incorrect XLS file")); }

void writeFile(const QString& fileName, const std::optional<QByteArray>& bytes, const QString& why) {
    if (!bytes) fileError(fileName, why);
    QString error;
    if (!plat::atomicWrite(fileName, *bytes, &error)) fileError(fileName, error);
}

// The save range's texts from (SaveStartCol, SaveStartRow) to the last column and row, CR removed;
// display columns, each read from its real one. Nothing when a save-cell handler freed the grid.
[[nodiscard]] std::optional<workbook::SheetTexts> saveRangeTexts(TExStringGrid& g) {
    workbook::SheetTexts t;
    const int c0 = g.SaveStartCol(), r0 = g.SaveStartRow();
    t.rows = std::max(0, g.RowCount() - r0);
    t.cols = std::max(0, g.ColCount() - c0);
    t.cells.resize(size_t(t.rows) * size_t(t.cols));
    // The progress hook is the program's code and may free the grid: the save then stops.
    const plat::TWatch alive(&g);
    if (!plat::runOut(alive, [&] { g.ExportNotification(esExportStart, r0); })) return std::nullopt;
    QString text;
    for (int r = 0; r < t.rows; ++r) {
        if (!plat::runOut(alive, [&] { g.ExportNotification(esExportNewRow, r0 + r); })) return std::nullopt;
        for (int c = 0; c < t.cols; ++c) {
            if (!g.GetSaveCellText(g.RealColIndex(c0 + c), r0 + r, text)) return std::nullopt;
            text.remove(u'\r');
            t.cells[size_t(r) * size_t(t.cols) + size_t(c)] = text;
        }
    }
    if (!plat::runOut(alive, [&] { g.ExportNotification(esExportDone, -1); })) return std::nullopt;
    return t;
}

// Every cell of the grid, fixed ones included, with the save text and alignment of its real column.
// Nothing when a handler asked freed the grid.
[[nodiscard]] std::optional<docx::Table> documentTable(TExStringGrid& g) {
    const plat::TWatch alive(&g);
    docx::Table t;
    t.text = g.windowTitle();
    t.rows = g.RowCount();
    t.cols = g.ColCount();
    const size_t n = size_t(t.rows) * size_t(t.cols);
    t.cells.resize(n);
    t.align.resize(n, docx::Align::Left);
    if (!plat::runOut(alive, [&] { g.ExportNotification(esExportStart, 0); })) return std::nullopt;
    for (int r = 0; r < t.rows; ++r) {
        if (!plat::runOut(alive, [&] { g.ExportNotification(esExportNewRow, r); })) return std::nullopt;
        for (int c = 0; c < t.cols; ++c) {
            const int real = g.RealColIndex(c);
            const size_t i = size_t(r) * size_t(t.cols) + size_t(c);
            if (!g.GetSaveCellText(real, r, t.cells[i])) return std::nullopt;
            const TAlignment a = g.GetCellAlignment(real, r).first;
            if (!alive.alive()) return std::nullopt;
            t.align[i] = a == taRightJustify ? docx::Align::Right : a == taCenter ? docx::Align::Centre : docx::Align::Left;
        }
    }
    if (!plat::runOut(alive, [&] { g.ExportNotification(esExportDone, -1); })) return std::nullopt;
    return t;
}

QByteArray readWhole(const QString& fileName) {
    QString error;
    std::optional<QByteArray> bytes = plat::readFile(fileName, &error);
    if (!bytes) fileError(fileName, error);
    return *bytes;
}

bool isZip(const QByteArray& b) { return b.startsWith("PK\x03\x04"); }

// The sheet names and one sheet's data, from either kind of workbook. An empty name takes the
// active sheet.
void readWorkbook(const QString& fileName, const QString* sheetName, workbook::BookInfo& info,
                  workbook::SheetData* data) {
    const QByteArray bytes = readWhole(fileName);
    // The legacy reader's reasons are shown after the plain message.
    auto pick = [&](auto& reader, bool showWhy) {
        info = reader.info();
        if (!data) return;
        int index = info.active;
        if (sheetName) {
            index = reader.findSheet(*sheetName);
            if (index < 0)
                throw EExGridError(QStringLiteral("Excel worksheet ") + *sheetName + QStringLiteral(" not found"));
        }
        QString why;
        if (index < 0 || index >= info.sheets.size() || !reader.readSheet(index, *data, &why)) {
            if (showWhy && !why.isEmpty()) throw plat::Error(QStringLiteral("Incorrect XLS file: ") + why);
            incorrectWorkbook();
        }
    };
    if (isZip(bytes)) {
        xlsx::Reader reader;
        if (!reader.open(bytes)) incorrectWorkbook();
        pick(reader, false);
    } else {
        xls::Reader reader;
        QString why;
        if (!reader.open(bytes, &why)) {
            if (why != QLatin1StringView(xls::kNotAWorkbook))
                throw plat::Error(QStringLiteral("Incorrect XLS file: ") + why);
            incorrectWorkbook();
        }
        pick(reader, true);
    }
}

}  // namespace

void TExStringGrid::SaveToXLS(const QString& Filename, bool CreateNewSheet) {
    const WaitCursor wait;
    if (!openXmlWorkbookName(Filename)) throw EExGridError(QStringLiteral("Excel OLE server not found"));
    QString error;
    // A save-cell handler that freed the grid ends the save: nothing is written.
    const std::optional<workbook::SheetTexts> texts = saveRangeTexts(*this);
    if (!texts) return;
    const std::optional<QByteArray> bytes =
        xlsx::newWorkbook(QStringLiteral("Sheet1"), *texts, endsWith(Filename, ".xlsm"), &error);
    writeFile(Filename, bytes, error);
}

void TExStringGrid::SaveToXLSSheet(const QString& Filename, const QString& SheetName) {
    const WaitCursor wait;
    if (!openXmlWorkbookName(Filename)) throw EExGridError(QStringLiteral("Excel OLE server not found"));
    const QString sheet = SheetName.isEmpty() ? QStringLiteral("Sheet1") : SheetName;
    // Spreadsheet programs refuse the whole workbook over one such name.
    if (const QString why = workbook::sheetNameProblem(sheet); !why.isEmpty())
        throw EExGridError(QStringLiteral("Invalid sheet name \"%1\": %2").arg(sheet, why));
    const std::optional<workbook::SheetTexts> texts = saveRangeTexts(*this);
    if (!texts) return;  // a save-cell handler freed the grid: the file stays as it was
    QString error;
    std::optional<QByteArray> bytes;
    if (plat::fileExists(Filename)) {
        bytes = xlsx::putSheet(readWhole(Filename), sheet, *texts, &error);
        if (!bytes) incorrectWorkbook();
    } else {
        bytes = xlsx::newWorkbook(sheet, *texts, endsWith(Filename, ".xlsm"), &error);
    }
    writeFile(Filename, bytes, error);
}

namespace {

void loadSheetIntoGrid(TExStringGrid& g, const QString& fileName, const QString* sheetName) {
    workbook::BookInfo info;
    workbook::SheetData data;
    readWorkbook(fileName, sheetName, info, &data);
    // Cells in reading order row by row, so the range below is walked once beside them.
    auto before = [](const workbook::CellText& a, const workbook::CellText& b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    };
    if (!std::is_sorted(data.cells.begin(), data.cells.end(), before))
        std::stable_sort(data.cells.begin(), data.cells.end(), before);

    const gridscope::UpdateBlock block(g);
    const int fixedCols = g.FixedCols(), fixedRows = g.FixedRows();
    const int a = g.SaveFixedCells() || g.SaveFixedCols() ? 0 : fixedCols;
    const int b = g.SaveFixedCells() || g.SaveFixedRows() ? 0 : fixedRows;
    const int cols = data.lastCol - data.firstCol + 1, rows = data.lastRow - data.firstRow + 1;
    // A lower count ends the edit of a column or row it cuts, whose handlers may free the grid.
    if (!plat::runOut(&g, [&] { g.SetColCount(cols + a); }) || !plat::runOut(&g, [&] { g.SetRowCount(rows + b); }))
        return;
    // The fixed counts may scroll the grid, whose handler may free it.
    if (fixedCols < g.ColCount() && fixedCols != g.FixedCols() && !plat::runOut(&g, [&] { g.SetFixedCols(fixedCols); }))
        return;
    if (fixedRows < g.RowCount() && fixedRows != g.FixedRows() && !plat::runOut(&g, [&] { g.SetFixedRows(fixedRows); }))
        return;

    // Without a load-cell handler nothing changes a text on its way: it goes into its cell straight
    // from the reader's buffer, in place where the cell already has room (a workbook loaded again
    // over its own cells allocates nothing).
    const bool handler = bool(g.OnLoadCell);
    bool gone = false;  // a load-cell handler freed the grid
    // The sheet's columns fill the shown columns (a display column in), hidden ones keep their cells.
    auto store = [&](int col, int row, const workbook::CellText* cell) {
        // A load-cell handler may have narrowed the grid: what no longer fits is left out.
        if (handler && (col >= g.ColCount() || row >= g.RowCount())) return;
        const QStringView text = cell ? data.textOf(*cell) : QStringView();
        const int real = g.RealColIndex(col);
        if (!handler)
            g.plat::TStringGrid::SetCellChars(real, row, text);
        else if (!g.SetLoadCellText(real, row, text.toString()))
            gone = true;
    };
    if (cols == 1 && rows == 1) {
        const auto it = std::find_if(data.cells.begin(), data.cells.end(), [&](const workbook::CellText& c) {
            return c.col == data.firstCol && c.row == data.firstRow;
        });
        if (it == data.cells.end() || !it->skip) store(a, b, it == data.cells.end() ? nullptr : &*it);
        if (gone) return;
    } else {
        size_t k = 0;
        for (int r = data.firstRow; r <= data.lastRow; ++r) {
            for (int c = data.firstCol; c <= data.lastCol; ++c) {
                // The last of several values given for one place counts.
                workbook::CellText* cell = nullptr;
                while (k < data.cells.size() &&
                       (data.cells[k].row < r || (data.cells[k].row == r && data.cells[k].col <= c))) {
                    if (data.cells[k].row == r && data.cells[k].col == c) cell = &data.cells[k];
                    ++k;
                }
                if (cell && cell->skip) continue;
                store(a + c - data.firstCol, b + r - data.firstRow, cell);
                if (gone) return;  // a load-cell handler freed the grid
            }
        }
    }
    // The change notices' handlers may free the grid: then there is no load to report.
    if (!plat::runOut(&g, [&] { g.CellsChanged(plat::TGridRect{0, 0, g.ColCount(), g.RowCount()}); })) return;
    g.CellsLoaded();
}

}  // namespace

void TExStringGrid::LoadFromXLS(const QString& Filename) {
    const WaitCursor wait;
    loadSheetIntoGrid(*this, Filename, nullptr);
}

void TExStringGrid::LoadFromXLSSheet(const QString& Filename, const QString& SheetName) {
    const WaitCursor wait;
    loadSheetIntoGrid(*this, Filename, &SheetName);
}

std::unique_ptr<QStringList> TExStringGrid::GetXLSSheets(const QString& FileName) {
    const WaitCursor wait;
    workbook::BookInfo info;
    readWorkbook(FileName, nullptr, info, nullptr);
    return std::make_unique<QStringList>(info.sheets);
}

void TExStringGrid::SaveToDOC(const QString& Filename, bool CreateNewDocument) {
    const WaitCursor wait;
    if (!endsWith(Filename, ".docx")) throw EExGridError(QStringLiteral("Word OLE server not found"));
    QString error;
    // A handler that freed the grid ends the save: nothing is written.
    const std::optional<docx::Table> table = documentTable(*this);
    if (!table) return;
    const std::optional<QByteArray> bytes = docx::newDocument(*table, &error);
    writeFile(Filename, bytes, error);
}

void TExStringGrid::AppendToDoc(const QString& Filename, const QString& Bookmark) {
    const WaitCursor wait;
    if (!endsWith(Filename, ".docx")) throw EExGridError(QStringLiteral("Word OLE server not found"));
    const QByteArray old = readWhole(Filename);
    QString error;
    const std::optional<docx::Table> table = documentTable(*this);
    if (!table) return;  // a handler freed the grid: the document stays as it was
    const std::optional<QByteArray> bytes = docx::appendTable(old, Bookmark, *table, &error);
    writeFile(Filename, bytes, error);
}

namespace {

void loadRecordSet(TExStringGrid& g, const QString& fileName, const QString& sql, bool isTable) {
    sqlimport::RecordSet rs;
    QString error;
    // The whole record set is read before the grid changes, so a failing query leaves it as it was.
    if (!sqlimport::run(sqlimport::connectionFor(fileName), sql, isTable, rs, &error)) throw EExGridError(error);
    const int fc = g.FixedCols(), fr = g.FixedRows();
    const gridscope::UpdateBlock block(g);
    // Each new count may end an edit or scroll the grid, whose handlers may free it: the load ends.
    const auto counted = [&g](auto set) { return plat::runOut(&g, set); };
    if (!counted([&] { g.SetColCount(int(rs.fields.size()) + fc); })) return;
    // A load-cell handler that frees the grid ends the load where it stands.
    if (fr > 0)
        for (qsizetype i = 0; i < rs.fields.size(); ++i)
            if (!g.SetLoadCellText(g.RealColIndex(fc + int(i)), fr - 1, rs.fields[i])) return;
    if (rs.records.empty()) {
        // No record found: one empty row under the field names, so no earlier result's rows stay
        // shown as if this query had found them.
        if (!counted([&] { g.SetRowCount(fr + 1); }) || !counted([&] { g.ClearNormalRows(fr, 1); })) return;
    } else if (!counted([&] { g.SetRowCount(fr + int(rs.records.size())); })) {
        return;
    }
    int row = fr;
    for (const QStringList& rec : rs.records) {
        if (row >= g.RowCount() && !counted([&] { g.SetRowCount(row + 1); })) return;
        // Fields fill the shown columns; hidden ones keep their cells.
        for (qsizetype i = 0; i < rec.size(); ++i)
            if (!g.SetLoadCellText(g.RealColIndex(fc + int(i)), row, rec[i])) return;
        ++row;
    }
}

}  // namespace

void TExStringGrid::LoadFromMDBSQL(const QString& Filename, const QString& SQL) {
    const WaitCursor wait;
    loadRecordSet(*this, Filename, SQL, false);
}

void TExStringGrid::LoadFromMDBTable(const QString& Filename, const QString& Table) {
    const WaitCursor wait;
    loadRecordSet(*this, Filename, Table, true);
}
