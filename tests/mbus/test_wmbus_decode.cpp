/*
 * Drives the wireless M-Bus decoder with hand-built datagrams and checks what the meter list holds
 * afterwards. Helpers assemble a telegram body, datagram() wraps it as the chosen radio module
 * would, and the fixture passes it to Decode_Wireless_Frame with its own list. Most decryption
 * tests follow one order: decode once so that the meter is listed, set the key by its index, then
 * decode again. The last test sends datagrams over a loopback socket, where the listener's
 * callback and the test use the same list concurrently.
 */
#include "mbus/UWMBusDecode.h"
#include "platform/UdpEndpoint.h"
#include "platform/FormatSettings.h"
#include "tests/mbus/AesOracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

using aes_oracle::arr;
using aes_oracle::hex;
using namespace mbus;

namespace {

// Two distinct reception times let a test tell which telegram last updated a meter.
const QDateTime kT1(QDate(2026, 3, 1), QTime(10, 0, 0));
const QDateTime kT2(QDate(2026, 3, 1), QTime(10, 5, 0));

// The telegram of the open metering example for security mode 5 (gas meter "ELS" 12345678, version
// 0x33, device type 3, access number 0x2A), its key and its two encrypted blocks.
const TAESKey128 kOmsKey = arr<16>("01E6C4E56CC175FDF273C3671635070E");
// Nine link-layer bytes: the C field 44, the manufacturer, the ID, the version and the device
// type. Multi-byte fields are low byte first, so 93 15 is 0x1593, whose 5-bit groups 5, 12 and 19
// spell ELS.
const std::string kOmsAddress = "44 93 15 78 56 34 12 33 03";
const std::string kOmsCipher =
    "59 23 C9 5A AA 26 D1 B2 E7 49 3B 01 3E C4 A6 F6 D3 52 9B 52 0E DF F0 EA 6D EF C9 9D 6D 69 EB F3";
// Two filler bytes, records of 6, 6 and 5 bytes, then 13 fillers: 32 bytes, exactly two AES
// blocks.
const std::string kOmsPlain =
    "2F 2F 0C 14 27 04 85 02 04 6D 32 37 1F 15 02 FD 17 00 00 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F";

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> r;
    for (const auto& p : parts) r.insert(r.end(), p.begin(), p.end());
    return r;
}

// A datagram as the gateway forwards it: L field, the telegram body, the module's trailer.
std::vector<uint8_t> datagram(TRadioModule module, const std::vector<uint8_t>& body, uint8_t rssi = 0x50) {
    std::vector<uint8_t> d;
    // For Telit the L field counts the body alone, for RadioCrafts also the trailer byte. The
    // 49-byte example body gives L = 49 and 52 bytes in all for Telit, L = 50 and 51 bytes for
    // RadioCrafts. L is one byte, so the body must stay below 255 bytes to fit both.
    d.push_back(uint8_t(module == TRadioModule::rmTelit ? body.size() : body.size() + 1));
    d.insert(d.end(), body.begin(), body.end());
    if (module == TRadioModule::rmTelit) d.push_back(0x00);
    // Signal strength is the last byte for both modules; Telit has one more byte before it.
    d.push_back(rssi);
    return d;
}

std::vector<uint8_t> omsBehind8C(const std::string& payload) {
    // After 7A come the access number 2A, the status 00 and the configuration word, low byte
    // first. The upper half of 20 announces two blocks, and the low five bits of 05 give mode 5.
    return cat({hex(kOmsAddress), hex("8C 20 2B  7A 2A 00 20 05"), hex(payload)});
}

// Parameters of a mode 7 telegram; the defaults form a complete one-block example. blocks must
// agree with plain, which has to fill whole 16-byte blocks.
struct Mode7 {
    TAESKey128 key = arr<16>("00CF3BA3E3CC6CC2887CA4115725F521");
    uint32_t counter = 0x00000017;
    bool withCounter = true;
    uint8_t extension = 0x10;
    bool extraBytes = false;  // extension bit 6 and configuration-word bit 13 with their bytes
    std::string plain = "2F 2F 04 13 D2 04 00 00 02 FD 17 00 00 2F 2F 2F";
    uint8_t blocks = 1;
};

