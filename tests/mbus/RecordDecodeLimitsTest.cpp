// Record values against an independent model of the data fields and VIF exponents (generated
// outside the program), and records at the limits of their extension chains and lengths.
#include "mbus/UMBusScanDecode.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <string>
#include <vector>

using namespace mbus;

namespace {

// Runs raw record bytes through Decode_Records and compares the resulting list with fixed
// expectations. Records are written as hex text, which recordHex turns into bytes, and
// decodeContext supplies the same time stamp for each decode. A table of single records covers
// sizes, signs and scales; the other tests push the extension count, the cut position and the
// variable length to their ends. Several of them add a second record, since its value comes out
// right only if the first was measured correctly.
std::vector<uint8_t> recordHex(const char* text) {
    const QByteArray b = QByteArray::fromHex(QByteArray(text).replace(' ', ""));
    return std::vector<uint8_t>(b.begin(), b.end());
}

// A fixed stamp keeps the decode independent of the clock; the other settings stay at their
// defaults.
TDecodeContext decodeContext() {
    TDecodeContext c;
    c.Stamp = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    return c;
}

// The expected value is text, so rounding, sign and the switch to exponent form are checked along
// with the number.
struct ModelCase {
    const char* record;
    const char* value;
    const char* unit;
};

// Record bytes, the value and unit the model gives: signed little-endian integers, BCD with a
// negative top nibble F, times ten to the VIF's exponent, at most 15 significant digits.
const ModelCase kModel[] = {
    {"0C 13 67 97 24 67", "67249.767", "Volume m3"},
    {"0A 3D 16 55", "551.6", "Volume Flow m3/h"},
    {"0E 19 33 07 28 14 33 F2", "-233142807.33", "Mass kg"},
    {"06 43 6D 2C 78 D4 6C 2C", "4884593273.5597", "Volume Flow ext. m3/min"},
    {"04 13 00 00 00 80", "-2147483.648", "Volume m3"},
    {"06 08 C0 B1 D9 15 70 74", "128024751747520", "Energy J"},
    {"02 3C 62 B6", "-188.46", "Volume Flow m3/h"},
    {"03 40 0A C6 12", "0.1230346", "Volume Flow ext. m3/min"},
    {"0E 42 15 44 36 83 89 43", "4389833.64415", "Volume Flow ext. m3/min"},
    {"06 2D D3 29 09 30 5B 98", "-1.13957561357869E16", "Power W"},
    {"0C 10 63 26 50 F7", "-7.502663", "Volume m3"},
    {"06 0F 9E E0 C5 E3 88 74", "1.28131285770398E21", "Energy J"},
    {"06 49 06 8F CC A6 FD 76", "1308317.9722727", "Volume Flow ext. m3/s"},
    {"03 14 FF FF 7F", "83886.07", "Volume m3"},
    {"09 28 50", "0.05", "Power W"},
    {"09 1D 33", "3300", "Mass kg"},
    {"09 0B 55", "55000", "Energy J"},
    {"02 1C DE 2A", "109740", "Mass kg"},
    {"0A 12 09 57", "0.5709", "Volume m3"},
    {"0A 18 59 F5", "-0.559", "Mass kg"},
    {"0E 46 22 16 84 33 78 33", "33783384162.2", "Volume Flow ext. m3/min"},
    {"0C 17 13 98 09 07", "70998130", "Volume m3"},
    {"01 44 E9", "-0.023", "Volume Flow ext. m3/min"},
    {"06 08 00 00 00 00 00 80", "-140737488355328", "Energy J"},
    {"0C 42 06 05 73 10", "107.30506", "Volume Flow ext. m3/min"},
    {"0C 0A 54 46 47 34", "3447465400", "Energy J"},
    {"09 46 20", "2", "Volume Flow ext. m3/min"},
    {"03 19 FF FF 7F", "83886.07", "Mass kg"},
    {"0E 3E 67 46 11 79 21 45", "452179114667", "Volume Flow m3/h"},
    {"04 4A FF FF FF 7F", "214.7483647", "Volume Flow ext. m3/s"},
    {"0A 49 68 F5", "-5.68E-6", "Volume Flow ext. m3/s"},
    {"0E 11 57 29 57 62 84 76", "7684625.72957", "Volume m3"},
    {"0B 3F 16 33 F2", "-233160", "Volume Flow m3/h"},
    {"04 3D FF FF FF 7F", "214748364.7", "Volume Flow m3/h"},
    {"09 1A 32", "3.2", "Mass kg"},
    {"0C 2B 20 72 08 57", "57087220", "Power W"},
    {"03 03 20 47 AA", "-5617888", "Energy Wh"},
    {"09 3A 96", "0.0096", "Volume Flow m3/h"},
    {"01 3F 7F", "1270", "Volume Flow m3/h"},
    {"0C 49 64 01 97 02", "0.02970164", "Volume Flow ext. m3/s"},
    {"0E 48 97 19 35 80 49 89", "894.980351997", "Volume Flow ext. m3/s"},
    {"06 07 D8 65 0E B0 9F C1", "-6.8583379016232E17", "Energy Wh"},
    {"0E 40 60 55 25 83 64 F4", "-4648.325556", "Volume Flow ext. m3/min"},
    {"0C 4F 01 03 31 44", "443103.01", "Volume Flow ext. m3/s"},
    {"04 47 A0 1E 23 A6", "-1507647840", "Volume Flow ext. m3/min"},
    {"01 3C 19", "0.25", "Volume Flow m3/h"},
    {"0A 0B 46 41", "4146000", "Energy J"},
    {"01 05 EA", "-2200", "Energy Wh"},
    {"01 3E 80", "-128", "Volume Flow m3/h"},
    {"0A 2B 10 18", "1810", "Power W"},
    {"01 2C E7", "-250", "Power W"},
    {"04 1A 8C E9 D2 71", "190964775.6", "Mass kg"},
    {"02 46 24 2A", "1078.8", "Volume Flow ext. m3/min"},
    {"07 03 FF FF FF FF FF FF FF 7F", "9.22337203685478E18", "Energy Wh"},
    {"07 03 00 00 00 00 00 00 00 80", "-9.22337203685478E18", "Energy Wh"},
};

}  // namespace

