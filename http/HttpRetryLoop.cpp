// The retry loop around one attempt (HttpClient::SimpleHttpRequest) and its reconnect step
// (httpConnect). Retries happen only after a failed send (one reconnect and one more attempt)
// and for a 503 answer (retriesOn503 more attempts, retryDelayMs apart).

#include <algorithm>

#include "core/LogBase.h"
#include "core/ProgressMonitor.h"
#include "http/ConnectionOpener.h"
#include "http/HttpClient.h"
#include "http/HttpControl.h"
#include "http/HttpProxySelection.h"
#include "http/HttpResult.h"
#include "http/message/UrlParse.h"
#include "platform/Clock.h"

namespace {

// Length of one slice of the 503 pause; the abort check runs after each slice, so an abort is
// noticed within about this many milliseconds.
constexpr uint32_t kPauseSliceMs = 100;

// The pause before a 503 is asked for again, in slices so that the application can abort it;
// false when it did.
bool PauseBeforeRetry(int delayMs, const HttpCall& call) {
    const uint32_t heartbeatMs = call.settings.HeartbeatMs();
    // Worked example: a delay of 250 ms sleeps 100, 100, then 50 ms; a delay of zero or below
    // skips the pause and returns true at once.
    for (int left = delayMs; left > 0; left -= static_cast<int>(kPauseSliceMs)) {
        platform::SleepMs(std::min<uint32_t>(static_cast<uint32_t>(left), kPauseSliceMs));
        // The monitor is optional; without one the pause cannot be cut short.
        if (call.monitor && call.monitor->CheckAbort(heartbeatMs)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool HttpClient::SimpleHttpRequest(const char* url, const AttemptFlags& flags,
                                   const char* extraLines, HttpCall& call) {
    // retries counts the 503 answers already retried, 0 on the first pass; with retriesOn503 = 2,
    // a server that keeps answering 503 gets three attempts in all before its answer is returned.
    for (int retries = 0;; ++retries) {
        // The budget is checked before every attempt, the first included, so an exhausted budget
        // ends the call without sending.
        if (!call.WithinBudget()) {
            return false;
        }
        // The redirect outcome survives the reset, so ReconnectAndRepeat can reconnect to a
        // redirect target recorded by an earlier attempt.
        call.result.ResetForAttempt();
        bool succeeded;
        {
            LogContext context(call.log, "simpleHttpRequest_3");
            succeeded = SendAndReadResponse(url, flags, extraLines, call);
        }
        if (!succeeded) {
            // An application abort ends the loop at once, with no reconnect and no 503 retry.
            if (call.monitor && call.monitor->Aborted()) {
                call.log.AddInfo("Application aborted HTTP operation...");
                return false;
            }
            // Only a failed send earns the reconnect, and only one per pass; a failure after
            // sending goes straight to the status check below.
            if (call.result.sendFailed && call.WithinBudget()) {
                succeeded = ReconnectAndRepeat(url, flags, extraLines, call);
            }
        }
        // Any status but 503, or a 503 once the retries are used up, returns the outcome of this
        // pass, the reconnect's included.
        if (call.result.responseHeader.StatusCode() != 503 ||
            retries >= call.settings.retriesOn503) {
            return succeeded;
        }
        // An abort during the pause makes the call fail instead of returning the 503.
        if (!PauseBeforeRetry(call.settings.retryDelayMs, call)) {
            call.log.AddInfo("Application aborted HTTP operation...");
            return false;
        }
    }
}

bool HttpClient::ReconnectAndRepeat(const char* url, const AttemptFlags& flags,
                                    const char* extraLines, HttpCall& call) {
    LogBase& log = call.log;
    log.AddError("Socket not writeable, re-opening connection with HTTP server (3)");
    // Copied before CloseConnection and Clear empty connectionHost_; the reconnect without a
    // redirect goes to this copy.
    const StringBuffer host(connectionHost_);
    log.AddInfo("Closing connection to HTTP server. (2)");
    CloseConnection(call);
    connectionHost_.Clear();
    if (call.monitor) {
        call.monitor->Info("HttpInfo",
                           "Existing connection with HTTP server no longer open, restarting with "
                           "new connection.");
    }

    // A redirect recorded by the failed attempt sends the repeat to finalUrl instead of url.
    const bool redirected = call.result.wasRedirected;
    const StringBuffer finalUrl(call.result.finalUrl);
    bool connected;
    if (redirected) {
        ParsedUrl target;
        ParseUrl(finalUrl.GetString(), target);
        connected = httpConnect(target.host.GetString(), target.port,
                                target.port == 443 || finalUrl.BeginsWith("https"), call);
    } else {
        // Either port 443 or a url beginning with "HTTPS" in any case chooses TLS.
        const bool tls = connectionPort_ == 443 || StringBuffer(url).BeginsWithNoCase("https");
        connected = httpConnect(host.GetString(), connectionPort_, tls, call);
    }
    if (!connected) {
        return false;
    }
    log.AddError("New connection established, re-trying GET");
    AttemptFlags again = flags;
    // The repeat goes out as a first try, whatever the flags of the failed attempt said.
    again.firstTry = true;
    if (redirected) {
        LogContext context(log, "simpleHttpRequest_4");
        // The repeat to the redirect target asks for no persistent connection; the repeat to the
        // original url below asks for one.
        again.persistent = false;
        return SendAndReadResponse(finalUrl.GetString(), again, extraLines, call);
    }
    LogContext context(log, "simpleHttpRequest_5");
    again.persistent = true;
    return SendAndReadResponse(url, again, extraLines, call);
}

bool HttpClient::httpConnect(const char* host, int port, bool useTls, HttpCall& call) {
    LogBase& log = call.log;
    const HttpControl& settings = call.settings;
    LogContext context(log, "httpConnect");
    log.AddData("hostname", host);
    log.AddDataInt("port", port);
    log.AddDataInt("ssl", useTls ? 1 : 0);
    // A mismatch of port and TLS is only logged; the connection is still made as asked.
    if (useTls && port == 80) {
        log.AddError(
            "SSL on port 80 is probably incorrect!  Normally HTTP on port 80 is non-SSL and port "
            "443 is for SSL.");
    } else if (!useTls && port == 443) {
        log.AddInfo(
            "No SSL on port 443 is probably incorrect!  Normally HTTP on port 80 is non-SSL and "
            "port 443 is for SSL.");
    }
    // Records host and port first, because IsConnected and the target below read them.
    SetConnectionHost(host, port);

    // A connection that IsConnected accepts is reused; otherwise the old one is closed and a new
    // one opened with fresh timeouts and a proxy chosen by scheme.
    if (!IsConnected(useTls)) {
        connection_.Close(log);
        SetConnectionTimeouts(connection_, useTls, settings);
        HttpProxy proxy;
        SelectHttpProxy(settings, useTls ? "https://" : "http://", true, proxy, log);
        if (proxy.IsSet()) {
            log.AddData("proxyDomain", proxy.host.GetString());
            log.AddDataInt("proxyPort", proxy.port);
        }
        const ConnectTarget target{connectionHost_.GetString(), port, useTls};
        if (!OpenConnection(connection_, target, proxy, settings, call.monitor, log)) {
            // The timeouts are logged only for a plain connection.
            if (!useTls) {
                const QuorvelSocket& socket = connection_.Socket();
                log.AddDataInt("connectTimeoutSec",
                               static_cast<int32_t>(socket.ConnectTimeoutMs() / 1000));
                log.AddDataInt("idleTimeoutMs", static_cast<int32_t>(socket.IdleTimeoutMs()));
            }
            connection_.Close(log);
            log.AddError("Failed to connect.");
            return false;
        }
    }
    // Checked again after opening, so a connection that did not end up connected still fails here.
    if (IsConnected(useTls)) {
        log.AddInfo("Connected");
        return true;
    }
    log.AddError("Socket not connected for HTTP request");
    return false;
}
