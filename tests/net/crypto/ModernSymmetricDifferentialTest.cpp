// The hashes, MACs, key derivations and AEADs of TLS 1.2 and 1.3 beside OpenSSL's libcrypto on
// random inputs: hashes and HMACs fed in random pieces, HKDF and the TLS PRF with random
// secrets and lengths, AEADs with random keys, nonces, additional data and lengths (each side
// opening what the other sealed), on every processor path.

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>

#include <memory>
#include <string>

#include "net/crypto/AesGcm.h"
#include "net/crypto/ChaCha20Poly1305.h"
#include "net/crypto/Hkdf.h"
#include "net/crypto/Hmac.h"
#include "net/crypto/Sha256.h"
#include "net/crypto/Sha512.h"
#include "net/crypto/Tls12Prf.h"
#include "tests/net/crypto/PrimitiveTestSupport.h"

using namespace primitivetest;

namespace {

// Random cases per test. The AEAD test runs this many for each of the three AEAD kinds, so 360 in
// all.
constexpr int kRounds = 120;

// Feeds the message through one Update call per piece length, so block buffering across uneven
// boundaries is exercised, zero-length pieces included. The pieces must sum to the message size,
// which RandomPieces guarantees. The digest size comes from Hash::kDigestSize.
template <typename Hash>
Bytes OurDigestInPieces(const Bytes& message, const std::vector<size_t>& pieces) {
    Hash hash;
    size_t at = 0;
    for (size_t piece : pieces) {
        hash.Update(message.data() + at, piece);
        at += piece;
    }
    Bytes digest(Hash::kDigestSize);
    hash.Final(digest.data());
    return digest;
}

// Same piecewise feeding as above, through Hmac keyed once at construction; the MAC has the hash's
// digest size.
template <typename Hash>
Bytes OurHmacInPieces(const Bytes& key, const Bytes& message, const std::vector<size_t>& pieces) {
    Hmac<Hash> hmac(key.data(), key.size());
    size_t at = 0;
    for (size_t piece : pieces) {
        hmac.Update(message.data() + at, piece);
        at += piece;
    }
    Bytes mac(Hash::kDigestSize);
    hmac.Final(mac.data());
    return mac;
}

// One-shot OpenSSL digest into a buffer of EVP_MAX_MD_SIZE, trimmed to the reported size so it
// compares byte for byte with ours. A null engine selects the default implementation.
Bytes OpenSslDigest(const EVP_MD* md, const Bytes& message) {
    Bytes digest(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    EXPECT_EQ(EVP_Digest(message.data(), message.size(), digest.data(), &size, md, nullptr), 1);
    digest.resize(size);
    return digest;
}

// For an empty key the pointer goes to a local zero byte with length 0, so HMAC never receives a
// null key pointer.
Bytes OpenSslHmac(const EVP_MD* md, const Bytes& key, const Bytes& message) {
    Bytes mac(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    const unsigned char empty = 0;
    EXPECT_NE(HMAC(md, key.empty() ? &empty : key.data(), static_cast<int>(key.size()),
                   message.data(), message.size(), mac.data(), &size),
              nullptr);
    mac.resize(size);
    return mac;
}

// Runs one of OpenSSL's key derivation functions by name with the given parameters.
Bytes OpenSslKdf(const char* name, OSSL_PARAM* params, size_t length) {
    // The algorithm is fetched from the default library context, and the whole params array is
    // handed over at derive time; it must end with OSSL_PARAM_construct_end. Context and algorithm
    // are freed on every call, and exactly `length` bytes are derived.
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, name, nullptr);
    EXPECT_NE(kdf, nullptr) << name;
    EVP_KDF_CTX* context = EVP_KDF_CTX_new(kdf);
    Bytes out(length);
    EXPECT_EQ(EVP_KDF_derive(context, out.data(), out.size(), params), 1) << name;
    EVP_KDF_CTX_free(context);
    EVP_KDF_free(kdf);
    return out;
}

// The param points at the vector's storage, so the vector must outlive the derive call. An empty
// vector is given a static zero byte with size 0, which keeps the pointer non-null and outlives
// the param.
OSSL_PARAM OctetParam(const char* key, const Bytes& bytes) {
    static const unsigned char empty = 0;
    return OSSL_PARAM_construct_octet_string(
        key, const_cast<unsigned char*>(bytes.empty() ? &empty : bytes.data()), bytes.size());
}

// One AEAD under test: `name` for traces and for choosing our class, the key size in bytes, and
// the OpenSSL cipher getter.
struct AeadKind {
    const char* name;
    size_t keySize;
    const EVP_CIPHER* (*openSsl)();
};

const AeadKind kAeads[] = {{"AES-128-GCM", 16, EVP_aes_128_gcm},
                           {"AES-256-GCM", 32, EVP_aes_256_gcm},
                           {"ChaCha20-Poly1305", 32, EVP_chacha20_poly1305}};

// Builds ChaCha20Poly1305 only when both the key size and the name match; every other kind gets
// AesGcm with the key as given. A refused SetKey is recorded as a test failure, but the object is
// still returned.
std::unique_ptr<Aead> OurAead(const AeadKind& kind, const Bytes& key) {
    std::unique_ptr<Aead> aead;
    if (kind.keySize == 32 && std::string(kind.name) == "ChaCha20-Poly1305") {
        auto chacha = std::make_unique<ChaCha20Poly1305>();
        EXPECT_TRUE(chacha->SetKey(key.data(), key.size()));
        aead = std::move(chacha);
    } else {
        auto gcm = std::make_unique<AesGcm>();
        EXPECT_TRUE(gcm->SetKey(key.data(), key.size()));
        aead = std::move(gcm);
    }
    return aead;
}

// Seals (encrypt) or opens with OpenSSL; for opening, false when the tag is refused.
bool OpenSslAead(const AeadKind& kind, bool encrypt, const Bytes& key, const Bytes& nonce,
                 const Bytes& aad, const Bytes& in, Bytes& out, Bytes& tag) {
    // Flow: init with key and nonce, then AAD, then data, then (for opening) the expected tag,
    // then Final, then (for sealing) the tag. The tag must be set before Final, because Final
    // performs the check.
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0;
    // Sixteen bytes of room beyond the input leave space for Final. The buffer is trimmed later to
    // what Update produced.
    out.assign(in.size() + 16, 0);
    EXPECT_EQ(EVP_CipherInit_ex(context, kind.openSsl(), nullptr, key.data(), nonce.data(),
                                encrypt ? 1 : 0),
              1);
    // AAD goes in with a null output pointer. The call is skipped for empty AAD, and data is
    // skipped the same way for empty input, leaving total at 0.
    if (!aad.empty()) {
        EXPECT_EQ(
            EVP_CipherUpdate(context, nullptr, &written, aad.data(), static_cast<int>(aad.size())),
            1);
    }
    int total = 0;
    if (!in.empty()) {
        EXPECT_EQ(
            EVP_CipherUpdate(context, out.data(), &written, in.data(), static_cast<int>(in.size())),
            1);
        total = written;
    }
    // When opening, `tag` must hold 16 bytes. Final returns something other than 1 when the tag
    // does not match, and that result becomes the return value.
    if (!encrypt) {
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_SET_TAG, 16, tag.data());
    }
    const bool finished = EVP_CipherFinal_ex(context, out.data() + total, &written) == 1;
    out.resize(static_cast<size_t>(total));
    // The tag is read only after Final, when sealing.
    if (encrypt) {
        tag.assign(16, 0);
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_GET_TAG, 16, tag.data());
    }
    EVP_CIPHER_CTX_free(context);
    return finished;
}

}  // namespace

