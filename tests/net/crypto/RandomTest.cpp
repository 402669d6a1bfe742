// The random generators: the R250 stream (its recurrence, seeding and byte shapes), the shared
// word-to-byte shaping with its re-seed rule, and the process-wide generator that draws on the
// operating system.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/DataBuffer.h"
#include "core/Memory.h"
#include "net/crypto/QuorvelRand.h"
#include "net/crypto/R250Generator.h"
#include "net/crypto/RandomWords.h"

namespace {

using Seed = unsigned char[R250Generator::kSeedBytes];

std::vector<uint32_t> Words(RandomWords& source, int count) {
    std::vector<uint32_t> words;
    for (int i = 0; i < count; ++i) {
        uint32_t word = 0;
        EXPECT_TRUE(source.NextWord(word));
        words.push_back(word);
    }
    return words;
}

void FillSeed(Seed& seed, uint32_t salt) {
    std::mt19937 engine(salt);
    for (unsigned char& byte : seed) {
        byte = static_cast<unsigned char>(engine());
    }
}

std::vector<unsigned char> Bytes(const DataBuffer& buffer) {
    return std::vector<unsigned char>(buffer.GetData(), buffer.GetData() + buffer.GetSize());
}

bool HasZeroByte(uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) {
        if (((word >> shift) & 0xFF) == 0) {
            return true;
        }
    }
    return false;
}

// Hands out a scripted list of words, then counts up from 0x01010101; counts its re-seeds.
class ScriptedWords : public RandomWords {
public:
    explicit ScriptedWords(std::deque<uint32_t> script) : script_(std::move(script)) {}
    bool NextWord(uint32_t& word) override {
        if (script_.empty()) {
            word = 0x01010101u + counter_++;
        } else {
            word = script_.front();
            script_.pop_front();
        }
        return true;
    }
    bool Reseed() override {
        ++reseeds_;
        return true;
    }
    int reseeds_ = 0;

private:
    std::deque<uint32_t> script_;
    uint32_t counter_ = 0;
};

}  // namespace

TEST(R250Generator, SameSeedSameStreamAndOtherSeedOtherStream) {
    Seed seed;
    FillSeed(seed, 7);
    R250Generator a, b, c;
    a.SeedFrom(seed);
    b.SeedFrom(seed);
    seed[999] ^= 0x40;
    c.SeedFrom(seed);
    auto first = Words(a, 2000);
    EXPECT_EQ(first, Words(b, 2000));
    EXPECT_NE(first, Words(c, 2000));
}

// Seed words are read least significant byte first, the diagonal r[3 + 7i] = bit 31-i (with
// nothing above it) is laid over them, and the first 147 words are r[j] ^ r[j + 103].
TEST(R250Generator, FirstWordsComeFromTheSeedWithItsDiagonal) {
    Seed seed = {};
    seed[0] = 0x01;                        // r[0] = 1
    seed[4 * 1 + 3] = 0x80;                // r[1] = 0x80000000
    std::memset(seed + 4 * 3, 0xFF, 4);    // r[3]: already all ones, diagonal bit 31 keeps it
    std::memset(seed + 4 * 10, 0xFF, 4);   // r[10]: bit 30 and below stay, bit 31 is cleared
    std::memset(seed + 4 * 104, 0xAB, 4);  // r[104] = 0xABABABAB
    R250Generator generator;
    generator.SeedFrom(seed);
    auto diagonal = [](int index) -> uint32_t {
        return (index - 3) % 7 == 0 && index >= 3 && index <= 220 ? 0x80000000u >> ((index - 3) / 7)
                                                                  : 0;
    };
    auto words = Words(generator, 147);
    EXPECT_EQ(words[0], 1u ^ diagonal(103));
    EXPECT_EQ(words[1], 0x80000000u ^ 0xABABABABu);
    EXPECT_EQ(words[3], 0xFFFFFFFFu ^ diagonal(106));
    EXPECT_EQ(words[10], 0x7FFFFFFFu ^ diagonal(113));
    EXPECT_EQ(words[104], 0xABABABABu ^ diagonal(207));
    for (int j = 2; j < 147; ++j) {
        if (j != 3 && j != 10 && j != 104) {
            EXPECT_EQ(words[j], diagonal(j) ^ diagonal(j + 103)) << j;
        }
    }
}

