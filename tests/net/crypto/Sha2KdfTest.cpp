// SHA-256, SHA-384 and SHA-512, HMAC over them, HKDF and the TLS 1.2 PRF against published
// results, on every processor path.

#include <gtest/gtest.h>

#include <string>

#include "net/crypto/HashAlgorithm.h"
#include "net/crypto/Hkdf.h"
#include "net/crypto/Hmac.h"
#include "net/crypto/Sha256.h"
#include "net/crypto/Sha512.h"
#include "tests/net/crypto/PrimitiveTestSupport.h"

using namespace primitivetest;

namespace {

// Feeds the message to a fresh Hash in consecutive slices of at most `piece` bytes, then finalizes
// and returns the digest as hex. std::min shortens the last slice, so a 3-byte message with piece
// 2 goes in as 2 then 1 bytes. An empty message makes no Update call at all, so Final alone must
// produce the empty-input digest. The loop advances by piece, so piece must be nonzero.
template <typename Hash>
std::string HexDigest(const std::string& message, size_t piece) {
    Hash hash;
    for (size_t at = 0; at < message.size(); at += piece) {
        hash.Update(message.data() + at, std::min(piece, message.size() - at));
    }
    // kDigestSize makes the buffer exactly one digest long for each algorithm, so ToHex converts
    // the whole digest and nothing more.
    unsigned char digest[Hash::kDigestSize];
    hash.Final(digest);
    return ToHex(digest, sizeof(digest));
}

// One message with its expected digest under each of the three algorithms, given as lowercase hex
// strings that the output of ToHex is compared against.
struct Sha2Case {
    std::string message;
    const char* sha256;
    const char* sha384;
    const char* sha512;
};

// 112 bytes of text (14 groups of 8). With the 0x80 byte and the 16-byte length that SHA-512
// appends it needs 129 bytes, so padding spills into a second 128-byte block. SHA-256 also needs
// two 64-byte blocks for it.
const std::string kTwoBlock512 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmno"
    "pqrsmnopqrstnopqrstu";

}  // namespace

class Sha2OnEveryPath : public OnEveryPath {};

TEST_P(Sha2OnEveryPath, GivesThePublishedDigestsWholeAndInPieces) {
    // The cases cover empty input, a message shorter than one block, the two-block message and a
    // million bytes, which runs many compressions and a large bit count.
    const Sha2Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
         "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f1"
         "4898b95b",
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2"
         "877eec2f63b931bd47417a81a538327af927da3e"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca1"
         "34c825a7",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23"
         "a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
        {kTwoBlock512, "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1",
         "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa"
         "91746039",
         "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99de"
         "c4b5433ac7d329eeb6dd26545e96e55b874be909"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
         "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97ddd8"
         "7f3d8985",
         "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432c"
         "e577c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
    };
    for (const Sha2Case& c : cases) {
        // The message size identifies the failing case; printing the message itself would be
        // useless for a million 'a' bytes.
        SCOPED_TRACE(c.message.size());
        // 1000000 hands any of these messages over in one Update and 1 goes byte by byte. 63 is
        // one short of a SHA-256 block and 129 one past a SHA-512 block, so updates end mid-block
        // and leave partial blocks buffered between calls.
        for (size_t piece : {size_t{1000000}, size_t{1}, size_t{63}, size_t{129}}) {
            // Only the million-byte message is skipped for byte-at-a-time feeding; the other
            // messages are at most 112 bytes, far under the 1000 cutoff.
            if (piece == 1 && c.message.size() > 1000) {
                continue;
            }
            EXPECT_EQ(HexDigest<Sha256>(c.message, piece), c.sha256);
            EXPECT_EQ(HexDigest<Sha384>(c.message, piece), c.sha384);
            EXPECT_EQ(HexDigest<Sha512>(c.message, piece), c.sha512);
        }
    }
}

