// The cipher context: algorithm names, streams that run across calls, the new-stream flag, the
// two warnings and the failures, on every processor path.

#include <gtest/gtest.h>

#include <string>

#include "core/DataBuffer.h"
#include "core/Logger.h"
#include "core/Memory.h"
#include "net/crypto/CipherContext.h"
#include "tests/net/crypto/PrimitiveTestSupport.h"

using namespace primitivetest;

namespace {

// One setting for Configure: the name for SetAlgorithm, the key length in bits, and the IV length
// in bytes. The IV length equals the block size for the two block ciphers and is zero for RC4.
struct Suite {
    const char* algorithm;
    int keyBits;
    size_t ivBytes;
};

// The settings of the TLS suites: RC4-128, 3DES, AES-128 and AES-256.
const Suite kSuites[] = {{"rc4", 128, 0}, {"3des", 192, 8}, {"aes", 128, 16}, {"aes", 256, 16}};

// Fixed filler, so every run and every path sees the same bytes. For seed 1, byte 0 is 17, byte 1
// is 131 + 17 = 148, and byte 32 is (4192 + 17 + 1) & 0xFF = 114; the i >> 5 term shifts each
// 32-byte run.
Bytes Pattern(size_t count, unsigned seed) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<unsigned char>((i * 131 + seed * 17 + (i >> 5)) & 0xFF);
    }
    return bytes;
}

// Sets up the state a record stream starts from. ASSERT_TRUE returns only from this helper, so the
// calling test goes on after a refused name. The key is keyBits / 8 bytes (16, 24 or 32) and RC4
// gets an empty IV. The final SetNewStream(true) makes the first operation start from this key and
// IV.
void Configure(CipherContext& context, const Suite& suite) {
    ASSERT_TRUE(context.SetAlgorithm(suite.algorithm));
    context.SetKeyLength(suite.keyBits);
    const Bytes key = Pattern(suite.keyBits / 8, 1);
    const Bytes iv = Pattern(suite.ivBytes, 2);
    context.SetKey(key.data(), key.size());
    context.SetIv(iv.data(), iv.size());
    context.SetMode(CipherMode::Cbc);
    context.SetNewStream(true);
}

// A failure is recorded by EXPECT_TRUE, but the output, possibly empty, is still returned so the
// caller's comparison also reports.
Bytes Apply(CipherContext& context, bool encrypt, const Bytes& input, LogBase& log) {
    DataBuffer in, out;
    in.Append(input.data(), static_cast<uint32_t>(input.size()));
    const bool ok = encrypt ? context.Encrypt(in, out, log) : context.Decrypt(in, out, log);
    EXPECT_TRUE(ok);
    return Bytes(out.GetData(), out.GetData() + out.GetSize());
}

// Runs `input` as records of the given sizes, the way the record layer does: the flag set for
// the first record only.
Bytes ApplyAsRecords(CipherContext& context, bool encrypt, const Bytes& input,
                     const std::vector<size_t>& records, LogBase& log) {
    // The sizes must add up to at most the input length, because each record is copied from
    // input[at, at + size) unchecked. Clearing the flag after every record makes each later record
    // continue from the state the previous one left.
    Bytes output;
    size_t at = 0;
    for (size_t size : records) {
        Bytes record(input.begin() + at, input.begin() + at + size);
        Bytes done = Apply(context, encrypt, record, log);
        output.insert(output.end(), done.begin(), done.end());
        context.SetNewStream(false);
        at += size;
    }
    return output;
}

}  // namespace

// Each case uses a fresh context so an accepted name cannot leave a block size behind. RC4 reports
// 1, and each refused name, null included, leaves BlockSize at 0. Inner blanks are not stripped,
// so "rc 4" fails while "rc-4" passes.
TEST(CipherContext, NamesAreTrimmedLowerCasedAndStrippedOfDashes) {
    struct Case {
        const char* name;
        size_t blockSize;  // 0: not an algorithm
    };
    const Case cases[] = {{"aes", 16},   {" AES\t", 16}, {"A-E-S", 16}, {"3des", 8},
                          {"3-DES ", 8}, {"RC4", 1},     {"rc-4", 1},   {"des", 0},
                          {"aes128", 0}, {"rc 4", 0},    {"", 0},       {nullptr, 0}};
    for (const Case& c : cases) {
        CipherContext context;
        EXPECT_EQ(context.SetAlgorithm(c.name), c.blockSize != 0) << (c.name ? c.name : "null");
        EXPECT_EQ(context.BlockSize(), c.blockSize) << (c.name ? c.name : "null");
    }
}

class CipherContextOnEveryPath : public OnEveryPath {};

