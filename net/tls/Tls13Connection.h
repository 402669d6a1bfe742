#pragma once
// Tls13Connection: the TLS 1.3 client of one connection. TlsModernClient sends the hello (TLS
// 1.3 and 1.2 offered, an X25519 key share, a random session id) and reads the server's first
// answer; when that chooses TLS 1.3 this class goes on with it. What it shares with the TLS 1.2
// client (records, alerts, application data) is TlsModernSession's. Its records are protected by a
// Tls13RecordProtection once keys are set; it has its own key schedule (Tls13KeySchedule) and
// messages (Tls13ServerMessages, Tls13CertificateVerify).
//
//   client                                    server
//   ClientHello (key share X25519)    -->
//                                     <--     HelloRetryRequest (P-256 or a cookie) [if asked]
//   [ChangeCipherSpec] ClientHello (P-256 or X25519 again, cookie) -->
//                                     <--     ServerHello (key share)
//                                             {EncryptedExtensions, [CertificateRequest],
//                                              Certificate, CertificateVerify, Finished}
//   [ChangeCipherSpec] {[Certificate (empty)], Finished} -->
//   [application data]                <->     [application data]
// ({} under handshake keys, [] under application keys.) A HelloRetryRequest asks for P-256,
// the one group offered without a share, or carries only a cookie (then the second hello sends
// the X25519 share again); the second hello echoes a cookie.
// No pre-shared key or early data is offered. The middlebox compatibility mode is
// kept: a session id in the hello, one ChangeCipherSpec before the client's second flight,
// and the server's one (unprotected, once) passed over before its Finished.
//
// After the handshake: a NewSessionTicket is accepted and dropped (no resumption); a KeyUpdate
// moves the server's keys on and, when the server asks for it, the client's after a KeyUpdate
// of its own. The caller may also move the client's keys on (UpdateTrafficKeys), asking the
// server to follow or not. Alerts other than close_notify and user_canceled end the connection.
//
// A failed handshake sends a fatal alert where the server's message was at fault, and wipes
// every secret; the traffic secrets and keys go with the object.

#include <cstdint>
#include <memory>

#include "core/DataBuffer.h"
#include "net/tls/TlsModernClientHello.h"
#include "net/tls/TlsModernSession.h"

class LogBase;
class P256KeyPair;
class Tls13KeySchedule;
class TlsModernServerHello;
class TlsTransport;
class X25519KeyPair;
struct SocketReadParams;
struct Tls13CipherSuite;
struct TlsHelloExchange;

class Tls13Connection : public TlsModernSession {
public:
    Tls13Connection();
    ~Tls13Connection() override;

    // Goes on from the server's first answer (a ServerHello or a HelloRetryRequest choosing TLS
    // 1.3) to a hello that offered `share`.
    bool ContinueHandshake(TlsTransport& transport, const TlsHelloExchange& start,
                           const X25519KeyPair& share, SocketReadParams& params, LogBase& log);
    void Reset() override;
    // Moves this side's traffic keys on (a KeyUpdate under the current keys, everything after
    // it under the next); `askServer` asks the server to do the same with its own, which it
    // answers with a KeyUpdate that ReadApplicationData takes.
    bool UpdateTrafficKeys(bool askServer, SocketReadParams& params, LogBase& log);

    const Tls13CipherSuite* Suite() const { return suite_; }
    uint16_t Group() const { return group_; }
    bool RetriedHello() const { return retriedHello_; }

protected:
    // Every alert but close_notify and user_canceled ends the connection.
    bool AlertLetsSessionGoOn(uint8_t level, uint8_t description) const override;
    // The compatibility record, passed over.
    bool TakeChangeCipherSpec() override;
    // NewSessionTicket (dropped) and KeyUpdate.
    bool HandlePostHandshakeMessages(SocketReadParams& params, LogBase& log) override;

private:
    // --- flights (Tls13Connection.cpp)
    bool RunHandshake(const TlsHelloExchange& start, const X25519KeyPair& share,
                      SocketReadParams& params, LogBase& log);
    bool RetryHello(const TlsHelloExchange& start, const X25519KeyPair& share,
                    SocketReadParams& params, LogBase& log);
    bool SendSecondHello(const TlsHelloExchange& start, SocketReadParams& params, LogBase& log);
    bool CheckServerHello(const TlsModernServerHello& hello, SocketReadParams& params,
                          LogBase& log);
    bool AgreeOnSecret(const TlsModernServerHello& hello, const X25519KeyPair& share,
                       SocketReadParams& params, LogBase& log);
    bool ReadServerFlight(SocketReadParams& params, LogBase& log);
    bool CheckServerFinished(const DataBuffer& body, SocketReadParams& params, LogBase& log);
    bool SendClientFlight(SocketReadParams& params, LogBase& log);
    // The keys of `trafficSecret` protect this side's records (write) or the server's (read).
    bool InstallKeys(const unsigned char* trafficSecret, bool read, LogBase& log);
    bool SendCompatibilityChangeCipherSpec(SocketReadParams& params, LogBase& log);
    // The hash of the transcript's first `length` bytes.
    void TranscriptHash(uint32_t length, unsigned char* out) const;

    // --- messages after the handshake (Tls13ConnectionRecords.cpp)
    bool HandleKeyUpdate(const DataBuffer& body, SocketReadParams& params, LogBase& log);
    // Sends a KeyUpdate with this request_update and moves the client's keys on.
    bool SendKeyUpdate(uint8_t request, SocketReadParams& params, LogBase& log);

    bool changeCipherSpecSent_ = false;
    TlsModernClientHello hello_;  // as last sent
    const Tls13CipherSuite* suite_ = nullptr;
    uint16_t group_ = 0;
    bool retriedHello_ = false;
    std::unique_ptr<P256KeyPair> retryShare_;  // the share of a second hello
    bool certificateRequested_ = false;
    DataBuffer certificateRequestContext_;
    std::unique_ptr<Tls13KeySchedule> keys_;
};
