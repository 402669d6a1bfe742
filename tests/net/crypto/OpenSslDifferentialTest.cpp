// Every primitive beside OpenSSL's libcrypto on random keys, IVs and lengths: whole messages,
// and the same messages cut into random pieces (incremental hashing, chaining across calls), on
// every processor path.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/provider.h>

#include <random>
#include <string>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "net/crypto/CipherContext.h"
#include "net/crypto/Hmac.h"
#include "net/crypto/Md5.h"
#include "net/crypto/Sha1.h"
#include "tests/net/crypto/PrimitiveTestSupport.h"

using namespace primitivetest;

namespace {

// Random cases per test, and per cipher suite in the cipher test.
constexpr int kRounds = 150;

// One-shot OpenSSL digest, trimmed to the size OpenSSL reports.
Bytes OpenSslDigest(const EVP_MD* md, const Bytes& message) {
    Bytes digest(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    EXPECT_EQ(EVP_Digest(message.data(), message.size(), digest.data(), &size, md, nullptr), 1);
    digest.resize(size);
    return digest;
}

// One Update per piece; the pieces must sum to the message size.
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

// Piecewise HMAC with the key set once at construction.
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

Bytes OpenSslHmac(const EVP_MD* md, const Bytes& key, const Bytes& message) {
    Bytes mac(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    // A null key pointer means "keep the old key" to OpenSSL; give it a valid one for length 0.
    const unsigned char empty = 0;
    EXPECT_NE(HMAC(md, key.empty() ? &empty : key.data(), static_cast<int>(key.size()),
                   message.data(), message.size(), mac.data(), &size),
              nullptr);
    mac.resize(size);
    return mac;
}

// `unit` sets the granularity of every length. Block ciphers therefore only ever see whole blocks,
// which is needed because padding is turned off on the OpenSSL side.
struct CipherSuite {
    const char* name;  // ours
    int keyBits;
    const char* openSslName;
    size_t unit;  // block size (1 for RC4)
};

// Key bytes are keyBits / 8, so 16, 32, 24 and 16 here. Only RC4 has unit 1 and so gets no IV.
const CipherSuite kCiphers[] = {{"aes", 128, "AES-128-CBC", 16},
                                {"aes", 256, "AES-256-CBC", 16},
                                {"3des", 192, "DES-EDE3-CBC", 8},
                                {"rc4", 128, "RC4", 1}};

// RC4 sits in OpenSSL's legacy provider: loaded (with the default one) for the whole program,
// and unloaded at its end so that the leak checker sees nothing left.
class OpenSslProviders : public ::testing::Environment {
public:
    // Loading any provider explicitly stops OpenSSL from loading the default one automatically, so
    // default is loaded as well. A failed load leaves the pointer null, and RC4 then fails to
    // fetch in the cipher test.
    void SetUp() override {
        legacy_ = OSSL_PROVIDER_load(nullptr, "legacy");
        default_ = OSSL_PROVIDER_load(nullptr, "default");
    }
    void TearDown() override {
        if (legacy_ != nullptr) {
            OSSL_PROVIDER_unload(legacy_);
        }
        if (default_ != nullptr) {
            OSSL_PROVIDER_unload(default_);
        }
    }

private:
    OSSL_PROVIDER* legacy_ = nullptr;
    OSSL_PROVIDER* default_ = nullptr;
};

// Registering at static initialisation puts the environment in place before any test runs.
// GoogleTest takes ownership of it, and the variable exists only to force the call.
[[maybe_unused]] ::testing::Environment* const providers =
    ::testing::AddGlobalTestEnvironment(new OpenSslProviders);

// An explicit fetch; the caller frees the result with EVP_CIPHER_free, as the cipher test does at
// the end of each suite.
const EVP_CIPHER* FetchCipher(const char* name) {
    return EVP_CIPHER_fetch(nullptr, name, nullptr);
}

// Padding is off, so whole-block input maps to output of the same length. Final is never called;
// the result is what Update wrote, with 32 bytes of slack in the buffer. An empty IV is passed as
// null, which is how RC4 is set up.
Bytes OpenSslCipher(const EVP_CIPHER* cipher, bool encrypt, const Bytes& key, const Bytes& iv,
                    const Bytes& input) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    Bytes output(input.size() + 32);
    int written = 0;
    EXPECT_EQ(EVP_CipherInit_ex(context, cipher, nullptr, key.data(),
                                iv.empty() ? nullptr : iv.data(), encrypt ? 1 : 0),
              1);
    EVP_CIPHER_CTX_set_padding(context, 0);
    EXPECT_EQ(EVP_CipherUpdate(context, output.data(), &written, input.data(),
                               static_cast<int>(input.size())),
              1);
    EVP_CIPHER_CTX_free(context);
    output.resize(static_cast<size_t>(written));
    return output;
}

// One CipherContext runs across all pieces. SetNewStream(true) applies only to the first call, so
// later pieces continue the CBC chain or RC4 keystream instead of restarting it. Pieces count
// units, so bytes are piece * unit, and all output is appended to one buffer.
Bytes OursInPieces(const CipherSuite& suite, bool encrypt, const Bytes& key, const Bytes& iv,
                   const Bytes& input, const std::vector<size_t>& pieces) {
    CipherContext context;
    EXPECT_TRUE(context.SetAlgorithm(suite.name));
    context.SetKeyLength(suite.keyBits);
    context.SetKey(key.data(), key.size());
    context.SetIv(iv.data(), iv.size());
    context.SetNewStream(true);
    LogNull log;
    DataBuffer out;
    size_t at = 0;
    for (size_t piece : pieces) {
        DataBuffer in;
        in.Append(input.data() + at, static_cast<uint32_t>(piece * suite.unit));
        EXPECT_TRUE(encrypt ? context.Encrypt(in, out, log) : context.Decrypt(in, out, log));
        context.SetNewStream(false);
        at += piece * suite.unit;
    }
    return Bytes(out.GetData(), out.GetData() + out.GetSize());
}

}  // namespace

class AgainstOpenSsl : public OnEveryPath {};

// Results are compared as hex strings so that a mismatch prints readably. Messages are 0 to 2999
// bytes, pieces up to 150 bytes, keys 0 to 199 bytes.
TEST_P(AgainstOpenSsl, HashesAndHmacs) {
    std::mt19937 random(20110228);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const Bytes message = RandomBytes(random, random() % 3000);
        const std::vector<size_t> pieces = RandomPieces(random, message.size(), 150);
        EXPECT_EQ(ToHex(OurDigestInPieces<Md5>(message, pieces)),
                  ToHex(OpenSslDigest(EVP_md5(), message)));
        EXPECT_EQ(ToHex(OurDigestInPieces<Sha1>(message, pieces)),
                  ToHex(OpenSslDigest(EVP_sha1(), message)));

        const Bytes key = RandomBytes(random, random() % 200);
        EXPECT_EQ(ToHex(OurHmacInPieces<Md5>(key, message, pieces)),
                  ToHex(OpenSslHmac(EVP_md5(), key, message)));
        EXPECT_EQ(ToHex(OurHmacInPieces<Sha1>(key, message, pieces)),
                  ToHex(OpenSslHmac(EVP_sha1(), key, message)));
    }
}