// Records in sequence equal one operation over their concatenation, both ways, and decryption
// gives the plaintext back.
TEST_P(CipherContextOnEveryPath, RecordsInSequenceEqualOneConcatenation) {
    for (const Suite& suite : kSuites) {
        SCOPED_TRACE(std::string(suite.algorithm) + " " + std::to_string(suite.keyBits));
        // The unit is the block size for 3DES and AES, taken from the IV length, and one byte for
        // RC4, so no record needs padding. The five sizes sum to 343 units, which is 5488 bytes
        // for AES.
        const size_t unit = suite.ivBytes == 0 ? 1 : suite.ivBytes;
        const std::vector<size_t> records = {unit, 4 * unit, 37 * unit, unit, 300 * unit};
        size_t total = 0;
        for (size_t size : records) {
            total += size;
        }
        const Bytes plain = Pattern(total, 3);
        LogNull log;

        CipherContext whole;
        Configure(whole, suite);
        const Bytes expected = Apply(whole, true, plain, log);
        // Equal length shows nothing is padded; the inequality shows the data really changed.
        ASSERT_EQ(expected.size(), plain.size());
        EXPECT_NE(expected, plain);

        CipherContext pieces;
        Configure(pieces, suite);
        EXPECT_EQ(ApplyAsRecords(pieces, true, plain, records, log), expected);

        CipherContext reader;
        Configure(reader, suite);
        EXPECT_EQ(ApplyAsRecords(reader, false, expected, records, log), plain);
    }
}

// The flag set again starts over from the key and IV; left clear, the stream goes on.
TEST_P(CipherContextOnEveryPath, NewStreamFlagRestartsFromKeyAndIv) {
    for (const Suite& suite : kSuites) {
        SCOPED_TRACE(suite.algorithm);
        // 48 bytes is six 3DES blocks or three AES blocks.
        const Bytes record = Pattern(48, 4);
        LogNull log;
        CipherContext context;
        Configure(context, suite);
        const Bytes first = Apply(context, true, record, log);
        context.SetNewStream(false);
        // With the flag clear, the second run continues from the first one's state, so the same
        // plaintext encrypts differently.
        EXPECT_NE(Apply(context, true, record, log), first);
        context.SetNewStream(true);
        EXPECT_EQ(Apply(context, true, record, log), first);
    }
}

// Runs each TEST_P of this class once for every path from PathsOnThisMachine.
INSTANTIATE_TEST_SUITE_P(Paths, CipherContextOnEveryPath, ::testing::ValuesIn(PathsOnThisMachine()),
                         PathName);

// A short IV or key is logged and extended with zero bytes; processing goes on.
TEST(CipherContext, ShortIvAndKeyAreLoggedAndZeroExtended) {
    // The tested context gets the first 10 key bytes and the first 8 IV bytes. The reference gets
    // the same bytes followed by zeros up to 16.
    const Bytes key = Pattern(16, 5), plain = Pattern(32, 6);
    Bytes paddedIv = Pattern(8, 7);
    paddedIv.resize(16, 0);
    Bytes paddedKey(key.begin(), key.begin() + 10);
    paddedKey.resize(16, 0);

    LogNull quiet;
    // Both contexts are set up by the same calls, differing only in the lengths passed, so any
    // unset options are the same defaults for both.
    CipherContext reference;
    reference.SetAlgorithm("aes");
    reference.SetKeyLength(128);
    reference.SetKey(paddedKey.data(), paddedKey.size());
    reference.SetIv(paddedIv.data(), paddedIv.size());
    const Bytes expected = Apply(reference, true, plain, quiet);

    Logger log;
    CipherContext context;
    context.SetAlgorithm("aes");
    context.SetKeyLength(128);
    context.SetKey(key.data(), 10);
    context.SetIv(paddedIv.data(), 8);
    // Equal output shows that the short key and IV acted as their zero-extended forms.
    EXPECT_EQ(Apply(context, true, plain, log), expected);
    const std::string text = LogText(log);
    // Each warning is followed by its values on indented CRLF-separated lines. The whole block is
    // matched, so a change in format or value fails.
    EXPECT_NE(text.find("Warning: IV length is not equal to the algorithm's block size\r\n"
                        "  blockSize: 16\r\n  IV_len: 8"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Warning: Secret key size not equal to specified key length\r\n"
                        "  keyLengthInBits: 128\r\n  secretKeyLengthInBytes: 10"),
              std::string::npos)
        << text;
}

// Nothing to warn about with the settings the TLS suites use (RC4 takes no IV at all).
TEST(CipherContext, TlsSettingsLogNoWarning) {
    // Each suite's key and IV have exactly the lengths it expects, and 64 bytes is whole blocks
    // for all of them.
    for (const Suite& suite : kSuites) {
        Logger log;
        CipherContext context;
        Configure(context, suite);
        Apply(context, true, Pattern(64, 8), log);
        EXPECT_EQ(LogText(log).find("Warning"), std::string::npos) << suite.algorithm;
    }
}

