#pragma once
// TlsModernSession: what the TLS 1.2 and TLS 1.3 clients (Tls12Connection, Tls13Connection)
// share beneath their handshakes: the records of one connection (a TlsRecordLayer over a
// TlsTransport), the transcript of handshake messages, handshake messages cut out of handshake
// records, alerts, the server's certificates and the certificate check, application data in
// both directions and the close-notify. Each version adds its flights, its key schedule and what
// it does differently through four hooks:
//   - which alerts let a session go on (TLS 1.2: any warning; TLS 1.3: user_canceled only),
//   - whether a change_cipher_spec may come now and what it does (TLS 1.2: installs the read
//     keys before the server's Finished; TLS 1.3: the compatibility record, passed over),
//   - the handshake messages a server may send after the handshake (TLS 1.2: a HelloRequest,
//     declined; TLS 1.3: tickets and KeyUpdates),
//   - its name in the refusal to send without a session.
//
// A handshake starts with BeginHandshake and ends with Conclude: a failed one keeps the server's
// last alert (for the caller's decision: a fallback, the log) and wipes every secret.

#include <cstdint>
#include <functional>
#include <memory>

#include "core/DataBuffer.h"
#include "net/tls/TlsApplicationChannel.h"
#include "net/tls/TlsRawRecord.h"
#include "net/tls/TlsRecordLayer.h"

class LogBase;
class QuorvelX509;
class TlsCertificates;
class TlsModernServerHello;
class TlsTransport;
struct SocketReadParams;

class TlsModernSession : public TlsApplicationChannel {
public:
    // Runs once the server's certificates are read; false fails the handshake.
    using CertificateCheck = std::function<bool(const TlsCertificates&, LogBase&)>;

    ~TlsModernSession() override;
    TlsModernSession(const TlsModernSession&) = delete;
    TlsModernSession& operator=(const TlsModernSession&) = delete;

    void SetCertificateCheck(CertificateCheck check) { certificateCheck_ = std::move(check); }

    bool SendApplicationData(const unsigned char* data, uint32_t count, SocketReadParams& params,
                             LogBase& log) override;
    bool ReadApplicationData(DataBuffer& target, SocketReadParams& params, LogBase& log) override;
    bool SendCloseNotify(SocketReadParams& params, LogBase& log) override;
    // Versions with state of their own reset it and then call this.
    void Reset() override;

    bool HandshakeComplete() const { return handshakeComplete_; }
    bool CloseNotifyReceived() const override { return closeNotifyReceived_; }
    int LastAlertDescription() const { return lastAlertDescription_; }
    // The server's first certificate of this session; null before a handshake.
    std::shared_ptr<QuorvelX509> ServerCertificate() const;

protected:
    // noSessionText: the error logged when data is to be sent before a handshake.
    explicit TlsModernSession(const char* noSessionText);

    // --- hooks of the version
    // Whether an alert other than close_notify lets the connection go on.
    virtual bool AlertLetsSessionGoOn(uint8_t level, uint8_t description) const = 0;
    // A well-formed change_cipher_spec arrived (the byte 1, the first one) during the
    // handshake: false refuses it (unexpected_message), true takes it.
    virtual bool TakeChangeCipherSpec() = 0;
    // Handshake bytes arrived after the handshake (in handshakeBytes_): handle every whole
    // message there.
    virtual bool HandlePostHandshakeMessages(SocketReadParams& params, LogBase& log) = 0;

    // --- for the flights
    // Drops any earlier session and sends and receives over `transport` from now on.
    void BeginHandshake(TlsTransport& transport);
    // Marks the session established, or keeps the last alert and wipes the rest.
    bool Conclude(bool succeeded, LogBase& log);
    // Logs `text` and sends a fatal alert; false.
    bool Abort(uint8_t alert, const char* text, SocketReadParams& params, LogBase& log);
    // Sends a handshake message (header and body) and adds it to the transcript.
    bool SendHandshake(const DataBuffer& message, SocketReadParams& params, LogBase& log);
    // The next whole handshake message (type, body), added to the transcript (where it starts
    // is kept in lastMessageStart_); false on a failure or an alert.
    bool NextMessage(uint8_t& type, DataBuffer& body, SocketReadParams& params, LogBase& log);
    // The next message, which must be a ServerHello (or HelloRetryRequest) that reads whole.
    bool NextServerHello(TlsModernServerHello& hello, SocketReadParams& params, LogBase& log);
    // Cuts the first whole message out of handshakeBytes_ (also appending its bytes to `whole`
    // when given); false when none is whole yet, or when one is too large (handshakeTooLarge_).
    bool TakeMessage(uint8_t& type, DataBuffer& body, DataBuffer* whole);
    // Refuses a message too large to take (handshakeTooLarge_, set by TakeMessage).
    bool RefuseTooLargeMessage(SocketReadParams& params, LogBase& log);
    // The server's Certificate message was read into certificates_ (`readWhole`: it read
    // without a fault): refuses an unreadable or empty list, then runs the certificate check.
    bool AcceptServerCertificates(bool readWhole, SocketReadParams& params, LogBase& log);

    TlsRecordLayer records_;
    TlsTransport* transport_ = nullptr;
    CertificateCheck certificateCheck_;
    DataBuffer handshakeBytes_;  // received handshake bytes not yet cut into messages
    DataBuffer transcript_;      // every handshake message so far, in order
    uint32_t lastMessageStart_ = 0;
    bool handshakeTooLarge_ = false;
    bool changeCipherSpecReceived_ = false;
    std::unique_ptr<TlsCertificates> certificates_;

private:
    bool ReadOneRecord(SocketReadParams& params, LogBase& log);
    // Logs the alert; true for one that lets the connection go on.
    bool HandleAlert(const TlsRawRecord& record, LogBase& log);
    bool AppendHandshakeRecord(SocketReadParams& params, LogBase& log);

    const char* noSessionText_;
    TlsRawRecord record_;
    bool closeNotifyReceived_ = false;
    int lastAlertDescription_ = -1;
    bool handshakeComplete_ = false;
};

// Appends a handshake message: the 4-byte header (type, 24-bit length) and the body.
bool AppendHandshakeMessage(uint8_t type, const DataBuffer& body, DataBuffer& out);
