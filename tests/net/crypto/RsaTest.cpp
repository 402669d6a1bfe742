// RSA: key parsing, PKCS #1 v1.5 padding, the primitive, encryption and signing, checked
// against the OpenSSL tool with keys it made (tests/net/crypto/fixtures).

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string>

#include "core/DataBuffer.h"
#include "core/Logger.h"
#include "net/crypto/Pkcs1Padding.h"
#include "net/crypto/RsaKey.h"
#include "net/crypto/RsaKeyDer.h"
#include "net/crypto/RsaPkcs1.h"
#include "net/crypto/RsaRaw.h"
#include "tests/net/crypto/CryptoTestSupport.h"
#include "tests/support/TestSupport.h"

using cryptotest::Bytes;
using cryptotest::Fixture;
using cryptotest::FixtureBytes;
using cryptotest::Hex;

namespace {

// Views the string's bytes as the unsigned char pointer the crypto calls take.
const unsigned char* Data(const std::string& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.data());
}
// Narrows the string length to the uint32_t length type the buffers and crypto calls use; every
// input here is at most a few hundred bytes.
uint32_t Size(const std::string& bytes) {
    return static_cast<uint32_t>(bytes.size());
}

// True when the log has an entry that is exactly `text`.
bool HasEntry(Logger& log, const std::string& text) {
    // The entry must sit between a space and a CRLF, so "Invalid ASN.1 for RSA Public Key" does
    // not match an entry "Invalid ASN.1 for RSA Public Key." and the malformed-key cases below can
    // tell their messages apart by trailing dots.
    return cryptotest::LogText(log).find(" " + text + "\r\n") != std::string::npos;
}

// Keeps the low byte of each 32-bit mt19937 output, so a seed always gives the same bytes: the
// 117- and 118-byte inputs that share seed 3 further down agree on their first 117 bytes.
std::string RandomBytes(size_t count, uint32_t seed) {
    std::mt19937 generator(seed);
    std::string bytes;
    for (size_t i = 0; i < count; ++i) {
        bytes.push_back(static_cast<char>(generator() & 0xFF));
    }
    return bytes;
}

// ASSERT_TRUE inside a void helper ends only this helper on failure, so the calling test keeps
// running with whatever the key holds; the parse log is printed only when it fails.
void LoadPrivate(uint32_t bits, RsaKey& key) {
    Logger log;
    const std::string bytes = FixtureBytes("rsa" + std::to_string(bits) + ".der");
    ASSERT_TRUE(ParsePrivateKeyDer(DataBuffer::Borrowing(bytes.data(), Size(bytes)), key, log))
        << cryptotest::LogText(log);
}

void LoadPublic(uint32_t bits, RsaKey& key) {
    Logger log;
    const std::string bytes = FixtureBytes("rsa" + std::to_string(bits) + "-pub.der");
    ASSERT_TRUE(ParsePublicKeyDer(DataBuffer::Borrowing(bytes.data(), Size(bytes)), key, log))
        << cryptotest::LogText(log);
}

// The modulus as AppendBytes writes it into an empty buffer; its hex is compared with what the
// OpenSSL tool prints after "Modulus=".
std::string Modulus(const RsaKey& key) {
    DataBuffer bytes;
    EXPECT_TRUE(key.N().AppendBytes(bytes));
    return Bytes(bytes);
}

// Runs the OpenSSL tool on files in a temporary folder; its output file's bytes, or "FAILED".
std::string Openssl(const testsupport::TempFolder& folder, const std::string& arguments) {
    // The folder path is single-quoted so spaces survive the shell, and all tool output is
    // discarded: the result must be written by the arguments to a file named out.
    const int status = testsupport::RunShellCommand("cd '" + folder.Path() + "' && openssl " +
                                                    arguments + " >/dev/null 2>&1");
    // Any non-zero exit gives "FAILED", which no expected byte string here equals, so a tool
    // failure shows up as a mismatch.
    if (status != 0) {
        return "FAILED";
    }
    return testsupport::ReadFileBytes(folder / "out");
}

