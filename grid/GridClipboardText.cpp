#include "grid/GridClipboardText.h"

#include "controls/DateTimeUtil.h"
#include "platform/Format.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gridclip {

namespace {

constexpr QChar kCR = u'\r';
constexpr QChar kLF = u'\n';
constexpr QChar kVT = QChar(11);
constexpr QChar kQuote = u'"';
constexpr QChar kTab = u'\t';

// Where a field that starts with a quote at Open is closed: at the end of the first odd run of
// quotes after it, when a TAB, a line break or the text's end follows; -1 when it is not a quoted
// field (read as it stands). The run found last is kept, as fields come in the order of the text:
// a later field that starts before it finds it without searching again, so no text is searched
// over and over.
class TQuotedFields {
public:
    explicit TQuotedFields(QStringView T) : FText(T) {}
    qsizetype Close(qsizetype Open) {
        const QChar* s = FText.data();
        const qsizetype n = FText.size();
        qsizetype k = Open + 1, close = -1;
        if (k < n && s[k] == kQuote) {
            // The run the opening quote is followed by, measured from there.
            qsizetype e = k;
            while (e < n && s[e] == kQuote) ++e;
            if ((e - k) % 2 == 1) close = e - 1;
            k = e;
        }
        if (close < 0) {
            if (!(FSearched && k >= FFrom && k <= FRunStart)) {
                FSearched = true;
                FFrom = k;
                FRunStart = n;
                FClose = -1;
                for (;;) {
                    while (k < n && s[k] != kQuote) ++k;
                    if (k == n) break;
                    qsizetype e = k;
                    while (e < n && s[e] == kQuote) ++e;
                    if ((e - k) % 2 == 1) {
                        FRunStart = k;
                        FClose = e - 1;
                        break;
                    }
                    k = e;
                }
            }
            close = FClose;
        }
        if (close < 0) return -1;
        const qsizetype after = close + 1;
        return after == n || s[after] == kTab || s[after] == kCR || s[after] == kLF ? close : -1;
    }

private:
    QStringView FText;
    bool FSearched = false;
    qsizetype FFrom = 0, FRunStart = 0, FClose = -1;
};

// The end of the field that starts at Start: its closing quote's next index when it is quoted,
// else the first TAB or line break (or the text's end).
qsizetype fieldEnd(QStringView T, qsizetype Start, TQuotedFields& Quotes) {
    if (Start < T.size() && T[Start] == kQuote)
        if (const qsizetype close = Quotes.Close(Start); close >= 0) return close + 1;
    const QChar* s = T.data();
    qsizetype k = Start;
    while (k < T.size() && s[k] != kTab && s[k] != kCR && s[k] != kLF) ++k;
    return k;
}

}  // namespace

QString CopyField(const QString& Text, bool ExcelFormat, bool MultiLine) {
    const bool hasCR = Text.contains(kCR);
    const bool breaks = hasCR || Text.contains(kLF);
    // A TAB would split the cell, and a leading quote would be read as the quoting of the field.
    if (!breaks && !Text.contains(kTab) && !Text.startsWith(kQuote)) return Text;
    if (breaks && ExcelFormat && (MultiLine ? CountTextLines(Text, true) > 1 : true)) {
        QString packed = DoubleQuoteChars(Text);
        PackMultiLineField(packed);
        return packed;
    }
    QString out;
    out.reserve(Text.size() + 4);
    out += kQuote;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (c == kCR) {
            out += kLF;
            if (i + 1 < Text.size() && Text[i + 1] == kLF) ++i;
        } else {
            if (c == kQuote) out += kQuote;
            out += c;
        }
    }
    out += kQuote;
    return out;
}

TTextWriter::TTextWriter(size_t Cols, bool MultiRow, qsizetype Rows, qsizetype PlannedChars)
    : FMultiRow(MultiRow) {
    FRemaining = PlannedChars + Rows * (qsizetype(Cols > 0 ? Cols - 1 : 0) + (MultiRow ? 2 : 0));
    FText = QString(FRemaining, Qt::Uninitialized);
    FOut = FText.data();
}

void TTextWriter::room(qsizetype Chars) {
    const qsizetype written = FOut - FText.constData();
    if (written + Chars <= FText.size()) return;
    // Beyond the plan: room for the rest of the plan too, and half again.
    const qsizetype need = written + Chars + std::max<qsizetype>(0, FRemaining);
    FText.resize(need + need / 2);
    FOut = FText.data() + written;
}

void TTextWriter::Cell(QStringView Field, qsizetype Planned) {
    const qsizetype tab = FCol++ > 0 ? 1 : 0;
    FRemaining -= tab + Planned;
    room(tab + Field.size());
    if (tab) *FOut++ = u'\t';
    std::copy_n(Field.data(), Field.size(), FOut);
    FOut += Field.size();
}

void TTextWriter::EndRow() {
    FCol = 0;
    if (FMultiRow) {
        FRemaining -= 2;
        room(2);
        *FOut++ = kCR;
        *FOut++ = kLF;
    }
}

QString TTextWriter::Take() {
    FText.resize(FOut - FText.constData());
    FOut = nullptr;
    return std::move(FText);
}

QString PasteField(QStringView Field, bool MultiLine) {
    TQuotedFields quotes(Field);
    const bool quoted = !Field.isEmpty() && Field.front() == kQuote && quotes.Close(0) == Field.size() - 1;
    const bool hasVT = Field.contains(kVT);
    if (!quoted && !hasVT) return Field.toString();
    const QStringView inner = quoted ? Field.sliced(1, Field.size() - 2) : Field;
    QString out;
    out.reserve(inner.size() + 8);
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner[i];
        if (quoted && c == kQuote && i + 1 < inner.size() && inner[i + 1] == kQuote) {
            out += kQuote;
            ++i;
        } else if (c == kVT) {
            out += QLatin1StringView("\r\n");
        } else if (MultiLine && (c == kLF || c == kCR)) {
            // Each line break of a quoted field (CR LF, CR or LF) is a CR LF of the cell.
            out += QLatin1StringView("\r\n");
            if (c == kCR && i + 1 < inner.size() && inner[i + 1] == kLF) ++i;
        } else {
            out += c;
        }
    }
    return out;
}

