/*
 * Classifies a failed handshake in order: after a ServerHello nothing counts, then a fatal alert
 * counts only for the three descriptions below, and only then a close before the ServerHello.
 */
#include "net/tls/TlsHelloRefusal.h"

#include "net/tls/TlsConstants.h"
#include "net/tls/TlsProtocol.h"

namespace {

constexpr int kHandshakeFailure = 40;
constexpr int kProtocolVersion = 70;
constexpr int kInsufficientSecurity = 71;

}  // namespace

const char* TlsHelloRefusal(const TlsProtocol& failedHandshake) {
    if (failedHandshake.ServerHelloReceived()) {
        return nullptr;
    }
    // A fatal alert with any other description ends the check here and never reaches the close
    // test; a warning alert falls through to it.
    if (failedHandshake.LastAlertLevel() == tls::kAlertFatal) {
        switch (failedHandshake.LastAlertDescription()) {
            case kProtocolVersion:
                return "protocol_version alert";
            case kHandshakeFailure:
                return "handshake_failure alert";
            case kInsufficientSecurity:
                return "insufficient_security alert";
            default:
                return nullptr;
        }
    }
    return failedHandshake.ClosedBeforeServerHello() ? "connection closed before ServerHello"
                                                     : nullptr;
}
