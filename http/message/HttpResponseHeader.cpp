/*
 * Parses the header part of a received response block into a status code, status text, status
 * line, content length and a MimeHeader of fields, and answers the client's questions from them.
 * ParseResponseHeader begins with Reset, so each parse replaces everything an earlier one stored.
 * The lookups go through fields_, and the two cookie collectors walk all fields in arrival order.
 */
#include "http/message/HttpResponseHeader.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <string_view>

#include "core/AsciiText.h"
#include "core/ExtPtrArray.h"
#include "core/LogBase.h"
#include "http/message/Cookie.h"
#include "http/message/CookieJar.h"
#include "http/message/MimeField.h"
#include "http/message/NumberText.h"

namespace {

// The header part of a received block: up to and including the first empty line.
std::string_view HeaderPart(std::string_view block) {
    // Keeping the four terminating bytes leaves the last field's CRLF in place; a block without an
    // empty line is taken whole.
    size_t end = block.find("\r\n\r\n");
    return end == std::string_view::npos ? block : block.substr(0, end + 4);
}

}  // namespace

HttpResponseHeader::~HttpResponseHeader() = default;

void HttpResponseHeader::Reset() {
    statusCode_ = 0;
    statusText_.Clear();
    statusLine_.Clear();
    contentLength_ = 0;
    hasContentLength_ = false;
    fields_.Clear();
}

void HttpResponseHeader::MarkHeaderless() {
    Reset();
    statusCode_ = 200;
}

void HttpResponseHeader::Copy(const HttpResponseHeader& other) {
    statusCode_ = other.statusCode_;
    contentLength_ = other.contentLength_;
    hasContentLength_ = other.hasContentLength_;
    statusText_.SetString(other.statusText_);
    statusLine_.SetString(other.statusLine_);
    fields_ = other.fields_;
}

void HttpResponseHeader::ParseResponseHeader(const char* block, uint32_t length) {
    Reset();
    if (!block) {
        return;
    }
    const std::string_view header = HeaderPart(std::string_view(block, length));
    const size_t statusLineEnd = std::min(header.find('\r'), header.size());
    // This is stored before the "HTTP" check, so a block that is not a response still keeps its
    // first line.
    statusLine_.SetBytes(header.data(), static_cast<uint32_t>(statusLineEnd));

    if (header.substr(0, 4) != "HTTP") {
        return;
    }
    // The code follows the first blank of the status line (never a blank of a later line).
    const size_t firstBlank = header.find(' ');
    // A blank that only a later line holds would put the code outside the status line, so such a
    // block keeps status 0.
    if (firstBlank >= statusLineEnd) {
        return;
    }
    int64_t code = 0;
    size_t codeEnd = 0;
    if (!ReadDecimal(header, firstBlank + 1, code, codeEnd)) {
        return;
    }
    // Out-of-range codes are pinned to the int range rather than wrapped, so "HTTP/1.1
    // 99999999999" stores the int maximum.
    statusCode_ = static_cast<int>(std::clamp<int64_t>(code, std::numeric_limits<int>::min(),
                                                       std::numeric_limits<int>::max()));

    // The reason phrase follows a blank on the status line; without a CR ending the status line
    // there is no field part to read.
    if (statusLineEnd == header.size()) {
        return;
    }
    const size_t reasonBlank = header.find(' ', codeEnd);
    if (reasonBlank < statusLineEnd) {
        // The copy starts at the blank itself and runs to the end of the status line; Trim then
        // drops the blank.
        statusText_.SetBytes(header.data() + reasonBlank,
                             static_cast<uint32_t>(statusLineEnd - reasonBlank));
        statusText_.Trim();
    }

    // The search runs on a lowercased copy of the same length, so its offsets index `header`
    // directly. Requiring CRLF before the name keeps matches at the start of a line. 17 is the
    // length of the searched text, so valueStart is the first byte after the colon.
    const size_t lengthField = AsciiLowerCopy(header).find("\r\ncontent-length:");
    if (lengthField != std::string_view::npos) {
        hasContentLength_ = true;
        const size_t valueStart = lengthField + 17;
        const size_t valueEnd = std::min(header.find('\r', valueStart), header.size());
        size_t ignored = 0;
        // Cutting the view at the line's CR keeps the number from being read into the next field.
        // The flag is set whether or not a number is found.
        ReadDecimal(header.substr(0, valueEnd), valueStart, contentLength_, ignored);
    }

    // Skips the CRLF after the status line, and any further blanks, to reach the first field name.
    const size_t fieldsStart =
        std::min(header.find_first_not_of(" \t\r\n", statusLineEnd), header.size());
    // Messages from field parsing are discarded.
    LogNull quiet;
    fields_.LoadFromText(header.data() + fieldsStart,
                         static_cast<uint32_t>(header.size() - fieldsStart), quiet);
}

