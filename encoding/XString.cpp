/*
 * Keeps one value in up to three forms (ANSI code page bytes, UTF-8, UTF-16LE), each with a
 * validity flag, and converts between them only when a form is read. Each setter, append or edit
 * first makes sure the form it works on is current, changes it, then calls MakeOnlyValid so that
 * form is the only valid one. The getters call the Ensure functions, which convert from a valid
 * form through EncodingConvert; when no form is valid, the string is cleared. ansiState_ records
 * whether the ANSI form lost characters, and the UTF-16 form always ends in a two-byte terminator
 * once it has storage.
 */
#include "encoding/XString.h"

#include <cstring>

#include "core/SecureWipe.h"
#include "encoding/AsciiRuns.h"
#include "encoding/EncodingConvert.h"
#include "encoding/UnicodeForms.h"
#include "platform/SystemInfo.h"

namespace {

// Code page numbers that EncodingConvert takes for UTF-16LE and UTF-8.
constexpr int kUtf16Le = 1200;
constexpr int kUtf8 = 65001;
// The empty, terminated text that Utf16Text returns while the UTF-16 form has fewer than 2 bytes.
const char16_t kEmptyUtf16[1] = {0};

// Skips a leading UTF-8 byte-order mark.
const char* WithoutMark(const char* text) {
    // A null text passes through unchanged; strncmp stops at a zero byte, so a text shorter than
    // the mark is not read past its end.
    return (text && std::strncmp(text, "\xEF\xBB\xBF", 3) == 0) ? text + 3 : text;
}

void SkipMark(const char*& bytes, uint32_t& count) {
    // The count check keeps memcmp within the given bytes; a count of exactly 3 holding the mark
    // becomes 0, which the callers then treat as empty.
    if (bytes && count >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) {
        bytes += 3;
        count -= 3;
    }
}

// The text must not be null: units are counted up to, not including, the first zero unit.
uint32_t Utf16Length(const char16_t* text) {
    uint32_t length = 0;
    while (text[length]) {
        ++length;
    }
    return length;
}

// Simple case folding for the comparison that ignores case: ASCII, Latin-1, Latin Extended-A,
// basic Greek and Cyrillic capitals become small letters.
char16_t FoldCase(char16_t u) {
    // Examples: 'A' (0x41) becomes 'a' (0x61); 0xC0 becomes 0xE0, but 0xD7 is left out of the
    // +0x20 range; 0x401 becomes 0x451 by +0x50.
    if (u < 0x80) {
        return (u >= 'A' && u <= 'Z') ? static_cast<char16_t>(u + 0x20) : u;
    }
    if ((u >= 0xC0 && u <= 0xDE && u != 0xD7) || (u >= 0x391 && u <= 0x3AB && u != 0x3A2) ||
        (u >= 0x410 && u <= 0x42F)) {
        return static_cast<char16_t>(u + 0x20);
    }
    if (u >= 0x400 && u <= 0x40F) {
        return static_cast<char16_t>(u + 0x50);
    }
    const bool pairedEvenOdd = (u >= 0x100 && u <= 0x137) || (u >= 0x14A && u <= 0x177);
    const bool pairedOddEven = (u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E);
    // In the even-odd ranges an even capital pairs with the next odd unit (0x100 becomes 0x101);
    // in the odd-even ranges an odd capital does (0x139 becomes 0x13A).
    if ((pairedEvenOdd && u % 2 == 0) || (pairedOddEven && u % 2 == 1)) {
        return static_cast<char16_t>(u + 1);
    }
    return u == 0x178 ? char16_t{0xFF} : u;
}

// Plain ASCII (bytes 0x01 to 0x7F) only: such a text is the same in UTF-8 and in any code page
// that keeps ASCII as it is.
bool IsPlainAscii(const StringBuffer& text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.GetString());
    // The whole text is plain only when the plain prefix covers every byte that GetSize reports.
    return asciiruns::PlainPrefix(bytes, text.GetSize()) == text.GetSize();
}

