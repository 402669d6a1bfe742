#include "net/tls/SChannelQuorvel.h"

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "core/ProgressMonitor.h"
#include "net/crypto/QuorvelX509.h"
#include "net/tls/ServerCertificateCheck.h"
#include "net/tls/TlsClientCertificate.h"

namespace {

// Replaces the socket's idle time-out for one call.
class IdleTimeoutForCall {
public:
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
    LogNull quiet;
    Socket().CloseSocket(quiet);
}

void SChannelQuorvel::SetClientCertificate(const TlsClientCertificate& certificate) {
    clientCertificate_ = std::make_unique<TlsClientCertificate>(certificate);
}

bool SChannelQuorvel::EstablishChannel(bool& dnsFailed, SocketReadParams& params, LogBase& log) {
    OptionalLogContext context(log, "EstablishChannel", Verbose());
    dnsFailed = false;
    serverCertificate_.reset();
    connectFailReason_ = 0;
    Socket().CloseSocket(log);
    ResetSessions();
    if (!Socket().SocketConnect(Host().GetString(), Port(), params.heartbeatMs, log, dnsFailed,
                                params.monitor)) {
        connectFailReason_ = Socket().ConnectFailReason();
        return false;
    }
    return Handshake(params, log);
}

bool SChannelQuorvel::EstablishChannel2(QuorvelSocket& connected, SocketReadParams& params,
                                        LogBase& log) {
    OptionalLogContext context(log, "EstablishChannel2", Verbose());
    serverCertificate_.reset();
    connectFailReason_ = 0;
    Socket().CloseSocket(log);
    ResetSessions();
    Socket().TakeOverConnection(connected);
    return Handshake(params, log);
}

void SChannelQuorvel::ResetSessions() {
    protocol_.Reset();
    modern_.Reset();
    session_ = &protocol_;
}

bool SChannelQuorvel::Handshake(SocketReadParams& params, LogBase& log) {
    if (params.monitor) {
        params.monitor->Info("SslHandshake", "Starting");
    }
    // Every client runs the same check of the server's certificates (none when it is off).
    const TlsCertificateCheck check =
        ServerCertificateCheckFor(Verification(), std::string(Host().GetString()));
    protocol_.SetCertificateCheck(check);
    modern_.SetCertificateCheck(check);
    if (versions_ == TlsClientVersions::Modern) {
        return ModernHandshake(params, log);
    }
    if (!protocol_.ClientHandshake(endpoint_, params, clientCertificate_.get(), log, Verbose())) {
        log.AddError("Client handshake failed.");
        return false;
    }
    if (params.monitor) {
        params.monitor->Info("SslHandshake", "Finished");
    }
    serverCertificate_ = protocol_.ServerCertificate();
    log.AddInfo("Secure Channel Established.");
    return true;
}

bool SChannelQuorvel::ModernHandshake(SocketReadParams& params, LogBase& log) {
    if (!modern_.Handshake(endpoint_, Host().GetString(), params, log)) {
        log.AddError("Client handshake failed.");
        return false;
    }
    if (params.monitor) {
        params.monitor->Info("SslHandshake", "Finished");
    }
    session_ = &modern_;
    serverCertificate_ = modern_.ServerCertificate();
    log.AddInfo("Secure Channel Established.");
    return true;
}

bool SChannelQuorvel::SendBytes(const unsigned char* data, uint32_t count, uint32_t idleTimeoutMs,
                                SocketReadParams& params, LogBase& log) {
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
    if (!Socket().HasSocket()) {
        return true;
    }
    IdleTimeoutForCall timeout(Socket(), idleTimeoutMs);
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
