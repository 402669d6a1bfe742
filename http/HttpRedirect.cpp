// The redirect step (HttpClient::HttpRedirect), which an attempt calls for a 301 or 302 answer:
// it resolves the Location against the current URL, lets the application veto it, and, with
// followRedirects on, runs the request again for the new URL one level deeper. At most 8
// redirects are followed in a row. A Location that holds control characters is refused: it
// would put lines of the server's choosing into the next request. The credentials of the request
// go only to the origin they were given for (HttpCall::credentialsUrl); a redirect elsewhere is
// followed without them.

#include <string_view>

#include "core/LogBase.h"
#include "core/ProgressMonitor.h"
#include "http/HttpClient.h"
#include "http/HttpControl.h"
#include "http/HttpCookieStore.h"
#include "http/HttpResult.h"
#include "http/message/RequestUrl.h"
#include "http/message/UrlCredentials.h"
#include "http/message/UrlResolve.h"
#include "net/OutputSink.h"

namespace {
constexpr int kMostRedirects = 8;
}  // namespace

bool HttpClient::HttpRedirect(const char* currentUrl, int redirectDepth, HttpCall& call) {
    LogBase& log = call.log;
    HttpResult& result = call.result;
    if (!call.WithinBudget()) {
        return false;
    }
    if (redirectDepth >= kMostRedirects) {
        log.AddError("Aborted to avoid infinite redirects.");
        return false;
    }
    StringBuffer location;
    result.responseHeader.GetLocation(location);
    if (location.IsEmpty()) {
        log.AddError("Got 301/302 redirect, but no new location.");
        return false;
    }
    LogUrl(log, "redirectUrl", location.GetString());
    if (HasControlCharacters(std::string_view(location.GetString(), location.GetSize()))) {
        log.AddError("The redirect location holds control characters; it is not followed.");
        return false;
    }
    location.ReplaceAll(" ", "%20");
    if (location.ContainsNoCase("PageNotFound")) {
        log.AddError("This is actually a page-not-found error.");
        return false;
    }
    StringBuffer newUrl;
    ResolveLocation(currentUrl, location.GetString(), newUrl);
    if (newUrl.IsEmpty()) {
        log.AddError("Failed to construct new URL");
        LogUrl(log, "location", location.GetString());
        LogUrl(log, "url", currentUrl);
        return false;
    }
    if (call.monitor) {
        call.monitor->Info("HttpRedirect", location.GetString());
        bool abort = false;
        call.monitor->Sink()->TwoValueCheck(currentUrl, newUrl.GetString(), abort);
        if (abort) {
            log.AddError("Aborted by application.");
            return false;
        }
    }
    ParsedUrl current;
    ParseUrl(currentUrl, current);
    SaveResponseCookies(result.responseHeader, current.host.GetString(), call.settings, log,
                        call.monitor);

    result.wasRedirected = true;
    result.finalUrl.SetString(newUrl);
    if (!call.settings.followRedirects) {
        return true;  // the output keeps the redirect answer's body
    }
    result.responseHeader.Reset();
    call.output.Clear();

    AttemptFlags flags;
    flags.followUp = true;
    flags.redirectDepth = redirectDepth + 1;
    // The pooled connection serves the new URL only on the same server, reached the same way:
    // comparing the hosts alone would send a request for another port, or for https, over the
    // connection to the first server.
    flags.persistent = SameOrigin(currentUrl, newUrl.GetString());
    if (flags.persistent) {
        log.AddInfo("Using existing connection for redirect...");
    }
    LogContext redirectContext(log, "RedirectGet");
    LogContext getContext(log, "QuickGetToOutput_Redirect");
    if (call.settings.connectLog) {
        LogUrl(*call.settings.connectLog, "mhtRedirectUrl", newUrl.GetString());
    }
    return GetWithAuthentication(newUrl.GetString(), flags, call);
}
