#include "http/message/UrlCredentials.h"

#include <algorithm>
#include <string_view>

#include "core/AsciiText.h"
#include "core/LogBase.h"
#include "core/StringBuffer.h"
#include "http/message/UrlParse.h"

namespace {

constexpr std::string_view kHiddenPassword = "****";

bool IsHttps(const char* url) {
    return url && AsciiBeginsWithNoCase(url, "https:");
}

}  // namespace

void HideUrlPassword(const char* url, StringBuffer& shown) {
    const std::string_view text = url ? url : "";
    const size_t schemeEnd = text.find("://");
    const size_t authorityStart = schemeEnd == std::string_view::npos ? 0 : schemeEnd + 3;
    const size_t authorityEnd = std::min(text.find_first_of("/\\?#", authorityStart), text.size());
    const std::string_view authority = text.substr(authorityStart, authorityEnd - authorityStart);
    const size_t at = authority.rfind('@');
    const size_t colon = at == std::string_view::npos ? at : authority.substr(0, at).find(':');
    if (colon == std::string_view::npos || colon + 1 == at) {
        shown.SetString(url);
        return;
    }
    const size_t passwordStart = authorityStart + colon + 1;
    const size_t passwordEnd = authorityStart + at;
    shown.SetBytes(text.data(), static_cast<uint32_t>(passwordStart));
    shown.AppendN(kHiddenPassword.data(), static_cast<uint32_t>(kHiddenPassword.size()));
    shown.AppendN(text.data() + passwordEnd, static_cast<uint32_t>(text.size() - passwordEnd));
}

void LogUrl(LogBase& log, const char* tag, const char* url) {
    StringBuffer shown;
    HideUrlPassword(url, shown);
    log.AddData(tag, shown.GetString());
}

bool SameOrigin(const char* a, const char* b) {
    ParsedUrl first;
    ParsedUrl second;
    ParseUrl(a, first);
    ParseUrl(b, second);
    return first.host.EqualsNoCase(second.host.GetString()) && first.port == second.port &&
           IsHttps(a) == IsHttps(b);
}
