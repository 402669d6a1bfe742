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

UrlUserInfo FindUrlUserInfo(std::string_view url) {
    const size_t schemeEnd = url.find("://");
    const size_t authorityStart = schemeEnd == std::string_view::npos ? 0 : schemeEnd + 3;
    const size_t authorityEnd = std::min(url.find_first_of("/\\?#", authorityStart), url.size());
    const std::string_view authority = url.substr(authorityStart, authorityEnd - authorityStart);
    const size_t at = authority.rfind('@');
    if (at == std::string_view::npos) {
        return {};
    }
    const std::string_view userInfo = authority.substr(0, at);
    const size_t colon = userInfo.find(':');
    if (colon == std::string_view::npos) {
        return {userInfo, {}};
    }
    return {userInfo.substr(0, colon), userInfo.substr(colon + 1)};
}

void HideUrlPassword(const char* url, StringBuffer& shown) {
    const std::string_view text = url ? url : "";
    const std::string_view password = FindUrlUserInfo(text).password;
    if (password.empty()) {
        shown.SetString(url);
        return;
    }
    const size_t passwordStart = static_cast<size_t>(password.data() - text.data());
    const size_t passwordEnd = passwordStart + password.size();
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
