// Wireless telegrams built for every CI chain, security mode and radio module, each decoded result
// (addresses, manufacturer letters, signal strength, readability, where the records start, the
// meter's state after a refused telegram) compared with a plain model of the telegram layout.
#include "AesOracle.h"
#include "mbus/UWMBusDecode.h"
#include "platform/FormatSettings.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <sstream>

using namespace mbus;

namespace {

struct Addr {
    uint16_t man;
    uint32_t id;
    uint8_t ver, type;
};

void putAddr(std::vector<uint8_t>& b, const Addr& a, bool idFirst) {
    auto id = [&] {
        for (int k = 0; k < 4; ++k) b.push_back(uint8_t(a.id >> (8 * k)));
    };
    auto man = [&] {
        b.push_back(uint8_t(a.man));
        b.push_back(uint8_t(a.man >> 8));
    };
    if (idFirst) id(), man();
    else man(), id();
    b.push_back(a.ver);
    b.push_back(a.type);
}

QString letters(uint16_t code) {
    QString s;
    for (int shift : {10, 5, 0}) {
        const int c = ((code >> shift) & 0x1F) + 64;
        s += (c >= 65 && c <= 90) ? QChar(c) : QChar(u'?');
    }
    return s;
}

int8_t modelRssi(bool telit, uint8_t s) {
    if (telit) return int8_t(uint8_t((256 - s - 2) & 0xFF));
    const int v = int8_t(s);
    return int8_t(v / 2 + 1);  // C++ division truncates toward zero
}

// What one generated telegram should give.
struct Expect {
    Addr lla, ala;
    bool readable = false;
    std::vector<QString> values;  // the real records' values in order; fillers are counted apart
    size_t items = 0;             // every item, fillers included
    bool dropped = false;         // a refused mode-7 telegram: the meter stays as it was
};

}  // namespace

