/*
 * Builds the Basic credential lines of a request, and masks them again in the request text that
 * gets logged. Both append methods return early unless the settings call for Basic. Otherwise they
 * copy the credentials, log only the login, and pass both to AppendLine, which Base64-encodes
 * "login:password" and wipes its temporary pair. RequestTextForLog scans the finished request and
 * replaces each Basic value with stars.
 */
#include "http/HttpBasicAuth.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/AsciiText.h"
#include "core/LogBase.h"
#include "core/ProgressMonitor.h"
#include "core/StringBuffer.h"
#include "encoding/Base64.h"
#include "http/HttpControl.h"

namespace {

void AppendLine(const char* name, const char* login, const char* password, StringBuffer& out) {
    StringBuffer pair(login);
    pair.AppendChar(':');
    pair.Append(password);
    out.Append(name);
    out.Append(": Basic ");
    // The pair is encoded by byte count: login "a" and password "b" make the 3-byte pair "a:b",
    // which becomes four Base64 characters.
    EncodeBase64(pair.GetString(), pair.GetSize(), out);
    pair.SecureClear();
    out.Append("\r\n");
}

}  // namespace

StringBuffer RequestTextForLog(const StringBuffer& request) {
    StringBuffer shown;
    const std::string_view text(request.GetString(), request.GetSize());
    size_t from = 0;
    for (;;) {
        // The search ignores case and also matches inside "Proxy-Authorization: Basic ", so both
        // kinds of line are masked.
        const size_t line = AsciiFindNoCase(text, "Authorization: Basic ", from);
        if (line == std::string_view::npos) {
            break;
        }
        const size_t value = line + std::strlen("Authorization: Basic ");
        // Without a following CR LF, the value runs to the end of the text.
        const size_t end = std::min(text.find("\r\n", value), text.size());
        shown.AppendN(text.data() + from, static_cast<uint32_t>(value - from));
        shown.Append("********");
        // The CR LF and the rest are copied by the next round or the final append, so
        // "Authorization: Basic XYZ\r\n" becomes "Authorization: Basic ********\r\n".
        from = end;
    }
    shown.AppendN(text.data() + from, static_cast<uint32_t>(text.size() - from));
    return shown;
}

void HttpBasicCredentials::AppendBasicAuthorizationLine(const HttpControl& settings,
                                                        StringBuffer& request, LogBase& log,
                                                        ProgressMonitor* monitor) {
    if (settings.login.IsEmpty() || settings.password.IsEmpty() || settings.useNtlm ||
        settings.useNegotiate || settings.useDigest) {
        return;
    }
    // Copies, as the conversions are cached in the string; the password's is wiped after use.
    XString login(settings.login);
    XString password(settings.password);
    log.AddInfo("Adding Basic Authentication Header");
    log.AddData("login", login.GetUtf8());
    if (monitor) {
        monitor->Info("HttpAuth", "Adding Basic Authentication Header");
    }
    AppendLine("Authorization", login.GetUtf8(), password.GetUtf8(), request);
    password.SecureClear();
}

void HttpBasicCredentials::AppendBasicProxyAuthorizationLine(const HttpControl& settings,
                                                             StringBuffer& request, LogBase& log,
                                                             ProgressMonitor* monitor) {
    // A proxyAuthMethod that is neither empty nor "basic" in any case means another proxy scheme,
    // so no line is added.
    if (settings.proxyLogin.IsEmpty() || settings.proxyPassword.IsEmpty() ||
        !(settings.proxyAuthMethod.IsEmpty() || settings.proxyAuthMethod.EqualsNoCase("basic"))) {
        return;
    }
    XString login(settings.proxyLogin);
    XString password(settings.proxyPassword);
    log.AddInfo("Adding Basic Proxy Authentication Header");
    log.AddData("login", login.GetUtf8());
    if (monitor) {
        monitor->Info("HttpAuth", "Adding Proxy Authentication Header");
    }
    AppendLine("Proxy-Authorization", login.GetAnsi(), password.GetAnsi(), request);
    password.SecureClear();
}
