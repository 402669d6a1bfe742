// X25519, P-256 ECDH and ECDSA verification beside OpenSSL's libcrypto on random keys: shared
// secrets equal OpenSSL's both ways, public keys from the same private keys agree, signatures
// OpenSSL makes over random digests verify and altered ones are refused.

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <string>

#include "net/crypto/EcdsaSignatureDer.h"
#include "net/crypto/EcdsaVerify.h"
#include "net/crypto/P256KeyPair.h"
#include "net/crypto/X25519KeyPair.h"
#include "tests/net/crypto/PrimitiveTestSupport.h"

using namespace primitivetest;

namespace {

// Lets Pkey free the OpenSSL key on every exit, including the early returns an ASSERT failure
// makes inside a test round.
struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

// Derives the ECDH secret on OpenSSL's side. The 64-byte buffer is larger than any secret here (32
// bytes for X25519 and P-256), and EVP_PKEY_derive writes the real length back, so the resize
// trims the unused tail. Failures are EXPECTs, so the test is marked failed but still gets a
// buffer back.
Bytes Derive(EVP_PKEY* mine, EVP_PKEY* peer) {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(mine, nullptr);
    Bytes secret(64);
    size_t length = secret.size();
    EXPECT_EQ(EVP_PKEY_derive_init(context), 1);
    EXPECT_EQ(EVP_PKEY_derive_set_peer(context, peer), 1);
    EXPECT_EQ(EVP_PKEY_derive(context, secret.data(), &length), 1);
    EVP_PKEY_CTX_free(context);
    secret.resize(length);
    return secret;
}

// An OpenSSL EC public key from its encoded point.
Pkey EcPublicKey(const char* group, const unsigned char* point, size_t length) {
    // The group name is passed with size 0, so OpenSSL takes its length from the terminating NUL.
    // EVP_PKEY_PUBLIC_KEY asks fromdata to build a key that holds only the point.
    OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_utf8_string(builder, OSSL_PKEY_PARAM_GROUP_NAME, group, 0);
    OSSL_PARAM_BLD_push_octet_string(builder, OSSL_PKEY_PARAM_PUB_KEY, point, length);
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(builder);
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    EVP_PKEY* key = nullptr;
    EXPECT_EQ(EVP_PKEY_fromdata_init(context), 1);
    EXPECT_EQ(EVP_PKEY_fromdata(context, &key, EVP_PKEY_PUBLIC_KEY, params), 1);
    EVP_PKEY_CTX_free(context);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(builder);
    return Pkey(key);
}

// Reads the encoded point into an oversized buffer and trims it to the reported length. An
// uncompressed P-256 point (0x04, x, y) comes out as 1 + 2 * 32 = 65 bytes, as the caller asserts.
Bytes EncodedPublicKey(EVP_PKEY* key) {
    Bytes point(200);
    size_t length = 0;
    EXPECT_EQ(EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point.data(),
                                              point.size(), &length),
              1);
    point.resize(length);
    return point;
}

// Returns the private scalar big-endian, left-padded with zeros to `size`. A scalar whose top byte
// is zero has only 31 significant bytes and still comes out as 32. BN_clear_free wipes the number
// before freeing it.
Bytes PrivateScalar(EVP_PKEY* key, size_t size) {
    BIGNUM* d = nullptr;
    EXPECT_EQ(EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PRIV_KEY, &d), 1);
    Bytes bytes(size);
    BN_bn2binpad(d, bytes.data(), static_cast<int>(size));
    BN_clear_free(d);
    return bytes;
}

// Signs the digest bytes as given, without hashing them again, and returns OpenSSL's DER-encoded
// ECDSA signature trimmed to its length.
Bytes SignDigest(EVP_PKEY* key, const Bytes& digest) {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
    Bytes signature(200);
    size_t length = signature.size();
    EXPECT_EQ(EVP_PKEY_sign_init(context), 1);
    EXPECT_EQ(EVP_PKEY_sign(context, signature.data(), &length, digest.data(), digest.size()), 1);
    EVP_PKEY_CTX_free(context);
    signature.resize(length);
    return signature;
}

}  // namespace

// The fixed seed makes the random private keys the same on every run, so a failing round can be
// reproduced from its SCOPED_TRACE number.
TEST(EllipticCurvesAgainstOpenSsl, X25519SharedSecretsAndPublicKeys) {
    std::mt19937 random(7748);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const Bytes privateKey = RandomBytes(random, 32);
        // OpenSSL builds the key pair from the same raw 32 bytes. The public keys can only match
        // if both sides treat the scalar bits the same way.
        Pkey theirs(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, privateKey.data(), 32));
        Bytes theirPublic(32);
        size_t length = 32;
        ASSERT_EQ(EVP_PKEY_get_raw_public_key(theirs.get(), theirPublic.data(), &length), 1);

        X25519KeyPair same;
        same.SetPrivateKey(privateKey.data());
        EXPECT_EQ(ToHex(same.PublicKey(), 32), ToHex(theirPublic));

        X25519KeyPair mine;
        ASSERT_TRUE(mine.Generate());
        // Our generated public key is wrapped for OpenSSL, so each side computes the secret from
        // its own private key and the other's public key, and the two results must be equal.
        Pkey minePublic(
            EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, mine.PublicKey(), 32));
        unsigned char secret[32];
        ASSERT_TRUE(mine.SharedSecret(theirPublic.data(), 32, secret));
        EXPECT_EQ(ToHex(secret, 32), ToHex(Derive(theirs.get(), minePublic.get())));
    }
}

