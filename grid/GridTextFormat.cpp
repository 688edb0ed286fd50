/*
 * Writes a grid's counts, column widths and cells as comma-separated lines and parses such lines
 * back into a plain load structure. The writer gathers everything in one string: each line takes
 * worst-case room at the end, fills it through a raw pointer and cuts off the unused rest. Counts
 * go first, because both readers take line one as counts and test later widths and cells against
 * them. Entries outside the counts are dropped, while a refusal returns an empty load. The file
 * reader walks all lines through a callback; the stream reader keeps a position so it can stop
 * early and report how much it used.
 */
#include "grid/GridTextFormat.h"

#include "controls/ExUtil.h"
#include "grid/GridLoadLimits.h"
#include "platform/Files.h"
#include "platform/IntConv.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>

namespace gridtext {

namespace {

constexpr char16_t kCR = u'\r', kLF = u'\n', kComma = u',';
constexpr QChar kBreakMark = QChar(8);  // the one-line form's LF: only texts with it are decoded

QString decodeCell(QStringView Text, bool MultiLine) {
    QString text = Text.toString();
    // A tab alone does not make a text encoded: "a", tab, "b" without the mark keeps its tab. The
    // writer therefore has to put a mark into every plain form it builds, even when the cell had
    // only CRs. MultiLine has no effect on a text without the mark.
    return text.contains(kBreakMark) ? DecodeCellBreaks(text, MultiLine) : text;
}

// The line starts with "cw": a width line.
bool isWidthLine(QStringView Line) { return Line.size() >= 2 && Line[0] == u'c' && Line[1] == u'w'; }

}  // namespace

// ---------------------------------------------------------------- writer

namespace {

// The decimal digits of Value at p; returns the end.
char16_t* putNumber(char16_t* p, int64_t Value) {
    char16_t buf[24];
    int n = 0;
    // Negating in unsigned arithmetic also covers the smallest int64, whose positive value does
    // not fit int64.
    uint64_t v = Value < 0 ? uint64_t(0) - uint64_t(Value) : uint64_t(Value);
    // Digits come out lowest first, so they are collected here and copied backwards. The test at
    // the end lets 0 still produce one digit.
    do {
        buf[n++] = char16_t(u'0' + v % 10);
        v /= 10;
    } while (v);
    if (Value < 0) *p++ = u'-';
    while (n) *p++ = buf[--n];
    return p;
}

// The longest value takes 20 characters, which leaves one to spare. The room requests below rely
// on this bound, since putNumber checks no limit.
constexpr qsizetype kNumberRoom = 21;  // the longest int64 with its sign

}  // namespace

// Each line is written straight into the text's own room: no temporary strings, and the cell's text
// is read once (a copy of it would write its reference count, and a second scan read it again).
char16_t* TTextWriter::room(qsizetype Units) {
    // The returned pointer holds only until FText changes again, because a later call may move the
    // buffer. Callers ask for the most a line can need, write forward from the pointer and then
    // call done(), or the unwritten units would stay in the text.
    const qsizetype at = FText.size();
    // At least doubling the capacity keeps the cost of many short lines linear instead of moving
    // the whole text for each one.
    if (FText.capacity() - at < Units) FText.reserve(std::max(at + Units, FText.capacity() * 2));
    FText.resize(at + Units);
    return reinterpret_cast<char16_t*>(FText.data()) + at;
}

// End must point into the room handed out last; everything before it is kept. Passing the start of
// a line takes the whole line back, which Cell uses when it changes to the escaped form.
void TTextWriter::done(const char16_t* End) {
    FText.truncate(End - reinterpret_cast<const char16_t*>(FText.constData()));
}

void TTextWriter::Counts(int ColCount, int RowCount) {
    // Two numbers plus the comma, CR and LF.
    char16_t* p = room(2 * kNumberRoom + 3);
    p = putNumber(p, ColCount);
    *p++ = kComma;
    p = putNumber(p, RowCount);
    *p++ = kCR;
    *p++ = kLF;
    done(p);
}

void TTextWriter::Width(int Col, int Width) {
    // The 6 covers "cw ", the comma, CR and LF. Column 2 at 80 pixels gives "cw 2,80".
    char16_t* p = room(2 * kNumberRoom + 6);
    *p++ = u'c';
    *p++ = u'w';
    *p++ = u' ';
    p = putNumber(p, Col);
    *p++ = kComma;
    p = putNumber(p, Width);
    *p++ = kCR;
    *p++ = kLF;
    done(p);
}

void TTextWriter::Cell(int Col, int Row, const QString& Text) {
    if (Text.isEmpty()) return;
    const qsizetype n = Text.size();
    // The 6 covers two commas, CR, LF and the two units of the closing mark that a text with CRs
    // alone gets. The replacements below are one unit for one, so n units are enough for the plain
    // form.
    char16_t* p = room(2 * kNumberRoom + 6 + n);
    char16_t* const lineStart = p;
    p = putNumber(p, Col);
    *p++ = kComma;
    p = putNumber(p, Row);
    *p++ = kComma;
    // The one-line form of the cell's breaks (EncodeCellBreaks): a text with a CR or an LF has them,
    // and a NUL, replaced; any other text goes as it is.
    const char16_t* t = reinterpret_cast<const char16_t*>(Text.constData());
    // One pass both copies the text and classifies it, so a cell without breaks or special
    // characters is finished after this loop.
    bool breaks = false, lf = false, marks = false, escaped = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = t[i];
        p[i] = c;
        breaks |= c == kCR || c == kLF;
        marks |= c == u'\t' || c == 1;
        escaped |= c == 8 || (c >= 0x80 && c <= 0x9F);
    }
    // Tab, 1 and 8 stand for CR, NUL and LF in the plain form, so a text that already holds them
    // can be ambiguous. In "a", tab, "b", LF, "c" the cell's own tab would look like a CR. Tab and
    // 1 matter only beside a break, since otherwise nothing is replaced.
    if (escaped || (breaks && marks)) {
        // A text the plain form would not give back (CellNeedsEscapedForm): its escaped form, which
        // is longer, in place of what was copied.
        const QString form = EncodeCellBreaks(Text);
        // The half-built line has to go first, because room() appends at the current end. It may
        // also move the buffer, so p is taken anew and lineStart must not be used afterwards.
        done(lineStart);
        p = room(2 * kNumberRoom + 6 + form.size());
        p = putNumber(p, Col);
        *p++ = kComma;
        p = putNumber(p, Row);
        *p++ = kComma;
        std::copy_n(reinterpret_cast<const char16_t*>(form.constData()), form.size(), p);
        p += form.size();
        *p++ = kCR;
        *p++ = kLF;
        done(p);
        return;
    }
    // "a", CR, LF, "b" becomes "a", tab, 8, "b". No raw CR or LF may remain, or the readers would
    // end the line inside the cell.
    if (breaks)
        for (qsizetype i = 0; i < n; ++i) {
            char16_t& c = p[i];
            if (c == kCR) {
                c = u'\t';
            } else if (c == kLF) {
                c = 8;
                lf = true;
            } else if (c == 0) {
                c = 1;
            }
        }
    p += n;
    // "a", CR, "b" becomes "a", tab, "b", 8, 0. Without the added 8 the reader would find no mark
    // and leave the tab undecoded.
    if (breaks && !lf) {  // CRs alone: the form's closing mark
        *p++ = 8;
        *p++ = 0;
    }
    *p++ = kCR;
    *p++ = kLF;
    done(p);
}

