// Delimited (CSV), fixed-width and XML exchange of the grid's cells. The formats are headless
// (GridCsvFormat, GridFixedFormat, GridXmlFormat); these members gather the save texts for them
// and apply what a reader returns, after the reader has checked the whole input against the load
// limits, so a refused input changes nothing. Files are written through the atomic write.
#include "controls/ExUtil.h"
#include "platform/CallOut.h"
#include "grid/ExGrid.h"
#include "grid/ExGridScopes.h"
#include "grid/ExGridParts.h"
#include "grid/GridAsciiExport.h"
#include "grid/GridCsvFormat.h"
#include "grid/GridFixedFormat.h"
#include "grid/GridLoadLimits.h"
#include "grid/GridTextFormat.h"
#include "grid/GridXmlFormat.h"
#include "platform/Files.h"
#include "platform/HugePages.h"
#include "platform/XmlDoc.h"

#include <QIODevice>
#include <QStringDecoder>
#include <algorithm>
#include <array>

namespace {

using gridscope::UpdateBlock;

// Texts are encoded into the file's bytes in pieces of about this many characters.
constexpr qsizetype kPiece = 1 << 16;

void writeFile(const QString& FileName, const QByteArray& Bytes) {
    if (!plat::atomicWrite(FileName, Bytes)) throw EExGridError(QStringLiteral("Cannot Create file ") + FileName);
}

QByteArray readExisting(const QString& FileName) {
    const std::optional<QByteArray> bytes = plat::fileExists(FileName) ? plat::readLargeFile(FileName) : std::nullopt;
    if (!bytes) throw EExGridError(QStringLiteral("Cannot open file ") + FileName);
    return *bytes;
}

// The file's text as plat::decodeText makes it, into a string whose pages are advised for huge
// pages (a large file's text is a large fresh block). The single-byte case, by far the most common,
// is widened in a loop the compiler vectorises; the code page's 0x80..0x9F are looked up only when
// the file holds them. Bytes meant for the OEM code page (OemConvert) are taken byte by byte, never
// as UTF-8.
QString decodeFileText(const QByteArray& Bytes, bool OemBytes) {
    if (Bytes.startsWith("\xEF\xBB\xBF") || Bytes.startsWith("\xFF\xFE") || Bytes.startsWith("\xFE\xFF"))
        return plat::decodeText(Bytes);
    const auto* b = reinterpret_cast<const unsigned char*>(Bytes.constData());
    const qsizetype n = Bytes.size();
    unsigned char any = 0;
    bool codePage = false;
    for (qsizetype i = 0; i < n; ++i) {
        codePage |= (b[i] & 0xE0) == 0x80;
        any |= b[i];
    }
    QString out = plat::uninitializedText(n);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    if (any >= 0x80 && !OemBytes && Bytes.isValidUtf8()) {
        // UTF-8 never takes more characters than bytes.
        QStringDecoder utf8(QStringDecoder::Utf8);
        out.truncate(utf8.appendToBuffer(out.data(), Bytes) - out.constData());
        return out;
    }
    if (codePage) {
        const QString high = plat::fromWindows1252(QByteArray::fromRawData(
            "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F"
            "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F", 32));
        const char16_t* h = reinterpret_cast<const char16_t*>(high.constData());
        for (qsizetype i = 0; i < n; ++i) o[i] = (b[i] & 0xE0) == 0x80 ? h[b[i] - 0x80] : char16_t(b[i]);
    } else {
        for (qsizetype i = 0; i < n; ++i) o[i] = b[i];
    }
    return out;
}

// Appends Text in the code page as plat::toWindows1252 does ("?" for what it lacks), written
// straight into Bytes. Room grows to Estimate at once when that is known, else twofold.
void appendWindows1252(QByteArray& Bytes, QStringView Text, qsizetype Estimate) {
    static const std::array<char16_t, 32> high = [] {
        QByteArray b;
        for (int i = 0x80; i < 0xA0; ++i) b.append(char(i));
        const QString s = plat::fromWindows1252(b);
        std::array<char16_t, 32> t{};
        for (int i = 0; i < 32; ++i) t[size_t(i)] = s[i].unicode();
        return t;
    }();
    const qsizetype at = Bytes.size(), n = Text.size();
    if (at + n > Bytes.capacity()) Bytes.reserve(std::max({at + n, 2 * Bytes.capacity(), Estimate}));
    Bytes.resize(at + n);
    char* o = Bytes.data() + at;
    const char16_t* t = Text.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = t[i];
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            o[i] = char(c);
            continue;
        }
        const auto k = std::find(high.begin(), high.end(), c);
        o[i] = k == high.end() ? '?' : char(0x80 + (k - high.begin()));
    }
}