// Counts the UTF-16 units that UTF-8 bytes decode to.
struct CountingSink {
    uint32_t units = 0;
    void Put(char16_t) { ++units; }
    // Each ASCII byte decodes to exactly one UTF-16 unit, so a run adds its byte count.
    void PutAscii(const uint8_t*, size_t count) { units += static_cast<uint32_t>(count); }
    bool Finish() { return true; }
};

}  // namespace

// A new string's UTF-16 form is empty without storage of its own (its terminator is made when
// the form first gets storage): most strings never need that form, and the buffer's first
// growth would reserve 20000 bytes for the 2-byte terminator alone.
XString::XString() = default;

// The base part is copied by QuorvelObject's copy constructor; CopyFrom then copies the forms and
// their flags.
XString::XString(const XString& other) : QuorvelObject(other) {
    CopyFrom(other);
}

XString& XString::operator=(const XString& other) {
    if (this != &other) {
        CopyFrom(other);
    }
    return *this;
}

XString::~XString() = default;

// --- state

void XString::MakeOnlyValid(Form form) {
    // An ANSI authority is exact by definition, so its state is 1; any other form leaves it 0 (not
    // known) until EnsureAnsi converts.
    ansiValid_ = form == Form::Ansi;
    utf8Valid_ = form == Form::Utf8;
    utf16Valid_ = form == Form::Utf16;
    ansiState_ = form == Form::Ansi ? 1 : 0;
}

void XString::TerminateUtf16() {
    utf16_.Append("\0\0", 2);
}

uint32_t XString::Utf16Units() const {
    // The size includes the 2-byte terminator: 8 bytes give (8 - 2) / 2 = 3 units, and fewer than
    // 2 bytes give 0.
    return utf16_.GetSize() >= 2 ? (utf16_.GetSize() - 2) / 2 : 0;
}

void XString::Clear() {
    ansi_.Clear();
    utf8_.Clear();
    utf16_.Clear();
    // The terminator is put back only where storage already exists, so the form stays terminated
    // without a new string being given storage.
    if (utf16_.GetCapacity() != 0) {
        TerminateUtf16();
    }
    // An empty value is the same in every form, so all three are valid.
    ansiValid_ = utf8Valid_ = utf16Valid_ = true;
    ansiState_ = 0;
}

void XString::SecureClear() {
    // The bytes of the ANSI and UTF-8 forms are wiped in place before Clear empties them; the
    // UTF-16 buffer wipes itself.
    for (StringBuffer* text : {&ansi_, &utf8_}) {
        if (char* bytes = text->MutableText()) {
            SecureWipe(bytes, text->GetSize());
        }
    }
    utf16_.SecureClear();
    Clear();
}

void XString::CopyFrom(const XString& other) {
    // The flags are copied along with every form, stale ones included; only the forms flagged as
    // valid are ever read.
    ansiState_ = other.ansiState_;
    utf16Valid_ = other.utf16Valid_;
    ansiValid_ = other.ansiValid_;
    utf8Valid_ = other.utf8Valid_;
    utf16_ = other.utf16_;
    ansi_.SetString(other.ansi_);
    utf8_.SetString(other.utf8_);
}

// --- conversions on demand

void XString::EnsureUtf16() {
    if (utf16Valid_) {
        return;
    }
    utf16_.Clear();
    EncodingConvert convert;
    // UTF-8 is the preferred source, since a valid ANSI form may be lossy.
    if (utf8Valid_) {
        convert.Convert(kUtf8, kUtf16Le, utf8_.GetString(), utf8_.GetSize(), utf16_);
    } else if (ansiValid_) {
        convert.Convert(platform::AnsiCodePage(), kUtf16Le, ansi_.GetString(), ansi_.GetSize(),
                        utf16_);
    } else {
        // No form is valid: Clear leaves an empty value in which every form is valid.
        Clear();
        return;
    }
    TerminateUtf16();
    utf16Valid_ = true;
}