// The copy is taken after "ab" and both objects then get "c". Both must give the "abc" digest from
// the table above, which shows the copy carries the buffered partial block and that finishing the
// copy leaves the source's own state intact.
TEST_P(Sha2OnEveryPath, CopyTakenMidStreamLeavesTheSourceRunning) {
    Sha256 source;
    source.Update("ab", 2);
    Sha256 copy;
    copy.CopyFrom(source);
    copy.Update("c", 1);
    source.Update("c", 1);
    unsigned char a[32], b[32];
    copy.Final(a);
    source.Final(b);
    EXPECT_EQ(ToHex(a, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(ToHex(b, 32), ToHex(a, 32));
}

// Runs the suite once for each path that PathsOnThisMachine reports, with PathName naming each
// instance. The HMAC, HKDF and HashAlgorithm tests below are plain TESTs and are not repeated per
// path.
INSTANTIATE_TEST_SUITE_P(Paths, Sha2OnEveryPath, ::testing::ValuesIn(PathsOnThisMachine()),
                         PathName);

TEST(HmacSha2, GivesTheRfc4231Results) {
    struct Case {
        Bytes key;
        std::string data;
        const char* sha256;
        const char* sha384;
        const char* sha512;
    };
    const Case cases[] = {
        {FromText("Jefe"), "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843",
         "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e8e2240ca5e69e2c78b3239ec"
         "fab21649",
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65"
         "f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
        // A key longer than either block size is replaced by its digest.
        {Bytes(131, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54",
         "4ece084485813e9088d2c63a041bc5b44f9ef1012a2b588f3cd11f05033ac4c60c2ef6ab4030fe8296248df1"
         "63f44952",
         "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd221"
         "5d6a1e5295e64f73f63f0aec8b915a985d786598"},
    };
    for (const Case& c : cases) {
        // Sized for the largest digest and reused by all three MACs. Each check reads only the 32,
        // 48 or 64 bytes its algorithm writes.
        unsigned char mac[64];
        Hmac<Sha256> h256(c.key.data(), c.key.size());
        h256.Update(c.data.data(), c.data.size());
        h256.Final(mac);
        EXPECT_EQ(ToHex(mac, 32), c.sha256);
        Hmac<Sha384> h384(c.key.data(), c.key.size());
        h384.Update(c.data.data(), c.data.size());
        h384.Final(mac);
        EXPECT_EQ(ToHex(mac, 48), c.sha384);
        Hmac<Sha512> h512(c.key.data(), c.key.size());
        h512.Update(c.data.data(), c.data.size());
        h512.Final(mac);
        EXPECT_EQ(ToHex(mac, 64), c.sha512);
    }
}

TEST(Hkdf, GivesTheRfc5869Results) {
    struct Case {
        Bytes ikm, salt, info;
        size_t length;
        const char* prk;
        const char* okm;
    };
    const Case cases[] = {
        {Bytes(22, 0x0b), FromHex("000102030405060708090a0b0c"), FromHex("f0f1f2f3f4f5f6f7f8f9"),
         42, "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5",
         "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        // No salt (a string of zeros) and no info.
        {Bytes(22, 0x0b),
         {},
         {},
         42,
         "19ef24a32c717b167f33a91d6f648bdf96596776afdb6377ac434c1c293ccb04",
         "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
    };
    for (const Case& c : cases) {
        // The PRK is 32 bytes because the hash is SHA-256, and it is the key for the Expand call
        // that follows.
        unsigned char prk[32];
        Hkdf<Sha256>::Extract(c.salt.data(), c.salt.size(), c.ikm.data(), c.ikm.size(), prk);
        EXPECT_EQ(ToHex(prk, 32), c.prk);
        // 42 is not a multiple of 32, so Expand must emit one full block and then truncate the
        // second to 10 bytes.
        Bytes okm(c.length);
        ASSERT_TRUE(
            Hkdf<Sha256>::Expand(prk, 32, c.info.data(), c.info.size(), okm.data(), okm.size()));
        EXPECT_EQ(ToHex(okm), c.okm);
    }
    // At most 255 blocks of output.
    Bytes big(255 * 32 + 1);
    unsigned char prk[32] = {};
    // 255 blocks of 32 bytes is 8160, which must be accepted. big holds one byte more, so the
    // second call asks for 8161 and must be refused. Both calls pass a null info of length zero.
    EXPECT_TRUE(Hkdf<Sha256>::Expand(prk, 32, nullptr, 0, big.data(), 255 * 32));
    EXPECT_FALSE(Hkdf<Sha256>::Expand(prk, 32, nullptr, 0, big.data(), big.size()));
}

TEST(Hkdf, ExpandLabelGivesTheTls13KeyScheduleValues) {
    // The first steps of every TLS 1.3 key schedule without a pre-shared key: the early secret
    // is Extract(0, 32 zero bytes); "derived" is ExpandLabel over the hash of nothing.
    unsigned char zeros[32] = {};
    unsigned char early[32];
    // The salt is passed as null with length zero, which must be accepted as the zero salt of the
    // key schedule.
    Hkdf<Sha256>::Extract(nullptr, 0, zeros, sizeof(zeros), early);
    EXPECT_EQ(ToHex(early, 32), "33ad0a1c607ec03b09e6cd9893680ce210adf300aa1f2660e1b22e10f170f92a");
    unsigned char emptyHash[32];
    // One-shot digest of empty input, the same value as the first row of the digest table.
    Sha256::Digest("", 0, emptyHash);
    unsigned char derived[32];
    ASSERT_TRUE(
        Hkdf<Sha256>::ExpandLabel(early, 32, "derived", emptyHash, 32, derived, sizeof(derived)));
    EXPECT_EQ(ToHex(derived, 32),
              "6f2615a108c702c5678f54fc9dbab69716c076189c48250cebeac3576c3611ba");
    // A label that cannot be encoded is refused.
    const std::string longLabel(250, 'x');
    EXPECT_FALSE(Hkdf<Sha256>::ExpandLabel(early, 32, longLabel.c_str(), nullptr, 0, derived, 32));
}

TEST(HashAlgorithm, NamesEachDigest) {
    const std::string abc = "abc";
    // One buffer of the largest size serves every algorithm. Only HashDigestSize(algorithm) bytes
    // are compared, so bytes left over from a longer earlier digest do not matter.
    unsigned char digest[kMaxHashDigestSize];
    const std::pair<HashAlgorithm, const char*> cases[] = {
        {HashAlgorithm::Sha1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {HashAlgorithm::Sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {HashAlgorithm::Sha384,
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed"
         "8086072ba1e7cc2358baeca134c825a7"},
        {HashAlgorithm::Sha512,
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
         "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    };
    for (const auto& [algorithm, expected] : cases) {
        HashDigest(algorithm, abc.data(), abc.size(), digest);
        // HashName labels a failing line with the algorithm.
        EXPECT_EQ(ToHex(digest, HashDigestSize(algorithm)), expected) << HashName(algorithm);
    }
}
