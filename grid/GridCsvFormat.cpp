#include "grid/GridCsvFormat.h"

#include "controls/ExUtil.h"
#include "platform/Files.h"

#include <QByteArrayView>
#include <string_view>

namespace gridcsv {

namespace {

constexpr char16_t kQuote = u'"';
constexpr char16_t kVT = 11;

// The reader runs over UTF-16 text or over a file's bytes (8-bit or UTF-8): every character it
// looks for is ASCII, and in UTF-8 no byte of a longer sequence is.
template <class C>
using TView = std::basic_string_view<C>;

TView<char16_t> viewOf(QStringView T) { return {T.utf16(), size_t(T.size())}; }

const std::array<char16_t, 32>& windows1252High();

// The end of the line that starts at From (the index of its CR or LF, or the text's end).
template <class C>
qsizetype lineEnd(TView<C> T, qsizetype From) {
    const C* s = T.data();
    const qsizetype n = qsizetype(T.size());
    while (From < n && s[From] != C('\r') && s[From] != C('\n')) ++From;
    return From;
}

// The start of the next line after a line that ends at End.
template <class C>
qsizetype nextLine(TView<C> T, qsizetype End) {
    const qsizetype n = qsizetype(T.size());
    if (End >= n) return End;
    return End + (T[size_t(End)] == C('\r') && End + 1 < n && T[size_t(End + 1)] == C('\n') ? 2 : 1);
}

// The closing quote of a quoted field whose opening quote lies before From: the end of the first
// odd run of quotes, or a run that reaches the end of the text; -1 when the field is never closed.
// Fields are looked at in the order of the text, so the run found last is kept: a later field that
// starts before it finds the same run without searching again. Without that, a text whose quoted
// fields are closed far away (or never) would be searched to the end once per field.
template <class C>
class TClosingQuotes {
public:
    TClosingQuotes(TView<C> T, qsizetype& Scanned) : FText(T), FScanned(Scanned) {}
    qsizetype Find(qsizetype From) {
        const C* s = FText.data();
        const qsizetype n = qsizetype(FText.size());
        // A run that From cuts is measured from From.
        qsizetype k = From;
        if (k < n && s[k] == kQuote) {
            qsizetype e = k;
            while (e < n && s[e] == kQuote) ++e;
            if (e == n || (e - k) % 2 == 1) return e - 1;
            k = e;
        }
        // Every run from k on is whole: the one found for an earlier field serves while it lies ahead.
        if (FSearched && k >= FFrom && k <= FRunStart) return FClose;
        FSearched = true;
        FFrom = k;
        for (;;) {
            while (k < n && s[k] != kQuote) ++k;
            if (k == n) {
                FScanned += n - FFrom;
                FRunStart = n;
                return FClose = -1;
            }
            qsizetype e = k;
            while (e < n && s[e] == kQuote) ++e;
            if (e == n || (e - k) % 2 == 1) {
                FScanned += e - FFrom;
                FRunStart = k;
                return FClose = e - 1;
            }
            k = e;
        }
    }

private:
    TView<C> FText;
    qsizetype& FScanned;
    bool FSearched = false;
    qsizetype FFrom = 0, FRunStart = 0, FClose = -1;
};

// Reads the fields of the line at Pos, handing each to Add (start, length, quoted); returns the
// index of the line's break (or the text's end). Without a delimiter (NUL) the line is one field.
// Scanned grows by the characters the searches passed over.
template <class C, class TAdd>
qsizetype readLine(TView<C> T, qsizetype Pos, C D, TClosingQuotes<C>& Quotes, qsizetype& Scanned, TAdd&& Add) {
    const C* s = T.data();
    const qsizetype n = qsizetype(T.size());
    const bool hasDelim = D != 0;
    // The first delimiter, CR or LF from K on (the text's end when none).
    const auto stop = [&](qsizetype K) {
        const qsizetype from = K;
        if (hasDelim)
            while (K < n && s[K] != D && s[K] != u'\r' && s[K] != u'\n') ++K;
        else
            while (K < n && s[K] != u'\r' && s[K] != u'\n') ++K;
        Scanned += K - from;
        return K;
    };
    qsizetype pos = Pos;
    while (pos < n && s[pos] != u'\r' && s[pos] != u'\n') {
        // Leading blanks go while two characters of the line remain.
        while (s[pos] == u' ' && pos + 1 < n && s[pos + 1] != u'\r' && s[pos + 1] != u'\n') ++pos;
        if (s[pos] == kQuote) {
            const qsizetype close = Quotes.Find(pos + 1);
            if (close >= 0) {
                Add(pos + 1, close - pos - 1, true);
                // The closing quote may lie on a later line; the row goes on there, and what lies
                // between the closing quote and the next delimiter is dropped.
                const qsizetype k = stop(close + 1);
                pos = k < n && hasDelim && s[k] == D ? k + 1 : k;
                continue;
            }
            // Never closed: the field ends on its own line.
            const qsizetype k = stop(pos + 1);
            if (k < n && hasDelim && s[k] == D) {
                Add(pos + 1, 0, true);
                pos = k + 1;
                continue;
            }
            qsizetype last = k;
            if (last > pos + 1 && s[last - 1] == kQuote) --last;
            Add(pos + 1, last - pos - 1, true);
            pos = k;
            continue;
        }
        // An unquoted field runs to the delimiter or the line's end; fields are short, so a
        // plain loop beats a library search per field.
        const qsizetype k = stop(pos);
        Add(pos, k - pos, false);
        pos = k;
        if (k < n && hasDelim && s[k] == D) ++pos;
    }
    return pos;
}

// Each line break (CR LF, CR or LF) becomes one "~", and a "~" of the text "^~" (LineBreaksToTilde).
QString breaksToTilde(const QString& Text) {
    QString out = Text;
    out.replace(QLatin1StringView("\r\n"), QLatin1StringView("\r"));
    out.replace(u'\n', u'\r');
    LineBreaksToTilde(out);
    return out;
}

template <class C>
QChar guessDelimiter(TView<C> Text) {
    // Per candidate: the delimiters outside quoted fields in each of the first two lines, read as
    // the reader would read them with that delimiter (a quoted field may take the following lines).
    struct TCounts {
        qsizetype First = 0, Second = 0;
        bool TwoLines = false;  // read with this candidate, the text holds a second line
    };
    std::array<TCounts, kCandidates.size()> counts{};
    const qsizetype n = qsizetype(Text.size());
    // Where a quoted field closes does not depend on the delimiter: one search serves every candidate.
    qsizetype scanned = 0;
    TClosingQuotes<C> quotes(Text, scanned);
    for (size_t i = 0; i < kCandidates.size(); ++i) {
        const C d = C(kCandidates[i]);
        qsizetype fields = 0;
        const auto count = [&fields](qsizetype, qsizetype, bool) { ++fields; };
        const qsizetype end1 = readLine(Text, 0, d, quotes, scanned, count);
        counts[i].First = std::max<qsizetype>(0, fields - 1);
        const qsizetype start2 = nextLine(Text, end1);
        if (start2 >= n) continue;
        counts[i].TwoLines = true;
        fields = 0;
        readLine(Text, start2, d, quotes, scanned, count);
        counts[i].Second = std::max<qsizetype>(0, fields - 1);
    }
    // A candidate that gives both lines the same number of fields (read with it, the text is one
    // line: that occurs at all): the comma, which the grid itself writes, else the earliest. Dates,
    // signed numbers and mail addresses hold the later candidates in equal numbers on every line.
    // Whether there is a second line depends on the candidate: a quoted field that goes on over a
    // line break is one only where a delimiter stands before its quote.
    size_t equal = kCandidates.size();
    for (size_t i = kCandidates.size(); i-- > 0;)
        if (counts[i].First > 0 && (!counts[i].TwoLines || counts[i].Second == counts[i].First)) equal = i;
    if (equal < kCandidates.size()) return QChar(kCandidates[equal]);
    // Else the most in either line.
    qsizetype bestAny = 0;
    QChar any;
    for (size_t i = 0; i < kCandidates.size(); ++i)
        if (const qsizetype m = std::max(counts[i].First, counts[i].Second); m > bestAny) {
            bestAny = m;
            any = QChar(kCandidates[i]);
        }
    return any;
}

}  // namespace

QChar GuessDelimiter(QStringView Text) { return guessDelimiter(viewOf(Text)); }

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
    const bool multiLine = f.contains(u'\r') || f.contains(u'\n') || (O.JavaCSV && f.contains(u'~'));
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
    QString t;
    if (FromBytes)
        DecodeField(Index, t);
    else
        t = QStringView(Text).sliced(qsizetype(f.Start), f.Length).toString();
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
    if (!f.Quoted) return true;
    if (FromBytes) return !QByteArrayView(Bytes).sliced(qsizetype(f.Start), f.Length).contains('"');
    return !QStringView(Text).sliced(qsizetype(f.Start), f.Length).contains(kQuote);
}

