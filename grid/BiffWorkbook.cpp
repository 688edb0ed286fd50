/*
 * Reads the cell values of a legacy binary workbook. Book::open keeps the stream and walks its
 * global records once, collecting the sheet list, the shared texts and a date flag per cell
 * format; readSheet then walks one sheet from its recorded offset and hands the values it finds to
 * a CellSink, using those tables. Records splits the stream into records, and Pieces reads one
 * record together with its CONTINUE records; both hold views into the stream and copy nothing. A
 * failed open leaves the Book empty, whereas a failed readSheet may already have given cells to
 * the sink.
 */
#include "grid/BiffWorkbook.h"

#include "grid/NumberFormats.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace biff {

namespace {

enum : uint16_t {
    kFormula = 0x0006,
    kEof = 0x000A,
    kDateMode = 0x0022,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kCodePage = 0x0042,
    kWindow1 = 0x003D,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kRString = 0x00D6,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRk = 0x027E,
    kFormat = 0x041E,
    kBof = 0x0809,
};

// Little-endian, with no bounds check: the caller must have checked the size. The casts to uint8_t
// keep a byte of 0x80 or more from being sign-extended into the high byte.
uint16_t u16(std::string_view s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }
uint32_t u32(std::string_view s, size_t at) { return uint32_t(u16(s, at)) | uint32_t(u16(s, at + 2)) << 16; }
double f64(std::string_view s, size_t at) {
    const uint64_t bits = uint64_t(u32(s, at)) | uint64_t(u32(s, at + 4)) << 32;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

bool fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

// The stream as records: a type, a length and the data.
struct Records {
    // `from` must not lie past the stream's end, or the unsigned subtraction in next() would wrap;
    // readSheet checks its offset first.
    Records(std::string_view stream, size_t from = 0) : s(stream), at(from) {}
    std::string_view s;
    size_t at = 0;
    bool cut = false;  // a record runs past the stream's end
    uint16_t type = 0;
    std::string_view data;
    // The next record; false at the end of the stream or when it is cut short.
    bool next() {
        if (s.size() - at < 4) {
            cut = at != s.size();
            return false;
        }
        type = u16(s, at);
        const uint16_t len = u16(s, at + 2);
        if (s.size() - at - 4 < len) {
            cut = true;
            return false;
        }
        data = s.substr(at + 4, len);
        at += 4 + size_t(len);
        return true;
    }
    // The CONTINUE records that follow the current one, taken.
    void continues(std::vector<std::string_view>& pieces) {
        // Looks ahead without moving, so a record of another type is left for next(). A CONTINUE
        // that is too long is left as well, and next() then reports the cut.
        while (s.size() - at >= 4 && u16(s, at) == kContinue) {
            const uint16_t len = u16(s, at + 2);
            if (s.size() - at - 4 < len) return;
            pieces.push_back(s.substr(at + 4, len));
            at += 4 + size_t(len);
        }
    }
};

// A record's data with its CONTINUE records, read across their seams. Within a text's characters
// each new piece starts with a byte telling whether they go on in one or two bytes each.
struct Pieces {
    std::vector<std::string_view> piece;
    // The reading position: byte `at` of piece `p`. At a seam it may rest on a piece's end until
    // the next read moves it on.
    size_t p = 0, at = 0;

    size_t left() const {
        if (p >= piece.size()) return 0;
        size_t n = 0;
        for (size_t i = p; i < piece.size(); ++i) n += piece[i].size();
        return n - at;
    }
    bool byte(uint8_t& v) {
        // A loop, not a single step, because a piece may be empty. No width byte is taken here;
        // that is for chars() alone.
        while (p < piece.size() && at == piece[p].size()) {
            ++p;
            at = 0;
        }
        if (p == piece.size()) return false;
        v = uint8_t(piece[p][at++]);
        return true;
    }
    bool u16(uint16_t& v) {
        uint8_t a, b;
        if (!byte(a) || !byte(b)) return false;
        v = uint16_t(a | b << 8);
        return true;
    }
    bool u32(uint32_t& v) {
        uint16_t a, b;
        if (!u16(a) || !u16(b)) return false;
        v = uint32_t(a) | uint32_t(b) << 16;
        return true;
    }
    bool skip(uint64_t n) {
        while (n > 0) {
            if (p == piece.size()) return false;
            const size_t take = size_t(std::min<uint64_t>(n, piece[p].size() - at));
            at += take;
            n -= take;
            if (at == piece[p].size() && n > 0) {
                ++p;
                at = 0;
            }
        }
        return true;
    }
    // `count` characters, one byte each (Latin-1) or two, the width restarting at every seam.
    bool chars(size_t count, bool wide, std::u16string& out) {
        while (count > 0) {
            if (p == piece.size()) return false;
            // The piece ran out with characters still due. With 5 one-byte characters to read and
            // 3 bytes left, the first pass takes 3; here the next piece's first byte, say 1, sets
            // `wide`, and the last 2 characters take 4 bytes.
            if (at == piece[p].size()) {
                if (++p == piece.size()) return false;
                at = 0;
                if (piece[p].empty()) continue;  // an empty record carries no width byte
                wide = (uint8_t(piece[p][at++]) & 1) != 0;
                continue;
            }
            const std::string_view d = piece[p];
            const size_t width = wide ? 2 : 1;
            const size_t n = std::min(count, (d.size() - at) / width);
            if (n == 0) return false;  // half a character before a seam
            if (wide)
                for (size_t i = 0; i < n; ++i) out.push_back(char16_t(biff::u16(d, at + 2 * i)));
            else
                for (size_t i = 0; i < n; ++i) out.push_back(char16_t(uint8_t(d[at + i])));
            at += n * width;
            count -= n;
        }
        return true;
    }
    // A text with a 16-bit (or 8-bit) count, its flags, and (in shared texts) the formatting runs
    // and phonetic data that follow it, skipped.
    bool text(std::u16string& out, bool shortCount = false) {
        uint16_t cch = 0;
        uint8_t flags = 0;
        if (shortCount) {
            uint8_t c;
            if (!byte(c)) return false;
            cch = c;
        } else if (!u16(cch)) {
            return false;
        }
        if (!byte(flags)) return false;
        uint16_t runs = 0;
        uint32_t ext = 0;
        // The run count and the extra size stand before the characters, but the data they measure
        // comes after: 2 runs and a size of 10 mean 8 + 10 bytes to skip. Skipping them puts the
        // position at the start of the next shared text.
        if ((flags & 8) && !u16(runs)) return false;
        if ((flags & 4) && !u32(ext)) return false;
        return chars(cch, (flags & 1) != 0, out) && skip(uint64_t(runs) * 4) && skip(ext);
    }
};

// A text of the older format: a count (one or two bytes), then that many bytes in the workbook's
// code page.
bool byteText(Pieces& p, std::string& out, bool shortCount) {
    uint16_t cch = 0;
    if (shortCount) {
        uint8_t c;
        if (!p.byte(c)) return false;
        cch = c;
    } else if (!p.u16(cch)) {
        return false;
    }
    out.clear();
    for (uint16_t i = 0; i < cch; ++i) {
        uint8_t b;
        if (!p.byte(b)) return false;
        out.push_back(char(b));
    }
    return true;
}

// A text in the workbook's own form: UTF-16 or Latin-1 with flags, or in the older format bytes in
// its code page.
bool readText(Pieces& p, std::u16string& out, bool shortCount, bool older, uint16_t codePage,
              const Book::Decoder& decode) {
    out.clear();
    if (!older) return p.text(out, shortCount);
    std::string bytes;
    if (!byteText(p, bytes, shortCount)) return false;
    if (decode) {
        out = decode(bytes, codePage);
    } else {
        // The cast keeps byte 0xE9 at U+00E9; a signed char would be widened to U+FFE9.
        for (const char c : bytes) out.push_back(char16_t(uint8_t(c)));
    }
    return true;
}

// Takes the CONTINUE records out of `r`, so its next() goes on after them. r.data still covers the
// first piece alone, which is why fixed fields read from it need their own size check.
Pieces withContinues(Records& r) {
    Pieces p;
    p.piece.push_back(r.data);
    r.continues(p.piece);
    return p;
}

}  // namespace

// Bit 1 tells an integer from the top 30 bits of a double, and bit 0 asks for a division by 100.
// So 4939, which is 1234 * 4 + 3, gives 1234 / 100 = 12.34, and 0x3FF00000 gives 1.0. The shift is
// made on a signed value so that negative integers keep their sign.
double rkValue(uint32_t rk) {
    double v;
    if (rk & 2) {
        v = double(int32_t(rk) >> 2);
    } else {
        const uint64_t bits = uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 1) ? v / 100 : v;
}

// `i` must be below sharedCount(), as sharedAt_ is indexed unchecked. The view points into
// sharedChars_ and dies with the next open().
std::u16string_view Book::shared(size_t i) const {
    return std::u16string_view(sharedChars_).substr(sharedAt_[i].first, sharedAt_[i].second);
}

bool Book::open(std::string stream, std::string* error, Decoder decode) {
    *this = {};
    stream_ = std::move(stream);
    decode_ = std::move(decode);
    if (readGlobals(error)) return true;
    *this = {};  // nothing of a workbook that does not read stays
    return false;
}

bool Book::readGlobals(std::string* error) {
    // Reads the members through `this`, so a text is decoded with the code page known at that
    // moment: a code page record affects the texts after it, not those before.
    auto readText = [this](Pieces& p, std::u16string& out, bool shortCount) {
        return biff::readText(p, out, shortCount, older_, codePage_, decode_);
    };
    Records r(stream_);
    if (!r.next() || r.type != kBof || r.data.size() < 4)
        return fail(error, "the workbook stream does not start with a workbook's first record");
    // The format of 1997 on, or the one before it (texts in a code page, no shared texts); still
    // older ones keep no sheet list.
    older_ = u16(r.data, 0) == 0x0500;
    if (u16(r.data, 0) != 0x0600 && !older_)
        return fail(error, "the workbook is saved in a format older than the one of 1995, which is not read");
    if (u16(r.data, 2) != 0x0005) return fail(error, "the workbook stream does not start with the workbook's records");

    // Filled during the walk and joined after it, so number formats and cell formats may come in
    // either order.
    std::map<uint16_t, bool> customDate;
    std::vector<uint16_t> xfFormat;
    bool window = false;
    for (;;) {
        if (!r.next()) return fail(error, "the workbook's records are cut short");
        if (r.type == kEof) break;
        const std::string_view d = r.data;
        switch (r.type) {
        case kFilePass: return fail(error, "the workbook is encrypted (protected by a password)");
        case kDateMode:
            if (d.size() >= 2) date1904_ = u16(d, 0) == 1;
            break;
        case kWindow1:
            if (!window && d.size() >= 12) active_ = u16(d, 10);
            window = true;
            break;
        case kBoundSheet: {
            if (d.size() < 8) return fail(error, "a sheet's entry in the workbook is cut short");
            SheetEntry e;
            e.offset = u32(d, 0);
            e.kind = uint8_t(d[5]);
            Pieces p = withContinues(r);
            if (!p.skip(6) || !readText(p, e.name, true)) return fail(error, "a sheet's name in the workbook is cut short");
            sheets_.push_back(std::move(e));
            break;
        }
        case kFormat: {
            if (d.size() < 2) return fail(error, "a number format in the workbook is cut short");
            Pieces p = withContinues(r);
            std::u16string code;
            // The older format counts a code's characters in one byte, the later one in two, so
            // older_ also serves as shortCount.
            if (!p.skip(2) || !readText(p, code, older_)) return fail(error, "a number format in the workbook is cut short");
            customDate[u16(d, 0)] = numfmt::dateCode(code);
            break;
        }
        case kXf:
            if (d.size() < 4) return fail(error, "a cell format in the workbook is cut short");
            // A cell names its format by position in this list, so every XF record must be added,
            // in stream order.
            xfFormat.push_back(u16(d, 2));
            break;
        case kCodePage:
            if (d.size() >= 2) codePage_ = u16(d, 0);
            break;
        case kSst: {
            if (older_) break;
            Pieces p = withContinues(r);
            uint32_t total = 0, unique = 0;
            if (!p.u32(total) || !p.u32(unique)) return fail(error, "the workbook's shared texts are cut short");
            // Each text takes three bytes at least: the count claimed sizes nothing beyond that.
            sharedAt_.reserve(std::min<size_t>(unique, p.left() / 3));
            std::u16string t;
            for (uint32_t i = 0; i < unique; ++i) {
                t.clear();
                // Kept so that a failure can go back to where the text began: no bytes left there
                // means the list ended early, bytes left mean the text itself is broken.
                const size_t wasPiece = p.p, wasAt = p.at;
                if (!p.text(t)) {
                    p.p = wasPiece;
                    p.at = wasAt;
                    const bool ended = p.left() == 0;
                    return fail(error, ended ? "the workbook's shared texts end before the count they claim"
                                             : "a shared text of the workbook is damaged");
                }
                // Start and length are stored in 32 bits, so the total has to stay within them.
                // Texts lie end to end: "ab" and "cde" become (0, 2) and (2, 3).
                if (sharedChars_.size() + t.size() > UINT32_MAX) return fail(error, "the shared texts are too large");
                sharedAt_.emplace_back(uint32_t(sharedChars_.size()), uint32_t(t.size()));
                sharedChars_ += t;
            }
            break;
        }
        default: break;
        }
    }
    dateStyle_.reserve(xfFormat.size());
    for (const uint16_t f : xfFormat) {
        const auto it = customDate.find(f);
        dateStyle_.push_back(it != customDate.end() ? it->second : numfmt::builtInDate(f));
    }
    if (sheets_.empty()) return fail(error, "the workbook lists no sheet");
    // An index outside the list falls back to the first sheet, so activeSheet() names an existing
    // sheet after a successful open().
    if (active_ < 0 || size_t(active_) >= sheets_.size()) active_ = 0;
    return true;
}

bool Book::readSheet(int index, CellSink& sink, std::string* error) const {
    if (index < 0 || size_t(index) >= sheets_.size()) return fail(error, "no such sheet");
    const uint32_t offset = sheets_[size_t(index)].offset;
    if (offset >= stream_.size()) return fail(error, "the sheet lies outside the workbook stream");
    Records r(stream_, offset);
    // The sheet must be of the same format as the globals, since older_ steers how its texts are
    // read.
    if (!r.next() || r.type != kBof || r.data.size() < 4 || u16(r.data, 0) != (older_ ? 0x0500 : 0x0600))
        return fail(error, "the sheet does not start with a sheet's first record");
    auto readText = [this](Pieces& p, std::u16string& out, bool shortCount) {
        return biff::readText(p, out, shortCount, older_, codePage_, decode_);
    };
    int depth = 1;  // an embedded chart is a sub-stream of its own, from its BOF to its EOF
    bool pendingText = false;
    uint32_t pendingRow = 0, pendingCol = 0;
    std::u16string t;
    while (depth > 0) {
        if (!r.next()) return fail(error, "the sheet's records are cut short");
        const std::string_view d = r.data;
        if (r.type == kBof) {
            ++depth;
            continue;
        }
        if (r.type == kEof) {
            --depth;
            continue;
        }
        // Cells of an embedded chart would otherwise be taken for the sheet's own.
        if (depth != 1) continue;
        const bool cell = r.type == kNumber || r.type == kRk || r.type == kLabelSst || r.type == kLabel ||
                          r.type == kRString || r.type == kBoolErr || r.type == kFormula || r.type == kMulRk;
        // Row, column and format sit in the first six bytes, so one check covers the reads below;
        // the cases then check the rest of their records.
        if (cell && d.size() < 6) return fail(error, "a cell record is cut short");
        const uint32_t row = cell ? u16(d, 0) : 0, col = cell ? u16(d, 2) : 0;
        const uint16_t xf = cell ? u16(d, 4) : 0;
        switch (r.type) {
        case kNumber:
            if (d.size() < 14) return fail(error, "a number cell is cut short");
            sink.number(row, col, f64(d, 6), isDateStyle(xf));
            break;
        case kRk:
            if (d.size() < 10) return fail(error, "a number cell is cut short");
            sink.number(row, col, rkValue(u32(d, 6)), isDateStyle(xf));
            break;
        case kMulRk: {
            // Pairs of a format and a number from the first column on, then the last column.
            const size_t n = (d.size() - 6) / 6;
            // 18 bytes give (18 - 6) / 6 = 2 pairs, at bytes 4 and 10, for columns col and col +
            // 1; the last column's number fills the final two bytes and is not needed.
            if (n == 0 || d.size() != 6 + 6 * n) return fail(error, "a row of number cells is damaged");
            for (size_t k = 0; k < n; ++k)
                sink.number(row, uint32_t(col + k), rkValue(u32(d, 6 + 6 * k)), isDateStyle(u16(d, 4 + 6 * k)));
            break;
        }
        case kLabelSst: {
            if (d.size() < 10) return fail(error, "a text cell is cut short");
            const uint32_t i = u32(d, 6);
            if (i >= sharedAt_.size()) return fail(error, "a cell names a shared text the workbook does not hold");
            sink.text(row, col, shared(i));
            break;
        }
        case kLabel:
        case kRString: {
            Pieces p = withContinues(r);
            t.clear();
            if (!p.skip(6) || !readText(p, t, false)) return fail(error, "a text cell is cut short");
            // `t` is reused for the next text, so a sink that keeps the text must copy it.
            sink.text(row, col, t);
            break;
        }
        case kBoolErr:
            if (d.size() < 8) return fail(error, "a boolean or error cell is cut short");
            if (d[7]) sink.error(row, col);
            else sink.boolean(row, col, d[6] != 0);
            break;
        case kFormula: {
            if (d.size() < 20) return fail(error, "a formula cell is cut short");
            // A new formula drops a text still awaited, so a later string record cannot land in
            // the wrong cell.
            pendingText = false;
            // 0xFFFF in the top two bytes of the 8-byte result marks a result that is no number;
            // as a double those bits would be a NaN.
            if (u16(d, 12) != 0xFFFF) {
                sink.number(row, col, f64(d, 6), isDateStyle(xf));
                break;
            }
            // Not a number: the first byte tells what; a text follows in a record of its own.
            switch (uint8_t(d[6])) {
            case 0:
                // The string record carries no row or column, so the cell is remembered until it
                // comes.
                pendingText = true;
                pendingRow = row;
                pendingCol = col;
                break;
            case 1: sink.boolean(row, col, d[8] != 0); break;
            case 2: sink.error(row, col); break;
            default: break;  // an empty text
            }
            break;
        }
        case kString: {
            if (!pendingText) break;
            pendingText = false;
            Pieces p = withContinues(r);
            t.clear();
            if (!readText(p, t, false)) return fail(error, "a formula's text is cut short");
            sink.text(pendingRow, pendingCol, t);
            break;
        }
        default: break;
        }
    }
    return true;
}

}  // namespace biff
