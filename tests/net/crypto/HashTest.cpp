// MD4, MD5, SHA-1 and HMAC against their standards' published results, on every processor path, and
// the behaviours the TLS layer builds on: incremental input, mid-stream copies, keyed reuse.

#include <gtest/gtest.h>

#include <string>

#include "net/crypto/ConstantTime.h"
#include "net/crypto/Hmac.h"
#include "net/crypto/Md4.h"
#include "net/crypto/Md5.h"
#include "net/crypto/Sha1.h"
#include "tests/net/crypto/PrimitiveTestSupport.h"

using namespace primitivetest;

namespace {

// One message and its expected lowercase hex digest.
struct DigestCase {
    std::string message;
    const char* digest;
};

// Hashes the whole message in one call and returns the digest as hex.
template <typename Hash>
std::string HexDigest(const std::string& message) {
    unsigned char digest[Hash::kDigestSize];
    Hash::Digest(message.data(), message.size(), digest);
    return ToHex(digest, sizeof(digest));
}

// Feeds `message` in pieces of the given sizes, cycling through them.
template <typename Hash>
std::string HexDigestInPieces(const std::string& message, std::vector<size_t> pieces) {
    Hash hash;
    size_t at = 0;
    for (size_t n = 0; at < message.size(); ++n) {
        // Piece sizes repeat in order, and the last piece is clipped to what is left. With {1, 7,
        // 64, 3} on a 26-byte message the takes are 1, 7, then min(64, 18) = 18. An empty message
        // never enters the loop and is finalized with no Update. `pieces` must not be empty, or
        // the modulo divides by zero.
        const size_t take = std::min(pieces[n % pieces.size()], message.size() - at);
        hash.Update(message.data() + at, take);
        at += take;
    }
    unsigned char digest[Hash::kDigestSize];
    hash.Final(digest);
    return ToHex(digest, sizeof(digest));
}

}  // namespace

TEST(Md5, GivesThePublishedDigests) {
    const DigestCase cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
         "0",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const DigestCase& c : cases) {
        EXPECT_EQ(HexDigest<Md5>(c.message), c.digest) << c.message;
        // Pieces of 1, 7, 64 and 3 bytes make the buffered input straddle 64-byte block boundaries
        // at different offsets.
        EXPECT_EQ(HexDigestInPieces<Md5>(c.message, {1, 7, 64, 3}), c.digest) << c.message;
    }
}

TEST(Md4, GivesThePublishedDigests) {
    const DigestCase cases[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"message digest", "d9130a8164549fe818874806e1c7014b"},
        {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "043f8582f241db351ce627e153e7f0e4"},
        {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
         "0",
         "e33b4ddc9c38f2199c3e7b164fcc0536"},
    };
    for (const DigestCase& c : cases) {
        EXPECT_EQ(HexDigest<Md4>(c.message), c.digest) << c.message;
        EXPECT_EQ(HexDigestInPieces<Md4>(c.message, {1, 7, 64, 3}), c.digest) << c.message;
    }
}

// Runs under each value that PathsOnThisMachine returns, as instantiated below, so every SHA-1
// case is checked once per path.
class Sha1OnEveryPath : public OnEveryPath {};

TEST_P(Sha1OnEveryPath, GivesThePublishedDigests) {
    const DigestCase cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const DigestCase& c : cases) {
        EXPECT_EQ(HexDigest<Sha1>(c.message), c.digest) << c.message.size();
        // 63, 64 and 65 fall just below, at and just above the 64-byte block. Mixed with 1 and
        // 1000, they leave partial blocks buffered across calls.
        EXPECT_EQ(HexDigestInPieces<Sha1>(c.message, {1, 63, 64, 65, 1000}), c.digest)
            << c.message.size();
    }
}

// A copy taken mid-stream gives the digest of the data so far; the source goes on undisturbed,
// and Final starts a new message.
template <typename Hash>
void CheckMidStreamCopy() {
    const std::string first(100, 'x'), second = "and the rest of the handshake";
    Hash running;
    running.Update(first.data(), first.size());
    Hash copy;
    // The copy already holds other data, so CopyFrom must replace its state entirely and not add
    // to it.
    copy.Update("something else", 14);
    copy.CopyFrom(running);
    unsigned char digest[Hash::kDigestSize];
    copy.Final(digest);
    EXPECT_EQ(ToHex(digest, sizeof(digest)), HexDigest<Hash>(first));

    running.Update(second.data(), second.size());
    running.Final(digest);
    EXPECT_EQ(ToHex(digest, sizeof(digest)), HexDigest<Hash>(first + second));
    // Final resets the object, so a following Update begins a new message, whose digest equals
    // that of "abc" alone.
    running.Update("abc", 3);
    running.Final(digest);
    EXPECT_EQ(ToHex(digest, sizeof(digest)), HexDigest<Hash>("abc"));
}

TEST(Md5, CopyTakenMidStreamLeavesTheSourceGoingOn) {
    CheckMidStreamCopy<Md5>();
}

TEST_P(Sha1OnEveryPath, CopyTakenMidStreamLeavesTheSourceGoingOn) {
    CheckMidStreamCopy<Sha1>();
}

// Creates one instance of each Sha1OnEveryPath test per value, named through PathName.
INSTANTIATE_TEST_SUITE_P(Paths, Sha1OnEveryPath, ::testing::ValuesIn(PathsOnThisMachine()),
                         PathName);

