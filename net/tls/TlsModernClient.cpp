/*
 * Runs the opening of a modern client handshake, then forwards data to whichever version client
 * took over. Handshake resets all state, makes an X25519 key pair, sends one hello over its own
 * record layer, gathers the ServerHello from as many records as it takes, and passes a
 * TlsHelloExchange to Tls13Connection or Tls12Connection by the version the ServerHello selected.
 * session_ stays null until that client succeeds; until then the data calls return false.
 */
#include "net/tls/TlsModernClient.h"

#include <cstring>

#include "core/LogBase.h"
#include "net/SocketReadParams.h"
#include "net/crypto/X25519KeyPair.h"
#include "net/tls/Tls12CipherSuite.h"
#include "net/tls/Tls13CipherSuite.h"
#include "net/tls/Tls13MessageTypes.h"
#include "net/tls/TlsAlert.h"
#include "net/tls/TlsConstants.h"
#include "net/tls/TlsExtensionTypes.h"
#include "net/tls/TlsHelloExchange.h"
#include "net/tls/TlsRandomSource.h"
#include "net/tls/TlsTransport.h"

namespace {

// The session id has this length and comes from the same random draw as the hello's random.
constexpr uint32_t kSessionIdSize = 32;
// Larger first answers are refused: a ServerHello is a few hundred bytes.
constexpr uint32_t kMaxServerHello = 65536;
// What a TLS 1.3 server writes at the end of its random when it answers with TLS 1.2.
constexpr unsigned char kDowngradeMarker[8] = {0x44, 0x4f, 0x57, 0x4e, 0x47, 0x52, 0x44, 0x01};

}  // namespace

// Only a pointer to the source is kept, so a source given to SetRandomSource must outlive this
// client.
TlsModernClient::TlsModernClient() : random_(&TlsRandomSource::System()) {}

TlsModernClient::~TlsModernClient() = default;

void TlsModernClient::SetRandomSource(TlsRandomSource& source) {
    random_ = &source;
    tls12_.SetRandomSource(source);
}

void TlsModernClient::SetCertificateCheck(const CertificateCheck& check) {
    tls12_.SetCertificateCheck(check);
    tls13_.SetCertificateCheck(check);
}

// Handshake calls this first, so one object can run one handshake after another.
void TlsModernClient::Reset() {
    records_.Reset();
    tls13_.Reset();
    tls12_.Reset();
    session_ = nullptr;
    version_ = 0;
    lastAlertDescription_ = -1;
}

bool TlsModernClient::Handshake(TlsTransport& transport, const std::string& host,
                                SocketReadParams& params, LogBase& log) {
    Reset();
    transport_ = &transport;
    share_ = std::make_unique<X25519KeyPair>();
    const bool succeeded = RunHandshake(host, params, log);
    share_.reset();  // wipes the private key
    return succeeded;
}

bool TlsModernClient::RunHandshake(const std::string& host, SocketReadParams& params,
                                   LogBase& log) {
    // The exchange is destroyed when this returns, so a version client can use it only during
    // ContinueHandshake.
    TlsHelloExchange exchange;
    if (!SendHello(host, exchange, params, log) || !ReadServerHello(exchange, params, log)) {
        return false;
    }
    const TlsModernServerHello& hello = exchange.serverHello;
    // Any other selected version goes to the TLS 1.2 client, which is given no key share.
    if (hello.selectedVersion == tls::kVersionTls13) {
        if (!tls13_.ContinueHandshake(*transport_, exchange, *share_, params, log)) {
            return false;
        }
        session_ = &tls13_;
    } else {
        // Bytes 24 to 31 of the server random are compared with the marker; a match on a non-1.3
        // answer aborts with illegal_parameter before the TLS 1.2 client sees anything.
        if (std::memcmp(hello.random + 24, kDowngradeMarker, sizeof kDowngradeMarker) == 0) {
            return Abort(tls::kIllegalParameter, "A TLS 1.3 server answered with TLS 1.2.", params,
                         log);
        }
        if (!tls12_.ContinueHandshake(*transport_, exchange, params, log)) {
            return false;
        }
        session_ = &tls12_;
    }
    version_ = hello.selectedVersion;
    return true;
}

// Logs the text, sends a fatal alert with the given description and always returns false, so
// callers can return its result directly.
bool TlsModernClient::Abort(uint8_t alert, const char* text, SocketReadParams& params,
                            LogBase& log) {
    log.AddError(text);
    records_.SendAlert(*transport_, tls::kAlertFatal, alert, params, log);
    return false;
}

bool TlsModernClient::SendHello(const std::string& host, TlsHelloExchange& exchange,
                                SocketReadParams& params, LogBase& log) {
    TlsModernClientHello& hello = exchange.clientHello;
    DataBuffer random;
    // One draw gives the hello random followed by the session id; a short result counts as a
    // failure, as does a failed key-share generation.
    if (!random_->RandomBytes(sizeof hello.random + kSessionIdSize, random) ||
        random.GetSize() != sizeof hello.random + kSessionIdSize || !share_->Generate()) {
        log.AddError("Failed to generate random bytes.");
        return false;
    }
    std::memcpy(hello.random, random.GetData(), sizeof hello.random);
    if (!hello.sessionId.Append(random.GetData() + sizeof hello.random, kSessionIdSize)) {
        return false;
    }
    // An address literal or an unusable name leaves serverName empty, and the hello then has no
    // server_name extension.
    TlsModernClientHello::ServerNameFor(host, hello.serverName);
    // TLS 1.3 suites go on the wire before the TLS 1.2 ones.
    hello.cipherSuites = Tls13CipherSuite::OfferedCodes();
    for (uint16_t code : Tls12CipherSuite::OfferedCodes()) {
        hello.cipherSuites.push_back(code);
    }
    hello.offerTls13 = true;
    hello.keyShares = {{tls::kGroupX25519,
                        std::vector<unsigned char>(share_->PublicKey(),
                                                   share_->PublicKey() + X25519KeyPair::kKeySize)}};
    if (!hello.Marshal(exchange.clientHelloMessage)) {
        log.AddError("Failed to build the ClientHello.");
        return false;
    }
    if (!hello.serverName.empty()) {
        log.AddData("serverName", hello.serverName.c_str());
    }
    log.AddInfo("Sending TLS 1.3 / TLS 1.2 ClientHello...");
    const DataBuffer& message = exchange.clientHelloMessage;
    return records_.SendRecord(*transport_, tls::kHandshake, message.GetData(), message.GetSize(),
                               params, log);
}

