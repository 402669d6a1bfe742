#include "app/LogRedaction.h"

#include <string_view>
#include <vector>

#include "core/AsciiText.h"
#include "core/StringBuffer.h"
#include "encoding/Base64.h"
#include "http/message/UrlCredentials.h"

namespace {

constexpr std::string_view kMask = "****";

std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
            HexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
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
    const UrlUserInfo userInfo = FindUrlUserInfo(url);
    const std::string urlLogin(userInfo.login);
    const std::string urlPassword(userInfo.password);
    std::vector<std::string> secrets;
    for (const std::string& password : {urlPassword, PercentDecoded(urlPassword)}) {
        if (password.empty()) {
            continue;
        }
        for (const std::string& login : {urlLogin, PercentDecoded(urlLogin)}) {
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