// Each size has the fixtures rsaN.der (private) and rsaN-pub.der (public); all are multiples of 8,
// so ModulusBytes is exactly bits / 8.
const uint32_t kKeySizes[] = {1024, 2048, 4096};

}  // namespace

TEST(RsaKeyDer, FixtureKeysReadAsOpensslReadsThem) {
    // Asserted rather than skipped, so a machine without the tool fails these tests.
    ASSERT_TRUE(cryptotest::HaveOpenssl());
    for (uint32_t bits : kKeySizes) {
        SCOPED_TRACE(bits);
        RsaKey privateKey, publicKey;
        LoadPrivate(bits, privateKey);
        LoadPublic(bits, publicKey);
        EXPECT_TRUE(privateKey.IsPrivate());
        EXPECT_FALSE(publicKey.IsPrivate());
        EXPECT_EQ(privateKey.ModulusBits(), bits);
        EXPECT_EQ(privateKey.ModulusBytes(), bits / 8);
        EXPECT_EQ(Modulus(privateKey), Modulus(publicKey));
        // Both files must give the same public exponent as well as the same modulus.
        EXPECT_EQ(mp_cmp(privateKey.E().Get(), publicKey.E().Get()), MP_EQ);
        const auto printed = cryptotest::CommandOutput(
            "openssl rsa -in '" + Fixture("rsa" + std::to_string(bits) + ".der") +
            "' -inform DER -noout -modulus");
        ASSERT_TRUE(printed.has_value());
        EXPECT_EQ("Modulus=" + cryptotest::ToHex(Modulus(publicKey)) + "\n", *printed);
    }
}

TEST(RsaKeyDer, MalformedKeysAreRefusedWithTheirReason) {
    // 0x1B is 27 bytes: nine INTEGERs of three bytes (02 01 00) each, the element count a private
    // key needs; pAsOctets turns the fifth element, P, into an OCTET STRING (04).
    const std::string nineIntegers =
        "301B" + std::string("020100020100020100020100020100020100020100020100020100");
    const std::string pAsOctets =
        "301B" + std::string("020100020100020100020100040100020100020100020100020100");
    const struct {
        bool isPrivate;
        std::string hex;
        const char* error;
    } kCases[] = {
        {false, "", "Invalid ASN.1 for RSA Public Key"},
        {false, "020105", "Invalid ASN.1 for RSA Public Key"},
        {false, "3000", "Invalid ASN.1 for RSA Public Key."},
        {false, "3003020105", "Invalid ASN.1 for RSA Public Key.."},
        {false, "3006040105020103", "Failed to get RSA modulus from ASN.1"},
        {false, "3006020105040103", "Failed to get RSA exponent from ASN.1"},
        {true, "020105", "Invalid ASN.1 for RSA Private Key"},
        {true, "3000", "Invalid ASN.1 for RSA Private Key."},
        {true, "3018020100020100020100020100020100020100020100020100",
         "Invalid ASN.1 for RSA Private Key (2)"},
        {true, pAsOctets, "Failed to get RSA P from ASN.1"},
    };
    // The public cases climb the structure one step at a time: no bytes, an INTEGER instead of a
    // SEQUENCE, an empty SEQUENCE, a SEQUENCE with one INTEGER, then an OCTET STRING where the
    // modulus or the exponent belongs. The 0x18 case holds eight zero INTEGERs, one short of nine.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.hex);
        RsaKey key;
        // Starting every case from a loaded 1024-bit key is what lets the last two checks show
        // that a refused parse leaves no private part and a zero-bit modulus.
        LoadPrivate(1024, key);  // a failed parse must not leave the old key behind
        Logger log;
        const std::string der = Hex(c.hex);
        const DataBuffer buffer = DataBuffer::Borrowing(der.data(), Size(der));
        EXPECT_FALSE(c.isPrivate ? ParsePrivateKeyDer(buffer, key, log)
                                 : ParsePublicKeyDer(buffer, key, log));
        EXPECT_TRUE(HasEntry(log, c.error)) << cryptotest::LogText(log);
        EXPECT_FALSE(key.IsPrivate());
        EXPECT_EQ(key.ModulusBits(), 0u);
    }
    RsaKey key;
    Logger log;
    const std::string der = Hex(nineIntegers);
    // Nine zero INTEGERs are expected to parse: only the structure is checked here, not whether
    // the numbers make a usable key.
    EXPECT_TRUE(ParsePrivateKeyDer(DataBuffer::Borrowing(der.data(), Size(der)), key, log));
}