// Bytes widened into Out when every one is ASCII (their UTF-8 text is then the same characters).
bool asciiWidened(std::vector<char16_t>& Out, const char* Bytes, qsizetype Size) {
    Out.resize(size_t(Size));
    unsigned char any = 0;
    for (qsizetype i = 0; i < Size; ++i) {
        const auto b = static_cast<unsigned char>(Bytes[i]);
        any |= b;
        Out[size_t(i)] = b;
    }
    return any < 0x80;
}

}  // namespace

// ---------------------------------------------------------------- CSV

void TExStringGrid::SaveToCSV(const QString& FileName, bool Unicode) { exportCsv(FileName, Unicode, false); }

void TExStringGrid::AppendToCSV(const QString& FileName, bool Unicode) { exportCsv(FileName, Unicode, true); }

void TExStringGrid::exportCsv(const QString& FileName, bool AsUnicode, bool Append) {
    // The existing lines are kept as they are: split and joined again, a line break inside a quoted
    // field would turn into the line end written between them.
    QString kept;
    bool Unicode = AsUnicode;
    if (Append) {
        const QByteArray existing = readExisting(FileName);
        // A file in Unicode stays so: its lines are never rewritten in the code page.
        if (existing.startsWith("\xEF\xBB\xBF") || existing.startsWith("\xFF\xFE") || existing.startsWith("\xFE\xFF") ||
            (!FOemConvert && plat::isUtf8Text(existing)))
            Unicode = true;
        kept = decodeFileText(existing, FOemConvert);
        if (!kept.isEmpty() && !kept.endsWith(u'\r') && !kept.endsWith(u'\n')) kept += QLatin1StringView("\r\n");
    }
    gridcsv::TCsvWriteOptions o;
    o.Delimiter = FDelimiter.isNull() ? QChar(u',') : FDelimiter;
    o.QuoteEmptyCells = FQuoteEmptyCells;
    o.AlwaysQuotes = FAlwaysQuotes;
    o.JavaCSV = FJavaCSV;
    o.OemConvert = FOemConvert;
    const int hidden = FSaveHiddenCells ? NumHiddenColumns() : 0;
    const int startCol = SaveStartCol(), endCol = SaveEndCol() + hidden;
    const int startRow = SaveStartRow(), endRow = SaveEndRow();
    // The text is encoded and written in pieces: the piece being built stays small and in the
    // cache, and the whole file is never held (a large one would take fresh memory on every save).
    // A file that cannot be made is reported at the end, after the same notifications as ever.
    plat::AtomicFileWriter file(FileName);
    QByteArray bytes = Unicode ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    QString out;
    auto flush = [&] {
        if (Unicode) {
            bytes += out.toUtf8();
        } else {
            // Nothing turns into "?" unseen: the file is not made.
            if (const qsizetype at = gridtext::FirstNotInAnsi(out); at >= 0)
                throw EExGridError(gridtext::NotInAnsiMessage(out, at));
            appendWindows1252(bytes, out, 0);
        }
        out.resize(0);
        file.write(bytes.constData(), bytes.size());
        bytes.resize(0);
    };
    out += kept;
    // The progress handler is only called as the rows go by; should the report's making ever
    // reach the program, the run stops here once the grid is gone.
    const plat::TWatch standing(this);
    gridtext::TProgress progress = fileProgress();
    if (!standing.alive()) return;
    // The progress hook is the program's code too: a hook that frees the grid ends the save.
    if (!plat::runOut(standing, [&] { ExportNotification(esExportStart, startRow); })) return;
    QString text;
    for (int r = startRow; r <= endRow; ++r) {
        if (!plat::runOut(standing, [&] { ExportNotification(esExportNewRow, r); })) return;
        for (int c = startCol; c <= endCol; ++c) {
            if (c > startCol) out += o.Delimiter;
            // A save-cell handler that frees the grid ends the save: the file is not made.
            if (!GetSaveCellText(FSaveHiddenCells ? c : RealColIndex(c), r, text)) return;
            gridcsv::AppendField(out, text, o);
        }
        out += QLatin1StringView("\r\n");
        if (out.size() >= kPiece) flush();
        // A progress handler that frees the grid ends the save: the file is not made.
        if (!progress.Step(r, RowCount() - 1)) return;
    }
    if (!plat::runOut(standing, [&] { ExportNotification(esExportDone, -1); })) return;
    flush();
    if (!file.commit()) throw EExGridError(QStringLiteral("Cannot Create file ") + FileName);
}

