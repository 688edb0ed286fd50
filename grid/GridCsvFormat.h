#pragma once
// Delimited text (CSV) as plain code over texts: the field writer and the reader that splits a
// whole text into rows of fields before the grid changes.
//
// Writing: quotes are doubled; a field is wrapped in quotes when it holds a quote and not the
// delimiter, or when it holds the delimiter, a line break (CR or LF) or a blank at either end.
// A CR LF inside a field travels as #11 (or "~" in the Java form), other breaks stay inside the
// quotes. An empty field is "" (QuoteEmptyCells) or "^" (Java form).
// Reading: lines end at CR LF, CR or LF. Unquoted leading blanks are dropped while two characters
// of the line remain. A quoted field ends at the end of an odd run of quotes; one not closed on its
// line takes the following lines with their breaks. Only at the end of the text does a field that
// was never closed fall back to: empty when a delimiter follows on its line (the text up to it is
// dropped), else the rest of its line without the opening quote. A line that ends with the
// delimiter leaves the cell after it untouched.
#include "platform/LargeAllocator.h"

#include <QChar>
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <vector>

namespace gridcsv {

// The delimiters the reader tries when none is set, in the order ties are decided.
inline constexpr std::array<char16_t, 10> kCandidates = {u',', u';', u'#', u'\t', u'|', u'@', u'*', u'-', u'+', u'&'};

// The delimiter of a text, from its first two lines: only delimiters outside quoted fields count
// (each line read as the reader reads it with that candidate, so a quoted field may take the lines
// after it). Among the candidates that give both lines the same number of fields (a one-line text:
// that occur in it) the comma, which the grid writes, else the earliest; when none does, the one
// most frequent in either line; NUL when no candidate occurs at all. A one-column file of dates or
// signed numbers may thus be split at "-" or "+", and a ";" or TAB file whose first two lines hold
// as many unquoted commas as delimiters is read at the commas; setting the delimiter avoids the guess.
QChar GuessDelimiter(QStringView Text);

struct TCsvWriteOptions {
    QChar Delimiter = u',';
    bool QuoteEmptyCells = true;
    bool AlwaysQuotes = false;
    bool JavaCSV = false;
    bool OemConvert = false;
};

// Appends one field as written (without the delimiter before it).
void AppendField(QString& Out, const QString& Text, const TCsvWriteOptions& Options);

struct TCsvReadOptions {
    QChar Delimiter = QChar(0);  // NUL: guessed from the first two lines
    bool JavaCSV = false;
    bool OemConvert = false;  // the text is taken from the OEM code page first
    bool LoadFirstRow = true;
    int64_t MaxRows = 0;  // 0 or less: every line
};

// A field as it lies in the read text; Text() makes its cell text. Sixteen bytes: a large file has
// millions of them, all fresh memory.
struct TCsvField {
    TCsvField() = default;
    TCsvField(qsizetype AStart, qsizetype ALength, bool AQuoted)
        : Start(uint64_t(AStart)), Quoted(AQuoted), Length(ALength) {}
    uint64_t Start : 63 = 0;
    uint64_t Quoted : 1 = 0;  // doubled quotes inside become single
    qsizetype Length = 0;
};
static_assert(sizeof(TCsvField) == 16);

// How the bytes of a file read without decoding them whole are decoded field by field: 8-bit as
// the code page (Windows-1252, whose upper half is Latin-1), or UTF-8.
enum class TByteText { Windows1252, Utf8 };

struct TCsvRead {
    QString Text;  // the text the fields point into
    // Or, read from bytes (ReadCsvBytes): the bytes they point into and how a field is decoded.
    QByteArray Bytes;
    bool FromBytes = false;
    TByteText Encoding = TByteText::Windows1252;
    QChar Delimiter;  // the delimiter used (NUL: none, every line one field)
    // Arrays of one entry per field and row: a large file's go on huge pages.
    plat::RowVector<TCsvField> Fields;
    plat::RowVector<qsizetype> RowEnds;  // per row read: the index after its last field
    qsizetype MaxFields = 0;  // the most fields of a row
    bool JavaCSV = false;
    bool HasBreakMarks = false;  // the text holds #11 (or "~" or "^" in the Java form)
    // The characters the field searches passed over (the guess's not counted): each about once,
    // whatever the line ends and the quoting, so reading grows with the text alone.
    qsizetype Scanned = 0;

    qsizetype Rows() const { return qsizetype(RowEnds.size()); }
    qsizetype RowStart(qsizetype Row) const { return Row == 0 ? 0 : RowEnds[size_t(Row - 1)]; }
    QString FieldText(qsizetype Index) const;
    // The field as it lies in the text; when Verbatim, that is its cell text (no doubled quote and
    // no break mark to undo), so the characters can go into a cell without FieldText's copy.
    // Read from bytes: decoded into Buffer, which keeps its room from field to field.
    QStringView FieldChars(qsizetype Index, QString& Buffer) const {
        if (FromBytes) return DecodeField(Index, Buffer);
        const TCsvField& f = Fields[size_t(Index)];
        return QStringView(Text).sliced(qsizetype(f.Start), f.Length);
    }
    bool Verbatim(qsizetype Index) const;
    // The text of the field's bytes as they lie (read from bytes only).
    QStringView DecodeField(qsizetype Index, QString& Buffer) const;
};

// Splits the text (already decoded) into rows of fields. An empty text has no line: the caller
// tells "File is empty".
TCsvRead ReadCsv(QString Text, const TCsvReadOptions& Options);

// The same over a file's bytes without a byte-order mark, decoded field by field: the whole text
// is never made (a large file's would be twice its size in fresh memory). Only where ReadsBytes:
// the OEM form needs the whole text, and a delimiter outside ASCII may be a byte of a UTF-8
// sequence or a code-page character.
bool ReadsBytes(const TCsvReadOptions& Options);
TCsvRead ReadCsvBytes(QByteArray Bytes, TByteText Encoding, const TCsvReadOptions& Options);

}  // namespace gridcsv