void XString::EnsureAnsi() {
    if (ansiValid_) {
        return;
    }
    if (!utf8Valid_ && !utf16Valid_) {
        Clear();
        return;
    }
    // Plain ASCII is the same in UTF-8 and in such a code page, so a copy gives what a conversion
    // would, with no loss.
    if (utf8Valid_ && IsPlainAscii(utf8_) &&
        EncodingConvert::KeepsPlainAscii(platform::AnsiCodePage())) {
        ansi_.SetString(utf8_);  // what the conversion gives, without loss
        ansiValid_ = true;
        ansiState_ = 1;
        return;
    }
    DataBuffer converted;
    // Capacity guess: the UTF-8 size plus one, or the UTF-16 size in bytes.
    converted.EnsureCapacity(utf8Valid_ ? utf8_.GetSize() + 1 : utf16_.GetSize());
    EncodingConvert convert;
    bool exact = true;
    if (utf8Valid_) {
        exact = convert.Convert(kUtf8, platform::AnsiCodePage(), utf8_.GetString(), utf8_.GetSize(),
                                converted);
    } else if (Utf16Units() > 0) {
        exact = convert.Convert(kUtf16Le, platform::AnsiCodePage(), utf16_.GetData(),
                                Utf16Units() * 2, converted);
    }
    ansi_.Clear();
    ansi_.Append(converted);
    ansiValid_ = true;
    // Convert's result decides the state: 1 when exact, 2 when characters were dropped.
    ansiState_ = exact ? 1 : 2;
}

void XString::EnsureUtf8() {
    if (utf8Valid_) {
        return;
    }
    DataBuffer converted;
    EncodingConvert convert;
    // A lossy ANSI form does not hold the whole value: the UTF-16 form does.
    if (ansiValid_ && (ansiState_ != 2 || !utf16Valid_) && IsPlainAscii(ansi_) &&
        EncodingConvert::KeepsPlainAscii(platform::AnsiCodePage())) {
        utf8_.SetString(ansi_);  // what the conversion gives
        utf8Valid_ = true;
        return;
    }
    if (ansiValid_ && (ansiState_ != 2 || !utf16Valid_)) {
        // Room for some growth: 160 ANSI bytes reserve 160 + 10 + 4 = 174.
        converted.EnsureCapacity(ansi_.GetSize() + ansi_.GetSize() / 16 + 4);
        convert.Convert(platform::AnsiCodePage(), kUtf8, ansi_.GetString(), ansi_.GetSize(),
                        converted);
    } else if (utf16Valid_) {
        // An empty UTF-16 form gives an empty UTF-8 form.
        if (Utf16Units() > 0) {
            convert.Convert(kUtf16Le, kUtf8, utf16_.GetData(), Utf16Units() * 2, converted);
        }
    } else {
        Clear();
        return;
    }
    utf8_.Clear();
    utf8_.Append(converted);
    utf8Valid_ = true;
}

char16_t XString::AnsiByteAsUnit(char c) {
    DataBuffer unit;
    EncodingConvert().Convert(platform::AnsiCodePage(), kUtf16Le, &c, 1, unit);
    // Any result other than exactly one unit gives 0, which the editing callers take as a byte
    // with no matching character.
    return unit.GetSize() == 2 ? static_cast<char16_t>(unit.GetData()[0] | unit.GetData()[1] << 8)
                               : char16_t{0};
}

// --- setting

void XString::SetFromAnsi(const char* text) {
    // A null or empty text clears the string.
    if (!text || !*text) {
        Clear();
        return;
    }
    ansi_.SetString(text);
    MakeOnlyValid(Form::Ansi);
}

// The counted form drops the one leading byte-order mark.
void XString::SetFromUtf8(const char* text) {
    SetFromUtf8N(text, text ? static_cast<uint32_t>(std::strlen(text)) : 0);
}

void XString::SetFromUtf8N(const char* bytes, uint32_t count) {
    // The mark is skipped before the emptiness check, so a text that is only a mark clears the
    // string.
    SkipMark(bytes, count);
    if (!bytes || count == 0) {
        Clear();
        return;
    }
    utf8_.SetBytes(bytes, count);
    MakeOnlyValid(Form::Utf8);
}

void XString::TakeUtf8(StringBuffer& text) {
    if (text.GetSize() >= 3 && std::memcmp(text.GetString(), "\xEF\xBB\xBF", 3) == 0) {
        text.RemoveRange(0, 3);
    }
    if (text.IsEmpty()) {
        Clear();
        return;
    }
    // The swap hands the caller's storage to the UTF-8 form; the caller's buffer, now holding the
    // old UTF-8 storage, is then emptied.
    utf8_.Swap(text);
    text.Clear();
    MakeOnlyValid(Form::Utf8);
}