void TExStringGrid::LoadFromCSV(const QString& FileName, int MaxRows) {
    QByteArray bytes = readExisting(FileName);
    if (bytes.isEmpty()) return;  // a zero-byte file changes nothing
    loadCsv(std::move(bytes), MaxRows, false);
}

void TExStringGrid::InsertFromCSV(const QString& FileName, int MaxRows) {
    QByteArray bytes = readExisting(FileName);
    if (bytes.isEmpty()) return;
    loadCsv(std::move(bytes), MaxRows, true);
}

void TExStringGrid::LoadFromCSVStream(QIODevice* AStream, int MaxRows) {
    if (!AStream) return;
    if (!AStream->isReadable()) throw EExGridError(QStringLiteral("Stream read error"));
    loadCsv(AStream->readAll(), MaxRows, false);
}

void TExStringGrid::loadCsv(QByteArray Bytes, int MaxRows, bool Insert) {
    gridcsv::TCsvReadOptions o;
    o.Delimiter = FDelimiter;
    o.JavaCSV = FJavaCSV;
    o.OemConvert = FOemConvert;
    o.LoadFirstRow = FLoadFirstRow;
    o.MaxRows = MaxRows;
    // A file without a byte-order mark is read from its bytes, each field decoded as its cell is
    // made, as decodeFileText would decode the whole: the text of a large file would be twice its
    // size in fresh memory. Otherwise the whole text is decoded first, the bytes freed before the
    // cells are made.
    const bool marked = Bytes.startsWith("\xEF\xBB\xBF") || Bytes.startsWith("\xFF\xFE") || Bytes.startsWith("\xFE\xFF");
    gridcsv::TCsvRead read;
    if (!marked && !Bytes.isEmpty() && gridcsv::ReadsBytes(o)) {
        unsigned char any = 0;
        for (const char b : std::as_const(Bytes)) any |= static_cast<unsigned char>(b);
        const gridcsv::TByteText encoding = any >= 0x80 && Bytes.isValidUtf8() ? gridcsv::TByteText::Utf8
                                                                               : gridcsv::TByteText::Windows1252;
        read = gridcsv::ReadCsvBytes(std::move(Bytes), encoding, o);
    } else {
        QString text = decodeFileText(Bytes, FOemConvert);
        Bytes = QByteArray();
        if (text.isEmpty()) throw plat::Error(QStringLiteral("File is empty"));
        read = gridcsv::ReadCsv(std::move(text), o);
    }
    const bool footer = FloatingFooter().Visible();
    const int64_t c0 = SaveStartCol();
    const int64_t hidden = FSaveHiddenCells ? NumHiddenColumns() : 0;
    const int64_t startRow = Insert ? RowCount() - (footer && RowCount() > 0 ? 1 : 0) : SaveStartRow();
    const int64_t rows = read.Rows();
    const int64_t rowCount = std::max<int64_t>(1, startRow + rows + FixedFooters());
    const int64_t colCount = std::max<int64_t>(ColCount(), c0 + read.MaxFields - hidden);
    if (!gridlimits::rowCountOk(rowCount) || !gridlimits::colCountOk(colCount) ||
        !gridlimits::colCountOk(colCount + NumHiddenColumns()))
        throw EExGridError(QStringLiteral("CSV data exceed the grid's limits"));
    // The progress handler is only called as the rows go by; should the report's making ever
    // reach the program, the run stops here once the grid is gone.
    const plat::TWatch standing(this);
    gridtext::TProgress progress = fileProgress();
    if (!standing.alive()) return;
    // Every field becomes a text of its own on the heap: a large load's new heap goes on huge pages.
    plat::HeapHugePages heap(size_t(read.Fields.size()) * 48 +
                             size_t(read.FromBytes ? read.Bytes.size() : read.Text.size()) * sizeof(QChar));
    {
        UpdateBlock block(*this);
        // The floating footer's row stays last: its texts are kept aside while the rows are loaded.
        QStringList kept;
        // The writes' change handlers may free the grid or change its rows: the load ends there.
        if (footer && Insert && RowCount() > 0) {
            const int last = RowCount() - 1;
            for (int c = 0; c < TotalColCount(); ++c) {
                QString text;
                if (!readCell(c, last, text)) return;
                kept << text;
                if (!writeCell(c, last, QString())) return;
                if (last != RowCount() - 1) break;
            }
        }
        // A new count may end an edit or scroll the grid, whose handlers may free it.
        if ((colCount != ColCount() && !changeColCount(int(colCount))) || !changeRowCount(int(rowCount))) return;
        FMaxRowCount = RowCount();
        // Without a load-cell handler the counts stay as set above.
        const bool handler = bool(OnLoadCell);
        int totalCols = TotalColCount(), shownCols = ColCount(), rowsNow = RowCount();
        QString buffer;  // a field decoded from the file's bytes
        for (int64_t i = 0; i < rows; ++i) {
            if (i % 1024 == 0) heap.Advise();
            const int row = int(startRow + i);
            const qsizetype first = read.RowStart(i), last = read.RowEnds[size_t(i)];
            for (qsizetype k = first; k < last; ++k) {
                // The field's column as the save wrote it: a display column, a real one with
                // SaveHiddenCells; hidden columns keep their cells.
                const int d = int(c0 + (k - first));
                if (handler) {
                    // A load-cell handler may have changed the counts.
                    totalCols = TotalColCount();
                    shownCols = ColCount();
                    rowsNow = RowCount();
                }
                if (d >= (FSaveHiddenCells ? totalCols : shownCols) || row >= rowsNow) continue;
                const int c = FSaveHiddenCells ? d : RealColIndex(d);
                // Without a handler nothing can change the text on its way: a field read as it lies
                // goes into its cell straight from the file's text.
                if (!handler && read.Verbatim(k))
                    plat::TStringGrid::SetCellChars(c, row, read.FieldChars(k, buffer));
                else if (!SetLoadCellText(c, row, read.FieldText(k)))
                    return;  // a load-cell handler freed the grid: the load ends where it stands
            }
            // A progress handler that frees the grid ends the load where it stands.
            if (!progress.Step(i + 1, rows)) return;
        }
        if (footer && RowCount() > 0) {
            // The writes' change handlers may free the grid or change its rows: the footer's texts
            // go back while its row is still the last.
            const int last = RowCount() - 1;
            for (int c = 0; c < TotalColCount() && last == RowCount() - 1; ++c)
                if (!writeCell(c, last, c < kept.size() ? kept[c] : QString())) return;
        }
    }
    // The change notices' handlers may free the grid: then there is no load to report.
    if (!plat::runOut(this, [&] { CellsChanged({0, 0, ColCount(), RowCount()}); })) return;
    CellsLoaded();
}

