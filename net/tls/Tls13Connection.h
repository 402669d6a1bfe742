#pragma once
// Tls13Connection: the TLS 1.3 client of one connection. TlsModernClient sends the hello (TLS
// 1.3 and 1.2 offered, an X25519 key share, a random session id) and reads the server's first
// answer; when that chooses TLS 1.3 this class goes on with it. It has its own records (a
// TlsRecordLayer whose protection is a Tls13RecordProtection once keys are set), its own key
// schedule (Tls13KeySchedule) and messages (Tls13ServerMessages, Tls13CertificateVerify).
//
//   client                                    server
//   ClientHello (key share X25519)    -->
//                                     <--     HelloRetryRequest (group P-256)     [when asked]
//   [ChangeCipherSpec] ClientHello (P-256) -->
//                                     <--     ServerHello (key share)
//                                             {EncryptedExtensions, [CertificateRequest],
//                                              Certificate, CertificateVerify, Finished}
//   [ChangeCipherSpec] {[Certificate (empty)], Finished} -->
//   [application data]                <->     [application data]
// ({} under handshake keys, [] under application keys.) A HelloRetryRequest must ask for P-256,
// the one group offered without a share (with a cookie or not, which the second hello echoes).
// No pre-shared key or early data is offered. The middlebox compatibility mode is
// kept: a session id in the hello, one ChangeCipherSpec before the client's second flight,
// and the server's one (unprotected, once) passed over before its Finished.
//
// After the handshake: a NewSessionTicket is accepted and dropped (no resumption); a KeyUpdate
// moves the server's keys on and, when the server asks for it, the client's after a KeyUpdate
// of its own. Alerts other than close_notify and user_canceled end the connection.
//
// A failed handshake sends a fatal alert where the server's message was at fault, and wipes
// every secret; the traffic secrets and keys go with the object.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/DataBuffer.h"
#include "net/tls/TlsApplicationChannel.h"
#include "net/tls/TlsModernClientHello.h"
#include "net/tls/TlsRawRecord.h"
#include "net/tls/TlsRecordLayer.h"

class LogBase;
class P256KeyPair;
class QuorvelX509;
class Tls13KeySchedule;
class TlsCertificates;
class TlsModernServerHello;
class TlsTransport;
class X25519KeyPair;
struct SocketReadParams;
struct Tls13CipherSuite;
struct TlsHelloExchange;

class Tls13Connection : public TlsApplicationChannel {
public:
    // Runs once the server's certificates are read; false fails the handshake.
    using CertificateCheck = std::function<bool(const TlsCertificates&, LogBase&)>;

    Tls13Connection();
    ~Tls13Connection() override;
    Tls13Connection(const Tls13Connection&) = delete;
    Tls13Connection& operator=(const Tls13Connection&) = delete;

    void SetCertificateCheck(CertificateCheck check) { certificateCheck_ = std::move(check); }

    // Goes on from the server's first answer (a ServerHello or a HelloRetryRequest choosing TLS
    // 1.3) to a hello that offered `share`.
    bool ContinueHandshake(TlsTransport& transport, const TlsHelloExchange& start,
                           const X25519KeyPair& share, SocketReadParams& params, LogBase& log);
    bool SendApplicationData(const unsigned char* data, uint32_t count, SocketReadParams& params,
                             LogBase& log) override;
    bool ReadApplicationData(DataBuffer& target, SocketReadParams& params, LogBase& log) override;
    bool SendCloseNotify(SocketReadParams& params, LogBase& log) override;
    void Reset() override;

    bool HandshakeComplete() const { return handshakeComplete_; }
    bool CloseNotifyReceived() const override { return closeNotifyReceived_; }
    const Tls13CipherSuite* Suite() const { return suite_; }
    uint16_t Group() const { return group_; }
    bool RetriedHello() const { return retriedHello_; }
    int LastAlertDescription() const { return lastAlertDescription_; }
    // The server's first certificate of this session; null before a handshake.
    std::shared_ptr<QuorvelX509> ServerCertificate() const;

private:
    // --- flights (Tls13Connection.cpp)
    bool RunHandshake(const TlsHelloExchange& start, const X25519KeyPair& share,
                      SocketReadParams& params, LogBase& log);
    bool RetryHello(const TlsHelloExchange& start, SocketReadParams& params, LogBase& log);
    bool CheckServerHello(const TlsModernServerHello& hello, SocketReadParams& params,
                          LogBase& log);
    bool AgreeOnSecret(const TlsModernServerHello& hello, const X25519KeyPair& share,
                       SocketReadParams& params, LogBase& log);
    bool ReadServerFlight(SocketReadParams& params, LogBase& log);
    bool CheckServerFinished(const DataBuffer& body, SocketReadParams& params, LogBase& log);
    bool SendClientFlight(SocketReadParams& params, LogBase& log);
    // The keys of `trafficSecret` protect this side's records (write) or the server's (read).
    bool InstallKeys(const unsigned char* trafficSecret, bool read, LogBase& log);
    bool SendHandshake(const DataBuffer& message, SocketReadParams& params, LogBase& log);
    bool SendCompatibilityChangeCipherSpec(SocketReadParams& params, LogBase& log);
    // The hash of the transcript's first `length` bytes.
    void TranscriptHash(uint32_t length, unsigned char* out) const;
    bool Abort(uint8_t alert, const char* text, SocketReadParams& params, LogBase& log);

    // --- records and messages (Tls13ConnectionRecords.cpp)
    // The next whole handshake message (type, body), added to the transcript (where it starts
    // is kept in lastMessageStart_); false on a failure or an alert.
    bool NextMessage(uint8_t& type, DataBuffer& body, SocketReadParams& params, LogBase& log);
    bool ReadOneRecord(SocketReadParams& params, LogBase& log);
    // Logs the alert; true for one that lets the connection go on (user_canceled).
    bool HandleAlert(const TlsRawRecord& record, LogBase& log);
    // Cuts the first whole message out of handshakeBytes_; false when none is whole yet.
    bool TakeMessage(uint8_t& type, DataBuffer& body, DataBuffer* whole);
    bool HandlePostHandshakeMessages(SocketReadParams& params, LogBase& log);
    bool HandleKeyUpdate(const DataBuffer& body, SocketReadParams& params, LogBase& log);

    TlsRecordLayer records_;
    TlsTransport* transport_ = nullptr;
    CertificateCheck certificateCheck_;

    TlsRawRecord record_;
    DataBuffer handshakeBytes_;  // received handshake bytes not yet cut into messages
    DataBuffer transcript_;      // every handshake message so far, in order
    uint32_t lastMessageStart_ = 0;
    bool handshakeTooLarge_ = false;
    bool changeCipherSpecReceived_ = false;
    bool changeCipherSpecSent_ = false;
    bool closeNotifyReceived_ = false;
    int lastAlertDescription_ = -1;

    TlsModernClientHello hello_;  // as last sent
    const Tls13CipherSuite* suite_ = nullptr;
    uint16_t group_ = 0;
    bool retriedHello_ = false;
    std::unique_ptr<P256KeyPair> retryShare_;  // the share of a second hello
    bool certificateRequested_ = false;
    DataBuffer certificateRequestContext_;
    std::unique_ptr<TlsCertificates> certificates_;
    std::unique_ptr<Tls13KeySchedule> keys_;
    bool handshakeComplete_ = false;
};
