#pragma once
// SChannelQuorvel: the library's secure channel (SecureChannel.h) over its own TLS client. It
// owns a TlsEndpoint (and through it the socket) and a TlsProtocol; it connects, runs the
// client handshake, carries application data in records, and closes with close-notify.
//
// The server's certificate is verified only when the channel's CertificateVerification says so
// (VerifyServerCertificate: chain, signatures, dates, host name), by both clients alike; by
// default no check is made. It is used for its key and the log, and kept (ServerCertificate())
// until the next handshake.
//
// Which client makes the session follows the channel's hello policy (SetHelloPolicy): the
// TLS 1.0 client (TlsProtocol) sends its hello first, byte for byte the classic one; when the
// server refuses it (TlsHelloRefusal: a protocol_version, handshake_failure or
// insufficient_security alert, or a close before the ServerHello), the channel logs the
// fallback and its reason, connects again once and runs the modern client (TlsModernClient:
// TLS 1.3 or TLS 1.2, with SNI and ECDHE). A server that completed a modern handshake is remembered
// for the process (TlsModernHosts) and gets the modern hello first from then on; if that fails it
// is forgotten, so that the next connection starts over with the TLS 1.0 hello. ModernOnly and
// ClassicOnly send one hello only. Over a connection opened elsewhere (EstablishChannel2) the
// channel cannot connect again: there a refused TLS 1.0 hello ends the handshake, and
// RefusedHelloReason() tells the opener (a proxy tunnel), which may open another connection and
// hand it over with the modern hello.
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
    // Whether the last handshake that succeeded (its session open or closed since) was the
    // modern client's.
    bool SessionIsModern() const { return sessionIsModern_; }

private:
    bool Connect(bool& dnsFailed, SocketReadParams& params, LogBase& log);
    // The handshakes over the connected socket, as the hello policy orders them; `canReconnect`
    // when the channel opened the connection itself (and so may open another).
    bool Handshake(bool canReconnect, SocketReadParams& params, LogBase& log);
    bool ClassicHandshake(SocketReadParams& params, LogBase& log);
    bool ModernHandshake(SocketReadParams& params, LogBase& log);
    // After a refused TLS 1.0 hello: a new connection with the modern hello.
    bool FallBackToModern(const char* reason, SocketReadParams& params, LogBase& log);
    bool Established(SocketReadParams& params, LogBase& log);
    // Drops both clients' sessions; data goes through the classic one until a handshake.
    void ResetSessions();

    TlsEndpoint endpoint_;
    TlsProtocol protocol_;
    TlsModernClient modern_;
    TlsApplicationChannel* session_ = &protocol_;  // the client that made the session
    bool sessionIsModern_ = false;
    std::shared_ptr<QuorvelX509> serverCertificate_;
    std::unique_ptr<TlsClientCertificate> clientCertificate_;
};