// ---------------------------------------------------------------- fixed width

void TExStringGrid::SaveToFixed(const QString& FileName, std::vector<int>& Positions) {
    const int hidden = FSaveHiddenCells ? NumHiddenColumns() : 0;
    const int startCol = SaveStartCol(), endCol = SaveEndCol() + hidden;
    const int startRow = SaveStartRow(), endRow = SaveEndRow();
    const int cols = std::max(0, endCol - startCol + 1);
    auto real = [&](int c) { return FSaveHiddenCells ? c : RealColIndex(c); };
    QString text;
    // Columns without a width get their longest line and one blank.
    for (int i = int(Positions.size()); i < cols; ++i) {
        int longest = 0;
        for (int r = 0; r < RowCount(); ++r) {
            // A save-cell handler that frees the grid ends the save: nothing is written.
            if (!GetSaveCellText(real(startCol + i), r, text)) return;
            longest = std::max(longest, gridascii::LongestLine(text, true));
        }
        Positions.push_back(longest + 1);
    }
    QString out;
    std::vector<QString> texts(static_cast<size_t>(cols));
    // The progress hook is the program's code and may free the grid: the save then stops.
    if (!plat::runOut(this, [&] { ExportNotification(esExportStart, startRow); })) return;
    for (int r = startRow; r <= endRow; ++r) {
        if (!plat::runOut(this, [&] { ExportNotification(esExportNewRow, r); })) return;
        for (int i = 0; i < cols; ++i)
            if (!GetSaveCellText(real(startCol + i), r, texts[size_t(i)])) return;
        gridfixed::AppendRow(out, Positions, texts);
    }
    if (!plat::runOut(this, [&] { ExportNotification(esExportDone, -1); })) return;
    if (const qsizetype at = gridtext::FirstNotInAnsi(out); at >= 0) throw EExGridError(gridtext::NotInAnsiMessage(out, at));
    writeFile(FileName, plat::toWindows1252(out));
}

