// What the records of a TLS 1.2 connection carry: handshake messages cut out of handshake
// records, the change-cipher-spec, alerts, and application data once the handshake is done.

#include "core/LogBase.h"
#include "net/SocketReadParams.h"
#include "net/tls/Tls12Connection.h"
#include "net/tls/TlsAlert.h"
#include "net/tls/TlsConstants.h"
#include "net/tls/TlsTransport.h"

namespace {

constexpr uint8_t kUnexpectedMessage = 10;
constexpr uint8_t kNoRenegotiation = 100;
// Larger messages are refused; certificate chains stay far below this.
constexpr uint32_t kMaxHandshakeMessage = 262144;

}  // namespace

bool Tls12Connection::ReadOneRecord(SocketReadParams& params, LogBase& log) {
    params.ClearFlags();
    return records_.ReadRecord(*transport_, record_, params, log);
}

bool Tls12Connection::HandleAlert(const TlsRawRecord& record, LogBase& log) {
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
    // A warning (an unrecognized server name, a declined renegotiation) does not end anything.
    return alert[0] == tls::kAlertWarning;
}

bool Tls12Connection::NextMessage(uint8_t& type, DataBuffer& body, bool allowChangeCipherSpec,
                                  SocketReadParams& params, LogBase& log) {
    for (;;) {
        if (handshakeBytes_.GetSize() >= tls::kHandshakeHeaderSize) {
            const unsigned char* bytes = handshakeBytes_.GetData();
            const uint32_t length = (uint32_t{bytes[1]} << 16) | (bytes[2] << 8) | bytes[3];
            if (length > kMaxHandshakeMessage) {
                log.AddError("Handshake message too large.");
                return false;
            }
            const uint32_t whole = tls::kHandshakeHeaderSize + length;
            if (handshakeBytes_.GetSize() >= whole) {
                type = bytes[0];
                body.Clear();
                lastMessageStart_ = transcript_.GetSize();
                if (!body.Append(bytes + tls::kHandshakeHeaderSize, length) ||
                    !transcript_.Append(bytes, whole)) {
                    return false;
                }
                DataBuffer rest;
                if (!rest.Append(bytes + whole, handshakeBytes_.GetSize() - whole)) {
                    return false;
                }
                handshakeBytes_.Swap(rest);
                return true;
            }
        }
        if (!ReadOneRecord(params, log)) {
            return false;
        }
        switch (record_.contentType) {
            case tls::kHandshake:
                if (!handshakeBytes_.Append(record_.fragment)) {
                    return false;
                }
                break;
            case tls::kChangeCipherSpec:
                // Only between messages, once, where the server's Finished is due.
                if (!allowChangeCipherSpec || changeCipherSpecReceived_ ||
                    handshakeBytes_.GetSize() != 0 || record_.fragment.GetSize() != 1 ||
                    record_.fragment.FirstByte() != 1) {
                    return Abort(kUnexpectedMessage, "Unexpected ChangeCipherSpec.", params, log);
                }
                changeCipherSpecReceived_ = true;
                records_.InstallReadParams();
                break;
            case tls::kAlert:
                if (!HandleAlert(record_, log)) {
                    return false;
                }
                break;
            default:
                log.AddDataInt("contentType", record_.contentType);
                return Abort(kUnexpectedMessage, "Unexpected record during the handshake.", params,
                             log);
        }
    }
}

bool Tls12Connection::SendApplicationData(const unsigned char* data, uint32_t count,
                                          SocketReadParams& params, LogBase& log) {
    if (!handshakeComplete_) {
        log.AddError("No TLS 1.2 session to send on.");
        return false;
    }
    return records_.SendFragmented(*transport_, tls::kApplicationData, data, count, params, log);
}

bool Tls12Connection::ReadApplicationData(DataBuffer& target, SocketReadParams& params,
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
                if (!handshakeBytes_.Append(record_.fragment) ||
                    !HandlePostHandshakeMessage(params, log)) {
                    return false;
                }
                continue;
            default:
                log.AddDataInt("contentType", record_.contentType);
                return Abort(kUnexpectedMessage, "Unexpected record after the handshake.", params,
                             log);
        }
    }
}

// After the handshake a server may only ask for a renegotiation, which this client declines.
bool Tls12Connection::HandlePostHandshakeMessage(SocketReadParams& params, LogBase& log) {
    while (handshakeBytes_.GetSize() >= tls::kHandshakeHeaderSize) {
        const unsigned char* bytes = handshakeBytes_.GetData();
        const bool helloRequest =
            bytes[0] == tls::kHelloRequest && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0;
        if (!helloRequest) {
            return Abort(kUnexpectedMessage, "Unexpected handshake message after the handshake.",
                         params, log);
        }
        log.AddInfo("Declining the server's renegotiation request.");
        DataBuffer rest;
        if (!rest.Append(bytes + tls::kHandshakeHeaderSize,
                         handshakeBytes_.GetSize() - tls::kHandshakeHeaderSize) ||
            !records_.SendAlert(*transport_, tls::kAlertWarning, kNoRenegotiation, params, log)) {
            return false;
        }
        handshakeBytes_.Swap(rest);
    }
    return true;
}

bool Tls12Connection::SendCloseNotify(SocketReadParams& params, LogBase& log) {
    return records_.SendAlert(*transport_, tls::kAlertWarning, tls::kCloseNotify, params, log);
}