TEST(Pkcs1Padding, BlockLayouts) {
    Logger log;
    const std::string digest = RandomBytes(36, 1);
    DataBuffer signatureBlock;
    // A 1024-bit modulus gives a 128-byte block: 2 header bytes, 89 bytes of FF, the 00 separator
    // and the 36-byte input (2 + 89 + 1 + 36 = 128).
    ASSERT_TRUE(Pkcs1Pad(Data(digest), Size(digest), Pkcs1BlockType::kSignature, 1024,
                         signatureBlock, log));
    EXPECT_EQ(Bytes(signatureBlock), Hex("0001") + std::string(89, '\xFF') + Hex("00") + digest);

    const std::string secret = RandomBytes(48, 2);
    std::string previousPadding;
    // Type 2 blocks: 2 + 77 padding + 1 + 48 = 128. The padding must hold no zero byte and differ
    // between two calls; in the first round it is compared with the empty string, so only the
    // second round tests the difference.
    for (int round = 0; round < 2; ++round) {
        DataBuffer block;
        ASSERT_TRUE(
            Pkcs1Pad(Data(secret), Size(secret), Pkcs1BlockType::kEncryption, 1024, block, log));
        const std::string bytes = Bytes(block);
        ASSERT_EQ(bytes.size(), 128u);
        EXPECT_EQ(bytes.substr(0, 2), Hex("0002"));
        const std::string padding = bytes.substr(2, 77);
        EXPECT_EQ(padding.find('\0'), std::string::npos);
        EXPECT_EQ(bytes.substr(79), Hex("00") + secret);
        EXPECT_NE(padding, previousPadding);
        previousPadding = padding;
    }
}

TEST(Pkcs1Padding, RefusesWhatDoesNotFit) {
    // 117 bytes fit a 128-byte block and 118 do not, so the overhead is 11 bytes: two header
    // bytes, at least eight padding bytes and the separator.
    const std::string longest = RandomBytes(128 - 11, 3);
    const std::string tooLong = RandomBytes(128 - 10, 3);
    DataBuffer block;
    Logger log;
    EXPECT_TRUE(
        Pkcs1Pad(Data(longest), Size(longest), Pkcs1BlockType::kEncryption, 1024, block, log));
    // Cleared so that the zero size afterwards shows the refused call appended nothing.
    block.Clear();
    EXPECT_FALSE(
        Pkcs1Pad(Data(tooLong), Size(tooLong), Pkcs1BlockType::kEncryption, 1024, block, log));
    EXPECT_TRUE(HasEntry(log, "PKCS v1.5 message length too large"));
    EXPECT_NE(cryptotest::LogText(log).find("MessageLen"), std::string::npos);
    EXPECT_EQ(block.GetSize(), 0u);

    Logger tiny;
    // An 80-bit modulus is 10 bytes, under the 11-byte overhead, so even an empty input is refused
    // with the length message.
    EXPECT_FALSE(Pkcs1Pad(nullptr, 0, Pkcs1BlockType::kSignature, 80, block, tiny));
    EXPECT_TRUE(HasEntry(tiny, "PKCS v1.5 message length too large"));
    Logger badType;
    // The raw value 3 is neither the signature nor the encryption block type.
    EXPECT_FALSE(Pkcs1Pad(Data(longest), 10, 3, 1024, block, badType));
    EXPECT_TRUE(HasEntry(badType, "Invalid PKCS v1.5 block type"));
    EXPECT_EQ(block.GetSize(), 0u);
}

