// The legacy binary workbook's container and records, read from bytes made here: texts split over
// records in every way the format allows (against the texts themselves), the number encodings, the
// cell kinds, and damaged containers and records refused with their reason.
#include "grid/BiffWorkbook.h"
#include "grid/CompoundFile.h"
#include "grid/NumberFormats.h"
#include "grid/XlsWorkbook.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Appends the low byte first, the order every number in these records and containers takes: 0x0809
// becomes the bytes 09 08. The wider helpers are built from this one.
void put16(std::string& s, uint16_t v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8));
}
void put32(std::string& s, uint32_t v) {
    put16(s, uint16_t(v & 0xFFFF));
    put16(s, uint16_t(v >> 16));
}
// Copies the bits of the double and appends the low half first, so 1.5 (0x3FF80000 in its high
// half) ends in the bytes F8 3F.
void put64(std::string& s, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    put32(s, uint32_t(bits));
    put32(s, uint32_t(bits >> 32));
}
// Overwrites four bytes in place and leaves the length alone, so offsets already worked out stay
// right. The caller must see that at + 3 lies inside the string. It fills in positions known only
// later, and it also does the damage in the tests of refused files.
void set32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// A record is a four-byte header, type then data length, followed by the data. The length field
// has 16 bits, so data must stay below 65,536 bytes for the header to tell the truth.
std::string record(uint16_t type, const std::string& data) {
    std::string r;
    put16(r, type);
    put16(r, uint16_t(data.size()));
    return r + data;
}

// The data is 16 bytes, so the whole record takes 20. The tests that patch a stream by offset
// count on that size. The version picks the layout that the reader expects in the records after
// it.
std::string bof(uint16_t kind, uint16_t version = 0x0600) {
    std::string d;
    put16(d, version);
    put16(d, kind);
    d.append(12, '\0');
    return record(0x0809, d);
}
const std::string kEof = record(0x000A, "");

// A text with a 16-bit count, in one byte a character when every one fits.
std::string unicodeText(const std::u16string& t, bool shortCount = false) {
    std::string d;
    // The count is in characters, not bytes. The short form is a single byte, so a text written
    // with it may hold at most 255 characters; sheet names use it.
    if (shortCount) d.push_back(char(t.size()));
    else put16(d, uint16_t(t.size()));
    const bool wide = std::any_of(t.begin(), t.end(), [](char16_t c) { return c > 0xFF; });
    d.push_back(char(wide ? 1 : 0));
    for (const char16_t c : t) {
        if (wide) put16(d, c);
        else d.push_back(char(c));
    }
    return d;
}

// The six bytes that open a cell's record. The last number is an index into the cell formats in
// the order the globals list them, not the number of a format code. A row of numbers starts with
// the same six bytes, the column then being the first one and the index that of its first number.
std::string cellHead(uint16_t row, uint16_t col, uint16_t xf) {
    std::string d;
    put16(d, row);
    put16(d, col);
    put16(d, xf);
    return d;
}

// A workbook stream: the globals (with `globals` records before the sheet list), then one
// sheet per entry of `sheets`, each its records between BOF and EOF.
std::string workbookStream(const std::string& globals, const std::vector<std::string>& sheets) {
    std::string head = bof(0x0005) + globals;
    std::vector<size_t> at;
    std::string bound;
    for (size_t i = 0; i < sheets.size(); ++i) {
        // The sheet's position, four bytes, is left zero until the globals are complete. The two
        // bytes after it are the sheet's visibility and its type, zero for a visible worksheet.
        std::string d(4, '\0');
        d.push_back('\0');
        d.push_back('\0');
        d += unicodeText(u"S" + std::u16string(1, char16_t(u'0' + i)), true);
        // The position field lies four bytes into the record about to be added, behind its header.
        // This has to be taken before bound grows, or it would point past the record.
        at.push_back(head.size() + bound.size() + 4);
        bound += record(0x0085, d);
    }
    std::string out = head + bound + kEof;
    for (size_t i = 0; i < sheets.size(); ++i) {
        // The offsets in at still hold because out begins with head and bound unchanged. The
        // length of out at this moment is where the sheet's BOF will land, so the patch must come
        // before the append.
        set32(out, at[i], uint32_t(out.size()));
        out += bof(0x0010) + sheets[i] + kEof;
    }
    return out;
}

// The kind and the value of a cell are kept as one string, so that comparing two vectors checks
// place, kind, value and order at once.
struct Cell {
    uint32_t row, col;
    std::string what;
    bool operator==(const Cell&) const = default;
};
// GoogleTest finds this by argument-dependent lookup and prints a failed comparison as "1,3 date
// 1.5" instead of raw bytes.
void PrintTo(const Cell& c, std::ostream* os) { *os << c.row << ',' << c.col << ' ' << c.what; }

// Keeps ASCII and writes any other code unit as its decimal number, so the result is plain ASCII
// and not real UTF-8: 0x20AC comes out as "U+8364;".
std::string utf8(std::u16string_view t) {
    std::string s;
    for (const char16_t c : t) {
        if (c < 0x80) s.push_back(char(c));
        else s += "U+" + std::to_string(unsigned(c)) + ";";
    }
    return s;
}

