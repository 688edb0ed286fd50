#pragma once
// The grid's own line-oriented text format, as plain code over bytes: the writer builds the lines,
// the readers check a whole input and return what the grid is to apply, so a refused input never
// changes the grid.
//
// Lines are "C,R" (the counts), "cw c,w" (a column width) and "c,r,text" (a cell; the text runs to
// the end of the line and may hold commas). A cell's line breaks travel in its one-line form
// (EncodeCellBreaks). Two dialects:
//   file    UTF-16 LE with a byte-order mark or Windows-1252, lines split at CR LF, CR or LF;
//           numbers read leniently (leading blanks, a sign, digits up to the first other
//           character, an empty field 0).
//   stream  UTF-16 LE units without a mark, each line ended by CR and one more unit (its LF);
//           numbers read strictly; reading stops before the first line without a column and a row
//           field, so other data may follow the grid's in the same stream.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <vector>

namespace gridtext {

// The index of the first character of Text the ANSI code page (Windows-1252) lacks, -1 when it
// holds them all: an ANSI save refuses such a text rather than write "?" in its place.
qsizetype FirstNotInAnsi(QStringView Text);
// The error an ANSI save raises for it.
QString NotInAnsiMessage(QStringView Text, qsizetype At);

// Builds the lines, each ended by CR LF.
class TTextWriter {
public:
    // With ByteOrderMark the text starts with U+FEFF, for a UTF-16 file.
    explicit TTextWriter(bool ByteOrderMark = false);
    void Reserve(qsizetype Chars) { FText.reserve(Chars); }
    void Counts(int ColCount, int RowCount);
    void Width(int Col, int Width);
    // Nothing for an empty text.
    void Cell(int Col, int Row, const QString& Text);
    const QString& Text() const { return FText; }
    // Forgets the lines built so far (after they were written out), keeping the room they took.
    void Clear() { FText.resize(0); }
    // The UTF-16 LE units: the stream dialect, or a Unicode file when the writer began with the
    // mark. On a little-endian machine the bytes are the writer's own, valid while it lives unchanged.
    QByteArray Utf16Bytes() const;
    // An ANSI file: Windows-1252, "?" for what it lacks (a mark the writer began with is left out).
    QByteArray AnsiBytes() const;

private:
    // Units more at the end of the text, returned to be written; done() cuts it where writing ended.
    char16_t* room(qsizetype Units);
    void done(const char16_t* End);
    QString FText;
};

struct TTextWidth {
    int32_t Col, Width;
};
struct TTextCell {
    int32_t Col, Row;
    QString Text;  // decoded: line breaks back, only the first line without MultiLine
};

// What the reader needs of the grid: the offsets the counts are read against, the counts that stay
// when the input sets none, and whether cells keep all their lines.
struct TTextLoadOptions {
    int32_t ColOffset = 0, RowOffset = 0;
    // Columns and rows past the counted ones (the grid's right fixed columns and footer rows, which
    // a file without the fixed cells leaves out of its counts).
    int32_t ColTail = 0, RowTail = 0;
    int32_t CurColCount = 0, CurRowCount = 0;
    bool MultiLine = false;
};

// What the grid applies: the counts (offsets added), the widths and cells inside them, in input order.
struct TTextLoad {
    bool HasCounts = false;
    int32_t ColCount = 0, RowCount = 0;
    std::vector<TTextWidth> Widths;
    std::vector<TTextCell> Cells;
};

enum class TTextFailure : uint8_t {
    None,
    NoData,      // no lines, counts that leave no column or row, negative counts
    OverLimits,  // counts beyond the load limits
    Conversion,  // stream dialect: a field that is not a whole number (Bad holds it)
};

struct TFileReadResult {
    TTextFailure Failure = TTextFailure::None;
    TTextLoad Load;
};
TFileReadResult ReadTextFile(QByteArrayView Bytes, const TTextLoadOptions& Options);

struct TStreamReadResult {
    TTextFailure Failure = TTextFailure::None;
    QString Bad;
    TTextLoad Load;
    // Bytes of the grid text from the first byte given: the reader's stream goes on from there.
    qsizetype Consumed = 0;
};
// The counts are relative to the offsets, cells too (the save range's start).
TStreamReadResult ReadTextStream(QByteArrayView Bytes, const TTextLoadOptions& Options);

// The lenient number of the file dialect; saturates far beyond the load limits instead of wrapping.
int64_t LenientNumber(QStringView Text);

// Progress in whole percent, told only when the rounded value (halves to even) changes. The report
// says whether the loop may go on: false when whoever was told freed what the loop works on.
class TProgress {
public:
    explicit TProgress(std::function<bool(int16_t)> Report) : FReport(std::move(Report)) {}
    bool Active() const { return bool(FReport); }
    // Done of Total steps (Total 0 counts as 1); false when the loop must stop at once.
    [[nodiscard]] bool Step(int64_t Done, int64_t Total);

private:
    std::function<bool(int16_t)> FReport;
    int FLast = -1;
};

}  // namespace gridtext
