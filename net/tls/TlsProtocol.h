#pragma once
// TlsProtocol: the SSL 3.0 / TLS 1.0 client of one connection: the records (TlsRecordLayer),
// what they carry, and the client handshake. It offers TLS 1.0 and accepts a server's SSL 3.0
// answer; only RSA key exchange, always a new session.
//
// Its files, by concern:
//   TlsProtocol.cpp          state, reset, the handshake message queue, application data in
//                            both directions (with renegotiation when a server asks), close-notify
//   TlsProtocolRecords.cpp   what each received record means (ProcessTlsRecord), cutting
//                            handshake records into messages, reading until progress
//                            (ReadMessages)
//   TlsMessageHandling.cpp   each received handshake message: parsed and queued
//   TlsClientHandshake.cpp   the client handshake, one method per flight
//   TlsKeyDerivation.cpp     master secret, key block, pending protection, Finished data
//
// API summary (the secure channel is the caller):
//   protocol.Reset();                                        before a connection's first hello
//   protocol.ClientHandshake(transport, params, clientCert, log, verbose);
//   protocol.SendApplicationData(data, n, params, log);      records of at most 16384 bytes
//   protocol.ReadApplicationData(target, params, log);       false with CloseNotifyReceived()
//                                                            at the server's close-notify
//   protocol.SendCloseNotify(params, log);
// A handshake leaves the server's certificates (ServerCertificates()) until the next one.
//
// Seams for what later versions add: the key schedule of each version (TlsKeySchedule), the
// protection of records (TlsRecordProtection), the suite table (TlsCipherSuite), and a check
// of the server's certificates that runs once the server's flight is read (SetCertificateCheck;
// none by default: this client does not verify the server's certificate).
//
// Secrets: the pre-master secret is wiped once the master secret exists, the key block once it
// is split, and the master secret and all keys when the protocol is reset or destroyed.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "core/DataBuffer.h"
#include "core/StringBuffer.h"
#include "net/crypto/Md5.h"
#include "net/crypto/Sha1.h"
#include "net/tls/TlsApplicationChannel.h"
#include "net/tls/TlsConstants.h"
#include "net/tls/TlsRawRecord.h"
#include "net/tls/TlsRecordLayer.h"

class LogBase;
class QuorvelX509;
class TlsCertificateRequest;
class TlsCertificates;
class TlsClientHello;
class TlsFinished;
class TlsHandshakeMessage;
class TlsRandomSource;
class TlsServerHello;
class TlsTransport;
struct SocketReadParams;
struct TlsClientCertificate;

// Runs after the server's flight is read, before the client answers it; false fails the
// handshake (the check logs why).
using TlsCertificateCheck =
    std::function<bool(const TlsCertificates& serverCertificates, LogBase& log)>;

class TlsProtocol : public TlsApplicationChannel {
public:
    // A handshake message larger than this is refused; certificate chains stay far below it.
    static constexpr uint32_t kMaxHandshakeMessage = 262144;
    // Application data that arrives while nobody reads (during a handshake) is kept up to this.
    static constexpr uint32_t kMaxUnreadApplicationData = 1048576;
    // Certificate-authority names kept from the CertificateRequest messages of a connection.
    static constexpr size_t kMaxAcceptableCaNames = 1024;

    TlsProtocol();
    ~TlsProtocol() override;
    TlsProtocol(const TlsProtocol&) = delete;
    TlsProtocol& operator=(const TlsProtocol&) = delete;

    void Reset() override;
    void SetRandomSource(TlsRandomSource& source) { random_ = &source; }
    void SetCertificateCheck(TlsCertificateCheck check) { certificateCheck_ = std::move(check); }

    bool ClientHandshake(TlsTransport& transport, SocketReadParams& params,
                         const TlsClientCertificate* clientCertificate, LogBase& log, bool verbose);
    bool SendApplicationData(const unsigned char* data, uint32_t count, SocketReadParams& params,
                             LogBase& log) override;
    bool ReadApplicationData(DataBuffer& target, SocketReadParams& params, LogBase& log) override;
    bool SendCloseNotify(SocketReadParams& params, LogBase& log) override;

    bool HandshakeComplete() const { return handshakeComplete_; }
    bool CloseNotifyReceived() const override { return closeNotifyReceived_; }
    uint8_t VersionMinor() const { return records_.Minor(); }
    // The suite the server chose (zeros before a ServerHello).
    void CipherSuite(uint8_t code[2]) const;
    // The server's first certificate of the last handshake; null when it sent none.
    std::shared_ptr<QuorvelX509> ServerCertificate() const;
    const std::vector<StringBuffer>& AcceptableCaNames() const { return acceptableCaNames_; }
    int LastAlertLevel() const { return lastAlertLevel_; }
    int LastAlertDescription() const { return lastAlertDescription_; }
    // Whether the last handshake got as far as the server's ServerHello, and whether it ended
    // before it because the server closed (or reset) the connection: how a server that will not
    // speak TLS 1.0 may answer the hello.
    bool ServerHelloReceived() const { return serverHello_ != nullptr; }
    bool ClosedBeforeServerHello() const { return closedBeforeServerHello_; }

private:
    // --- records (TlsProtocolRecords.cpp)
    int ProcessTlsRecord(TlsRawRecord& record, LogBase& log);
    int ProcessAlert(const TlsRawRecord& record, LogBase& log);
    int ProcessApplicationData(const TlsRawRecord& record, LogBase& log);
    int ProcessHandshakeRecord(const TlsRawRecord& record, LogBase& log);
    int ReadMessages(SocketReadParams& params, LogBase& log);

