// The charset engine beside ICU and glibc's iconv on the same input, in the same benchmark,
// taking turns (see SideBySide.h):
//   16 MB of mixed Western text, and 16 MB of mostly-ASCII prose, windows-1252 to UTF-8
//   16 MB of Japanese text, Shift_JIS to UTF-8
//   16 MB of mixed UTF-8 (half Western, half Japanese) and of mostly-ASCII prose, to UTF-16LE
//   the same two texts as UTF-16LE, to UTF-8
// and the first use of a stored table (unpacking it and building its lookup form).
// ICU converts with a converter pair opened once (ucnv_convertEx) and, between the Unicode
// forms, with u_strFromUTF8 and u_strToUTF8; iconv with a converter opened once and reset for each
// run. Every output must equal ICU's. Every side writes into an output buffer kept between runs
// (ours is cleared and appended to, as the library's callers do). The rates are of input bytes.

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <random>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "core/DataBuffer.h"
#include "encoding/CodePageTables.h"
#include "encoding/EncodingConvert.h"
#include "encoding/HashConvert.h"
#include "encoding/UnicodeLookup.h"

namespace {

constexpr size_t kInputBytes = 16u << 20;

std::string ConvertOnce(int from, int to, const std::string& bytes) {
    DataBuffer out;
    EncodingConvert().Convert(from, to, bytes.data(), static_cast<uint32_t>(bytes.size()), out);
    return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

std::string Utf16(const std::u16string& text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// Words of English, French, German and Spanish prose with their accents, quotes and dashes.
const std::string& WesternText() {
    static const std::string text = [] {
        const char16_t* words[] = {u"the",
                                   u"feed",
                                   u"caf\u00E9",
                                   u"na\u00EFve",
                                   u"\u00FCber",
                                   u"Stra\u00DFe",
                                   u"ni\u00F1o",
                                   u"se\u00F1or",
                                   u"fa\u00E7ade",
                                   u"r\u00E9sum\u00E9",
                                   u"and",
                                   u"of",
                                   u"news",
                                   u"\u201Cquoted\u201D",
                                   u"\u2014",
                                   u"price",
                                   u"10\u20AC",
                                   u"it\u2019s",
                                   u"M\u00FCnchen",
                                   u"Gr\u00F6\u00DFe",
                                   u"\u00E0",
                                   u"la",
                                   u"d\u00E9j\u00E0",
                                   u"vu",
                                   u"Espa\u00F1a",
                                   u"an",
                                   u"article",
                                   u"about",
                                   u"\u00C9cole",
                                   u"\u00A9",
                                   u"2011"};
        std::mt19937 random(1252);
        std::u16string prose;
        while (prose.size() < kInputBytes) {
            prose += words[random() % std::size(words)];
            prose += (random() % 12 == 0) ? u".\n" : u" ";
        }
        prose.resize(kInputBytes);
        return ConvertOnce(1200, 1252, Utf16(prose));
    }();
    return text;
}

// Kana, kanji of JIS level 1 and some ASCII, as Shift_JIS.
const std::string& JapaneseText() {
    static const std::string text = [] {
        std::mt19937 random(932);
        std::string sjis;
        while (sjis.size() < kInputBytes) {
            const unsigned pick = random() % 10;
            if (pick < 3) {
                sjis += static_cast<char>(0x82);
                sjis += static_cast<char>(0x9F + random() % 83);  // hiragana
            } else if (pick < 4) {
                sjis += static_cast<char>(0x83);
                sjis += static_cast<char>(0x40 + random() % 63);  // katakana
            } else if (pick < 9) {
                sjis += static_cast<char>(0x89 + random() % 8);  // level 1 kanji
                sjis += static_cast<char>(0x40 + random() % 63);
            } else {
                sjis += (random() % 2) ? "\x81\x42" : " 2011 ";
            }
        }
        // Keep whole characters only.
        return ConvertOnce(1200, 932, ConvertOnce(932, 1200, sjis.substr(0, kInputBytes)));
    }();
    return text;
}

const std::string& MixedUtf8() {
    static const std::string text = [] {
        std::string utf8 = ConvertOnce(1252, 65001, WesternText().substr(0, kInputBytes / 2));
        utf8 += ConvertOnce(932, 65001, JapaneseText());
        return utf8.substr(0, kInputBytes);
    }();
    return text;
}

// English prose in plain ASCII with now and then an accented word, a typographic quote or a
// dash (about one character in a hundred beyond ASCII), as a feed's text mostly is.
const std::u16string& MostlyAsciiProse() {
    static const std::u16string prose = [] {
        const char16_t* words[] = {u"the",     u"feed",   u"market", u"report", u"quarter",
                                   u"growth",  u"energy", u"policy", u"update", u"city",
                                   u"council", u"budget", u"data",   u"school", u"weather",
                                   u"season",  u"review", u"team",   u"and",    u"of"};
        const char16_t* rare[] = {u"caf\u00E9", u"it\u2019s", u"\u2014", u"na\u00EFve"};
        std::mt19937 random(2011);
        std::u16string text;
        while (text.size() < kInputBytes) {
            text += (random() % 100 == 0) ? rare[random() % std::size(rare)]
                                          : words[random() % std::size(words)];
            text += (random() % 15 == 0) ? u".\n" : u" ";
        }
        text.resize(kInputBytes);
        return text;
    }();
    return prose;
}

const std::string& MostlyAsciiUtf8() {
    static const std::string text = ConvertOnce(1200, 65001, Utf16(MostlyAsciiProse()));
    return text;
}
const std::string& MostlyAsciiUtf16() {
    static const std::string text = Utf16(MostlyAsciiProse());
    return text;
}
const std::string& MostlyAscii1252() {
    static const std::string text = ConvertOnce(1200, 1252, Utf16(MostlyAsciiProse()));
    return text;
}
const std::string& MixedUtf16() {
    static const std::string text = ConvertOnce(65001, 1200, MixedUtf8());
    return text;
}

// An output buffer kept between runs.
struct Output {
    std::vector<char> bytes;
    size_t size = 0;
    std::string Text() const { return std::string(bytes.data(), size); }
};

sidebyside::Contestant OursConverting(int from, int to, const std::string& input, DataBuffer& out) {
    return {"ours",
            [from, to, &input, &out] {
                out.Clear();
                EncodingConvert().Convert(from, to, input.data(),
                                          static_cast<uint32_t>(input.size()), out);
            },
            nullptr};
}

// iconv with its converter opened once (and reset for every run).
struct IconvHandle {
    iconv_t handle;
    std::vector<char> in;  // iconv wants writable input
    IconvHandle(const char* from, const char* to, const std::string& input)
        : handle(iconv_open(to, from)), in(input.begin(), input.end()) {}
    ~IconvHandle() {
        if (handle != reinterpret_cast<iconv_t>(-1)) {
            iconv_close(handle);
        }
    }
};

sidebyside::Contestant IconvConverting(IconvHandle& iconvHandle, Output& out,
                                       const std::string& expected) {
    out.bytes.resize(iconvHandle.in.size() * 3 + 16);
    return {"iconv",
            [&iconvHandle, &out] {
                iconv(iconvHandle.handle, nullptr, nullptr, nullptr, nullptr);
                char* inPtr = iconvHandle.in.data();
                size_t inLeft = iconvHandle.in.size();
                char* outPtr = out.bytes.data();
                size_t outLeft = out.bytes.size();
                iconv(iconvHandle.handle, &inPtr, &inLeft, &outPtr, &outLeft);
                out.size = out.bytes.size() - outLeft;
            },
            [&out, &expected] { return out.Text() == expected; }};
}

// ICU's converter pair through its pivot buffer (ucnv_convertEx), opened once.
struct IcuPair {
    UConverter* from = nullptr;
    UConverter* to = nullptr;
    IcuPair(const char* fromName, const char* toName) {
        UErrorCode error = U_ZERO_ERROR;
        from = ucnv_open(fromName, &error);
        to = ucnv_open(toName, &error);
    }
    ~IcuPair() {
        ucnv_close(from);
        ucnv_close(to);
    }
};

sidebyside::Contestant IcuConverting(IcuPair& pair, const std::string& input, Output& out,
                                     const std::string& expected) {
    out.bytes.resize(input.size() * 3 + 16);
    return {"icu",
            [&pair, &input, &out] {
                UErrorCode error = U_ZERO_ERROR;
                char* target = out.bytes.data();
                const char* source = input.data();
                ucnv_convertEx(pair.to, pair.from, &target, out.bytes.data() + out.bytes.size(),
                               &source, input.data() + input.size(), nullptr, nullptr, nullptr,
                               nullptr, true, true, &error);
                out.size = U_SUCCESS(error) ? static_cast<size_t>(target - out.bytes.data()) : 0;
            },
            [&out, &expected] { return out.Text() == expected; }};
}

std::string OutText(const DataBuffer& out) {
    return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

// A code page to UTF-8: ours, ICU's converter pair, iconv. ICU's output is the reference.
void CodePageToUtf8(benchmark::State& state, int codePage, const char* icuName,
                    const char* iconvName, const std::string& input) {
    DataBuffer ours;
    Output icu, iconvOut;
    IcuPair pair(icuName, "UTF-8");
    IconvHandle iconvHandle(iconvName, "UTF-8", input);
    std::string expected;
    auto icuRun = IcuConverting(pair, input, icu, expected);
    icuRun.run();
    expected = icu.Text();
    auto oursRun = OursConverting(codePage, 65001, input, ours);
    oursRun.check = [&] { return !expected.empty() && OutText(ours) == expected; };
    sidebyside::Run(state, static_cast<double>(input.size()),
                    {oursRun, icuRun, IconvConverting(iconvHandle, iconvOut, expected)});
}

// UTF-8 to UTF-16LE: ours, ICU's u_strFromUTF8, iconv.
void Utf8ToUtf16(benchmark::State& state, const std::string& input) {
    DataBuffer ours;
    Output icu, iconvOut;
    IconvHandle iconvHandle("UTF-8", "UTF-16LE", input);
    icu.bytes.resize(input.size() * 2 + 16);
    auto icuRun = sidebyside::Contestant{
        "icu",
        [&] {
            UErrorCode error = U_ZERO_ERROR;
            int32_t units = 0;
            u_strFromUTF8(reinterpret_cast<UChar*>(icu.bytes.data()),
                          static_cast<int32_t>(icu.bytes.size() / 2), &units, input.data(),
                          static_cast<int32_t>(input.size()), &error);
            icu.size = U_SUCCESS(error) ? static_cast<size_t>(units) * 2 : 0;
        },
        nullptr};
    icuRun.run();
    const std::string expected = icu.Text();
    icuRun.check = [&] { return icu.Text() == expected; };
    auto oursRun = OursConverting(65001, 1200, input, ours);
    oursRun.check = [&] { return !expected.empty() && OutText(ours) == expected; };
    sidebyside::Run(state, static_cast<double>(input.size()),
                    {oursRun, icuRun, IconvConverting(iconvHandle, iconvOut, expected)});
}

// UTF-16LE to UTF-8: ours, ICU's u_strToUTF8, iconv.
void Utf16ToUtf8(benchmark::State& state, const std::string& input) {
    DataBuffer ours;
    Output icu, iconvOut;
    IconvHandle iconvHandle("UTF-16LE", "UTF-8", input);
    icu.bytes.resize(input.size() * 2 + 16);
    auto icuRun = sidebyside::Contestant{
        "icu",
        [&] {
            UErrorCode error = U_ZERO_ERROR;
            int32_t written = 0;
            u_strToUTF8(icu.bytes.data(), static_cast<int32_t>(icu.bytes.size()), &written,
                        reinterpret_cast<const UChar*>(input.data()),
                        static_cast<int32_t>(input.size() / 2), &error);
            icu.size = U_SUCCESS(error) ? static_cast<size_t>(written) : 0;
        },
        nullptr};
    icuRun.run();
    const std::string expected = icu.Text();
    icuRun.check = [&] { return icu.Text() == expected; };
    auto oursRun = OursConverting(1200, 65001, input, ours);
    oursRun.check = [&] { return !expected.empty() && OutText(ours) == expected; };
    sidebyside::Run(state, static_cast<double>(input.size()),
                    {oursRun, icuRun, IconvConverting(iconvHandle, iconvOut, expected)});
}

void BM_Windows1252ToUtf8(benchmark::State& s) {
    CodePageToUtf8(s, 1252, "windows-1252", "CP1252", WesternText());
}
void BM_Windows1252ToUtf8_MostlyAscii(benchmark::State& s) {
    CodePageToUtf8(s, 1252, "windows-1252", "CP1252", MostlyAscii1252());
}
void BM_ShiftJisToUtf8(benchmark::State& s) {
    CodePageToUtf8(s, 932, "windows-31j", "CP932", JapaneseText());
}
void BM_Utf8ToUtf16(benchmark::State& s) {
    Utf8ToUtf16(s, MixedUtf8());
}
void BM_Utf8ToUtf16_MostlyAscii(benchmark::State& s) {
    Utf8ToUtf16(s, MostlyAsciiUtf8());
}
void BM_Utf16ToUtf8(benchmark::State& s) {
    Utf16ToUtf8(s, MixedUtf16());
}
void BM_Utf16ToUtf8_MostlyAscii(benchmark::State& s) {
    Utf16ToUtf8(s, MostlyAsciiUtf16());
}

// First use of a table: unpacking the stored text (base64, bzip2) and building its lookup
// form, as the first conversion with that code page does.
void BM_FirstUse_1252Decoding(benchmark::State& s) {
    for (auto _ : s) {
        benchmark::DoNotOptimize(CodePageTables::BuildSingleByteDecoding(1252));
    }
}
void BM_FirstUse_1252Encoding(benchmark::State& s) {
    for (auto _ : s) {
        benchmark::DoNotOptimize(CodePageTables::BuildEncoding(1252));
    }
}
void BM_FirstUse_932Decoding(benchmark::State& s) {
    for (auto _ : s) {
        benchmark::DoNotOptimize(CodePageTables::BuildMultiByteDecoding(932));
    }
}
void BM_FirstUse_936Decoding(benchmark::State& s) {
    for (auto _ : s) {
        benchmark::DoNotOptimize(CodePageTables::BuildMultiByteDecoding(936));
    }
}
void BM_FirstUse_936Encoding(benchmark::State& s) {
    for (auto _ : s) {
        benchmark::DoNotOptimize(CodePageTables::BuildEncoding(936));
    }
}

}  // namespace

BENCHMARK(BM_Windows1252ToUtf8)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Windows1252ToUtf8_MostlyAscii)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ShiftJisToUtf8)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Utf8ToUtf16)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Utf8ToUtf16_MostlyAscii)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Utf16ToUtf8)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Utf16ToUtf8_MostlyAscii)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FirstUse_1252Decoding)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstUse_1252Encoding)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstUse_932Decoding)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstUse_936Decoding)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstUse_936Encoding)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
