// CBC decryption split into several calls at every block boundary, with the chaining value handed
// from one call to the next, input streams positioned anywhere and outputs that already hold bytes;
// CMAC over the first bytes of streams that hold more and sit at any position. OpenSSL decides.
#include "AesOracle.h"
#include "mbus/Aes128.h"

#include <gtest/gtest.h>

#include <random>

namespace {

std::vector<uint8_t> randomBytes(std::mt19937& rng, size_t n) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = uint8_t(rng() & 0xFF);
    return v;
}

template <size_t N>
std::array<uint8_t, N> randomArray(std::mt19937& rng) {
    std::array<uint8_t, N> a;
    for (auto& b : a) b = uint8_t(rng() & 0xFF);
    return a;
}

}  // namespace

TEST(AesStreams, CbcSplitAtEveryBlockBoundaryGivesTheWholePlaintext) {
    std::mt19937 rng(7103);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        const TAESKey128 key = randomArray<16>(rng);
        const TAESIV iv = randomArray<16>(rng);
        const size_t blocks = 1 + rng() % 12;
        const auto cipher = randomBytes(rng, blocks * 16);
        const auto plain = aes_oracle::cbc(false, key.data(), iv.data(), cipher);
        const auto prefix = randomBytes(rng, rng() % 20);  // bytes the output already holds

        for (size_t cut = 0; cut <= blocks; ++cut) {
            SCOPED_TRACE(cut);
            TMemoryByteStream in(cipher), out(prefix);
            out.Seek(out.Size());
            const TAESIV ivCopy = iv;
            if (cut > 0) AesCbcDecryptStream(in, int64_t(cut * 16), key, out, iv);
            ASSERT_EQ(iv, ivCopy) << "the caller's IV is left alone";
            ASSERT_EQ(in.Position(), int64_t(cut * 16));
            TAESIV chain = iv;
            if (cut > 0) std::copy_n(cipher.begin() + std::ptrdiff_t(cut * 16 - 16), 16, chain.begin());
            // The rest: a count past the end is cut to what the stream holds.
            AesCbcDecryptStream(in, int64_t(blocks * 16 + 16 * (rng() % 3)), key, out, chain);
            std::vector<uint8_t> expected = prefix;
            expected.insert(expected.end(), plain.begin(), plain.end());
            ASSERT_EQ(out.Bytes(), expected);
        }
    }
}

TEST(AesStreams, CbcFromAMisalignedPositionRefusesAndWritesNothing) {
    std::mt19937 rng(17);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const TAESKey128 key = randomArray<16>(rng);
        const auto cipher = randomBytes(rng, 16 * (1 + rng() % 6));
        TMemoryByteStream in(cipher), out;
        const int64_t pos = 1 + int64_t(rng() % (cipher.size() - 1));
        in.Seek(pos);
        const int64_t rest = int64_t(cipher.size()) - pos;
        if (rest % 16 == 0) continue;
        EXPECT_THROW(AesCbcDecryptStream(in, rest + int64_t(rng() % 40), key, out, TAESIV{}), EAESError);
        EXPECT_EQ(out.Size(), 0);
        // A whole number of blocks from that position decrypts exactly those bytes.
        const int64_t whole = rest / 16 * 16;
        if (whole == 0) continue;
        TMemoryByteStream in2(cipher), out2;
        in2.Seek(pos);
        TAESIV chain{};
        AesCbcDecryptStream(in2, whole, key, out2, chain);
        const std::vector<uint8_t> part(cipher.begin() + pos, cipher.begin() + pos + whole);
        EXPECT_EQ(out2.Bytes(), aes_oracle::cbc(false, key.data(), chain.data(), part));
    }
}

TEST(AesStreams, CmacCoversTheFirstCountBytesFromAnyPosition) {
    std::mt19937 rng(4493);
    for (int round = 0; round < 2000; ++round) {
        SCOPED_TRACE(round);
        const TAESKey128 key = randomArray<16>(rng);
        const size_t count = rng() % 100;
        auto bytes = randomBytes(rng, count + rng() % 40);
        TMemoryByteStream s(bytes);
        s.Seek(int64_t(rng() % (bytes.size() + 1)));
        TAESBlock tag;
        AesCmacStream(s, int64_t(count), key, tag);
        ASSERT_EQ(tag, aes_oracle::cmac(key.data(), bytes.data(), count));
        // Twice on the same stream gives the same tag: nothing depends on where the first left it.
        TAESBlock again;
        AesCmacStream(s, int64_t(count), key, again);
        ASSERT_EQ(again, tag);
    }
}
