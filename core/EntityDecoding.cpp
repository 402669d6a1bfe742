// Entity decoding of element text. Feeds often escape their HTML once more inside XML, so after
// the parser has replaced the five XML entities a text can still hold references such as
// "&eacute;" or "&#8217;". They are replaced here, in place, by fixed passes, each turning one
// reference into one byte: the byte of its character in Windows-1252, whatever the encoding of
// the surrounding text. The passes run in a fixed order and never rescan their own output, so a
// reference produced by an earlier pass is decoded only by a later one ("&amp;lt;" becomes "<",
// "&amp;quot;" stays "&quot;").
//
// Cost: a text without "&" (most texts) is looked at once, by memchr. Otherwise the stages are
// passes in place, from the first "&" on, that jump from "&" to "&": the basic references, the
// named references and the final "&amp;" in one pass, and the two numeric forms in one pass
// each, run only when that first pass leaves "&#" in the text. The passes give exactly what the
// fixed sequence of replace-every-occurrence passes gives (the reasons are told at each).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "core/AsciiText.h"
#include "core/EntityReferences.h"
#include "core/StringBuffer.h"

namespace {

using Reference = EntityReference;

// Stage 2: named and decimal references of Latin-1 and the Windows-1252 block, in this order.
constexpr Reference kNamedReferences[] = {
    // Latin-1 signs.
    {"&iexcl;", 0xA1},
    {"&curren;", 0xA4},
    {"&cent;", 0xA2},
    {"&pound;", 0xA3},
    {"&yen;", 0xA5},
    {"&brvbar;", 0xA6},
    {"&sect;", 0xA7},
    {"&uml;", 0xA8},
    {"&copy;", 0xA9},
    {"&ordf;", 0xAA},
    {"&laquo;", 0xAB},
    {"&not;", 0xAC},
    {"&shy;", 0xAD},
    {"&reg;", 0xAE},
    {"&trade;", 0x99},
    {"&#8482;", 0x99},
    {"&macr;", 0xAF},
    {"&deg;", 0xB0},
    {"&plusmn;", 0xB1},
    {"&sup2;", 0xB2},
    {"&sup3;", 0xB3},
    {"&acute;", 0xB4},
    {"&micro;", 0xB5},
    {"&para;", 0xB6},
    {"&middot;", 0xB7},
    {"&cedil;", 0xB8},
    {"&sup1;", 0xB9},
    {"&ordm;", 0xBA},
    {"&raquo;", 0xBB},
    {"&frac14;", 0xBC},
    {"&frac12;", 0xBD},
    {"&frac34;", 0xBE},
    {"&iquest;", 0xBF},
    {"&times;", 0xD7},
    {"&divide;", 0xF7},
    // Latin-1 capitals.
    {"&Agrave;", 0xC0},
    {"&Aacute;", 0xC1},
    {"&Acirc;", 0xC2},
    {"&Atilde;", 0xC3},
    {"&Auml;", 0xC4},
    {"&Aring;", 0xC5},
    {"&AElig;", 0xC6},
    {"&Ccedil;", 0xC7},
    {"&Egrave;", 0xC8},
    {"&Eacute;", 0xC9},
    {"&Ecirc;", 0xCA},
    {"&Euml;", 0xCB},
    {"&Igrave;", 0xCC},
    {"&Iacute;", 0xCD},
    {"&Icirc;", 0xCE},
    {"&Iuml;", 0xCF},
    {"&ETH;", 0xD0},
    {"&Ntilde;", 0xD1},
    {"&Ograve;", 0xD2},
    {"&Oacute;", 0xD3},
    {"&Ocirc;", 0xD4},
    {"&Otilde;", 0xD5},
    {"&Ouml;", 0xD6},
    {"&Oslash;", 0xD8},
    {"&Ugrave;", 0xD9},
    {"&Uacute;", 0xDA},
    {"&Ucirc;", 0xDB},
    {"&Uuml;", 0xDC},
    {"&Yacute;", 0xDD},
    {"&THORN;", 0xDE},
    {"&szlig;", 0xDF},
    // Latin-1 small letters (the bullet falls between them in this order).
    {"&agrave;", 0xE0},
    {"&aacute;", 0xE1},
    {"&acirc;", 0xE2},
    {"&atilde;", 0xE3},
    {"&auml;", 0xE4},
    {"&aring;", 0xE5},
    {"&aelig;", 0xE6},
    {"&ccedil;", 0xE7},
    {"&egrave;", 0xE8},
    {"&bull;", 0x95},
    {"&eacute;", 0xE9},
    {"&ecirc;", 0xEA},
    {"&euml;", 0xEB},
    {"&igrave;", 0xEC},
    {"&iacute;", 0xED},
    {"&icirc;", 0xEE},
    {"&iuml;", 0xEF},
    {"&eth;", 0xF0},
    {"&ntilde;", 0xF1},
    {"&ograve;", 0xF2},
    {"&oacute;", 0xF3},
    {"&ocirc;", 0xF4},
    {"&otilde;", 0xF5},
    {"&ouml;", 0xF6},
    {"&oslash;", 0xF8},
    {"&ugrave;", 0xF9},
    {"&uacute;", 0xFA},
    {"&ucirc;", 0xFB},
    {"&uuml;", 0xFC},
    {"&yacute;", 0xFD},
    {"&thorn;", 0xFE},
    {"&yuml;", 0xFF},
    // Letters and accents of the Windows-1252 block, name then decimal form.
    {"&OElig;", 0x8C},
    {"&#338;", 0x8C},
    {"&oelig;", 0x9C},
    {"&#339;", 0x9C},
    {"&Scaron;", 0x8A},
    {"&#352;", 0x8A},
    {"&scaron;", 0x9A},
    {"&#353;", 0x9A},
    {"&Yuml;", 0x9F},
    {"&#376;", 0x9F},
    {"&circ;", 0x88},
    {"&#710;", 0x88},
    {"&tilde;", 0x98},
    {"&#732;", 0x98},
    // Spaces and invisible marks, all as a blank.
    {"&ensp;", 0x20},
    {"&#8194;", 0x20},
    {"&emsp;", 0x20},
    {"&#8195;", 0x20},
    {"&thinsp;", 0x20},
    {"&#8201;", 0x20},
    {"&zwnj;", 0x20},
    {"&#8204;", 0x20},
    {"&zwj;", 0x20},
    {"&#8205;", 0x20},
    {"&lrm;", 0x20},
    {"&#8206;", 0x20},
    {"&rlm;", 0x20},
    {"&#8207;", 0x20},
    // Punctuation of the Windows-1252 block, name then decimal form; the euro last.
    {"&ndash;", 0x96},
    {"&#8211;", 0x96},
    {"&mdash;", 0x97},
    {"&#8212;", 0x97},
    {"&lsquo;", 0x91},
    {"&#8216;", 0x91},
    {"&rsquo;", 0x92},
    {"&#8217;", 0x92},
    {"&sbquo;", 0x82},
    {"&#8218;", 0x82},
    {"&ldquo;", 0x93},
    {"&#8220;", 0x93},
    {"&rdquo;", 0x94},
    {"&#8221;", 0x94},
    {"&bdquo;", 0x84},
    {"&#8222;", 0x84},
    {"&dagger;", 0x86},
    {"&#8224;", 0x86},
    {"&Dagger;", 0x87},
    {"&#8225;", 0x87},
    {"&hellip;", 0x85},
    {"&#8230;", 0x85},
    {"&permil;", 0x89},
    {"&#8240;", 0x89},
    {"&lsaquo;", 0x8B},
    {"&#8249;", 0x8B},
    {"&rsaquo;", 0x9B},
    {"&#8250;", 0x9B},
    {"&euro;", 0x80},
    {"&#8364;", 0x80},
    {"&#x20AC;", 0x80},
};

// The name of a reference (the bytes between "&" and ";", at most 7 of them) packed into one
// number with its length, for a hash lookup.
constexpr size_t kLongestName = 7;  // "#x20AC" and the longest names are 6

constexpr uint64_t NameKey(const char* name, size_t length) {
    uint64_t key = length;
    for (size_t i = 0; i < length; ++i) {
        key |= uint64_t{static_cast<unsigned char>(name[i])} << (8 * (i + 1));
    }
    return key;
}

// The named references in an open-addressing hash table keyed by NameKey. Every name occurs
// once in the table, so the order of the table does not decide between two of them.
class NamedIndex {
public:
    NamedIndex() {
        for (const Reference& ref : kNamedReferences) {
            const size_t length = std::strlen(ref.text);
            const uint64_t key = NameKey(ref.text + 1, length - 2);  // without "&" and ";"
            uint32_t slot = Slot(key);
            while (entries_[slot].ref) {
                slot = (slot + 1) % kSlots;
            }
            entries_[slot] = Entry{key, &ref};
        }
    }

