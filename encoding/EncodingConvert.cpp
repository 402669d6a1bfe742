/*
 * Converts bytes from one code page to another and appends the result to a DataBuffer. Convert
 * handles the plain-copy cases and the Mac Arabic pass. ConvertPrepared routes ISO-2022 sources,
 * and the targets that need another code page first, by staging into a local buffer and recursing.
 * ConvertCore strips byte-order marks, brings UTF-16BE, UTF-7 and UTF-32 to UTF-16LE or UTF-8, and
 * decodes through a Source into a sink for the target. When a staged step fails, the later steps
 * still run on what it produced and the result is false.
 */
#include "encoding/EncodingConvert.h"

#include <atomic>

#include "core/DataBuffer.h"
#include "encoding/CharsetRegistry.h"
#include "encoding/CodePageTables.h"
#include "encoding/Japanese.h"
#include "encoding/Korean.h"
#include "encoding/MacArabic.h"
#include "encoding/TableCodec.h"
#include "encoding/UnicodeForms.h"
#include "encoding/Utf7.h"
#include "platform/SystemInfo.h"

namespace {

constexpr int kUtf16Le = 1200;
constexpr int kUtf16Be = 1201;
constexpr int kUtf7 = 65000;
constexpr int kUtf8 = 65001;
constexpr int kUtf32Le = 65005;
constexpr int kUtf32Be = 65006;
constexpr int kShiftJis = 932;
constexpr int kKorean = 949;
constexpr int kMacArabic = 10004;
constexpr int kIso2022Kr = 50225;

// All three code pages 50220 to 50222 are handled as ISO-2022-JP and staged through Shift JIS.
bool IsIso2022Jp(int codePage) {
    return codePage >= 50220 && codePage <= 50222;
}

// Where the UTF-16 units of a conversion come from.
struct Source {
    // singleByte is set only for SingleByte and multiByte only for MultiByte; the two Unicode
    // kinds use no table.
    enum class Kind { Utf16Le, Utf8, SingleByte, MultiByte } kind;
    const UnicodeLookup* singleByte = nullptr;
    const HashConvert* multiByte = nullptr;
};

// UTF-16LE and UTF-8 are checked first. Any other code page that is not multi-byte is taken as
// single-byte, and a missing table makes the result false.
bool SourceOf(int codePage, Source& source) {
    if (codePage == kUtf16Le) {
        source.kind = Source::Kind::Utf16Le;
        return true;
    }
    if (codePage == kUtf8) {
        source.kind = Source::Kind::Utf8;
        return true;
    }
    if (CodePageTables::IsMultiByte(codePage)) {
        source.kind = Source::Kind::MultiByte;
        source.multiByte = CodePageTables::MultiByteDecoding(codePage);
        return source.multiByte != nullptr;
    }
    source.kind = Source::Kind::SingleByte;
    source.singleByte = CodePageTables::SingleByteDecoding(codePage);
    return source.singleByte != nullptr;
}

template <class Sink>
bool Transcode(const Source& source, const uint8_t* p, uint32_t n, Sink&& sink) {
    bool decoded = false;
    switch (source.kind) {
        case Source::Kind::Utf16Le:
            decoded = unicodeforms::DecodeUtf16Le(p, n, sink);
            break;
        case Source::Kind::Utf8:
            decoded = unicodeforms::DecodeUtf8(p, n, sink);
            break;
        case Source::Kind::SingleByte:
            decoded = tablecodec::DecodeSingleByte(*source.singleByte, p, n, sink);
            break;
        case Source::Kind::MultiByte:
            decoded = tablecodec::DecodeMultiByte(*source.multiByte, p, n, sink);
            break;
    }
    // Finish is the left operand, so it runs even when decoding failed.
    return sink.Finish() && decoded;
}

// An empty run returns true without touching out, which also covers a null pointer with length 0.
bool AppendBytes(DataBuffer& out, const uint8_t* bytes, uint32_t length) {
    return length == 0 || out.Append(bytes, length);
}

}  // namespace

