#pragma once
// The numbers only TLS 1.3 uses: its handshake message types, the alerts its client sends, and
// the KeyUpdate request values.

#include <cstdint>

namespace tls13 {

// Handshake message types (the others are shared with TLS 1.2: TlsConstants.h).
constexpr uint8_t kNewSessionTicket = 4;
constexpr uint8_t kEncryptedExtensions = 8;
constexpr uint8_t kKeyUpdate = 24;
// The stand-in for the first ClientHello in the transcript after a HelloRetryRequest.
constexpr uint8_t kMessageHash = 254;

// Alert descriptions.
constexpr uint8_t kUnexpectedMessage = 10;
constexpr uint8_t kHandshakeFailure = 40;
constexpr uint8_t kBadCertificate = 42;
constexpr uint8_t kIllegalParameter = 47;
constexpr uint8_t kDecodeError = 50;
constexpr uint8_t kDecryptError = 51;
constexpr uint8_t kProtocolVersion = 70;
constexpr uint8_t kInternalError = 80;
constexpr uint8_t kUserCanceled = 90;

// KeyUpdate's request_update.
constexpr uint8_t kUpdateNotRequested = 0;
constexpr uint8_t kUpdateRequested = 1;

}  // namespace tls13
