#pragma once
// TlsModernClient: the modern client of one connection. It sends the hello that offers TLS 1.3
// and TLS 1.2 (TlsModernClientHello: the TLS 1.3 and TLS 1.2 suites, an X25519 key share, a
// random session id for the middlebox compatibility mode), reads the server's first answer,
// and hands the connection to the client of the version chosen: Tls13Connection, or
// Tls12Connection (after checking that a TLS 1.3 server did not get downgraded: a TLS 1.2
// ServerHello whose random ends in the downgrade marker is refused). Data then goes through
// the client that made the session.
//
//   TlsModernClient tls;
//   tls.Handshake(transport, "feeds.example.org", params, log);
//   tls.SendApplicationData(bytes, n, params, log);
//   tls.ReadApplicationData(target, params, log);   // false with CloseNotifyReceived() at end
//   tls.SendCloseNotify(params, log);

#include <cstdint>
#include <memory>
#include <string>

#include "net/tls/Tls12Connection.h"
#include "net/tls/Tls13Connection.h"
#include "net/tls/TlsApplicationChannel.h"
#include "net/tls/TlsRawRecord.h"
#include "net/tls/TlsRecordLayer.h"

class LogBase;
class QuorvelX509;
class TlsRandomSource;
class TlsTransport;
class X25519KeyPair;
struct SocketReadParams;
struct TlsHelloExchange;

class TlsModernClient : public TlsApplicationChannel {
public:
    using CertificateCheck = TlsModernSession::CertificateCheck;

    TlsModernClient();
    ~TlsModernClient() override;
    TlsModernClient(const TlsModernClient&) = delete;
    TlsModernClient& operator=(const TlsModernClient&) = delete;

    void SetRandomSource(TlsRandomSource& source);
    void SetCertificateCheck(const CertificateCheck& check);

    bool Handshake(TlsTransport& transport, const std::string& host, SocketReadParams& params,
                   LogBase& log);
    bool SendApplicationData(const unsigned char* data, uint32_t count, SocketReadParams& params,
                             LogBase& log) override;
    bool ReadApplicationData(DataBuffer& target, SocketReadParams& params, LogBase& log) override;
    bool SendCloseNotify(SocketReadParams& params, LogBase& log) override;
    bool CloseNotifyReceived() const override;
    void Reset() override;

    // The version of the session (0x0304, 0x0303), 0 without one.
    uint16_t Version() const { return version_; }
    // The suite's name, empty without a session.
    std::string SuiteName() const;
    // The last alert the server sent (or -1), also after a failed handshake.
    int LastAlertDescription() const;
    std::shared_ptr<QuorvelX509> ServerCertificate() const;
    Tls13Connection& Tls13() { return tls13_; }
    Tls12Connection& Tls12() { return tls12_; }

private:
    bool RunHandshake(const std::string& host, SocketReadParams& params, LogBase& log);
    bool SendHello(const std::string& host, TlsHelloExchange& exchange, SocketReadParams& params,
                   LogBase& log);
    bool ReadServerHello(TlsHelloExchange& exchange, SocketReadParams& params, LogBase& log);
    bool Abort(uint8_t alert, const char* text, SocketReadParams& params, LogBase& log);

    TlsRecordLayer records_;  // the hello and the server's first answer
    TlsTransport* transport_ = nullptr;
    TlsRandomSource* random_;
    TlsRawRecord record_;
    int lastAlertDescription_ = -1;
    std::unique_ptr<X25519KeyPair> share_;  // the hello's key share, during the handshake
    Tls13Connection tls13_;
    Tls12Connection tls12_;
    TlsModernSession* session_ = nullptr;  // the client that made the session
    uint16_t version_ = 0;
};
