#pragma once
// The TLS 1.2 pseudo-random function (RFC 5246, 5): PRF(secret, label, seed) = P_hash(secret,
// label || seed), with P_hash(secret, seed) = HMAC(secret, A(1) || seed) || HMAC(secret, A(2) ||
// seed) || ..., A(0) = seed, A(i) = HMAC(secret, A(i-1)). The cipher suite names the hash:
// SHA-256 for most, SHA-384 for the suites that end in _SHA384.
//
// Writes exactly `outLength` bytes (any length; the last block is cut). The label is ASCII text
// without its terminating zero ("master secret", "key expansion", "client finished", ...).
// Every A(i), output block and HMAC state is wiped before returning. Output may not overlap the
// inputs.

#include <cstddef>

void Tls12PrfSha256(const void* secret, size_t secretLength, const char* label, const void* seed,
                    size_t seedLength, unsigned char* out, size_t outLength);
void Tls12PrfSha384(const void* secret, size_t secretLength, const char* label, const void* seed,
                    size_t seedLength, unsigned char* out, size_t outLength);
