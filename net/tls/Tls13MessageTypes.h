#pragma once
// The numbers only TLS 1.3 uses: its handshake message types and the KeyUpdate request values
// (the alert descriptions are in TlsConstants.h).

#include <cstdint>

namespace tls13 {

// Handshake message types (the others are shared with TLS 1.2: TlsConstants.h).
constexpr uint8_t kNewSessionTicket = 4;
constexpr uint8_t kEncryptedExtensions = 8;
constexpr uint8_t kKeyUpdate = 24;
// The stand-in for the first ClientHello in the transcript after a HelloRetryRequest.
constexpr uint8_t kMessageHash = 254;

// KeyUpdate's request_update.
constexpr uint8_t kUpdateNotRequested = 0;
constexpr uint8_t kUpdateRequested = 1;

}  // namespace tls13