EncodingConvert::~EncodingConvert() = default;

bool EncodingConvert::Convert(int fromCodePage, int toCodePage, const void* bytes, uint32_t length,
                              DataBuffer& out) {
    // A target of 0 means the source code page, so the copy below applies.
    if (toCodePage == 0) {
        toCodePage = fromCodePage;
    }
    fromCodePage_ = fromCodePage;
    toCodePage_ = toCodePage;
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (!p) {
        length = 0;
    }
    // Equal code pages or a source of 0 copy the bytes unchanged, byte-order mark included,
    // because ConvertCore is never reached.
    if (fromCodePage == 0 || fromCodePage == toCodePage) {
        return AppendBytes(out, p, length);
    }
    // The pass gets writable bytes, so it runs on a private copy and the caller's input is left as
    // it was. The copy keeps the Mac Arabic code page, and ConvertPrepared never applies the pass
    // again.
    if (fromCodePage == kMacArabic && length) {
        DataBuffer copy;
        if (!copy.Append(p, length)) {
            return false;
        }
        ApplyMacArabicPass(copy.GetMutableData(), copy.GetSize());
        return ConvertPrepared(fromCodePage, toCodePage, copy.GetData(), copy.GetSize(), out);
    }
    return ConvertPrepared(fromCodePage, toCodePage, p, length, out);
}

// Everything after the copy rules and the Mac Arabic pass: the ISO-2022 sources and the
// targets reached through another code page, then the core conversion.
bool EncodingConvert::ConvertPrepared(int from, int to, const uint8_t* p, uint32_t n,
                                      DataBuffer& out) {
    // Staging can make the pair equal: ISO-2022-JP to Shift JIS stages into Shift JIS and comes
    // back as 932 to 932, a plain copy.
    if (from == to) {
        return AppendBytes(out, p, n);
    }
    if (IsIso2022Jp(from) || from == kIso2022Kr) {
        DataBuffer staged;
        const bool decoded = IsIso2022Jp(from) ? Japanese().Iso2022JpToShiftJis(p, n, staged)
                                               : Korean().Iso2022KrTo949(p, n, staged);
        const int via = IsIso2022Jp(from) ? kShiftJis : kKorean;
        // The staged bytes are converted even when the ISO-2022 decoding failed; the result is
        // then false.
        return ConvertPrepared(via, to, staged.GetData(), staged.GetSize(), out) && decoded;
    }
    if (to == kUtf16Be || to == kUtf7 || IsIso2022Jp(to) || to == kIso2022Kr || to == kUtf32Le ||
        to == kUtf32Be) {
        // Shift JIS to UTF-32BE, for example: 932 is first converted to UTF-8 in staged, then
        // Utf8ToUtf32 writes big-endian units.
        const int via = to == kUtf16Be || to == kUtf7        ? kUtf16Le
                        : (to == kUtf32Le || to == kUtf32Be) ? kUtf8
                        : IsIso2022Jp(to)                    ? kShiftJis
                                                             : kKorean;
        DataBuffer staged;
        // This can recurse once more: ISO-2022-KR to ISO-2022-JP is staged to 949 by the branch
        // above, then to Shift JIS here.
        const bool converted = ConvertPrepared(from, via, p, n, staged);
        const uint8_t* s = staged.GetData();
        const uint32_t size = staged.GetSize();
        bool encoded = true;
        if (size) {
            switch (to) {
                case kUtf16Be:
                    encoded = unicodeforms::SwapUtf16Bytes(s, size, out);
                    break;
                case kUtf7:
                    encoded = utf7::EncodeUtf16Le(s, size, out);
                    break;
                case kUtf32Le:
                case kUtf32Be:
                    encoded = unicodeforms::Utf8ToUtf32(s, size, to == kUtf32Be, out);
                    break;
                case kIso2022Kr:
                    encoded = Korean().Cp949ToIso2022Kr(s, size, out);
                    break;
                default:
                    encoded = Japanese().ShiftJisToIso2022Jp(s, size, out);
                    break;
            }
        }
        return converted && encoded;
    }
    return ConvertCore(from, to, p, n, out);
}

