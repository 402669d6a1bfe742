#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/EntityReferences.h"
#include "core/StringBuffer.h"

namespace {
std::string Decoded(const std::string& text) {
    StringBuffer sb(text.data(), static_cast<uint32_t>(text.size()));
    sb.DecodeEntities();
    return std::string(sb.GetString(), sb.GetSize());
}
}  // namespace

TEST(EntityDecoding, FixedPassesInTheirOrder) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"plain text, no references", "plain text, no references"},
        {"&amp;lt;", "<"},         // "&amp;" runs before "&lt;"
        {"&amp;quot;", "&quot;"},  // "&quot;" ran before "&amp;" and has no later pass
        {"&amp;amp;", "&"},        // the last "&amp;" pass
        {"a&nbsp;b", "a b"},       // a plain blank, not 0xA0
        {"it&#39;s", "it's"},
        {"&#255;", "&#255;"},  // the first decimal reading accepts 1 to 254 only
        {"&#x41;", "A"},
        {"&#xFF;", "\xFF"},
        {"&#xff;", "\xFF"},
        {"&#65b", "A"},        // the byte after the digits is skipped, whatever it is
        {"&#X41;", "&#X41;"},  // a capital X is not a hexadecimal reference
        {"&eacute;", "\xE9"},
        {"&euro;", "\x80"},
        {"&#8364;", "\x80"},
        {"&#x20AC;", "\x80"},
        {"&rsquo;&#8217;", "\x92\x92"},
        {"&trade;&bull;&hellip;", "\x99\x95\x85"},
        {"&ensp;&#8205;", "  "},
        {"&lt;p&gt;Caf&amp;eacute;&lt;/p&gt;", "<p>Caf\xE9</p>"},
        {"&unknown; &#1234;", "&unknown; &#1234;"},
        {"x&#x41", "xA"},  // a reference at the very end: nothing is read past it
        {"&#x4", "&#x4"},  // too short for a hexadecimal reference
        {"&#9", "&#9"},    // too short for a decimal reference
        {"&#9;", "\x09"},
        {"&#", "&#"},
        {"&#x;", "&#x;"},
        {"&#0;", "&#0;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Decoded(c.in), c.out) << c.in;
    }
}

TEST(EntityDecoding, EveryLatinOneNameGivesItsByte) {
    const char* const names[] = {"nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",  "brvbar",
                                 "sect",   "uml",    "copy",   "ordf",   "laquo",  "not",  "shy",
                                 "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3", "acute",
                                 "micro",  "para",   "middot", "cedil",  "sup1",   "ordm", "raquo",
                                 "frac14", "frac12", "frac34", "iquest"};
    for (int i = 1; i < 32; ++i) {  // nbsp (0xA0) is the exception: it becomes a blank
        EXPECT_EQ(Decoded(std::string("&") + names[i] + ";"),
                  std::string(1, static_cast<char>(0xA0 + i)))
            << names[i];
    }
    const char* const letters[] = {
        "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig", "Ccedil",
        "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc", "Iuml",
        "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",  "times",
        "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN", "szlig",
        "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig", "ccedil",
        "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc", "iuml",
        "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",  "divide",
        "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn", "yuml"};
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(Decoded(std::string("&") + letters[i] + ";"),
                  std::string(1, static_cast<char>(0xC0 + i)))
            << letters[i];
    }
}

TEST(EntityDecoding, NumericReferencesAfterNamedOnes) {
    // A numeric pass sees what the named passes produced, never the other way round.
    EXPECT_EQ(Decoded("&amp;#65;"), "A");
    EXPECT_EQ(Decoded("&#38;lt;"), "&lt;");
    EXPECT_EQ(Decoded("&#x26;#65;"), "A")
        << "the decimal pass runs over what the hexadecimal one made";
    EXPECT_EQ(Decoded("&#38;#x41;"), "&#x41;") << "but not the other way round";
}

