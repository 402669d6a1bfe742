#pragma once
// SecureChannel: what the connection object (LoggedSocket2) needs of a TLS channel, and so what
// the HTTP client can ask of one through it. A channel owns the socket its records travel on;
// it connects and runs the client handshake, carries application data, and closes with
// close-notify. The TLS client implements it; the connection object gets its channel from the
// installed factory (SecureChannelFactory.h), so that nothing above net/ makes or names one.
//
//   channel.SetHost("example.com"); channel.SetPort(443); channel.SetProtocolText("default");
//   channel.SetConnectTimeoutSeconds(10); channel.SetIdleTimeoutSeconds(20);
//   bool dnsFailed = false;
//   SocketReadParams params(heartbeatMs, monitor);
//   if (channel.EstablishChannel(dnsFailed, params, log)) {
//       channel.SendBytes(request, n, idleTimeoutMs, params, log);
//       channel.ReceiveBytes(reply, idleTimeoutMs, params, endOfData, log);
//       channel.CloseChannel(/*closeSocket=*/true, idleTimeoutMs, params, log);
//   }
//
// Contracts every channel keeps:
// - The settings (host, port, protocol text, hello policy, time-outs, bind address, verbose,
//   certificate verification) survive reconnects; the time-outs, bind address and rate
//   monitors are those of Socket().
// - EstablishChannel starts from scratch: it closes its socket and forgets any earlier
//   session, connects to host:port with the connect time-out, and runs the handshake. A failed
//   connect leaves ConnectFailReason() set (the codes of ConnectFailCode.h) and dnsFailed tells
//   a failed name lookup. EstablishChannel2 runs the handshake over a connection opened
//   elsewhere (a proxy tunnel, a SOCKS connect), taking the socket over. It cannot connect
//   again itself: when the server refused the TLS 1.0 hello there, RefusedHelloReason() says
//   why, so that whoever opened the connection can open another and hand it over with the
//   modern hello (ModernOnly).
// - SendBytes and ReceiveBytes use the given idle time-out for that call only. `params` brings
//   the heartbeat and the monitor and takes back how a transfer ended: timedOut, aborted,
//   fatalError, and connectionClosed (the socket is no longer connected). ReceiveBytes empties
//   `target` first; `endOfData` tells that the server's close-notify has arrived: a receive that
//   meets it without data fails with endOfData set, one that brings data with it succeeds.
// - CloseChannel sends close-notify (it does not wait for the server's) and, with closeSocket,
//   closes the socket; without a socket it succeeds at once. CloseSocketAndReset closes the
//   socket and forgets the session without a word to the server.

#include <cstdint>
#include <string>

#include "core/StringBuffer.h"
#include "net/SocketReadParams.h"

class DataBuffer;
class LogBase;
class QuorvelSocket;

// Which ClientHello a TLS channel sends. The TLS 1.0 hello is the client's own, byte for byte;
// the modern one offers TLS 1.3 and TLS 1.2 with SNI and ECDHE for servers that refuse TLS 1.0.
enum class TlsHelloPolicy {
    ClassicFirst,  // the TLS 1.0 hello; when the server refuses it, once more with the modern one
    ModernOnly,    // only the modern hello
    ClassicOnly,   // only the TLS 1.0 hello
};

// Whether and how a channel verifies the server's certificate. Off by default: the handshake
// then takes any certificate, as it always has. On, a chain that does not lead from the host's
// certificate to an anchor of the trust store (a PEM file, or a folder of them; empty: the
// system's, /etc/ssl/certs) fails the handshake.
struct CertificateVerification {
    static constexpr const char* kSystemTrustStore = "/etc/ssl/certs";

    bool enabled = false;
    std::string trustStore;
    bool allowSha1 = false;  // SHA-1 signatures on the chain (collisions can be made)
};

class SecureChannel {
public:
    static constexpr int kDefaultPort = 443;

    virtual ~SecureChannel();

    // The socket under the channel.
    virtual QuorvelSocket& Socket() = 0;

    // --- settings
    void SetHost(const char* host) { host_.SetString(host); }
    const StringBuffer& Host() const { return host_; }
    void SetPort(int port) { port_ = port; }
    int Port() const { return port_; }
    // How the protocol version is chosen ("default", "ssl3.0", ...); the channel reads it.
    void SetProtocolText(const char* text) { protocolText_.SetString(text); }
    const StringBuffer& ProtocolText() const { return protocolText_; }
    void SetHelloPolicy(TlsHelloPolicy policy) { helloPolicy_ = policy; }
    TlsHelloPolicy HelloPolicy() const { return helloPolicy_; }
    void SetVerbose(bool on) { verbose_ = on; }
    bool Verbose() const { return verbose_; }
    void SetConnectTimeoutSeconds(uint32_t seconds);
    void SetIdleTimeoutSeconds(uint32_t seconds);  // 0 means six hours
    // The local address to bind before connecting: its first "http://" and every "/" are
    // removed; the local port is left to the system.
    void SetBindAddress(const char* address);
    void SetPerfMonitoring(bool on);
    void ResetPerfMonitors();
    void SetCertificateVerification(const CertificateVerification& verification) {
        certificateVerification_ = verification;
    }
    const CertificateVerification& Verification() const { return certificateVerification_; }

    // --- state
    bool IsConnected();
    int ConnectFailReason() const { return connectFailReason_; }
    // After a failed EstablishChannel2 under ClassicFirst: the server's refusal of the TLS 1.0
    // hello in words ("protocol_version alert", ...); null after any other outcome.
    const char* RefusedHelloReason() const { return refusedHelloReason_; }
    // Whether the server has ended a connection that sat idle: the end of the connection is
    // waiting on the socket. A TLS client also looks for a close-notify waiting to be read.
    virtual bool PeerHasClosed();

    // --- connecting
    virtual bool EstablishChannel(bool& dnsFailed, SocketReadParams& params, LogBase& log) = 0;
    virtual bool EstablishChannel2(QuorvelSocket& connected, SocketReadParams& params,
                                   LogBase& log) = 0;

    // --- application data
    virtual bool SendBytes(const unsigned char* data, uint32_t count, uint32_t idleTimeoutMs,
                           SocketReadParams& params, LogBase& log) = 0;
    virtual bool ReceiveBytes(DataBuffer& target, uint32_t idleTimeoutMs, SocketReadParams& params,
                              bool& endOfData, LogBase& log) = 0;

    // --- closing
    virtual bool CloseChannel(bool closeSocket, uint32_t idleTimeoutMs, SocketReadParams& params,
                              LogBase& log) = 0;
    virtual void CloseSocketAndReset(LogBase& log) = 0;

protected:
    int connectFailReason_ = 0;
    const char* refusedHelloReason_ = nullptr;  // a string literal

private:
    StringBuffer host_;
    int port_ = kDefaultPort;
    StringBuffer protocolText_;
    TlsHelloPolicy helloPolicy_ = TlsHelloPolicy::ClassicFirst;
    bool verbose_ = false;
    CertificateVerification certificateVerification_;
};