// Each TEST_P on this fixture runs with OnEveryPath's ScopedCpuFeatureLimit active for its path.
class ModernAgainstOpenSsl : public OnEveryPath {};

TEST_P(ModernAgainstOpenSsl, Sha2DigestsAndHmacsInRandomPieces) {
    // Fixed seed, so a failing round reproduces; SCOPED_TRACE reports which round failed.
    std::mt19937 random(8446);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // Message length is 0 to 2999, so the empty message is covered. The same piece cut (up to
        // 300 bytes) serves all three hashes and HMACs.
        const Bytes message = RandomBytes(random, random() % 3000);
        const std::vector<size_t> pieces = RandomPieces(random, message.size(), 300);
        EXPECT_EQ(OurDigestInPieces<Sha256>(message, pieces), OpenSslDigest(EVP_sha256(), message));
        EXPECT_EQ(OurDigestInPieces<Sha384>(message, pieces), OpenSslDigest(EVP_sha384(), message));
        EXPECT_EQ(OurDigestInPieces<Sha512>(message, pieces), OpenSslDigest(EVP_sha512(), message));
        // Keys are 0 to 299 bytes. This spans keys shorter and longer than the 64-byte SHA-256
        // block and the 128-byte SHA-384/512 block, so both HMAC key paths are hit.
        const Bytes key = RandomBytes(random, random() % 300);
        EXPECT_EQ(OurHmacInPieces<Sha256>(key, message, pieces),
                  OpenSslHmac(EVP_sha256(), key, message));
        EXPECT_EQ(OurHmacInPieces<Sha384>(key, message, pieces),
                  OpenSslHmac(EVP_sha384(), key, message));
        EXPECT_EQ(OurHmacInPieces<Sha512>(key, message, pieces),
                  OpenSslHmac(EVP_sha512(), key, message));
    }
}