// A mode 7 telegram behind CI 0x8C 0x90, encrypted with OpenSSL.
std::vector<uint8_t> mode7Body(const Mode7& m) {
    const auto address = hex(kOmsAddress);
    std::vector<uint8_t> afl;
    // With the counter the word is 0x2C00, without it 0x2400. It is sent low byte first, so the
    // layer starts 00 2C or 00 24.
    const uint16_t control = (1 << 13) | (1 << 10) | (m.withCounter ? (1 << 11) : 0);
    afl.push_back(uint8_t(control));
    afl.push_back(uint8_t(control >> 8));
    afl.push_back(0x25);  // message control: an 8-byte MAC
    std::vector<uint8_t> counter = {uint8_t(m.counter), uint8_t(m.counter >> 8), uint8_t(m.counter >> 16),
                                    uint8_t(m.counter >> 24)};
    if (m.withCounter) afl.insert(afl.end(), counter.begin(), counter.end());
    afl.insert(afl.end(), 8, 0xAB);  // MAC, not verified

    // Input of the session key: one zero byte, 4 counter bytes, the 4 ID bytes at offsets 3 to 6
    // of the address, and seven bytes 07, together 16. The counter enters even when the telegram
    // omits it, so the ciphertext is then valid but the receiver cannot derive its key.
    std::vector<uint8_t> input = {0x00};
    input.insert(input.end(), counter.begin(), counter.end());
    input.insert(input.end(), address.begin() + 3, address.begin() + 7);
    input.insert(input.end(), 7, 0x07);
    const auto session = aes_oracle::cmac(m.key.data(), input.data(), input.size());
    const TAESIV zero{};
    // The session key encrypts the payload, not the meter key, and the chain starts from a zero
    // IV.
    const auto cipher = aes_oracle::cbc(true, session.data(), zero.data(), hex(m.plain));

    // The block count sits in the upper half of the low configuration byte: one block gives 10,
    // two give 20. The high byte is 07, or 27 with bit 13 set, and the extension then changes from
    // 10 to 50.
    std::vector<uint8_t> header = {0x7A, 0x2A, 0x00, uint8_t(m.blocks << 4),
                                   uint8_t(0x07 | (m.extraBytes ? 0x20 : 0x00)),
                                   uint8_t(m.extension | (m.extraBytes ? 0x40 : 0x00))};
    if (m.extraBytes) header.insert(header.end(), {0x01, 0x11, 0x22, 0x33, 0x44});
    // The length byte counts the authentication layer without itself: 2 + 1 + 4 + 8 = 15 with a
    // counter, 11 without.
    return cat({address, hex("8C 20 2A 90"), {uint8_t(afl.size())}, afl, header, cipher});
}

struct Fixture : ::testing::Test {
    // Expected texts such as 28504.27 and 31/05/08 23:50 depend on separators and date order, so
    // default settings replace those of the machine. TearDown lifts the override again, or it
    // would leak into later tests.
    void SetUp() override { plat::setFormatSettingsOverride(plat::FormatSettings{}); }
    void TearDown() override { plat::setFormatSettingsOverride(std::nullopt); }

    // Returns the meter's index or -1 from the decoder and notes each callback in reports, so a
    // test can compare both.
    int decode(const std::vector<uint8_t>& d, TRadioModule module = TRadioModule::rmTelit, const QDateTime& now = kT1) {
        return Decode_Wireless_Frame(list, module, d, now, [this](int index, const TSlave_wMBus& m) {
            reports.push_back(index);
        });
    }
    TSlave_wMBus meter(int index = 0) {
        // A missing meter records a failure and yields an empty object, so the test goes on
        // without dereferencing an empty optional.
        auto m = list.Snapshot(index);
        EXPECT_TRUE(m.has_value());
        return m ? *m : TSlave_wMBus{};
    }
    // The pointers refer into m.List_Var, so m must outlive the result. Calling this on a
    // temporary works only if the result is used up within the same expression, as with size().
    static std::vector<const TVariable_MBus*> realVars(const TSlave_wMBus& m) {
        std::vector<const TVariable_MBus*> r;
        for (const auto& v : m.List_Var)
            if (v.Real_Wireless_Var) r.push_back(&v);
        return r;
    }

    TWMBusSlaveList list;
    std::vector<int> reports;
};

using WirelessDecode = Fixture;

}  // namespace

