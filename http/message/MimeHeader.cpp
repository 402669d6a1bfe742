/*
 * Keeps a header's fields as MimeField objects owned by an ExtPtrArray and answers name lookups
 * over them. LoadFromText clears the header, cuts the block at its empty line and has MimeCharset
 * detect one code page for the whole block. It then splits the block into lines, joins folded
 * lines into one collected text, and hands each finished text to CompleteField. CompleteField
 * converts the text, cuts it into name and value, decodes encoded words and appends the field.
 * Lookups scan the fields in order, comparing names without regard to letter case.
 */
#include "http/message/MimeHeader.h"

#include <new>
#include <string_view>

#include "core/AsciiText.h"
#include "core/LogBase.h"
#include "core/StringBuffer.h"
#include "http/message/MimeCharset.h"
#include "http/message/MimeField.h"

namespace {

bool IsBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}

// Where the field text ends: before the first empty line, in the three forms a header block may
// end with.
size_t FieldTextLength(std::string_view text) {
    // The forms are checked in this order, not by position, so a "\r\n\r\n" later in the text wins
    // over an earlier "\n\r\n".
    for (const char* terminator : {"\r\n\r\n", "\n\r\n", "\r\n\r"}) {
        size_t at = text.find(terminator);
        if (at != std::string_view::npos) {
            return at;
        }
    }
    return text.size();
}

// Glob match ignoring letter case, where "*" stands for any run of characters. Linear in the
// value for each star position it returns to, so hostile patterns cannot make it explode.
bool MatchesWildcardNoCase(std::string_view value, std::string_view pattern) {
    // starAt and resumeAt record the last "*" and the value offset it was tried from; on a
    // mismatch the star takes one more character and matching restarts after it.
    size_t v = 0;
    size_t p = 0;
    size_t starAt = std::string_view::npos;
    size_t resumeAt = 0;
    while (v < value.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = v;
        } else if (p < pattern.size() && AsciiLower(pattern[p]) == AsciiLower(value[v])) {
            ++p;
            ++v;
        } else if (starAt != std::string_view::npos) {
            p = starAt + 1;
            v = ++resumeAt;
        } else {
            return false;
        }
    }
    // Once the value is used up, only stars may remain in the pattern, so "NTLM*" matches both
    // "NTLM" and "NTLM abc", but "NTLM" does not match "NTLM abc".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

std::string_view ViewOf(const StringBuffer& text) {
    return {text.GetString(), text.GetSize()};
}

}  // namespace

MimeHeader::MimeHeader() {
    // The array owns its items, so deleting or clearing it deletes the MimeFields.
    fields_.SetOwnsItems(true);
}

MimeHeader::~MimeHeader() = default;

MimeHeader::MimeHeader(const MimeHeader& other) : QuorvelObject(other) {
    // fields_ starts default-constructed in this copy, so ownership has to be set before any field
    // is added.
    fields_.SetOwnsItems(true);
    CopyFrom(other);
}

MimeHeader& MimeHeader::operator=(const MimeHeader& other) {
    if (this != &other) {
        // Clear also resets codePage_, which CopyFrom then overwrites.
        Clear();
        CopyFrom(other);
    }
    return *this;
}

void MimeHeader::CopyFrom(const MimeHeader& other) {
    codePage_ = other.codePage_;
    for (uint32_t i = 0; i < other.Count(); ++i) {
        const MimeField* field = other.FieldAt(i);
        // A field that fails to copy is skipped, since AddField's result is not checked.
        AddField(field->Name(), field->Value());
    }
}

void MimeHeader::Clear() {
    fields_.DeleteAll();
    codePage_ = 0;
}

const MimeField* MimeHeader::FieldAt(uint32_t index) const {
    return fields_.ItemAs<MimeField>(index);
}

// Takes ownership of `field`: on failure it is deleted here, so a caller must not delete it
// afterwards.
bool MimeHeader::Append(MimeField* field, LogBase* log) {
    if (!fields_.Append(field)) {
        delete field;
        if (log) {
            log->AddError("Out-of-memory for MimeField");
        }
        return false;
    }
    return true;
}

bool MimeHeader::AddField(const char* name, const char* value) {
    StringBuffer nameText;
    StringBuffer valueText;
    return nameText.SetString(name) && valueText.SetString(value) && AddField(nameText, valueText);
}

