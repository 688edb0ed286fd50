#include "grid/GridCsvFormat.h"

#include "controls/ExUtil.h"

namespace gridcsv {

namespace {

constexpr char16_t kQuote = u'"';
constexpr char16_t kVT = 11;

bool isBreak(QChar C) { return C == u'\r' || C == u'\n'; }

// The end of the line that starts at From (the index of its CR or LF, or the text's end).
qsizetype lineEnd(QStringView T, qsizetype From) {
    const QStringView rest = T.sliced(From);
    const qsizetype lf = rest.indexOf(u'\n');
    const QStringView line = lf < 0 ? rest : rest.first(lf);
    const qsizetype cr = line.indexOf(u'\r');
    return From + (cr >= 0 ? cr : line.size());
}

// The start of the next line after a line that ends at End.
qsizetype nextLine(QStringView T, qsizetype End) {
    if (End >= T.size()) return End;
    return End + (T[End] == u'\r' && End + 1 < T.size() && T[End + 1] == u'\n' ? 2 : 1);
}

// The closing quote of a quoted field whose opening quote lies before From: the end of the first
// odd run of quotes, or a run that reaches the end of the text. -1 when the field is never closed.
qsizetype closingQuote(QStringView T, qsizetype From) {
    const qsizetype n = T.size();
    for (qsizetype k = From;;) {
        const qsizetype q = T.sliced(k).indexOf(kQuote);
        if (q < 0) return -1;
        qsizetype e = k + q;
        while (e < n && T[e] == kQuote) ++e;
        if (e == n || (e - (k + q)) % 2 == 1) return e - 1;
        k = e;
    }
}

// Each line break (CR LF, CR or LF) becomes one "~".
QString breaksToTilde(const QString& Text) {
    QString out;
    out.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (!isBreak(Text[i])) {
            out += Text[i];
            continue;
        }
        out += u'~';
        if (Text[i] == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n') ++i;
    }
    return out;
}

}  // namespace

QChar GuessDelimiter(QStringView Line1, QStringView Line2) {
    const QString a = Line1.toString(), b = Line2.toString();
    int bestClosing = 0, bestEqual = 0, bestAny = 0;
    QChar closing, equal, any;
    for (char16_t cand : kCandidates) {
        const QChar c(cand);
        const int c1 = CountClosingQuotes(c, a), c2 = CountClosingQuotes(c, b);
        if (c1 == c2 && c1 > bestClosing) {
            bestClosing = c1;
            closing = c;
        }
        const int n1 = CountChar(c, a), n2 = CountChar(c, b);
        if (n1 == n2 && n1 > bestEqual) {
            bestEqual = n1;
            equal = c;
        }
        if (std::max(n1, n2) > bestAny) {
            bestAny = std::max(n1, n2);
            any = c;
        }
    }
    if (bestClosing > 0) return closing;
    if (bestEqual > 0) return equal;
    return bestAny > 0 ? any : QChar(0);
}

void AppendField(QString& Out, const QString& Text, const TCsvWriteOptions& O) {
    const QChar d = O.Delimiter;
    // Most fields need nothing: one look decides, and they go in as they are.
    if (!O.AlwaysQuotes && !O.OemConvert && !Text.isEmpty() && Text.front() != u' ' && Text.back() != u' ') {
        const char16_t dd = d.unicode();
        bool plain = true;
        const char16_t* t = QStringView(Text).utf16();
        for (qsizetype i = 0, n = Text.size(); i < n; ++i)
            if (const char16_t c = t[i]; c == kQuote || c == dd || c == u'\r' || c == u'\n') {
                plain = false;
                break;
            }
        if (plain) {
            Out += Text;
            return;
        }
    }
    const bool hasQuote = Text.contains(kQuote);
    QString f = hasQuote ? DoubleQuoteChars(Text) : Text;
    if (O.OemConvert) StringToOem(f);
    bool quoted = false;
    if (O.AlwaysQuotes || (hasQuote && !f.contains(d))) {
        f = kQuote + f + kQuote;
        quoted = true;
    }
    if (f.isEmpty()) {
        if (O.JavaCSV)
            f = QStringLiteral("^");
        else if (O.QuoteEmptyCells)
            f = QStringLiteral("\"\"");
        Out += f;
        return;
    }
    const bool multiLine = f.contains(u'\r') || f.contains(u'\n');
    // Unquoted blanks at either end would be lost to this reader or to others.
    const bool blankEdge = !quoted && (f.front() == u' ' || f.back() == u' ');
    if (f.contains(d) || multiLine || blankEdge) {
        if (O.JavaCSV) {
            f = breaksToTilde(f);
            if (!quoted && (f.contains(d) || blankEdge)) f = kQuote + f + kQuote;
        } else if (quoted) {
            // Already in quotes: a CR LF travels as #11 like in any other field, so it comes back.
            f.replace(QLatin1StringView("\r\n"), QString(QChar(kVT)));
        } else {
            PackMultiLineField(f);
        }
    }
    Out += f;
}

QString TCsvRead::FieldText(qsizetype Index) const {
    const TCsvField& f = Fields[size_t(Index)];
    QString t = QStringView(Text).sliced(f.Start, f.Length).toString();
    if (f.Quoted && t.contains(kQuote)) t = CollapseDoubledChar(kQuote, t);
    if (!HasBreakMarks) return t;
    if (JavaCSV)
        TildeToLineBreaks(t);
    else
        UnpackMultiLineField(t);
    return t;
}

bool TCsvRead::Verbatim(qsizetype Index) const {
    if (HasBreakMarks) return false;
    const TCsvField& f = Fields[size_t(Index)];
    return !f.Quoted || !FieldChars(Index).contains(kQuote);
}

TCsvRead ReadCsv(QString Text, const TCsvReadOptions& O) {
    TCsvRead r;
    r.JavaCSV = O.JavaCSV;
    if (O.OemConvert) OemToString(Text);
    r.Text = std::move(Text);
    const QStringView t(r.Text);
    const char16_t* s = t.utf16();
    const qsizetype n = t.size();
    if (n == 0) return r;
    r.Delimiter = O.Delimiter;
    if (r.Delimiter.isNull()) {
        const qsizetype end1 = lineEnd(t, 0), start2 = nextLine(t, end1);
        const QStringView line2 = start2 < n ? t.sliced(start2, lineEnd(t, start2) - start2) : QStringView();
        r.Delimiter = GuessDelimiter(t.first(end1), line2);
    }
    const bool hasDelim = !r.Delimiter.isNull();
    const char16_t d = r.Delimiter.unicode();
    // One look over the whole text counts the fields to make room for and spares each field its
    // own search for the break marks. Room for every field at once: growing a large list step by
    // step frees large blocks, and each such free makes the allocator sweep its small ones.
    {
        const char16_t m1 = O.JavaCSV ? u'~' : kVT, m2 = O.JavaCSV ? u'^' : kVT;
        qsizetype breaks = 0, delims = 0;
        unsigned marks = 0;
        // In blocks with narrow counters, so the compiler can vectorise the loop.
        for (qsizetype from = 0; from < n; from += 1 << 16) {
            const qsizetype to = std::min(n, from + (1 << 16));
            uint32_t b = 0, e = 0, m = 0;
            for (qsizetype i = from; i < to; ++i) {
                const char16_t c = s[i];
                b += c == u'\n';
                e += c == d;
                m |= uint32_t(c == m1) | uint32_t(c == m2);
            }
            breaks += b;
            delims += e;
            marks |= m;
        }
        r.HasBreakMarks = marks != 0;
        r.Fields.reserve(size_t((hasDelim ? delims : 0) + breaks + 1));
    }

    qsizetype pos = 0;
    if (!O.LoadFirstRow) pos = nextLine(t, lineEnd(t, 0));
    auto addField = [&r](qsizetype Start, qsizetype Length, bool Quoted) {
        r.Fields.push_back({Start, Length, Quoted});
    };
    while (pos < n && (O.MaxRows <= 0 || r.Rows() < O.MaxRows)) {
        const qsizetype rowStart = qsizetype(r.Fields.size());
        // The fields of one line; pos ends on the line's break (or the text's end).
        while (pos < n && s[pos] != u'\r' && s[pos] != u'\n') {
            // Leading blanks go while two characters of the line remain.
            while (s[pos] == u' ' && pos + 1 < n && s[pos + 1] != u'\r' && s[pos + 1] != u'\n') ++pos;
            if (s[pos] == kQuote) {
                qsizetype end = lineEnd(t, pos);
                const qsizetype close = closingQuote(t, pos + 1);
                if (close >= 0) {
                    addField(pos + 1, close - pos - 1, true);
                    // The closing quote may lie on a later line; the row goes on there.
                    if (close >= end) end = lineEnd(t, close);
                    const qsizetype next = hasDelim ? t.sliced(close + 1, end - close - 1).indexOf(QChar(d)) : -1;
                    pos = next < 0 ? end : close + 2 + next;
                    continue;
                }
                // Never closed: the field ends on its own line.
                const qsizetype next = hasDelim ? t.sliced(pos + 1, end - pos - 1).indexOf(QChar(d)) : -1;
                if (next >= 0) {
                    addField(pos + 1, 0, true);
                    pos = pos + 2 + next;
                    continue;
                }
                qsizetype last = end;
                if (last > pos + 1 && s[last - 1] == kQuote) --last;
                addField(pos + 1, last - pos - 1, true);
                pos = end;
                continue;
            }
            // An unquoted field runs to the delimiter or the line's end; fields are short, so a
            // plain loop beats a library search per field.
            qsizetype k = pos;
            if (hasDelim)
                while (k < n && s[k] != d && s[k] != u'\r' && s[k] != u'\n') ++k;
            else
                while (k < n && s[k] != u'\r' && s[k] != u'\n') ++k;
            addField(pos, k - pos, false);
            pos = k;
            if (k < n && hasDelim && s[k] == d) ++pos;
        }
        r.RowEnds.push_back(qsizetype(r.Fields.size()));
        r.MaxFields = std::max(r.MaxFields, qsizetype(r.Fields.size()) - rowStart);
        pos = nextLine(t, pos);
    }
    return r;
}

}  // namespace gridcsv