// Turns the calls of readSheet into Cells in the order they come. Seventeen digits are enough to
// tell any two doubles apart, and the leading quote keeps a text "7" from looking like the number
// 7.
struct Recorder : biff::CellSink {
    std::vector<Cell> cells;
    void number(uint32_t r, uint32_t c, double v, bool date) override {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s%.17g", date ? "date " : "", v);
        cells.push_back({r, c, buf});
    }
    void text(uint32_t r, uint32_t c, std::u16string_view t) override { cells.push_back({r, c, "'" + utf8(t)}); }
    void boolean(uint32_t r, uint32_t c, bool v) override { cells.push_back({r, c, v ? "true" : "false"}); }
    void error(uint32_t r, uint32_t c) override { cells.push_back({r, c, "error"}); }
};

// ---- the shared texts, split over records as a writer may

struct Piece {
    // The two flags add data behind the characters, which a reader has to step over to find the
    // next text: 12 bytes of formatting runs and 7 bytes of phonetic data.
    std::u16string text;
    bool rich = false, phonetic = false;
};

// The shared-text table of `texts` over an SST record and its CONTINUE records, each cut at the
// places `cut` picks (never inside a character; a cut inside the characters starts the next record
// with the width byte, the width chosen by `wideAfter` when the rest fits in one byte).
template <class Cut, class Wide>
std::string sharedTexts(const std::vector<Piece>& texts, Cut cut, Wide wideAfter) {
    std::vector<std::string> records(1);
    // The table opens with two counts, the uses of texts in the workbook and the distinct texts.
    // Here both are the same number; the second is the one the damage test raises.
    put32(records[0], uint32_t(texts.size()));
    put32(records[0], uint32_t(texts.size()));
    // For the parts of a text outside its characters. These may be cut between any two bytes, even
    // inside a count, and the next record goes on without a width byte. A record is closed at
    // 8,224 bytes of data, the most the format allows.
    auto bytes = [&](const std::string& b) {
        for (const char c : b) {
            if (records.back().size() >= 8224 || cut()) records.emplace_back();
            records.back().push_back(c);
        }
    };
    for (const Piece& t : texts) {
        bool wide = std::any_of(t.text.begin(), t.text.end(), [](char16_t c) { return c > 0xFF; });
        if (!wide && wideAfter()) wide = true;
        std::string head;
        put16(head, uint16_t(t.text.size()));
        // Bit 0 says two bytes a character, bit 2 phonetic data, bit 3 formatting runs, so a wide
        // text with runs has 9. The sizes of the extra data follow in the order runs, phonetic,
        // and the data itself keeps that order after the characters.
        head.push_back(char((wide ? 1 : 0) | (t.phonetic ? 4 : 0) | (t.rich ? 8 : 0)));
        if (t.rich) put16(head, 3);
        if (t.phonetic) put32(head, 7);
        bytes(head);
        for (size_t i = 0; i < t.text.size(); ++i) {
            const size_t width = wide ? 2 : 1;
            // Asks for room for a whole character, so a wide one is never split: with 8,223 bytes
            // in the record a narrow character still fits and a wide one opens the next record.
            if (records.back().size() + width > 8224 || cut()) {
                records.emplace_back();
                // Looks at the characters from this one on, not at the whole text. A text whose
                // only wide character lies before the cut may therefore go on in one byte a
                // character.
                const bool fits = std::all_of(t.text.begin() + long(i), t.text.end(), [](char16_t c) { return c <= 0xFF; });
                wide = !fits || wideAfter();
                records.back().push_back(char(wide ? 1 : 0));
            }
            if (wide) put16(records.back(), t.text[i]);
            else records.back().push_back(char(t.text[i]));
        }
        // Three runs of four bytes make the 12, matching the count of 3 in the head, and the 7
        // below matches the phonetic size. The contents are filler; the lengths are what matters,
        // since a wrong one would shift the texts that follow.
        if (t.rich) bytes(std::string(12, 'r'));
        if (t.phonetic) bytes(std::string(7, 'p'));
    }
    std::string out = record(0x00FC, records[0]);
    for (size_t i = 1; i < records.size(); ++i) out += record(0x003C, records[i]);
    return out;
}

}  // namespace

