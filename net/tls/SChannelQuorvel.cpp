/*
 * Drives the TLS client side of a SecureChannel. EstablishChannel and EstablishChannel2 clear the
 * previous state, then Handshake picks the classic TlsProtocol client, the modern TlsModernClient
 * or both in turn, following the hello policy and TlsModernHosts. The client that completes the
 * handshake is recorded in session_, and every later send, receive and close goes through it. Each
 * data operation applies the caller's idle time-out through IdleTimeoutForCall, which restores the
 * socket's own time-out on return.
 */
#include "net/tls/SChannelQuorvel.h"

#include <string>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "core/ProgressMonitor.h"
#include "net/crypto/QuorvelX509.h"
#include "net/tls/ServerCertificateCheck.h"
#include "net/tls/TlsClientCertificate.h"
#include "net/tls/TlsHelloRefusal.h"
#include "net/tls/TlsModernHosts.h"

namespace {

// Replaces the socket's idle time-out for one call.
class IdleTimeoutForCall {
public:
    // The previous time-out is captured before the new one is set, and the destructor puts it back
    // on every return path, including early failures of the wrapped call.
    IdleTimeoutForCall(QuorvelSocket& socket, uint32_t idleTimeoutMs)
        : socket_(socket), saved_(socket.IdleTimeoutMs()) {
        socket_.SetIdleTimeoutMs(idleTimeoutMs);
    }
    ~IdleTimeoutForCall() { socket_.SetIdleTimeoutMs(saved_); }
    IdleTimeoutForCall(const IdleTimeoutForCall&) = delete;
    IdleTimeoutForCall& operator=(const IdleTimeoutForCall&) = delete;

private:
    QuorvelSocket& socket_;
    uint32_t saved_;
};

}  // namespace

SChannelQuorvel::SChannelQuorvel() = default;

SChannelQuorvel::~SChannelQuorvel() {
    // The destructor has no caller log to write to, so it closes the socket with a local LogNull.
    LogNull quiet;
    Socket().CloseSocket(quiet);
}

void SChannelQuorvel::SetClientCertificate(const TlsClientCertificate& certificate) {
    clientCertificate_ = std::make_unique<TlsClientCertificate>(certificate);
}

bool SChannelQuorvel::EstablishChannel(bool& dnsFailed, SocketReadParams& params, LogBase& log) {
    OptionalLogContext context(log, "EstablishChannel", Verbose());
    dnsFailed = false;
    return Connect(dnsFailed, params, log) && Handshake(true, params, log);
}

bool SChannelQuorvel::EstablishChannel2(QuorvelSocket& connected, SocketReadParams& params,
                                        LogBase& log) {
    OptionalLogContext context(log, "EstablishChannel2", Verbose());
    // This path never calls Connect, so it repeats Connect's resets itself before adopting the
    // handed-over socket; Handshake then runs with canReconnect false.
    serverCertificate_.reset();
    connectFailReason_ = 0;
    Socket().CloseSocket(log);
    ResetSessions();
    Socket().TakeOverConnection(connected);
    return Handshake(false, params, log);
}

bool SChannelQuorvel::Connect(bool& dnsFailed, SocketReadParams& params, LogBase& log) {
    serverCertificate_.reset();
    connectFailReason_ = 0;
    Socket().CloseSocket(log);
    ResetSessions();
    if (!Socket().SocketConnect(Host().GetString(), Port(), params.heartbeatMs, log, dnsFailed,
                                params.monitor)) {
        // The socket's reason is copied only on failure; a successful connect leaves the zero set
        // above.
        connectFailReason_ = Socket().ConnectFailReason();
        return false;
    }
    return true;
}

void SChannelQuorvel::ResetSessions() {
    protocol_.Reset();
    modern_.Reset();
    // Every connect and take-over passes through here before a handshake, which is why
    // ClassicHandshake never has to set session_ itself.
    session_ = &protocol_;
    refusedHelloReason_ = nullptr;
}

bool SChannelQuorvel::Handshake(bool canReconnect, SocketReadParams& params, LogBase& log) {
    if (params.monitor) {
        params.monitor->Info("SslHandshake", "Starting");
    }
    const std::string host = Host().GetString();
    // Both clients run the same check of the server's certificates (none when it is off).
    const TlsCertificateCheck check = ServerCertificateCheckFor(Verification(), host);
    // The check is installed on both clients before either runs, so a fallback from classic to
    // modern within this call uses the same host and settings.
    protocol_.SetCertificateCheck(check);
    modern_.SetCertificateCheck(check);
    switch (HelloPolicy()) {
        case TlsHelloPolicy::ClassicOnly:
            return ClassicHandshake(params, log);
        case TlsHelloPolicy::ModernOnly:
            return ModernHandshake(params, log);
        case TlsHelloPolicy::ClassicFirst:
            break;
    }
    if (TlsModernHosts::Knows(host, Port())) {
        log.AddInfo("This server completed a modern handshake before; sending the modern hello.");
        if (ModernHandshake(params, log)) {
            return true;
        }
        // A remembered server that now fails is not retried with the classic hello in this call.
        // Forgetting it only makes the next connection start again with the classic hello.
        TlsModernHosts::Forget(host, Port());
        return false;
    }
    if (ClassicHandshake(params, log)) {
        return true;
    }
    // A null refusal means the classic handshake failed for another reason, and that is returned
    // as a plain failure with no modern attempt.
    const char* refusal = TlsHelloRefusal(protocol_);
    if (!refusal) {
        return false;
    }
    if (!canReconnect) {
        refusedHelloReason_ = refusal;  // the opener of the connection may fall back
        return false;
    }
    return FallBackToModern(refusal, params, log);
}

