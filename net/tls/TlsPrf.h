#pragma once
// The TLS 1.0 pseudo-random function (RFC 2246 section 5):
//   PRF(secret, label, seed) = P_MD5(S1, label || seed) XOR P_SHA1(S2, label || seed)
// where S1 is the first and S2 the last ceil(n / 2) bytes of the n-byte secret (they share the
// middle byte when n is odd), and
//   P_hash(S, A) = HMAC(S, A(1) || A) || HMAC(S, A(2) || A) || ...,  A(0) = A,
//   A(i) = HMAC(S, A(i - 1)), cut to the length asked for.
//
// The label and the seed together may be at most 108 bytes (the longest this client uses is the
// key expansion's 13 + 64); longer input fails and writes nothing. Every intermediate value is
// wiped before it returns.

#include <cstddef>

bool TlsPrf(const unsigned char* secret, size_t secretLength, const char* label,
            const unsigned char* seed, size_t seedLength, unsigned char* out, size_t outLength);
