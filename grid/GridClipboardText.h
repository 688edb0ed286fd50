#pragma once
// The grid's clipboard text: cells separated by TAB, rows ended by CR LF, a multi-line cell quoted
// with its line breaks as LF and its quotes doubled, so that spreadsheets and CSV readers in TAB
// mode read the block as the grid's texts; the paste side splits such a text back into lines and
// fields and undoes the quoting. The smart fill's series (dates, times, numbers) live here too.
// Plain code over strings: no widget, no grid.
#include "controls/ExUtil.h"
#include "platform/FormatSettings.h"

#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

namespace gridclip {

// The form a cell text takes in the clipboard text. A text with a CR or LF is quoted: each CR LF
// (and a lone CR) becomes one LF and each double quote is doubled; with ExcelFormat a text of more
// than one line is packed instead (CR LF as #11, quoted). Other texts stay as they are.
QString CopyField(const QString& Text, bool ExcelFormat, bool MultiLine);

// Builds the text of a rectangle row by row. A rectangle of one row has no line end.
class TTextBuilder {
public:
    explicit TTextBuilder(bool MultiRow) : FMultiRow(MultiRow) {}
    void Reserve(qsizetype Chars) { FText.reserve(Chars); }
    // A cell; Last is the rectangle's last column (no TAB after it).
    void Cell(const QString& Field, bool Last) {
        FText += Field;
        if (!Last) FText += u'\t';
    }
    void EndRow() {
        if (FMultiRow) FText += QLatin1StringView("\r\n");
    }
    QString Take() { return std::move(FText); }

private:
    QString FText;
    bool FMultiRow;
};

// A pasted field as the cell keeps it: a field with an LF or #11 loses the quotes around it and
// its doubled quotes; #11 becomes CR LF, and LF becomes CR LF in a multi-line grid.
QString PasteField(QStringView Field, bool MultiLine);

// The lines of a pasted text, split at CR (an LF right after a CR belongs to the line end). A text
// that ends with a line end has an empty last line, the remainder, which writes no cell but is
// counted.
struct TPasteLines {
    std::vector<QStringView> Lines;
    bool EndsWithRemainder = false;  // the last entry of Lines is that empty remainder
};
TPasteLines SplitPasteLines(QStringView Text);
// The fields of one line, split at TAB.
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
    int64_t FIntCur = 0, FIntDelta = 0;
    int16_t FYears = 0, FMonths = 0, FDays = 0;
    QString FFormat;
};

}  // namespace gridclip