namespace {

// The decoding done the plain way, pass by pass, as the rule is written: each pass replaces
// every occurrence of one reference, left to right, without looking at what it produced; the
// numeric stages read their numbers with the C library's "%x" and "%d" conversions.
void ReplaceEvery(std::string& text, const std::string& from, const std::string& to) {
    std::string result;
    size_t position = 0;
    for (size_t match; (match = text.find(from, position)) != std::string::npos;
         position = match + from.size()) {
        result.append(text, position, match - position).append(to);
    }
    text = result + text.substr(position);
}

void NumericPass(std::string& text, bool hex) {
    const size_t prefix = hex ? 3 : 2;
    const int maxDigits = hex ? 2 : 3;
    if (text.size() < (hex ? 5u : 4u)) {
        return;
    }
    std::string out;
    bool counted = false;
    for (size_t i = 0; i < text.size();) {
        unsigned first = 0;
        int firstSigned = 0;
        const bool candidate = text[i] == '&' && text.size() - i - 1 >= prefix + 1 &&
                               text[i + 1] == '#' && (!hex || text[i + 2] == 'x');
        const std::string rest = candidate ? text.substr(i + prefix) : std::string();
        const bool firstRead =
            candidate && (hex ? std::sscanf(rest.c_str(), "%x", &first) == 1
                              : std::sscanf(rest.c_str(), "%d", &firstSigned) == 1);
        const long firstValue = hex ? static_cast<long>(first) : firstSigned;
        if (firstRead && firstValue >= 1 && firstValue <= (hex ? 255 : 254)) {
            int digits = 1;
            while (digits < maxDigits && i + prefix + digits < text.size() &&
                   (hex ? std::isxdigit(static_cast<unsigned char>(text[i + prefix + digits]))
                        : std::isdigit(static_cast<unsigned char>(text[i + prefix + digits])))) {
                ++digits;
            }
            const std::string digitText = text.substr(i + prefix, digits);
            unsigned second = 0;
            if (std::sscanf(digitText.c_str(), hex ? "%x" : "%u", &second) == 1) {
                counted = true;
                if (second >= 1 && second <= 255) {
                    out += static_cast<char>(second);
                    i = std::min(text.size(), i + prefix + digits + 1);
                    continue;
                }
            }
        }
        out += text[i++];
    }
    if (counted) {
        text = out;
    }
}

std::string DecodedPassByPass(std::string text) {
    if (text.find('&') != std::string::npos) {
        const std::pair<const char*, const char*> kBasic[] = {{"&quot;", "\""}, {"&apos;", "'"},
                                                              {"&amp;", "&"},   {"&lt;", "<"},
                                                              {"&gt;", ">"},    {"&nbsp;", " "}};
        for (const auto& [from, to] : kBasic) {
            ReplaceEvery(text, from, to);
        }
        if (text.find('&') != std::string::npos) {
            for (const EntityReference& ref : NamedEntityReferences()) {
                ReplaceEvery(text, ref.text, std::string(1, static_cast<char>(ref.byte)));
            }
        }
    }
    ReplaceEvery(text, "&amp;", "&");
    NumericPass(text, true);
    NumericPass(text, false);
    return text;
}

}  // namespace

// The decoder works in place in a few passes that each do the work of many; on texts made of
// the pieces that interact (references that form other references once decoded, partial names,
// numbers of every form) it must give exactly what the passes one by one give.
TEST(EntityDecoding, GivesWhatThePassesOneByOneGive) {
    // An "&" that the basic references leave, with what follows it, decides the later stages.
    for (const std::string text :
         {"&amp;eacute;", "&amp;&quot;eacute;", "&amp;&amp;eacute;", "&&eacute;", "&amp;amp;#65;",
          "&amp;#x26;#65;", "&amp;amp;amp;", "&eacute&eacute;", "&amp;lt;#65;", "&#&amp;#66;",
          "&amp;e&lt;acute;", "&amp;#8217;", "&amp;", "&"}) {
        EXPECT_EQ(Decoded(text), DecodedPassByPass(text)) << "input: " << text;
    }
    std::vector<std::string> pieces = {
        "&",     "&amp;",  "amp;",     "&lt;",  "lt;",       "&gt;",      "gt;",    "&quot;",
        "quot;", "&apos;", "&nbsp;",   "nbsp;", "#",         "x",         "X",      ";",
        " ",     "word",   "&#",       "&#x",   "65",        "41",        "20AC",   "8217",
        "255",   "0",      "-12",      "+7",    " 9",        "fF",        "&eacut", "e;",
        "&#38;", "&#x26;", "\xC3\xA9", "\xA0",  "&unknown;", "&amp;amp;", "&amp;#", "&amp;&"};
    for (const EntityReference& ref : NamedEntityReferences()) {
        pieces.push_back(ref.text);
    }
    std::mt19937 random(26);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int count = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i) {
            text += pieces[random() % pieces.size()];
        }
        ASSERT_EQ(Decoded(text), DecodedPassByPass(text)) << "input: " << text;
    }
}
