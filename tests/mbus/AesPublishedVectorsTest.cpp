// The AES unit against the published values of FIPS-197 (appendix C.1), SP 800-38A (F.2.2,
// CBC-AES128 decryption) and RFC 4493 (AES-CMAC examples 1 to 3), written here from the documents.
#include "mbus/Aes128.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <vector>



namespace {

std::vector<uint8_t> aesHex(const char* text) {
    const QByteArray b = QByteArray::fromHex(QByteArray(text));
    return std::vector<uint8_t>(b.begin(), b.end());
}

template <typename A>
A aesArray(const char* text) {
    const auto v = aesHex(text);
    A a{};
    // A length mismatch fails the test but does not stop it, so the copy below takes the smaller
    // of both sizes and stays inside the array.
    EXPECT_EQ(v.size(), a.size());
    std::copy_n(v.begin(), std::min(v.size(), a.size()), a.begin());
    return a;
}

}  // namespace

TEST(AesPublishedVectors, Fips197AppendixC1) {
    const auto key = aesArray<TAESKey128>("009e604a6e419cd6a010ed980eea3d8a");
    const auto plain = aesArray<TAESBlock>("00112233445566778899aabbccddeeff");
    const auto cipher = aesArray<TAESBlock>("69c4e0d86a7b0430d8cdb78070b4c55a");
    TAESExpandedKey128 enc, dec;
    AesExpandKey128(key, enc);
    // Decryption has a key schedule of its own: dec serves AesDecryptBlock, enc serves
    // AesEncryptBlock.
    AesExpandDecryptionKey128(key, dec);
    TAESBlock out;
    AesEncryptBlock(plain, enc, out);
    EXPECT_EQ(out, cipher);
    AesDecryptBlock(cipher, dec, out);
    EXPECT_EQ(out, plain);
}

TEST(AesPublishedVectors, Sp800_38aCbcAes128DecryptionOfAllFourBlocks) {
    const auto key = aesArray<TAESKey128>("2b3f4c92420bce57e3989dce43c2c7c5");
    const auto iv = aesArray<TAESIV>("009e604a6e419cd6a010ed980eea3d8a");
    const auto cipher = aesHex(
        "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
        "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
    const auto plain = aesHex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    // The stream holds 64 bytes. The three counts must give the same four blocks: 64 names them
    // exactly, 0 stands for the whole stream, and 1000 is cut to what is there.
    for (const int64_t count : {int64_t(64), int64_t(0), int64_t(1000)}) {
        SCOPED_TRACE(count);
        TMemoryByteStream in(cipher), out;
        AesCbcDecryptStream(in, count, key, out, iv);
        EXPECT_EQ(out.Bytes(), plain);
    }
}

TEST(AesPublishedVectors, Rfc4493CmacExamples) {
    const auto key = aesArray<TAESKey128>("2b3f4c92420bce57e3989dce43c2c7c5");
    const auto message = aesHex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411");
    // CMAC treats a full last block differently from a short or empty one. 0 bytes is the empty
    // message, 16 is one full block, and 40 is two full blocks plus 8 bytes, so both ways are
    // taken.
    const struct {
        int64_t count;
        const char* tag;
    } cases[] = {{0, "bb1d6929e95937287fa37d129b756746"},
                 {16, "070a16b46b4d4144f79bdd9dd04a287c"},
                 {40, "dfa66747de9ae63030ca32611497c827"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // The whole 40 bytes are in the stream, positioned at its end: only count bytes count.
        TMemoryByteStream s(message);
        s.Seek(40);
        TAESBlock tag;
        // Here a count of 0 means no bytes, unlike in AesCbcDecryptStream, where it means the
        // whole stream.
        AesCmacStream(s, c.count, key, tag);
        EXPECT_EQ(tag, aesArray<TAESBlock>(c.tag));
    }
}
