// Wireless telegrams at and past their limits: every CI chain, every length, with a key set so that
// both decryption paths run on whatever the bytes say.
#include "mbus/UWMBusDecode.h"
#include "platform/FormatSettings.h"

#include <gtest/gtest.h>

#include <random>

using namespace mbus;

TEST(WirelessGeneratedTelegrams, GeneratedTelegramsNeverFailTheDecoder) {
    plat::setFormatSettingsOverride(plat::FormatSettings{});
    TWMBusSlaveList list;
    std::mt19937 random(147);
    std::uniform_int_distribution<int> byte(0, 255);
    const uint8_t firstCi[] = {0x7A, 0x72, 0x8C, 0x8D, 0x8E, 0x8F, 0x90};
    const uint8_t nextCi[] = {0x78, 0x7A, 0x72, 0x90};
    const QDateTime now(QDate(2026, 3, 1), QTime(10, 0, 0));
    int decoded = 0;
    for (int round = 0; round < 6000; ++round) {
        const TRadioModule module = round % 2 ? TRadioModule::rmTelit : TRadioModule::rmRadioCrafts;
        const size_t bodyLength = size_t(10 + round % 120);
        std::vector<uint8_t> body(bodyLength);
        for (auto& b : body) b = uint8_t(byte(random));
        // A few meters only, so that keys set below are used by later telegrams.
        body[0] = 0x44;
        body[1] = 0x93;
        body[2] = 0x15;
        body[3] = uint8_t(round % 3);
        std::fill(body.begin() + 4, body.begin() + 9, 0x00);
        body[9] = firstCi[round % 7];
        if (body.size() > 12) body[12] = nextCi[(round / 7) % 4];
        if (body.size() > 18) body[18] = nextCi[(round / 28) % 4];
        if (body.size() > 13 && (round / 7) % 4 == 3) body[13] = uint8_t(round % 40);  // AFL length
        std::vector<uint8_t> d;
        d.push_back(uint8_t(module == TRadioModule::rmTelit ? body.size() : body.size() + 1));
        d.insert(d.end(), body.begin(), body.end());
        if (module == TRadioModule::rmTelit) d.push_back(0x00);
        d.push_back(uint8_t(byte(random)));
        if (d[0] != (module == TRadioModule::rmTelit ? d.size() - 3 : d.size() - 1)) continue;
        if (Decode_Wireless_Frame(list, module, d, now, {}) >= 0) ++decoded;
        for (int i = 0; i < list.Count(); ++i) {
            TAESKey128 key{};
            key[0] = uint8_t(round);
            list.Set_Key(i, key);
        }
    }
    plat::setFormatSettingsOverride(std::nullopt);
    EXPECT_GT(decoded, 0);
    EXPECT_EQ(list.Decode_Failures(), 0u);
}