TEST(RsaRaw, PrivateUndoesPublicAndMatchesOpenssl) {
    ASSERT_TRUE(cryptotest::HaveOpenssl());
    testsupport::TempFolder folder;
    for (uint32_t bits : kKeySizes) {
        SCOPED_TRACE(bits);
        RsaKey key;
        LoadPrivate(bits, key);
        std::string m = RandomBytes(bits / 8, bits);
        // The fixture moduli have exactly `bits` bits, so their first byte is at least 0x80 and a
        // first byte of 0x01 keeps m below n.
        m[0] = 0x01;  // below n
        Logger log;
        DataBuffer c;
        ASSERT_TRUE(RsaRaw(Data(m), Size(m), RsaKeyUse::Public, key, true, c, log));
        DataBuffer back;
        ASSERT_TRUE(RsaRaw(c.GetData(), c.GetSize(), RsaKeyUse::Private, key, true, back, log))
            << cryptotest::LogText(log);
        EXPECT_EQ(Bytes(back), m);

        testsupport::WriteFileBytes(folder / "m", m);
        // Raw public encryption involves no randomness, so the tool's output must be the same
        // bytes, leading zeros and length included.
        EXPECT_EQ(
            Openssl(folder, "pkeyutl -encrypt -pubin -inkey '" +
                                Fixture("rsa" + std::to_string(bits) + "-pub.der") +
                                "' -keyform DER -pkeyopt rsa_padding_mode:none -in m -out out"),
            Bytes(c));
    }
}

TEST(RsaRaw, ZeroExtensionOnlyForModulusLengthInput) {
    RsaKey key;
    LoadPrivate(1024, key);
    // 128 bytes holding the value 1, which raises to 1 under any exponent and so gives a known
    // result.
    const std::string one = std::string(127, '\0') + Hex("01");  // 1^e = 1
    Logger log;
    DataBuffer extended, plain, shortInput;
    ASSERT_TRUE(RsaRaw(Data(one), Size(one), RsaKeyUse::Public, key, true, extended, log));
    EXPECT_EQ(Bytes(extended), one);
    EXPECT_TRUE(HasEntry(log, "Zero-extending to match modulus byte length"));
    // With the flag false the result keeps only its significant byte.
    ASSERT_TRUE(RsaRaw(Data(one), Size(one), RsaKeyUse::Public, key, false, plain, log));
    EXPECT_EQ(Bytes(plain), Hex("01"));
    // Bytes 100 to 127 of the same input: the value is still 1, but at 28 bytes long it is not
    // extended, so extension depends on the input being as long as the modulus.
    ASSERT_TRUE(RsaRaw(Data(one) + 100, 28, RsaKeyUse::Public, key, true, shortInput, log));
    EXPECT_EQ(Bytes(shortInput), Hex("01"));

    // The private direction: s with a leading zero byte comes back k bytes long.
    std::string s = RandomBytes(128, 9);
    // A zero first byte keeps s below n, and the private result, s again, needs extension back to
    // 128 bytes to compare equal.
    s[0] = 0;
    DataBuffer m;
    ASSERT_TRUE(RsaRaw(Data(s), Size(s), RsaKeyUse::Public, key, true, m, log));
    DataBuffer back;
    ASSERT_TRUE(RsaRaw(m.GetData(), m.GetSize(), RsaKeyUse::Private, key, true, back, log));
    EXPECT_EQ(Bytes(back), s);
}

