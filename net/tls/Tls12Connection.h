#pragma once
// Tls12Connection: the TLS 1.2 client of one connection, beside TlsProtocol (the TLS 1.0 /
// SSL 3.0 client). It has its own records (a TlsRecordLayer whose protection after the
// change-cipher-spec is a Tls12AeadProtection), its own messages (TlsModernClientHello,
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
#include <functional>
#include <memory>
#include <string>

#include "core/DataBuffer.h"
#include "net/tls/Tls12CipherSuite.h"
#include "net/tls/TlsApplicationChannel.h"
#include "net/tls/TlsRawRecord.h"
#include "net/tls/TlsRecordLayer.h"

class LogBase;
class QuorvelX509;
class Tls12KeySchedule;
class TlsCertificates;
class TlsEcdheServerKeyExchange;
class TlsModernServerHello;
class TlsRandomSource;
class TlsTransport;
struct SocketReadParams;
struct TlsHelloExchange;

class Tls12Connection : public TlsApplicationChannel {
public:
    // Runs once the server's certificates are read; false fails the handshake.
    using CertificateCheck = std::function<bool(const TlsCertificates&, LogBase&)>;

    Tls12Connection();
    ~Tls12Connection() override;
    Tls12Connection(const Tls12Connection&) = delete;
    Tls12Connection& operator=(const Tls12Connection&) = delete;

    void SetRandomSource(TlsRandomSource& source) { random_ = &source; }
    void SetCertificateCheck(CertificateCheck check) { certificateCheck_ = std::move(check); }

    bool Handshake(TlsTransport& transport, const std::string& host, SocketReadParams& params,
                   LogBase& log);
    // Goes on from a ServerHello that chose TLS 1.2 in answer to the hello of TlsModernClient
    // (which offered TLS 1.3 as well).
    bool ContinueHandshake(TlsTransport& transport, const TlsHelloExchange& start,
                           SocketReadParams& params, LogBase& log);
    bool SendApplicationData(const unsigned char* data, uint32_t count, SocketReadParams& params,
                             LogBase& log) override;
    bool ReadApplicationData(DataBuffer& target, SocketReadParams& params, LogBase& log) override;
    bool SendCloseNotify(SocketReadParams& params, LogBase& log) override;
    void Reset() override;

    bool HandshakeComplete() const { return handshakeComplete_; }
    bool CloseNotifyReceived() const override { return closeNotifyReceived_; }
    const Tls12CipherSuite* Suite() const { return suite_; }
    bool UsedExtendedMasterSecret() const { return extendedMasterSecret_; }
    int LastAlertDescription() const { return lastAlertDescription_; }
    // The server's first certificate of this session; null before a handshake.
    std::shared_ptr<QuorvelX509> ServerCertificate() const;

private:
    // --- flights (Tls12Connection.cpp)
    // Keeps the alert of a failed handshake and wipes the rest.
    bool Conclude(bool succeeded, LogBase& log);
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
    bool SendHandshake(const DataBuffer& message, SocketReadParams& params, LogBase& log);
    // The hash of the transcript's first `length` bytes.
    void TranscriptHash(uint32_t length, unsigned char* out) const;
    bool Abort(uint8_t alert, const char* text, SocketReadParams& params, LogBase& log);

    // --- records and messages (Tls12ConnectionRecords.cpp)
    // The next whole handshake message (type, body), added to the transcript (where it starts
    // is kept in lastMessageStart_); false on a failure or an alert. A change-cipher-spec met
    // while `allowChangeCipherSpec` installs the read keys.
    bool NextMessage(uint8_t& type, DataBuffer& body, bool allowChangeCipherSpec,
                     SocketReadParams& params, LogBase& log);
    bool ReadOneRecord(SocketReadParams& params, LogBase& log);
    // Logs the alert; true for a warning that lets the connection go on (not close-notify).
    bool HandleAlert(const TlsRawRecord& record, LogBase& log);
    bool HandlePostHandshakeMessage(SocketReadParams& params, LogBase& log);

    TlsRecordLayer records_;
    TlsTransport* transport_ = nullptr;
    TlsRandomSource* random_;
    CertificateCheck certificateCheck_;

    TlsRawRecord record_;
    DataBuffer handshakeBytes_;  // received handshake bytes not yet cut into messages
    DataBuffer transcript_;      // every handshake message so far, in order
    uint32_t lastMessageStart_ = 0;
    bool changeCipherSpecReceived_ = false;
    bool closeNotifyReceived_ = false;
    int lastAlertDescription_ = -1;

    unsigned char clientRandom_[32] = {};
    unsigned char serverRandom_[32] = {};
    const Tls12CipherSuite* suite_ = nullptr;
    bool extendedMasterSecret_ = false;
    bool certificateRequested_ = false;
    std::unique_ptr<TlsCertificates> certificates_;
    std::unique_ptr<TlsEcdheServerKeyExchange> serverKey_;
    std::unique_ptr<Tls12KeySchedule> keys_;
    bool handshakeComplete_ = false;
};
