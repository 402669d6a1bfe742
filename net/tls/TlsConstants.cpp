/*
 * Maps handshake type numbers to the names written to the log.
 */
#include "net/tls/TlsConstants.h"

namespace tls {

const char* HandshakeTypeName(int type) {
    switch (type) {
        case kHelloRequest:
            return "HelloRequest";
        case kClientHello:
            return "ClientHello";
        case kServerHello:
            return "ServerHello";
        case kCertificate:
            return "Certificate";
        case kServerKeyExchange:
            return "ServerKeyExchange";
        case kCertificateRequest:
            return "CertificateRequest";
        case kServerHelloDone:
            return "ServerHelloDone";
        case kCertificateVerify:
            return "CertificateVerify";
        case kClientKeyExchange:
            return "ClientKeyExchange";
        case kFinished:
            // The Finished type is logged as "HandshakeFinished", not "Finished".
            return "HandshakeFinished";
        default:
            // Any number not listed gives null, so a caller has to check the result before
            // printing it.
            return nullptr;
    }
}

}  // namespace tls
