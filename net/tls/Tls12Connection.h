#pragma once
// Tls12Connection: the TLS 1.2 client of one connection, beside TlsProtocol (the TLS 1.0 /
// SSL 3.0 client). What it shares with the TLS 1.3 client (records, alerts, application data)
// is TlsModernSession's. Its records are protected after the change-cipher-spec by a
// Tls12AeadProtection; it has its own messages (TlsModernClientHello,
// TlsModernServerHello, TlsEcdheServerKeyExchange) and its own key schedule (Tls12KeySchedule).
//
//   client                                    server
//   ClientHello (modern, TLS 1.2)     -->
//                                     <--     ServerHello, Certificate, [ServerKeyExchange],
//                                             [CertificateRequest], ServerHelloDone
//   [Certificate (empty)], ClientKeyExchange,
//   ChangeCipherSpec, Finished        -->
//                                     <--     ChangeCipherSpec, Finished
//
// ECDHE suites over X25519 or P-256, the ServerKeyExchange signature verified with the
// certificate's key, and (last in preference) RSA key exchange with AES-GCM (Tls12CipherSuite). The
// server must answer renegotiation_info (secure renegotiation) and is never renegotiated with: a
// HelloRequest gets a no_renegotiation warning. Extended master secret is used when the server
// agrees.
//
//   Tls12Connection tls;
//   tls.Handshake(transport, "feeds.example.org", params, log);
//   tls.SendApplicationData(bytes, n, params, log);
//   tls.ReadApplicationData(target, params, log);   // false with CloseNotifyReceived() at end
//   tls.SendCloseNotify(params, log);
// A failed handshake sends a fatal alert where the server's message was at fault, and wipes
// every secret; the master secret and keys go with the object.

#include <cstdint>
#include <memory>
#include <string>

#include "net/tls/Tls12CipherSuite.h"
#include "net/tls/TlsModernSession.h"

class LogBase;
class Tls12KeySchedule;
class TlsEcdheServerKeyExchange;
class TlsModernServerHello;
class TlsRandomSource;
class TlsTransport;
struct SocketReadParams;
struct TlsHelloExchange;

class Tls12Connection : public TlsModernSession {
public:
    Tls12Connection();
    ~Tls12Connection() override;

    void SetRandomSource(TlsRandomSource& source) { random_ = &source; }

    bool Handshake(TlsTransport& transport, const std::string& host, SocketReadParams& params,
                   LogBase& log);
    // Goes on from a ServerHello that chose TLS 1.2 in answer to the hello of TlsModernClient
    // (which offered TLS 1.3 as well).
    bool ContinueHandshake(TlsTransport& transport, const TlsHelloExchange& start,
                           SocketReadParams& params, LogBase& log);
    void Reset() override;

    const Tls12CipherSuite* Suite() const { return suite_; }
    bool UsedExtendedMasterSecret() const { return extendedMasterSecret_; }

protected:
    // A warning (an unrecognized server name, a declined renegotiation) does not end anything.
    bool AlertLetsSessionGoOn(uint8_t level, uint8_t description) const override;
    // Only between messages, where the server's Finished is due; it installs the read keys.
    bool TakeChangeCipherSpec() override;
    // A server may only ask for a renegotiation, which this client declines.
    bool HandlePostHandshakeMessages(SocketReadParams& params, LogBase& log) override;

private:
    // --- flights (Tls12Connection.cpp)
    bool RunHandshake(const std::string& host, SocketReadParams& params, LogBase& log);
    // Everything after the ServerHello.
    bool FinishHandshake(SocketReadParams& params, LogBase& log);
    bool SendClientHello(const std::string& host, SocketReadParams& params, LogBase& log);
    bool ReadServerHello(SocketReadParams& params, LogBase& log);
    bool AcceptServerHello(const TlsModernServerHello& hello, SocketReadParams& params,
                           LogBase& log);
    bool ReadServerFlight(SocketReadParams& params, LogBase& log);
    bool SendClientFlight(SocketReadParams& params, LogBase& log);
    bool ReadServerFinished(SocketReadParams& params, LogBase& log);
    // The ClientKeyExchange message and the pre-master secret, by the suite's key exchange.
    bool BuildKeyExchange(DataBuffer& message, DataBuffer& preMaster, LogBase& log);
    bool AgreeOnPreMaster(DataBuffer& clientPoint, DataBuffer& preMaster, LogBase& log);
    bool EncryptPreMaster(DataBuffer& message, DataBuffer& preMaster, LogBase& log);
    bool InstallKeys(LogBase& log);
    // The hash of the transcript's first `length` bytes.
    void TranscriptHash(uint32_t length, unsigned char* out) const;

    TlsRandomSource* random_;
    bool finishedDue_ = false;  // the server's change_cipher_spec may come
    unsigned char clientRandom_[32] = {};
    unsigned char serverRandom_[32] = {};
    const Tls12CipherSuite* suite_ = nullptr;
    bool extendedMasterSecret_ = false;
    bool certificateRequested_ = false;
    std::unique_ptr<TlsEcdheServerKeyExchange> serverKey_;
    std::unique_ptr<Tls12KeySchedule> keys_;
};
