/*
 * Turns the inputs of one GET and the HTTP settings into the full request text in the caller's
 * buffer, in one of three flavours. Each flavour is a fixed sequence of RequestWriter steps. The
 * constructor logs the flavour name and clears the buffer, RequestLine must come first, and Finish
 * must come last, because it records the header text and then appends the blank line that ends it.
 * The steps append to the buffer and leave behind result.requestVerb and
 * settings.lastRequestTarget, which the Digest resend reads to answer a challenge.
 * BuildChosenGetRequest refuses inputs with control characters before it dispatches to a flavour.
 */
#include "http/GetRequestBuilder.h"

#include <initializer_list>

#include "core/LogBase.h"
#include "core/ProgressMonitor.h"
#include "core/StringBuffer.h"
#include "http/HttpControl.h"
#include "http/HttpCookieStore.h"
#include "http/HttpProxySelection.h"
#include "http/HttpResult.h"
#include "http/message/CookieJar.h"
#include "http/message/HttpDate.h"
#include "http/message/MimeField.h"
#include "http/message/RequestUrl.h"
#include "http/message/UrlParse.h"
#include "platform/Clock.h"

RequestCredentialSource::~RequestCredentialSource() = default;

namespace {

// Complete lines, each ending in CR LF, that Fixed appends verbatim for BuildFireFoxGetRequest.
// The settings' userAgent and acceptHeader are not consulted for them.
constexpr const char* kFirefoxUserAgent =
    "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.9.1.3) Gecko/20090824 "
    "Firefox/3.5.3 (.NET CLR 3.5.30729)\r\n";
constexpr const char* kFirefoxAccept =
    "Accept: text/xml,application/xml,application/xhtml+xml,text/html;q=0.9,text/plain;q=0.8,"
    "image/png,*/*;q=0.5\r\n";
// The fixed lines of BuildIeGetRequest, used the same way.
constexpr const char* kIeAccept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, "
    "application/msword, application/x-shockwave-flash, */*\r\n";
constexpr const char* kIeUserAgent =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1; Trident/4.0; .NET CLR "
    "1.1.4322; .NET CLR 1.0.3705; .NET CLR 2.0.50727; .NET CLR 3.0.04506.648; .NET CLR "
    "3.5.21022; .NET CLR 3.0.4506.2152; .NET CLR 3.5.30729)\r\n";

// Null becomes the empty string, so the log calls, the jar lookup and the cookie filter always
// receive a valid C string.
const char* TextOrEmpty(const char* text) {
    return text ? text : "";
}

// Whether the settings hold something that authenticates the request to the server.
bool HasServerCredentials(const HttpControl& settings) {
    // An "Authorization" field among extraHeaders counts as a credential too. The result only
    // feeds the log notice in BuildChosenGetRequest; the flavours themselves decide what to
    // withhold.
    return !settings.login.IsEmpty() || !settings.password.IsEmpty() ||
           !settings.authToken.IsEmpty() || settings.extraHeaders.HasField("Authorization");
}

// Writes the pieces the three flavours share into one request text.
class RequestWriter {
public:
    RequestWriter(const char* flavourName, const GetRequestInputs& in, HttpControl& settings,
                  HttpResult& result, StringBuffer& request, LogBase& log, ProgressMonitor* monitor)
        : in_(in),
          settings_(settings),
          result_(result),
          out_(request),
          log_(log),
          monitor_(monitor) {
        // Clearing here means every flavour starts from an empty buffer, whatever the caller
        // passed in.
        log_.AddInfo(flavourName);
        out_.Clear();
    }

    // "Name: value\r\n".
    void ValueLine(const char* name, const StringBuffer& value) {
        out_.Append(name);
        out_.Append(": ");
        out_.Append(value);
        out_.Append("\r\n");
    }
    // The line with the setting's value, or with the fallback when the setting is empty.
    void ValueLineOr(const char* name, const StringBuffer& value, const char* fallback) {
        if (value.IsEmpty()) {
            // The fallback is wrapped in a temporary StringBuffer only so that ValueLine can take
            // it.
            ValueLine(name, StringBuffer(fallback));
        } else {
            ValueLine(name, value);
        }
    }
    void ValueLineIfSet(const char* name, const StringBuffer& value) {
        if (!value.IsEmpty()) {
            ValueLine(name, value);
        }
    }
    void Fixed(const char* line) { out_.Append(line); }