bool TlsModernClient::ReadServerHello(TlsHelloExchange& exchange, SocketReadParams& params,
                                      LogBase& log) {
    // `following` gathers handshake bytes across records; after the loop it holds only what came
    // after the ServerHello.
    DataBuffer& bytes = exchange.following;
    for (;;) {
        // Buffered bytes are checked before each read, so a ServerHello split over records is
        // joined and a complete one is not read past.
        if (bytes.GetSize() >= tls::kHandshakeHeaderSize) {
            const unsigned char* header = bytes.GetData();
            // 24-bit big-endian body length: header bytes 00 01 2c give 300.
            const uint32_t length = (uint32_t{header[1]} << 16) | (header[2] << 8) | header[3];
            // Type and length are checked as soon as the header is in, so a huge claimed length is
            // refused before any waiting for its body.
            if (header[0] != tls::kServerHello || length > kMaxServerHello) {
                return Abort(tls::kUnexpectedMessage, "Expected ServerHello.", params, log);
            }
            const uint32_t size = tls::kHandshakeHeaderSize + length;
            if (bytes.GetSize() >= size) {
                DataBuffer rest;
                if (!exchange.serverHelloMessage.Append(header, size) ||
                    !rest.Append(header + size, bytes.GetSize() - size)) {
                    return false;
                }
                // After the swap `following` keeps only the bytes after the ServerHello, which
                // belong to the next messages.
                bytes.Swap(rest);
                break;
            }
        }
        params.ClearFlags();
        if (!records_.ReadRecord(*transport_, record_, params, log)) {
            return false;
        }
        // A two-byte alert is logged and remembered; a warning other than close_notify is skipped,
        // while a fatal alert or close_notify ends the handshake without an alert sent back.
        if (record_.contentType == tls::kAlert && record_.fragment.GetSize() == 2) {
            const unsigned char* alert = record_.fragment.GetData();
            LogTlsAlert(alert[0], alert[1], log);
            lastAlertDescription_ = alert[1];
            if (alert[0] == tls::kAlertWarning && alert[1] != tls::kCloseNotify) {
                continue;  // an unrecognized server name, say: the hello may still come
            }
            return false;
        }
        // Any other record type, an alert of another size included, gets unexpected_message.
        if (record_.contentType != tls::kHandshake || !bytes.Append(record_.fragment)) {
            log.AddDataInt("contentType", record_.contentType);
            return Abort(tls::kUnexpectedMessage, "Expected ServerHello.", params, log);
        }
    }
    // The body starts after the 4-byte header; a body Unmarshal refuses gets decode_error.
    const DataBuffer& message = exchange.serverHelloMessage;
    if (!exchange.serverHello.Unmarshal(message.GetData() + tls::kHandshakeHeaderSize,
                                        message.GetSize() - tls::kHandshakeHeaderSize, log)) {
        return Abort(tls::kDecodeError, "Failed to read ServerHello.", params, log);
    }
    return true;
}

bool TlsModernClient::SendApplicationData(const unsigned char* data, uint32_t count,
                                          SocketReadParams& params, LogBase& log) {
    if (!session_) {
        log.AddError("No TLS session to send on.");
        return false;
    }
    return session_->SendApplicationData(data, count, params, log);
}

bool TlsModernClient::ReadApplicationData(DataBuffer& target, SocketReadParams& params,
                                          LogBase& log) {
    return session_ && session_->ReadApplicationData(target, params, log);
}

bool TlsModernClient::SendCloseNotify(SocketReadParams& params, LogBase& log) {
    return session_ && session_->SendCloseNotify(params, log);
}

bool TlsModernClient::CloseNotifyReceived() const {
    return session_ && session_->CloseNotifyReceived();
}

std::string TlsModernClient::SuiteName() const {
    if (session_ == &tls13_ && tls13_.Suite()) {
        return tls13_.Suite()->name;
    }
    if (session_ == &tls12_ && tls12_.Suite()) {
        return tls12_.Suite()->name;
    }
    return "";
}

int TlsModernClient::LastAlertDescription() const {
    // The TLS 1.3 client's alert comes first, then the TLS 1.2 client's, then the one seen while
    // waiting for the ServerHello.
    if (tls13_.LastAlertDescription() >= 0) {
        return tls13_.LastAlertDescription();
    }
    if (tls12_.LastAlertDescription() >= 0) {
        return tls12_.LastAlertDescription();
    }
    return lastAlertDescription_;
}

std::shared_ptr<QuorvelX509> TlsModernClient::ServerCertificate() const {
    return session_ ? session_->ServerCertificate() : nullptr;
}