    const Reference* Find(uint64_t key) const {
        for (uint32_t slot = Slot(key); entries_[slot].ref; slot = (slot + 1) % kSlots) {
            if (entries_[slot].key == key) {
                return entries_[slot].ref;
            }
        }
        return nullptr;
    }

private:
    static constexpr uint32_t kSlots = 512;  // over three times the references
    static uint32_t Slot(uint64_t key) {
        return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ULL) >> 55);  // 9 bits
    }
    struct Entry {
        uint64_t key = 0;
        const Reference* ref = nullptr;
    };
    Entry entries_[kSlots];
};

const NamedIndex& TheNamedIndex() {
    static const NamedIndex index;
    return index;
}

// The named reference whose name starts at `name` (just after an "&"), or null; `length` gets
// the bytes of its name. The ";" is looked for in a few bytes only, so a plain loop does it.
const Reference* NamedReferenceAfterAmpersand(const char* name, const char* end, size_t& length) {
    const size_t window = std::min(static_cast<size_t>(end - name), kLongestName + 1);
    size_t semicolon = 0;
    while (semicolon < window && name[semicolon] != ';') {
        ++semicolon;
    }
    if (semicolon == 0 || semicolon == window) {
        return nullptr;
    }
    length = semicolon;
    return TheNamedIndex().Find(NameKey(name, semicolon));
}

