// RSA signature verification beside OpenSSL's libcrypto: PKCS #1 v1.5 and PSS signatures it
// makes with the fixture keys over random digests verify, altered ones do not, and blocks that
// are encoded almost right (signed raw with the private key) are refused.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <string>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "core/Logger.h"
#include "net/crypto/HashAlgorithm.h"
#include "net/crypto/RsaKey.h"
#include "net/crypto/RsaKeyDer.h"
#include "net/crypto/RsaSignatureVerify.h"
#include "tests/net/crypto/CryptoTestSupport.h"
#include "tests/net/crypto/PrimitiveTestSupport.h"

using namespace primitivetest;

namespace {

struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

Pkey LoadPrivate(int bits) {
    const std::string der = cryptotest::FixtureBytes("rsa" + std::to_string(bits) + ".der");
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    return Pkey(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(der.size())));
}

// Our public key from OpenSSL's key (its SubjectPublicKeyInfo carries the RSAPublicKey).
void LoadPublic(EVP_PKEY* key, RsaKey& out) {
    unsigned char* der = nullptr;
    const int length = i2d_PublicKey(key, &der);  // RSAPublicKey for an RSA key
    ASSERT_GT(length, 0);
    DataBuffer bytes;
    bytes.Append(der, static_cast<uint32_t>(length));
    OPENSSL_free(der);
    LogNull log;
    ASSERT_TRUE(ParsePublicKeyDer(bytes, out, log));
}

const EVP_MD* OpenSslHash(HashAlgorithm hash) {
    switch (hash) {
        case HashAlgorithm::Sha1:
            return EVP_sha1();
        case HashAlgorithm::Sha256:
            return EVP_sha256();
        case HashAlgorithm::Sha384:
            return EVP_sha384();
        case HashAlgorithm::Sha512:
            return EVP_sha512();
    }
    return nullptr;
}

// padding: RSA_PKCS1_PADDING, RSA_PKCS1_PSS_PADDING (with salt and MGF1 hash) or RSA_NO_PADDING
// (the input is the whole block).
Bytes Sign(EVP_PKEY* key, int padding, HashAlgorithm hash, HashAlgorithm mgfHash, int salt,
           const Bytes& input) {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
    EXPECT_EQ(EVP_PKEY_sign_init(context), 1);
    EXPECT_EQ(EVP_PKEY_CTX_set_rsa_padding(context, padding), 1);
    if (padding != RSA_NO_PADDING) {
        EXPECT_EQ(EVP_PKEY_CTX_set_signature_md(context, OpenSslHash(hash)), 1);
    }
    if (padding == RSA_PKCS1_PSS_PADDING) {
        EXPECT_EQ(EVP_PKEY_CTX_set_rsa_pss_saltlen(context, salt), 1);
        EXPECT_EQ(EVP_PKEY_CTX_set_rsa_mgf1_md(context, OpenSslHash(mgfHash)), 1);
    }
    Bytes signature(EVP_PKEY_get_size(key));
    size_t length = signature.size();
    EXPECT_EQ(EVP_PKEY_sign(context, signature.data(), &length, input.data(), input.size()), 1);
    EVP_PKEY_CTX_free(context);
    signature.resize(length);
    return signature;
}

const HashAlgorithm kHashes[] = {HashAlgorithm::Sha1, HashAlgorithm::Sha256, HashAlgorithm::Sha384,
                                 HashAlgorithm::Sha512};

}  // namespace

