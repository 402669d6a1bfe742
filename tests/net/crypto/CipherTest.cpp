// AES, triple DES and RC4 against published vectors through the cipher engines, on every
// processor path.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "net/crypto/QuorvelAes.h"
#include "net/crypto/QuorvelArc4.h"
#include "net/crypto/QuorvelDes.h"
#include "tests/net/crypto/PrimitiveTestSupport.h"

using namespace primitivetest;

namespace {

// The output is sized to the input because these engines write as many bytes as they read. Any
// chaining or stream state stays in the engine between calls.
Bytes Through(CipherEngine& engine, bool encrypt, const Bytes& input) {
    Bytes output(input.size());
    if (encrypt) {
        engine.Encrypt(input.data(), output.data(), input.size());
    } else {
        engine.Decrypt(input.data(), output.data(), input.size());
    }
    return output;
}

}  // namespace

class AesOnEveryPath : public OnEveryPath {};

// NIST SP 800-38A, F.2.1 to F.2.6: four blocks of CBC under a 128- and a 256-bit key.
TEST_P(AesOnEveryPath, CbcGivesTheSp800_38aResults) {
    // The four blocks go through in one call, so chaining across blocks is checked as well as each
    // block.
    const Bytes iv = FromHex("000102030405060708090a0b0c0d0e0f");
    const Bytes plain = FromHex(
        "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710");
    struct Case {
        const char* key;
        const char* cipher;
    };
    const Case cases[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c",
         "7649abac8119b246cee98e9b12e9197d 5086cb9b507219ee95db113a917678b2"
         "73bed6b8e3c1743b7116e69e22229516 3ff1caa1681fac09120eca307586e1a7"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "f58c4c04d6e5f1ba779eabfb5f7bfbd6 9cfc4e967edb808d679f777bc6702c7d"
         "39f23369a9d9bacfa530e26304231461 b2eb05e2c39be9fcda6c19078c6a9d1b"},
    };
    for (const Case& c : cases) {
        const Bytes key = FromHex(c.key);
        QuorvelAes aes;
        ASSERT_TRUE(aes.Start(key.data(), key.size(), iv.data()));
        // The path picks the implementation, so AES instructions must be in use exactly when the
        // path's features include them.
        EXPECT_EQ(aes.UsesAesInstructions(), GetParam().features.aesNi);
        // Hex strings on both sides give a readable message on mismatch.
        EXPECT_EQ(ToHex(Through(aes, true, plain)), ToHex(FromHex(c.cipher))) << c.key;
        // Start runs again before decrypting, so chaining restarts from the IV rather than from
        // the last ciphertext block.
        ASSERT_TRUE(aes.Start(key.data(), key.size(), iv.data()));
        EXPECT_EQ(ToHex(Through(aes, false, FromHex(c.cipher))), ToHex(plain)) << c.key;
    }
}

// Decryption works on groups of blocks (four, eight, sixteen at once, by path); lengths around
// those groups, decrypted in place, must come back whole.
TEST_P(AesOnEveryPath, DecryptsInPlaceAcrossBlockGroups) {
    const Bytes key = FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const Bytes iv(16, 0x5a);
    // The counts sit on and either side of 4, 8 and 16, so full groups, partial groups and lone
    // tail blocks are all decrypted; 64 covers many full groups.
    for (size_t blocks : {1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 64}) {
        Bytes plain(16 * blocks);
        for (size_t i = 0; i < plain.size(); ++i) {
            plain[i] = static_cast<unsigned char>(i * 31 + blocks);
        }
        QuorvelAes aes;
        ASSERT_TRUE(aes.Start(key.data(), key.size(), iv.data()));
        Bytes data = Through(aes, true, plain);
        ASSERT_TRUE(aes.Start(key.data(), key.size(), iv.data()));
        // In-place CBC decryption still needs each ciphertext block for the next block's XOR after
        // its output has overwritten it, so this checks that the engine keeps a copy.
        aes.Decrypt(data.data(), data.data(), data.size());
        EXPECT_EQ(data, plain) << blocks;
    }
}