// Builds a table, wraps it in a one-sheet workbook and compares each text read with the one
// written. The seed is fixed, so a failing round comes back on the next run.
TEST(LegacyWorkbookRead, SharedTextsSplitAnywhereOverRecordsReadBackExactly) {
    // Random texts (Latin-1, wide, empty, some with formatting runs and phonetic data), cut at random
    // places, wide characters switched to and from at every cut that allows it.
    std::mt19937 rng(20261213);
    for (int round = 0; round < 30; ++round) {
        std::vector<Piece> texts(1 + rng() % 40);
        for (Piece& p : texts) {
            // About one text in eight may reach 11,999 characters, which is more than a record
            // holds even at one byte each, so the size limit forces cuts as well as the random
            // choice.
            const size_t n = rng() % 8 == 0 ? rng() % 12000 : rng() % 50;
            // Kind 0 stays within 0x20 to 0xFF. Kind 1 runs from 0x100 to 0x70FF, below the
            // surrogates. Kind 2 is mostly capital letters with a wide one in about eight, which
            // often leaves a narrow rest after a cut.
            const int kind = int(rng() % 3);
            for (size_t i = 0; i < n; ++i)
                p.text.push_back(kind == 0 ? char16_t(0x20 + rng() % 0xE0)
                                 : kind == 1 ? char16_t(0x100 + rng() % 0x7000)
                                             : char16_t(rng() % 8 ? 0x41 + rng() % 26 : 0x3B1));
            p.rich = rng() % 4 == 0;
            p.phonetic = rng() % 5 == 0;
        }
        // Drawn once a round, from 1 to 300. At 1 the remainder is zero each time, so a cut comes
        // before each byte or character; at 300 most records are long.
        const unsigned cutOneIn = 1 + rng() % 300;
        const std::string sst = sharedTexts(texts, [&] { return rng() % cutOneIn == 0; }, [&] { return rng() % 2 == 0; });
        biff::Book book;
        std::string error;
        ASSERT_TRUE(book.open(workbookStream(sst, {""}), &error)) << error << " round " << round;
        ASSERT_EQ(book.sharedCount(), texts.size()) << round;
        for (size_t i = 0; i < texts.size(); ++i)
            ASSERT_TRUE(book.shared(i) == texts[i].text) << "round " << round << " text " << i;
    }
    // An empty record between the pieces of a text, or after its last piece.
    for (const bool more : {true, false}) {
        // The text claims three characters and gives one, "A". With the last record the width byte
        // 1 and two wide characters complete "ABC"; without it two characters are missing and the
        // table must be refused. The lengths are spelled out because the bytes contain zeros,
        // which would end a plain literal.
        const std::string sst = record(0x00FC, std::string("\x01\x00\x00\x00\x01\x00\x00\x00\x03\x00\x00\x41", 12)) +
                                record(0x003C, "") + (more ? record(0x003C, std::string("\x01\x42\x00\x43\x00", 5)) : "");
        biff::Book book;
        std::string error;
        EXPECT_EQ(book.open(workbookStream(sst, {""}), &error), more) << error;
        if (more) EXPECT_TRUE(book.sharedCount() == 1 && book.shared(0) == u"ABC");
        else EXPECT_EQ(error, "a shared text of the workbook is damaged");
    }
}