bool SChannelQuorvel::FallBackToModern(const char* reason, SocketReadParams& params, LogBase& log) {
    LogContext context(log, "TlsFallback");
    log.AddInfo("The server refused the TLS 1.0 hello; connecting again with the modern hello.");
    log.AddData("reason", reason);
    bool dnsFailed = false;
    // Connect resets both sessions and refusedHelloReason_, so the modern handshake starts on a
    // fresh socket.
    return Connect(dnsFailed, params, log) && ModernHandshake(params, log);
}

bool SChannelQuorvel::ClassicHandshake(SocketReadParams& params, LogBase& log) {
    if (!protocol_.ClientHandshake(endpoint_, params, clientCertificate_.get(), log, Verbose())) {
        log.AddError("Client handshake failed.");
        return false;
    }
    serverCertificate_ = protocol_.ServerCertificate();
    sessionIsModern_ = false;
    return Established(params, log);
}

bool SChannelQuorvel::ModernHandshake(SocketReadParams& params, LogBase& log) {
    if (!modern_.Handshake(endpoint_, Host().GetString(), params, log)) {
        log.AddError("Client handshake failed.");
        return false;
    }
    // Data switches to modern_ only after the modern handshake succeeds; on failure session_ keeps
    // pointing at the classic client.
    session_ = &modern_;
    sessionIsModern_ = true;
    serverCertificate_ = modern_.ServerCertificate();
    // Once the host and port are remembered, later ClassicFirst handshakes to them send the modern
    // hello first.
    TlsModernHosts::Remember(Host().GetString(), Port());
    return Established(params, log);
}

bool SChannelQuorvel::Established(SocketReadParams& params, LogBase& log) {
    if (params.monitor) {
        params.monitor->Info("SslHandshake", "Finished");
    }
    log.AddInfo("Secure Channel Established.");
    return true;
}

bool SChannelQuorvel::SendBytes(const unsigned char* data, uint32_t count, uint32_t idleTimeoutMs,
                                SocketReadParams& params, LogBase& log) {
    // A zero-length send succeeds without touching the socket or its time-out.
    if (count == 0) {
        return true;
    }
    IdleTimeoutForCall timeout(Socket(), idleTimeoutMs);
    return session_->SendApplicationData(data, count, params, log);
}

bool SChannelQuorvel::ReceiveBytes(DataBuffer& target, uint32_t idleTimeoutMs,
                                   SocketReadParams& params, bool& endOfData, LogBase& log) {
    if (Verbose()) {
        log.AddInfo("s2_ReceiveBytes...");
    }
    IdleTimeoutForCall timeout(Socket(), idleTimeoutMs);
    // The buffer is emptied first, so on return it holds only this call's data, even when the read
    // fails.
    target.Clear();
    const bool received = session_->ReadApplicationData(target, params, log);
    params.connectionClosed = !Socket().IsConnected();
    endOfData = session_->CloseNotifyReceived();
    if (Verbose()) {
        log.AddDataInt("s2_ReceiveBytes.RecvSecure.b", received ? 1 : 0);
        log.AddDataInt("s2_ReceiveBytes.RecvSecure.bConnectionClosed",
                       params.connectionClosed ? 1 : 0);
        log.AddDataInt("s2_ReceiveBytes.RecvSecure.bEndOfSession", endOfData ? 1 : 0);
        log.AddDataInt("receivedNumBytes", static_cast<int32_t>(target.GetSize()));
    }
    return received;
}

bool SChannelQuorvel::CloseChannel(bool closeSocket, uint32_t idleTimeoutMs,
                                   SocketReadParams& params, LogBase& log) {
    // Without a socket there is nothing to notify, and closing counts as success.
    if (!Socket().HasSocket()) {
        return true;
    }
    IdleTimeoutForCall timeout(Socket(), idleTimeoutMs);
    // The close-notify is sent before any socket close, and its result is returned even when
    // closeSocket then tears the connection down.
    const bool sent = session_->SendCloseNotify(params, log);
    if (closeSocket) {
        log.AddInfo("socket shutdown..");
        Socket().CloseSocket(log);
        ResetSessions();
    }
    return sent;
}

void SChannelQuorvel::CloseSocketAndReset(LogBase& log) {
    Socket().CloseSocket(log);
    ResetSessions();
}

bool SChannelQuorvel::PeerHasClosed() {
    return session_->CloseNotifyReceived() || Socket().PeerHasClosed() ||
           Socket().HasInputWaiting();
}