qsizetype FirstNotInAnsi(QStringView Text) {
    // Built once on first use from the same conversion table the ANSI paths use, so this check
    // cannot disagree with it.
    static const std::array<char16_t, 32> high = [] {
        QByteArray b;
        for (int i = 0x80; i < 0xA0; ++i) b.append(char(i));
        const QString s = plat::fromWindows1252(b);
        std::array<char16_t, 32> t{};
        for (int i = 0; i < 32 && i < s.size(); ++i) t[size_t(i)] = s[i].unicode();
        return t;
    }();
    const char16_t* t = Text.utf16();
    // The index counts UTF-16 units. A character above U+FFFF is reported at its high surrogate,
    // which is where NotInAnsiMessage expects to find the pair.
    for (qsizetype i = 0, n = Text.size(); i < n; ++i) {
        const char16_t c = t[i];
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) continue;
        // The code page's own characters at 0x80..0x9F.
        if (std::find(high.begin(), high.end(), c) == high.end()) return i;
    }
    return -1;
}

// At must be a valid index into Text, so the -1 of FirstNotInAnsi may not be passed on. A
// surrogate pair is named as one character, and short codes are padded to four digits: 0x3B1 shows
// as U+03B1.
QString NotInAnsiMessage(QStringView Text, qsizetype At) {
    const char32_t code = Text[At].isHighSurrogate() && At + 1 < Text.size() && Text[At + 1].isLowSurrogate()
                              ? QChar::surrogateToUcs4(Text[At], Text[At + 1])
                              : char32_t(Text[At].unicode());
    return QStringLiteral("The ANSI code page cannot hold the character U+%1: save in Unicode")
        .arg(QString::number(uint(code), 16).toUpper().rightJustified(4, u'0'));
}