// A plain TEST rather than TEST_P, so no path's feature limit is applied here.
TEST(ModernKdfAgainstOpenSsl, HkdfExpandLabelAndTlsPrf) {
    std::mt19937 random(5869);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // Even rounds use SHA-256 and odd rounds SHA-384; hashSize follows the same choice.
        const bool sha384 = round % 2 == 1;
        char digestName[16];
        // The digest name lives in a writable char buffer because the utf8 param takes a non-const
        // pointer. Size 0 lets OpenSSL measure the string.
        std::snprintf(digestName, sizeof(digestName), "%s", sha384 ? "SHA384" : "SHA256");
        const size_t hashSize = sha384 ? 48 : 32;
        const Bytes secret = RandomBytes(random, random() % 80);
        const Bytes salt = RandomBytes(random, random() % 80);
        const Bytes info = RandomBytes(random, random() % 100);
        // Output length is 1 to 300 bytes. That is always within HKDF's limit of 255 blocks (8160
        // bytes for SHA-256), so Expand must succeed.
        const size_t length = 1 + random() % 300;

        // HKDF, extract and expand in one.
        OSSL_PARAM hkdfParams[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digestName, 0),
            OctetParam(OSSL_KDF_PARAM_KEY, secret), OctetParam(OSSL_KDF_PARAM_SALT, salt),
            OctetParam(OSSL_KDF_PARAM_INFO, info), OSSL_PARAM_construct_end()};
        const Bytes expectedHkdf = OpenSslKdf("HKDF", hkdfParams, length);
        // Ours runs Extract into a hash-size PRK and then Expand. OpenSSL's HKDF above runs in its
        // default extract-and-expand mode, so both sides cover the same steps.
        Bytes prk(hashSize), ours(length);
        if (sha384) {
            Hkdf<Sha384>::Extract(salt.data(), salt.size(), secret.data(), secret.size(),
                                  prk.data());
            ASSERT_TRUE(Hkdf<Sha384>::Expand(prk.data(), prk.size(), info.data(), info.size(),
                                             ours.data(), ours.size()));
        } else {
            Hkdf<Sha256>::Extract(salt.data(), salt.size(), secret.data(), secret.size(),
                                  prk.data());
            ASSERT_TRUE(Hkdf<Sha256>::Expand(prk.data(), prk.size(), info.data(), info.size(),
                                             ours.data(), ours.size()));
        }
        EXPECT_EQ(ours, expectedHkdf);

        // The TLS 1.3 label form: OpenSSL's TLS13-KDF in expand-only mode.
        const std::string label = "c hs traffic" + std::string(random() % 5, 'x');
        // The mode param points at `mode`, so it must stay alive until the derive call.
        int mode = EVP_KDF_HKDF_MODE_EXPAND_ONLY;
        // OpenSSL receives the "tls13 " prefix separately; ExpandLabel gets the bare label, so
        // ours must add the prefix itself. FromText drops the terminating NUL.
        char prefix[] = "tls13 ";
        // The context is 0 to 63 bytes and goes in as OSSL_KDF_PARAM_DATA.
        const Bytes context = RandomBytes(random, random() % 64);
        const Bytes labelBytes = FromText(label);
        const Bytes prefixBytes = FromText(prefix);
        OSSL_PARAM labelParams[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digestName, 0),
            OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode),
            OctetParam(OSSL_KDF_PARAM_KEY, prk),
            OctetParam(OSSL_KDF_PARAM_PREFIX, prefixBytes),
            OctetParam(OSSL_KDF_PARAM_LABEL, labelBytes),
            OctetParam(OSSL_KDF_PARAM_DATA, context),
            OSSL_PARAM_construct_end()};
        // The expand-only key is the PRK from the HKDF step above, so a wrong Extract shows up
        // here too.
        const size_t labelLength = 1 + random() % 80;
        const Bytes expectedLabel = OpenSslKdf("TLS13-KDF", labelParams, labelLength);
        Bytes oursLabel(labelLength);
        if (sha384) {
            ASSERT_TRUE(Hkdf<Sha384>::ExpandLabel(prk.data(), prk.size(), label.c_str(),
                                                  context.data(), context.size(), oursLabel.data(),
                                                  oursLabel.size()));
        } else {
            ASSERT_TRUE(Hkdf<Sha256>::ExpandLabel(prk.data(), prk.size(), label.c_str(),
                                                  context.data(), context.size(), oursLabel.data(),
                                                  oursLabel.size()));
        }
        EXPECT_EQ(oursLabel, expectedLabel);

        // The TLS 1.2 PRF: OpenSSL takes the label as the start of the seed.
        const std::string prfLabel = round % 3 == 0 ? "master secret" : "key expansion";
        const Bytes seed = RandomBytes(random, 1 + random() % 100);
        // OpenSSL's TLS1-PRF takes a single seed, so the label is prepended to it. Ours takes
        // label and seed separately and must join them the same way.
        Bytes labelAndSeed = FromText(prfLabel);
        labelAndSeed.insert(labelAndSeed.end(), seed.begin(), seed.end());
        OSSL_PARAM prfParams[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digestName, 0),
            OctetParam(OSSL_KDF_PARAM_SECRET, secret),
            OctetParam(OSSL_KDF_PARAM_SEED, labelAndSeed), OSSL_PARAM_construct_end()};
        // Same output length and secret as the HKDF step of this round.
        const Bytes expectedPrf = OpenSslKdf("TLS1-PRF", prfParams, length);
        Bytes oursPrf(length);
        (sha384 ? Tls12PrfSha384 : Tls12PrfSha256)(secret.data(), secret.size(), prfLabel.c_str(),
                                                   seed.data(), seed.size(), oursPrf.data(),
                                                   oursPrf.size());
        EXPECT_EQ(oursPrf, expectedPrf);
    }
}