// RFC 2202: keys of 16/20, 4, 25 and 80 bytes, data up to 73 bytes.
class HmacOnEveryPath : public OnEveryPath {};

TEST_P(HmacOnEveryPath, GivesTheRfc2202Results) {
    const Bytes aa80(80, 0xaa);
    // The MD5 cases with the 0x0b, 0xaa and 0x0c keys use 16 bytes of them, SHA-1's 20.
    struct Case {
        Bytes md5Key, sha1Key, data;
        const char* md5;
        const char* sha1;
    };
    const Case cases[] = {
        {Bytes(16, 0x0b), Bytes(20, 0x0b), FromText("Hi There"), "9294727a3638bb1c13f48ef8158bfc9d",
         "b617318655057264e28bc0b6fb378c8ef146be00"},
        {FromText("Jefe"), FromText("Jefe"), FromText("what do ya want for nothing?"),
         "750c783e6ab0b503eaa86e310a5db738", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {Bytes(16, 0xaa), Bytes(20, 0xaa), Bytes(50, 0xdd), "56be34521d144c88dbb8c733f0e8b3f6",
         "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {FromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"),
         FromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), Bytes(50, 0xcd),
         "697eaf0aca3a3aea3a75164746ffaa79", "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {Bytes(16, 0x0c), Bytes(20, 0x0c), FromText("Test With Truncation"),
         "56461ef2342edc00f9bab995690efd4c", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {aa80, aa80, FromText("Test Using Larger Than Block-Size Key - Hash Key First"),
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd", "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {aa80, aa80,
         FromText("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
         "6f630fad67cda0ee1fb1f562db3aa53e", "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (const Case& c : cases) {
        unsigned char md5[16], sha1[20];
        HmacMd5(c.md5Key.data(), c.md5Key.size(), c.data.data(), c.data.size(), md5);
        HmacSha1(c.sha1Key.data(), c.sha1Key.size(), c.data.data(), c.data.size(), sha1);
        EXPECT_EQ(ToHex(md5, 16), c.md5);
        EXPECT_EQ(ToHex(sha1, 20), c.sha1);
    }
}

// A key longer than the block is the same key as its digest.
TEST_P(HmacOnEveryPath, LongKeyEqualsItsDigest) {
    // At 80 bytes the key is longer than the 64-byte block of both hashes. i * 7 + 1 gives varying
    // bytes, wrapping through the cast once it passes 255.
    Bytes key(80);
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<unsigned char>(i * 7 + 1);
    }
    const Bytes data = FromText("record bytes");
    unsigned char keyDigest[20], withKey[20], withDigest[20];
    Sha1::Digest(key.data(), key.size(), keyDigest);
    HmacSha1(key.data(), key.size(), data.data(), data.size(), withKey);
    HmacSha1(keyDigest, 20, data.data(), data.size(), withDigest);
    EXPECT_EQ(ToHex(withKey, 20), ToHex(withDigest, 20));

    unsigned char md5Digest[16], md5WithKey[16], md5WithDigest[16];
    Md5::Digest(key.data(), key.size(), md5Digest);
    HmacMd5(key.data(), key.size(), data.data(), data.size(), md5WithKey);
    HmacMd5(md5Digest, 16, data.data(), data.size(), md5WithDigest);
    EXPECT_EQ(ToHex(md5WithKey, 16), ToHex(md5WithDigest, 16));
}

// One keyed object serves message after message (TLS records, the PRF's chains), and Restart
// drops a message begun.
TEST_P(HmacOnEveryPath, KeyedObjectServesManyMessages) {
    const Bytes key = FromText("Jefe");
    // The key is set once. Each Final yields the MAC and leaves the object ready for the next
    // message under the same key, so both rounds must match.
    Hmac<Sha1> hmac(key.data(), key.size());
    unsigned char mac[20];
    for (int round = 0; round < 2; ++round) {
        hmac.Update("what do ya ", 11);
        hmac.Update("want for nothing?", 17);
        hmac.Final(mac);
        EXPECT_EQ(ToHex(mac, 20), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    }
    hmac.Update("garbage", 7);
    // Restart drops the "garbage" bytes already fed in, and the MAC that follows covers only the
    // new message.
    hmac.Restart();
    hmac.Update("what do ya want for nothing?", 28);
    hmac.Final(mac);
    EXPECT_EQ(ToHex(mac, 20), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
}

INSTANTIATE_TEST_SUITE_P(Paths, HmacOnEveryPath, ::testing::ValuesIn(PathsOnThisMachine()),
                         PathName);

// A length of zero counts as equal. Single changes at the first, a middle and the last byte,
// flipping the low bit, the high bit or all eight bits, must each be detected.
TEST(ConstantTimeEquals, ComparesEveryByte) {
    const Bytes mac = FromHex("effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    EXPECT_TRUE(ConstantTimeEquals(mac.data(), mac.data(), 0));
    Bytes same = mac;
    EXPECT_TRUE(ConstantTimeEquals(mac.data(), same.data(), mac.size()));
    for (size_t position : {size_t{0}, size_t{9}, mac.size() - 1}) {
        for (unsigned char flip : {0x01, 0x80, 0xff}) {
            Bytes other = mac;
            other[position] ^= flip;
            EXPECT_FALSE(ConstantTimeEquals(mac.data(), other.data(), mac.size()))
                << position << " " << int(flip);
        }
    }
}
