// The converters' fast roads against their plain ones on the same inputs: the SIMD forms of the
// ASCII-run helpers against their portable forms, the one-loop Unicode conversions against the
// decoder-and-sink road they stand in for, the block-wise single-byte road to UTF-8, and the
// multi-form string's copy of plain ASCII against a real conversion. The inputs are random
// mixes of the cases that matter (plain ASCII, NUL, bytes above 0x7F, every UTF-8 length, cut
// and broken sequences, surrogates) at every length and offset around the 8- and 16-byte steps.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/DataBuffer.h"
#include "encoding/AsciiRuns.h"
#include "encoding/CodePageTables.h"
#include "encoding/EncodingConvert.h"
#include "encoding/TableCodec.h"
#include "encoding/UnicodeForms.h"
#include "encoding/UnicodeFormsSimd.h"
#include "encoding/UnicodeLookup.h"
#include "encoding/XString.h"
#include "tests/support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string Text(const DataBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

// Bytes that are mostly plain ASCII, with NUL, high bytes and runs of each.
Bytes AsciiMix(std::mt19937& random, size_t size) {
    Bytes bytes(size);
    for (uint8_t& b : bytes) {
        const unsigned pick = random() % 20;
        b = pick == 0   ? 0
            : pick == 1 ? static_cast<uint8_t>(0x80 + random() % 128)
                        : static_cast<uint8_t>(1 + random() % 127);
    }
    return bytes;
}

const std::vector<Bytes> kUtf8Pieces = {{'a'},
                                        {'Z'},
                                        {' '},
                                        {0},
                                        {0xC3, 0xA9},
                                        {0xDF, 0xBF},
                                        {0xE2, 0x82, 0xAC},
                                        {0xE0, 0xA0, 0x80},
                                        {0xE0, 0x80, 0x80},
                                        {0xED, 0xA0, 0xBD},
                                        {0xEF, 0xBF, 0xBF},
                                        {0xF0, 0x9F, 0x98, 0x80},
                                        {0xF4, 0x8F, 0xBF, 0xBF},
                                        {0xF4, 0x90, 0x80, 0x80},
                                        {0xC0, 0xAF},
                                        {0xC2},
                                        {0xE2, 0x82},
                                        {0x80},
                                        {0xBF},
                                        {0xF8},
                                        {0xFF},
                                        {0xE3, 0x81, 0x82},
                                        {0xC2, 0x41}};

// UTF-8 pieces of every kind, well-formed and not.
Bytes Utf8Mix(std::mt19937& random, size_t pieces) {
    Bytes bytes;
    for (size_t i = 0; i < pieces; ++i) {
        // Long ASCII runs now and then, so that whole blocks are taken too.
        if (random() % 8 == 0) {
            const size_t run = random() % 40;
            for (size_t k = 0; k < run; ++k) {
                bytes.push_back(static_cast<uint8_t>('a' + k % 26));
            }
        }
        const Bytes& piece = kUtf8Pieces[random() % kUtf8Pieces.size()];
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    }
    return bytes;
}