    void RequestLine() {
        // Both the method and the target are recorded because ResendWithDigest later hashes
        // exactly this verb and target into its answer.
        const char* method = settings_.MethodOrGet();
        out_.Append(method);
        out_.Append(" ");
        result_.requestVerb.SetString(method);

        HttpProxy proxy;
        SelectHttpProxy(settings_, in_.url, true, proxy, log_);
        StringBuffer target;
        if (!proxy.IsSet() || settings_.pathOnlyThroughProxy) {
            target.Append(in_.path && *in_.path ? in_.path : "/");
            if (in_.query && *in_.query) {
                target.Append("?");
                target.Append(in_.query);
            }
        } else {
            target.Append(in_.url);
            target.ChopAtLastChar('#');  // the fragment is never sent
        }
        settings_.lastRequestTarget.SetString(target);
        out_.Append(target);
        out_.Append(" HTTP/1.1\r\n");
    }

    // The host (an IPv6 address in brackets), with ":port" unless the port is 80 or 443,
    // lower-cased.
    void HostLine() {
        StringBuffer host;
        HostForUrl(in_.host, host);
        // Only the port number is checked, not the scheme. Host "Example.COM" on 8080 gives "Host:
        // example.com:8080", while port 80 or 443 leaves the port out whether the connection is
        // http or https.
        if (in_.port != 80 && in_.port != 443) {
            host.Append(":");
            host.AppendInt(in_.port);
        }
        host.ToLowerCase();
        ValueLine("Host", host);
    }

    void RangeLine() {
        // A start of zero or below writes no line. A start of 1000 writes the open-ended "Range:
        // bytes=1000-".
        if (settings_.rangeStart > 0) {
            out_.Append("Range: bytes=");
            out_.AppendInt64(settings_.rangeStart);
            out_.Append("-\r\n");
        }
    }

    void ExtraLines() {
        // These lines can hold a Digest Authorization answer, so they are withheld whenever the
        // server credentials are.
        if (in_.extraLines && in_.withServerCredentials) {
            out_.Append(in_.extraLines);
        }
    }

    // The extraHeaders fields, one "Name: value" line each.
    void ExtraFieldsBlock() {
        const MimeHeader& fields = settings_.extraHeaders;
        if (fields.Count() == 0) {
            return;
        }
        StringBuffer block;
        // Values are trimmed and the fields are joined by CR LF with none after the last one. The
        // trailing CR and LF are then stripped and exactly one CR LF is appended. If every field
        // is skipped, nothing is written at all.
        for (uint32_t i = 0; i < fields.Count(); ++i) {
            const MimeField* field = fields.FieldAt(i);
            if (!in_.withServerCredentials && field->NameIs("Authorization")) {
                continue;
            }
            StringBuffer value(field->Value());
            value.Trim();
            if (!block.IsEmpty()) {
                block.Append("\r\n");
            }
            block.Append(field->Name());
            block.Append(": ");
            block.Append(value);
        }
        while (block.LastChar() == '\r' || block.LastChar() == '\n') {
            block.Shorten(1);
        }
        if (block.IsEmpty()) {
            return;
        }
        out_.Append(block);
        out_.Append("\r\n");
    }

    void AcceptEncodingLine() {
        // Without gzip the field is still sent, with an empty value. The default flavour skips
        // this line when extraHeaders already supplies its own Accept-Encoding.
        out_.Append(settings_.acceptGzip ? "Accept-Encoding: gzip\r\n" : "Accept-Encoding: \r\n");
    }

    void TokenAuthorizationLine() {
        // The token is present only during an AuthHandshake attempt. The scheme word ("NTLM" or
        // "Negotiate") comes from the inputs rather than from the token.
        if (settings_.authToken.IsEmpty() || !in_.withServerCredentials) {
            return;
        }
        out_.Append("Authorization: ");
        out_.Append(in_.authSchemeName);
        out_.Append(" ");
        out_.Append(settings_.authToken);
        out_.Append("\r\n");
    }

