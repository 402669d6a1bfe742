// What TLS 1.3 does differently with the records TlsModernSession reads: which alerts let the
// session go on, the middlebox-compatible change_cipher_spec (passed over), and the messages a
// server may send after the handshake (NewSessionTicket, KeyUpdate), and the client's own
// KeyUpdate.

#include "core/LogBase.h"
#include "net/SocketReadParams.h"
#include "net/tls/Tls13Connection.h"
#include "net/tls/Tls13KeySchedule.h"
#include "net/tls/Tls13MessageTypes.h"
#include "net/tls/TlsConstants.h"
#include "net/tls/TlsTransport.h"

bool Tls13Connection::AlertLetsSessionGoOn(uint8_t /*level*/, uint8_t description) const {
    // In TLS 1.3 every alert but close_notify and this one ends the connection, whatever its
    // level says.
    return description == tls::kUserCanceled;
}

// The server's compatibility record: once (TlsModernSession checks that), anywhere in the
// handshake, passed over.
bool Tls13Connection::TakeChangeCipherSpec() {
    return true;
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
            return Abort(tls::kUnexpectedMessage,
                         "Unexpected handshake message after the handshake.", params, log);
        }
        if (!HandleKeyUpdate(body, params, log)) {
            return false;
        }
    }
    return !handshakeTooLarge_ || RefuseTooLargeMessage(params, log);
}

bool Tls13Connection::HandleKeyUpdate(const DataBuffer& body, SocketReadParams& params,
                                      LogBase& log) {
    const uint8_t request = body.FirstByte();
    if (body.GetSize() != 1) {
        return Abort(tls::kDecodeError, "Invalid KeyUpdate message.", params, log);
    }
    if (request != tls13::kUpdateNotRequested && request != tls13::kUpdateRequested) {
        return Abort(tls::kIllegalParameter, "Invalid KeyUpdate message.", params, log);
    }
    // The KeyUpdate must end its record: what follows is under the next keys.
    if (handshakeBytes_.GetSize() != 0) {
        return Abort(tls::kUnexpectedMessage, "Handshake message spans a key change.", params, log);
    }
    log.AddInfo("The server updated its traffic keys.");
    keys_->UpdateServerApplicationSecret();
    if (!InstallKeys(keys_->ServerApplicationSecret(), true, log)) {
        return false;
    }
    if (request == tls13::kUpdateNotRequested) {
        return true;
    }
    return SendKeyUpdate(tls13::kUpdateNotRequested, params, log);
}

bool Tls13Connection::UpdateTrafficKeys(bool askServer, SocketReadParams& params, LogBase& log) {
    if (!HandshakeComplete() || CloseNotifyReceived()) {
        log.AddError("No TLS 1.3 session to update.");
        return false;
    }
    log.AddInfo("Updating the client's traffic keys.");
    return SendKeyUpdate(askServer ? tls13::kUpdateRequested : tls13::kUpdateNotRequested, params,
                         log);
}

bool Tls13Connection::SendKeyUpdate(uint8_t request, SocketReadParams& params, LogBase& log) {
    // The KeyUpdate goes under the current keys; everything after it under the next.
    const unsigned char update[5] = {tls13::kKeyUpdate, 0, 0, 1, request};
    if (!records_.SendRecord(*transport_, tls::kHandshake, update, sizeof update, params, log)) {
        return false;
    }
    keys_->UpdateClientApplicationSecret();
    return InstallKeys(keys_->ClientApplicationSecret(), false, log);
}