bool MimeHeader::AddField(const StringBuffer& name, const StringBuffer& value) {
    // nothrow new gives null on exhaustion instead of throwing, which fits the false-on-failure
    // contract.
    MimeField* field = new (std::nothrow) MimeField();
    if (!field || !field->Set(name, value)) {
        delete field;
        return false;
    }
    return Append(field, nullptr);
}

void MimeHeader::RemoveFields(const char* name) {
    // Walks backwards so that removing index i does not shift fields still to be visited; RemoveAt
    // hands the pointer back for deletion.
    for (uint32_t i = fields_.Count(); i-- > 0;) {
        if (FieldAt(i)->NameIs(name)) {
            delete fields_.RemoveAt(i);
        }
    }
}

void MimeHeader::LoadFromText(const char* text, uint32_t length, LogBase& log) {
    // Cleared first, so a null text leaves the header empty and a failure leaves only the fields
    // parsed so far.
    Clear();
    if (!text) {
        return;
    }
    std::string_view all(text, length);
    StringBuffer fieldBytes;
    if (!fieldBytes.SetBytes(all.data(), static_cast<uint32_t>(FieldTextLength(all)))) {
        log.AddError("Out of memory allocating MimeField.");
        return;
    }
    // The code page is decided once for the whole block; for ISO-2022-JP this call also rewrites
    // fieldBytes into UTF-8, which is why the view is taken after it.
    codePage_ = DetectFieldTextCodePage(fieldBytes);
    const std::string_view fieldText = ViewOf(fieldBytes);

    StringBuffer collected;
    bool collecting = false;
    size_t lineStart = 0;
    while (lineStart < fieldText.size()) {
        // Only CR LF splits lines; a lone LF stays inside the line.
        size_t lineEnd = fieldText.find("\r\n", lineStart);
        if (lineEnd == std::string_view::npos) {
            lineEnd = fieldText.size();
        }
        std::string_view line = fieldText.substr(lineStart, lineEnd - lineStart);
        // After the last line this steps past the size, which ends the loop.
        lineStart = lineEnd + 2;
        if (line.empty() || line.substr(0, 5) == "From ") {
            continue;
        }
        if (IsBlankOrTab(line.front())) {
            // A folded line: its blanks stay, except before an encoded word.
            size_t firstText = line.find_first_not_of(" \t");
            // Example: "Subject: =?utf-8?Q?a?=" folded with " =?utf-8?Q?b?=" collects "Subject:
            // =?utf-8?Q?a?==?utf-8?Q?b?=", so the two words decode to "ab" with no blank.
            if (firstText != std::string_view::npos && line.substr(firstText, 2) == "=?") {
                line.remove_prefix(firstText);
            }
            // A folded line with no field before it starts a collected text of its own, which
            // CompleteField drops unless it holds a colon.
            if (!collected.AppendN(line.data(), static_cast<uint32_t>(line.size()))) {
                log.AddError("Out of memory allocating MimeField.");
                return;
            }
            collecting = true;
            continue;
        }
        // A new field line finishes the one being collected; an allocation failure there stops the
        // whole parse.
        if (collecting && !CompleteField(collected, log)) {
            return;
        }
        if (!collected.SetBytes(line.data(), static_cast<uint32_t>(line.size()))) {
            log.AddError("Out of memory allocating MimeField.");
            return;
        }
        collecting = true;
    }
    // The last field has no later line to finish it; any failure is already logged, so the result
    // is not needed.
    if (collecting) {
        CompleteField(collected, log);
    }
}

bool MimeHeader::CompleteField(StringBuffer& text, LogBase& log) {
    // Each field is converted with the block's code page; fields of plain ASCII are left as they
    // are.
    ConvertFieldToUtf8(text, codePage_);
    std::string_view whole = ViewOf(text);
    // The first colon splits, so "Host: example.com:8080" gives the value "example.com:8080" after
    // trimming.
    size_t colon = whole.find(':');
    if (colon == std::string_view::npos) {
        return true;  // not a field: dropped
    }
    StringBuffer name;
    StringBuffer value;
    bool copied =
        name.SetBytes(whole.data(), static_cast<uint32_t>(colon)) &&
        value.SetBytes(whole.data() + colon + 1, static_cast<uint32_t>(whole.size() - colon - 1));
    name.Trim();
    // Example: "Content Type" becomes "Content-Type".
    name.ReplaceAnyOf(" <>\"'", '-');
    value.Trim();
    // Encoded words are decoded only when a Q or B marker appears; other values are kept byte for
    // byte.
    if (value.ContainsNoCase("?Q?") || value.ContainsNoCase("?B?")) {
        DecodeEncodedWords(value);
        value.ReplaceAll("\r\n\t", "");
        value.ReplaceAll("\r\n ", "");
        value.Trim();
    }

    // A failed copy of name or value is handled like a failed allocation: logged, and the parse
    // stops.
    MimeField* field = copied ? new (std::nothrow) MimeField() : nullptr;
    if (!field || !field->Set(name, value)) {
        delete field;
        log.AddError("Out of memory allocating MimeField.");
        return false;
    }
    // Earlier Content-Type fields are removed before the append, so the last one parsed is the one
    // kept.
    if (field->NameIs("Content-Type")) {
        RemoveFields("Content-Type");
    }
    return Append(field, &log);
}