    void CookieLine() {
        // Both a CookieDir and sendCookies are required. LoadCookieJar also receives the in-memory
        // table, which serves a CookieDir of "memory".
        if (settings_.CookieDir.IsEmpty() || !settings_.sendCookies) {
            log_.AddInfo("Not auto-adding cookies.");
            return;
        }
        log_.AddInfo("Auto-adding any accumulated cookies.");
        log_.AddData("CookieDir", settings_.CookieDir.GetString());
        log_.AddData("CookieDomain", TextOrEmpty(in_.host));
        log_.AddData("CookiePath", TextOrEmpty(in_.path));
        CookieJar jar;
        if (!LoadCookieJar(settings_.CookieDir.GetString(), &settings_.cookieMemoryTable,
                           TextOrEmpty(in_.host), TextOrEmpty(in_.path), jar, log_)) {
            log_.AddInfo("No cookie jar found.");
            return;
        }
        StringBuffer cookies;
        // The jar is filtered by host, path, whether the connection is secure, and the current
        // calendar time. An empty result writes no Cookie line.
        CookieHeaderValue(jar, TextOrEmpty(in_.host), TextOrEmpty(in_.path), in_.secureConnection,
                          platform::CalendarSeconds(), cookies);
        cookies.Trim();
        if (cookies.IsEmpty()) {
            return;
        }
        log_.AddData("AddingCookie", cookies.GetString());
        if (monitor_) {
            monitor_->Info("CookieToSend", cookies.GetString());
        }
        ValueLine("Cookie", cookies);
    }

    // The cookie line, then the Basic Authorization and Proxy-Authorization lines.
    void CookieAndBasicLines() {
        // The cookies always come first, then the Basic server line, then the proxy line. The
        // proxy line is sent even without server credentials, but only on a plain connection.
        CookieLine();
        if (in_.credentials) {
            if (in_.withServerCredentials) {
                in_.credentials->AppendBasicAuthorizationLine(settings_, out_, log_, monitor_);
            }
            // Over TLS the request travels inside the tunnel to the server itself, which must
            // not learn the proxy's password.
            if (!in_.secureConnection) {
                in_.credentials->AppendBasicProxyAuthorizationLine(settings_, out_, log_, monitor_);
            }
        }
    }

    // Default flavour: the conditional-request line for a cached copy.
    void ValidationLine() {
        if (!in_.revalidate) {
            return;
        }
        // A non-empty entity tag wins over the date. With revalidate set but neither an entity tag
        // nor a date present, no conditional line is written.
        if (in_.cachedETag && *in_.cachedETag) {
            out_.Append("If-None-Match: ");
            out_.Append(in_.cachedETag);
            out_.Append("\r\n");
        } else if (in_.cachedDate) {
            out_.Append("If-Modified-Since: ");
            AppendRfc1123Date(out_, *in_.cachedDate);
            out_.Append("\r\n");
        }
    }

    void Finish() {
        // The recorded header text leaves out the final blank line. The buffer itself ends in CR
        // LF CR LF.
        result_.requestHeaderText.SetString(out_);
        out_.Append("\r\n");
    }

private:
    const GetRequestInputs& in_;
    HttpControl& settings_;
    HttpResult& result_;
    StringBuffer& out_;
    LogBase& log_;
    ProgressMonitor* monitor_;
};

}  // namespace