void TExStringGrid::LoadFromFixed(const QString& FileName, std::vector<int>& Positions, bool DoTrim, int MaxRows) {
    if (!plat::fileExists(FileName)) throw EExGridError(QStringLiteral("File ") + FileName + QStringLiteral(" not found"));
    if (Positions.size() < 2)
        throw EExGridError(QStringLiteral("Fixed width needs a start position for each field and an end position"));
    const std::optional<QByteArray> bytes = plat::readFile(FileName);
    if (!bytes) throw EExGridError(QStringLiteral("File ") + FileName + QStringLiteral(" not found"));
    std::sort(Positions.begin(), Positions.end());
    const gridfixed::TFixedRead read = gridfixed::ReadFixed(plat::decodeText(*bytes), Positions, DoTrim, MaxRows);
    const int64_t colCount = int64_t(FixedCols()) + read.Fields;
    const int64_t c0 = SaveStartCol(), startRow = SaveStartRow();
    const int64_t rowCount = std::max<int64_t>(RowCount(), startRow + read.Rows());
    if (!gridlimits::colCountOk(colCount) || !gridlimits::colCountOk(c0 + read.Fields) ||
        !gridlimits::rowCountOk(rowCount))
        throw EExGridError(QStringLiteral("Fixed-width data exceed the grid's limits"));
    {
        UpdateBlock block(*this);
        // A lower count ends the edit of a column or row it cuts, whose handlers may free the grid.
        if (!changeColCount(int(colCount)) || !changeRowCount(int(rowCount))) return;
        for (int64_t r = 0; r < read.Rows(); ++r)
            for (int k = 0; k < read.Fields; ++k) {
                // Display columns (real ones with SaveHiddenCells), as the save wrote them.
                const int d = int(c0 + k), row = int(startRow + r);
                if (d < (FSaveHiddenCells ? TotalColCount() : ColCount()) && row < RowCount() &&
                    !SetLoadCellText(FSaveHiddenCells ? d : RealColIndex(d), row,
                                     read.Cells[size_t(r * read.Fields + k)]))
                    return;  // a load-cell handler freed the grid
            }
    }
    // The change notices' handlers may free the grid: then there is no load to report.
    if (!plat::runOut(this, [&] { CellsChanged({0, 0, ColCount(), RowCount()}); })) return;
    CellsLoaded();
}

// ---------------------------------------------------------------- XML

