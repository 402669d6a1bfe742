#pragma once
// The RSA primitive: an unsigned big-endian block m, with m < n, raised to the public exponent
// (c = m^e mod n) or, with the private key, to the private one in Chinese-remainder form
// (m1 = c^dP mod p, m2 = c^dQ mod q, h = (m1 - m2) qInv mod p, result = m2 + h q).
//
// Side channels of the private operation. LibTomMath's mp_exptmod is not constant-time: its
// sliding-window exponentiation branches on the exponent bits and reads its table at indices
// taken from them, and its multiplications take time that depends on the operands. Every
// private operation is therefore randomised:
// - base blinding: c is replaced by c r^e mod n for a fresh random r (from QuorvelRand) and the
//   result multiplied by r^-1 mod n, so the values exponentiated are unrelated to the input an
//   attacker chose or saw;
// - exponent blinding: dP and dQ are replaced by dP + k1 (p - 1) and dQ + k2 (q - 1) for fresh
//   random 64-bit k1, k2, so the exponent bits differ from one operation to the next.
// What this protects: timing and cache measurements that must be combined over many operations
// (remote timing attacks on the handshake, chosen-ciphertext timing, averaging of cache traces).
// What it does not: an observer on the same machine who can follow the memory accesses or power
// of one single operation may still learn that operation's blinded exponent, and from it the
// key. The result is also checked with the public exponent before it is released, so that a
// fault during the computation (or an inconsistent key) cannot leak the primes through a wrong
// signature.
// Memory: the key's components are wiped when the key is cleared or destroyed (RsaKey); the
// blinding values, the blinded exponents and every intermediate this code holds are wiped when
// the operation ends (BigInt); the padding callers wipe their padded blocks. Not wiped: the
// temporaries LibTomMath allocates inside mp_exptmod, mp_mulmod and mp_invmod (its window table of
// powers mod p and q among them). The Debian build of LibTomMath 1.2 frees them without zeroing, so
// they stay in freed heap memory until reused, where a bug that discloses process memory could find
// them.
//
// Failures (logged, `out` as it was): "Invalid RSA input value" (m >= n), "Modular
// exponentiation (A) failed" (public), "Private key required, but not provided", "Invalid
// public/private key choice", "Modular exponentiation (1) failed" ... "(6) failed" for the
// Chinese-remainder steps in order, "RSA blinding failed", "RSA private key result failed its
// check", "Modular exponentiation output size is invalid".

#include <cstdint>

class DataBuffer;
class LogBase;
class RsaKey;

enum class RsaKeyUse : int { Public = 0, Private = 1 };

// Appends the result, as unsigned big-endian bytes, to `out`. With `zeroExtend`, when the input
// was exactly k bytes (k = the key's modulus length in bytes) and the result is shorter, zero
// bytes are put in front up to k ("Zero-extending to match modulus byte length").
bool RsaRaw(const unsigned char* input, uint32_t length, RsaKeyUse use, const RsaKey& key,
            bool zeroExtend, DataBuffer& out, LogBase& log);
