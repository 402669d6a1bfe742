#pragma once
// X25519: the Diffie-Hellman function on Curve25519 (RFC 7748, 5).
//
//   X25519(out, scalar, u)  ->  out = the u-coordinate of clamp(scalar) * u
//
// The scalar is clamped (bits 0-2 and 255 cleared, bit 254 set) and the top bit of u ignored,
// as the RFC says; u values at or above p are reduced. The Montgomery ladder runs all 255 steps
// with a masked conditional swap, field elements are five 51-bit limbs multiplied with 128-bit
// products, and the final inversion is a fixed chain of squarings and multiplications: no
// branch and no memory index depends on the scalar or u. Every intermediate is wiped.
//
// Returns false when the result is all zeros (u was a point of small order); a TLS client must
// then abort the handshake (RFC 8446, 7.4.2). `out` holds the zeros in that case.

#include <cstddef>

constexpr size_t kX25519KeySize = 32;

bool X25519(unsigned char out[kX25519KeySize], const unsigned char scalar[kX25519KeySize],
            const unsigned char u[kX25519KeySize]);

// The public key of a private scalar: X25519(scalar, 9).
void X25519PublicKey(unsigned char out[kX25519KeySize], const unsigned char scalar[kX25519KeySize]);