TEST_P(AgainstOpenSsl, CiphersWholeAndInPieces) {
    std::mt19937 random(1252);
    for (const CipherSuite& suite : kCiphers) {
        SCOPED_TRACE(suite.openSslName);
        // A cipher OpenSSL cannot fetch is recorded once and its rounds are skipped.
        const EVP_CIPHER* cipher = FetchCipher(suite.openSslName);
        if (cipher == nullptr) {
            ADD_FAILURE() << "OpenSSL does not offer " << suite.openSslName;
            continue;
        }
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(round);
            const Bytes key = RandomBytes(random, static_cast<size_t>(suite.keyBits / 8));
            const Bytes iv = RandomBytes(random, suite.unit == 1 ? 0 : suite.unit);
            // RC4 draws up to 2999 bytes. Block ciphers draw up to 299 blocks, for example 4784
            // bytes for AES.
            const size_t units = random() % (suite.unit == 1 ? 3000 : 300);
            const Bytes plain = RandomBytes(random, units * suite.unit);
            const Bytes expected = OpenSslCipher(cipher, true, key, iv, plain);

            // Encrypting whole and in random pieces must both give OpenSSL's ciphertext, and
            // decrypting in pieces must give back the plaintext.
            const std::vector<size_t> whole = {units};
            const std::vector<size_t> pieces = RandomPieces(random, units, 40);
            EXPECT_EQ(OursInPieces(suite, true, key, iv, plain, whole), expected);
            EXPECT_EQ(OursInPieces(suite, true, key, iv, plain, pieces), expected);
            EXPECT_EQ(OursInPieces(suite, false, key, iv, expected, pieces), plain);
            // OpenSSL decrypts what we encrypted (not only the other way round).
            EXPECT_EQ(OpenSslCipher(cipher, false, key, iv, expected), plain);
        }
        // The const_cast is only there because FetchCipher returns a const pointer.
        EVP_CIPHER_free(const_cast<EVP_CIPHER*>(cipher));
    }
}

// One instance per processor path, named by PathName.
INSTANTIATE_TEST_SUITE_P(Paths, AgainstOpenSsl, ::testing::ValuesIn(PathsOnThisMachine()),
                         PathName);