// Keys here come from OpenSSL's own generator, so each run sees different rounds. SCOPED_TRACE
// identifies the round but cannot replay it.
TEST(EllipticCurvesAgainstOpenSsl, P256SharedSecretsAndPublicKeys) {
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        Pkey theirs(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
        ASSERT_NE(theirs, nullptr);
        const Bytes theirPublic = EncodedPublicKey(theirs.get());
        ASSERT_EQ(theirPublic.size(), 65u);

        P256KeyPair same;
        // Gives our key pair OpenSSL's private scalar, so both public keys must come out byte for
        // byte the same.
        ASSERT_TRUE(same.SetPrivateKey(PrivateScalar(theirs.get(), 32).data()));
        EXPECT_EQ(ToHex(same.PublicKey(), 65), ToHex(theirPublic));

        P256KeyPair mine;
        ASSERT_TRUE(mine.Generate());
        Pkey minePublic = EcPublicKey("P-256", mine.PublicKey(), 65);
        unsigned char secret[32];
        ASSERT_TRUE(mine.SharedSecret(theirPublic.data(), theirPublic.size(), secret));
        EXPECT_EQ(ToHex(secret, 32), ToHex(Derive(theirs.get(), minePublic.get())));
    }
}

TEST(EllipticCurvesAgainstOpenSsl, EcdsaSignaturesVerifyAndAlteredOnesAreRefused) {
    std::mt19937 random(1864);
    const struct {
        EcCurve curve;
        const char* group;
    } curves[] = {{EcCurve::P256, "P-256"}, {EcCurve::P384, "P-384"}};
    for (const auto& c : curves) {
        SCOPED_TRACE(c.group);
        for (int round = 0; round < 40; ++round) {
            SCOPED_TRACE(round);
            Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", c.group));
            const Bytes point = EncodedPublicKey(key.get());
            // Digests of each hash length over each curve (cut or widened to the order).
            const size_t digestSizes[] = {20, 32, 48, 64};
            // round % 4 cycles through 20, 32, 48 and 64 bytes. A digest longer than the scalar
            // size is cut to its leftmost bytes, and a shorter one is used as it is.
            const Bytes digest = RandomBytes(random, digestSizes[round % 4]);
            const Bytes der = SignDigest(key.get(), digest);
            EXPECT_TRUE(EcdsaVerifyDer(c.curve, point.data(), point.size(), digest.data(),
                                       digest.size(), der.data(), der.size()));

            EcdsaSignature signature;
            ASSERT_TRUE(
                ParseEcdsaSignatureDer(der.data(), der.size(), EcScalarSize(c.curve), signature));
            Bytes r(signature.r, signature.r + signature.size);
            Bytes s(signature.s, signature.s + signature.size);
            Bytes otherDigest = digest;
            // The index stays below min(digest length, scalar size), because bytes past the scalar
            // width are cut off before verification and flipping them would not change the result.
            // For a 64-byte digest on P-256 the index is 0..31. For a 20-byte digest on either
            // curve it is 0..19.
            otherDigest[random() % std::min<size_t>(digest.size(), EcScalarSize(c.curve))] ^=
                static_cast<unsigned char>(1u << (random() % 8));
            EXPECT_FALSE(EcdsaVerify(c.curve, point.data(), point.size(), otherDigest.data(),
                                     otherDigest.size(), r.data(), r.size(), s.data(), s.size()));
            Bytes otherS = s;
            // One random bit of s is flipped, while r and the digest stay as OpenSSL signed them.
            otherS[random() % otherS.size()] ^= static_cast<unsigned char>(1u << (random() % 8));
            EXPECT_FALSE(EcdsaVerify(c.curve, point.data(), point.size(), digest.data(),
                                     digest.size(), r.data(), r.size(), otherS.data(),
                                     otherS.size()));
            Bytes otherDer = der;
            // XORs 0x40 into one of the last ten bytes of the DER, so that either the encoding or
            // the value of s changes, and the verifier must refuse both.
            otherDer[der.size() - 1 - random() % 10] ^= 0x40;
            EXPECT_FALSE(EcdsaVerifyDer(c.curve, point.data(), point.size(), digest.data(),
                                        digest.size(), otherDer.data(), otherDer.size()));
        }
    }
}