TPasteLines SplitPasteLines(QStringView Text) {
    TPasteLines out;
    const qsizetype n = Text.size();
    if (n == 0) return out;
    TQuotedFields quotes(Text);
    qsizetype start = 0, k = 0;
    for (;;) {
        k = fieldEnd(Text, k, quotes);
        if (k < n && Text[k] == kTab) {
            ++k;
            continue;
        }
        out.Lines.push_back(Text.sliced(start, k - start));
        if (k == n) return out;
        // A line break outside quotes: CR LF, CR or LF.
        k += Text[k] == kCR && k + 1 < n && Text[k + 1] == kLF ? 2 : 1;
        start = k;
        if (k == n) {
            out.Lines.push_back(QStringView());
            out.EndsWithRemainder = true;
            return out;
        }
    }
}

void SplitFields(QStringView Line, std::vector<QStringView>& Fields) {
    Fields.clear();
    TQuotedFields quotes(Line);
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = fieldEnd(Line, start, quotes);
        Fields.push_back(Line.sliced(start, end - start));
        if (end >= Line.size()) return;
        start = end + 1;  // past the TAB
    }
}

// ---------------------------------------------------------------- series

namespace {

bool isDateOrTime(const QString& Text, const plat::FormatSettings& Settings) {
    return HasDateSeparators(Text) || Text.contains(Settings.timeSeparator);
}

std::optional<int64_t> readInt(const QString& Text) {
    bool ok = false;
    const qlonglong v = Text.trimmed().toLongLong(&ok, 10);
    if (!ok || Text.trimmed() != Text) return std::nullopt;
    return v;
}

bool readDateTime(const QString& Text, TDateTime& Value) {
    return ParseLocaleDateTime(Text, Value) || TextToTime(Text, Value);
}

}  // namespace

TSeriesKind ClassifySeries(const QString& First, const QString& Second, const plat::FormatSettings& Settings) {
    if (isDateOrTime(First, Settings) && isDateOrTime(Second, Settings))
        return HasDateSeparators(First) ? TSeriesKind::Date : TSeriesKind::Time;
    if (First.contains(Settings.decimalSeparator) || Second.contains(Settings.decimalSeparator))
        return TSeriesKind::Float;
    if (readInt(First) && readInt(Second)) return TSeriesKind::Integer;
    return TSeriesKind::Repeat;
}

std::optional<TSeries> TSeries::Make(const QString& First, const QString& Second, const QString& FloatFormat,
                                     const plat::FormatSettings& Settings) {
    TSeries s;
    s.FKind = ClassifySeries(First, Second, Settings);
    s.FFormat = FloatFormat;
    switch (s.FKind) {
    case TSeriesKind::Repeat: return std::nullopt;
    case TSeriesKind::Date:
    case TSeriesKind::Time: {
        TDateTime a = 0, b = 0;
        if (!readDateTime(First, a) || !readDateTime(Second, b)) return std::nullopt;
        int ya = 0, ma = 0, da = 0, yb = 0, mb = 0, db = 0;
        if (DecodeDate(a, ya, ma, da) && DecodeDate(b, yb, mb, db)) {
            s.FYears = int16_t(yb - ya);
            s.FMonths = int16_t(mb - ma);
            s.FDays = int16_t(db - da);
        }
        s.FCur = a;
        s.FDelta = b - a;
        return s;
    }
    case TSeriesKind::Float: {
        const auto a = plat::textToFloat(First, Settings.decimalSeparator);
        const auto b = plat::textToFloat(Second, Settings.decimalSeparator);
        if (!a || !b) return std::nullopt;
        s.FCur = *a;
        s.FDelta = *b - *a;
        return s;
    }
    case TSeriesKind::Integer:
        s.FIntCur = *readInt(First);
        s.FIntDelta = __int128(*readInt(Second)) - s.FIntCur;
        return s;
    }
    return std::nullopt;
}

bool TSeries::Next(QString& Text) {
    try {
        switch (FKind) {
        case TSeriesKind::Date:
        case TSeriesKind::Time:
            if (!std::isfinite(FCur)) return false;
            Text = FKind == TSeriesKind::Date ? DateToText(FCur) : TimeToText(FCur);
            if (Text.isEmpty()) return false;
            // A time series steps by its difference; a date series by whole years, months or days.
            FCur = FKind == TSeriesKind::Date ? StepDate(FYears, FMonths, FDays, FCur, FDelta) : FCur + FDelta;
            return true;
        case TSeriesKind::Float:
            if (!std::isfinite(FCur)) return false;
            Text = plat::Format(FFormat, {FCur});
            FCur += FDelta;
            return true;
        case TSeriesKind::Integer:
            Text = QString::number(FIntCur);
            // A value beyond the integer range ends the series after this one.
            if (const __int128 next = FIntCur + FIntDelta;
                next < std::numeric_limits<int64_t>::min() || next > std::numeric_limits<int64_t>::max())
                FKind = TSeriesKind::Repeat;
            else
                FIntCur = int64_t(next);
            return true;
        case TSeriesKind::Repeat: return false;
        }
    } catch (const plat::Error&) {
        // A format that takes no number or a date beyond the calendar ends the series.
    }
    return false;
}

}  // namespace gridclip