TEST(RsaSignatures, OpenSslPkcs1AndPssSignaturesVerify) {
    std::mt19937 random(8017);
    for (int bits : {1024, 2048, 4096}) {
        SCOPED_TRACE(bits);
        Pkey key = LoadPrivate(bits);
        ASSERT_NE(key, nullptr);
        RsaKey ours;
        LoadPublic(key.get(), ours);
        LogNull log;
        for (HashAlgorithm hash : kHashes) {
            SCOPED_TRACE(HashName(hash));
            const size_t hashLength = HashDigestSize(hash);
            for (int round = 0; round < 3; ++round) {
                const Bytes digest = RandomBytes(random, hashLength);
                Bytes other = digest;
                other[random() % other.size()] ^= 0x20;

                const Bytes pkcs1 = Sign(key.get(), RSA_PKCS1_PADDING, hash, hash, 0, digest);
                EXPECT_TRUE(RsaVerifyPkcs1(ours, hash, digest.data(), digest.size(), pkcs1.data(),
                                           pkcs1.size(), log));
                EXPECT_FALSE(RsaVerifyPkcs1(ours, hash, other.data(), other.size(), pkcs1.data(),
                                            pkcs1.size(), log));

                // PSS: salt as long as the hash (TLS), none, and the largest that fits; MGF1
                // with the same hash and with SHA-1.
                const int largest = static_cast<int>(bits / 8 - hashLength - 2);
                for (int salt : {static_cast<int>(hashLength), 0, largest}) {
                    for (HashAlgorithm mgf : {hash, HashAlgorithm::Sha1}) {
                        if (salt > largest) {
                            continue;
                        }
                        const Bytes pss =
                            Sign(key.get(), RSA_PKCS1_PSS_PADDING, hash, mgf, salt, digest);
                        EXPECT_TRUE(RsaVerifyPss(ours, hash, mgf, salt, digest.data(),
                                                 digest.size(), pss.data(), pss.size(), log))
                            << salt;
                        EXPECT_TRUE(RsaVerifyPss(ours, hash, mgf, kPssAnySaltLength, digest.data(),
                                                 digest.size(), pss.data(), pss.size(), log));
                        EXPECT_FALSE(RsaVerifyPss(ours, hash, mgf, salt, other.data(), other.size(),
                                                  pss.data(), pss.size(), log));
                        if (salt != 0) {
                            EXPECT_FALSE(RsaVerifyPss(ours, hash, mgf, salt - 1, digest.data(),
                                                      digest.size(), pss.data(), pss.size(), log));
                        }
                        // A PSS signature is no PKCS #1 v1.5 signature.
                        EXPECT_FALSE(RsaVerifyPkcs1(ours, hash, digest.data(), digest.size(),
                                                    pss.data(), pss.size(), log));
                    }
                }
            }
        }
    }
}

// A modulus of 8 m + 1 bits: the PSS encoding is one byte shorter than the modulus.
TEST(RsaSignatures, PssWithAModulusOneBitPastAByte) {
    Pkey key(EVP_RSA_gen(1025));
    ASSERT_NE(key, nullptr);
    RsaKey ours;
    LoadPublic(key.get(), ours);
    ASSERT_EQ(ours.ModulusBits(), 1025u);
    std::mt19937 random(1025);
    const Bytes digest = RandomBytes(random, 32);
    const Bytes pss = Sign(key.get(), RSA_PKCS1_PSS_PADDING, HashAlgorithm::Sha256,
                           HashAlgorithm::Sha256, 32, digest);
    LogNull log;
    EXPECT_TRUE(RsaVerifyPss(ours, HashAlgorithm::Sha256, HashAlgorithm::Sha256, 32, digest.data(),
                             digest.size(), pss.data(), pss.size(), log));
}

TEST(RsaSignatures, RefusesBlocksThatAreAlmostPkcs1) {
    Pkey key = LoadPrivate(2048);
    RsaKey ours;
    LoadPublic(key.get(), ours);
    const Bytes digest(32, 0xAB);
    const Bytes prefix = FromHex("3031300d060960864801650304020105000420");
    // The correct block, built by hand, then variants of it.
    auto block = [&](const Bytes& middle, size_t ffCount) {
        Bytes b = {0x00, 0x01};
        b.insert(b.end(), ffCount, 0xFF);
        b.push_back(0x00);
        b.insert(b.end(), middle.begin(), middle.end());
        return b;
    };
    Bytes t = prefix;
    t.insert(t.end(), digest.begin(), digest.end());
    const size_t ffs = 256 - 3 - t.size();
    Bytes noNull = FromHex(
        "302f300b0609608648016503040201"
        "0420");
    noNull.insert(noNull.end(), digest.begin(), digest.end());
    Bytes garbageAfter = block(t, ffs - 1);  // one FF fewer, one byte after the digest
    garbageAfter.push_back(0x00);
    Bytes blockType2 = block(t, ffs);
    blockType2[1] = 0x02;
    Bytes notFf = block(t, ffs);
    notFf[10] = 0xFE;
    struct Case {
        const char* what;
        Bytes block;
        bool valid;
    };
    const Case cases[] = {
        {"correct", block(t, ffs), true},
        {"DigestInfo without NULL parameters", block(noNull, ffs + 2), false},
        {"garbage after the digest", garbageAfter, false},
        {"block type 2", blockType2, false},
        {"padding byte not FF", notFf, false},
    };
    LogNull log;
    for (const Case& c : cases) {
        ASSERT_EQ(c.block.size(), 256u) << c.what;
        const Bytes signature = Sign(key.get(), RSA_NO_PADDING, HashAlgorithm::Sha256,
                                     HashAlgorithm::Sha256, 0, c.block);
        EXPECT_EQ(RsaVerifyPkcs1(ours, HashAlgorithm::Sha256, digest.data(), digest.size(),
                                 signature.data(), signature.size(), log),
                  c.valid)
            << c.what;
    }
    // Wrong lengths of signature and digest.
    const Bytes good =
        Sign(key.get(), RSA_PKCS1_PADDING, HashAlgorithm::Sha256, HashAlgorithm::Sha256, 0, digest);
    EXPECT_FALSE(RsaVerifyPkcs1(ours, HashAlgorithm::Sha256, digest.data(), 31, good.data(),
                                good.size(), log));
    Bytes shortened(good.begin() + 1, good.end());
    EXPECT_FALSE(RsaVerifyPkcs1(ours, HashAlgorithm::Sha256, digest.data(), 32, shortened.data(),
                                shortened.size(), log));
    Bytes aboveModulus(256, 0xFF);
    EXPECT_FALSE(RsaVerifyPkcs1(ours, HashAlgorithm::Sha256, digest.data(), 32, aboveModulus.data(),
                                aboveModulus.size(), log));
}

