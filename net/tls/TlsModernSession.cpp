// What the records of a TLS 1.2 or TLS 1.3 connection carry, whichever version: handshake
// messages cut out of handshake records, the change_cipher_spec (left to the version), alerts,
// and application data once the handshake is done.

#include "net/tls/TlsModernSession.h"

#include "core/LogBase.h"
#include "net/SocketReadParams.h"
#include "net/crypto/QuorvelX509.h"
#include "net/tls/TlsAlert.h"
#include "net/tls/TlsCertificates.h"
#include "net/tls/TlsConstants.h"
#include "net/tls/TlsModernServerHello.h"
#include "net/tls/TlsTransport.h"

namespace {

// Larger messages are refused; certificate chains stay far below this.
constexpr uint32_t kMaxHandshakeMessage = 262144;

}  // namespace

// The length goes out as three big-endian bytes: a 300-byte body gives the header type, 0x00,
// 0x01, 0x2c.
bool AppendHandshakeMessage(uint8_t type, const DataBuffer& body, DataBuffer& out) {
    const uint32_t length = body.GetSize();
    const unsigned char header[4] = {type, static_cast<unsigned char>(length >> 16),
                                     static_cast<unsigned char>(length >> 8),
                                     static_cast<unsigned char>(length)};
    return out.Append(header, sizeof header) && out.Append(body);
}

TlsModernSession::TlsModernSession(const char* noSessionText) : noSessionText_(noSessionText) {}

TlsModernSession::~TlsModernSession() = default;

// Returns record state, buffered and transcribed handshake bytes, flags, the alert and the
// certificates to their start; transport_ and the certificate check are left as they are.
void TlsModernSession::Reset() {
    records_.Reset();
    handshakeBytes_.Clear();
    transcript_.Clear();
    lastMessageStart_ = 0;
    handshakeTooLarge_ = false;
    changeCipherSpecReceived_ = false;
    closeNotifyReceived_ = false;
    lastAlertDescription_ = -1;
    certificates_.reset();
    handshakeComplete_ = false;
}

// Null both before a Certificate message is read and when its list is empty.
std::shared_ptr<QuorvelX509> TlsModernSession::ServerCertificate() const {
    if (!certificates_ || certificates_->certificates.empty()) {
        return nullptr;
    }
    return certificates_->certificates.front();
}

void TlsModernSession::BeginHandshake(TlsTransport& transport) {
    // Reset comes first so nothing of an earlier session (buffered bytes, transcript, alert,
    // certificates) enters this one.
    Reset();
    transport_ = &transport;
}

bool TlsModernSession::Conclude(bool succeeded, LogBase& log) {
    if (succeeded) {
        log.AddInfo("Handshake completed successfully.");
        handshakeComplete_ = true;
        return true;
    }
    // Reset clears lastAlertDescription_, so it is saved first and put back afterwards.
    const int alert = lastAlertDescription_;
    Reset();
    lastAlertDescription_ = alert;  // kept for the caller's decision (a fallback, the log)
    return false;
}

bool TlsModernSession::Abort(uint8_t alert, const char* text, SocketReadParams& params,
                             LogBase& log) {
    log.AddError(text);
    // Needs transport_ from BeginHandshake; the result of sending the alert is ignored, since
    // false is returned either way.
    records_.SendAlert(*transport_, tls::kAlertFatal, alert, params, log);
    return false;
}

bool TlsModernSession::SendHandshake(const DataBuffer& message, SocketReadParams& params,
                                     LogBase& log) {
    // The message joins the transcript before it is sent, so the transcript keeps the order of
    // sending.
    return transcript_.Append(message) &&
           records_.SendRecord(*transport_, tls::kHandshake, message.GetData(), message.GetSize(),
                               params, log);
}

bool TlsModernSession::ReadOneRecord(SocketReadParams& params, LogBase& log) {
    // Flags left from an earlier read are cleared before each record.
    params.ClearFlags();
    return records_.ReadRecord(*transport_, record_, params, log);
}

