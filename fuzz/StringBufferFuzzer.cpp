// Drives StringBuffer's replace, split and clean-up operations with arbitrary bytes and checks
// them against straightforward std::string versions of the same rules.

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "core/DataBuffer.h"
#include "core/ExtPtrArray.h"
#include "core/StringBuffer.h"
#include "fuzz/FuzzSupport.h"

namespace {

std::string Text(const StringBuffer& sb) {
    return std::string(sb.GetString(), sb.GetSize());
}

// The buffer keeps a NUL terminator inside its allocation: size stays below capacity and the byte
// at size is '\0'.
void RequireInvariant(const StringBuffer& sb) {
    Require(sb.GetSize() < sb.GetCapacity());
    Require(sb.GetString()[sb.GetSize()] == '\0');
}

// Matches are found left to right and never overlap, because the search resumes after each match;
// for example, "aaa" with "aa" replaced by "b" gives "ba" with count 1. An empty search text
// returns the text unchanged with count 0, since find would otherwise match at every position and
// never advance.
std::string ReplaceAllReference(const std::string& text, const std::string& from,
                                const std::string& to, uint32_t& count) {
    count = 0;
    if (from.empty()) {
        return text;
    }
    std::string out;
    size_t position = 0;
    for (size_t match; (match = text.find(from, position)) != std::string::npos;
         position = match + from.size()) {
        out.append(text, position, match - position).append(to);
        ++count;
    }
    return out.append(text, position, std::string::npos);
}

// Both the count that ReplaceAll returns and the resulting text must agree with the reference, and
// the terminator invariant must still hold.
void CheckReplace(const std::string& text, const std::string& from, const std::string& to) {
    StringBuffer sb(text.data(), static_cast<uint32_t>(text.size()));
    uint32_t expectedCount = 0;
    const std::string expected = ReplaceAllReference(text, from, to, expectedCount);
    Require(sb.ReplaceAll(from.c_str(), to.c_str()) == expectedCount);
    Require(Text(sb) == expected);
    RequireInvariant(sb);
}

// This runs only with quotes and escapes both off, when splitting should do nothing but cut at
// each delimiter byte.
void CheckSplit(const std::string& text, char delimiter, bool quotes, bool escapes) {
    StringBuffer sb(text.data(), static_cast<uint32_t>(text.size()));
    ExtPtrArray pieces;
    pieces.SetOwnsItems(true);
    Require(sb.Split(pieces, delimiter, quotes, escapes));
    // Joining the pieces with the delimiter gives the text back.
    std::string joined;
    for (uint32_t i = 0; i < pieces.Count(); ++i) {
        if (i) {
            joined.push_back(delimiter);
        }
        joined += Text(*pieces.ItemAs<StringBuffer>(i));
    }
    Require(joined == text);
}

// Each piece must be non-empty and must occur somewhere in the text; the number of pieces is not
// compared with the limit.
void CheckSplitOnString(const std::string& text, const std::string& delimiter, uint32_t limit) {
    StringBuffer sb(text.data(), static_cast<uint32_t>(text.size()));
    ExtPtrArray pieces;
    pieces.SetOwnsItems(true);
    Require(sb.SplitOnString(pieces, delimiter.c_str(), limit));
    for (uint32_t i = 0; i < pieces.Count(); ++i) {
        const auto* piece = pieces.ItemAs<StringBuffer>(i);
        Require(piece->GetSize() > 0);
        Require(text.find(Text(*piece)) != std::string::npos);
    }
}

// Only Trim gets a length bound; after the rest of the chain, only the terminator invariant is
// required.
void CheckCleanUps(const std::string& text) {
    StringBuffer sb(text.data(), static_cast<uint32_t>(text.size()));
    sb.Trim();
    RequireInvariant(sb);
    Require(sb.GetSize() <= text.size());
    sb.CollapseWhitespace();
    sb.EncodeXmlSpecial();
    sb.ToCrlf();
    sb.ToLf();
    sb.KeepNameChars();
    sb.ToUpperCase();
    RequireInvariant(sb);
    DataBuffer bytes;
    // Each decoded byte takes two hex digits, so 7 characters give at most 3 bytes.
    StringBuffer(text.c_str()).HexDecodeInto(bytes);
    Require(bytes.GetSize() <= text.size() / 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // Search and replacement texts are C strings: they end at their first NUL.
    const std::string from = input.ConsumeRandomLengthString(8).c_str();
    const std::string to = input.ConsumeRandomLengthString(8).c_str();
    const char delimiter = input.ConsumeIntegral<char>();
    const bool quotes = input.ConsumeBool();
    const bool escapes = input.ConsumeBool();
    const uint32_t limit = input.ConsumeIntegralInRange<uint32_t>(0, 4);
    // The text gets every remaining byte, so it can hold NUL and any other byte value, unlike from
    // and to.
    const std::string text = input.ConsumeRemainingBytesAsString();

    CheckReplace(text, from, to);
    // When quotes or escapes are on, Split is only required to succeed.
    if (!quotes && !escapes) {
        CheckSplit(text, delimiter, quotes, escapes);
    } else {
        StringBuffer sb(text.data(), static_cast<uint32_t>(text.size()));
        ExtPtrArray pieces;
        pieces.SetOwnsItems(true);
        Require(sb.Split(pieces, delimiter, quotes, escapes));
    }
    // The search text from the replace check is reused as the delimiter here, and it may be empty.
    CheckSplitOnString(text, from, limit);
    CheckCleanUps(text);
    return 0;
}