    // --- handshake messages (TlsMessageHandling.cpp)
    bool HandleHandshakeMessage(uint8_t type, const unsigned char* body, uint32_t length,
                                LogBase& log);
    bool HandleSsl2Hello(const TlsRawRecord& record, LogBase& log);
    template <class Message>
    bool ParseAndQueue(const unsigned char* body, uint32_t length, const char* queueText,
                       LogBase& log);

    // --- the queue (TlsProtocol.cpp)
    int FirstQueuedType() const;  // -1 when empty
    std::unique_ptr<TlsHandshakeMessage> TakeFirst();
    template <class Message>
    std::unique_ptr<Message> TakeFirstAs(uint8_t type);
    void LogQueue(LogBase& log) const;

    // --- the client handshake (TlsClientHandshake.cpp)
    // One whole handshake; on failure its messages and secrets are dropped.
    bool Handshake(SocketReadParams& params, LogBase& log);
    bool RunClientHandshake(SocketReadParams& params, LogBase& log);
    void StartHandshake();
    bool SendClientHello(SocketReadParams& params, LogBase& log);
    int ReadHandshakeProgress(bool orChangeCipherSpec, SocketReadParams& params, LogBase& log);
    bool ReadServerHello(SocketReadParams& params, LogBase& log);
    bool ReadServerFlight(SocketReadParams& params, LogBase& log);
    bool SendClientCertificate(SocketReadParams& params, LogBase& log);
    bool SendClientKeyExchange(SocketReadParams& params, LogBase& log);
    bool SendCertificateVerify(SocketReadParams& params, LogBase& log);
    bool SendChangeCipherSpecAndFinished(SocketReadParams& params, LogBase& log);
    bool ReadServerFinished(SocketReadParams& params, LogBase& log);
    bool BuildClientKeyExchange(DataBuffer& message, LogBase& log);
    bool BuildCertificateVerify(DataBuffer& message, LogBase& log);
    // Adds a message we send to the running hashes, then sends it.
    bool SendHandshakeMessage(const DataBuffer& message, SocketReadParams& params, LogBase& log);
    void HashHandshakeBytes(const unsigned char* bytes, uint32_t count);

    // --- keys (TlsKeyDerivation.cpp)
    bool ComputeMasterSecret(LogBase& log);
    bool DeriveKeys(bool clientSide, LogBase& log);
    bool ComputeFinished(bool clientSide, unsigned char* out, uint32_t& length, LogBase& log);
    void WipeSecrets();

    TlsRecordLayer records_;
    TlsTransport* transport_ = nullptr;
    TlsRandomSource* random_;
    TlsCertificateCheck certificateCheck_;
    bool verbose_ = false;

    // Record-level state.
    std::deque<std::unique_ptr<TlsHandshakeMessage>> handshakeQueue_;
    DataBuffer partialHandshake_;
    DataBuffer receivedTranscript_;
    DataBuffer appData_;
    DataBuffer* appReadTarget_ = nullptr;
    bool closeNotifyReceived_ = false;
    bool ccsReceived_ = false;
    uint8_t ccsByte_ = 0;
    int lastAlertLevel_ = 0;
    int lastAlertDescription_ = 0;
    TlsRawRecord record_;  // the record being read, kept for its storage

    // Handshake state.
    std::unique_ptr<TlsClientHello> clientHello_;
    std::unique_ptr<TlsServerHello> serverHello_;
    std::unique_ptr<TlsCertificates> serverCertificates_;
    std::unique_ptr<TlsCertificateRequest> certificateRequest_;
    bool serverHelloDone_ = false;
    bool closedBeforeServerHello_ = false;
    std::unique_ptr<TlsFinished> clientFinished_;
    std::unique_ptr<TlsFinished> serverFinished_;
    std::unique_ptr<TlsClientCertificate> clientCertificate_;
    std::vector<StringBuffer> acceptableCaNames_;
    Md5 handshakeMd5_;
    Sha1 handshakeSha1_;
    unsigned char preMasterSecret_[tls::kPreMasterSecretSize] = {};
    bool preMasterReady_ = false;
    unsigned char masterSecret_[tls::kMasterSecretSize] = {};
    bool masterReady_ = false;
    bool handshakeComplete_ = false;
};