bool TlsModernSession::HandleAlert(const TlsRawRecord& record, LogBase& log) {
    // An alert record is exactly two bytes: level, then description.
    if (record.fragment.GetSize() != 2) {
        log.AddError("Invalid alert record.");
        return false;
    }
    const unsigned char* alert = record.fragment.GetData();
    LogTlsAlert(alert[0], alert[1], log);
    // Every alert is remembered, so a failed handshake can still report it after Conclude.
    lastAlertDescription_ = alert[1];
    // close_notify stops reading (false) but is recorded, so callers can tell the peer's close
    // from a failure.
    if (alert[1] == tls::kCloseNotify) {
        closeNotifyReceived_ = true;
        return false;
    }
    return AlertLetsSessionGoOn(alert[0], alert[1]);
}

// A handshake record is never empty (neither version lets a sender make one).
bool TlsModernSession::AppendHandshakeRecord(SocketReadParams& params, LogBase& log) {
    if (record_.fragment.GetSize() == 0) {
        return Abort(tls::kUnexpectedMessage, "Empty handshake record.", params, log);
    }
    // Fragments simply concatenate: a message may span records and a record may hold several
    // messages; TakeMessage cuts them apart.
    return handshakeBytes_.Append(record_.fragment);
}

bool TlsModernSession::TakeMessage(uint8_t& type, DataBuffer& body, DataBuffer* whole) {
    if (handshakeBytes_.GetSize() < tls::kHandshakeHeaderSize) {
        return false;
    }
    const unsigned char* bytes = handshakeBytes_.GetData();
    // Big-endian 24-bit length from header bytes 1 to 3: 00 01 2c gives 300.
    const uint32_t length = (uint32_t{bytes[1]} << 16) | (bytes[2] << 8) | bytes[3];
    // Checked before waiting for the body, so an announced length over 262144 fails at once
    // instead of being buffered.
    if (length > kMaxHandshakeMessage) {
        handshakeTooLarge_ = true;
        return false;
    }
    const uint32_t size = tls::kHandshakeHeaderSize + length;
    // Not whole yet: everything stays buffered and the caller reads another record.
    if (handshakeBytes_.GetSize() < size) {
        return false;
    }
    type = bytes[0];
    body.Clear();
    // The bytes after this message move into a fresh buffer that replaces handshakeBytes_: 10
    // buffered bytes holding a 4 + 2 byte message leave 4 behind.
    DataBuffer rest;
    if (!body.Append(bytes + tls::kHandshakeHeaderSize, length) ||
        (whole && !whole->Append(bytes, size)) ||
        !rest.Append(bytes + size, handshakeBytes_.GetSize() - size)) {
        return false;
    }
    handshakeBytes_.Swap(rest);
    return true;
}

bool TlsModernSession::RefuseTooLargeMessage(SocketReadParams& params, LogBase& log) {
    return Abort(tls::kUnexpectedMessage, "Handshake message too large.", params, log);
}

bool TlsModernSession::NextMessage(uint8_t& type, DataBuffer& body, SocketReadParams& params,
                                   LogBase& log) {
    for (;;) {
        // The transcript size before the take is where this message will start in it.
        const uint32_t start = transcript_.GetSize();
        if (TakeMessage(type, body, &transcript_)) {
            lastMessageStart_ = start;
            return true;
        }
        // TakeMessage returns false both for too few bytes and for a message too large; only this
        // flag tells them apart.
        if (handshakeTooLarge_) {
            return RefuseTooLargeMessage(params, log);
        }
        if (!ReadOneRecord(params, log)) {
            return false;
        }
        // Messages are built only from handshake records; the other types allowed here are handled
        // between them.
        switch (record_.contentType) {
            case tls::kHandshake:
                if (!AppendHandshakeRecord(params, log)) {
                    return false;
                }
                break;
            case tls::kChangeCipherSpec:
                // A change_cipher_spec must be the single byte 1 and come at most once per
                // handshake; the version's hook decides whether it may come now.
                if (changeCipherSpecReceived_ || record_.fragment.GetSize() != 1 ||
                    record_.fragment.FirstByte() != 1 || !TakeChangeCipherSpec()) {
                    return Abort(tls::kUnexpectedMessage, "Unexpected ChangeCipherSpec.", params,
                                 log);
                }
                changeCipherSpecReceived_ = true;
                break;
            case tls::kAlert:
                // An alert the version tolerates lets the loop read on; any other ends the
                // handshake.
                if (!HandleAlert(record_, log)) {
                    return false;
                }
                break;
            default:
                // Application data or any other record type before the handshake completes is
                // fatal.
                log.AddDataInt("contentType", record_.contentType);
                return Abort(tls::kUnexpectedMessage, "Unexpected record during the handshake.",
                             params, log);
        }
    }
}