TEST_F(WirelessDecode, Mode5ExampleBehindExtendedLinkLayerDecryptsToItsRecords) {
    const auto d = datagram(TRadioModule::rmTelit, omsBehind8C(kOmsCipher));
    // Heard first without a key: listed, encrypted, no values.
    ASSERT_EQ(decode(d), 0);
    TSlave_wMBus m = meter();
    EXPECT_TRUE(m.Cripted);
    EXPECT_TRUE(m.List_Var.empty());
    EXPECT_EQ(m.ALA_Manu_str, "ELS");
    EXPECT_EQ(m.ALA_Address, 0x12345678u);
    EXPECT_EQ(m.ALA_Version, 0x33);
    EXPECT_EQ(m.ALA_DeviceType, 0x03);
    EXPECT_EQ(m.Message_Type, 0x44);
    EXPECT_EQ(m.RadioCrafts_Ind_Tab_Decript, -1);

    // The key is stored with the listed meter, which is why the telegram had to be heard once
    // before.
    ASSERT_TRUE(list.Set_Key(0, kOmsKey));
    ASSERT_EQ(decode(d, TRadioModule::rmTelit, kT2), 0);
    m = meter();
    EXPECT_FALSE(m.Cripted);
    EXPECT_EQ(m.DateTime, kT2);
    const auto vars = realVars(m);
    ASSERT_EQ(vars.size(), 3u);
    EXPECT_EQ(vars[0]->Desc_Type_Data, "Volume m3");
    // BCD digits come low byte first: 27 04 85 02 reads 02850427, and the unit code 14 scales by
    // 0.01 m3.
    EXPECT_EQ(vars[0]->ValueStr, "28504.27");
    // Packed from 32 37 1F 15: minute 0x32 = 50, hour 0x37 & 0x1F = 23, day 0x1F = 31, month 0x15
    // & 0x0F = 5. The year joins the upper bits of the last two bytes, here 8.
    EXPECT_EQ(vars[1]->ValueStr, "31/05/08 23:50");
    EXPECT_EQ(vars[2]->Desc_Type_Data, "Error Flag (Binary)");
    EXPECT_EQ(vars[2]->ValueStr, "0");
    // The idle fillers before and after the records are kept as such.
    EXPECT_EQ(m.List_Var.size(), 3u + 2u + 13u);
    EXPECT_FALSE(m.List_Var[0].Real_Wireless_Var);
    EXPECT_FALSE(m.List_Var[1].Real_Wireless_Var);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(reports, (std::vector<int>{0, 0}));
}

TEST_F(WirelessDecode, Mode5WrongKeyLeavesTheMeterEncryptedWithoutValues) {
    const auto d = datagram(TRadioModule::rmRadioCrafts, omsBehind8C(kOmsCipher), 0xA0);
    decode(datagram(TRadioModule::rmRadioCrafts, omsBehind8C(kOmsPlain)), TRadioModule::rmRadioCrafts);  // readable once: values exist
    ASSERT_FALSE(meter().List_Var.empty());
    // Differs from the right key in the last byte alone, so the result lacks the leading 2F 2F
    // that marks a good decryption.
    list.Set_Key(0, arr<16>("0102030405060708090A0B0C0D0E0F12"));
    decode(d, TRadioModule::rmRadioCrafts, kT2);
    const TSlave_wMBus m = meter();
    EXPECT_TRUE(m.Cripted);
    // The values of the earlier readable telegram must go, while signal strength and time follow
    // the new one. Mode 7 with a wrong key behaves differently, see below.
    EXPECT_TRUE(m.List_Var.empty());
    EXPECT_EQ(m.RSSI, -47);
    EXPECT_EQ(m.DateTime, kT2);
}

