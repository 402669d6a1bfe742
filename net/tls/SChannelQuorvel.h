#pragma once
// SChannelQuorvel: the library's secure channel (SecureChannel.h) over its own TLS client. It
// owns a TlsEndpoint (and through it the socket) and a TlsProtocol; it connects, runs the
// client handshake, carries application data in records, and closes with close-notify.
//
// The server's certificate is verified only when the channel's CertificateVerification says so
// (VerifyServerCertificate: chain, signatures, dates, host name); by default no check is made. It
// is used for its RSA key and the log, and kept (ServerCertificate()) until the next handshake.
//
// Which client makes the session is a setting (SetClientVersions): the TLS 1.0 client
// (TlsProtocol, the default) or the modern one (TlsModernClient: TLS 1.3 or TLS 1.2, with SNI
// and ECDHE).
// Once a handshake is done, data goes through the client that made the session.
//
// Every operation uses the given time-out and SocketReadParams for its own duration only (the
// socket's idle time-out is put back afterwards). A failed connect leaves ConnectFailReason()
// set; a failed handshake leaves the socket open and the protocol without a session, so that
// nothing can be sent or read until the next EstablishChannel, which starts from scratch.

#include <memory>

#include "net/SecureChannel.h"
#include "net/tls/TlsEndpoint.h"
#include "net/tls/TlsModernClient.h"
#include "net/tls/TlsProtocol.h"

class QuorvelX509;
struct TlsClientCertificate;

// The clients a channel may use.
enum class TlsClientVersions {
    Classic,  // TLS 1.0, accepting SSL 3.0 (TlsProtocol)
    Modern,   // TLS 1.3 and TLS 1.2 (TlsModernClient)
};

class SChannelQuorvel : public SecureChannel {
public:
    SChannelQuorvel();
    ~SChannelQuorvel() override;

    QuorvelSocket& Socket() override { return endpoint_.Socket(); }

    bool EstablishChannel(bool& dnsFailed, SocketReadParams& params, LogBase& log) override;
    bool EstablishChannel2(QuorvelSocket& connected, SocketReadParams& params,
                           LogBase& log) override;
    bool SendBytes(const unsigned char* data, uint32_t count, uint32_t idleTimeoutMs,
                   SocketReadParams& params, LogBase& log) override;
    bool ReceiveBytes(DataBuffer& target, uint32_t idleTimeoutMs, SocketReadParams& params,
                      bool& endOfData, LogBase& log) override;
    bool CloseChannel(bool closeSocket, uint32_t idleTimeoutMs, SocketReadParams& params,
                      LogBase& log) override;
    void CloseSocketAndReset(LogBase& log) override;
    // Also true when a close-notify (or anything else) waits on an idle connection: a session
    // between requests has nothing to say.
    bool PeerHasClosed() override;

    // The certificate presented when a server asks for one (none by default).
    void SetClientCertificate(const TlsClientCertificate& certificate);
    std::shared_ptr<QuorvelX509> ServerCertificate() const { return serverCertificate_; }
    TlsProtocol& Protocol() { return protocol_; }
    TlsModernClient& ModernProtocol() { return modern_; }
    void SetClientVersions(TlsClientVersions versions) { versions_ = versions; }
    TlsClientVersions ClientVersions() const { return versions_; }

private:
    // The handshake over the connected socket, with the events and texts around it.
    bool Handshake(SocketReadParams& params, LogBase& log);
    bool ModernHandshake(SocketReadParams& params, LogBase& log);
    // Drops both clients' sessions; data goes through the classic one until a handshake.
    void ResetSessions();

    TlsEndpoint endpoint_;
    TlsProtocol protocol_;
    TlsModernClient modern_;
    TlsClientVersions versions_ = TlsClientVersions::Classic;
    TlsApplicationChannel* session_ = &protocol_;  // the client that made the session
    std::shared_ptr<QuorvelX509> serverCertificate_;
    std::unique_ptr<TlsClientCertificate> clientCertificate_;
};