TEST_P(AesOnEveryPath, RefusesKeysOtherThan128And256Bits) {
    const Bytes key(33, 1), iv(16, 0);
    QuorvelAes aes;
    // Only 16 and 32 bytes are accepted, so 24 bytes (a 192-bit key) is refused too. The 33-byte
    // buffer keeps every length tried within it.
    for (size_t size : {0, 8, 15, 17, 24, 31, 33}) {
        EXPECT_FALSE(aes.Start(key.data(), size, iv.data())) << size;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, AesOnEveryPath, ::testing::ValuesIn(PathsOnThisMachine()),
                         PathName);

// Single DES (FIPS 81's CBC example) is triple DES with three equal keys; NIST SP 800-67's
// example block-by-block is three-key EDE (each block alone: a new stream from a zero IV).
TEST(QuorvelDes, GivesThePublishedResults) {
    // One engine is restarted for every vector, so each Start must fully replace the earlier key
    // and IV.
    QuorvelDes des;
    const Bytes single = FromHex("0123456789abcdef 0123456789abcdef 0123456789abcdef");
    const Bytes iv = FromHex("1234567890abcdef");
    const Bytes plain = FromText("Now is the time for all ");
    const Bytes cipher = FromHex("e5c7cdde872bf27c 43e934008c389c0f 683788499a7c05f6");
    // With K1 = K2 = K3, encrypt-decrypt-encrypt collapses to a single DES encryption, so the
    // three-block FIPS 81 CBC result applies.
    ASSERT_TRUE(des.Start(single.data(), single.size(), iv.data()));
    EXPECT_EQ(ToHex(Through(des, true, plain)), ToHex(cipher));
    ASSERT_TRUE(des.Start(single.data(), single.size(), iv.data()));
    EXPECT_EQ(Through(des, false, cipher), plain);

    const Bytes three = FromHex("0123456789ABCDEF 23456789ABCDEF01 456789ABCDEF0123");
    const Bytes zero(8, 0);
    const char* blocks[][2] = {{"The qufc", "a826fd8ce53b855f"},
                               {"k brown ", "cce21c8112256fe6"},
                               {"fox jump", "68d5c05dd9b6b900"}};
    for (const auto& block : blocks) {
        // Restarting from a zero IV for every block makes one-block CBC equal to plain block
        // encryption, which the per-block example expects.
        ASSERT_TRUE(des.Start(three.data(), three.size(), zero.data()));
        EXPECT_EQ(ToHex(Through(des, true, FromText(block[0]))), block[1]);
        ASSERT_TRUE(des.Start(three.data(), three.size(), zero.data()));
        EXPECT_EQ(Through(des, false, FromHex(block[1])), FromText(block[0]));
    }

    // The DES core alone: the textbook example key 133457799BBCDFF1.
    const Bytes textbookKey = FromHex("133457799BBCDFF1 0000000000000000 0000000000000000");
    // The key is padded to 24 bytes because Start refuses 8-byte keys.
    ASSERT_TRUE(des.Start(textbookKey.data(), textbookKey.size(), zero.data()));
    unsigned char out[8];
    des.EncryptBlockSingle(FromHex("0123456789ABCDEF").data(), out);
    EXPECT_EQ(ToHex(out, 8), "85e813540f0ab405");
}

// A 16-byte key is K1 | K2 with K3 = K1.
TEST(QuorvelDes, TwoKeyFormReusesTheFirstKey) {
    const Bytes two = FromHex("0123456789ABCDEF 23456789ABCDEF01");
    const Bytes three = FromHex("0123456789ABCDEF 23456789ABCDEF01 0123456789ABCDEF");
    const Bytes iv = FromHex("0011223344556677"), plain = FromText("sixteen  bytes!!");
    QuorvelDes a, b;
    ASSERT_TRUE(a.Start(two.data(), two.size(), iv.data()));
    ASSERT_TRUE(b.Start(three.data(), three.size(), iv.data()));
    // The 16-byte plaintext is two blocks, so chaining is covered too.
    EXPECT_EQ(Through(a, true, plain), Through(b, true, plain));
    // Key lengths other than 16 and 24 bytes are refused, here 8 and 23.
    EXPECT_FALSE(a.Start(three.data(), 8, iv.data()));
    EXPECT_FALSE(a.Start(three.data(), 23, iv.data()));
}

// RFC 6229: the key stream of the 128-bit key 0102..10 at offsets 0, 16, 240, 256, 1536, 3072,
// and of the 40-bit key 0102030405 at 0 and 16.
TEST(QuorvelArc4, GivesTheRfc6229KeyStream) {
    struct Case {
        const char* key;
        size_t offset;
        const char* stream;
    };
    const Case cases[] = {
        {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
        {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
        {"0102030405060708090a0b0c0d0e0f10", 240, "065902e4b620f6cc36c8589f66432f2b"},
        {"0102030405060708090a0b0c0d0e0f10", 256, "d39d566bc6bce3010768151549f3873f"},
        {"0102030405060708090a0b0c0d0e0f10", 1536, "ffa0b514647ec04f6306b892ae661181"},
        {"0102030405060708090a0b0c0d0e0f10", 3072, "c05d88abd50357f935a63c59ee537623"},
        {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
        {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
    };
    for (const Case& c : cases) {
        const Bytes key = FromHex(c.key);
        QuorvelArc4 rc4;
        // RC4 takes no IV, so null is passed.
        ASSERT_TRUE(rc4.Start(key.data(), key.size(), nullptr));
        // The stream runs on between calls: skip to the offset in uneven steps.
        Bytes skip(c.offset);
        for (size_t at = 0; at < skip.size();) {
            // Steps are 1 + at % 13, capped by what remains. For offset 16 they are 1, 2, 4, 8 and
            // then 1, reaching at = 1, 3, 7, 15, 16.
            const size_t step = std::min<size_t>(skip.size() - at, 1 + at % 13);
            rc4.Encrypt(skip.data() + at, skip.data() + at, step);
            at += step;
        }
        // RC4 XORs its key stream into the data, so encrypting zeros yields the stream itself.
        EXPECT_EQ(ToHex(Through(rc4, true, Bytes(16, 0))), c.stream) << c.key << " @" << c.offset;
    }
}

TEST(QuorvelArc4, TakesKeysOfOneTo256Bytes) {
    // The buffer holds 257 bytes so the longest length tried stays inside it; lengths 1 and 256
    // are the accepted bounds.
    const Bytes key(257, 7);
    QuorvelArc4 rc4;
    EXPECT_FALSE(rc4.Start(key.data(), 0, nullptr));
    EXPECT_FALSE(rc4.Start(key.data(), 257, nullptr));
    EXPECT_TRUE(rc4.Start(key.data(), 1, nullptr));
    EXPECT_TRUE(rc4.Start(key.data(), 256, nullptr));
}