// The two low bits tell how to read the other thirty: bit 1 makes them a signed integer, otherwise
// they are the top bits of a double, and bit 0 divides the result by 100. So (12345 << 2) | 3 is
// 123.45, while 0x3FF80000 is 1.5 and becomes 0.015 with bit 0 set. The last case is the largest
// integer that fits.
TEST(LegacyWorkbookRead, NumberEncodingsReadAsTheirValues) {
    auto rk = [](uint32_t v) { return v; };
    const struct {
        uint32_t rk;
        double value;
    } cases[] = {
        {rk((1u << 2) | 2), 1},
        {rk((uint32_t(-5) << 2) | 2), -5},
        {rk((12345u << 2) | 3), 123.45},
        {rk((uint32_t(-1) << 2) | 3), -0.01},
        {rk(0x3FF80000u), 1.5},
        {rk(0x3FF80000u | 1), 0.015},
        {rk(0xC0240000u), -10},
        {rk((0x1FFFFFFFu << 2) | 2), 536870911},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(biff::rkValue(c.rk), c.value) << std::hex << c.rk;
}

// Besides quotes and escapes, the character after "_" or "*" is passed over, being a space width
// or a fill. Brackets hide their letters unless they hold an elapsed time, as in [h] or [SS]. A
// bracket left open hides the rest, so the "d" of "[Red" does not count.
TEST(LegacyWorkbookRead, AFormatCodeIsADateByTheLettersOutsideQuotesEscapesAndBrackets) {
    const struct {
        std::u16string_view code;
        bool date;
    } cases[] = {
        {u"General", false}, {u"GENERAL", false}, {u"0.00", false},     {u"yyyy-mm-dd", true},
        {u"\"dd\" 0.00", false}, {u"\\d0", false},  {u"_d0", false},      {u"*s0", false},
        {u"[Red]0.00", false}, {u"[h]:mm", true}, {u"[SS]", true},      {u"[$-409]mmm", true},
        {u"0 \"h\"", false},   {u"[Red", false},  {u"H:MM", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numfmt::dateCode(c.code), c.date) << std::string(c.code.begin(), c.code.end());
}

TEST(LegacyWorkbookRead, EveryCellKindReadsWithDatesByItsFormat) {
    // Formats: 0 general, 1 built-in date (14), 2 a custom date code, 3 a custom code that only
    // quotes date letters.
    std::string globals;
    // The flag is reported by the book and does not alter the numbers handed to the sink: the cell
    // holding 45000 is still expected as 45000.
    globals += record(0x0022, std::string("\x01\x00", 2));  // the 1904 system
    auto format = [&](uint16_t id, const std::u16string& code) {
        std::string d;
        put16(d, id);
        globals += record(0x041E, d + unicodeText(code));
    };
    format(164, u"yyyy\\-mm\\-dd hh:mm");
    format(165, u"\"dd\" 0.00");
    // The order of this loop gives the indexes the cells below use: 1 is the built-in date, 2 the
    // custom date, 3 the code with quoted letters.
    for (const uint16_t f : {uint16_t(0), uint16_t(14), uint16_t(164), uint16_t(165)}) {
        std::string d;
        put16(d, 0);
        put16(d, f);
        d.append(16, '\0');
        globals += record(0x00E0, d);
    }
    globals += sharedTexts({{u"shared"}, {u"\u20ac wide"}}, [] { return false; }, [] { return false; });

    std::string sheet;
    sheet += record(0x0200, std::string(14, '\xFF'));  // a nonsense extent, never trusted
    std::string d = cellHead(0, 0, 0);
    put64(d, 2.5);
    sheet += record(0x0203, d);
    d = cellHead(0, 1, 1);
    put32(d, (45000u << 2) | 2);
    sheet += record(0x027E, d);
    d = cellHead(1, 2, 0);  // three numbers in a row: general, custom date, quoted letters
    put32(d, (7u << 2) | 2);
    put16(d, 2);
    put32(d, 0x3FF80000u);
    put16(d, 3);
    // 150 with both low bits set is 1.5, the same value as the number before it. The two differ in
    // their format alone, so one must come out as a date and the other as a plain number.
    put32(d, (150u << 2) | 3);
    // The record ends with its last column: three numbers from column 2 on end at column 4.
    put16(d, 4);
    sheet += record(0x00BD, d);
    d = cellHead(2, 0, 0);
    // An index into the shared texts counted from zero, so this cell shows the second one.
    put32(d, 1);
    sheet += record(0x00FD, d);
    sheet += record(0x0204, cellHead(2, 1, 0) + unicodeText(u"label \u03b1"));
    sheet += record(0x00D6, cellHead(2, 2, 0) + unicodeText(u"rich") + std::string("\0\0", 2));
    // A value byte and a kind byte: kind 0 is a boolean, kind 1 an error code.
    sheet += record(0x0205, cellHead(3, 0, 0) + std::string("\x01\x00", 2));
    sheet += record(0x0205, cellHead(3, 1, 0) + std::string("\x07\x01", 2));  // #DIV/0!
    // The eight result bytes are a double unless the last two are FF FF, a pattern no ordinary
    // number has. Then the first byte gives the kind: 0 a text that follows in its own record, 1 a
    // boolean, 2 an error, 3 an empty result. Booleans and errors keep their value in the third
    // byte.
    auto formula = [&](uint16_t col, uint16_t xf, const std::string& result) {
        std::string f = cellHead(4, col, xf) + result;
        f.append(6, '\0');
        put16(f, 0);  // no formula tokens
        sheet += record(0x0006, f);
    };
    std::string num;
    put64(num, 44000.25);
    formula(0, 1, num);
    formula(1, 0, std::string("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8));
    // Another record may stand between a formula and its text. The reader has to keep waiting for
    // the text across it, or cell 4,1 would be lost.
    sheet += record(0x04BC, "shared formula between");
    sheet += record(0x0207, unicodeText(u"from formula"));
    formula(2, 0, std::string("\x01\x00\x00\x00\x00\x00\xFF\xFF", 8));
    formula(3, 0, std::string("\x02\x00\x07\x00\x00\x00\xFF\xFF", 8));
    formula(4, 0, std::string("\x03\x00\x00\x00\x00\x00\xFF\xFF", 8));
    // The formula before this one has an empty result and waits for no text, so this record must
    // not produce a cell, neither at 4,4 nor at an earlier formula.
    sheet += record(0x0207, unicodeText(u"stray text of no formula"));
    // An embedded chart's own records are not the sheet's.
    d = cellHead(9, 9, 0);
    put64(d, 99);
    // The inner EOF closes the chart and not the sheet. The cell at 5,0 comes after it to show
    // that reading goes on, and 9,9 must be absent from the result.
    sheet += bof(0x0020) + record(0x0203, d) + kEof;
    d = cellHead(5, 0, 0);
    put64(d, -0.5);
    sheet += record(0x0203, d);

    biff::Book book;
    std::string error;
    ASSERT_TRUE(book.open(workbookStream(globals, {sheet}), &error)) << error;
    EXPECT_TRUE(book.date1904());
    Recorder r;
    ASSERT_TRUE(book.readSheet(0, r, &error)) << error;
    // Rows and columns count from zero here, and the cells stand in the order of their records.
    const std::vector<Cell> expected{
        {0, 0, "2.5"},          {0, 1, "date 45000"},   {1, 2, "7"},
        {1, 3, "date 1.5"},     {1, 4, "1.5"},          {2, 0, "'U+8364; wide"},
        {2, 1, "'label U+945;"}, {2, 2, "'rich"},       {3, 0, "true"},
        {3, 1, "error"},        {4, 0, "date 44000.25"}, {4, 1, "'from formula"},
        {4, 2, "false"},        {4, 3, "error"},        {5, 0, "-0.5"},
    };
    EXPECT_EQ(r.cells, expected);
}

TEST(LegacyWorkbookRead, DamagedRecordsAreRefusedWithTheirReason) {
    std::string twoTexts = sharedTexts({{u"a"}, {u"b"}}, [] { return false; }, [] { return false; });
    std::string claimsMore = twoTexts;
    set32(claimsMore, 8, 0x7FFFFFFF);  // the unique count, 4 bytes after the record's header and total
    // The first record ends after the low byte of a wide "A". The next one starts with a width
    // byte, so its first data byte cannot be taken as the missing half.
    std::string halfChar = record(0x00FC, std::string("\x01\x00\x00\x00\x01\x00\x00\x00\x02\x00\x01\x41", 12)) +
                           record(0x003C, std::string("\x01\x42\x00\x43", 4));
    std::string labelSst = cellHead(0, 0, 0);
    // The table holds two texts, indexes 0 and 1, so 2 is the first index past its end.
    put32(labelSst, 2);
    const struct {
        const char* name;
        std::string stream;
        // Tells which step has to refuse. Damage to the globals stops open, while damage inside a
        // sheet shows up in readSheet, after a successful open.
        bool opens;
        const char* why;
    } cases[] = {
        {"an SST count larger than its texts", workbookStream(claimsMore, {""}), false,
         "the workbook's shared texts end before the count they claim"},
        {"half a character before a seam", workbookStream(halfChar, {""}), false, "a shared text of the workbook is damaged"},
        {"a cut record", workbookStream("", {""}).substr(0, 30), false, "the workbook's records are cut short"},
        {"encrypted", workbookStream(record(0x002F, std::string(6, '\0')), {""}), false,
         "the workbook is encrypted (protected by a password)"},
        {"an older format", bof(0x0005, 0x0400) + kEof, false,
         "the workbook is saved in a format older than the one of 1995, which is not read"},
        {"no sheet", workbookStream("", {}), false, "the workbook lists no sheet"},
        {"a shared text not there", workbookStream(twoTexts, {record(0x00FD, labelSst)}), true,
         "a cell names a shared text the workbook does not hold"},
        {"a sheet cut short", workbookStream("", {""}).substr(0, workbookStream("", {""}).size() - 4), true,
         "the sheet's records are cut short"},
        {"a cut number cell", workbookStream("", {record(0x0203, cellHead(0, 0, 0) + "abc")}), true,
         "a number cell is cut short"},
        {"a damaged row of numbers", workbookStream("", {record(0x00BD, cellHead(0, 0, 0) + "abc")}), true,
         "a row of number cells is damaged"},
    };
    for (const auto& c : cases) {
        biff::Book book;
        std::string error;
        const bool opened = book.open(c.stream, &error);
        EXPECT_EQ(opened, c.opens) << c.name << ": " << error;
        if (opened) {
            Recorder r;
            EXPECT_FALSE(book.readSheet(0, r, &error)) << c.name;
        }
        EXPECT_EQ(error, c.why) << c.name;
    }
    // A sheet whose place lies outside the stream.
    std::string s = workbookStream("", {""});
    // The globals' BOF takes 20 bytes and the header of the sheet's record 4, which leads to its
    // position field. The book still opens, since the position is checked when the sheet is read.
    set32(s, 20 + 4, uint32_t(s.size() + 100));
    biff::Book book;
    std::string error;
    ASSERT_TRUE(book.open(s, &error)) << error;
    Recorder r;
    EXPECT_FALSE(book.readSheet(0, r, &error));
    EXPECT_EQ(error, "the sheet lies outside the workbook stream");
}

// ---- the container

namespace {

// Table entries name the next sector of a chain; these two values stand for the end of a chain and
// an unused sector.
constexpr uint32_t kEnd = 0xFFFFFFFEu, kFree = 0xFFFFFFFFu;

// A compound file of 512-byte sectors holding one stream "Workbook": sector 0 the allocation
// table, 1 the directory, then (for a stream under 4,096 bytes) the mini table and the mini stream,
// or the stream's own sectors.
struct Compound {
    std::string bytes;
    uint32_t streamStart = 0;  // the stream's first sector (mini sector for a small stream)
    // Sector 0 starts behind the 512-byte header, hence the added 512 here and the + 1 in
    // sector(). A directory entry is 128 bytes long, with its left neighbour at 68, its first
    // sector at 116 and its size at 120; the damage cases write to those places.
    size_t fat(uint32_t s) const { return 512 + 4 * size_t(s); }
    size_t entry(int i) const { return 1024 + 128 * size_t(i); }
    size_t sector(uint32_t s) const { return 512 * (size_t(s) + 1); }
};

Compound compound(const std::string& stream, const std::u16string& name = u"Workbook") {
    const bool mini = stream.size() < 4096;
    // A single table sector has 128 entries. Two go to the table and the directory, so a big
    // stream may take up to 126 sectors, 64,512 bytes; nothing here checks that.
    std::vector<uint32_t> fat(128, kFree);
    fat[0] = 0xFFFFFFFDu;
    fat[1] = kEnd;
    std::string body;  // the sectors after the directory
    uint32_t miniFatStart = kEnd, rootStart = kEnd, rootSize = 0, start;
    // Links n neighbouring sectors: chainOf(2, 3) puts 3 and 4 into entries 2 and 3 and the end
    // mark into entry 4.
    auto chainOf = [&](uint32_t first, size_t n) {
        for (size_t i = 0; i < n; ++i) fat[first + i] = i + 1 < n ? uint32_t(first + i + 1) : kEnd;
    };
    if (mini) {
        // Mini sectors are 64 bytes. A stream of 1,000 bytes takes 16 of them, so the mini table
        // reads 1 to 15, then the end mark, then free entries.
        const size_t miniSectors = (stream.size() + 63) / 64;
        std::string table;
        for (size_t i = 0; i < 128; ++i) put32(table, i + 1 < miniSectors ? uint32_t(i + 1) : i + 1 == miniSectors ? kEnd : kFree);
        miniFatStart = 2;
        chainOf(2, 1);
        std::string ministream = stream;
        ministream.resize(miniSectors * 64, '\0');
        // The root entry states the length in whole mini sectors, taken before the padding to 512
        // bytes: a stream of 100 bytes gives 128 here and still fills a full sector.
        rootSize = uint32_t(ministream.size());
        ministream.resize((ministream.size() + 511) / 512 * 512, '\0');
        rootStart = 3;
        chainOf(3, ministream.size() / 512);
        body = table + ministream;
        start = 0;
    } else {
        std::string data = stream;
        data.resize((data.size() + 511) / 512 * 512, '\0');
        chainOf(2, data.size() / 512);
        body = data;
        start = 2;
    }
    std::string header("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.append(16, '\0');
    put16(header, 0x3E);
    put16(header, 3);
    put16(header, 0xFFFE);
    // Sizes are powers of two: 9 means sectors of 512 bytes and 6 mini sectors of 64. The 9 lies
    // at byte 30, which the bad-header case overwrites.
    put16(header, 9);
    put16(header, 6);
    header.append(6, '\0');
    put32(header, 0);  // directory sectors (unused in this version)
    put32(header, 1);  // table sectors
    put32(header, 1);  // first directory sector
    put32(header, 0);
    put32(header, 4096);
    put32(header, miniFatStart);
    put32(header, mini ? 1 : 0);
    put32(header, kEnd);  // no table-list sector
    put32(header, 0);
    put32(header, 0);  // the table's one sector
    // The list of table sectors starts at byte 76 and has 109 places, which fills the header to
    // exactly 512 bytes.
    for (int i = 1; i < 109; ++i) put32(header, kFree);
    std::string fatSector;
    for (const uint32_t v : fat) put32(fatSector, v);
    auto dirEntry = [](const std::u16string& name, uint8_t type, uint32_t child, uint32_t first, uint32_t size) {
        std::string e;
        for (const char16_t c : name) put16(e, c);
        e.resize(64, '\0');
        // The name's length is in bytes and includes the closing zero, so "Workbook" gives 18. An
        // unused entry has 0.
        put16(e, name.empty() ? 0 : uint16_t(2 * (name.size() + 1)));
        e.push_back(char(type));
        e.push_back('\1');
        put32(e, kFree);
        put32(e, kFree);
        put32(e, child);
        e.append(36, '\0');
        put32(e, first);
        put32(e, size);
        put32(e, 0);
        return e;
    };
    // The root points to entry 1 as its child. Two unused entries bring the directory to four, one
    // full sector.
    std::string dir = dirEntry(u"Root Entry", 5, 1, rootStart, rootSize) +
                      dirEntry(name, 2, kFree, start, uint32_t(stream.size())) + dirEntry(u"", 0, kFree, 0, 0) +
                      dirEntry(u"", 0, kFree, 0, 0);
    Compound c;
    c.bytes = header + fatSector + dir + body;
    c.streamStart = start;
    return c;
}

// The allocation table grown past the 109 sectors the header lists, to 111: the last two are named
// by a table-list sector. The new sectors go at the end of the file, the list sector last.
size_t addTableList(Compound& c) {
    // The header is not a sector, hence the - 1. For a stream of 20,000 bytes, 40 sectors after
    // the table and the directory, this is 42. The file must consist of whole sectors.
    const uint32_t first = uint32_t(c.bytes.size() / 512 - 1);  // the next free sector
    // 110 new table sectors and the list sector. Filled with FF, the table sectors read as free
    // entries throughout.
    c.bytes.append(111 * 512, '\xFF');
    set32(c.bytes, 44, 111);
    // Place 0 keeps the existing table sector, and places 1 to 108 take the first 108 new ones.
    // The two left over, first + 108 and first + 109, go into the list sector.
    for (uint32_t i = 1; i < 109; ++i) set32(c.bytes, 76 + 4 * i, first + i - 1);
    const uint32_t list = first + 110;
    set32(c.bytes, 68, list);
    set32(c.bytes, 72, 1);
    for (uint32_t i = 0; i < 128; ++i) set32(c.bytes, c.sector(list) + 4 * i, i == 0 ? first + 108 : i == 1 ? first + 109 : kFree);
    // The last entry of a list sector names the next list sector, so it holds the end mark and not
    // a table sector.
    set32(c.bytes, c.sector(list) + 4 * 127, kEnd);
    return c.sector(list);
}

// Asks for the name in lower case while the file has "Workbook", so the lookup must ignore case.
// The error comes from whichever step fails first and stays empty on success.
bool readBack(const std::string& file, std::string& stream, std::string& error) {
    cfb::Container box;
    return box.open(file, &error) && box.readStream("workbook", stream, &error);
}

}  // namespace

TEST(LegacyWorkbookRead, StreamsReadFromTheContainerBigOrSmall) {
    // 4,095 and 4,096 lie on the two sides of the limit between the mini stream and ordinary
    // sectors.
    for (const size_t size : {size_t(1), size_t(100), size_t(4095), size_t(4096), size_t(20000)}) {
        std::string stream;
        // The letters repeat every 26 bytes, which divides neither 64 nor 512, so neighbouring
        // sectors differ and a swap of them would show.
        for (size_t i = 0; i < size; ++i) stream.push_back(char('a' + i * 7 % 26));
        std::string out, error;
        ASSERT_TRUE(readBack(compound(stream).bytes, out, error)) << size << ": " << error;
        EXPECT_EQ(out, stream) << size;
    }
    // A file ending at the stream's last byte, its last sector cut short.
    std::string stream(5000, 'z');
    std::string file = compound(stream).bytes;
    // The last sector holds 5000 % 512 = 392 bytes of the stream, so the 120 bytes of padding are
    // cut away.
    file.resize(file.size() - (512 - 5000 % 512));
    std::string out, error;
    ASSERT_TRUE(readBack(file, out, error)) << error;
    EXPECT_EQ(out, stream);
}

TEST(LegacyWorkbookRead, ATableListedBeyondTheHeaderReadsAndItsDamageIsRefused) {
    const std::string stream(20000, 'w');
    const struct {
        const char* name;
        // The list argument is the byte offset of the list sector. Its first two entries name
        // table sectors 110 and 111, so writing at list or list + 4 damages those; list / 512 - 1
        // turns the offset back into a sector number.
        void (*damage)(Compound&, size_t list);
        const char* why;  // "" for a file that reads
    } cases[] = {
        {"whole", [](Compound&, size_t) {}, ""},
        {"a list sector out of the file", [](Compound& c, size_t) { set32(c.bytes, 68, 99999); },
         "the compound file's table list is damaged"},
        {"fewer list sectors than needed", [](Compound& c, size_t) { set32(c.bytes, 72, 0); },
         "the compound file's table list is damaged"},
        {"a listed table sector out of the file", [](Compound& c, size_t list) { set32(c.bytes, list, 99999); },
         "the compound file's table lies outside the file"},
        {"a table sector listed twice", [](Compound& c, size_t list) { set32(c.bytes, list + 4, 0); },
         "two chains of sectors share a sector"},
        {"the list sector listed as a table", [](Compound& c, size_t list) { set32(c.bytes, list + 4, uint32_t(list / 512 - 1)); },
         "two chains of sectors share a sector"},
    };
    for (const auto& c : cases) {
        Compound file = compound(stream);
        const size_t list = addTableList(file);
        c.damage(file, list);
        std::string out, error;
        EXPECT_EQ(readBack(file.bytes, out, error), !*c.why) << c.name << ": " << error;
        EXPECT_EQ(error, c.why) << c.name;
        if (!*c.why) EXPECT_EQ(out, stream);
    }
}

TEST(LegacyWorkbookRead, DamagedContainersAreRefusedWithTheirReason) {
    // The big stream fills sectors 2 to 41, 20,480 bytes, so a claimed size of 20,600 is more than
    // its chain holds. The small one has mini sectors 0 to 15, and its mini table is sector 2,
    // which the two mini-chain cases patch.
    const std::string big(20000, 'b'), small(1000, 's');
    const struct {
        const char* name;
        const std::string* stream;
        void (*damage)(Compound&);
        const char* why;
    } cases[] = {
        {"cut short", &big, [](Compound& c) { c.bytes.resize(c.bytes.size() - 1024); },
         "a chain of sectors leaves the file"},
        {"a loop in the stream's chain", &big, [](Compound& c) { set32(c.bytes, c.fat(10), 3); },
         "a chain of sectors runs in a loop"},
        {"a chain out of the file", &big, [](Compound& c) { set32(c.bytes, c.fat(5), 100000); },
         "a chain of sectors leaves the file"},
        {"a stream on the directory's sector", &big,
         [](Compound& c) { set32(c.bytes, c.entry(1) + 116, 1); }, "two chains of sectors share a sector"},
        {"a huge stream size", &big, [](Compound& c) { set32(c.bytes, c.entry(1) + 120, 0xFFFFFFF0u); },
         "a stream claims to be larger than the file"},
        {"a size beyond its chain", &big, [](Compound& c) { set32(c.bytes, c.entry(1) + 120, 20000 + 600); },
         "a stream is longer than its sectors"},
        {"a directory that loops", &big, [](Compound& c) { set32(c.bytes, c.entry(1) + 68, 1); },
         "the compound file's directory is damaged"},
        {"a huge table count", &big, [](Compound& c) { set32(c.bytes, 44, 0xFFFFFFFFu); },
         "the compound file claims more table sectors than it has"},
        {"a bad header", &big, [](Compound& c) { c.bytes[30] = 20; }, "the compound file's header is damaged"},
        {"a loop in the mini chain", &small, [](Compound& c) { set32(c.bytes, c.sector(2) + 4 * 9, 2); },
         "a chain of sectors runs in a loop"},
        {"a mini chain out of the mini stream", &small, [](Compound& c) { set32(c.bytes, c.sector(2) + 4 * 3, 5000); },
         "a chain of sectors leaves the file"},
        {"a huge mini stream", &small, [](Compound& c) { set32(c.bytes, c.entry(0) + 120, 0x7FFFFFFF); },
         "the compound file's mini stream is larger than the file"},
    };
    for (const auto& c : cases) {
        Compound file = compound(*c.stream);
        c.damage(file);
        std::string out, error;
        EXPECT_FALSE(readBack(file.bytes, out, error)) << c.name;
        EXPECT_EQ(error, c.why) << c.name;
    }
}

TEST(LegacyWorkbookRead, TheFormatOf1995ReadsItsTextsInItsCodePage) {
    // Texts as bytes in the code page the workbook names (here 1251, Cyrillic), in a stream named
    // "Book"; a date format and the values as in the later format.
    auto bytes = [](const std::string& b, bool shortCount) {
        std::string d;
        if (shortCount) d.push_back(char(b.size()));
        else put16(d, uint16_t(b.size()));
        return d + b;
    };
    std::string globals;
    globals += record(0x0042, std::string("\xE3\x04", 2));  // 1251
    std::string fmt;
    put16(fmt, 164);
    globals += record(0x041E, fmt + bytes("dd.mm.yyyy", true));
    for (const uint16_t f : {uint16_t(0), uint16_t(164)}) {
        std::string d;
        put16(d, 0);
        put16(d, f);
        // The cell format record is 16 bytes here, four fewer than in the later format.
        d.append(12, '\0');
        globals += record(0x00E0, d);
    }
    std::string sheet = record(0x0204, cellHead(0, 0, 0) + bytes("\xCF\xF0\xE8\xE2\xE5\xF2", false));  // "Привет"
    std::string d = cellHead(0, 1, 1);
    put32(d, (45429u << 2) | 2);
    sheet += record(0x027E, d);
    std::string f = cellHead(1, 0, 0) + std::string("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8);
    f.append(8, '\0');
    sheet += record(0x0006, f) + record(0x0207, bytes("\xC4\xE0", false));  // "Да"

    std::string head = bof(0x0005, 0x0500) + globals;
    // The sheet's record is put together by hand because workbookStream writes names with a width
    // byte.
    std::string bound(6, '\0');
    bound += bytes("\xCB\xE8\xF1\xF2", true);  // "Лист"
    std::string stream = head + record(0x0085, bound) + kEof;
    // Must run before the sheet is appended, while the stream's length is still the place where
    // the sheet's BOF will start.
    set32(stream, head.size() + 4, uint32_t(stream.size()));
    stream += bof(0x0010, 0x0500) + sheet + kEof;

    const std::string file = compound(stream, u"Book").bytes;
    xls::Reader reader;
    QString error;
    ASSERT_TRUE(reader.open(QByteArray(file.data(), qsizetype(file.size())), &error)) << error.toStdString();
    EXPECT_EQ(reader.info().sheets, QStringList{QStringLiteral("\u041b\u0438\u0441\u0442")});
    workbook::SheetData data;
    ASSERT_TRUE(reader.readSheet(0, data, &error)) << error.toStdString();
    QStringList texts;
    // The reader numbers rows and columns from one, so the record at 0,0 is expected as "1,1".
    for (const workbook::CellText& c : data.cells)
        texts << QStringLiteral("%1,%2 %3").arg(c.row).arg(c.col).arg(data.textOf(c).toString());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("1,1 \u041f\u0440\u0438\u0432\u0435\u0442"),
                                  QStringLiteral("1,2 ") + workbook::serialDateText(45429, false),
                                  QStringLiteral("2,1 \u0414\u0430")}))
        << texts.join(u'|').toStdString();

    // Without a decoder the bytes read as Latin-1; a still older format is refused.
    biff::Book book;
    std::string why;
    ASSERT_TRUE(book.open(stream, &why)) << why;
    EXPECT_TRUE(book.sheets()[0].name == u"\u00cb\u00e8\u00f1\u00f2");
}

TEST(LegacyWorkbookRead, OnlyWorksheetsAreListedAndTheActiveTabIsFoundAmongThem) {
    // Tabs: a worksheet, a chart sheet, a worksheet; the third is the active one.
    const struct {
        uint16_t activeTab;
        int active;
    } cases[] = {{2, 1}, {1, 0}, {0, 0}, {9, 0}};
    for (const auto& c : cases) {
        std::string window(18, '\0');
        // The low byte of the active tab's number; the high byte after it stays zero.
        window[10] = char(c.activeTab);
        std::string stream = workbookStream(record(0x003D, window), {"", "", ""});
        // Past the BOF and the window record lies the first sheet's record, 14 bytes with its
        // two-letter name. In the second, 4 bytes of header, 4 of position and 1 of visibility
        // come before the type.
        stream[bof(0x0005).size() + record(0x003D, window).size() + 14 + 4 + 5] = 2;  // the second tab: a chart
        const std::string file = compound(stream).bytes;
        xls::Reader reader;
        QString error;
        ASSERT_TRUE(reader.open(QByteArray(file.data(), qsizetype(file.size())), &error)) << error.toStdString();
        EXPECT_EQ(reader.info().sheets, (QStringList{"S0", "S2"}));
        EXPECT_EQ(reader.info().active, c.active) << c.activeTab;
    }
}
