// X25519, P-256 and P-384 against published values: RFC 7748 (with the iterated test), the
// ECDSA examples of RFC 6979, the group order; and what point decoding, the ECDH exchange, and
// signature verification must refuse.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "net/crypto/EcdsaSignatureDer.h"
#include "net/crypto/EcdsaVerify.h"
#include "net/crypto/NistCurve.h"
#include "net/crypto/P256KeyPair.h"
#include "net/crypto/Sha256.h"
#include "net/crypto/Sha512.h"
#include "net/crypto/X25519.h"
#include "net/crypto/X25519KeyPair.h"
#include "tests/net/crypto/PrimitiveTestSupport.h"

using namespace primitivetest;

namespace {

// Runs the raw X25519 function and returns its output as hex. It also expects a true return for
// these valid inputs.
std::string X25519Hex(const Bytes& scalar, const Bytes& u) {
    unsigned char out[32];
    EXPECT_TRUE(X25519(out, scalar.data(), u.data()));
    return ToHex(out, 32);
}

}  // namespace

TEST(X25519, GivesTheRfc7748Results) {
    EXPECT_EQ(
        X25519Hex(FromHex("a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4"),
                  FromHex("e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c")),
        "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552");
    // The top bit of u is ignored.
    EXPECT_EQ(
        X25519Hex(FromHex("4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d"),
                  FromHex("e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493")),
        "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957");

    // Both key pairs start from fixed private keys, so their public keys and shared secret can be
    // compared with the expected values. The two directions of the exchange must also agree with
    // each other.
    X25519KeyPair alice, bob;
    alice.SetPrivateKey(
        FromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a").data());
    bob.SetPrivateKey(
        FromHex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb").data());
    EXPECT_EQ(ToHex(alice.PublicKey(), 32),
              "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    EXPECT_EQ(ToHex(bob.PublicKey(), 32),
              "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    unsigned char ab[32], ba[32];
    ASSERT_TRUE(alice.SharedSecret(bob.PublicKey(), 32, ab));
    ASSERT_TRUE(bob.SharedSecret(alice.PublicKey(), 32, ba));
    EXPECT_EQ(ToHex(ab, 32), "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
    EXPECT_EQ(ToHex(ba, 32), ToHex(ab, 32));
}

// k = u = 9, then k, u = X25519(k, u), k: the RFC gives the value after 1 and after 1,000
// iterations.
TEST(X25519, IteratedTestReachesTheRfc7748Values) {
    // {9} sets only byte 0, so k and u are the little-endian value 9. Each step computes next =
    // X25519(k, u), then u takes the old k and k takes next.
    unsigned char k[32] = {9}, u[32] = {9}, next[32];
    for (int i = 1; i <= 1000; ++i) {
        X25519(next, k, u);
        std::memcpy(u, k, 32);
        std::memcpy(k, next, 32);
        if (i == 1) {
            EXPECT_EQ(ToHex(k, 32),
                      "422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079");
        }
    }
    // After the loop, k holds the result of the 1000th step.
    EXPECT_EQ(ToHex(k, 32), "684cf59ba83309552800ef566f2f4d3c1c3887c49360e3875f2eb94d99532c51");
}

// Each listed peer value must make SharedSecret return false rather than produce a weak secret.
TEST(X25519, RefusesSmallOrderPeerKeysAndWrongLengths) {
    X25519KeyPair mine;
    ASSERT_TRUE(mine.Generate());
    const char* smallOrder[] = {
        "0000000000000000000000000000000000000000000000000000000000000000",
        "0100000000000000000000000000000000000000000000000000000000000000",
        "e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800",
        // p itself (reduces to 0), and p + 1 (reduces to 1).
        "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
        "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
    };
    unsigned char out[32];
    for (const char* hex : smallOrder) {
        EXPECT_FALSE(mine.SharedSecret(FromHex(hex).data(), 32, out)) << hex;
        // On refusal the output is all zeros, so a caller that ignores the return value never gets
        // leftover or partial bytes.
        EXPECT_EQ(ToHex(out, 32), std::string(64, '0'));
    }
    // A peer key of 31 bytes is refused before any arithmetic. A key pair that was never given a
    // key refuses too.
    EXPECT_FALSE(mine.SharedSecret(mine.PublicKey(), 31, out));
    X25519KeyPair empty;
    EXPECT_FALSE(empty.SharedSecret(mine.PublicKey(), 32, out));
}

// Limbs are stored least significant first, 64 bits each. Limb i therefore fills bytes kBytes-1-8i
// down to kBytes-8-8i. For P-256 (kBytes 32), limb 0's low byte lands in n[31] and limb 3's high
// byte in n[0]. The loop assumes kBytes is a multiple of 8.
template <typename Curve>
void CheckGroupOrder(const Curve& curve) {
    // n G is the identity and (n - 1) G = -G: same x, y = p - Gy.
    unsigned char n[Curve::kBytes], nMinusOne[Curve::kBytes];
    curve.Order().ToBytes(curve.Order().Zero(), n);  // 0 in bytes, then build n from limbs
    typename Curve::Element modulus = curve.Order().Modulus();
    for (size_t i = 0; i < Curve::kBytes / 8; ++i) {
        for (int b = 0; b < 8; ++b) {
            n[Curve::kBytes - 1 - 8 * i - b] =
                static_cast<unsigned char>(modulus.limb[i] >> (8 * b));
        }
    }
    std::memcpy(nMinusOne, n, sizeof(n));
    // Subtracting 1 from the last byte alone cannot borrow, because neither order ends in a zero
    // byte (P-256's ends in 0x51).
    nMinusOne[Curve::kBytes - 1] -= 1;
    typename Curve::Point r;
    unsigned char encoded[Curve::kPointBytes], g[Curve::kPointBytes];
    curve.MultiplyBaseConstantTime(r, n);
    // EncodePoint returns false for the identity. The test uses that return as its check that n G
    // is the identity, on both the base-point path and the general path.
    EXPECT_FALSE(curve.EncodePoint(r, encoded));
    curve.MultiplyConstantTime(r, curve.Generator(), n);
    EXPECT_FALSE(curve.EncodePoint(r, encoded));

    curve.MultiplyBaseConstantTime(r, nMinusOne);
    ASSERT_TRUE(curve.EncodePoint(r, encoded));
    ASSERT_TRUE(curve.EncodePoint(curve.Generator(), g));
    // Skips the prefix byte and compares only x, which -G shares with G.
    EXPECT_EQ(ToHex(encoded + 1, Curve::kBytes), ToHex(g + 1, Curve::kBytes));
    typename Curve::Point decoded, sum;
    // Round-trips -G through decoding, then adds G. The sum must be the identity, which tests Add
    // on the P + (-P) case.
    ASSERT_TRUE(curve.DecodePoint(encoded, sizeof(encoded), decoded));
    curve.Add(sum, decoded, curve.Generator());
    EXPECT_FALSE(curve.EncodePoint(sum, encoded));
    // Doubling through Add (equal inputs) agrees with Double.
    typename Curve::Point doubled, added;
    curve.Double(doubled, curve.Generator());
    // Adds G to itself. Add must handle equal inputs itself and reach the same point as Double.
    curve.Add(added, curve.Generator(), curve.Generator());
    unsigned char a[Curve::kPointBytes], b[Curve::kPointBytes];
    ASSERT_TRUE(curve.EncodePoint(doubled, a));
    ASSERT_TRUE(curve.EncodePoint(added, b));
    EXPECT_EQ(ToHex(a, sizeof(a)), ToHex(b, sizeof(b)));
}

TEST(NistCurves, GroupOrderAndCompleteAddition) {
    CheckGroupOrder(P256());
    CheckGroupOrder(P384());
}

namespace {

// RFC 6979, A.2.5 (P-256) and A.2.6 (P-384): the key and the signature of "sample".
const char kP256Public[] =
    "0460fed4ba255a9d31c961eb74c6356d68c049b8923b61fa6ce669622e60f29fb67903fe1008b8bc99a41ae9e9562"
    "8bc64f2f1b20c2d7e9f5177a3c294d4462299";
const char kP256Private[] = "c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721";
const char kP256R[] = "efd48b2aacb6a8fd1140dd9cd45e81d69d2c877b56aaf991c34d0ea84eaf3716";
const char kP256S[] = "f7cb1c942d657c41d436c7a1b6e29f65f3e900dbb9aff4064dc4ab2f843acda8";
const char kP384Public[] =
    "04ec3a4e415b4e19a4568618029f427fa5da9a8bc4ae92e02e06aae5286b300c64def8f0ea9055866064a2545154"
    "80bc138015d9b72d7d57244ea8ef9ac0c621896708a59367f9dfb9f54ca84b3f1c9db1288b231c3ae0d4fe7344fd"
    "2533264720";
const char kP384R[] =
    "94edbb92a5ecb8aad4736e56c691916b3f88140666ce9fa73d64c4ea95ad133c81a648152e44acf96e36dd1e80fab"
    "e46";
const char kP384S[] =
    "99ef4aeb15f178cea1fe40db2603138f130e740a19624526203b6351d0a3a94fa329c145786e679e7b82c71a38628"
    "ac8";

Bytes DigestSha256(const std::string& text) {
    Bytes d(32);
    Sha256::Digest(text.data(), text.size(), d.data());
    return d;
}

Bytes DigestSha384(const std::string& text) {
    Bytes d(48);
    Sha384::Digest(text.data(), text.size(), d.data());
    return d;
}

bool Verify(EcCurve curve, const Bytes& point, const Bytes& digest, const Bytes& r,
            const Bytes& s) {
    return EcdsaVerify(curve, point.data(), point.size(), digest.data(), digest.size(), r.data(),
                       r.size(), s.data(), s.size());
}

}  // namespace

TEST(Ecdsa, VerifiesTheRfc6979Signatures) {
    EXPECT_TRUE(Verify(EcCurve::P256, FromHex(kP256Public), DigestSha256("sample"), FromHex(kP256R),
                       FromHex(kP256S)));
    EXPECT_TRUE(Verify(EcCurve::P384, FromHex(kP384Public), DigestSha384("sample"), FromHex(kP384R),
                       FromHex(kP384S)));
    // Our key generation from the same private key gives the published public key.
    P256KeyPair pair;
    ASSERT_TRUE(pair.SetPrivateKey(FromHex(kP256Private).data()));
    EXPECT_EQ(ToHex(pair.PublicKey(), 65), kP256Public);
}

TEST(Ecdsa, RefusesWhatIsNotAValidSignature) {
    const Bytes point = FromHex(kP256Public), digest = DigestSha256("sample");
    const Bytes r = FromHex(kP256R), s = FromHex(kP256S);
    // n is the P-256 group order, used below both as an out-of-range scalar and as the base of a
    // too-long one.
    const Bytes n = FromHex("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551");
    Bytes nPlusR = n;  // r + n does not fit the order's width: too long, refused
    // Prepending a byte makes a 33-byte value, one byte wider than a P-256 scalar.
    nPlusR.insert(nPlusR.begin(), 0x01);
    Bytes offCurve = point;
    // Index 64 is the last byte of y, so flipping its low bit keeps x but moves the point off the
    // curve.
    offCurve[64] ^= 1;
    Bytes compressed(point.begin(), point.begin() + 33);
    // Keeps the prefix and x (33 bytes) and sets the prefix to 0x02 or 0x03 from y's parity. This
    // is a compressed encoding, which must be refused.
    compressed[0] = 0x02 | (point[64] & 1);
    // The x bytes are overwritten with a value that is not below the field prime, so the verifier
    // has to check the range and not simply reduce x.
    Bytes xAboveP = point;  // x = p + small: a coordinate that is not reduced
    std::memcpy(xAboveP.data() + 1,
                FromHex("ffffffff00000001000000000000000000000000ffffffffffffffffffffffff").data(),
                32);
    struct Case {
        const char* what;
        Bytes point, digest, r, s;
    };
    // Each entry changes one input from the valid signature and must fail on its own. The r = 0
    // case uses a single zero byte, while s = 0 uses the full 32-byte width.
    const Case cases[] = {
        {"other message", point, DigestSha256("samplf"), r, s},
        {"r + 1", point, digest,
         [&] {
             Bytes b = r;
             b[31] ^= 1;
             return b;
         }(),
         s},
        {"s swapped with r", point, digest, s, r},
        {"r = 0", point, digest, Bytes{0}, s},
        {"s = 0", point, digest, r, Bytes(32, 0)},
        {"r = n", point, digest, n, s},
        {"s = n", point, digest, r, n},
        {"r too long", point, digest, nPlusR, s},
        {"point off the curve", offCurve, digest, r, s},
        {"compressed point", compressed, digest, r, s},
        {"identity encoding", Bytes{0x00}, digest, r, s},
        {"coordinate above p", xAboveP, digest, r, s},
        {"point cut short", Bytes(point.begin(), point.end() - 1), digest, r, s},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Verify(EcCurve::P256, c.point, c.digest, c.r, c.s)) << c.what;
    }
    // The P-256 key is not a P-384 key.
    EXPECT_FALSE(Verify(EcCurve::P384, point, digest, r, s));
}

TEST(EcdsaSignatureDer, AcceptsStrictDerOnly) {
    const std::string r = kP256R, s = kP256S;
    // r and s have their top bit set, so each INTEGER carries a leading zero byte.
    const std::string good = "3046022100" + r + "022100" + s;
    struct Case {
        std::string hex;
        bool valid;
    };
    const Case cases[] = {
        {good, true},
        {"3006020101020102", true},  // small values
        {"304502"
         "20" +
             r + "022100" + s,
         false},  // r without its sign byte: negative
        {"30470222"
         "0000" +
             r + "022100" + s,
         false},                                                 // a zero byte too many
        {"308146022100" + r + "022100" + s, false},              // length not in its shortest form
        {"3080022100" + r + "022100" + s + "0000", false},       // indefinite length
        {good + "00", false},                                    // trailing byte
        {"3048022100" + r + "022100" + s + "0500", false},       // an element after s
        {"3046022100" + r + "022100" + s.substr(0, 62), false},  // cut short
        {"3103020101", false},                                   // SET, not SEQUENCE
        {"30060201010401"
         "01",
         false},                // s an OCTET STRING
        {"3003020101", false},  // s missing
        {"", false},
    };
    for (const Case& c : cases) {
        const Bytes der = FromHex(c.hex);
        EcdsaSignature signature;
        EXPECT_EQ(ParseEcdsaSignatureDer(der.data(), der.size(), 32, signature), c.valid) << c.hex;
    }
    const Bytes der = FromHex(good);
    EXPECT_TRUE(EcdsaVerifyDer(EcCurve::P256, FromHex(kP256Public).data(), 65,
                               DigestSha256("sample").data(), 32, der.data(), der.size()));
    EcdsaSignature signature;
    // With a scalar size of 31, the 32-byte value of r left after its sign byte is too wide.
    EXPECT_FALSE(ParseEcdsaSignatureDer(der.data(), der.size(), 31, signature));  // r too wide
}

TEST(P256KeyPair, ExchangesASecretAndRefusesBadPeerPoints) {
    P256KeyPair alice, bob;
    ASSERT_TRUE(alice.Generate());
    ASSERT_TRUE(bob.Generate());
    unsigned char ab[32], ba[32];
    // Each side needs only the other's 65-byte public key. Both must reach the same 32-byte
    // secret.
    ASSERT_TRUE(alice.SharedSecret(bob.PublicKey(), 65, ab));
    ASSERT_TRUE(bob.SharedSecret(alice.PublicKey(), 65, ba));
    EXPECT_EQ(ToHex(ab, 32), ToHex(ba, 32));

    Bytes offCurve(bob.PublicKey(), bob.PublicKey() + 65);
    // Byte 40 lies inside y (bytes 33..64), so x is kept but the point leaves the curve.
    offCurve[40] ^= 0x10;
    EXPECT_FALSE(alice.SharedSecret(offCurve.data(), offCurve.size(), ab));
    EXPECT_FALSE(alice.SharedSecret(bob.PublicKey(), 64, ab));
    const Bytes zeroPoint = FromHex("04" + std::string(128, '0'));
    EXPECT_FALSE(alice.SharedSecret(zeroPoint.data(), zeroPoint.size(), ab));

    // Private keys must be 1 .. n - 1.
    P256KeyPair bad;
    EXPECT_FALSE(bad.SetPrivateKey(Bytes(32, 0).data()));
    EXPECT_FALSE(bad.SetPrivateKey(
        FromHex("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551").data()));
    // A failed SetPrivateKey must leave the pair without a key, just as before the call.
    EXPECT_FALSE(bad.HasKey());
}