QStringView TCsvRead::DecodeField(qsizetype Index, QString& Buffer) const {
    const TCsvField& f = Fields[size_t(Index)];
    const qsizetype n = f.Length;
    const auto* b = reinterpret_cast<const unsigned char*>(Bytes.constData()) + f.Start;
    if (Encoding == TByteText::Utf8) {
        unsigned char any = 0;
        for (qsizetype i = 0; i < n; ++i) any |= b[i];
        if (any >= 0x80) {
            Buffer = QString::fromUtf8(reinterpret_cast<const char*>(b), n);
            return Buffer;
        }
    }
    // Resizing keeps the buffer's room: the fields of a load share one.
    Buffer.resize(n);
    char16_t* o = reinterpret_cast<char16_t*>(Buffer.data());
    const std::array<char16_t, 32>& high = windows1252High();
    for (qsizetype i = 0; i < n; ++i) o[i] = (b[i] & 0xE0) == 0x80 ? high[b[i] - 0x80] : char16_t(b[i]);
    return Buffer;
}

namespace {

// Splits T into R's fields and rows (R's text or bytes hold T).
template <class C>
void readInto(TCsvRead& r, TView<C> t, const TCsvReadOptions& O) {
    const C* s = t.data();
    const qsizetype n = qsizetype(t.size());
    if (n == 0) return;
    r.Delimiter = O.Delimiter;
    if (r.Delimiter.isNull()) r.Delimiter = guessDelimiter(t);
    const bool hasDelim = !r.Delimiter.isNull();
    const C d = C(r.Delimiter.unicode());
    // One look over the whole text counts the fields to make room for and spares each field its
    // own search for the break marks. Room for every field at once: growing a large list step by
    // step frees large blocks, and each such free makes the allocator sweep its small ones.
    {
        const C m1 = O.JavaCSV ? C('~') : C(kVT), m2 = O.JavaCSV ? C('^') : C(kVT);
        qsizetype lfs = 0, crs = 0, delims = 0;
        unsigned marks = 0;
        // In blocks with narrow counters, so the compiler can vectorise the loop.
        for (qsizetype from = 0; from < n; from += 1 << 16) {
            const qsizetype to = std::min(n, from + (1 << 16));
            uint32_t b = 0, cr = 0, e = 0, m = 0;
            for (qsizetype i = from; i < to; ++i) {
                const C c = s[i];
                b += c == C('\n');
                cr += c == C('\r');
                e += c == d;
                m |= uint32_t(c == m1) | uint32_t(c == m2);
            }
            lfs += b;
            crs += cr;
            delims += e;
            marks |= m;
        }
        r.HasBreakMarks = marks != 0;
        // Lines end in CR LF, LF or CR: the more common of the two is about the count of lines.
        const qsizetype breaks = std::max(lfs, crs);
        r.Fields.reserve(size_t((hasDelim ? delims : 0) + breaks + 1));
        r.RowEnds.reserve(size_t(O.MaxRows > 0 ? std::min<qsizetype>(breaks + 1, O.MaxRows) : breaks + 1));
    }

    qsizetype pos = 0;
    if (!O.LoadFirstRow) pos = nextLine(t, lineEnd(t, 0));
    TClosingQuotes<C> quotes(t, r.Scanned);
    auto addField = [&r](qsizetype Start, qsizetype Length, bool Quoted) {
        r.Fields.push_back(TCsvField(Start, Length, Quoted));
    };
    while (pos < n && (O.MaxRows <= 0 || r.Rows() < O.MaxRows)) {
        const qsizetype rowStart = qsizetype(r.Fields.size());
        pos = readLine(t, pos, hasDelim ? d : C(0), quotes, r.Scanned, addField);
        r.RowEnds.push_back(qsizetype(r.Fields.size()));
        r.MaxFields = std::max(r.MaxFields, qsizetype(r.Fields.size()) - rowStart);
        pos = nextLine(t, pos);
    }
}

// Bytes 0x80..0x9F of the code page, as plat::fromWindows1252 reads them.
const std::array<char16_t, 32>& windows1252High() {
    static const std::array<char16_t, 32> high = [] {
        QByteArray b;
        for (int i = 0x80; i < 0xA0; ++i) b.append(char(i));
        const QString t = plat::fromWindows1252(b);
        std::array<char16_t, 32> h{};
        for (int i = 0; i < 32; ++i) h[size_t(i)] = t[i].unicode();
        return h;
    }();
    return high;
}

}  // namespace

TCsvRead ReadCsv(QString Text, const TCsvReadOptions& O) {
    TCsvRead r;
    r.JavaCSV = O.JavaCSV;
    if (O.OemConvert) OemToString(Text);
    r.Text = std::move(Text);
    readInto(r, viewOf(r.Text), O);
    return r;
}

bool ReadsBytes(const TCsvReadOptions& O) { return !O.OemConvert && O.Delimiter.unicode() < 0x80; }

TCsvRead ReadCsvBytes(QByteArray Bytes, TByteText Encoding, const TCsvReadOptions& O) {
    TCsvRead r;
    r.JavaCSV = O.JavaCSV;
    r.FromBytes = true;
    r.Encoding = Encoding;
    r.Bytes = std::move(Bytes);
    readInto(r, TView<char>(r.Bytes.constData(), size_t(r.Bytes.size())), O);
    return r;
}

}  // namespace gridcsv
