#pragma once
// RsaKey: an RSA key with the components of PKCS #1 (n, e and, for a private key, d, p, q,
// dP = d mod (p - 1), dQ = d mod (q - 1), qInv = q^-1 mod p). Read one from DER with
// ParsePublicKeyDer or ParsePrivateKeyDer (RsaKeyDer.h); use it with RsaRaw, RsaEncrypt and
// SignSslSig.
//
// The components are wiped when the key is cleared, replaced or destroyed.

#include <cstdint>

#include "core/QuorvelObject.h"
#include "net/crypto/BigInt.h"
#include "net/crypto/PublicExponent.h"

class RsaKey : public QuorvelObject {
public:
    RsaKey();
    ~RsaKey() override;
    RsaKey(const RsaKey&) = delete;
    RsaKey& operator=(const RsaKey&) = delete;

    // Every component wiped to 0; the key is public with modulusBits 0.
    void Clear();
    // False when memory ran out while the key was made.
    bool IsReady() const;

    // The modulus length in bits: as set, or counted from n when it is 0.
    uint32_t ModulusBits() const;
    // k, the modulus length in bytes.
    uint32_t ModulusBytes() const { return (ModulusBits() + 7) / 8; }
    void SetModulusBits(uint32_t bits) { modulusBits_ = bits; }

    // Prepares the constants of the public operation for the current n (the parsers do this;
    // the operation checks that they still belong to n and otherwise makes its own).
    void PrepareMontgomery() { montgomery_.Prepare(n_.Get()); }
    const MontgomeryConstants& Montgomery() const { return montgomery_; }

    bool IsPrivate() const { return isPrivate_; }
    void SetPrivate(bool isPrivate) { isPrivate_ = isPrivate; }

    BigInt& E() { return e_; }
    BigInt& D() { return d_; }
    BigInt& N() { return n_; }
    BigInt& P() { return p_; }
    BigInt& Q() { return q_; }
    BigInt& DP() { return dP_; }
    BigInt& DQ() { return dQ_; }
    BigInt& QInv() { return qInv_; }
    const BigInt& E() const { return e_; }
    const BigInt& D() const { return d_; }
    const BigInt& N() const { return n_; }
    const BigInt& P() const { return p_; }
    const BigInt& Q() const { return q_; }
    const BigInt& DP() const { return dP_; }
    const BigInt& DQ() const { return dQ_; }
    const BigInt& QInv() const { return qInv_; }

private:
    uint32_t modulusBits_;
    bool isPrivate_;
    BigInt e_, d_, n_, p_, q_, dP_, dQ_, qInv_;
    MontgomeryConstants montgomery_;
};
