#include "app/LogRedaction.h"

#include <string_view>
#include <vector>

#include "core/StringBuffer.h"
#include "encoding/Base64.h"

namespace {

constexpr std::string_view kMask = "****";

struct UserInfo {
    std::string login;
    std::string password;
};

// "user:password" from the URL's authority ("scheme://user:password@host..."); empty when the
// URL has none. The last "@" before the path ends it, as a password may itself hold an "@".
UserInfo UrlUserInfo(const std::string& url) {
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) {
        return {};
    }
    const size_t authorityStart = schemeEnd + 3;
    const size_t authorityEnd = url.find_first_of("/?#", authorityStart);
    const std::string authority = url.substr(authorityStart, authorityEnd == std::string::npos
                                                                 ? std::string::npos
                                                                 : authorityEnd - authorityStart);
    const size_t at = authority.rfind('@');
    if (at == std::string::npos) {
        return {};
    }
    const std::string userInfo = authority.substr(0, at);
    const size_t colon = userInfo.find(':');
    if (colon == std::string::npos) {
        return {userInfo, ""};
    }
    return {userInfo.substr(0, colon), userInfo.substr(colon + 1)};
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string Base64Of(const std::string& text) {
    StringBuffer encoded;
    EncodeBase64(text.data(), text.size(), encoded);
    return std::string(encoded.GetString(), encoded.GetSize());
}

void ReplaceEvery(std::string& text, const std::string& secret) {
    if (secret.empty()) {
        return;
    }
    for (size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + kMask.size())) {
        text.replace(at, secret.size(), kMask);
    }
}

// Masks the rest of every line that starts a header field carrying credentials, wherever the
// line sits (a logged request text holds several lines).
void MaskAuthorizationValues(std::string& text) {
    for (const std::string_view field : {"Authorization:", "authorization:"}) {
        for (size_t at = text.find(field); at != std::string::npos;
             at = text.find(field, at + field.size())) {
            const size_t valueStart = at + field.size();
            const size_t lineEnd = text.find_first_of("\r\n", valueStart);
            const size_t valueEnd = lineEnd == std::string::npos ? text.size() : lineEnd;
            text.replace(valueStart, valueEnd - valueStart, std::string(" ") + std::string(kMask));
        }
    }
}

}  // namespace

std::string RedactCredentials(std::string rendered, const std::string& url) {
    const UserInfo userInfo = UrlUserInfo(url);
    std::vector<std::string> secrets;
    for (const std::string& password : {userInfo.password, PercentDecoded(userInfo.password)}) {
        if (password.empty()) {
            continue;
        }
        for (const std::string& login : {userInfo.login, PercentDecoded(userInfo.login)}) {
            secrets.push_back(Base64Of(login + ":" + password));
        }
        secrets.push_back(password);
    }
    // The Basic credentials first: they are longer than the password and may contain it.
    for (const std::string& secret : secrets) {
        ReplaceEvery(rendered, secret);
    }
    MaskAuthorizationValues(rendered);
    return rendered;
}