bool EncodingConvert::ConvertCore(int from, int to, const uint8_t* p, uint32_t n, DataBuffer& out) {
    // This runs before the byte-order checks, so they never read from empty input.
    if (n == 0) {
        return true;
    }
    // Byte-order marks.
    if ((from == kUtf16Le || from == kUtf16Be) && n >= 2) {
        if (p[0] == 0xFE && p[1] == 0xFF) {
            from = kUtf16Be;
            p += 2;
            n -= 2;
        } else if (p[0] == 0xFF && p[1] == 0xFE) {
            from = kUtf16Le;
            p += 2;
            n -= 2;
        }
    } else if (from == kUtf8 && n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        p += 3;
        n -= 3;
    }
    // Input that held only a mark converts to nothing and succeeds.
    if (n == 0) {
        return true;
    }
    // A mark can change the order so that the pair becomes equal; the bytes after the mark are
    // then copied.
    if (from == to) {
        return AppendBytes(out, p, n);
    }
    // Bring the other Unicode forms to UTF-16LE or UTF-8.
    DataBuffer staged;
    bool ok = true;
    // from is updated to the staged form so that the checks below see UTF-16LE or UTF-8.
    if (from == kUtf16Be || from == kUtf7 || from == kUtf32Le || from == kUtf32Be) {
        if (from == kUtf16Be) {
            ok = unicodeforms::SwapUtf16Bytes(p, n, staged);
            from = kUtf16Le;
        } else if (from == kUtf7) {
            ok = utf7::DecodeToUtf16Le(p, n, staged);
            from = kUtf16Le;
        } else {
            ok = unicodeforms::Utf32ToUtf8(p, n, from == kUtf32Be, staged);
            from = kUtf8;
        }
        p = staged.GetData();
        n = staged.GetSize();
        if (n == 0) {
            return ok;
        }
        // UTF-32LE to UTF-8, for example, ends here with the staged UTF-8 copied out.
        if (from == to) {
            return AppendBytes(out, p, n) && ok;
        }
    }
    Source source{};
    // An unknown source fails here. A failed staging is carried in ok instead, so its output is
    // still converted.
    if (!SourceOf(from, source)) {
        return false;
    }
    if (to == kUtf16Le) {
        // The pairs UTF-8 to UTF-16LE and UTF-16LE to UTF-8 have direct converters; other sources
        // go through Transcode into a sink for the target.
        if (source.kind == Source::Kind::Utf8) {
            return unicodeforms::Utf8ToUtf16Le(p, n, out) && ok;
        }
        return Transcode(source, p, n, unicodeforms::Utf16LeSink(out)) && ok;
    }
    if (to == kUtf8) {
        if (source.kind == Source::Kind::Utf16Le) {
            return unicodeforms::Utf16LeToUtf8(p, n, out) && ok;
        }
        // A single-byte table whose HasSurrogates is false decodes straight to UTF-8; otherwise
        // the generic UTF-8 sink is used.
        if (source.kind == Source::Kind::SingleByte && !source.singleByte->HasSurrogates()) {
            return tablecodec::DecodeSingleByteToUtf8(*source.singleByte, p, n, out) && ok;
        }
        return Transcode(source, p, n, unicodeforms::Utf8Sink(out)) && ok;
    }
    // Every other target needs its encoding table. Without one, this call appends nothing and
    // returns false.
    const HashConvert* encoding = CodePageTables::Encoding(to);
    if (!encoding) {
        return false;
    }
    return Transcode(source, p, n,
                     tablecodec::TableSink(*encoding, tablecodec::FoldsArabicDigits(to), out)) &&
           ok;
}

