// Each whole handshake message the record layer cut out: parsed into its type and queued for
// the handshake, which takes the messages in the order it expects them.

#include "core/LogBase.h"
#include "net/tls/TlsCertificateRequest.h"
#include "net/tls/TlsCertificates.h"
#include "net/tls/TlsClientHello.h"
#include "net/tls/TlsFinished.h"
#include "net/tls/TlsProtocol.h"
#include "net/tls/TlsServerHello.h"

// Reads the body into a new Message; only if Unmarshal accepts it is `queueText` logged and the
// message queued, so a refused body leaves the queue as it was and the caller passes the false on.
template <class Message>
bool TlsProtocol::ParseAndQueue(const unsigned char* body, uint32_t length, const char* queueText,
                                LogBase& log) {
    auto message = std::make_unique<Message>();
    if (!message->Unmarshal(body, length, log)) {
        return false;
    }
    log.AddInfo(queueText);
    handshakeQueue_.push_back(std::move(message));
    return true;
}

bool TlsProtocol::HandleHandshakeMessage(uint8_t type, const unsigned char* body, uint32_t length,
                                         LogBase& log) {
    // The type's name is logged only in verbose mode, and only when HandshakeTypeName gives one
    // back.
    if (verbose_) {
        if (const char* name = tls::HandshakeTypeName(type)) {
            log.AddData("MessageType", name);
        }
    }
    // Only HelloRequest and ServerHelloDone may be empty; any other type, unknown ones included,
    // fails here before the switch. Those two are queued without reading the body, so bytes in it
    // are ignored.
    if (length == 0 && type != tls::kHelloRequest && type != tls::kServerHelloDone) {
        log.AddDataInt("EmptyMessageType", type);
        log.AddError("Empty handshake message.");
        return false;
    }
    switch (type) {
        case tls::kHelloRequest:
            log.AddInfo("Queueing HelloRequest message.");
            handshakeQueue_.push_back(std::make_unique<TlsEmptyMessage>(type));
            return true;
        case tls::kClientHello:
            return ParseAndQueue<TlsClientHello>(body, length, "Queueing ClientHello message.",
                                                 log);
        case tls::kServerHello:
            log.AddInfo("Processing ServerHello...");
            if (!ParseAndQueue<TlsServerHello>(body, length, "Queueing ServerHello message.",
                                               log)) {
                return false;
            }
            log.AddInfo("ServerHello is OK.");
            return true;
        case tls::kCertificate:
            return ParseAndQueue<TlsCertificates>(body, length, "Queueing Certificates message...",
                                                  log);
        // Accepted but neither parsed nor queued, so the handshake never finds a ServerKeyExchange
        // in its queue.
        case tls::kServerKeyExchange:
            // Only RSA key exchange is run: the server's parameters are not used.
            return true;
        case tls::kCertificateRequest: {
            if (!ParseAndQueue<TlsCertificateRequest>(
                    body, length, "Queueing CertificateRequest message.", log)) {
                return false;
            }
            // The back of the queue is the TlsCertificateRequest that ParseAndQueue just pushed,
            // so this downcast matches.
            const auto& request =
                static_cast<const TlsCertificateRequest&>(*handshakeQueue_.back());
            // A server that keeps asking cannot make the list grow without end.
            for (const StringBuffer& name : request.authorityNames) {
                // Names past the cap are dropped, not refused: the message stays queued, and names
                // from every request pile up in arrival order until the cap is reached.
                if (acceptableCaNames_.size() < kMaxAcceptableCaNames) {
                    acceptableCaNames_.push_back(name);
                }
            }
            return true;
        }
        case tls::kServerHelloDone:
            log.AddInfo("Queueing HelloDone message.");
            handshakeQueue_.push_back(std::make_unique<TlsEmptyMessage>(type));
            return true;
        case tls::kFinished:
            return ParseAndQueue<TlsFinished>(body, length, "Queueing Finished message.", log);
        // A type with no case here is refused and nothing is queued.
        default:
            log.AddError("Invalid code for handshake message.");
            log.AddDataInt("code", type);
            return false;
    }
}

// An SSL 2.0 ClientHello becomes an ordinary one in the queue (a client never expects it).
bool TlsProtocol::HandleSsl2Hello(const TlsRawRecord& record, LogBase& log) {
    // The whole record fragment is read as the SSL 2.0 hello; if it cannot be converted, nothing
    // is queued.
    auto hello = std::make_unique<TlsClientHello>();
    if (!hello->FromSsl2Hello(record.fragment.GetData(), record.fragment.GetSize(), log)) {
        return false;
    }
    log.AddInfo("Queueing ClientHello message.");
    handshakeQueue_.push_back(std::move(hello));
    return true;
}