void XString::SetFromUtf16(const char16_t* text) {
    SetFromUtf16N(text, text ? Utf16Length(text) : 0);
}

void XString::SetFromUtf16N(const char16_t* units, uint32_t count) {
    if (!units || count == 0) {
        Clear();
        return;
    }
    utf16_.Clear();
    // count units are count * 2 bytes; the terminator follows.
    utf16_.Append(units, count * 2);
    TerminateUtf16();
    MakeOnlyValid(Form::Utf16);
}

void XString::SetFromEither(const char* text, bool utf8) {
    if (utf8) {
        SetFromUtf8(text);
    } else {
        SetFromAnsi(text);
    }
}

// --- reading

const char* XString::GetAnsi() {
    EnsureAnsi();
    return ansi_.GetString();
}

const char* XString::GetUtf8() {
    EnsureUtf8();
    return utf8_.GetString();
}

const char16_t* XString::GetUtf16() {
    EnsureUtf16();
    return Utf16Text();
}

const char16_t* XString::Utf16Text() const {
    // Fewer than 2 bytes: the empty form, which may have no storage (or no terminator) yet.
    return utf16_.GetSize() >= 2 ? reinterpret_cast<const char16_t*>(utf16_.GetData())
                                 : kEmptyUtf16;
}

uint32_t XString::GetLength() {
    // This counts bytes, not characters, so a multibyte code page may give more than the number of
    // characters.
    if (ansiValid_) {
        return ansi_.GetSize();
    }
    EnsureUtf16();
    return Utf16Units();
}

uint32_t XString::GetSizeUtf8() {
    EnsureUtf8();
    return utf8_.GetSize();
}

uint32_t XString::GetSizeAnsi() {
    EnsureAnsi();
    return ansi_.GetSize();
}

uint32_t XString::GetSizeUtf16() {
    EnsureUtf16();
    return Utf16Units() * 2;
}

bool XString::IsAnsiExact() {
    if (ansiState_ == 0) {
        // State 0 with another form valid: marking the ANSI form invalid forces a conversion,
        // which records the state.
        if (utf8Valid_ || utf16Valid_) {
            ansiValid_ = false;  // the state is learnt by converting from the other form
            EnsureAnsi();
        } else {
            ansiState_ = 1;  // the ANSI form is the authority
        }
    }
    return ansiState_ == 1;
}

bool XString::GetConverted(int codePage, DataBuffer& out) {
    EncodingConvert convert;
    // The source is the first valid form in the order UTF-8, UTF-16, ANSI; the return value is
    // Convert's.
    if (utf8Valid_) {
        return convert.Convert(kUtf8, codePage, utf8_.GetString(), utf8_.GetSize(), out);
    }
    if (utf16Valid_) {
        return convert.Convert(kUtf16Le, codePage, utf16_.GetData(), Utf16Units() * 2, out);
    }
    return convert.Convert(platform::AnsiCodePage(), codePage, ansi_.GetString(), ansi_.GetSize(),
                           out);
}

// --- appending

void XString::AppendAnsi(const char* text) {
    EnsureAnsi();
    // With state 0 or 1 the ANSI form holds the whole value, so appending to it loses nothing.
    if (ansiState_ != 2) {
        ansi_.Append(text);
        MakeOnlyValid(Form::Ansi);
        return;
    }
    // The ANSI form lost characters: append to the UTF-8 form instead, so that none is lost.
    XString appended;
    // The text goes through a temporary XString to reach UTF-8.
    appended.SetFromAnsi(text);
    AppendUtf8N(appended.GetUtf8(), appended.GetSizeUtf8());
}

// The counted form drops the one leading byte-order mark.
void XString::AppendUtf8(const char* text) {
    AppendUtf8N(text, text ? static_cast<uint32_t>(std::strlen(text)) : 0);
}

void XString::AppendUtf8N(const char* bytes, uint32_t count) {
    SkipMark(bytes, count);
    // The UTF-8 form must hold the whole current value before the bytes are added to it.
    EnsureUtf8();
    if (bytes && count) {
        utf8_.AppendN(bytes, count);
    }
    MakeOnlyValid(Form::Utf8);
}