// Whether the text at `at` begins with the literal `prefix` (its length is known when compiled,
// so the comparison is a few instructions).
template <size_t N>
bool StartsWith(const char* at, const char* end, const char (&prefix)[N]) {
    return static_cast<size_t>(end - at) >= N - 1 && std::memcmp(at, prefix, N - 1) == 0;
}

// Rewrites the text in place from its first "&": `decode` is called at every "&" with the
// read position and the end, and returns how many bytes it consumed after writing its output
// through `out`. Bytes between "&"s are moved in runs. Every decoding writes fewer bytes than
// it reads, so the output never overtakes the input.
template <class Decode>
void RewriteAtAmpersands(StringBuffer& text, Decode decode) {
    char* const data = text.MutableText();
    if (!data) {
        return;
    }
    const uint32_t length = text.GetSize();
    const char* const end = data + length;
    const char* in = static_cast<const char*>(std::memchr(data, '&', length));
    if (!in) {
        return;
    }
    char* out = const_cast<char*>(in);
    while (in < end) {
        if (*in == '&') {
            in += decode(in, end, out);
            continue;
        }
        const char* amp = static_cast<const char*>(std::memchr(in, '&', end - in));
        const char* stop = amp ? amp : end;
        if (out != in) {
            std::memmove(out, in, stop - in);
        }
        out += stop - in;
        in = stop;
    }
    text.Shorten(static_cast<uint32_t>(end - out));
}

// What the stages after the first make of an "&" that the first stage leaves in the text
// (an "&" of its own or the one of "&amp;"), followed by the input from `after` on: a named
// reference, else a final "&amp;", else the "&" itself. The bytes they look at are the input's
// own: the first stage only rewrites runs that begin with "&", and writes for each one byte
// that is no name character ('"', "'", "<", ">", a blank or "&"), so a name and its ";" read
// the same before and after it, and a window holding such a run matches no name either way.
// Returns the input bytes consumed from `after` on.
size_t DecodeLeftAmpersand(const char* after, const char* end, char*& out) {
    size_t nameLength = 0;
    if (const Reference* ref = NamedReferenceAfterAmpersand(after, end, nameLength)) {
        *out++ = static_cast<char>(ref->byte);
        return nameLength + 1;  // the name and its ";"
    }
    *out++ = '&';
    return StartsWith(after, end, "amp;") ? 4 : 0;
}