TTextWriter::TTextWriter(bool ByteOrderMark) {
    if (ByteOrderMark) FText.append(QChar(0xFEFF));
}

QByteArray TTextWriter::AnsiBytes() const {
    // The mark has no Windows-1252 byte and would otherwise be converted like any other character.
    const QStringView text = FText.startsWith(QChar(0xFEFF)) ? QStringView(FText).sliced(1) : QStringView(FText);
    return plat::toWindows1252(text.toString());
}

QByteArray TTextWriter::Utf16Bytes() const {
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN)
        return QByteArray::fromRawData(reinterpret_cast<const char*>(FText.utf16()), FText.size() * 2);
    QByteArray out(FText.size() * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(FText.utf16(), FText.size(), out.data());
    return out;
}

// ---------------------------------------------------------------- numbers

int64_t LenientNumber(QStringView Text) {
    // Far above each limit the readers test, yet small enough that v * 10 plus a digit, and later
    // the sum with the grid's offsets, stay within int64.
    constexpr int64_t kSaturate = int64_t(1) << 40;
    qsizetype i = 0;
    while (i < Text.size() && (Text[i] == u' ' || Text[i] == u'\t')) ++i;
    bool negative = false;
    if (i < Text.size() && (Text[i] == u'-' || Text[i] == u'+')) negative = Text[i++] == u'-';
    int64_t v = 0;
    // Stops at the first other character without an error: " -12x" gives -12, while "x" and an
    // empty field give 0.
    for (; i < Text.size() && Text[i] >= u'0' && Text[i] <= u'9'; ++i)
        v = std::min(kSaturate, v * 10 + (Text[i].unicode() - u'0'));
    return negative ? -v : v;
}

// ---------------------------------------------------------------- file dialect

namespace {

// Calls Line for every line: CR LF, CR and LF each end one; a last line without an end counts.
template <typename F>
void forEachLine(QStringView Text, F&& Line) {
    const char16_t* p = Text.utf16();
    const qsizetype n = Text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c != kCR && c != kLF) continue;
        Line(Text.sliced(start, i - start));
        // Steps over the LF of a CR LF pair so it does not end a second, empty line. "a", CR, LF,
        // LF, "b" yields "a", an empty line and "b".
        if (c == kCR && i + 1 < n && p[i + 1] == kLF) ++i;
        start = i + 1;
    }
    if (start < n) Line(Text.sliced(start));
}

bool cellInside(int64_t Col, int64_t Row, const TTextLoad& L) {
    return Col >= 0 && Col < L.ColCount && Row >= 0 && Row < L.RowCount;
}

}  // namespace

namespace {

// UTF-16 LE bytes as text: read in place when the machine is little-endian and the bytes lie on a
// unit boundary, else converted into Storage.
QStringView utf16Text(QByteArrayView Bytes, QString& Storage) {
    // An odd last byte is left out. The view returned points into Bytes or into Storage, so both
    // must outlive it.
    const qsizetype units = Bytes.size() / 2;
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN)
        if (reinterpret_cast<quintptr>(Bytes.data()) % alignof(char16_t) == 0)
            return QStringView(reinterpret_cast<const char16_t*>(Bytes.data()), units);
    if (units == 0) return {};
    Storage = QString(units, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(Bytes.data(), units, Storage.data());
    return Storage;
}

}  // namespace

