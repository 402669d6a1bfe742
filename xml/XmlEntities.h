#pragma once
// The five predefined XML entities: "&lt;", "&gt;", "&amp;", "&apos;" and "&quot;". Numeric
// character references and every other entity are left as they are.
//
// The five names share no letters' positions with each other's replacements: none of the
// replacement bytes < > ' " & is a letter or ";", and every name starts with the only "&" it
// holds. So replacing them one name after the other, each over the whole text and with "&amp;"
// last, gives the same text as replacing them all in one left-to-right pass in which the "&"
// that "&amp;" leaves behind is not looked at again. The one pass is what is done here.

#include <cstdint>

class StringBuffer;

// How the bytes after an "&" relate to the five names.
struct EntityMatch {
    enum Kind : uint8_t {
        None,     // not one of the names, whatever follows
        Partial,  // the bytes end while still spelling the start of a name
        Amp,      // "amp;": replaced by "&"
        Other     // "lt;", "gt;", "apos;" or "quot;": replaced by `replacement`
    };
    Kind kind;
    char replacement;
    uint8_t length;  // bytes of the name and its ";" (for Amp and Other)
};

// Looks at the bytes [afterAmp, end) that follow an "&".
EntityMatch MatchPredefinedEntityNearEnd(const char* afterAmp, const char* end);
inline EntityMatch MatchPredefinedEntity(const char* afterAmp, const char* end) {
    if (end - afterAmp < 5) {
        return MatchPredefinedEntityNearEnd(afterAmp, end);  // where a name may be cut short
    }
    const char* a = afterAmp;
    switch (a[0]) {
        case 'l':
        case 'g':
            if (a[1] == 't' && a[2] == ';') {
                return EntityMatch{EntityMatch::Other, a[0] == 'l' ? '<' : '>', 3};
            }
            break;
        case 'a':
            if (a[1] == 'm' && a[2] == 'p' && a[3] == ';') {
                return EntityMatch{EntityMatch::Amp, '&', 4};
            }
            if (a[1] == 'p' && a[2] == 'o' && a[3] == 's' && a[4] == ';') {
                return EntityMatch{EntityMatch::Other, '\'', 5};
            }
            break;
        case 'q':
            if (a[1] == 'u' && a[2] == 'o' && a[3] == 't' && a[4] == ';') {
                return EntityMatch{EntityMatch::Other, '"', 5};
            }
            break;
        default:
            break;
    }
    return EntityMatch{EntityMatch::None, 0, 0};
}

// Replaces the five entities in one pass (see above). Returns the number replaced.
uint32_t DecodePredefinedEntities(StringBuffer& text);

// The same pass while copying: `length` bytes at `in` go to `out` (room for `length` bytes)
// with the five entities replaced; returns the bytes written. Runs without "&" are found and
// moved 16 bytes at a time with the machine's SIMD instructions where there are any; the result
// is what DecodePredefinedEntities gives on a copy (the tests compare them).
uint32_t CopyDecodingPredefinedEntities(const char* in, uint32_t length, char* out);