const MimeField* MimeHeader::FirstNamed(const char* name) const {
    for (uint32_t i = 0; i < fields_.Count(); ++i) {
        if (FieldAt(i)->NameIs(name)) {
            return FieldAt(i);
        }
    }
    return nullptr;
}

bool MimeHeader::HasField(const char* name) const {
    return FirstNamed(name) != nullptr;
}

bool MimeHeader::GetField(const char* name, StringBuffer& value) const {
    // Cleared first, so `value` is empty whenever the field is missing.
    value.Clear();
    const MimeField* field = FirstNamed(name);
    return field && value.SetString(field->Value());
}

bool MimeHeader::GetFieldAttribute(const char* fieldName, const char* attribute,
                                   StringBuffer& value) const {
    value.Clear();
    const MimeField* field = FirstNamed(fieldName);
    // The whole-value check skips splitting values that cannot hold the attribute; a null
    // attribute returns false.
    if (!field || !attribute || !field->Value().ContainsNoCase(attribute)) {
        return false;
    }
    std::string_view rest = ViewOf(field->Value());
    while (!rest.empty()) {
        size_t end = rest.find(';');
        std::string_view part = rest.substr(0, end);
        // After the last ";" the rest becomes empty, which ends the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);

        size_t equals = part.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        StringBuffer key(part.data(), static_cast<uint32_t>(equals));
        key.Trim();
        if (!key.EqualsNoCase(attribute)) {
            continue;
        }
        // Example: for "text/xml; charset=\"UTF-8\"", the part " charset=\"UTF-8\"" has the key
        // "charset"; the text loses its blanks and opening quote, then its closing quote after
        // trimming, giving "UTF-8".
        std::string_view text = part.substr(equals + 1);
        size_t start = text.find_first_not_of(' ');
        text = start == std::string_view::npos ? std::string_view() : text.substr(start);
        if (!text.empty() && text.front() == '"') {
            text.remove_prefix(1);
        }
        value.SetBytes(text.data(), static_cast<uint32_t>(text.size()));
        value.Trim();
        if (value.LastChar() == '"') {
            value.Shorten(1);
        }
        return true;
    }
    return false;
}

bool MimeHeader::FieldEquals(const char* name, const char* token) const {
    // Unlike GetField, every field of that name is checked, not just the first.
    for (uint32_t i = 0; i < fields_.Count(); ++i) {
        const MimeField* field = FieldAt(i);
        if (field->NameIs(name) && field->Value().EqualsNoCase(token)) {
            return true;
        }
    }
    return false;
}

bool MimeHeader::FieldMatches(const char* name, const char* pattern) const {
    // A null pattern acts as an empty one, which matches only an empty value.
    std::string_view patternText(pattern ? pattern : "");
    for (uint32_t i = 0; i < fields_.Count(); ++i) {
        const MimeField* field = FieldAt(i);
        if (field->NameIs(name) && MatchesWildcardNoCase(ViewOf(field->Value()), patternText)) {
            return true;
        }
    }
    return false;
}

void MimeHeader::CollectValues(const char* name, ExtPtrArray& values) const {
    for (uint32_t i = 0; i < fields_.Count(); ++i) {
        const MimeField* field = FieldAt(i);
        if (!field->NameIs(name)) {
            continue;
        }
        StringBuffer* copy = new (std::nothrow) StringBuffer(field->Value());
        // Stops at the first allocation failure; copies appended before it stay in `values`.
        if (!copy || !values.Append(copy)) {
            delete copy;
            return;
        }
    }
}