bool EncodingConvert::KeepsPlainAscii(int codePage) {
    // Asked on every conversion of a multi-form string; the answer for a code page never
    // changes once its tables exist, so the last code page found to keep ASCII is remembered.
    static std::atomic<int> lastKeeping{kUtf8};
    // Only positive answers are remembered, in a single slot that starts at UTF-8, so alternating
    // code pages are recomputed each time. Relaxed order is enough because the slot holds one int
    // and every value stored in it is a correct positive answer.
    if (codePage == lastKeeping.load(std::memory_order_relaxed)) {
        return true;
    }
    if (KeepsPlainAsciiByTables(codePage)) {
        lastKeeping.store(codePage, std::memory_order_relaxed);
        return true;
    }
    return false;
}

bool EncodingConvert::KeepsPlainAsciiByTables(int codePage) {
    if (codePage == kUtf8) {
        return true;
    }
    // The Unicode forms other than UTF-8, and the code pages converted through another one or
    // with a pass of their own, change ASCII or may.
    if (codePage == 0 || codePage == kUtf16Le || codePage == kUtf16Be || codePage == kUtf7 ||
        codePage == kUtf32Le || codePage == kUtf32Be || codePage == kMacArabic ||
        IsIso2022Jp(codePage) || codePage == kIso2022Kr) {
        return false;
    }
    // Both directions must keep ASCII: the encoding table first, then the single-byte or
    // multi-byte decoding table.
    const HashConvert* encoding = CodePageTables::Encoding(codePage);
    if (!encoding || !encoding->IsAsciiCompatible()) {
        return false;
    }
    if (!CodePageTables::IsMultiByte(codePage)) {
        const UnicodeLookup* decoding = CodePageTables::SingleByteDecoding(codePage);
        return decoding && decoding->IsAsciiCompatible();
    }
    const HashConvert* decoding = CodePageTables::MultiByteDecoding(codePage);
    if (!decoding || !decoding->IsAsciiCompatible()) {
        return false;
    }
    // Byte 0 is left out. A byte from 1 to 0x7F that begins a longer key would decode together
    // with the bytes after it, so a run of such bytes could not be passed on alone.
    for (unsigned byte = 1; byte < 0x80; ++byte) {
        if (decoding->StartsLongerKey(static_cast<uint8_t>(byte))) {
            return false;  // an ASCII byte that may begin a longer sequence
        }
    }
    return true;
}

bool EncodingConvert::ConvertByName(const char* fromName, int toCodePage, const void* bytes,
                                    uint32_t length, DataBuffer& out) {
    const int from = CodePageOfName(fromName);
    // A name that gives code page 0 fails here; passed on, 0 would make Convert copy the bytes
    // unchanged.
    return from != 0 && Convert(from, toCodePage, bytes, length, out);
}

bool EncodingConvert::ConvertToName(int fromCodePage, const char* toName, const void* bytes,
                                    uint32_t length, DataBuffer& out) {
    const int to = CodePageOfName(toName);
    return to != 0 && Convert(fromCodePage, to, bytes, length, out);
}

bool EncodingConvert::ConvertByNames(const char* fromName, const char* toName, const void* bytes,
                                     uint32_t length, DataBuffer& out) {
    const int from = CodePageOfName(fromName);
    const int to = CodePageOfName(toName);
    return from != 0 && to != 0 && Convert(from, to, bytes, length, out);
}

bool EncodingConvert::ConvertFromAnsi(int toCodePage, const void* bytes, uint32_t length,
                                      DataBuffer& out) {
    // The platform's ANSI code page is looked up on each call.
    return Convert(platform::AnsiCodePage(), toCodePage, bytes, length, out);
}

bool EncodingConvert::ConvertToAnsi(int fromCodePage, const void* bytes, uint32_t length,
                                    DataBuffer& out) {
    return Convert(fromCodePage, platform::AnsiCodePage(), bytes, length, out);
}
