// What TLS 1.2 does differently with the records TlsModernSession reads: which alerts let the
// session go on, the change-cipher-spec before the server's Finished, and the one handshake
// message a server may send after the handshake (a HelloRequest, declined).

#include "core/LogBase.h"
#include "net/SocketReadParams.h"
#include "net/tls/Tls12Connection.h"
#include "net/tls/TlsConstants.h"
#include "net/tls/TlsTransport.h"

bool Tls12Connection::AlertLetsSessionGoOn(uint8_t level, uint8_t /*description*/) const {
    return level == tls::kAlertWarning;
}

bool Tls12Connection::TakeChangeCipherSpec() {
    if (!finishedDue_ || handshakeBytes_.GetSize() != 0) {
        return false;
    }
    records_.InstallReadParams();
    return true;
}

bool Tls12Connection::HandlePostHandshakeMessages(SocketReadParams& params, LogBase& log) {
    while (handshakeBytes_.GetSize() >= tls::kHandshakeHeaderSize) {
        const unsigned char* bytes = handshakeBytes_.GetData();
        const bool helloRequest =
            bytes[0] == tls::kHelloRequest && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0;
        if (!helloRequest) {
            return Abort(tls::kUnexpectedMessage,
                         "Unexpected handshake message after the handshake.", params, log);
        }
        log.AddInfo("Declining the server's renegotiation request.");
        DataBuffer rest;
        if (!rest.Append(bytes + tls::kHandshakeHeaderSize,
                         handshakeBytes_.GetSize() - tls::kHandshakeHeaderSize) ||
            !records_.SendAlert(*transport_, tls::kAlertWarning, tls::kNoRenegotiation, params,
                                log)) {
            return false;
        }
        handshakeBytes_.Swap(rest);
    }
    return true;
}