// Stages 1 to 3 in one pass. Replacing "&quot;", "&apos;" and "&amp;" one after the other
// equals replacing them in one scan: each name starts with the only "&" it holds, so no two
// occurrences overlap, and no replacement byte can be part of a name. The same holds for the
// later "&lt;", "&gt;" and "&nbsp;" passes among themselves. Those run over the output of the
// first three, whose new "&" bytes (from "&amp;") they may take up with the bytes that follow:
// those bytes are copied unchanged by the first three passes whenever they spell "lt;", "gt;"
// or "nbsp;" (none of their letters is a replacement byte), so looking at the input after the
// "&amp;" decides it. The named references and the final "&amp;" (stages 2 and 3) in one scan
// give what replacing each reference of the table in turn gives: every reference is "&", name
// characters and ";", so no two occurrences overlap, and every replacement byte is a blank or
// above 0x7F, so none forms a new reference; the "&amp;" pass cannot meet a replacement byte
// either, and its own "&" is not looked at again. Every "&" those stages see is one the first
// stage left, so they are applied right there (DecodeLeftAmpersand).
size_t DecodeBasicAndNamedAt(const char* at, const char* end, char*& out) {
    if (StartsWith(at, end, "&quot;")) {
        *out++ = '"';
        return 6;
    }
    if (StartsWith(at, end, "&apos;")) {
        *out++ = '\'';
        return 6;
    }
    const size_t skip = StartsWith(at, end, "&amp;") ? 5 : 1;  // "&" stays "&" for the later ones
    const char* after = at + skip;
    if (StartsWith(after, end, "lt;")) {
        *out++ = '<';
        return skip + 3;
    }
    if (StartsWith(after, end, "gt;")) {
        *out++ = '>';
        return skip + 3;
    }
    if (StartsWith(after, end, "nbsp;")) {
        *out++ = ' ';
        return skip + 5;
    }
    return skip + DecodeLeftAmpersand(after, end, out);
}

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a number the way the C library's "%d" or "%x" conversion does: leading whitespace, an
// optional sign, for base 16 an optional "0x", then digits. The value saturates instead of
// overflowing. False when no digit was read.
bool ScanNumber(const char* text, size_t length, int base, int64_t& value) {
    size_t i = 0;
    while (i < length && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool sawDigit = false;
    if (base == 16 && i + 1 < length && text[i] == '0' &&
        (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        sawDigit = true;  // "0x" with no digit after it reads as 0
        i += 2;
    }
    int64_t result = 0;
    for (; i < length; ++i) {
        const int digit =
            base == 16 ? HexDigitValue(text[i]) : (IsDecimalDigit(text[i]) ? text[i] - '0' : -1);
        if (digit < 0) {
            break;
        }
        sawDigit = true;
        if (result < (int64_t{1} << 40)) {
            result = result * base + digit;
        }
    }
    value = negative ? -result : result;
    return sawDigit;
}

bool InByteRange(int64_t value, int64_t highest) {
    return value >= 1 && value <= highest;
}

// One pass over the text for numeric references ("&#xHH" with base 16, "&#DDD" with base 10).
// At a reference whose first reading is in range, the leading digits (up to two hexadecimal or
// three decimal ones) are read again; when that value is a byte, it replaces the reference and
// the one byte after the digits (normally the ";") is skipped, whatever it is. The text is
// rewritten in place (a reference of four or more bytes becomes one), which leaves it as it
// was when no reference is replaced.
void DecodeNumericReferences(StringBuffer& text, int base) {
    const uint32_t minimumLength = base == 16 ? 5 : 4;
    if (text.GetSize() < minimumLength || text.IndexOf(base == 16 ? "&#x" : "&#") < 0) {
        return;
    }
    const uint32_t prefixLength = base == 16 ? 3 : 2;  // "&#x" or "&#"
    const uint32_t maxDigits = base == 16 ? 2 : 3;
    const int64_t firstReadingLimit = base == 16 ? 255 : 254;
    RewriteAtAmpersands(text, [&](const char* at, const char* end, char*& out) -> size_t {
        const auto left = static_cast<uint32_t>(end - at);  // bytes from the "&" on
        const bool candidate =
            left - 1 >= prefixLength + 1 && at[1] == '#' && (base == 10 || at[2] == 'x');
        int64_t first = 0;
        if (candidate && ScanNumber(at + prefixLength, left - prefixLength, base, first) &&
            InByteRange(first, firstReadingLimit)) {
            uint32_t digits = 1;
            while (digits < maxDigits && prefixLength + digits < left) {
                const char next = at[prefixLength + digits];
                if (!(base == 16 ? HexDigitValue(next) >= 0 : IsDecimalDigit(next))) {
                    break;
                }
                ++digits;
            }
            int64_t second = 0;
            if (ScanNumber(at + prefixLength, digits, base, second) && InByteRange(second, 255)) {
                *out++ = static_cast<char>(second);
                return std::min(left, prefixLength + digits + 1);
            }
        }
        *out++ = '&';
        return 1;
    });
}

}  // namespace

std::span<const EntityReference> NamedEntityReferences() {
    return kNamedReferences;
}

void StringBuffer::DecodeEntities() {
    if (IndexOf("&") < 0) {
        return;  // no stage finds anything to do
    }
    // Whether the text after the first stages still holds "&#": an "&" they leave is followed
    // in their output by the next input byte as it is whenever that byte is "#" (nothing they
    // write is a "#"), so looking at the input after each left "&" tells it. Without it the
    // numeric passes have nothing to do.
    bool numericLeft = false;
    RewriteAtAmpersands(*this, [&numericLeft](const char* at, const char* end, char*& out) {
        const size_t consumed = DecodeBasicAndNamedAt(at, end, out);
        if (out[-1] == '&' && at + consumed < end && at[consumed] == '#') {
            numericLeft = true;
        }
        return consumed;
    });
    if (numericLeft) {
        DecodeNumericReferences(*this, 16);
        DecodeNumericReferences(*this, 10);
    }
}