TEST(RsaRaw, RefusesBadInputAndBadKeys) {
    RsaKey privateKey, publicKey;
    LoadPrivate(1024, privateKey);
    LoadPublic(1024, publicKey);
    const std::string n = Modulus(publicKey);
    const std::string allOnes(128, '\xFF');
    const std::string small = Hex("05");
    const struct {
        const char* name;
        const std::string& input;
        RsaKeyUse use;
        const RsaKey& key;
        const char* error;
    } kCases[] = {
        {"m = n", n, RsaKeyUse::Public, publicKey, "Invalid RSA input value"},
        {"m > n", allOnes, RsaKeyUse::Private, privateKey, "Invalid RSA input value"},
        {"private with a public key", small, RsaKeyUse::Private, publicKey,
         "Private key required, but not provided"},
        {"neither public nor private", small, static_cast<RsaKeyUse>(7), privateKey,
         "Invalid public/private key choice"},
    };
    // Each refusal must log its reason and leave the output empty; the first two show that the
    // input must be strictly below n, m = n included.
    for (const auto& c : kCases) {
        Logger log;
        DataBuffer out;
        EXPECT_FALSE(RsaRaw(Data(c.input), Size(c.input), c.use, c.key, true, out, log)) << c.name;
        EXPECT_TRUE(HasEntry(log, c.error)) << c.name << "\n" << cryptotest::LogText(log);
        EXPECT_EQ(out.GetSize(), 0u) << c.name;
    }

    // A damaged key gives no result rather than a wrong one.
    RsaKey damaged;
    LoadPrivate(1024, damaged);
    // One added to QInv spoils the private computation; the test expects the result's check to
    // catch this and return nothing rather than wrong bytes.
    ASSERT_EQ(mp_add_d(damaged.QInv().Get(), 1, damaged.QInv().Get()), MP_OKAY);
    Logger log;
    DataBuffer out;
    EXPECT_FALSE(RsaRaw(Data(small), Size(small), RsaKeyUse::Private, damaged, true, out, log));
    EXPECT_TRUE(HasEntry(log, "RSA private key result failed its check"));
    EXPECT_EQ(out.GetSize(), 0u);

    RsaKey noPrime;
    LoadPrivate(1024, noPrime);
    // With P wiped, the first modular exponentiation is the step the log reports as failing.
    noPrime.P().Wipe();
    Logger primeLog;
    EXPECT_FALSE(
        RsaRaw(Data(small), Size(small), RsaKeyUse::Private, noPrime, true, out, primeLog));
    EXPECT_TRUE(HasEntry(primeLog, "Modular exponentiation (1) failed"))
        << cryptotest::LogText(primeLog);
}

TEST(RsaEncrypt, OpensslDecryptsOurCiphertexts) {
    ASSERT_TRUE(cryptotest::HaveOpenssl());
    testsupport::TempFolder folder;
    for (uint32_t bits : kKeySizes) {
        RsaKey key;
        LoadPublic(bits, key);
        const uint32_t k = bits / 8;
        // From empty up to k - 11, the longest input type 2 padding leaves room for; every
        // ciphertext must still be exactly k bytes.
        for (uint32_t length : {0u, 1u, 48u, k - 11}) {
            SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(length) + " bytes");
            const std::string message = RandomBytes(length, bits + length);
            Logger log;
            DataBuffer ciphertext;
            ASSERT_TRUE(RsaEncrypt(Data(message), length, key, true, ciphertext, log))
                << cryptotest::LogText(log);
            EXPECT_EQ(ciphertext.GetSize(), k);
            testsupport::WriteFileBytes(folder / "c", Bytes(ciphertext));
            EXPECT_EQ(Openssl(folder, "pkeyutl -decrypt -inkey '" +
                                          Fixture("rsa" + std::to_string(bits) + ".der") +
                                          "' -keyform DER -in c -out out"),
                      message);
        }
    }
}