// PSS blocks that are wrong in one place each: the valid block is recovered from an OpenSSL
// signature, altered, and signed raw. Each must fail, and for the reason of its alteration.
TEST(RsaSignatures, RefusesBlocksThatAreAlmostPss) {
    Pkey key = LoadPrivate(2048);
    RsaKey ours;
    LoadPublic(key.get(), ours);
    std::mt19937 random(9102);
    const Bytes digest = RandomBytes(random, 32);
    const Bytes good = Sign(key.get(), RSA_PKCS1_PSS_PADDING, HashAlgorithm::Sha256,
                            HashAlgorithm::Sha256, 32, digest);
    // The block: s^e mod n, by OpenSSL's raw public operation.
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key.get(), nullptr);
    ASSERT_EQ(EVP_PKEY_verify_recover_init(context), 1);
    ASSERT_EQ(EVP_PKEY_CTX_set_rsa_padding(context, RSA_NO_PADDING), 1);
    Bytes block(256);
    size_t length = block.size();
    ASSERT_EQ(EVP_PKEY_verify_recover(context, block.data(), &length, good.data(), good.size()), 1);
    EVP_PKEY_CTX_free(context);
    ASSERT_EQ(length, 256u);
    ASSERT_EQ(block[255], 0xBC);

    // The salt is the last 32 bytes of DB, which ends 33 bytes before the trailer; flipping a
    // bit of the masked DB flips the same bit of DB.
    const size_t dbLength = 256 - 32 - 1;
    struct Case {
        const char* what;
        size_t at;
        unsigned char flip;
        const char* why;
    };
    const Case cases[] = {
        {"trailer", 255, 0x01, "PSS encoding is inconsistent"},
        {"top bit", 0, 0x80, "PSS encoding has its top bits set"},
        {"padding byte", 10, 0x04, "PSS padding is invalid"},
        {"separator", dbLength - 32 - 1, 0x01, "PSS padding is invalid"},
        {"salt", dbLength - 5, 0x10, "PSS signature does not match"},
        // H seeds the mask, so a changed H unmasks DB into noise.
        {"hash", dbLength + 3, 0x02, "PSS padding is invalid"},
    };
    for (const Case& c : cases) {
        Bytes altered = block;
        altered[c.at] ^= c.flip;
        // The salt is random, so the first byte can be anything below 0x80; with the top bit set
        // it must still stay below the modulus (0xD3...) to be signed, so its next bit is cleared
        // (the verifier refuses the top bit before it unmasks anything).
        if (c.at == 0) altered[0] &= 0xBF;
        const Bytes signature = Sign(key.get(), RSA_NO_PADDING, HashAlgorithm::Sha256,
                                     HashAlgorithm::Sha256, 0, altered);
        Logger log;
        EXPECT_FALSE(RsaVerifyPss(ours, HashAlgorithm::Sha256, HashAlgorithm::Sha256,
                                  kPssAnySaltLength, digest.data(), digest.size(), signature.data(),
                                  signature.size(), log))
            << c.what;
        EXPECT_NE(LogText(log).find(c.why), std::string::npos) << c.what << LogText(log);
    }
    LogNull quiet;
    EXPECT_TRUE(RsaVerifyPss(ours, HashAlgorithm::Sha256, HashAlgorithm::Sha256, 32, digest.data(),
                             digest.size(), good.data(), good.size(), quiet));
}
