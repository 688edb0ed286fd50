#pragma once
// The grid's clipboard text: cells separated by TAB, rows ended by CR LF, a cell with a line break,
// a TAB or a leading quote quoted with its line breaks as LF and its quotes doubled, so that
// spreadsheets and CSV readers in TAB mode read the block as the grid's texts; the paste side
// splits such a text (or one whose lines end in LF or CR alone, as other programs write it) back
// into lines and fields and undoes the quoting. The smart fill's series (dates, times, numbers) live here too.
// Plain code over strings: no widget, no grid.
#include "controls/ExUtil.h"
#include "platform/FormatSettings.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace gridclip {

// The form a cell text takes in the clipboard text. A text with a CR, an LF or a TAB, or one that
// starts with a double quote, is quoted: each CR LF (and a lone CR) becomes one LF and each double
// quote is doubled; with ExcelFormat a text of more than one line is packed instead (CR LF as #11,
// quotes doubled, quoted). Other texts stay as they are.
QString CopyField(const QString& Text, bool ExcelFormat, bool MultiLine);

// Writes the text of a rectangle row by row into one piece planned ahead: the caller counts what
// the cells hold as they are stored, before reading any text, and tells each field's planned
// length as it writes it; a field that turns out longer than planned makes room (rarely; the
// room then grows by half again). A rectangle of one row has no line end.
class TTextWriter {
public:
    TTextWriter(size_t Cols, bool MultiRow, qsizetype Rows, qsizetype PlannedChars);
    // The next cell of the row; Planned is what the plan counted for it.
    void Cell(QStringView Field, qsizetype Planned);
    void EndRow();
    QString Take();

private:
    QString FText;
    QChar* FOut;              // the next character
    qsizetype FRemaining;     // planned characters not yet written, line ends and TABs included
    size_t FCol = 0;
    bool FMultiRow;
    // Room for the next Chars characters (always, whatever the plan said).
    void room(qsizetype Chars);
};

// Asks for memory a pass will read soon, so that the misses of texts ahead overlap.
inline void PrefetchText(const QString& Text) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(Text.constData());
#else
    (void)Text;
#endif
}

// Whether a stored text is its own clipboard field: no line break or TAB and no leading quote
// (quoted), no tag (kept or stripped by setting) and no wide or rich-text lead-in (decoded). Reads the text once, four
// characters at a time and without a branch per character: letters and digits alternate too often
// for a branch to be guessed.
inline bool IsPlainField(const QString& Text) {
    const qsizetype n = Text.size();
    if (n == 0) return true;
    const char16_t* p = reinterpret_cast<const char16_t*>(Text.constData());
    if (p[0] == u'|' || p[0] == u'{' || p[0] == u'"') return false;
    if (n < 4) {
        for (qsizetype i = 0; i < n; ++i)
            if (p[i] == u'\n' || p[i] == u'\r' || p[i] == u'<' || p[i] == u'\t') return false;
        return true;
    }
    constexpr uint64_t kOnes = 0x0001000100010001u, kHigh = 0x8000800080008000u;
    // Non-zero when one of the four characters is zero (which one it tells not).
    const auto hasZero = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    uint64_t hit = 0;
    const auto four = [&](qsizetype i) {
        uint64_t v;
        std::memcpy(&v, p + i, sizeof v);
        hit |= hasZero(v ^ (kOnes * u'\n')) | hasZero(v ^ (kOnes * u'\r')) | hasZero(v ^ (kOnes * u'<')) |
               hasZero(v ^ (kOnes * u'\t'));
    };
    // Leaving at the first hit also keeps the loop in plain registers: vector code here would pay
    // for the wide registers' state that string copies leave behind.
    for (qsizetype i = 0; i + 4 <= n; i += 4) {
        four(i);
        if (hit) return false;
    }
    four(n - 4);  // the last four, overlapping the ones before
    return hit == 0;
}

// A pasted field as the cell keeps it: a quoted field (one that starts with a double quote and ends
// with the closing one) loses its quotes and its doubled quotes; #11 becomes CR LF, and a line
// break inside the quotes becomes CR LF in a multi-line grid.
QString PasteField(QStringView Field, bool MultiLine);

// The lines of a pasted text, split at CR LF, CR or LF outside quoted fields (a field is quoted when
// it starts with a double quote and its closing quote, the end of an odd run of quotes, is followed
// by a TAB, a line break or the text's end; else it is read as it stands). A text that ends with a
// line end has an empty last line, the remainder, which writes no cell but is counted.
struct TPasteLines {
    std::vector<QStringView> Lines;
    bool EndsWithRemainder = false;  // the last entry of Lines is that empty remainder
};
TPasteLines SplitPasteLines(QStringView Text);
// The fields of one line, split at TAB outside quoted fields.
void SplitFields(QStringView Line, std::vector<QStringView>& Fields);

// ---- smart fill series ----
enum class TSeriesKind { Date, Time, Float, Integer, Repeat };
// What two neighbouring values make: dates or times (a value with two date separators or a time
// separator), else floats (either holds the decimal separator), else integers, else a repeat.
TSeriesKind ClassifySeries(const QString& First, const QString& Second, const plat::FormatSettings& Settings);

// A series of dates, times or numbers from its first two values. Next gives the current value's
// text and steps; it fails (the fill ends) once a value cannot be read or written.
class TSeries {
public:
    // None when a value does not parse or the kind is Repeat.
    static std::optional<TSeries> Make(const QString& First, const QString& Second, const QString& FloatFormat,
                                       const plat::FormatSettings& Settings);
    bool Next(QString& Text);
    TSeriesKind Kind() const { return FKind; }

private:
    TSeriesKind FKind = TSeriesKind::Repeat;
    double FCur = 0, FDelta = 0;
    int64_t FIntCur = 0;
    // Wider than a value: the step between the two ends of the range is itself out of it.
    __int128 FIntDelta = 0;
    int16_t FYears = 0, FMonths = 0, FDays = 0;
    QString FFormat;
};

}  // namespace gridclip