void XString::AppendUtf16(const char16_t* text) {
    EnsureUtf16();
    // Drops the terminator so that the new units follow the last unit directly; a new terminator
    // is added after them.
    utf16_.Shorten(2);
    if (text) {
        utf16_.Append(text, Utf16Length(text) * 2);
    }
    TerminateUtf16();
    MakeOnlyValid(Form::Utf16);
}

void XString::AppendX(const XString& other) {
    if (other.utf8Valid_) {
        AppendUtf8N(other.utf8_.GetString(), other.utf8_.GetSize());
    } else if (other.utf16Valid_) {
        AppendUtf16(other.Utf16Text());
    } else {
        AppendAnsi(other.ansi_.GetString());
    }
}

// --- comparing and searching

bool XString::EqualsUtf8(const char* text) {
    EnsureUtf8();
    // A null argument compares as the empty text.
    return utf8_.Equals(WithoutMark(text) ? WithoutMark(text) : "");
}

bool XString::EqualsUtf8NoCase(const char* text) {
    XString other;
    other.SetFromUtf8(text);
    const char16_t* a = GetUtf16();
    const char16_t* b = other.GetUtf16();
    // The loop stops at the first terminator of either text; they are equal only if both end
    // together. For example, 0xC4 and 0xE4 fold to the same unit.
    for (; *a && *b; ++a, ++b) {
        if (FoldCase(*a) != FoldCase(*b)) {
            return false;
        }
    }
    return *a == *b;
}

bool XString::BeginsWithUtf8(const char* text) {
    EnsureUtf8();
    return utf8_.BeginsWith(WithoutMark(text));
}

int XString::IndexOfUtf8(const char* text) {
    EnsureUtf8();
    text = WithoutMark(text);
    // IndexOf gives a byte offset; the bytes before it are then decoded to count units. In
    // "\xC3\xA9x", "x" is at byte 2, which is 1 unit.
    const int64_t position = utf8_.IndexOf(text ? text : "");
    if (position < 0) {
        return -1;
    }
    CountingSink counter;
    unicodeforms::DecodeUtf8(reinterpret_cast<const uint8_t*>(utf8_.GetString()),
                             static_cast<size_t>(position), counter);
    return static_cast<int>(counter.units);
}

bool XString::IsEmpty() const {
    // Only the authority form is read, so no conversion is made and the function can stay const.
    if (utf8Valid_) {
        return utf8_.IsEmpty();
    }
    if (utf16Valid_) {
        return Utf16Units() == 0;
    }
    return ansi_.IsEmpty();
}

// --- editing

void XString::Trim() {
    EnsureUtf8();
    utf8_.Trim();
    MakeOnlyValid(Form::Utf8);
}

void XString::ReplaceChar(char from, char to) {
    // The bytes are mapped to units through the ANSI code page before the UTF-16 form is made
    // current.
    const char16_t fromUnit = AnsiByteAsUnit(from);
    const char16_t toUnit = AnsiByteAsUnit(to);
    EnsureUtf16();
    // A byte with no single matching unit replaces nothing, but the UTF-16 form still becomes the
    // authority.
    if (fromUnit) {
        utf16_.ReplaceUtf16Unit(fromUnit, toUnit);  // never the terminator: fromUnit is not 0
    }
    MakeOnlyValid(Form::Utf16);
}

void XString::ChopAtFirstChar(char c) {
    const char16_t unit = AnsiByteAsUnit(c);
    EnsureUtf16();
    if (unit) {
        // The form is cut at the first occurrence of the unit; a unit of 0 leaves the form as it
        // is.
        utf16_.TruncateUtf16AtUnit(unit);
    }
    MakeOnlyValid(Form::Utf16);
}

void XString::PrependUtf8(const char* text) {
    text = WithoutMark(text);
    EnsureUtf8();
    if (text && *text) {
        // The prefix is joined with the current UTF-8 value in a new buffer, which then replaces
        // the UTF-8 form.
        StringBuffer joined(text);
        joined.Append(utf8_);
        utf8_.SetString(joined);
    }
    MakeOnlyValid(Form::Utf8);
}
