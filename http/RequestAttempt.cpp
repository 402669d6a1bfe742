// One attempt of a request (HttpClient::SendAndReadResponse): choose and open the connection,
// build and send the request, then read the response (RequestAttemptResponse.cpp). Everything
// runs on the caller's thread; every wait can be ended by the monitor.

#include "http/RequestAttempt.h"

#include "core/LogBase.h"
#include "core/ProgressMonitor.h"
#include "http/ConnectionOpener.h"
#include "http/HttpClient.h"
#include "http/HttpControl.h"
#include "http/HttpResult.h"
#include "http/message/RequestUrl.h"
#include "http/message/UrlCredentials.h"
#include "net/OutputSink.h"

// The references all point into the call, so whatever the attempt writes to settings, result,
// header or log is seen by the caller. The read parameters take the heartbeat interval and monitor
// at construction.
RequestAttempt::RequestAttempt(HttpClient& client, const char* url, const AttemptFlags& flags,
                               const char* extraLines, HttpCall& call)
    : client_(client),
      url_(url),
      flags_(flags),
      extraLines_(extraLines),
      call_(call),
      settings_(call.settings),
      result_(call.result),
      header_(call.result.responseHeader),
      log_(call.log),
      monitor_(call.monitor),
      params_(call.settings.HeartbeatMs(), call.monitor) {
    // The read parameters carry the call's budget, so sends and header reads made through them
    // draw on the same budget as the body reads.
    params_.budget = call.budget;
}

// Without a monitor an event is dropped.
void RequestAttempt::Event(const char* name, const char* value) {
    if (monitor_) {
        monitor_->Info(name, value);
    }
}

// Without a monitor an attempt is never aborted.
bool RequestAttempt::Aborted() {
    return monitor_ && monitor_->CheckAbort(settings_.HeartbeatMs());
}

// The repeat is a new RequestAttempt for the same URL, extra lines and call, and its return value
// becomes this attempt's. The log context lives until the return, so the repeat's log nests under
// contextName.
bool RequestAttempt::Repeat(const char* contextName, const AttemptFlags& flags) {
    LogContext context(log_, contextName);
    return client_.SendAndReadResponse(url_.GetString(), flags, extraLines_, call_);
}

bool RequestAttempt::Run() {
    // The default method is written back into the settings, so the build step and later requests
    // see "GET" too.
    if (settings_.httpMethod.IsEmpty()) {
        settings_.httpMethod.SetString("GET");
    }
    log_.AddData("httpMethod", settings_.httpMethod.GetString());
    StringBuffer begin(settings_.httpMethod);
    begin.AppendChar(',');
    begin.Append(url_);
    Event("HttpRequestBegin", begin.GetString());

    LogUrl(log_, "requestUrl", url_.GetString());
    // These result fields are reset before the first early return, so a failed or skipped attempt
    // does not report a previous attempt's values.
    result_.cacheStatus = 0;
    result_.fromCache = false;
    result_.sendFailed = false;
    switch (CheckUrlBeforeRequest(url_, settings_.maxUrlLen, log_)) {
        case UrlCheck::SkipAboutBlank:
            call_.output.Clear();
            return true;
        case UrlCheck::Fail:
            return false;
        case UrlCheck::Proceed:
            break;
    }
    // The response cache (readFromCache, writeToCache) is not part of this client: requests
    // always go to the network.

    if (!ParseUrl(url_.GetString(), parts_)) {
        log_.AddError("Failed to parse URL");
        LogUrl(log_, "url", url_.GetString());
        return false;
    }
    // Only the first attempt sets the connection host. Later attempts, such as redirects, leave it
    // as it is.
    if (client_.ConnectionHost().IsEmpty()) {
        client_.SetConnectionHost(parts_.host.GetString(), parts_.port);
    }
    // The scheme test ignores case, so "HTTPS:" also selects TLS.
    tls_ = url_.BeginsWithNoCase("https:");
    SelectHttpProxy(settings_, url_.GetString(), true, proxy_, log_);

    // With buildRequestOnly nothing is connected. SendRequest then only builds the request text.
    if (!settings_.buildRequestOnly) {
        if (!TakeConnection()) {
            return false;
        }
        if (Aborted()) {
            return false;
        }
        if (!ConnectionIsUp(*connection_, tls_)) {
            log_.AddError("Unable to connect to HTTP server.");
            return false;
        }
        bool repeated = false;
        const bool writable = CheckWritable(repeated);
        // After a repeat, `writable` holds the repeated attempt's result. Without a repeat, an
        // unwritable connection ends the attempt with false.
        if (repeated || !writable) {
            return writable;
        }
        if (Aborted()) {
            return false;
        }
    }
    if (!SendRequest()) {
        return false;
    }
    if (settings_.buildRequestOnly) {
        return true;
    }
    return ReadResponse();
}

bool HttpClient::SendAndReadResponse(const char* url, const AttemptFlags& flags,
                                     const char* extraLines, HttpCall& call) {
    // A null URL is passed on as an empty string.
    RequestAttempt attempt(*this, url ? url : "", flags, extraLines, call);
    return attempt.Run();
}
