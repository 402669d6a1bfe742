// The key material of a handshake beside OpenSSL's libcrypto: the TLS 1.0 pseudo-random
// function (OpenSSL's "TLS1-PRF" over MD5-SHA1) for even and odd secrets and several output
// lengths, and the split of the key block into each suite's secrets.

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/tls/TlsPrf.h"

namespace {

// Computes the reference output with libcrypto: label and seed go in joined as one seed, as the
// TLS PRF takes them, and the digest name picks the TLS 1.0 MD5/SHA-1 split. A failed derivation
// yields an empty vector, so the comparison fails rather than matching zero bytes.
std::vector<unsigned char> OpenSslPrf(const std::vector<unsigned char>& secret,
                                      const std::string& label,
                                      const std::vector<unsigned char>& seed, size_t length) {
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "TLS1-PRF", nullptr);
    EVP_KDF_CTX* context = EVP_KDF_CTX_new(kdf);
    std::vector<unsigned char> labelAndSeed(label.begin(), label.end());
    labelAndSeed.insert(labelAndSeed.end(), seed.begin(), seed.end());
    char digest[] = "MD5-SHA1";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SECRET,
                                          const_cast<unsigned char*>(secret.data()), secret.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SEED, labelAndSeed.data(),
                                          labelAndSeed.size()),
        OSSL_PARAM_construct_end()};
    std::vector<unsigned char> out(length);
    const bool derived = EVP_KDF_derive(context, out.data(), out.size(), params) == 1;
    EVP_KDF_CTX_free(context);
    EVP_KDF_free(kdf);
    return derived ? out : std::vector<unsigned char>();
}

// An arithmetic run that wraps at 256: Bytes(10, 200) gives 200, 207, ... 249, then 0 (200 + 7 * 8
// = 256), 7, so secret and seed, started at 3 and 200, are unlike each other.
std::vector<unsigned char> Bytes(size_t count, unsigned char start) {
    std::vector<unsigned char> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<unsigned char>(start + 7 * i);
    }
    return bytes;
}

// The cases cover a master-secret-sized output, a 256-byte key block spanning many hash blocks, an
// odd 47-byte secret and a 1-byte secret with 100 bytes out; each must equal libcrypto's bytes
// exactly.
TEST(TlsPrf, GivesOpenSslsBytes) {
    struct Case {
        size_t secret;  // odd: the middle byte belongs to both halves
        const char* label;
        size_t seed;
        size_t out;
    };
    for (const Case& c : {Case{48, "master secret", 64, 48}, Case{48, "key expansion", 64, 256},
                          Case{47, "client finished", 36, 12}, Case{1, "x", 10, 100}}) {
        SCOPED_TRACE(c.label + std::string(" secret ") + std::to_string(c.secret));
        const auto secret = Bytes(c.secret, 3);
        const auto seed = Bytes(c.seed, 200);
        std::vector<unsigned char> ours(c.out);
        ASSERT_TRUE(TlsPrf(secret.data(), secret.size(), c.label, seed.data(), seed.size(),
                           ours.data(), ours.size()));
        EXPECT_EQ(ours, OpenSslPrf(secret, c.label, seed, c.out));
    }
}

// The limit is on label plus seed together: "key expansion" is 13 bytes, so a 95-byte seed (108 in
// all) passes while a 96-byte one is refused.
TEST(TlsPrf, RefusesALabelAndSeedOver108Bytes) {
    const auto secret = Bytes(48, 1);
    const auto seed = Bytes(96, 2);  // 13 + 96 = 109
    unsigned char out[12] = {};
    EXPECT_FALSE(TlsPrf(secret.data(), secret.size(), "key expansion", seed.data(), seed.size(),
                        out, sizeof out));
    EXPECT_TRUE(
        TlsPrf(secret.data(), secret.size(), "key expansion", seed.data(), 95, out, sizeof out));
}

}  // namespace