TEST_F(WirelessDecode, Mode5CasesThatAreNotDecrypted) {
    // The configuration byte 20 announces two blocks, which is what the ciphertext holds. 30 would
    // need 48 bytes where 32 arrived, and 00 leaves nothing to decrypt.
    struct Case {
        const char* name;
        std::vector<uint8_t> body;
        bool readable;
    } cases[] = {
        // A plain 0x7A telegram carries its access number where the IV needs it, but only the
        // extended-link-layer form is decrypted.
        {"mode 5 without extended link layer", cat({hex(kOmsAddress), hex("7A 2A 00 20 05"), hex(kOmsCipher)}), false},
        {"payload already 2F 2F is read as it is", omsBehind8C(kOmsPlain), true},
        {"more blocks announced than received",
         cat({hex(kOmsAddress), hex("8C 20 2B 7A 2A 00 30 05"), hex(kOmsCipher)}), false},
        {"no block announced", cat({hex(kOmsAddress), hex("8C 20 2B 7A 2A 00 00 05"), hex(kOmsCipher)}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty list makes the next meter index 0, which Set_Key and meter() below rely on, and
        // drops the key of the previous case.
        list.Clear();
        decode(datagram(TRadioModule::rmTelit, c.body));
        list.Set_Key(0, kOmsKey);
        decode(datagram(TRadioModule::rmTelit, c.body));
        const TSlave_wMBus m = meter();
        EXPECT_EQ(m.Cripted, !c.readable);
        EXPECT_EQ(realVars(m).size(), c.readable ? 3u : 0u);
    }
}

TEST_F(WirelessDecode, Mode5IsRecognisedByItsBitsWhateverTheOtherFlags) {
    // The mode is the low five bits: 0x25 & 0x1F and 0xC5 & 0x1F are both 5, so the flags above
    // them must not matter.
    struct Case {
        uint8_t cwHigh;
        bool readable;
    } cases[] = {
        {0x05, true},
        {0x25, true},   // synchronous flag beside mode 5
        {0xC5, true},   // bidirectional and accessibility flags
        {0x07, false},  // passes the decryption mask, but mode 7 in this header is not readable
        {0x04, false},  // not mode 5: left encrypted
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.cwHigh));
        list.Clear();
        auto body = omsBehind8C(kOmsCipher);
        // Offset 9 + 7 in the body, the high byte of the configuration word. The body lacks the L
        // field, hence the difference of one from the telegram position.
        body[16] = c.cwHigh;  // telegram byte 17
        decode(datagram(TRadioModule::rmTelit, body));
        list.Set_Key(0, kOmsKey);
        decode(datagram(TRadioModule::rmTelit, body));
        EXPECT_EQ(meter().Cripted, !c.readable);
        EXPECT_EQ(realVars(meter()).size(), c.readable ? 3u : 0u);
    }
}

