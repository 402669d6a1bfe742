// Connecting for one attempt: the pooled connection of the HttpClient when the flags say so
// (reused while it is up), otherwise a temporary one that lives for this attempt only; and,
// for plain connections, the check that the connection still takes data.

#include "core/LogBase.h"
#include "http/ConnectionOpener.h"
#include "http/HttpClient.h"
#include "http/HttpControl.h"
#include "http/HttpResult.h"
#include "http/RequestAttempt.h"
#include "platform/Clock.h"

namespace {
constexpr uint32_t kWritableCheckSeconds = 1;
}  // namespace

// Chooses the pooled connection or a temporary one and makes sure it is connected.
bool RequestAttempt::TakeConnection() {
    connection_ = flags_.persistent ? &client_.Connection() : &temporary_;
    connection_->SetVerbose(call_.verbose);
    if (!flags_.persistent) {
        log_.AddInfo("Using new connection...");
        SetConnectionTimeouts(*connection_, tls_, settings_);
        return Connect(false);
    }
    if (ConnectionIsUp(*connection_, tls_)) {
        log_.AddInfo("Using existing connection to web server...");
        reused_ = true;
        return true;
    }
    log_.AddInfo(proxy_.IsSet() ? "Connecting to proxy..." : "Connecting to web server...");
    connection_->Close(log_);
    SetConnectionTimeouts(*connection_, tls_, settings_);
    const uint32_t start = platform::TickCount();
    const bool connected = Connect(true);
    log_.LogElapsedMs("connectElapsedMs", start);
    return connected;
}

bool RequestAttempt::Connect(bool persistent) {
    StringBuffer host(parts_.host);
    if (proxy_.IsSet()) {
        log_.AddData("proxyDomain", proxy_.host.GetString());
        log_.AddDataInt("port", proxy_.port);
    } else {
        host.ChopAtFirstChar('?');
        log_.AddData("httpServer", host.GetString());
        log_.AddDataInt("port", parts_.port);
        if (tls_) {
            log_.AddInfo("Using HTTPS.");
        }
    }
    const ConnectTarget target{host.GetString(), parts_.port, tls_};
    if (OpenConnection(*connection_, target, proxy_, settings_, monitor_, log_)) {
        return true;
    }
    if (proxy_.IsSet()) {
        log_.AddError("Failed to connect to proxy server");
    } else {
        log_.AddError(persistent ? "Failed to connect to HTTP server."
                                 : "Failed to connect to HTTP server");
    }
    connection_->Close(log_);
    return false;
}

// A pooled connection that was already open must still be open at the server's end: a server
// that closed it while it was idle would otherwise take the request and answer nothing (plain),
// or end the session before the answer (TLS). A plain connection must also accept data within a
// second. Either failure on a first try repeats the attempt on a new connection; `repeated` then
// tells that the return value is that attempt's.
bool RequestAttempt::CheckWritable(bool& repeated) {
    repeated = false;
    QuorvelSocket& socket = connection_->Socket();
    const bool closedByServer =
        reused_ && (tls_ ? connection_->Channel().PeerHasClosed() : socket.PeerHasClosed());
    if (closedByServer) {
        log_.AddInfo("The HTTP server has closed the existing connection.");
        connection_->Close(log_);
    } else if (tls_ || socket.WaitWritableSeconds(kWritableCheckSeconds, log_)) {
        return true;
    }
    if (flags_.firstTry) {
        Event("HttpInfo",
              "Existing connection with HTTP server no longer open, restarting with new "
              "connection.");
        repeated = true;
        if (Aborted()) {
            return false;
        }
        AttemptFlags again = flags_;
        again.persistent = false;
        again.firstTry = false;
        return Repeat("simpleHttpRequest_1", again);
    }
    log_.AddError("Socket connection to HTTP server is not writeable.");
    result_.sendFailed = true;
    return false;
}