// x[n] = x[n-250] ^ x[n-147] for the whole stream (taps 103 and 250, indices wrapping).
TEST(R250Generator, StreamFollowsTheShiftRegisterRecurrence) {
    Seed seed;
    FillSeed(seed, 11);
    R250Generator generator;
    generator.SeedFrom(seed);
    auto words = Words(generator, 5000);
    for (size_t n = 250; n < words.size(); ++n) {
        ASSERT_EQ(words[n], words[n - 250] ^ words[n - 147]) << n;
    }
}

TEST(R250Generator, BytesTakeWholeWordsLeastSignificantFirst) {
    Seed seed;
    FillSeed(seed, 3);
    R250Generator a, b;
    a.SeedFrom(seed);
    b.SeedFrom(seed);
    auto words = Words(b, 3);

    DataBuffer out;
    out.AppendByte(0xEE);  // appends keep what was there
    ASSERT_TRUE(a.RandomBytes(5, out));
    std::vector<unsigned char> expected = {0xEE};
    for (int i = 0; i < 4; ++i) {
        expected.push_back(static_cast<unsigned char>(words[0] >> (8 * i)));
    }
    expected.push_back(static_cast<unsigned char>(words[1]));
    EXPECT_EQ(Bytes(out), expected);
    // Five bytes consumed two words: the next word is the stream's third.
    uint32_t next = 0;
    ASSERT_TRUE(a.NextWord(next));
    EXPECT_EQ(next, words[2]);
}

TEST(R250Generator, NonZeroFormSkipsEveryWordWithAZeroByte) {
    Seed seed;
    FillSeed(seed, 5);
    R250Generator a, b;
    a.SeedFrom(seed);
    b.SeedFrom(seed);
    DataBuffer out;
    ASSERT_TRUE(a.RandomNonZeroBytes(4002, out));
    ASSERT_EQ(out.GetSize(), 4002u);

    std::vector<unsigned char> expected;
    int rejected = 0;
    while (expected.size() < 4002) {
        uint32_t word = Words(b, 1)[0];
        if (HasZeroByte(word)) {
            ++rejected;
            continue;
        }
        for (int i = 0; i < 4 && expected.size() < 4002; ++i) {
            expected.push_back(static_cast<unsigned char>(word >> (8 * i)));
        }
    }
    EXPECT_GT(rejected, 0);  // the run did meet words to reject
    EXPECT_EQ(Bytes(out), expected);
}

// An all-zero seed makes the first 147 words zero or single bits, all rejected: after 101 of
// them the generator draws a new seed and the bytes come from that seed's stream.
TEST(R250Generator, ReseedsFromItsSourceAfterTooManyRejectedWords) {
    Seed second;
    FillSeed(second, 9);
    int calls = 0;
    R250Generator generator([&](unsigned char* bytes, size_t count) {
        EXPECT_EQ(count, sizeof(Seed));
        if (calls++ == 0) {
            std::memset(bytes, 0, count);
        } else {
            std::memcpy(bytes, second, count);
        }
        return true;
    });
    DataBuffer out;
    ASSERT_TRUE(generator.RandomNonZeroBytes(48, out));
    EXPECT_EQ(calls, 2);

    R250Generator reference;
    reference.SeedFrom(second);
    DataBuffer expected;
    ASSERT_TRUE(reference.RandomNonZeroBytes(48, expected));
    EXPECT_EQ(Bytes(out), Bytes(expected));
}

