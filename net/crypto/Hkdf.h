#pragma once
// Hkdf<Hash>: the HMAC-based key derivation function of RFC 5869, and the HKDF-Expand-Label
// form the TLS 1.3 key schedule is written in (RFC 8446, 7.1). Instantiated for Sha256 and
// Sha384 (the hashes of the TLS 1.3 cipher suites).
//
//   Extract(salt, ikm) -> PRK (Hash::kDigestSize bytes) = HMAC(salt, ikm); an empty salt is a
//       string of kDigestSize zero bytes, as the RFC says.
//   Expand(PRK, info, L) -> L bytes: T(1) || T(2) || ... with T(i) = HMAC(PRK, T(i-1) || info ||
//       i); false (nothing written) when L > 255 * kDigestSize.
//   ExpandLabel(secret, label, context, L) = Expand(secret, HkdfLabel, L) with HkdfLabel =
//       uint16 L || uint8 len || "tls13 " || label || uint8 len || context; false when the label
//       is longer than 249 bytes, the context longer than 255 or L out of range.
//
// Every intermediate (HMAC states, T blocks) is wiped before returning; nothing branches on
// secret bytes. Output may not overlap the inputs.

#include <cstddef>

#include "net/crypto/Sha256.h"
#include "net/crypto/Sha512.h"

template <typename Hash>
class Hkdf {
public:
    static constexpr size_t kHashSize = Hash::kDigestSize;

    Hkdf() = delete;

    static void Extract(const void* salt, size_t saltLength, const void* ikm, size_t ikmLength,
                        unsigned char prk[kHashSize]);
    static bool Expand(const void* prk, size_t prkLength, const void* info, size_t infoLength,
                       unsigned char* out, size_t outLength);
    static bool ExpandLabel(const void* secret, size_t secretLength, const char* label,
                            const void* context, size_t contextLength, unsigned char* out,
                            size_t outLength);
};

extern template class Hkdf<Sha256>;
extern template class Hkdf<Sha384>;
