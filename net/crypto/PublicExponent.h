#pragma once
// Raising to a public exponent: c = m^e mod n, as fast as LibTomMath's primitives allow.
//
// mp_exptmod works for any exponent, but for the short public exponents of RSA (65537 has 17
// bits) most of its time goes to setting up (the Montgomery constants, a conversion by division
// and a window table) rather than to the 17 multiplications. Here the constants of a modulus
// are prepared once (MontgomeryConstants, kept with the key) and the exponent is walked bit by
// bit, left to right: one Montgomery squaring per bit and one multiplication per set bit.
//
// The walk branches on the exponent's bits, which is fine for a public exponent and must never
// be used with a secret one.

#include <tommath.h>

#include "net/crypto/BigInt.h"

// The constants of Montgomery arithmetic modulo an odd n: rho = -1/n mod the digit base, and
// R^2 mod n with R = base^(digits of n). Prepared for one modulus; Matches tells whether they
// still belong to a given one.
class MontgomeryConstants {
public:
    MontgomeryConstants() = default;
    MontgomeryConstants(const MontgomeryConstants&) = delete;
    MontgomeryConstants& operator=(const MontgomeryConstants&) = delete;

    // False for an even or too small modulus (which Montgomery arithmetic cannot serve) and
    // when memory is exhausted; the constants are then not ready.
    bool Prepare(const mp_int* n);
    bool Matches(const mp_int* n) const { return ready_ && mp_cmp(modulus_.Get(), n) == MP_EQ; }
    void Forget() { ready_ = false; }

    mp_digit Rho() const { return rho_; }
    const mp_int* RSquared() const { return rSquared_.Get(); }

private:
    bool ready_ = false;
    mp_digit rho_ = 0;
    BigInt modulus_;
    BigInt rSquared_;
};

// c = m^e mod n with 0 <= m < n; c must be another integer than m, e and n. `constants` may be null
// or prepared for another modulus; the constants are then prepared for this call. Falls back to
// mp_exptmod where Montgomery arithmetic does not apply (even n, n < 3, e = 0).
bool PowerPublicExponent(const mp_int* m, const mp_int* e, const mp_int* n,
                         const MontgomeryConstants* constants, mp_int* c);