// UTF-16LE units of every kind: ASCII runs, NUL, two- and three-byte ranges, surrogates paired
// and lone; sometimes an odd final byte.
Bytes Utf16Mix(std::mt19937& random, size_t units) {
    static const uint16_t kUnits[] = {'a',    ' ',    0,      0x7F,   0x80,   0xE9,   0x7FF, 0x800,
                                      0x20AC, 0x3042, 0xD7FF, 0xD83D, 0xDE00, 0xE000, 0xFFFF};
    Bytes bytes;
    for (size_t i = 0; i < units; ++i) {
        if (random() % 6 == 0) {
            const size_t run = random() % 30;
            for (size_t k = 0; k < run; ++k) {
                bytes.push_back(static_cast<uint8_t>('A' + k % 26));
                bytes.push_back(0);
            }
        }
        const uint16_t unit = kUnits[random() % std::size(kUnits)];
        bytes.push_back(static_cast<uint8_t>(unit));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    if (random() % 4 == 0) {
        bytes.push_back('x');
    }
    return bytes;
}

void PutUtf8(Bytes& bytes, uint32_t codePoint) {
    if (codePoint < 0x80) {
        bytes.push_back(static_cast<uint8_t>(codePoint));
    } else if (codePoint < 0x800) {
        bytes.push_back(static_cast<uint8_t>(0xC0 | codePoint >> 6));
        bytes.push_back(static_cast<uint8_t>(0x80 | (codePoint & 0x3F)));
    } else {
        bytes.push_back(static_cast<uint8_t>(0xE0 | codePoint >> 12));
        bytes.push_back(static_cast<uint8_t>(0x80 | (codePoint >> 6 & 0x3F)));
        bytes.push_back(static_cast<uint8_t>(0x80 | (codePoint & 0x3F)));
    }
}

// A run of plain ASCII (long runs go their own way), as bytes or as UTF-16LE units.
void PutAsciiRun(Bytes& bytes, size_t length, size_t unitSize) {
    for (size_t k = 0; k < length; ++k) {
        bytes.push_back(static_cast<uint8_t>('a' + k % 26));
        if (unitSize == 2) {
            bytes.push_back(0);
        }
    }
}

// A code point below U+10000 of one, two or three UTF-8 bytes (surrogate values included), at
// the edges of each range now and then.
uint32_t BmpCharacter(std::mt19937& random) {
    static const uint32_t kEdges[] = {1,      0x7F,   0x80,   0x7FF,  0x800,
                                      0xD7FF, 0xD800, 0xDFFF, 0xE000, 0xFFFF};
    switch (random() % 5) {
        case 0:
            return kEdges[random() % std::size(kEdges)];
        case 1:
            return 0x80 + random() % 0x780;
        case 2:
            return 0x800 + random() % 0xF800;
        default:
            return 1 + random() % 0x7F;
    }
}

// Text the block steps take: one- to three-byte characters and runs of ASCII, with a piece from
// kUtf8Pieces (NUL, four-byte, overlong, cut and broken sequences) about once in `oddOneIn`
// characters.
Bytes Utf8Text(std::mt19937& random, size_t characters, unsigned oddOneIn) {
    Bytes bytes;
    for (size_t i = 0; i < characters; ++i) {
        if (random() % 32 == 0) {
            PutAsciiRun(bytes, random() % 80, 1);
        }
        if (random() % oddOneIn == 0) {
            const Bytes& piece = kUtf8Pieces[random() % kUtf8Pieces.size()];
            bytes.insert(bytes.end(), piece.begin(), piece.end());
        } else {
            PutUtf8(bytes, BmpCharacter(random));
        }
    }
    return bytes;
}

// UTF-16LE units the block steps take (any unit but surrogates and NUL, and ASCII runs), with a
// surrogate (paired or lone) or NUL about once in `oddOneIn` units, and sometimes an odd final
// byte.
Bytes Utf16Text(std::mt19937& random, size_t units, unsigned oddOneIn) {
    static const uint16_t kOdd[] = {0, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xD83D, 0xDE00};
    Bytes bytes;
    for (size_t i = 0; i < units; ++i) {
        if (random() % 32 == 0) {
            PutAsciiRun(bytes, random() % 80, 2);
        }
        uint32_t unit =
            random() % oddOneIn == 0 ? kOdd[random() % std::size(kOdd)] : BmpCharacter(random);
        if (unit >= 0xD800 && unit <= 0xDFFF && random() % 4 == 0) {
            unit = 0xFFFD;
        }
        bytes.push_back(static_cast<uint8_t>(unit));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    if (random() % 4 == 0) {
        bytes.push_back('y');
    }
    return bytes;
}

// The SIMD and the portable form of a direct conversion on the same bytes: the same output and
// the same result.
using Conversion = bool (*)(const uint8_t*, size_t, DataBuffer&);
::testing::AssertionResult SameAsPortable(Conversion simd, Conversion portable, const Bytes& bytes,
                                          size_t offset, size_t length) {
    DataBuffer fast, plain;
    const bool fastOk = simd(bytes.data() + offset, length, fast);
    const bool plainOk = portable(bytes.data() + offset, length, plain);
    if (Text(fast) != Text(plain) || fastOk != plainOk) {
        return ::testing::AssertionFailure() << "at offset " << offset << ", " << length
                                             << " bytes: results " << fastOk << "/" << plainOk;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(AsciiRuns, SimdAndPortableFormsAgree) {
    std::mt19937 random(25);
    for (int round = 0; round < 400; ++round) {
        const Bytes bytes = AsciiMix(random, 1 + random() % 100);
        for (size_t offset = 0; offset < std::min<size_t>(bytes.size(), 17); ++offset) {
            const uint8_t* at = bytes.data() + offset;
            const size_t length = bytes.size() - offset;
            ASSERT_EQ(asciiruns::PlainPrefix(at, length),
                      asciiruns::portable::PlainPrefix(at, length));
            ASSERT_EQ(asciiruns::PlainUnitPrefix(at, length / 2),
                      asciiruns::portable::PlainUnitPrefix(at, length / 2));
            Bytes wide(2 * length + 1), portableWide(2 * length + 1);
            asciiruns::Widen(at, length, wide.data());
            asciiruns::portable::Widen(at, length, portableWide.data());
            ASSERT_EQ(wide, portableWide);
            Bytes narrow(length + 1), portableNarrow(length + 1);
            asciiruns::Narrow(wide.data(), length, narrow.data());
            asciiruns::portable::Narrow(wide.data(), length, portableNarrow.data());
            ASSERT_EQ(narrow, portableNarrow);
            if (length >= 32) {
                ASSERT_EQ(asciiruns::IsPlainBlock16(at), asciiruns::portable::IsPlainBlock16(at));
                ASSERT_EQ(asciiruns::AsciiRun16(at), asciiruns::portable::AsciiRun16(at));
                uint8_t block[32], portableBlock[32];
                asciiruns::WidenBlock16(at, block);
                asciiruns::portable::WidenBlock16(at, portableBlock);
                ASSERT_EQ(0, std::memcmp(block, portableBlock, 32));
                uint8_t run[16], portableRun[16];
                const unsigned units = asciiruns::NarrowPlainRun8(at, run);
                ASSERT_EQ(units, asciiruns::portable::NarrowPlainRun8(at, portableRun));
                ASSERT_EQ(0, std::memcmp(run, portableRun, units)) << "the run's bytes";
                const bool plain = asciiruns::NarrowIfPlain16(at, run);
                ASSERT_EQ(plain, asciiruns::portable::NarrowIfPlain16(at, portableRun));
                if (plain) {
                    ASSERT_EQ(0, std::memcmp(run, portableRun, 16));
                }
            }
        }
    }
}

TEST(UnicodeForms, OneLoopConversionsGiveWhatDecoderAndSinkGive) {
    std::mt19937 random(2025);
    for (int round = 0; round < 600; ++round) {
        const Bytes utf8 = Utf8Mix(random, random() % 80);
        DataBuffer fast, plain;
        const bool fastOk = unicodeforms::Utf8ToUtf16Le(utf8.data(), utf8.size(), fast);
        unicodeforms::Utf16LeSink toUtf16(plain);
        const bool plainOk = unicodeforms::DecodeUtf8(utf8.data(), utf8.size(), toUtf16);
        ASSERT_TRUE(toUtf16.Finish());
        ASSERT_EQ(Text(fast), Text(plain)) << "UTF-8 to UTF-16, round " << round;
        ASSERT_EQ(fastOk, plainOk);

        const Bytes utf16 = Utf16Mix(random, random() % 80);
        DataBuffer fast8, plain8;
        const bool fast8Ok = unicodeforms::Utf16LeToUtf8(utf16.data(), utf16.size(), fast8);
        unicodeforms::Utf8Sink toUtf8(plain8);
        const bool decoded = unicodeforms::DecodeUtf16Le(utf16.data(), utf16.size(), toUtf8);
        const bool plain8Ok = toUtf8.Finish() && decoded;
        ASSERT_EQ(Text(fast8), Text(plain8)) << "UTF-16 to UTF-8, round " << round;
        ASSERT_EQ(fast8Ok, plain8Ok);
    }
}

// The block-wise road from a single-byte code page to UTF-8 against the general road through
// UTF-16 units, for an ASCII-compatible table and one that is not (EBCDIC).
TEST(TableCodec, SingleByteToUtf8GivesWhatTheUnitRoadGives) {
    std::mt19937 random(1252);
    for (int codePage : {1252, 437, 37}) {
        const UnicodeLookup* lookup = CodePageTables::SingleByteDecoding(codePage);
        ASSERT_NE(lookup, nullptr) << codePage;
        for (int round = 0; round < 200; ++round) {
            const Bytes bytes = AsciiMix(random, random() % 120);
            DataBuffer fast, plain;
            const bool fastOk =
                tablecodec::DecodeSingleByteToUtf8(*lookup, bytes.data(), bytes.size(), fast);
            unicodeforms::Utf8Sink sink(plain);
            const bool decoded =
                tablecodec::DecodeSingleByte(*lookup, bytes.data(), bytes.size(), sink);
            const bool plainOk = sink.Finish() && decoded;
            ASSERT_EQ(Text(fast), Text(plain)) << codePage;
            ASSERT_EQ(fastOk, plainOk) << codePage;
        }
    }
}

// The multi-form string copies plain ASCII between its UTF-8 and ANSI forms when the ANSI code
// page keeps ASCII as it is; the copy must be what a conversion gives, for every kind of code
// page, and a code page that does not keep ASCII must still convert.
TEST(XStringAscii, PlainAsciiFormsEqualTheConversion) {
    const std::string plain = "Plain ASCII text: <tags>, 'quotes' & ~tilde~ \\ {braces} [x]";
    for (const char* codePage : {"1252", "932", "65001", "37", "20127", "28596"}) {
        testsupport::ScopedEnv ansi("QV_ANSI_CODEPAGE", codePage);
        const int number = std::atoi(codePage);
        DataBuffer expectedAnsi;
        const bool exact =
            EncodingConvert().Convert(65001, number, plain.data(), plain.size(), expectedAnsi);
        XString fromUtf8;
        fromUtf8.SetFromUtf8(plain.c_str());
        EXPECT_EQ(std::string(fromUtf8.GetAnsi()), Text(expectedAnsi)) << codePage;
        EXPECT_EQ(fromUtf8.IsAnsiExact(), exact) << codePage;

        DataBuffer expectedUtf8;
        EncodingConvert().Convert(number, 65001, expectedAnsi.GetData(), expectedAnsi.GetSize(),
                                  expectedUtf8);
        XString fromAnsi;
        fromAnsi.SetFromAnsi(Text(expectedAnsi).c_str());
        EXPECT_EQ(std::string(fromAnsi.GetUtf8()), Text(expectedUtf8)) << codePage;
    }
    EXPECT_TRUE(EncodingConvert::KeepsPlainAscii(1252));
    EXPECT_TRUE(EncodingConvert::KeepsPlainAscii(65001));
    EXPECT_FALSE(EncodingConvert::KeepsPlainAscii(37));
    EXPECT_FALSE(EncodingConvert::KeepsPlainAscii(1200));
    EXPECT_FALSE(EncodingConvert::KeepsPlainAscii(65000));
}

// The SIMD forms of the direct conversions against the portable forms: every offset and length
// around the block sizes (the loads reach two bytes back and 32 ahead), and long texts that
// cross output chunks, with text the blocks take broken now and then by what they must leave
// to the single steps.
TEST(UnicodeFormsSimd, GiveWhatThePortableFormsGive) {
    if (!unicodeforms::simd::Available()) {
        GTEST_SKIP() << "this processor has no SIMD form";
    }
    std::mt19937 random(65001);
    for (unsigned oddOneIn : {1000u, 40u, 8u}) {
        for (int round = 0; round < 12; ++round) {
            const Bytes utf8 = Utf8Text(random, 80, oddOneIn);
            const Bytes utf16 = Utf16Text(random, 130, oddOneIn);
            for (size_t offset = 0; offset < 40; ++offset) {
                for (size_t length = 0; length <= 80; ++length) {
                    if (offset + length <= utf8.size()) {
                        ASSERT_TRUE(SameAsPortable(unicodeforms::simd::Utf8ToUtf16Le,
                                                   unicodeforms::portable::Utf8ToUtf16Le, utf8,
                                                   offset, length))
                            << "UTF-8, one odd piece in " << oddOneIn;
                    }
                    // Lengths 0..160 bytes: 0..80 units, and the odd byte.
                    for (size_t bytes : {2 * length, 2 * length + 1}) {
                        if (offset + bytes <= utf16.size()) {
                            ASSERT_TRUE(SameAsPortable(unicodeforms::simd::Utf16LeToUtf8,
                                                       unicodeforms::portable::Utf16LeToUtf8, utf16,
                                                       offset, bytes))
                                << "UTF-16, one odd unit in " << oddOneIn;
                        }
                    }
                }
            }
        }
        const Bytes longUtf8 = Utf8Text(random, 100000, oddOneIn);
        ASSERT_TRUE(SameAsPortable(unicodeforms::simd::Utf8ToUtf16Le,
                                   unicodeforms::portable::Utf8ToUtf16Le, longUtf8, 0,
                                   longUtf8.size()));
        const Bytes longUtf16 = Utf16Text(random, 100000, oddOneIn);
        ASSERT_TRUE(SameAsPortable(unicodeforms::simd::Utf16LeToUtf8,
                                   unicodeforms::portable::Utf16LeToUtf8, longUtf16, 0,
                                   longUtf16.size()));
    }
    // Long texts of the mixes the other tests use: mostly broken sequences and short runs.
    for (int round = 0; round < 20; ++round) {
        const Bytes utf8 = Utf8Mix(random, 3000);
        ASSERT_TRUE(SameAsPortable(unicodeforms::simd::Utf8ToUtf16Le,
                                   unicodeforms::portable::Utf8ToUtf16Le, utf8, 0, utf8.size()));
        const Bytes utf16 = Utf16Mix(random, 3000);
        ASSERT_TRUE(SameAsPortable(unicodeforms::simd::Utf16LeToUtf8,
                                   unicodeforms::portable::Utf16LeToUtf8, utf16, 0, utf16.size()));
    }
}