TEST_F(WirelessDecode, Mode7TelegramDecrypts) {
    struct Case {
        const char* name;
        Mode7 m;
    } cases[] = {
        {"one block", Mode7{}},
        {"two blocks",
         [] {
             Mode7 m;
             // The block count and the 16 added fillers belong together: with one of them alone,
             // the header would no longer match the payload.
             m.blocks = 2;
             m.plain += " 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F";
             return m;
         }()},
        {"optional bytes after the extension", [] {
             Mode7 m;
             m.extraBytes = true;
             return m;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list.Clear();
        const auto d = datagram(TRadioModule::rmTelit, mode7Body(c.m));
        decode(d);
        // Without a key the meter is listed but stays encrypted; the second decoding below differs
        // only by the key.
        EXPECT_TRUE(meter().Cripted);
        list.Set_Key(0, c.m.key);
        decode(d);
        const TSlave_wMBus m = meter();
        EXPECT_FALSE(m.Cripted);
        const auto vars = realVars(m);
        ASSERT_EQ(vars.size(), 2u);
        EXPECT_EQ(vars[0]->Desc_Type_Data, "Volume m3");
        // D2 04 00 00 is 0x04D2 = 1234, low byte first, and the unit code 13 scales by 0.001 m3.
        EXPECT_EQ(vars[0]->ValueStr, "1.234");
        EXPECT_EQ(vars[1]->Desc_Type_Data, "Error Flag (Binary)");
    }
}

TEST_F(WirelessDecode, Mode7WrongKeyKeepsThePreviousReading) {
    Mode7 good;
    decode(datagram(TRadioModule::rmTelit, mode7Body(good), 0x50));
    list.Set_Key(0, good.key);
    decode(datagram(TRadioModule::rmTelit, mode7Body(good), 0x50), TRadioModule::rmTelit, kT1);
    const TSlave_wMBus before = meter();
    ASSERT_FALSE(before.Cripted);
    ASSERT_EQ(realVars(before).size(), 2u);

    // The same meter address, but a key the list does not hold. The volume in it is 0 and the
    // trailer differs, so anything taken over from this telegram would show against 1.234 and the
    // old signal strength.
    Mode7 other = good;
    other.key = arr<16>("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
    other.counter = 0x18;
    other.plain = "2F 2F 04 13 00 00 00 00 2F 2F 2F 2F 2F 2F 2F 2F";
    // Drops the two earlier reports, so the final check counts just the undecryptable telegram.
    reports.clear();
    decode(datagram(TRadioModule::rmTelit, mode7Body(other), 0x10), TRadioModule::rmTelit, kT2);
    const TSlave_wMBus after = meter();
    EXPECT_FALSE(after.Cripted);
    // Time, signal strength and values stay together as one reading: updating the time alone would
    // make the old value look fresh.
    EXPECT_EQ(after.DateTime, kT1);
    EXPECT_EQ(after.RSSI, before.RSSI);
    ASSERT_EQ(realVars(after).size(), 2u);
    EXPECT_EQ(realVars(after)[0]->ValueStr, "1.234");
    EXPECT_EQ(reports, std::vector<int>{0}) << "the telegram is still reported";
}

TEST_F(WirelessDecode, Mode7WithoutCounterIsNotDecrypted) {
    Mode7 m;
    // The control word then lacks bit 11 and the four counter bytes are absent, so the session key
    // cannot be derived even with the right meter key.
    m.withCounter = false;
    const auto d = datagram(TRadioModule::rmTelit, mode7Body(m));
    decode(d);
    list.Set_Key(0, m.key);
    decode(d);
    EXPECT_TRUE(meter().Cripted);
    EXPECT_TRUE(meter().List_Var.empty());
}

TEST_F(WirelessDecode, ReadabilityAndRecordStartByCiChain) {
    const std::string rec = "04 13 D2 04 00 00";  // 1.234 m3
    // Each header ends right before the records. After its CI byte, 7A takes 4 bytes and 72 takes
    // 12; 8C takes 2 and 8D takes 8 before the next CI. With the L field at 0 and the address at 1
    // to 9, a first CI of 72 sits at 10 and its records start at 10 + 1 + 12 = 23.
    struct Case {
        const char* name;
        std::string header;  // from the first CI up to the records
        bool readable;
    } cases[] = {
        {"7A mode 0", "7A 01 00 00 00", true},
        {"7A mode 5 without 2F 2F", "7A 01 00 10 05", false},
        {"7A mode 5 with 2F 2F", "7A 01 00 10 05 2F 2F", true},
        {"72 mode 0, records at 23", "72 11 22 33 44 21 04 01 07 01 00 00 00", true},
        {"72 any mode with 2F 2F", "72 11 22 33 44 21 04 01 07 01 00 10 07 2F 2F", true},
        {"72 mode 5 without 2F 2F", "72 11 22 33 44 21 04 01 07 01 00 10 05", false},
        {"8C 78", "8C 20 01 78", true},
        {"8C 72 mode 0", "8C 20 01 72 11 22 33 44 21 04 01 07 01 00 00 00", true},
        {"8D 78", "8D 20 01 00 00 00 00 00 00 78", true},
        {"8D 7A mode 0", "8D 20 01 00 00 00 00 00 00 7A 01 00 00 00", true},
        {"8D 72 mode 5 with 2F 2F", "8D 20 01 00 00 00 00 00 00 72 11 22 33 44 21 04 01 07 01 00 10 05 2F 2F", true},
        {"8E 78 is never readable", "8E 20 01 21 04 11 22 33 44 01 07 78", false},
        {"8F 78 is never readable", "8F 20 01 21 04 11 22 33 44 01 07 00 00 00 00 00 00 78", false},
        {"unknown CI", "51 11 22 33 44 21 04 01 07 01 00 00 00", false},
        {"8C with unknown next CI", "8C 20 01 51", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list.Clear();
        // Index 0 is expected for the unreadable cases too: a meter with a valid address is listed
        // even when its payload cannot be read.
        ASSERT_EQ(decode(datagram(TRadioModule::rmTelit, cat({hex(kOmsAddress), hex(c.header), hex(rec)}))), 0);
        const TSlave_wMBus m = meter();
        EXPECT_EQ(m.Cripted, !c.readable);
        const auto vars = realVars(m);
        if (c.readable) {
            ASSERT_EQ(vars.size(), 1u);
            EXPECT_EQ(vars[0]->ValueStr, "1.234");
        } else {
            // Fillers must be absent as well, so the whole list is checked and not just the real
            // values.
            EXPECT_TRUE(m.List_Var.empty());
        }
    }
}

TEST_F(WirelessDecode, AuthenticationLayerOutsideMode7ReadsItsPayloadRightAfterTheHeader) {
    // 8C 90 with a one-byte layer (A = 1); the 7A header's configuration word carries bit 13 and the
    // byte at 20 + A has bit 6, which announce extra bytes only in a mode 7 header.
    struct Case {
        const char* name;
        std::string header;  // from the 7A CI to the byte before 21 + A
        bool readable;
    } cases[] = {
        {"mode 0 with bit 13", "7A 01 00 00 20 40", true},
        {"mode 5 with bit 13", "7A 01 00 00 25 40", true},
        {"mode 0, layer not followed by 7A", "51 01 00 00 20 40", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list.Clear();
        decode(datagram(TRadioModule::rmTelit, cat({hex(kOmsAddress), hex("8C 20 01 90 01 00"), hex(c.header),
                                                    hex("2F 2F 04 13 D2 04 00 00 2F 2F 2F 2F 2F")})));
        const TSlave_wMBus m = meter();
        EXPECT_EQ(m.Cripted, !c.readable);
        const auto vars = realVars(m);
        EXPECT_EQ(vars.size(), c.readable ? 1u : 0u);
        // The size check above does not stop the test, so an empty result must be excluded before
        // indexing.
        if (c.readable && !vars.empty()) EXPECT_EQ(vars[0]->ValueStr, "1.234");
    }
}

TEST_F(WirelessDecode, ExtendedLinkLayerWithAuthenticationLayerIsReadableWithoutRecords) {
    // 8D 90 with 2F 2F at 27 + A: readable, but no record start is known for it.
    decode(datagram(TRadioModule::rmTelit, cat({hex(kOmsAddress), hex("8D 20 01 00 00 00 00 00 00 90 02 00 00"),
                                  hex("7A 01 00 00 00 00 2F 2F 04 13 D2 04 00 00")})));
    // A = 2 puts the filler pair at 29. An empty value list therefore does not imply an encrypted
    // meter; the two fields have to be read separately.
    EXPECT_FALSE(meter().Cripted);
    EXPECT_TRUE(meter().List_Var.empty());
}

TEST_F(WirelessDecode, MetersAreToldApartByTheirApplicationAddress) {
    const auto body = cat({hex(kOmsAddress), hex("7A 01 00 00 00 04 13 D2 04 00 00")});
    EXPECT_EQ(decode(datagram(TRadioModule::rmTelit, body)), 0);
    EXPECT_EQ(decode(datagram(TRadioModule::rmTelit, body)), 0);
    auto otherVersion = body;
    // Offset 7 is the version byte. Manufacturer, ID and device type stay equal, so the version
    // alone must be enough to list a second meter.
    otherVersion[7] = 0x34;
    EXPECT_EQ(decode(datagram(TRadioModule::rmTelit, otherVersion)), 1);
    // With first CI 0x72 the application address comes from the long header, not the link layer.
    const auto longHeader = cat({hex(kOmsAddress), hex("72 11 22 33 44 21 04 01 07 01 00 00 00 04 13 D2 04 00 00")});
    EXPECT_EQ(decode(datagram(TRadioModule::rmTelit, longHeader)), 2);
    const TSlave_wMBus m = meter(2);
    // The long header's ID 11 22 33 44 is low byte first. Its manufacturer 21 04 is 0x0421, three
    // 5-bit groups of value 1, which spell AAA.
    EXPECT_EQ(m.ALA_Address, 0x44332211u);
    EXPECT_EQ(m.ALA_Manufacturer, 0x0421);
    EXPECT_EQ(m.ALA_Manu_str, "AAA");
    EXPECT_EQ(m.ALA_Version, 0x01);
    EXPECT_EQ(m.ALA_DeviceType, 0x07);
    // The link-layer address is kept beside the application address, so the sender remains known
    // when both differ.
    EXPECT_EQ(m.LLA_Address, 0x12345678u);
    EXPECT_EQ(m.LLA_Manu_str, "ELS");
    EXPECT_EQ(list.Count(), 3);
}

TEST_F(WirelessDecode, SignalStrengthFromTheTrailer) {
    // The RadioCrafts values fit a signed byte halved toward zero, plus 1: 0xA0 is -96, so -48 + 1
    // = -47, and 0xFF is -1, so 0 + 1 = 1. The Telit values fit minus the trailer minus 2, kept in
    // 8 bits: 0x50 gives -82, and 0xFE gives -256, which wraps to 0.
    struct Case {
        TRadioModule module;
        uint8_t trailer;
        int8_t rssi;
    } cases[] = {
        {TRadioModule::rmRadioCrafts, 0xA0, -47}, {TRadioModule::rmTelit, 0x50, -82}, {TRadioModule::rmTelit, 0x00, -2},  {TRadioModule::rmTelit, 0xFE, 0},
        {TRadioModule::rmRadioCrafts, 0x7F, 64},  {TRadioModule::rmRadioCrafts, 0xFF, 1}, {TRadioModule::rmRadioCrafts, 0x00, 1}, {TRadioModule::rmRadioCrafts, 0x81, -62},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.trailer));
        EXPECT_EQ(Wireless_RSSI(c.module, c.trailer), c.rssi);
        list.Clear();
        // The second check goes through a whole datagram, which also shows that the trailer is
        // picked from the right place for each module.
        decode(datagram(c.module, cat({hex(kOmsAddress), hex("7A 01 00 00 00")}), c.trailer), c.module);
        EXPECT_EQ(meter().RSSI, c.rssi);
    }
}

TEST_F(WirelessDecode, MalformedDatagramsAreDroppedOrNotReadable) {
    Mode7 m7;
    const std::vector<std::vector<uint8_t>> bodies = {
        omsBehind8C(kOmsCipher),
        mode7Body(m7),
        cat({hex(kOmsAddress), hex("72 11 22 33 44 21 04 01 07 01 00 00 00 04 13 D2 04 00 00")}),
        cat({hex(kOmsAddress), hex("8C 20 2A 90 FF 00 2C")}),  // AFL length far past the end
    };
    for (TRadioModule module : {TRadioModule::rmTelit, TRadioModule::rmRadioCrafts}) {
        for (const auto& full : bodies) {
            // Every cut of the telegram, with an L field that matches what is left.
            for (size_t n = 0; n <= full.size(); ++n) {
                SCOPED_TRACE(n);
                list.Clear();
                // datagram() recomputes the L field for the cut body, so the length check passes
                // and the header parser itself meets the missing bytes.
                const std::vector<uint8_t> body(full.begin(), full.begin() + long(n));
                const int first = decode(datagram(module, body), module);
                // A dropped telegram must not leave a half-filled meter behind.
                if (first < 0) {
                    EXPECT_EQ(list.Count(), 0);
                    continue;
                }
                // A meter that was listed gets a key, so the next call also runs the decryption
                // path on cut payloads. For the cuts of the first body this is the key it was
                // encrypted with.
                list.Set_Key(first, n == full.size() ? arr<16>("00000000000000000000000000000000") : kOmsKey);
                // The result is not compared: a cut may be readable or not, and what counts is
                // that decoding gets through it.
                decode(datagram(module, body), module);
            }
        }
    }
    // Lengths that do not match the L field never reach a meter.
    for (const auto& d : {std::vector<uint8_t>{}, std::vector<uint8_t>{0x00}, hex("05 01 02"), hex("FF 01 02 03")}) {
        // The L field announces 5 or 255 bytes where 2 or 3 follow, and the first two inputs hold
        // no telegram at all.
        EXPECT_EQ(decode(d, TRadioModule::rmTelit), -1);
        EXPECT_EQ(decode(d, TRadioModule::rmRadioCrafts), -1);
    }
    list.Clear();
    EXPECT_EQ(decode(datagram(TRadioModule::rmTelit, hex("44 93 15 78 56 34 12 33 03"))), -1) << "no CI field";
    // CI 72 must be followed by 12 header bytes. With two of them there is no complete application
    // address to list the meter under.
    EXPECT_EQ(decode(datagram(TRadioModule::rmTelit, hex("44 93 15 78 56 34 12 33 03 72 11 22"))), -1) << "long address cut";
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(WirelessDecode, NothingEscapesTheListener) {
    const auto d = datagram(TRadioModule::rmTelit, omsBehind8C(kOmsPlain));
    // The payload is readable without a key, so decoding succeeds and the exception comes from the
    // callback. It must end as -1, since an escaping exception would leave the listener thread.
    const int r = Decode_Wireless_Frame(list, TRadioModule::rmTelit, d, kT1, [](int, const TSlave_wMBus&) {
        throw std::runtime_error("report failed");
    });
    EXPECT_EQ(r, -1);
    EXPECT_EQ(list.Count(), 1) << "the meter heard stays listed";
    EXPECT_EQ(list.Decode_Failures(), 1u);
    // A datagram that is only dropped is no failure; a second failure counts again, also after Clear.
    EXPECT_EQ(decode(datagram(TRadioModule::rmTelit, hex("44 93 15"))), -1);
    EXPECT_EQ(list.Decode_Failures(), 1u);
    list.Clear();
    // An int is not derived from std::exception, so a handler for that type alone would let it
    // through.
    Decode_Wireless_Frame(list, TRadioModule::rmTelit, d, kT1, [](int, const TSlave_wMBus&) { throw 7; });
    EXPECT_EQ(list.Decode_Failures(), 2u);
}

namespace {

// Reports of the listener thread, waited for on a condition.
struct Reports {
    // Guards got, which the callback fills while the test waits, counts or clears.
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::pair<int, uint32_t>> got;  // index and meter ID

    TNotifyWireless notify() {
        // The callback keeps a pointer to this object, so the object must outlive the link that
        // calls it.
        return [this](int index, const TSlave_wMBus& meter) {
            std::lock_guard lock(m);
            got.emplace_back(index, meter.ALA_Address);
            cv.notify_all();
        };
    }
    // The bound only ends a test whose datagram was lost.
    bool waitFor(uint32_t id, std::chrono::milliseconds wait = std::chrono::seconds(60)) {
        std::unique_lock lock(m);
        // The condition is tested before the first wait, so a report that came earlier is not
        // missed. An old entry with the same ID would also satisfy it, hence clear() before
        // waiting for a repeated telegram.
        return cv.wait_for(lock, wait, [&] {
            return std::any_of(got.begin(), got.end(), [&](const auto& r) { return r.second == id; });
        });
    }
    size_t count() {
        std::lock_guard lock(m);
        return got.size();
    }
    void clear() {
        std::lock_guard lock(m);
        got.clear();
    }
};

}  // namespace

TEST_F(WirelessDecode, ListenerDecodesOverLoopbackWhileTheUserSetsKeys) {
    // Declared before the link and so destroyed after it, also when a failed assertion leaves the
    // test early.
    Reports heard;
    TMBusLink link(plat::createUdpEndpoint());
    link.Open();
    link.Set_IP_Address(QStringLiteral("127.0.0.1"));
    link.Set_Wireless_Receive(TRadioModule::rmTelit, [&](std::span<const uint8_t> t, TRadioModule module) {
        // This runs for incoming datagrams while the test thread keys, reads and clears the same
        // list.
        Decode_Wireless_Frame(list, module, t, QDateTime::currentDateTime(), heard.notify());
    });
    auto gateway = plat::createUdpEndpoint();
    gateway->open(0, [](std::span<const uint8_t>, const plat::UdpSender&) {});
    const QString loopback = QStringLiteral("127.0.0.1");
    auto send = [&](const std::vector<uint8_t>& d) { gateway->send(loopback, link.Local_Port(), d); };

    const auto oms = datagram(TRadioModule::rmTelit, omsBehind8C(kOmsCipher));
    auto otherMeter = datagram(TRadioModule::rmTelit, cat({hex(kOmsAddress), hex("7A 01 00 00 00 04 13 D2 04 00 00")}));
    // Offset 4 is the L field plus three address bytes, so this replaces 78, the lowest byte of
    // the ID.
    otherMeter[4] = 0x99;  // ID 12345699

    // A datagram cut inside its header and a length that does not fit never reach a meter.
    send(datagram(TRadioModule::rmTelit, hex("44 93 15 78 56")));
    // The L field says 0x30 = 48 bytes, but 10 follow.
    send(hex("30 44 93 15 78 56 34 12 33 03 7A"));
    send(oms);
    ASSERT_TRUE(heard.waitFor(0x12345678));
    // One report in total shows that the two bad datagrams sent before were not passed on as
    // meters.
    EXPECT_EQ(heard.count(), 1u);
    EXPECT_TRUE(meter().Cripted);

    ASSERT_TRUE(list.Set_Key(0, kOmsKey));
    // Without this the wait below would end at once on the report from before the key was set.
    heard.clear();
    send(oms);
    ASSERT_TRUE(heard.waitFor(0x12345678));
    EXPECT_FALSE(meter().Cripted);
    EXPECT_EQ(realVars(meter()).size(), 3u);

    // The user interface keys, reads and clears the list while telegrams keep arriving.
    heard.clear();
    for (int i = 0; i < 200; ++i) {
        send(oms);
        // The result is ignored, because after a Clear the list may have no meter 0 to take the
        // key.
        if (i % 3 == 0) list.Set_Key(0, kOmsKey);
        // The snapshot may be missing or still encrypted, depending on how far the listener is. A
        // readable one must hold the three records together, not a partly filled list.
        if (auto m = list.Snapshot(0); m && !m->Cripted) EXPECT_EQ(realVars(*m).size(), 3u);
        if (i % 50 == 49) list.Clear();
    }
    // Loopback may drop a datagram when the burst fills the socket: the closing marker is resent
    // until it is heard, however long the listener takes over the burst.
    bool marker = false;
    // Up to 24 tries of 5 seconds bound the wait to two minutes. The marker has its own ID, so
    // late reports from the burst cannot be taken for it.
    for (int i = 0; i < 24 && !marker; ++i) {
        send(otherMeter);
        marker = heard.waitFor(0x12345699, std::chrono::seconds(5));
    }
    ASSERT_TRUE(marker);
    // Closing comes before the final count, so the listener no longer changes the list. After the
    // last Clear, late burst telegrams may have listed the first meter again beside the marker, so
    // at least one entry is expected.
    link.Close();
    EXPECT_GE(list.Count(), 1);
}