void TExStringGrid::SaveToXML(const QString& FileName, const QString& ListDescr, const QString& RecordDescr,
                              const QStringList* FieldDescr, bool ExportEmptyCells) {
    const std::optional<gridxml::TXmlEncoding> encoding = gridxml::EncodingOf(FXMLEncoding);
    if (!encoding) throw EExGridError(QStringLiteral("XML encoding not supported: ") + FXMLEncoding);
    const int hidden = FSaveHiddenCells ? NumHiddenColumns() : 0;
    const int startCol = SaveStartCol(), endCol = SaveEndCol() + hidden;
    const int startRow = SaveStartRow(), endRow = SaveEndRow();
    // Every name is checked before the file is made.
    QStringList names;
    for (int c = startCol; c <= endCol; ++c) {
        const int i = c - startCol;
        names << (FieldDescr && i < FieldDescr->size() ? FieldDescr->at(i) : QStringLiteral("FIELD%1").arg(i));
    }
    for (const QString& n : QStringList{ListDescr, RecordDescr} + names) {
        if (!gridxml::IsXmlName(n)) throw EExGridError(QStringLiteral("Not an XML element name: ") + n);
        // A prefix names a namespace the document never declares: readers that know namespaces
        // refuse the document.
        if (n.contains(u':')) throw EExGridError(QStringLiteral("XML element name with an undeclared prefix: ") + n);
        if (!gridxml::InEncoding(n, *encoding))
            throw EExGridError(QStringLiteral("XML element name %1 cannot be written in %2").arg(n, FXMLEncoding));
    }
    // Written in pieces as it is made (see exportCsv); a file that cannot be made is reported at the end.
    plat::AtomicFileWriter file(FileName);
    gridxml::TXmlWriter w(FXMLEncoding, *encoding, ListDescr, names, std::max(0, endRow - startRow + 1),
                          [&file](const char* Bytes, qsizetype Size) { file.write(Bytes, Size); });
    // The progress handler is only called as the rows go by; should the report's making ever
    // reach the program, the run stops here once the grid is gone.
    const plat::TWatch standing(this);
    gridtext::TProgress progress = fileProgress();
    if (!standing.alive()) return;
    // The progress hook is the program's code too: a hook that frees the grid ends the save.
    if (!plat::runOut(standing, [&] { ExportNotification(esExportStart, startRow); })) return;
    QString text;
    for (int r = startRow; r <= endRow; ++r) {
        if (!plat::runOut(standing, [&] { ExportNotification(esExportNewRow, r); })) return;
        w.BeginRecord(RecordDescr);
        for (int c = startCol; c <= endCol; ++c) {
            const int real = FSaveHiddenCells ? c : RealColIndex(c);
            if (!IsBaseCell(real, r)) continue;  // covered by a merged block
            // A save-cell handler that frees the grid ends the save: the file is not made.
            if (!GetSaveCellText(real, r, text)) return;
            if (text.isEmpty() && !ExportEmptyCells) continue;
            if (text.isEmpty() && FQuoteEmptyCells)
                w.Cell(c - startCol, QStringLiteral("\"\""), true);
            else if (const qsizetype lost = w.Cell(c - startCol, text); lost >= 0)
                // XML 1.0 has no way to hold it: the save stops rather than leave it out unseen.
                throw EExGridError(QStringLiteral("Cell %1,%2 holds a character XML cannot hold (U+%3)")
                                       .arg(real)
                                       .arg(r)
                                       .arg(QString::number(text.at(lost).unicode(), 16).toUpper().rightJustified(4, u'0')));
        }
        w.EndRecord(RecordDescr);
        // A progress handler that frees the grid ends the save: the file is not made.
        if (!progress.Step(r - startRow, endRow - startRow)) return;
    }
    if (!plat::runOut(standing, [&] { ExportNotification(esExportDone, -1); })) return;
    w.Finish();
    if (!file.commit()) throw EExGridError(QStringLiteral("Cannot Create file ") + FileName);
}