void BuildGetRequest(const GetRequestInputs& in, HttpControl& settings, HttpResult& result,
                     StringBuffer& request, LogBase& log, ProgressMonitor* monitor) {
    RequestWriter w("-- BuildGetRequest --", in, settings, result, request, log, monitor);
    w.RequestLine();
    w.ValidationLine();
    w.ExtraLines();
    w.ExtraFieldsBlock();
    w.RangeLine();
    w.ValueLineIfSet("Accept", settings.acceptHeader);
    w.TokenAuthorizationLine();
    if (!settings.extraHeaders.HasField("Accept-Encoding")) {
        w.AcceptEncodingLine();
    }
    w.ValueLineIfSet("Accept-Charset", settings.acceptCharset);
    w.ValueLineIfSet("Accept-Language", settings.acceptLanguage);
    w.ValueLineIfSet("Referer", settings.referer);
    w.ValueLineIfSet("User-Agent", settings.userAgent);
    w.CookieAndBasicLines();
    // Only this flavour makes the Host line optional. The other two always send it: second in
    // BuildFireFoxGetRequest and last in BuildIeGetRequest.
    if (settings.addHostHeader) {
        w.HostLine();
    }
    w.ValueLineIfSet("Connection", settings.connectionHeader);
    w.Finish();
}

void BuildFireFoxGetRequest(const GetRequestInputs& in, HttpControl& settings, HttpResult& result,
                            StringBuffer& request, LogBase& log, ProgressMonitor* monitor) {
    RequestWriter w("-- BuildFireFoxGetRequest --", in, settings, result, request, log, monitor);
    w.RequestLine();
    w.HostLine();
    w.Fixed(kFirefoxUserAgent);
    w.ExtraLines();
    w.ExtraFieldsBlock();
    w.RangeLine();
    w.Fixed(kFirefoxAccept);
    w.ValueLineOr("Accept-Charset", settings.acceptCharset, "ISO-8859-1,utf-8;q=0.7,*;q=0.7");
    w.AcceptEncodingLine();
    w.ValueLineOr("Accept-Language", settings.acceptLanguage, "en-us,en;q=0.5");
    // Keep-Alive and Connection are fixed here, so settings.connectionHeader has no effect in this
    // flavour.
    w.Fixed("Keep-Alive: 300\r\n");
    w.Fixed("Connection: keep-alive\r\n");
    w.TokenAuthorizationLine();
    w.ValueLineIfSet("Referer", settings.referer);
    w.CookieAndBasicLines();
    w.Finish();
}

void BuildIeGetRequest(const GetRequestInputs& in, HttpControl& settings, HttpResult& result,
                       StringBuffer& request, LogBase& log, ProgressMonitor* monitor) {
    RequestWriter w("-- BuildIeGetRequest --", in, settings, result, request, log, monitor);
    w.RequestLine();
    w.ExtraFieldsBlock();
    w.RangeLine();
    w.Fixed(kIeAccept);
    w.ValueLineIfSet("Referer", settings.referer);
    w.ValueLineOr("Accept-Language", settings.acceptLanguage, "en-us");
    w.ExtraLines();
    w.TokenAuthorizationLine();
    w.AcceptEncodingLine();
    w.Fixed(kIeUserAgent);
    w.CookieAndBasicLines();
    w.Fixed("Connection: Keep-Alive\r\n");
    w.HostLine();
    w.Finish();
}

bool BuildChosenGetRequest(const GetRequestInputs& in, HttpControl& settings, HttpResult& result,
                           StringBuffer& request, LogBase& log, ProgressMonitor* monitor) {
    // The buffer is cleared first, so a refused request leaves it empty. Null parts are skipped by
    // the check, and control characters are the only case that returns false.
    request.Clear();
    for (const char* part : {in.url, in.host, in.path, in.query}) {
        if (part && HasControlCharacters(part)) {
            log.AddError(
                "The request target or host holds control characters; no request is sent.");
            return false;
        }
    }
    // This only logs. The flavours withhold the credentials themselves through
    // in.withServerCredentials.
    if (!in.withServerCredentials && HasServerCredentials(settings)) {
        log.AddInfo("The credentials stay with their server; this request goes to another.");
    }
    // ieStyleRequest takes precedence when both style flags are set.
    if (settings.ieStyleRequest) {
        BuildIeGetRequest(in, settings, result, request, log, monitor);
    } else if (settings.firefoxStyleRequest) {
        BuildFireFoxGetRequest(in, settings, result, request, log, monitor);
    } else {
        BuildGetRequest(in, settings, result, request, log, monitor);
    }
    return true;
}