bool TlsModernSession::NextServerHello(TlsModernServerHello& hello, SocketReadParams& params,
                                       LogBase& log) {
    uint8_t type = 0;
    DataBuffer body;
    if (!NextMessage(type, body, params, log)) {
        return false;
    }
    // The message is already in the transcript even when it is not a ServerHello, since
    // NextMessage added it.
    if (type != tls::kServerHello) {
        return Abort(tls::kUnexpectedMessage, "Expected ServerHello.", params, log);
    }
    if (!hello.Unmarshal(body.GetData(), body.GetSize(), log)) {
        // A body that does not parse gets decode_error; Unmarshal has logged the detail.
        return Abort(tls::kDecodeError, "Failed to read ServerHello.", params, log);
    }
    return true;
}

bool TlsModernSession::AcceptServerCertificates(bool readWhole, SocketReadParams& params,
                                                LogBase& log) {
    // Requires certificates_ to be set by the version's flight; a list that read with a fault or
    // holds no DER entry is refused before the check runs.
    if (!readWhole || certificates_->ders.empty()) {
        return Abort(tls::kDecodeError, "The server sent no usable certificate.", params, log);
    }
    // With no check set, any non-empty list is accepted here.
    if (certificateCheck_ && !certificateCheck_(*certificates_, log)) {
        return Abort(tls::kBadCertificate, "The server certificate was refused.", params, log);
    }
    return true;
}

bool TlsModernSession::SendApplicationData(const unsigned char* data, uint32_t count,
                                           SocketReadParams& params, LogBase& log) {
    // Logs the version's own text given at construction.
    if (!handshakeComplete_) {
        log.AddError(noSessionText_);
        return false;
    }
    return records_.SendFragmented(*transport_, tls::kApplicationData, data, count, params, log);
}

bool TlsModernSession::ReadApplicationData(DataBuffer& target, SocketReadParams& params,
                                           LogBase& log) {
    // After close_notify nothing more is read; false, without logging.
    if (!handshakeComplete_ || closeNotifyReceived_) {
        return false;
    }
    for (;;) {
        if (!ReadOneRecord(params, log)) {
            return false;
        }
        switch (record_.contentType) {
            case tls::kApplicationData:
                // Empty application data records are skipped, not returned as zero bytes.
                if (record_.fragment.GetSize() == 0) {
                    continue;
                }
                if (target.GetSize() == 0) {
                    // The usual case (a channel reading record by record): hand the bytes over
                    // instead of copying them; the record reads into the target's old storage.
                    target.Swap(record_.fragment);
                    return true;
                }
                // A target already holding data gets this record's bytes appended; each call
                // returns at most one record's data.
                return target.Append(record_.fragment);
            case tls::kAlert:
                if (!HandleAlert(record_, log)) {
                    return false;
                }
                // A tolerated alert has been logged; reading goes on for data.
                continue;
            case tls::kHandshake:
                // Handshake bytes after the handshake are buffered and passed to the version's
                // hook, which handles every whole message; reading then continues.
                if (!AppendHandshakeRecord(params, log) ||
                    !HandlePostHandshakeMessages(params, log)) {
                    return false;
                }
                continue;
            default:
                // Any other record type, change_cipher_spec included, is fatal once the handshake
                // is done.
                log.AddDataInt("contentType", record_.contentType);
                return Abort(tls::kUnexpectedMessage, "Unexpected record after the handshake.",
                             params, log);
        }
    }
}

bool TlsModernSession::SendCloseNotify(SocketReadParams& params, LogBase& log) {
    // Sent at warning level; the session's state is not changed here.
    return records_.SendAlert(*transport_, tls::kAlertWarning, tls::kCloseNotify, params, log);
}