TFileReadResult ReadTextFile(QByteArrayView Bytes, const TTextLoadOptions& Options) {
    TFileReadResult result;
    TTextLoad& load = result.Load;
    // The Unicode files this grid writes are read in place; the others as their mark or the ANSI
    // code page says.
    QString decoded;
    const bool utf16 = Bytes.size() >= 2 && uchar(Bytes[0]) == 0xFF && uchar(Bytes[1]) == 0xFE;
    // The view may point into decoded or straight into Bytes, so decoded is declared outside and
    // lives as long as the parsing.
    const QStringView text = utf16 ? utf16Text(Bytes.sliced(2), decoded)
                                   : QStringView(decoded = plat::decodeText(Bytes.toByteArray()));
    // The grid's present counts hold unless the first line sets others; an empty first line keeps
    // them, and cells are then tested against them.
    load.ColCount = Options.CurColCount;
    load.RowCount = Options.CurRowCount;
    bool first = true;
    forEachLine(text, [&](QStringView line) {
        // forEachLine has no way to stop, so the lines after a refusal are passed over here.
        if (result.Failure != TTextFailure::None) return;
        if (first) {
            first = false;
            if (line.isEmpty()) return;
            const qsizetype comma = line.indexOf(kComma);
            const int64_t c = LenientNumber(comma < 0 ? line : line.first(comma));
            const int64_t r = comma < 0 ? 0 : LenientNumber(line.sliced(comma + 1));
            // With an offset of 1, a tail of 1 and "3,5" in the file, the grid gets 5 columns. The
            // sum is 64-bit, so a saturated count reaches the limit test unwrapped.
            const int64_t cols = Options.ColOffset + c + Options.ColTail, rows = Options.RowOffset + r + Options.RowTail;
            if (c < 0 || r < 0 || cols < 1 || rows < 1)
                result.Failure = TTextFailure::NoData;
            else if (!gridlimits::colCountOk(cols) || !gridlimits::rowCountOk(rows))
                result.Failure = TTextFailure::OverLimits;
            else {
                load.HasCounts = true;
                load.ColCount = int32_t(cols);
                load.RowCount = int32_t(rows);
            }
            return;
        }
        const qsizetype comma = line.indexOf(kComma);
        if (comma < 0) return;
        if (isWidthLine(line)) {
            // Skips "cw " but never goes past the comma: "cw 2,80" gives the field "2", and
            // "cw,80" gives an empty field, read as column 0.
            const int64_t c = LenientNumber(line.sliced(std::min<qsizetype>(3, comma), comma - std::min<qsizetype>(3, comma)));
            const int64_t w = LenientNumber(line.sliced(comma + 1));
            if (c >= 0 && c < load.ColCount && gridlimits::sizeOk(w)) load.Widths.push_back({int32_t(c), int32_t(w)});
            return;
        }
        const qsizetype comma2 = line.indexOf(kComma, comma + 1);
        if (comma2 < 0) return;
        const int64_t c = LenientNumber(line.first(comma));
        // For "2,5,a,b" the commas at 1 and 3 bound the row, and the text after the second is
        // "a,b".
        const int64_t r = LenientNumber(line.sliced(comma + 1, comma2 - comma - 1));
        // Column and row are taken as grid positions here, without adding the offsets; the stream
        // reader does add them.
        if (!cellInside(c, r, load)) return;
        load.Cells.push_back({int32_t(c), int32_t(r), decodeCell(line.sliced(comma2 + 1), Options.MultiLine)});
    });
    // first is still set only when the callback never ran, as for an empty input.
    if (first && result.Failure == TTextFailure::None) result.Failure = TTextFailure::NoData;  // no line at all
    if (load.ColCount < 1 || load.RowCount < 1) result.Failure = TTextFailure::NoData;
    if (result.Failure != TTextFailure::None) result.Load = {};
    return result;
}

// ---------------------------------------------------------------- stream dialect

