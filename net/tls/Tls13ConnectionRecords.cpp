// What the records of a TLS 1.3 connection carry: handshake messages cut out of handshake
// records, the middlebox-compatible change_cipher_spec (passed over until the server's
// Finished), alerts, application data, and the messages a server may send after the handshake
// (NewSessionTicket, KeyUpdate).

#include "core/LogBase.h"
#include "net/SocketReadParams.h"
#include "net/tls/Tls13Connection.h"
#include "net/tls/Tls13KeySchedule.h"
#include "net/tls/Tls13MessageTypes.h"
#include "net/tls/TlsAlert.h"
#include "net/tls/TlsConstants.h"
#include "net/tls/TlsTransport.h"

namespace {

// Larger messages are refused; certificate chains stay far below this.
constexpr uint32_t kMaxHandshakeMessage = 262144;

}  // namespace

bool Tls13Connection::ReadOneRecord(SocketReadParams& params, LogBase& log) {
    params.ClearFlags();
    return records_.ReadRecord(*transport_, record_, params, log);
}

bool Tls13Connection::HandleAlert(const TlsRawRecord& record, LogBase& log) {
    if (record.fragment.GetSize() != 2) {
        log.AddError("Invalid alert record.");
        return false;
    }
    const unsigned char* alert = record.fragment.GetData();
    LogTlsAlert(alert[0], alert[1], log);
    lastAlertDescription_ = alert[1];
    if (alert[1] == tls::kCloseNotify) {
        closeNotifyReceived_ = true;
        return false;
    }
    // In TLS 1.3 every alert but these two ends the connection, whatever its level says.
    return alert[1] == tls13::kUserCanceled;
}

bool Tls13Connection::TakeMessage(uint8_t& type, DataBuffer& body, DataBuffer* whole) {
    if (handshakeBytes_.GetSize() < tls::kHandshakeHeaderSize) {
        return false;
    }
    const unsigned char* bytes = handshakeBytes_.GetData();
    const uint32_t length = (uint32_t{bytes[1]} << 16) | (bytes[2] << 8) | bytes[3];
    if (length > kMaxHandshakeMessage) {
        handshakeTooLarge_ = true;
        return false;
    }
    const uint32_t size = tls::kHandshakeHeaderSize + length;
    if (handshakeBytes_.GetSize() < size) {
        return false;
    }
    type = bytes[0];
    body.Clear();
    DataBuffer rest;
    if (!body.Append(bytes + tls::kHandshakeHeaderSize, length) ||
        (whole && !whole->Append(bytes, size)) ||
        !rest.Append(bytes + size, handshakeBytes_.GetSize() - size)) {
        return false;
    }
    handshakeBytes_.Swap(rest);
    return true;
}

bool Tls13Connection::NextMessage(uint8_t& type, DataBuffer& body, SocketReadParams& params,
                                  LogBase& log) {
    for (;;) {
        const uint32_t start = transcript_.GetSize();
        if (TakeMessage(type, body, &transcript_)) {
            lastMessageStart_ = start;
            return true;
        }
        if (handshakeTooLarge_) {
            return Abort(tls13::kUnexpectedMessage, "Handshake message too large.", params, log);
        }
        if (!ReadOneRecord(params, log)) {
            return false;
        }
        switch (record_.contentType) {
            case tls::kHandshake:
                if (record_.fragment.GetSize() == 0 || !handshakeBytes_.Append(record_.fragment)) {
                    return Abort(tls13::kUnexpectedMessage, "Empty handshake record.", params, log);
                }
                break;
            case tls::kChangeCipherSpec:
                // The server's compatibility record: once, unprotected, the single byte 1.
                if (changeCipherSpecReceived_ || record_.fragment.GetSize() != 1 ||
                    record_.fragment.FirstByte() != 1) {
                    return Abort(tls13::kUnexpectedMessage, "Unexpected ChangeCipherSpec.", params,
                                 log);
                }
                changeCipherSpecReceived_ = true;
                break;
            case tls::kAlert:
                if (!HandleAlert(record_, log)) {
                    return false;
                }
                break;
            default:
                log.AddDataInt("contentType", record_.contentType);
                return Abort(tls13::kUnexpectedMessage, "Unexpected record during the handshake.",
                             params, log);
        }
    }
}