void TExStringGrid::LoadFromXML(const QString& FileName, bool LevelToRow, bool LoadFieldDescr) {
    if (!plat::fileExists(FileName)) throw plat::Error(QStringLiteral("XML file not found"));
    const std::optional<QByteArray> bytes = plat::readFile(FileName);
    if (!bytes) throw plat::Error(QStringLiteral("XML file not found"));
    gridxml::TXmlReadOptions o;
    o.ColBase = SaveStartCol();
    o.RowBase = LoadFieldDescr || !(FSaveFixedCells || FSaveFixedRows) ? FixedRows() : 0;
    o.LevelToRow = LevelToRow;
    o.LoadFieldDescr = LoadFieldDescr;
    o.HeaderNames = FSaveFixedCells || FSaveFixedRows;
    o.QuoteEmptyCells = FQuoteEmptyCells;
    o.DocumentBytes = bytes->size();
    // The record's fields are display columns (real ones with SaveHiddenCells), as the save wrote them.
    const auto realOf = [this](int32_t Col) {
        return FSaveHiddenCells ? (Col < TotalColCount() ? Col : -1) : Col < ColCount() ? RealColIndex(Col) : -1;
    };
    // The header cell is read as shown, through the display handlers, which may free the grid: the
    // read asks nothing more of it then, and the load ends once the read is done.
    const plat::TWatch alive(this);
    o.HeaderEmpty = [this, realOf, &alive](int32_t Col) {
        if (!alive.alive()) return false;
        const int real = realOf(Col);
        if (real < 0 || RowCount() == 0) return true;
        QString text;
        if (!readCell(real, 0, text)) return false;
        return text.isEmpty();
    };
    // A plain document, the usual export, is walked in its compact form; any other goes the general
    // way, which also refuses one that is not well-formed with the parser's code and line.
    // Both hold the texts the cells point to until they are stored.
    plat::XmlCompactDocument compact;
    plat::XmlDocument doc;
    gridxml::TXmlRead read;
    if (compact.load(*bytes)) {
        read = gridxml::ReadRecords(compact, o);
    } else {
        if (!doc.loadBytes(*bytes))
            throw plat::Error(
                QStringLiteral("XMLDOM Parsing error %1 on line %2").arg(doc.errorCode()).arg(doc.errorLine()));
        read = gridxml::ReadRecords(doc.root().node(), o);
    }
    if (!alive.alive()) return;
    if (read.OverLimits) throw EExGridError(QStringLiteral("XML data exceed the grid's limits"));
    {
        UpdateBlock block(*this);
        // Grown to hold every cell, then cut to the largest column and row written.
        int cols = ColCount(), rows = RowCount();
        for (const gridxml::TXmlCell& cell : read.Cells) {
            cols = std::max(cols, cell.Col + 1);
            rows = std::max(rows, cell.Row + 1);
        }
        // A new count may scroll the grid, whose handlers may free it.
        if (!changeColCount(cols) || !changeRowCount(rows)) return;
        // Without a load-cell handler the counts stay as set above.
        const bool handler = bool(OnLoadCell);
        int rowsNow = RowCount();
        const size_t n = read.Cells.size();
        std::vector<char16_t> ascii;  // an ASCII text widened, for the direct write
        for (size_t i = 0; i < n; ++i) {
            gridxml::TXmlCell& cell = read.Cells[i];
            if (handler) rowsNow = RowCount();
            const int real = realOf(cell.Col);
            if (real < 0 || cell.Row >= rowsNow) continue;
            // Without a handler an ASCII text goes into its cell without a string of its own.
            if (!handler && cell.Utf8 && asciiWidened(ascii, cell.Utf8, cell.Utf8Size)) {
                plat::TStringGrid::SetCellChars(real, cell.Row, QStringView(ascii.data(), qsizetype(ascii.size())));
                continue;
            }
            if (!SetLoadCellText(real, cell.Row, cell.TakeText())) return;  // a load-cell handler freed the grid
        }
        // A lower count ends the edit of a column or row it cuts, whose handlers may free the grid.
        if (!changeColCount(read.ColCount) || !changeRowCount(read.RowCount)) return;
    }
    CellsLoaded();
}
