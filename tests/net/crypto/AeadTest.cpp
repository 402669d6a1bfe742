// AES-GCM and ChaCha20-Poly1305 against published vectors (the GCM test cases of McGrew and
// Viega, RFC 8439), on every processor path; and what Open must refuse.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "net/crypto/AesGcm.h"
#include "net/crypto/ChaCha20.h"
#include "net/crypto/ChaCha20Poly1305.h"
#include "net/crypto/Poly1305.h"
#include "tests/net/crypto/PrimitiveTestSupport.h"

using namespace primitivetest;

namespace {

// One test vector, each field hex text read by FromHex. An empty field means no bytes, as in case1
// and case13, where nothing is sealed and only the tag is compared. cipher is always as long as
// plain, and the 16-byte tag is kept apart in tag.
struct AeadCase {
    const char* name;
    const char* key;
    const char* nonce;
    const char* aad;
    const char* plain;
    const char* cipher;
    const char* tag;
};

const char kGcmKey[] = "feffe9928665731c6d6a8f9467308308";
const char kGcmNonce[] = "cafebabefacedbaddecaf888";
const char kGcmPlain[] =
    "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b5"
    "25b16aedf5aa0de657ba637b391aafd255";
// kGcmPlain60 is kGcmPlain without its last four bytes, 60 bytes instead of 64; the vectors that
// add additional data use this shorter plaintext and ciphertext.
const char kGcmPlain60[] =
    "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b5"
    "25b16aedf5aa0de657ba637b39";
const char kGcmAad[] = "feedfacedeadbeeffeedfacedeadbeefabaddad2";

// Order matters: the refusal test takes entries 3 and 7 by index, case4 and case16, the two GCM
// vectors with additional data. The keys of case1 to case4 are 16 bytes, those of case13 to case16
// 32 bytes.
const AeadCase kGcmCases[] = {
    {"case1", "00000000000000000000000000000000", "000000000000000000000000", "", "", "",
     "58e2fccefa7e3061367f1d57a4e7455a"},
    {"case2", "00000000000000000000000000000000", "000000000000000000000000", "",
     "00000000000000000000000000000000", "0388dace60b6a392f328c2b971b2fe78",
     "ab6e47d42cec13bdf53a67b21257bddf"},
    {"case3", kGcmKey, kGcmNonce, "", kGcmPlain,
     "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e21d514b25466931c7d8f6a5aac84"
     "aa051ba30b396a0aac973d58e091473f5985",
     "4d5c2af327cd64a62cf35abd2ba6fab4"},
    {"case4", kGcmKey, kGcmNonce, kGcmAad, kGcmPlain60,
     "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e21d514b25466931c7d8f6a5aac84"
     "aa051ba30b396a0aac973d58e091",
     "5bc94fbc3221a5db94fae95ae7121a47"},
    {"case13", "0000000000000000000000000000000000000000000000000000000000000000",
     "000000000000000000000000", "", "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
    {"case14", "0000000000000000000000000000000000000000000000000000000000000000",
     "000000000000000000000000", "", "00000000000000000000000000000000",
     "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
    {"case15", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", kGcmNonce, "",
     kGcmPlain,
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056"
     "828838c5f61e6393ba7a0abcc9f662898015ad",
     "b094dac5d93471bdec1a502270e3cc6c"},
    {"case16", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", kGcmNonce,
     kGcmAad, kGcmPlain60,
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056"
     "828838c5f61e6393ba7a0abcc9f662",
     "76fc6ece0f4e1768cddf8853bb2d551b"},
};

// The name "rfc8439" is what Keyed looks for to build a ChaCha20Poly1305 instead of an AesGcm, so
// it cannot be renamed on its own.
const AeadCase kChaChaCase = {
    "rfc8439",
    "808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f",
    "070000004041424344454647",
    "50515253c0c1c2c3c4c5c6c7",
    // "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the
    // future, sunscreen would be it."
    "4c616469657320616e642047656e746c656d656e206f662074686520636c617373206f66202739393a204966204920"
    "636f756c64206f6666657220796f75206f6e6c79206f6e652074697020666f7220746865206675747572652c207375"
    "6e73637265656e20776f756c642062652069742e",
    "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da9272"
    "8b1a71de0a9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b48"
    "31d7bc3ff4def08e4b7a9de576d26586cec64b6116",
    "1ae10b594f09e26a7e902ecbd0600691",
};

// Chooses the algorithm by the case name alone: any name but "rfc8439" gets an AesGcm keyed with
// the case's key. A failed SetKey is recorded by EXPECT_TRUE but does not stop the caller; the
// unkeyed object is still returned.
std::unique_ptr<Aead> Keyed(const AeadCase& c) {
    const Bytes key = FromHex(c.key);
    if (std::string(c.name) == "rfc8439") {
        auto aead = std::make_unique<ChaCha20Poly1305>();
        EXPECT_TRUE(aead->SetKey(key.data(), key.size()));
        return aead;
    }
    auto aead = std::make_unique<AesGcm>();
    EXPECT_TRUE(aead->SetKey(key.data(), key.size()));
    return aead;
}

// Seals into a separate buffer and compares ciphertext and tag with the vector, then seals again
// with input and output in one buffer and opens it back in place. An ASSERT failure ends only this
// call, so the caller's loop goes on to the next case.
void CheckCase(const AeadCase& c) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Aead> aead = Keyed(c);
    const Bytes nonce = FromHex(c.nonce), aad = FromHex(c.aad), plain = FromHex(c.plain);
    // For the vectors with no plaintext out is empty and its data() may be null; Seal is still
    // called with a length of zero and must succeed.
    Bytes out(plain.size());
    unsigned char tag[16];
    ASSERT_TRUE(aead->Seal(nonce.data(), aad.data(), aad.size(), plain.data(), plain.size(),
                           out.data(), tag));
    EXPECT_EQ(ToHex(out), c.cipher);
    EXPECT_EQ(ToHex(tag, 16), c.tag);

    // In place, both ways.
    Bytes buffer = plain;
    ASSERT_TRUE(aead->Seal(nonce.data(), aad.data(), aad.size(), buffer.data(), buffer.size(),
                           buffer.data(), tag));
    EXPECT_EQ(ToHex(buffer), c.cipher);
    // Opens with the tag written by the in-place Seal; with the same key, nonce and input it
    // equals the tag checked just above, so a wrong in-place tag shows up as a refused Open.
    ASSERT_TRUE(aead->Open(nonce.data(), aad.data(), aad.size(), buffer.data(), buffer.size(), tag,
                           buffer.data()));
    EXPECT_EQ(buffer, plain);
}

}  // namespace

class AeadOnEveryPath : public OnEveryPath {};

TEST_P(AeadOnEveryPath, GivesThePublishedResults) {
    for (const AeadCase& c : kGcmCases) {
        CheckCase(c);
    }
    CheckCase(kChaChaCase);
}

// Any change to the tag, the ciphertext, the additional data or the nonce is refused, and the
// output holds no plaintext afterwards.
TEST_P(AeadOnEveryPath, OpenRefusesEveryAlterationAndReleasesNothing) {
    // Only these three vectors have both additional data and a non-empty ciphertext. flip(aad, 0)
    // and cipher.size() / 2 need both, so a vector without them cannot be added to this list.
    for (const AeadCase* c : {&kGcmCases[3], &kGcmCases[7], &kChaChaCase}) {
        SCOPED_TRACE(c->name);
        std::unique_ptr<Aead> aead = Keyed(*c);
        const Bytes cipher = FromHex(c->cipher), tag = FromHex(c->tag);
        const Bytes nonce = FromHex(c->nonce), aad = FromHex(c->aad);
        struct Alteration {
            const char* what;
            Bytes nonce, aad, cipher, tag;
        };
        // Takes its bytes by value, so each alteration changes a copy and the decoded vectors stay
        // as they are; XOR with 0x01 changes exactly one bit.
        auto flip = [](Bytes b, size_t at) {
            b[at] ^= 0x01;
            return b;
        };
        // Each row alters exactly one input and keeps the other three. The nonce is flipped at
        // index 11, the last of its 12 bytes. The shortened ciphertext keeps the original tag.
        const Alteration alterations[] = {
            {"tag first byte", nonce, aad, cipher, flip(tag, 0)},
            {"tag last byte", nonce, aad, cipher, flip(tag, 15)},
            {"ciphertext", nonce, aad, flip(cipher, cipher.size() / 2), tag},
            {"ciphertext cut short", nonce, aad, Bytes(cipher.begin(), cipher.end() - 1), tag},
            {"additional data", nonce, flip(aad, 0), cipher, tag},
            {"nonce", flip(nonce, 11), aad, cipher, tag},
        };
        for (const Alteration& a : alterations) {
            SCOPED_TRACE(a.what);
            // Filled with 0x5A first, so a refusal that leaves the buffer untouched is told apart
            // from one that clears it to zeros.
            Bytes out(a.cipher.size(), 0x5A);
            EXPECT_FALSE(aead->Open(a.nonce.data(), a.aad.data(), a.aad.size(), a.cipher.data(),
                                    a.cipher.size(), a.tag.data(), out.data()));
            EXPECT_EQ(out, Bytes(a.cipher.size(), 0));
        }
    }
}

// Runs every TEST_P of AeadOnEveryPath once for each path PathsOnThisMachine returns, with
// PathName naming each instance.
INSTANTIATE_TEST_SUITE_P(Paths, AeadOnEveryPath, ::testing::ValuesIn(PathsOnThisMachine()),
                         PathName);

// Not parameterised. The zeroed 33-byte array is longer than any size passed; AesGcm must refuse
// 24 bytes and ChaCha20Poly1305 must refuse 16.
TEST(Aead, RefusesKeysOfTheWrongSizeAndUseWithoutAKey) {
    const unsigned char key[33] = {};
    AesGcm gcm;
    ChaCha20Poly1305 chacha;
    EXPECT_FALSE(gcm.SetKey(key, 24));
    EXPECT_FALSE(chacha.SetKey(key, 16));
    unsigned char nonce[12] = {}, tag[16] = {}, byte = 0;
    // Both objects hold no key, since their only SetKey failed, so Seal and Open must return
    // false. A null additional-data pointer with length zero is passed as ordinary input.
    EXPECT_FALSE(gcm.Seal(nonce, nullptr, 0, &byte, 1, &byte, tag));
    EXPECT_FALSE(chacha.Open(nonce, nullptr, 0, &byte, 1, tag, &byte));
}

TEST_P(AeadOnEveryPath, ChaCha20AndPoly1305GiveTheRfc8439Blocks) {
    Bytes key(32);
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<unsigned char>(i);
    }
    const Bytes nonce = FromHex("000000090000004a00000000");
    unsigned char block[64];
    // Block counter 1 with the key 00, 01, ..., 1f and this nonce, the block-function example of
    // RFC 8439.
    ChaCha20(key.data(), nonce.data()).Block(1, block);
    EXPECT_EQ(ToHex(block, 64),
              "10f1e7e4d13b5915500fdd1fa32071c4c7d1f4c733c068030422aa9ac3d46c4ed2826446079faa0914c2"
              "d705d98b02a2b5129cd1de164eb9cbd083e8a2503c4e");

    const Bytes macKey =
        FromHex("85d6be7857556d337f4452fe42d506a80103808afb0db2fd4abff6af4149f51b");
    const std::string message = "Cryptographic Forum Research Group";
    Poly1305 mac(macKey.data());
    // Split after 5 bytes, not a multiple of the 16-byte Poly1305 block, so the tag also shows
    // that a partial block is carried across Update calls.
    mac.Update(message.data(), 5);
    mac.Update(message.data() + 5, message.size() - 5);
    unsigned char tag[16];
    mac.Final(tag);
    EXPECT_EQ(ToHex(tag, 16), "a8061dc1305136c6c22b8baf0c0127a9");
}
