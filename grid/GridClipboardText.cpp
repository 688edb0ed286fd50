#include "grid/GridClipboardText.h"

#include "controls/DateTimeUtil.h"
#include "platform/Format.h"

#include <algorithm>
#include <cmath>

namespace gridclip {

namespace {

constexpr QChar kCR = u'\r';
constexpr QChar kLF = u'\n';
constexpr QChar kVT = QChar(11);
constexpr QChar kQuote = u'"';

}  // namespace

QString CopyField(const QString& Text, bool ExcelFormat, bool MultiLine) {
    const bool hasCR = Text.contains(kCR);
    if (!hasCR && !Text.contains(kLF)) return Text;
    if (ExcelFormat && (MultiLine ? CountTextLines(Text, true) > 1 : true)) {
        QString packed = Text;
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
    const bool hasLF = Field.contains(kLF), hasVT = Field.contains(kVT);
    if (!hasLF && !hasVT) return Field.toString();
    QStringView inner = Field;
    const bool quoted = inner.size() >= 2 && inner.front() == kQuote && inner.back() == kQuote;
    if (quoted) inner = inner.mid(1, inner.size() - 2);
    QString out;
    out.reserve(inner.size() + 8);
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner[i];
        if (quoted && c == kQuote && i + 1 < inner.size() && inner[i + 1] == kQuote) {
            out += kQuote;
            ++i;
        } else if (c == kVT || (c == kLF && MultiLine)) {
            out += QLatin1StringView("\r\n");
        } else {
            out += c;
        }
    }
    return out;
}

TPasteLines SplitPasteLines(QStringView Text) {
    TPasteLines out;
    qsizetype start = 0;
    while (start <= Text.size()) {
        const qsizetype cr = Text.indexOf(kCR, start);
        if (cr < 0) {
            if (start < Text.size()) out.Lines.push_back(Text.mid(start));
            break;
        }
        out.Lines.push_back(Text.mid(start, cr - start));
        start = cr + 1;
        if (start < Text.size() && Text[start] == kLF) ++start;
        if (start == Text.size()) {
            out.Lines.push_back(QStringView());
            out.EndsWithRemainder = true;
            break;
        }
    }
    return out;
}

void SplitFields(QStringView Line, std::vector<QStringView>& Fields) {
    Fields.clear();
    qsizetype start = 0;
    for (;;) {
        const qsizetype tab = Line.indexOf(u'\t', start);
        if (tab < 0) {
            Fields.push_back(Line.mid(start));
            return;
        }
        Fields.push_back(Line.mid(start, tab - start));
        start = tab + 1;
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
        s.FIntDelta = *readInt(Second) - s.FIntCur;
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
            if (__builtin_add_overflow(FIntCur, FIntDelta, &FIntCur)) FKind = TSeriesKind::Repeat;
            return true;
        case TSeriesKind::Repeat: return false;
        }
    } catch (const plat::Error&) {
        // A format that takes no number or a date beyond the calendar ends the series.
    }
    return false;
}

}  // namespace gridclip
