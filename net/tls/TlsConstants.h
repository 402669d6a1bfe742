#pragma once
// The numbers of the SSL 3.0 / TLS 1.0 wire format that more than one file needs: record content
// types, handshake message types, alert levels and the fragment limits.

#include <cstdint>

namespace tls {

// Record content types.
constexpr uint8_t kChangeCipherSpec = 20;
constexpr uint8_t kAlert = 21;
constexpr uint8_t kHandshake = 22;
constexpr uint8_t kApplicationData = 23;

// Handshake message types.
constexpr uint8_t kHelloRequest = 0;
constexpr uint8_t kClientHello = 1;
constexpr uint8_t kServerHello = 2;
constexpr uint8_t kCertificate = 11;
constexpr uint8_t kServerKeyExchange = 12;
constexpr uint8_t kCertificateRequest = 13;
constexpr uint8_t kServerHelloDone = 14;
constexpr uint8_t kCertificateVerify = 15;
constexpr uint8_t kClientKeyExchange = 16;
constexpr uint8_t kFinished = 20;

// Alert levels and the one description this client sends.
constexpr uint8_t kAlertWarning = 1;
constexpr uint8_t kAlertFatal = 2;
constexpr uint8_t kCloseNotify = 0;

// The alert descriptions the TLS 1.2 and TLS 1.3 clients send or act on.
constexpr uint8_t kUnexpectedMessage = 10;
constexpr uint8_t kHandshakeFailure = 40;
constexpr uint8_t kBadCertificate = 42;
constexpr uint8_t kIllegalParameter = 47;
constexpr uint8_t kDecodeError = 50;
constexpr uint8_t kDecryptError = 51;
constexpr uint8_t kProtocolVersion = 70;
constexpr uint8_t kInternalError = 80;
constexpr uint8_t kUserCanceled = 90;
constexpr uint8_t kNoRenegotiation = 100;

// Protocol versions: major 3; minor 0 is SSL 3.0, 1 is TLS 1.0.
constexpr uint8_t kMajorVersion = 3;
constexpr uint8_t kMinorSsl30 = 0;
constexpr uint8_t kMinorTls10 = 1;

constexpr uint32_t kRecordHeaderSize = 5;
constexpr uint32_t kHandshakeHeaderSize = 4;
// The most plain data one outgoing record carries.
constexpr uint32_t kMaxOutgoingFragment = 16384;
// The random of both hellos, and the master and pre-master secrets.
constexpr uint32_t kRandomSize = 32;
constexpr uint32_t kMasterSecretSize = 48;
constexpr uint32_t kPreMasterSecretSize = 48;
// The longest Finished verify data: the 36 bytes of SSL 3.0 (TLS 1.0 sends 12).
constexpr uint32_t kMaxFinishedSize = 36;

// The log name of a handshake message type ("ServerHello", "HandshakeFinished", ...); null for
// a type this client does not know.
const char* HandshakeTypeName(int type);

}  // namespace tls
