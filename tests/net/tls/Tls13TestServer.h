#pragma once
// Tls13TestServer: a TLS 1.3 server played in memory for the client's tests, built from the
// library's own key schedule and record protection and OpenSSL's ECDSA signing. When the
// client's ClientHello arrives (through Send), it computes the whole server side at once:
// ServerHello (X25519, TLS_AES_128_GCM_SHA256), a change_cipher_spec, EncryptedExtensions,
// Certificate (a fresh P-256 certificate), CertificateVerify, Finished, then `afterHandshake`
// under the application keys (after a HelloRetryRequest with a cookie first, when asked). A
// `fault` spoils one thing on the way. What the client sent
// after its hello can be read back decrypted (ClientRecords).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/DataBuffer.h"
#include "net/tls/TlsTransport.h"

class Tls13KeySchedule;

class Tls13TestServer : public TlsTransport {
public:
    enum class Fault {
        None,
        FinishedChanged,            // one bit of the server's verify data flipped
        SignatureChanged,           // one bit of the CertificateVerify signature flipped
        PkcsSignatureScheme,        // CertificateVerify names rsa_pkcs1_sha256
        CertificateFirst,           // no EncryptedExtensions
        ProtectedChangeCipherSpec,  // a change_cipher_spec inside a protected record
        TicketInFinishedRecord,     // a NewSessionTicket in the record of the Finished
        PlainAlertAfterKeys,        // an unprotected alert after the ServerHello
    };
    // What follows the handshake, in order.
    enum class Then {
        Ticket,            // a NewSessionTicket
        KeyUpdate,         // a KeyUpdate, not asking for the client's
        KeyUpdateAsking,   // a KeyUpdate asking for the client's
        KeyUpdateInvalid,  // a KeyUpdate whose request is 2
        Data,              // application data "hello"
        PaddedData,        // application data "padded" with 100 bytes of zero padding
        CloseNotify,
    };
    struct ClientRecord {
        uint8_t type;
        std::string plain;
    };

    // retryWithCookie: the client's first hello gets a HelloRetryRequest that carries only a
    // cookie; the second hello must echo it, and is answered as above.
    Tls13TestServer(Fault fault, std::vector<Then> afterHandshake, bool retryWithCookie = false);
    ~Tls13TestServer() override;

    bool Send(const unsigned char* data, uint32_t count, SocketReadParams& params,
              LogBase& log) override;
    bool WaitReadable(SocketReadParams& params, LogBase& log) override;
    bool ReadN(uint32_t count, DataBuffer& out, SocketReadParams& params, LogBase& log) override;
    bool IsConnected() override { return true; }
    void Close(LogBase& /*log*/) override {}
    uint32_t IdleTimeoutMs() override { return 1000; }

    // The records the client sent after its hello, unprotected with the keys they were sent
    // under (following the client's KeyUpdates); a record that does not open ends the list.
    std::vector<ClientRecord> ClientRecords() const;
    // The last alert description the client sent (in the clear or protected), -1 for none.
    int ClientAlert() const;

private:
    bool AskForRetry(const std::string& clientHello);
    bool Answer(const std::string& clientHello);

    Fault fault_;
    std::vector<Then> then_;
    bool retryWithCookie_;
    std::string transcriptPrefix_;  // after a retry: message_hash of the first hello, the retry
    bool answered_ = false;
    std::string clientBytes_;
    size_t helloSize_ = 0;  // the client's bytes up to the end of its last hello
    std::string input_;
    size_t offset_ = 0;
    std::unique_ptr<Tls13KeySchedule> keys_;
    DataBuffer clientHandshakeSecret_;
};