TStreamReadResult ReadTextStream(QByteArrayView Bytes, const TTextLoadOptions& Options) {
    TStreamReadResult result;
    TTextLoad& load = result.Load;
    load.ColCount = Options.CurColCount;
    load.RowCount = Options.CurRowCount;
    const qsizetype units = Bytes.size() / 2;
    QString storage;
    const QStringView all = utf16Text(Bytes, storage);

    // Counted in UTF-16 units, not bytes, and turned into bytes only at the end.
    qsizetype pos = 0;
    // One line from pos: up to a CR, whose following unit is taken as its LF, or to the end.
    auto readLine = [&]() {
        const qsizetype cr = all.indexOf(QChar(kCR), pos);
        const QStringView line = cr < 0 ? all.sliced(pos) : all.sliced(pos, cr - pos);
        // The unit after the CR is skipped unseen. The bound covers a CR that is the last unit,
        // and each call moves forward by at least one unit, so the loop below ends.
        pos = cr < 0 ? units : std::min(units, cr + 2);
        return line;
    };
    // Leaves the offending field in Bad for the caller's message; fail() then clears the load but
    // keeps Bad.
    auto strict = [&](QStringView field, int32_t& out) {
        if (const auto v = plat::tryStrToInt(field)) {
            out = *v;
            return true;
        }
        result.Failure = TTextFailure::Conversion;
        result.Bad = field.toString();
        return false;
    };
    auto fail = [&](TTextFailure f) {
        result.Failure = f;
        result.Load = {};
        result.Consumed = 0;
        return result;
    };

    // An empty stream is no failure here, unlike an empty file: the current counts come back and
    // nothing is consumed.
    if (units == 0) return result;
    const QStringView head = readLine();
    if (!head.isEmpty()) {
        const qsizetype comma = head.indexOf(kComma);
        int32_t c = 0, r = 0;
        if (!strict(comma < 0 ? head : head.first(comma), c) || !strict(comma < 0 ? QStringView() : head.sliced(comma + 1), r))
            return fail(TTextFailure::Conversion);
        if (c < 0 || r < 0) return fail(TTextFailure::NoData);
        // A strict field can be as large as int32 allows, so the sum is widened before the limit
        // test.
        const int64_t cols = int64_t(Options.ColOffset) + c + Options.ColTail,
                      rows = int64_t(Options.RowOffset) + r + Options.RowTail;
        if (!gridlimits::colCountOk(cols) || !gridlimits::rowCountOk(rows)) return fail(TTextFailure::OverLimits);
        load.HasCounts = true;
        load.ColCount = int32_t(cols);
        load.RowCount = int32_t(rows);
    }
    while (pos < units) {
        const qsizetype lineStart = pos;
        const QStringView line = readLine();
        if (isWidthLine(line)) {
            // A line of just "cw" has two units, hence the bound on the cut.
            const QStringView rest = line.sliced(std::min<qsizetype>(3, line.size()));
            const qsizetype comma = rest.indexOf(kComma);
            int32_t c = 0, w = 0;
            if (!strict(comma < 0 ? rest : rest.first(comma), c) || !strict(comma < 0 ? QStringView() : rest.sliced(comma + 1), w))
                return fail(TTextFailure::Conversion);
            if (c >= 0 && c < load.ColCount && gridlimits::sizeOk(w)) load.Widths.push_back({c, w});
            continue;
        }
        const qsizetype comma = line.indexOf(kComma);
        const qsizetype comma2 = comma < 0 ? -1 : line.indexOf(kComma, comma + 1);
        // Fewer than two commas, or an empty column or row field, means the grid's part is over. A
        // line with both fields filled counts as a cell, so "a,b,c" is a conversion failure and
        // not an end.
        if (comma2 < 0 || comma == 0 || comma2 == comma + 1) {
            // Not grid text: the stream goes on from this line.
            pos = lineStart;
            break;
        }
        int32_t c = 0, r = 0;
        if (!strict(line.first(comma), c) || !strict(line.sliced(comma + 1, comma2 - comma - 1), r))
            return fail(TTextFailure::Conversion);
        // Saved cells count from the start of the saved range: with offsets of 1, "0,2,x" lands in
        // column 1, row 3. Cells outside the counts are skipped and reading goes on.
        const int64_t col = int64_t(c) + Options.ColOffset, row = int64_t(r) + Options.RowOffset;
        if (col < 0 || col >= load.ColCount || row < 0 || row >= load.RowCount) continue;
        load.Cells.push_back({int32_t(col), int32_t(row), decodeCell(line.sliced(comma2 + 1), Options.MultiLine)});
    }
    // After an early stop pos is back at the start of the foreign line, so its bytes are not
    // counted; nor is an odd last byte.
    result.Consumed = pos * 2;
    return result;
}

// ---------------------------------------------------------------- progress

bool TProgress::Step(int64_t Done, int64_t Total) {
    if (!FReport) return true;
    // In the default rounding mode 1 of 200 steps (0.5) gives 0 and 3 of 200 (1.5) gives 2. FLast
    // starts at -1, so the first 0 percent is reported too.
    const int p = int(std::nearbyint(double(Done) * 100.0 / double(std::max<int64_t>(1, Total))));
    if (p == FLast) return true;
    // Stored before the report runs, so no member is written after a callback that may have freed
    // things.
    FLast = p;
    return FReport(int16_t(p));
}

}  // namespace gridtext