TEST(R250Generator, SeedsFromTheCLibraryWhenItsSourceFails) {
    R250Generator generator([](unsigned char*, size_t) { return false; });
    EXPECT_FALSE(generator.IsSeeded());
    DataBuffer out;
    ASSERT_TRUE(generator.RandomNonZeroBytes(64, out));
    EXPECT_TRUE(generator.IsSeeded());
    auto words = Words(generator, 1000);
    for (size_t n = 250; n < words.size(); ++n) {
        ASSERT_EQ(words[n], words[n - 250] ^ words[n - 147]) << n;
    }
}

// The re-seed rule at its edge: 100 rejected words in a row are tolerated, the 101st re-seeds.
TEST(RandomWords, ReseedsOnlyAfterMoreThanOneHundredRejectedWordsInARow) {
    struct Case {
        int zeroWords;
        int reseeds;
    };
    for (Case c : {Case{100, 0}, Case{101, 1}, Case{201, 1}, Case{202, 2}}) {
        std::deque<uint32_t> script(static_cast<size_t>(c.zeroWords), 0x11001111u);
        script.push_back(0xA1B2C3D4u);
        ScriptedWords words(script);
        DataBuffer out;
        ASSERT_TRUE(words.RandomNonZeroBytes(3, out));
        EXPECT_EQ(words.reseeds_, c.reseeds) << c.zeroWords;
        EXPECT_EQ(Bytes(out), (std::vector<unsigned char>{0xD4, 0xC3, 0xB2})) << c.zeroWords;
    }
}

TEST(QuorvelRand, AppendsExactlyTheCountAskedFor) {
    for (uint32_t count : {0u, 1u, 3u, 4u, 5u, 47u, 48u, 1000u}) {
        DataBuffer out;
        out.Append("ab", 2);
        ASSERT_TRUE(QuorvelRand::RandomBytes(count, out));
        ASSERT_EQ(out.GetSize(), count + 2) << count;
        EXPECT_EQ(std::memcmp(out.GetData(), "ab", 2), 0);
        ASSERT_TRUE(QuorvelRand::RandomNonZeroBytes(count, out));
        EXPECT_EQ(out.GetSize(), 2 * count + 2) << count;
    }
}

TEST(QuorvelRand, ReportsABufferThatCannotGrow) {
    DataBuffer out;
    ScopedAllocationFailure noMemory;
    EXPECT_FALSE(QuorvelRand::RandomBytes(48, out));
    EXPECT_FALSE(QuorvelRand::RandomNonZeroBytes(48, out));
    EXPECT_EQ(out.GetSize(), 0u);
}

// 64 KB of the non-zero form: about 1.5% of the words drawn hold a zero byte and are dropped.
TEST(QuorvelRand, NonZeroFormNeverYieldsAZeroByte) {
    DataBuffer out;
    ASSERT_TRUE(QuorvelRand::RandomNonZeroBytes(65536, out));
    ASSERT_EQ(out.GetSize(), 65536u);
    auto bytes = Bytes(out);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), 0);
    // Every other byte value turns up (a stuck or badly shaped source would miss some).
    EXPECT_EQ(std::set<unsigned char>(bytes.begin(), bytes.end()).size(), 255u);
}

TEST(QuorvelRand, ThreadsDrawingAtOnceGetDistinctBytes) {
    constexpr int kThreads = 4;
    constexpr int kDraws = 200;
    std::vector<std::vector<std::string>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&drawn, t] {
            for (int i = 0; i < kDraws; ++i) {
                DataBuffer out;
                bool ok = i % 2 ? QuorvelRand::RandomBytes(28, out)
                                : QuorvelRand::RandomNonZeroBytes(28, out);
                if (ok && out.GetSize() == 28) {
                    drawn[t].emplace_back(reinterpret_cast<const char*>(out.GetData()), 28);
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::set<std::string> distinct;
    for (const auto& list : drawn) {
        ASSERT_EQ(list.size(), static_cast<size_t>(kDraws));
        distinct.insert(list.begin(), list.end());
    }
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads * kDraws));
}
