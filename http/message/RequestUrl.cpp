#include "http/message/RequestUrl.h"

#include "core/LogBase.h"
#include "core/StringBuffer.h"
#include "http/message/UrlCredentials.h"

bool PrepareRequestUrl(const char* url, StringBuffer& prepared, ParsedUrl& parts, LogBase& log) {
    prepared.SetString(url);
    prepared.Trim();
    prepared.ReplaceAll(" ", "%20");
    if (!url || !ParseUrl(prepared.GetString(), parts)) {
        log.AddError("Failed to parse URL");
        LogUrl(log, "url", url);
        return false;
    }
    if (!parts.login.IsEmpty() && !parts.password.IsEmpty()) {
        StringBuffer credentials("//");
        credentials.Append(parts.login);
        credentials.AppendChar(':');
        credentials.Append(parts.password);
        credentials.AppendChar('@');
        prepared.ReplaceFirst(credentials.GetString(), "//");
        credentials.SecureClear();
    }
    return true;
}

bool HasControlCharacters(std::string_view text) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
    }
    return false;
}

UrlCheck CheckUrlBeforeRequest(const StringBuffer& url, int32_t maxUrlLen, LogBase& log) {
    StringBuffer lowered(url);
    lowered.ToLowerCase();
    if (lowered.Contains("about:blank")) {
        log.AddInfo("Skipping about:blank");
        LogUrl(log, "url", url.GetString());
        return UrlCheck::SkipAboutBlank;
    }
    if (static_cast<int64_t>(url.GetSize()) > maxUrlLen) {
        log.AddError("URL is longer than the maximum allowed length.");
        log.AddDataInt("maxUrlLen", maxUrlLen);
        LogUrl(log, "url", url.GetString());
        return UrlCheck::Fail;
    }
    return UrlCheck::Proceed;
}
