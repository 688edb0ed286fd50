// Whole RSP_UD frames built by hand (header, records, checksum), decoded as an answer: fill bytes
// between and after records, manufacturer-specific VIFs and data, special DIFs, selection for
// readout, "any VIF", dates and times of every type and a date shown by a VIFE.
#include "mbus/UMBusScanDecode.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <vector>

using namespace mbus;

namespace {

// Spaces are dropped before the conversion, so the byte strings can be written in readable pairs.
// Copying into uint8_t turns a negative char back into its byte, 0x80 to 0xFF.
std::vector<uint8_t> hex(const char* text) {
    const QByteArray b = QByteArray::fromHex(QByteArray(text).replace(' ', ""));
    return std::vector<uint8_t>(b.begin(), b.end());
}

// 68 L L 68, C 08, address 5, CI 72, the twelve header bytes, the records, checksum, 16.
std::vector<uint8_t> frame(const std::vector<uint8_t>& records) {
    // These are 15 bytes, so the records may take at most 240: L is a single byte and the cast
    // below would cut a larger size without notice.
    std::vector<uint8_t> body = hex("08 05 72 78 56 34 12 24 40 01 07 55 00 00 00");
    body.insert(body.end(), records.begin(), records.end());
    std::vector<uint8_t> f = {0x68, uint8_t(body.size()), uint8_t(body.size()), 0x68};
    f.insert(f.end(), body.begin(), body.end());
    // The checksum covers the body alone, not the start and length bytes, and wraps modulo 256.
    // The fixed 15 bytes add up to 0x54; with the records 01 6C 07 (0x74) the checksum is 0xC8.
    uint8_t sum = 0;
    for (uint8_t b : body) sum = uint8_t(sum + b);
    f.push_back(sum);
    f.push_back(0x16);
    return f;
}

struct Item {
    const char* desc;  // nullptr: not checked
    const char* value;
};

// The records are hex text without the frame around them, and result is the expected return value:
// false only in the row whose data ends with DIF 1F, more records to follow. The items stand in
// the order of decoding.
struct FrameCase {
    const char* name;
    const char* records;
    bool result;
    std::vector<Item> items;
};

}  // namespace

TEST(WholeFrames, HandBuiltFramesGiveTheirRecords) {
    // Raw values are little-endian: E8 03 00 00 is 1000, which VIF 13 (litres) shows as 1 m3. In
    // type F, 1E 0C 41 1A gives minute 30, hour 12, day 1 (low five bits of 41) and month 10 (low
    // four bits of 1A); the year joins the upper bits of both, 2 + 8 = 10.
    const FrameCase cases[] = {
        {"fill bytes between records and manufacturer data at the end",
         "2F 2F 04 13 E8 03 00 00 2F 0F 01 02 03", true, {{"Volume m3", "1"}}},
        {"manufacturer VIF with a VIFE, then more records in the next frame",
         "01 FF 21 05 02 13 10 00 1F", false, {{"Manufacturer Specific", "5"}, {"Volume m3", "0.016"}}},
        {"records followed by fill bytes", "01 13 05 2F 2F 2F 2F", true, {{"Volume m3", "0.005"}}},
        {"date and time type F", "04 6D 1E 0C 41 1A", true, {{"Time Point Date and Time (Type F)", "01/10/10 12:30"}}},
        {"date and time type I with its weekday", "06 6D 3B 2D 6E 9F 1C 00", true,
         {{"Time Point Extended Date and Time Point (Type I)", "Wednesday 31/12/12 14:45:59"}}},
        {"time type J", "03 6D 09 08 17", true, {{"Time Point Extended Time Point (Type J)", "23:08:09"}}},
        {"date type G", "02 6C 41 1A", true, {{"Time Point Date (Type G)", "01/10/10"}}},
        {"a date VIF with one byte is a number", "01 6C 07", true, {{nullptr, "7"}}},
        {"a date shown by its VIFE", "04 93 6E 1E 0C 41 1A", true,
         {{"Volume m3 - Date(/Time) of Begin of Last", "01/10/10 12:30"}}},
        {"selection for readout ends the walk", "01 13 05 08 13 01 13 06", true, {{"Volume m3", "0.005"}}},
        {"a reserved special DIF ends the walk", "01 13 05 3F 01 13 06", true, {{"Volume m3", "0.005"}}},
        {"any VIF ends the walk", "01 13 05 01 FE 00 05 01 13 06", true, {{"Volume m3", "0.005"}}},
        {"other special DIFs are passed over", "01 13 05 8F 00 13 01 13 06", true,
         {{"Volume m3", "0.005"}, {"Volume m3", "0.006"}}},
    };
    TDecodeContext c;
    c.Stamp = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    for (const FrameCase& fc : cases) {
        SCOPED_TRACE(fc.name);
        TVariableList list;
        EXPECT_EQ(Decode_Answer_Records(list, frame(hex(fc.records)), c), fc.result);
        // This has to stop the test, since the loop runs over the decoded list and would index
        // past the end of items if more records came out than expected.
        ASSERT_EQ(list.size(), fc.items.size());
        for (size_t i = 0; i < list.size(); ++i) {
            if (fc.items[i].desc) EXPECT_EQ(list[i].Desc_Type_Data, QString::fromUtf8(fc.items[i].desc)) << i;
            EXPECT_EQ(list[i].ValueStr, QString::fromUtf8(fc.items[i].value)) << i;
            EXPECT_FALSE(list[i].errata) << i;
        }
    }
}