// Sealing outputs are compared directly, then each side opens what the other sealed.
TEST_P(ModernAgainstOpenSsl, AeadsSealAndOpenWhatTheOtherSealed) {
    std::mt19937 random(8439);
    // One random stream runs across all kinds, so changing the round count shifts every later
    // kind's inputs.
    for (const AeadKind& kind : kAeads) {
        SCOPED_TRACE(kind.name);
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(round);
            const Bytes key = RandomBytes(random, kind.keySize);
            // A 12-byte nonce for all three kinds, which matches OpenSSL's default IV length for
            // GCM and ChaCha20-Poly1305.
            const Bytes nonce = RandomBytes(random, 12);
            // AAD is 0 to 39 bytes, so empty AAD (no AAD update on the OpenSSL side) is covered.
            const Bytes aad = RandomBytes(random, random() % 40);
            // Lengths around the 128- and 512-byte groups of the fast paths, and up to a record.
            const size_t length = round % 4 == 0 ? random() % 17000 : random() % 1100;
            const Bytes plain = RandomBytes(random, length);

            std::unique_ptr<Aead> ours = OurAead(kind, key);
            // Ciphertext has the plaintext's length and the tag is separate, 16 bytes.
            Bytes ciphertext(length), tag(16);
            ASSERT_TRUE(ours->Seal(nonce.data(), aad.data(), aad.size(), plain.data(), length,
                                   ciphertext.data(), tag.data()));
            Bytes expected, expectedTag;
            ASSERT_TRUE(OpenSslAead(kind, true, key, nonce, aad, plain, expected, expectedTag));
            EXPECT_EQ(ciphertext, expected);
            EXPECT_EQ(tag, expectedTag);

            Bytes opened(length);
            // Ours opens OpenSSL's ciphertext and tag.
            EXPECT_TRUE(ours->Open(nonce.data(), aad.data(), aad.size(), expected.data(), length,
                                   expectedTag.data(), opened.data()));
            EXPECT_EQ(opened, plain);
            Bytes theirs;
            // OpenSSL opens our ciphertext with our tag. A refused tag makes OpenSslAead return
            // false.
            EXPECT_TRUE(OpenSslAead(kind, false, key, nonce, aad, ciphertext, theirs, tag));
            EXPECT_EQ(theirs, plain);
        }
    }
}

// One instance per path from PathsOnThisMachine; PathName supplies the suffix of each test name.
INSTANTIATE_TEST_SUITE_P(Paths, ModernAgainstOpenSsl, ::testing::ValuesIn(PathsOnThisMachine()),
                         PathName);