bool HttpResponseHeader::FirstValueIs(const char* name, const char* token) const {
    StringBuffer value;
    // The whole value is compared, so "keep-alive, close" does not count as close.
    return fields_.GetField(name, value) && value.EqualsNoCase(token);
}

bool HttpResponseHeader::IsChunked() const {
    return FirstValueIs("Transfer-Encoding", "chunked");
}

bool HttpResponseHeader::IsGzipCoded() const {
    return FirstValueIs("content-encoding", "gzip");
}

bool HttpResponseHeader::ConnectionClose() const {
    return FirstValueIs("connection", "close");
}

bool HttpResponseHeader::GetCharset(StringBuffer& charset) const {
    return fields_.GetFieldAttribute("Content-Type", "charset", charset);
}

bool HttpResponseHeader::GetMediaType(StringBuffer& mediaType) const {
    if (!fields_.GetField("content-type", mediaType)) {
        return false;
    }
    mediaType.ChopAtFirstChar(';');
    mediaType.Trim();
    return true;
}

bool HttpResponseHeader::GetLocation(StringBuffer& location) const {
    return fields_.GetField("Location", location);
}

bool HttpResponseHeader::OffersAuthScheme(const char* scheme) const {
    return fields_.FieldEquals("WWW-Authenticate", scheme);
}

bool HttpResponseHeader::ProxyOffersNtlm() const {
    return fields_.FieldMatches("Proxy-Authenticate", "NTLM");
}

void HttpResponseHeader::CollectCookieValues(ExtPtrArray& values) const {
    for (uint32_t i = 0; i < fields_.Count(); ++i) {
        const MimeField* field = fields_.FieldAt(i);
        if (!field->NameIs("Set-Cookie") && !field->NameIs("Set-Cookie2")) {
            continue;
        }
        StringBuffer* copy = new (std::nothrow) StringBuffer(field->Value());
        // On a failed allocation or append, the copy that was not taken is deleted and collection
        // stops; values already appended stay in the array.
        if (!copy || !values.Append(copy)) {
            delete copy;
            return;
        }
    }
}

void HttpResponseHeader::CollectCookies(const char* defaultDomain, CookieJar& cookies) const {
    for (uint32_t i = 0; i < fields_.Count(); ++i) {
        const MimeField* field = fields_.FieldAt(i);
        const bool version0 = field->NameIs("Set-Cookie");
        if (!version0 && !field->NameIs("Set-Cookie2")) {
            continue;
        }
        auto* cookie = new (std::nothrow) Cookie();
        // Collection stops at the first failed allocation or append; cookies appended before that
        // stay in the jar.
        if (!cookie) {
            return;
        }
        cookie->ParseSetCookie(field->Value().GetString(), version0 ? 0 : 1);
        if (cookie->Domain().IsEmpty()) {
            cookie->SetDomain(defaultDomain);
        }
        if (!cookies.Append(cookie)) {
            return;
        }
    }
}