TEST(CipherContext, FailuresLeaveTheOutputAlone) {
    struct Case {
        const char* algorithm;
        int keyBits;
        size_t inputBytes;
        bool encrypt;
        const char* reason;
    };
    // The first three cases fail on setup: a name SetAlgorithm refuses, AES with 192 bits, and
    // 3DES with 64 bits. The last two fail because the input is not a multiple of the block size:
    // 17 bytes for AES's 16 and 12 bytes for 3DES's 8.
    const Case cases[] = {
        {"des", 64, 16, true, "No cipher algorithm"},
        {"aes", 192, 16, true, "The key length is not one the algorithm takes"},
        {"3des", 64, 16, false, "The key length is not one the algorithm takes"},
        {"aes", 128, 17, false, "Input is not a whole number of cipher blocks"},
        {"3des", 192, 12, true, "Input is not a whole number of cipher blocks"},
    };
    for (const Case& c : cases) {
        CipherContext context;
        context.SetAlgorithm(c.algorithm);
        context.SetKeyLength(c.keyBits);
        // A 32-byte key and a 16-byte IV are passed in every case, so only the algorithm, the key
        // length and the input size vary.
        const Bytes key = Pattern(32, 9), iv = Pattern(16, 10);
        context.SetKey(key.data(), key.size());
        context.SetIv(iv.data(), 16);
        DataBuffer in, out;
        in.Append(Pattern(c.inputBytes, 11).data(), static_cast<uint32_t>(c.inputBytes));
        // Prefilling the output shows that a failure neither appends to it nor clears it.
        out.Append("kept", 4);
        Logger log;
        EXPECT_FALSE(c.encrypt ? context.Encrypt(in, out, log) : context.Decrypt(in, out, log));
        EXPECT_TRUE(out.Equals("kept", 4)) << c.algorithm;
        const std::string text = LogText(log);
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_NE(text.find(c.encrypt ? "Failed to encrypt data" : "Failed to decrypt data"),
                  std::string::npos)
            << text;
    }
}

TEST(CipherContext, ReportsAnOutputBufferThatCannotGrow) {
    CipherContext context;
    // kSuites[2] is AES-128, and 32 bytes is two whole blocks, so only the output allocation can
    // fail.
    Configure(context, kSuites[2]);
    DataBuffer in, out;
    in.Append(Pattern(32, 13).data(), 32);
    Logger log;
    {
        // The guard covers only this Encrypt; the checks below run after it is destroyed.
        ScopedAllocationFailure nextAllocationFails(0, 1);  // the log's own entries still work
        EXPECT_FALSE(context.Encrypt(in, out, log));
    }
    EXPECT_EQ(out.GetSize(), 0u);
    const std::string text = LogText(log);
    EXPECT_NE(text.find("Out of memory"), std::string::npos) << text;
    EXPECT_NE(text.find("Failed to encrypt data"), std::string::npos) << text;
}

// Output is appended; the input may be the output buffer itself, or be processed in place.
TEST(CipherContext, AppendsAndWorksInPlace) {
    const Suite suite = kSuites[2];
    const Bytes plain = Pattern(64, 12);
    LogNull log;
    CipherContext reference;
    Configure(reference, suite);
    const Bytes expected = Apply(reference, true, plain, log);

    CipherContext appending;
    Configure(appending, suite);
    DataBuffer buffer;
    buffer.Append(plain.data(), 64);
    // Input and output are the same buffer. The ciphertext lands after the 64 unchanged plaintext
    // bytes, for 128 bytes in all.
    ASSERT_TRUE(appending.Encrypt(buffer, buffer, log));
    ASSERT_EQ(buffer.GetSize(), 128u);
    EXPECT_EQ(Bytes(buffer.GetData(), buffer.GetData() + 64), plain);
    EXPECT_EQ(Bytes(buffer.GetData() + 64, buffer.GetData() + 128), expected);

    CipherContext inPlace;
    Configure(inPlace, suite);
    Bytes data = plain;
    // Two 32-byte halves with the flag cleared between them must equal one 64-byte encryption.
    ASSERT_TRUE(inPlace.EncryptInPlace(data.data(), 32, log));
    inPlace.SetNewStream(false);
    ASSERT_TRUE(inPlace.EncryptInPlace(data.data() + 32, 32, log));
    EXPECT_EQ(data, expected);
    // With the flag set again, decrypting all 64 bytes in one call restores the plaintext.
    inPlace.SetNewStream(true);
    ASSERT_TRUE(inPlace.DecryptInPlace(data.data(), data.size(), log));
    EXPECT_EQ(data, plain);
}
