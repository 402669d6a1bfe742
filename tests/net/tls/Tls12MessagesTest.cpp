// The messages of the modern handshake that a server sends: the ServerHello with its
// extensions (what is read from them, what is refused), and the check of the ServerKeyExchange
// signature against keys and signatures OpenSSL makes.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/DataBuffer.h"
#include "core/Logger.h"
#include "net/tls/TlsEcdheServerKeyExchange.h"
#include "net/tls/TlsModernServerHello.h"
#include "net/tls/TlsServerKeyCheck.h"
#include "tests/net/tls/WireBytes.h"
#include "tests/support/TestSupport.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Hex(const std::string& text) {
    return tlstest::ByteVector(text);
}

// Spells each byte as two lowercase hex digits, high nibble first, so {0x1f, 0x03} gives "1f03"; a
// count of zero gives an empty string.
std::string HexOf(const unsigned char* bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// A ServerHello body: version 3.3, `random` (hex, 32 bytes), no session id, the suite c02f, no
// compression, then `extensions` (hex, with their list length unless it is "-": none at all).
Bytes ServerHelloBody(const std::string& random, const std::string& extensions) {
    // Fields in order: legacy version 0303, the 32-byte random as 64 hex digits, a zero session id
    // length, suite c02f and a single zero compression byte.
    std::string hex = "0303" + random + "00" + "c02f" + "00";
    if (extensions != "-") {
        // Two hex digits make one byte: "00170000" gives 4, so the prefix is "0004". An empty
        // string still writes the prefix "0000", which is how "an empty list" differs from "-",
        // where no list length is written at all.
        const size_t length = extensions.size() / 2;
        // The list length is written big-endian in two bytes.
        const unsigned char prefix[2] = {static_cast<unsigned char>(length >> 8),
                                         static_cast<unsigned char>(length)};
        hex += HexOf(prefix, 2) + extensions;
    }
    return Hex(hex);
}

TEST(ModernServerHello, ReadsWhatTheExtensionsSayAndRefusesMalformedOnes) {
    // 64 '5' digits make 32 bytes of 0x55. That is not the retry random, so no valid case here
    // reads as a HelloRetryRequest.
    const std::string random(64, '5');
    // 32 bytes of 0xaa. This matches the "0020" key length in the key share case, whose extension
    // length 0024 = 2 (group) + 2 (length) + 32.
    const std::string x25519Key(64, 'a');
    // Every field after `valid` is an expected value and is only checked for cases that parse.
    const struct {
        const char* label;
        std::string random;
        std::string extensions;
        bool valid;
        uint16_t version;
        uint16_t group;
        size_t keyLength;
        bool ems;
        bool renegotiationInfo;
    } cases[] = {
        {"no extensions", random, "-", true, 0x0303, 0, 0, false, false},
        {"an empty list", random, "", true, 0x0303, 0, 0, false, false},
        {"EMS and renegotiation_info", random,
         "00170000"
         "ff01000100",
         true, 0x0303, 0, 0, true, true},
        {"TLS 1.3 with a key share", random,
         "002b00020304"
         "00330024"
         "001d"
         "0020" +
             x25519Key,
         true, 0x0304, 0x001d, 32, false, false},
        {"unknown extensions are kept", random, "abcd0003010203", true, 0x0303, 0, 0, false, false},
        {"a duplicate", random,
         "00170000"
         "00170000",
         false, 0, 0, 0, false, false},
        {"a length past the end", random, "00170005", false, 0, 0, 0, false, false},
        {"a version of three bytes", random, "002b0003030400", false, 0, 0, 0, false, false},
        {"EMS with data", random, "0017000100", false, 0, 0, 0, false, false},
        {"renegotiation_info longer than it says", random, "ff0100020001", false, 0, 0, 0, false,
         false},
        {"a key share without its key", random, "00330004001d0000", false, 0, 0, 0, false, false},
        {"a key share that runs short", random, "00330006001d00050102", false, 0, 0, 0, false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Bytes body = ServerHelloBody(c.random, c.extensions);
        Logger log;
        TlsModernServerHello hello;
        // ASSERT leaves the whole test at the first case whose Unmarshal result is wrong, so later
        // cases are not run after a mismatch.
        ASSERT_EQ(hello.Unmarshal(body.data(), static_cast<uint32_t>(body.size()), log), c.valid);
        if (!c.valid) {
            continue;
        }
        EXPECT_FALSE(hello.IsHelloRetryRequest());
        EXPECT_EQ(hello.cipherSuite, 0xc02f);
        // Without supported_versions the legacy 0303 is expected. With "002b00020304" the value
        // 0304 from the extension is expected instead.
        EXPECT_EQ(hello.selectedVersion, c.version);
        EXPECT_EQ(hello.keyShareGroup, c.group);
        EXPECT_EQ(hello.keyShare.GetSize(), c.keyLength);
        EXPECT_EQ(hello.extendedMasterSecret, c.ems);
        EXPECT_EQ(hello.hasRenegotiationInfo, c.renegotiationInfo);
    }
}

TEST(ModernServerHello, TellsAHelloRetryRequestByItsRandom) {
    unsigned char digest[32];
    // SHA-256 of the 17 ASCII bytes, with no terminator, is the fixed random that marks a
    // HelloRetryRequest in TLS 1.3.
    SHA256(reinterpret_cast<const unsigned char*>("HelloRetryRequest"), 17, digest);
    // A retry names the group wanted, without a key.
    const Bytes body = ServerHelloBody(HexOf(digest, 32),
                                       "002b00020304"
                                       "003300020017");
    Logger log;
    TlsModernServerHello hello;
    ASSERT_TRUE(hello.Unmarshal(body.data(), static_cast<uint32_t>(body.size()), log));
    EXPECT_TRUE(hello.IsHelloRetryRequest());
    // The group comes from the two-byte key_share body 0017, with no key following it.
    EXPECT_EQ(hello.keyShareGroup, 0x0017);

    // The same body with one extra zero byte after the extension list must be refused, even though
    // its prefix parsed.
    const Bytes trailing = [&] {
        Bytes bytes = body;
        bytes.push_back(0);
        return bytes;
    }();
    EXPECT_FALSE(hello.Unmarshal(trailing.data(), static_cast<uint32_t>(trailing.size()), log));
}

// Keys and certificates made by OpenSSL; each ServerKeyExchange is signed by OpenSSL too.
class ServerKeyExchangeCheck : public ::testing::Test {
protected:
    // Runs once for the whole suite. It makes a self-signed RSA 2048 certificate and a self-signed
    // P-256 certificate, written as DER, with their keys as PEM. -nodes leaves the keys
    // unencrypted, so PEM_read_PrivateKey needs no passphrase.
    static void SetUpTestSuite() {
        folder_ = new testsupport::TempFolder();
        // The file names rsa.* and ec.* are the names that Certificate and Signed take; openssl's
        // stderr is discarded.
        const std::string make =
            "cd '" + folder_->Path() +
            "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout rsa.key -outform DER "
            "-out rsa.der -days 2 -subj /CN=rsa 2>/dev/null && "
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "
            "ec.key -outform DER -out ec.der -days 2 -subj /CN=ec 2>/dev/null";
        ASSERT_EQ(testsupport::RunShellCommand(make), 0);
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    // Loads the DER certificate "<name>.der" from the shared folder; `name` is "rsa" or "ec".
    static DataBuffer Certificate(const std::string& name) {
        DataBuffer der;
        der.LoadFile(*folder_ / (name + ".der"));
        return der;
    }

    // The message for `params` signed with `keyName`'s key as `scheme` says.
    static TlsEcdheServerKeyExchange Signed(const std::string& keyName, uint16_t scheme,
                                            const Bytes& clientRandom, const Bytes& serverRandom) {
        // ECDH parameters: 03 (named_curve), group 001d, a 32-byte length (0x20), then 32 bytes of
        // 0x77.
        const Bytes params = Hex("03001d20" + std::string(64, '7'));
        // The signed input is the client random, then the server random, then the parameters, in
        // that order.
        Bytes data = clientRandom;
        data.insert(data.end(), serverRandom.begin(), serverRandom.end());
        data.insert(data.end(), params.begin(), params.end());

        FILE* file = std::fopen((*folder_ / (keyName + ".key")).c_str(), "r");
        EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
        std::fclose(file);
        // The digest follows the scheme. 0x0501 (high byte 05) and 0x0805 use SHA-384; 0x06xx and
        // 0x0806 use SHA-512; 0x02xx uses SHA-1. Everything else uses SHA-256, for example 0x0804,
        // 0x0403 and 0x0401. 0x0805 and 0x0806 need their own tests because their high byte is 08.
        const EVP_MD* md = (scheme >> 8) == 0x05 || scheme == 0x0805   ? EVP_sha384()
                           : (scheme >> 8) == 0x06 || scheme == 0x0806 ? EVP_sha512()
                           : (scheme >> 8) == 0x02                     ? EVP_sha1()
                                                                       : EVP_sha256();
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        EVP_PKEY_CTX* keyContext = nullptr;
        // keyContext is filled in here, so the PSS padding below can be set on the same signing
        // operation.
        EVP_DigestSignInit(context, &keyContext, md, nullptr, key);
        // 0x08xx schemes are RSA-PSS with a salt as long as the digest. Other schemes keep the
        // key's default: PKCS #1 v1.5 for RSA, ECDSA for the EC key.
        if ((scheme >> 8) == 0x08) {
            EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PSS_PADDING);
            EVP_PKEY_CTX_set_rsa_pss_saltlen(keyContext, RSA_PSS_SALTLEN_DIGEST);
        }
        // The first call only reports the largest size. The resize after the second call matters
        // for ECDSA, whose DER signature can come out shorter.
        size_t length = 0;
        EVP_DigestSign(context, nullptr, &length, data.data(), data.size());
        Bytes signature(length);
        EVP_DigestSign(context, signature.data(), &length, data.data(), data.size());
        signature.resize(length);
        EVP_MD_CTX_free(context);
        EVP_PKEY_free(key);

        // The message body is the parameters, then the scheme and the signature length (each two
        // bytes, big-endian), then the signature.
        Bytes body = params;
        body.insert(body.end(),
                    {static_cast<unsigned char>(scheme >> 8), static_cast<unsigned char>(scheme),
                     static_cast<unsigned char>(signature.size() >> 8),
                     static_cast<unsigned char>(signature.size())});
        body.insert(body.end(), signature.begin(), signature.end());
        TlsEcdheServerKeyExchange message;
        Logger log;
        // A parse failure is recorded against the test, but the message is still returned.
        EXPECT_TRUE(message.Unmarshal(body.data(), static_cast<uint32_t>(body.size()), log));
        return message;
    }

    // Shared by every test of the suite. It is created in SetUpTestSuite and deleted in
    // TearDownTestSuite.
    static testsupport::TempFolder* folder_;
};

testsupport::TempFolder* ServerKeyExchangeCheck::folder_ = nullptr;

TEST_F(ServerKeyExchangeCheck, AcceptsOnlyAGoodSignatureOfAnOfferedSchemeThatFitsTheKey) {
    // The two server randoms differ in every byte, so the signed data changes when the other one
    // is used.
    const Bytes clientRandom(32, 0xc1);
    const Bytes serverRandom(32, 0x5e);
    const Bytes otherRandom(32, 0x5f);
    using Kx = Tls12KeyExchange;
    const struct {
        const char* label;
        const char* key;  // "rsa" or "ec"
        uint16_t scheme;
        Kx keyExchange;
        bool changeSignature;
        bool otherServerRandom;
        bool valid;
    } cases[] = {
        {"RSA-PSS SHA-256", "rsa", 0x0804, Kx::EcdheRsa, false, false, true},
        {"RSA-PSS SHA-512", "rsa", 0x0806, Kx::EcdheRsa, false, false, true},
        {"RSA PKCS #1 SHA-384", "rsa", 0x0501, Kx::EcdheRsa, false, false, true},
        {"ECDSA P-256 SHA-256", "ec", 0x0403, Kx::EcdheEcdsa, false, false, true},
        {"a changed signature", "rsa", 0x0804, Kx::EcdheRsa, true, false, false},
        {"a changed ECDSA signature", "ec", 0x0403, Kx::EcdheEcdsa, true, false, false},
        {"signed for another server random", "ec", 0x0403, Kx::EcdheEcdsa, false, true, false},
        {"SHA-1 was not offered", "rsa", 0x0201, Kx::EcdheRsa, false, false, false},
        {"an RSA key in an ECDSA suite", "rsa", 0x0804, Kx::EcdheEcdsa, false, false, false},
        {"an EC key in an RSA suite", "ec", 0x0403, Kx::EcdheRsa, false, false, false},
        {"a PSS-key scheme for an rsaEncryption key", "rsa", 0x0809, Kx::EcdheRsa, false, false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A 0809 signature is made like 0804 (the key kind is what differs).
        TlsEcdheServerKeyExchange message =
            Signed(c.key, c.scheme == 0x0809 ? 0x0804 : c.scheme, clientRandom, serverRandom);
        // The scheme is overwritten after signing. For 0x0809 the signature over the data is still
        // correct, so refusing it must rest on the scheme not fitting an rsaEncryption key. For
        // every other case this line changes nothing.
        message.signatureScheme = c.scheme;
        if (c.changeSignature) {
            // Flips the lowest bit of the middle signature byte.
            message.signature.GetMutableData()[message.signature.GetSize() / 2] ^= 1;
        }
        Logger log;
        // The message was signed over serverRandom. Checking it against otherRandom gives
        // different signed data.
        const Bytes& server = c.otherServerRandom ? otherRandom : serverRandom;
        // Only the four cases of an offered scheme, a fitting key and untouched data expect true.
        // The SHA-1 case has a correct signature and must still be refused.
        EXPECT_EQ(VerifyServerKeyExchange(message, Certificate(c.key), c.keyExchange,
                                          clientRandom.data(), server.data(), log),
                  c.valid);
    }
}

}  // namespace