TEST(WirelessModel, DecodedMetersMatchTheTelegramLayoutForEveryChain) {
    plat::setFormatSettingsOverride(plat::FormatSettings{});
    std::mt19937 rng(7104);
    auto byte = [&] { return uint8_t(rng() & 0xFF); };
    const QDateTime first(QDate(2026, 3, 1), QTime(10, 0, 0));
    const QDateTime second(QDate(2026, 3, 1), QTime(10, 0, 5));
    // Per chain: telegrams whose records were decoded and compared, and refused mode-7 telegrams.
    std::array<int, 12> withValues{}, dropped{};

    for (int round = 0; round < 3000; ++round) {
        const bool telit = round % 2 == 0;
        const TRadioModule module = telit ? TRadioModule::rmTelit : TRadioModule::rmRadioCrafts;
        // chains: 0 7A, 1 72, 2 8C78, 3 8C7A, 4 8C72, 5 8C90, 6 8D78, 7 8D7A, 8 8D72, 9 8D90, 10 8E, 11 8F
        const int chain = (round / 2) % 12;
        const int sec = rng() % 3;  // 0 plain (mode 0), 1 encrypted with the right key, 2 with a wrong key
        Addr lla{uint16_t(rng() & 0x7FFF), uint32_t(rng()), byte(), byte()};
        Addr other{uint16_t(rng() & 0x7FFF), uint32_t(rng()), byte(), byte()};
        TAESKey128 key;
        for (auto& k : key) k = byte();
        TAESKey128 given = key;
        if (sec == 2) given[size_t(rng() % 16)] ^= uint8_t(1 + rng() % 255);

        // The records: fillers, then some 32-bit volumes with exponent 0 (VIF 0x16).
        std::vector<uint8_t> rec;
        std::vector<QString> values;
        size_t fillers = 0;
        const bool leadIdle = rng() % 2 == 0;
        if (leadIdle) rec.insert(rec.end(), {0x2F, 0x2F}), fillers += 2;
        const int nrec = int(rng() % 4);
        for (int r = 0; r < nrec; ++r) {
            const int32_t v = int32_t(rng());
            rec.insert(rec.end(), {0x04, 0x16});
            for (int k = 0; k < 4; ++k) rec.push_back(uint8_t(uint32_t(v) >> (8 * k)));
            values.push_back(QString::number(v));
        }

        const uint8_t acc = byte(), ci2[] = {0x78, 0x7A, 0x72, 0x90};
        std::vector<uint8_t> b = {0, byte()};  // L set below, C
        putAddr(b, lla, false);
        Expect e;
        e.lla = lla;
        e.ala = lla;
        const uint8_t ci1 = chain <= 1 ? (chain == 0 ? 0x7A : 0x72) : chain <= 5 ? 0x8C : chain <= 9 ? 0x8D : chain == 10 ? 0x8E : 0x8F;
        b.push_back(ci1);
        bool encryptMode5 = false, mode7 = false;
        int cwAt = -1;
        size_t payloadAt = 0;
        auto header7A = [&](int mode) {
            b.push_back(acc);
            b.push_back(byte() & 0x00);  // status
            cwAt = int(b.size());
            b.push_back(0);
            b.push_back(uint8_t(mode));
        };
        auto header72 = [&](int mode) {
            putAddr(b, other, true);
            e.ala = other;
            header7A(mode);
        };
        // Security mode of the long and short headers: mode 5 only where the decoder decrypts it
        // (behind 0x8C 0x7A), otherwise plain.
        const int mode = (sec != 0 && chain == 3) ? 5 : 0;
        switch (chain) {
        case 0: header7A(0); break;
        case 1: header72(0); e.ala = other; break;
        case 2: case 3: case 4: case 5: {
            b.push_back(byte());  // CC
            b.push_back(acc);     // ACC
            const uint8_t c2 = ci2[chain - 2];
            b.push_back(c2);
            if (c2 == 0x7A) header7A(mode), encryptMode5 = mode == 5;
            else if (c2 == 0x72) putAddr(b, other, true), header7A(0);  // application address ignored here
            else if (c2 == 0x90) mode7 = true;
            break;
        }
        case 6: case 7: case 8: case 9: {
            b.push_back(byte());
            b.push_back(acc);
            for (int k = 0; k < 6; ++k) b.push_back(byte());  // session number, CRC
            const uint8_t c2 = ci2[chain - 6];
            b.push_back(c2);
            if (c2 == 0x7A) header7A(0);
            else if (c2 == 0x72) putAddr(b, other, true), header7A(0);
            break;
        }
        default: {
            // 0x8E / 0x8F: the application address is read from bytes 11-18 whatever they are.
            std::vector<uint8_t> rest;
            for (int k = 0; k < 30; ++k) rest.push_back(byte());
            b.insert(b.end(), rest.begin(), rest.end());
            e.ala = Addr{uint16_t(b[15] | b[16] << 8), uint32_t(b[11] | b[12] << 8 | b[13] << 16 | uint32_t(b[14]) << 24),
                         b[17], b[18]};
            break;
        }
        }

        std::vector<uint8_t> plain = rec;
        if (mode7) {
            // AFL: length A, fragmentation control word with message control, counter and MAC.
            const bool withKi = rng() % 2, withLen = rng() % 2;
            const int macKind = 3 + int(rng() % 6);  // message control low nibble 3..8
            const int macLen[] = {0, 0, 0, 2, 4, 8, 12, 16, 12};
            uint16_t fcl = (1 << 13) | (1 << 11) | (1 << 10);
            if (withKi) fcl |= 1 << 9;
            if (withLen) fcl |= 1 << 12;
            std::vector<uint8_t> afl = {uint8_t(fcl), uint8_t(fcl >> 8), uint8_t(macKind)};
            if (withKi) afl.insert(afl.end(), {byte(), byte()});
            uint8_t counter[4] = {byte(), byte(), byte(), byte()};
            afl.insert(afl.end(), counter, counter + 4);
            for (int k = 0; k < macLen[macKind]; ++k) afl.push_back(byte());
            if (withLen) afl.insert(afl.end(), {byte(), byte()});
            b.push_back(uint8_t(afl.size()));
            b.insert(b.end(), afl.begin(), afl.end());
            b.push_back(0x7A);
            b.push_back(byte());  // ACC
            b.push_back(0x00);    // status
            cwAt = int(b.size());
            b.push_back(0);
            b.push_back(0x07);  // mode 7
            b.push_back(0x00);  // configuration-field extension
            // Plaintext starts 2F 2F and is padded with fillers to whole blocks.
            plain.clear();
            plain.insert(plain.end(), {0x2F, 0x2F});
            fillers = 2;
            if (leadIdle) plain.insert(plain.end(), {0x2F, 0x2F}), fillers += 2;
            plain.insert(plain.end(), rec.begin() + (leadIdle ? 2 : 0), rec.end());
            while (plain.size() % 16) plain.push_back(0x2F), ++fillers;
            b[size_t(cwAt)] = uint8_t((plain.size() / 16) << 4);
            uint8_t input[16] = {0x00};
            std::copy_n(counter, 4, input + 1);
            std::copy_n(b.begin() + 4, 4, input + 5);
            std::fill(input + 9, input + 16, uint8_t(0x07));
            const auto session = aes_oracle::cmac(key.data(), input, 16);
            const uint8_t zero[16] = {};
            payloadAt = b.size();
            const auto cipher = sec == 0 ? plain : aes_oracle::cbc(true, session.data(), zero, plain);
            b.insert(b.end(), cipher.begin(), cipher.end());
            e.readable = true;
            e.dropped = sec == 2;
        } else if (encryptMode5) {
            plain.clear();
            plain.insert(plain.end(), {0x2F, 0x2F});
            fillers = 2;
            if (leadIdle) plain.insert(plain.end(), {0x2F, 0x2F}), fillers += 2;
            plain.insert(plain.end(), rec.begin() + (leadIdle ? 2 : 0), rec.end());
            while (plain.size() % 16) plain.push_back(0x2F), ++fillers;
            b[size_t(cwAt)] = uint8_t((plain.size() / 16) << 4);
            uint8_t iv[16];
            std::copy_n(b.begin() + 2, 8, iv);
            std::fill(iv + 8, iv + 16, acc);
            payloadAt = b.size();
            const auto cipher = aes_oracle::cbc(true, key.data(), iv, plain);
            b.insert(b.end(), cipher.begin(), cipher.end());
            e.readable = sec == 1;
        } else if (chain == 9) {
            // 0x8D 0x90: readable with 2F 2F at 27 + A', and no records decoded.
            const uint8_t a = uint8_t(rng() % 8);
            b.push_back(a);
            while (b.size() < size_t(27 + a)) b.push_back(0x11);
            const bool idle = rng() % 2;
            b.push_back(idle ? 0x2F : 0x11);
            b.push_back(0x2F);
            b.push_back(0x11);
            e.readable = idle;
            values.clear();
            fillers = 0;
        } else if (chain >= 10) {
            e.readable = false;
        } else {
            payloadAt = b.size();
            b.insert(b.end(), rec.begin(), rec.end());
            e.readable = true;
        }
        e.values = e.readable ? values : std::vector<QString>{};
        e.items = e.readable ? values.size() + fillers : 0;
        if (chain == 9) e.items = 0;

        // The datagram as the module forwards it.
        const uint8_t s = byte();
        std::vector<uint8_t> d = b;
        if (telit) {
            d[0] = uint8_t(b.size() - 1);
            d.push_back(byte());
            d.push_back(s);
        } else {
            d[0] = uint8_t(b.size());
            d.push_back(s);
        }
        if (d.size() > 255) continue;

        std::ostringstream trace;
        trace << "round " << round << " chain " << chain << " sec " << sec << " telit " << telit << " bytes";
        for (uint8_t x : d) trace << ' ' << std::hex << int(x);
        SCOPED_TRACE(trace.str());

        TWMBusSlaveList list;
        // The meter is heard once in plain (a known state with one record), then given its key.
        if (sec != 0) {
            std::vector<uint8_t> hello = {0, 0x44};
            putAddr(hello, lla, false);
            hello.insert(hello.end(), {0x7A, 0x01, 0x00, 0x00, 0x00, 0x01, 0x16, 0x05});
            if (ci1 != 0x7A && ci1 != 0x8C && ci1 != 0x8D) {
                // The meter is known by its application address: announce it through a 0x72 header.
                hello.resize(10);
                hello.push_back(0x72);
                putAddr(hello, e.ala, true);
                hello.insert(hello.end(), {0x01, 0x00, 0x00, 0x00, 0x01, 0x16, 0x05});
            }
            hello[0] = uint8_t(hello.size());
            hello.push_back(0x80);
            ASSERT_EQ(Decode_Wireless_Frame(list, TRadioModule::rmRadioCrafts, hello, first), 0);
            ASSERT_TRUE(list.Set_Key(0, given));
        }
        const int index = Decode_Wireless_Frame(list, module, d, second);
        ASSERT_EQ(index, 0);
        ASSERT_EQ(list.Count(), 1);
        const auto m = list.Snapshot(0);
        ASSERT_TRUE(m.has_value());
        if (sec == 0) {
            EXPECT_EQ(m->LLA_Manufacturer, e.lla.man);
            EXPECT_EQ(m->LLA_Address, e.lla.id);
            EXPECT_EQ(m->LLA_Version, e.lla.ver);
            EXPECT_EQ(m->LLA_DeviceType, e.lla.type);
            EXPECT_EQ(m->LLA_Manu_str, letters(e.lla.man));
            EXPECT_EQ(m->Message_Type, d[1]);
        }
        EXPECT_EQ(m->ALA_Manufacturer, e.ala.man);
        EXPECT_EQ(m->ALA_Address, e.ala.id);
        EXPECT_EQ(m->ALA_Version, e.ala.ver);
        EXPECT_EQ(m->ALA_DeviceType, e.ala.type);
        EXPECT_EQ(m->ALA_Manu_str, letters(e.ala.man));
        if (e.dropped) {
            EXPECT_EQ(m->DateTime, first);
            EXPECT_EQ(m->RSSI, modelRssi(false, 0x80));
            ASSERT_EQ(m->List_Var.size(), 1u);
            EXPECT_EQ(m->List_Var[0].ValueStr, "5");
            ++dropped[size_t(chain)];
            continue;
        }
        EXPECT_EQ(m->DateTime, second);
        EXPECT_EQ(m->RSSI, modelRssi(telit, s));
        EXPECT_EQ(m->Cripted, !e.readable);
        ASSERT_EQ(m->List_Var.size(), e.items);
        std::vector<QString> got;
        size_t idle = 0;
        for (const auto& v : m->List_Var) {
            if (!v.Real_Wireless_Var) {
                ++idle;
                continue;
            }
            EXPECT_FALSE(v.errata) << v.sterror.toStdString();
            got.push_back(v.ValueStr);
        }
        EXPECT_EQ(got, e.values);
        if (!got.empty() && got == e.values) ++withValues[size_t(chain)];
        (void)payloadAt;
    }
    // The generator reached every readable chain with records, and the refused mode-7 path.
    for (int chain : {0, 1, 2, 3, 4, 5, 6, 7, 8}) EXPECT_GT(withValues[size_t(chain)], 10) << chain;
    EXPECT_GT(dropped[5], 10);
    plat::setFormatSettingsOverride(std::nullopt);
}
