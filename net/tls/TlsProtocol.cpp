// TlsProtocol: state, reset, the queue of received handshake messages, and application data in
// both directions.

#include "net/tls/TlsProtocol.h"

#include "core/LogBase.h"
#include "core/SecureWipe.h"
#include "net/SocketReadParams.h"
#include "net/crypto/QuorvelX509.h"
#include "net/tls/TlsCertificateRequest.h"
#include "net/tls/TlsCertificates.h"
#include "net/tls/TlsClientCertificate.h"
#include "net/tls/TlsClientHello.h"
#include "net/tls/TlsFinished.h"
#include "net/tls/TlsRandomSource.h"
#include "net/tls/TlsServerHello.h"
#include "net/tls/TlsTransport.h"

TlsProtocol::TlsProtocol() : random_(&TlsRandomSource::System()) {}

// Secrets are wiped on destruction, whatever state the handshake reached.
TlsProtocol::~TlsProtocol() {
    WipeSecrets();
}

void TlsProtocol::Reset() {
    records_.Reset();
    StartHandshake();
    partialHandshake_.Clear();
    // Buffered application data is wiped, not only dropped.
    appData_.SecureClear();
    appReadTarget_ = nullptr;
    lastAlertLevel_ = 0;
    lastAlertDescription_ = 0;
    serverHello_.reset();
    serverCertificates_.reset();
    acceptableCaNames_.clear();
}

void TlsProtocol::WipeSecrets() {
    // Both buffers are overwritten and their ready flags dropped, so any later use must derive
    // them again.
    SecureWipeObject(preMasterSecret_);
    SecureWipeObject(masterSecret_);
    preMasterReady_ = false;
    masterReady_ = false;
}

void TlsProtocol::CipherSuite(uint8_t code[2]) const {
    // Before any ServerHello is held, both code bytes read as zero.
    code[0] = serverHello_ ? serverHello_->cipherSuite[0] : 0;
    code[1] = serverHello_ ? serverHello_->cipherSuite[1] : 0;
}

std::shared_ptr<QuorvelX509> TlsProtocol::ServerCertificate() const {
    if (!serverCertificates_ || serverCertificates_->certificates.empty()) {
        return nullptr;
    }
    return serverCertificates_->certificates.front();
}

// --- the queue

int TlsProtocol::FirstQueuedType() const {
    // -1 for an empty queue can never equal a uint8_t type compared in TakeFirstAs.
    return handshakeQueue_.empty() ? -1 : handshakeQueue_.front()->Type();
}

// Ownership of the front message passes to the caller; null on an empty queue.
std::unique_ptr<TlsHandshakeMessage> TlsProtocol::TakeFirst() {
    if (handshakeQueue_.empty()) {
        return nullptr;
    }
    std::unique_ptr<TlsHandshakeMessage> first = std::move(handshakeQueue_.front());
    handshakeQueue_.pop_front();
    return first;
}

template <class Message>
std::unique_ptr<Message> TlsProtocol::TakeFirstAs(uint8_t type) {
    // Only the front message is looked at: a different type there gives null and leaves the queue
    // as it is.
    if (FirstQueuedType() != type) {
        return nullptr;
    }
    // The static_cast relies on the check above, so the caller must pass the type that matches
    // Message.
    return std::unique_ptr<Message>(static_cast<Message*>(TakeFirst().release()));
}

// Explicit instantiations are needed because the template body is in this file; only these four
// Message types are available to other files.
template std::unique_ptr<TlsServerHello> TlsProtocol::TakeFirstAs(uint8_t);
template std::unique_ptr<TlsCertificates> TlsProtocol::TakeFirstAs(uint8_t);
template std::unique_ptr<TlsCertificateRequest> TlsProtocol::TakeFirstAs(uint8_t);
template std::unique_ptr<TlsFinished> TlsProtocol::TakeFirstAs(uint8_t);

void TlsProtocol::LogQueue(LogBase& log) const {
    LogContext context(log, "HandshakeQueue");
    for (const auto& message : handshakeQueue_) {
        // Each queued message is logged by name, or by number when HandshakeTypeName has none.
        if (const char* name = tls::HandshakeTypeName(message->Type())) {
            log.AddData("MessageType", name);
        } else {
            log.AddDataInt("MessageType", message->Type());
        }
    }
}

// --- application data

bool TlsProtocol::SendApplicationData(const unsigned char* data, uint32_t count,
                                      SocketReadParams& params, LogBase& log) {
    if (!transport_ || !handshakeComplete_) {
        // Never let application data go out without the protection of a completed handshake.
        log.AddError("No secure session to send application data on.");
        return false;
    }
    return records_.SendFragmented(*transport_, tls::kApplicationData, data, count, params, log);
}

bool TlsProtocol::ReadApplicationData(DataBuffer& target, SocketReadParams& params, LogBase& log) {
    // Data already in appData_ is returned first, before the session checks and without reading.
    if (appData_.GetSize() != 0) {
        const bool moved = target.Append(appData_);
        appData_.Clear();
        return moved;
    }
    if (!transport_ || !handshakeComplete_) {
        log.AddError("No secure session to read application data from.");
        return false;
    }
    if (closeNotifyReceived_) {
        log.AddInfo("Reading SSL/TLS application messages, but already received close-notify?");
    }
    // appReadTarget_ points at the caller's buffer only while this loop runs, and is cleared on
    // every way out.
    appReadTarget_ = &target;
    const uint32_t before = target.GetSize();
    bool succeeded = true;
    // Loops until the target has grown: a read that brought only a HelloRequest leaves it
    // unchanged and goes round again.
    while (target.GetSize() == before) {
        const int units = ReadMessages(params, log);
        // Handshake messages are examined after every read that brought any, so that none are
        // left to pile up in the queue.
        if (units >= 1 && !handshakeQueue_.empty()) {
            // Only a HelloRequest is expected here; anything else empties the whole queue and
            // fails the read.
            if (FirstQueuedType() != tls::kHelloRequest) {
                log.AddError(
                    "Received unexpected handshake message when expecting application data..");
                handshakeQueue_.clear();
                succeeded = false;
                break;
            }
            TakeFirst();
            log.AddInfo("Dequeued HelloRequest message.");
            log.AddInfo("Need to re-negotiate the security parameters.");
            log.AddInfo("Starting the handshake process again...");
            // The HelloRequest is dropped and a whole new handshake runs before reading goes on.
            if (!Handshake(params, log)) {
                succeeded = false;
                break;
            }
        }
        // close_notify ends the read with false, though it is logged only in verbose mode.
        if (closeNotifyReceived_) {
            if (verbose_) {
                log.AddInfo("Received close-notify while readying SSL/TLS application messages.");
            }
            succeeded = false;
            break;
        }
        // A count of zero or less ends the loop with an error; close_notify is checked first so it
        // is not logged as a failure.
        if (units <= 0) {
            log.AddError("Failed to read SSL/TLS application messages.");
            succeeded = false;
            break;
        }
    }
    appReadTarget_ = nullptr;
    return succeeded;
}

bool TlsProtocol::SendCloseNotify(SocketReadParams& params, LogBase& log) {
    // Without a transport there is nothing to send on; false, without logging.
    if (!transport_) {
        return false;
    }
    return records_.SendAlert(*transport_, tls::kAlertWarning, tls::kCloseNotify, params, log);
}