bool Tls13Connection::SendApplicationData(const unsigned char* data, uint32_t count,
                                          SocketReadParams& params, LogBase& log) {
    if (!handshakeComplete_) {
        log.AddError("No TLS 1.3 session to send on.");
        return false;
    }
    return records_.SendFragmented(*transport_, tls::kApplicationData, data, count, params, log);
}

bool Tls13Connection::ReadApplicationData(DataBuffer& target, SocketReadParams& params,
                                          LogBase& log) {
    if (!handshakeComplete_ || closeNotifyReceived_) {
        return false;
    }
    for (;;) {
        if (!ReadOneRecord(params, log)) {
            return false;
        }
        switch (record_.contentType) {
            case tls::kApplicationData:
                if (record_.fragment.GetSize() == 0) {
                    continue;
                }
                return target.Append(record_.fragment);
            case tls::kAlert:
                if (!HandleAlert(record_, log)) {
                    return false;
                }
                continue;
            case tls::kHandshake:
                if (record_.fragment.GetSize() == 0 || !handshakeBytes_.Append(record_.fragment)) {
                    return Abort(tls13::kUnexpectedMessage, "Empty handshake record.", params, log);
                }
                if (!HandlePostHandshakeMessages(params, log)) {
                    return false;
                }
                continue;
            default:
                log.AddDataInt("contentType", record_.contentType);
                return Abort(tls13::kUnexpectedMessage, "Unexpected record after the handshake.",
                             params, log);
        }
    }
}

bool Tls13Connection::HandlePostHandshakeMessages(SocketReadParams& params, LogBase& log) {
    uint8_t type = 0;
    DataBuffer body;
    while (TakeMessage(type, body, nullptr)) {
        if (type == tls13::kNewSessionTicket) {
            continue;  // no resumption: the ticket is not kept
        }
        if (type != tls13::kKeyUpdate) {
            log.AddDataInt("messageType", type);
            return Abort(tls13::kUnexpectedMessage,
                         "Unexpected handshake message after the handshake.", params, log);
        }
        if (!HandleKeyUpdate(body, params, log)) {
            return false;
        }
    }
    if (handshakeTooLarge_) {
        return Abort(tls13::kUnexpectedMessage, "Handshake message too large.", params, log);
    }
    return true;
}

bool Tls13Connection::HandleKeyUpdate(const DataBuffer& body, SocketReadParams& params,
                                      LogBase& log) {
    const uint8_t request = body.FirstByte();
    if (body.GetSize() != 1) {
        return Abort(tls13::kDecodeError, "Invalid KeyUpdate message.", params, log);
    }
    if (request != tls13::kUpdateNotRequested && request != tls13::kUpdateRequested) {
        return Abort(tls13::kIllegalParameter, "Invalid KeyUpdate message.", params, log);
    }
    // The KeyUpdate must end its record: what follows is under the next keys.
    if (handshakeBytes_.GetSize() != 0) {
        return Abort(tls13::kUnexpectedMessage, "Handshake message spans a key change.", params,
                     log);
    }
    log.AddInfo("The server updated its traffic keys.");
    keys_->UpdateServerApplicationSecret();
    if (!InstallKeys(keys_->ServerApplicationSecret(), true, log)) {
        return false;
    }
    if (request == tls13::kUpdateNotRequested) {
        return true;
    }
    // Our own KeyUpdate goes under the current keys; everything after it under the next.
    const unsigned char update[5] = {tls13::kKeyUpdate, 0, 0, 1, tls13::kUpdateNotRequested};
    if (!records_.SendRecord(*transport_, tls::kHandshake, update, sizeof update, params, log)) {
        return false;
    }
    keys_->UpdateClientApplicationSecret();
    return InstallKeys(keys_->ClientApplicationSecret(), false, log);
}

bool Tls13Connection::SendCloseNotify(SocketReadParams& params, LogBase& log) {
    return records_.SendAlert(*transport_, tls::kAlertWarning, tls::kCloseNotify, params, log);
}