TEST(RecordDecodeLimits, ValuesAgreeWithAnIndependentModel) {
    // The first entry traced: 0C announces eight BCD digits, 13 a volume in thousandths, and the
    // data 67 97 24 67 reads from its last byte as 67249767, giving 67249.767.
    for (const ModelCase& c : kModel) {
        SCOPED_TRACE(c.record);
        TVariableList list;
        EXPECT_TRUE(Decode_Records(list, recordHex(c.record), decodeContext()));
        ASSERT_EQ(list.size(), 1u);
        // Values longer than 15 digits are rounded: the largest signed 64-bit number,
        // 9223372036854775807, shows as 9.22337203685478E18.
        EXPECT_EQ(list[0].ValueStr, QString::fromLatin1(c.value));
        EXPECT_EQ(list[0].Desc_Type_Data, QString::fromLatin1(c.unit));
        EXPECT_FALSE(list[0].errata);
    }
}

// Ten DIFEs (the most kept), each with every storage, tariff and subunit bit set.
TEST(RecordDecodeLimits, TenDifesGiveTheWidestStorageTariffAndSubunit) {
    TVariableList list;
    // C4 has the extension and storage bits set over 32-bit data. Nine FF bytes and a 7F follow;
    // the clear top bit of 7F ends the chain, so 13 is the VIF.
    const auto r = recordHex("C4 FF FF FF FF FF FF FF FF FF 7F 13 01 00 00 00 01 13 02");
    EXPECT_TRUE(Decode_Records(list, r, decodeContext()));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].numdife, 10);
    // Ten extensions give four storage bits each, 40 in all, placed above the one from the DIF.
    // The result is 2^41 - 1, which a 32-bit field could not hold.
    EXPECT_EQ(list[0].storage_number, ((uint64_t(1) << 40) - 1) * 2 + 1);
    // Two tariff bits per extension make 20 bits, or 1048575.
    EXPECT_EQ(list[0].tarif, (1u << 20) - 1);
    // One subunit bit per extension makes 10 bits, or 1023.
    EXPECT_EQ(list[0].device, (1u << 10) - 1);
    EXPECT_EQ(list[0].ValueStr, "0.001");
    EXPECT_EQ(list[1].ValueStr, "0.002");
}

// Every cut of a frame of whole records: nothing read past the cut, no value invented from it.
TEST(RecordDecodeLimits, EveryCutOfTheRecordsKeepsOnlyWholeRecords) {
    const auto full = recordHex("04 13 01 02 03 04 8C 10 13 78 56 34 12 0D FD 11 03 41 42 43 02 5B 10 00");
    // The lengths are 6, 7, 7 and 4 bytes, summed up. These ends must be changed together with the
    // bytes above.
    const size_t ends[] = {6, 13, 20, 24};  // the byte after each record
    // Runs from an empty input to the full 24 bytes, both included.
    for (size_t cut = 0; cut <= full.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::vector<uint8_t> part(full.begin(), full.begin() + long(cut));
        TVariableList list;
        Decode_Records(list, part, decodeContext());
        size_t whole = 0;
        for (size_t e : ends)
            if (e <= cut) ++whole;
        ASSERT_GE(list.size(), whole);
        // A cut inside a record may leave one more item for it, but not two: the decoder must not
        // start again on the remaining bytes.
        ASSERT_LE(list.size(), whole + 1);
        for (size_t i = 0; i < whole; ++i) EXPECT_FALSE(list[i].errata);
        // For example, a cut at 9 leaves one whole record and three bytes of the second, so an
        // item at index 1 must be marked unusable.
        if (list.size() > whole) EXPECT_TRUE(list[whole].errata);
    }
}

TEST(RecordDecodeLimits, VariableLengthAtItsLimits) {
    // ASCII of 191 characters, then a record that must still be read.
    std::vector<uint8_t> r = {0x0D, 0xFD, 0x11, 0xBF};
    // BF is 191, the highest length byte that means text; from C0 on the byte announces BCD. The
    // letters repeat after 26.
    for (int i = 0; i < 191; ++i) r.push_back(uint8_t('A' + i % 26));
    const std::vector<uint8_t> after = {0x01, 0x13, 0x07};
    r.insert(r.end(), after.begin(), after.end());
    TVariableList list;
    EXPECT_TRUE(Decode_Records(list, r, decodeContext()));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].nbyte, 191);
    // One character per byte, with nothing cut from a long text.
    EXPECT_EQ(list[0].ValueStr.size(), 191);
    // 01 13 07 is 7 thousandths. It is found only if exactly 191 bytes were skipped.
    EXPECT_EQ(list[1].ValueStr, "0.007");
    // Negative BCD of nine bytes: -(10^18 - 1), shown rounded to 15 digits.
    TVariableList neg;
    EXPECT_TRUE(Decode_Records(neg, recordHex("0D 03 D9 99 99 99 99 99 99 99 99 99"), decodeContext()));
    ASSERT_EQ(neg.size(), 1u);
    // The eighteen nines do not fit in 15 digits and round up to the next power of ten.
    EXPECT_EQ(neg[0].ValueStr, "-1E18");
}