TEST(RsaEncrypt, LeadingZeroCiphertextsKeepTheirLengthAndLittleEndianIsReversed) {
    ASSERT_TRUE(cryptotest::HaveOpenssl());
    testsupport::TempFolder folder;
    RsaKey key;
    LoadPublic(1024, key);
    const std::string secret = RandomBytes(48, 48);
    Logger log;
    DataBuffer ciphertext;
    int attempts = 0;
    // Fresh random padding gives a new ciphertext each time; a zero first byte needs c below
    // 2^1016, a small share of the values below n, so the retries are capped at 20000.
    do {
        ciphertext.Clear();
        ASSERT_TRUE(RsaEncrypt(Data(secret), Size(secret), key, true, ciphertext, log));
    } while (ciphertext.FirstByte() != 0 && ++attempts < 20000);
    ASSERT_EQ(ciphertext.FirstByte(), 0) << "no leading zero in 20000 encryptions";
    EXPECT_EQ(ciphertext.GetSize(), 128u);
    testsupport::WriteFileBytes(folder / "c", Bytes(ciphertext));
    EXPECT_EQ(Openssl(folder, "pkeyutl -decrypt -inkey '" + Fixture("rsa1024.der") +
                                  "' -keyform DER -in c -out out"),
              secret);

    DataBuffer reversed;
    // With false the ciphertext comes back byte-reversed; reversing it again must give bytes
    // OpenSSL decrypts to the same secret.
    ASSERT_TRUE(RsaEncrypt(Data(secret), Size(secret), key, false, reversed, log));
    reversed.Reverse();
    testsupport::WriteFileBytes(folder / "c", Bytes(reversed));
    EXPECT_EQ(Openssl(folder, "pkeyutl -decrypt -inkey '" + Fixture("rsa1024.der") +
                                  "' -keyform DER -in c -out out"),
              secret);

    // 118 bytes is one past the 117 that fit a 1024-bit key.
    const std::string tooLong = RandomBytes(118, 5);
    Logger refused;
    DataBuffer none;
    EXPECT_FALSE(RsaEncrypt(Data(tooLong), Size(tooLong), key, true, none, refused));
    EXPECT_TRUE(HasEntry(refused, "PKCS v1.5 message length too large"));
    EXPECT_EQ(none.GetSize(), 0u);
}

TEST(SignSslSig, OpensslVerifiesAndMakesTheSameSignature) {
    ASSERT_TRUE(cryptotest::HaveOpenssl());
    testsupport::TempFolder folder;
    for (uint32_t bits : kKeySizes) {
        SCOPED_TRACE(bits);
        RsaKey key;
        LoadPrivate(bits, key);
        // Signed as is, without a DigestInfo, so OpenSSL's pkcs1 mode over the same raw 36 bytes
        // must verify it and sign it identically.
        const std::string digest = RandomBytes(36, bits + 36);  // MD5 and SHA-1 side by side
        Logger log;
        DataBuffer signature;
        ASSERT_TRUE(SignSslSig(Data(digest), Size(digest), key, signature, log))
            << cryptotest::LogText(log);
        EXPECT_EQ(signature.GetSize(), bits / 8);
        testsupport::WriteFileBytes(folder / "d", digest);
        testsupport::WriteFileBytes(folder / "s", Bytes(signature));
        const std::string name = "rsa" + std::to_string(bits);
        // Verification succeeds only when the tool exits with status 0.
        EXPECT_EQ(testsupport::RunShellCommand(
                      "cd '" + folder.Path() + "' && openssl pkeyutl -verify -pubin -inkey '" +
                      Fixture(name + "-pub.der") +
                      "' -keyform DER -pkeyopt rsa_padding_mode:pkcs1 -in d -sigfile s"
                      " >/dev/null 2>&1"),
                  0);
        // Type 1 padding is deterministic: OpenSSL's signature is the same bytes.
        EXPECT_EQ(
            Openssl(folder, "pkeyutl -sign -inkey '" + Fixture(name + ".der") +
                                "' -keyform DER -pkeyopt rsa_padding_mode:pkcs1 -in d -out out"),
            Bytes(signature));
    }
}

TEST(SignSslSig, RefusesEmptyInputAndPublicKeys) {
    RsaKey publicKey;
    LoadPublic(1024, publicKey);
    const std::string digest = RandomBytes(36, 36);
    Logger empty, notPrivate;
    DataBuffer out;
    // A zero length is refused, and the log entry also names the function.
    EXPECT_FALSE(SignSslSig(Data(digest), 0, publicKey, out, empty));
    EXPECT_TRUE(HasEntry(empty, "Null or zero-length input"));
    EXPECT_NE(cryptotest::LogText(empty).find("SignSslSig"), std::string::npos);
    // A public key cannot sign; neither refusal may append to the output.
    EXPECT_FALSE(SignSslSig(Data(digest), Size(digest), publicKey, out, notPrivate));
    EXPECT_TRUE(HasEntry(notPrivate, "Private key required, but not provided"));
    EXPECT_EQ(out.GetSize(), 0u);
}
