/*
 * Decodes the five predefined entities, either in place in a StringBuffer or while copying into
 * another buffer. Both passes look for each "&", hand the bytes after it to MatchPredefinedEntity,
 * and write either the replacement byte or the "&" itself. Runs of text without "&" are moved in
 * bulk.
 */
#include "xml/XmlEntities.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/StringBuffer.h"

namespace {
// Used only by the near-end comparison, which needs each name as bytes with its length.
struct EntityName {
    const char* name;  // with its ";"
    uint8_t length;
    char replacement;
};
constexpr EntityName kEntities[] = {
    {"lt;", 3, '<'}, {"gt;", 3, '>'}, {"amp;", 4, '&'}, {"apos;", 5, '\''}, {"quot;", 5, '"'},
};
}  // namespace

// The general comparison, which also tells a name cut short by the end of the text.
EntityMatch MatchPredefinedEntityNearEnd(const char* afterAmp, const char* end) {
    const auto available = static_cast<size_t>(end - afterAmp);
    bool partial = false;
    for (const EntityName& entity : kEntities) {
        // Compares only the bytes that remain. For example, with "am" left, "amp;" is compared
        // over 2 bytes, matches, and counts as Partial.
        const size_t compared = available < entity.length ? available : entity.length;
        if (std::memcmp(afterAmp, entity.name, compared) != 0) {
            continue;
        }
        if (compared < entity.length) {
            partial = true;
            continue;
        }
        return EntityMatch{entity.replacement == '&' ? EntityMatch::Amp : EntityMatch::Other,
                           entity.replacement, entity.length};
    }
    return EntityMatch{partial ? EntityMatch::Partial : EntityMatch::None, 0, 0};
}

uint32_t DecodePredefinedEntities(StringBuffer& text) {
    char* bytes = text.MutableText();
    if (!bytes) {
        return 0;
    }
    const uint32_t length = text.GetSize();
    const char* end = bytes + length;
    // Text with no "&" returns 0 and is not written at all.
    char* first = static_cast<char*>(std::memchr(bytes, '&', length));
    if (!first) {
        return 0;
    }
    // Decoding only shortens the text, so it is rewritten in place behind the reading cursor.
    uint32_t replaced = 0;
    // Bytes before the first "&" are already in place, so writing starts there.
    char* out = first;
    const char* in = first;
    while (in < end) {
        if (*in != '&') {
            const char* amp =
                static_cast<const char*>(std::memchr(in, '&', static_cast<size_t>(end - in)));
            const char* stop = amp ? amp : end;
            // The output may overlap the input, since out never passes in, so memmove is needed
            // here and not memcpy.
            std::memmove(out, in, static_cast<size_t>(stop - in));
            out += stop - in;
            in = stop;
            continue;
        }
        const EntityMatch match = MatchPredefinedEntity(in + 1, end);
        // None and Partial both keep the "&" and read on from the next byte. "&&lt;" thus gives
        // "&<".
        if (match.kind == EntityMatch::Amp || match.kind == EntityMatch::Other) {
            *out++ = match.replacement;
            in += 1 + match.length;
            ++replaced;
        } else {
            *out++ = *in++;
        }
    }
    // Drops the bytes that decoding freed. For "a&lt;b", 6 bytes shrink to 3 written bytes, so the
    // text is shortened by 3.
    text.Shorten(static_cast<uint32_t>(end - out));
    return replaced;
}

uint32_t CopyDecodingPredefinedEntities(const char* in, uint32_t length, char* out) {
    const char* const end = in + length;
    char* const start = out;
    while (in < end) {
#if defined(__SSE2__)
        // 16 bytes are stored whatever they are; only those before an "&" are kept. The output
        // never runs ahead of the input, so the store stays within the room of `length` bytes.
        const __m128i amp = _mm_set1_epi8('&');
        while (end - in >= 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
            const unsigned found =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, amp)));
            if (found) {
                // The lowest set bit is the first "&". With bit 5 set, 5 bytes are kept, and the
                // stored bytes after them are overwritten later.
                const unsigned run = static_cast<unsigned>(std::countr_zero(found));
                in += run;
                out += run;
                break;
            }
            in += 16;
            out += 16;
        }
#endif
        // Handles the tail of fewer than 16 bytes, and stops at once after the SIMD loop has
        // reached an "&".
        while (in < end && *in != '&') {
            *out++ = *in++;
        }
        if (in == end) {
            break;
        }
        const EntityMatch match = MatchPredefinedEntity(in + 1, end);
        if (match.kind == EntityMatch::Amp || match.kind == EntityMatch::Other) {
            *out++ = match.replacement;
            in += 1 + match.length;
        } else {
            *out++ = *in++;
        }
    }
    return static_cast<uint32_t>(out - start);
}
