/*
 * Raw RSA on a big-endian block. RsaRaw checks the key use and that m is below n, then runs either
 * the public exponentiation with the key's Montgomery constants or the blinded private path, and
 * WriteResult appends the bytes. The private path multiplies the input by r^e, runs the
 * Chinese-remainder exponentiation with exponents blinded by random multiples of p - 1 and q - 1,
 * unblinds with r^-1 and checks the result with the public exponent. Every intermediate is a
 * BigInt local to one call.
 */
#include "net/crypto/RsaRaw.h"

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "net/crypto/BigInt.h"
#include "net/crypto/PublicExponent.h"
#include "net/crypto/QuorvelRand.h"
#include "net/crypto/RsaKey.h"

namespace {

// How many random r are drawn before blinding gives up; each draw that is at most 1 or has no
// inverse uses up one attempt.
constexpr int kBlindingAttempts = 8;

bool Okay(mp_err result) {
    return result == MP_OKAY;
}

// c = m^e mod n.
bool PublicExponentiation(const BigInt& m, const RsaKey& key, BigInt& c) {
    return PowerPublicExponent(m.Get(), key.E().Get(), key.N().Get(), &key.Montgomery(), c.Get());
}

// A random value below `bound` from `bytes` random bytes.
bool RandomBelow(const mp_int* bound, uint32_t bytes, BigInt& value) {
    DataBuffer random;
    // Callers ask for 8 bytes more than n's length, so reducing mod bound below leaves only a tiny
    // bias toward small values.
    if (!QuorvelRand::RandomBytes(bytes, random)) {
        return false;
    }
    const bool ok = value.FromBytes(random.GetData(), random.GetSize()) &&
                    Okay(mp_mod(value.Get(), bound, value.Get()));
    random.SecureClear();
    return ok;
}

// A random r invertible mod n, with r^e mod n and r^-1 mod n.
bool MakeBlinding(const RsaKey& key, BigInt& blind, BigInt& unblind) {
    const uint32_t bits = key.N().BitCount();
    BigInt r(bits);
    for (int attempt = 0; attempt < kBlindingAttempts; ++attempt) {
        if (!RandomBelow(key.N().Get(), (bits + 7) / 8 + 8, r)) {
            return false;
        }
        // An r of 0 or 1 is drawn again: 1 would blind nothing and 0 has no inverse.
        if (mp_cmp_d(r.Get(), 1) != MP_GT) {
            continue;
        }
        const mp_err inverse = mp_invmod(r.Get(), key.N().Get(), unblind.Get());
        if (inverse == MP_VAL) {
            continue;  // r shares a factor with n
        }
        // Any invmod error other than MP_VAL ends blinding at once instead of retrying.
        return Okay(inverse) && PublicExponentiation(r, key, blind);
    }
    return false;
}

// exponent + k (prime - 1) for a random 64-bit k.
bool BlindExponent(const BigInt& exponent, const BigInt& prime, BigInt& blinded) {
    DataBuffer random;
    if (!QuorvelRand::RandomBytes(8, random)) {
        return false;
    }
    BigInt k;
    BigInt primeLessOne(prime.BitCount());
    const bool ok = k.FromBytes(random.GetData(), random.GetSize()) &&
                    Okay(mp_sub_d(prime.Get(), 1, primeLessOne.Get())) &&
                    Okay(mp_mul(k.Get(), primeLessOne.Get(), blinded.Get())) &&
                    Okay(mp_add(blinded.Get(), exponent.Get(), blinded.Get()));
    random.SecureClear();
    return ok;
}

// The Chinese-remainder exponentiation of c (already blinded) into `result`.
bool CrtExponentiation(const BigInt& c, const RsaKey& key, BigInt& result, LogBase& log) {
    // Leaves room for the blinded exponents, which can be up to 64 bits longer than p - 1 and q -
    // 1.
    const uint32_t bits = key.N().BitCount() + 64;
    BigInt dP(bits), dQ(bits), m1(bits), m2(bits), h(bits);
    if (!BlindExponent(key.DP(), key.P(), dP) || !BlindExponent(key.DQ(), key.Q(), dQ)) {
        log.AddError("RSA blinding failed");
        return false;
    }
    // Because k (p - 1) is a multiple of p - 1, the blinded exponent gives the same m1 as dP by
    // Fermat's little theorem, and both give 0 when p divides c.
    if (!Okay(mp_exptmod(c.Get(), dP.Get(), key.P().Get(), m1.Get()))) {
        log.AddError("Modular exponentiation (1) failed");
        return false;
    }
    if (!Okay(mp_exptmod(c.Get(), dQ.Get(), key.Q().Get(), m2.Get()))) {
        log.AddError("Modular exponentiation (2) failed");
        return false;
    }
    // h may be negative here; the reduction mod p in the next step brings it into [0, p).
    if (!Okay(mp_sub(m1.Get(), m2.Get(), h.Get()))) {
        log.AddError("Modular exponentiation (3) failed");
        return false;
    }
    if (!Okay(mp_mulmod(h.Get(), key.QInv().Get(), key.P().Get(), h.Get()))) {
        log.AddError("Modular exponentiation (4) failed");
        return false;
    }
    // result = m2 + h q; with h in [0, p) and m2 in [0, q), this stays below p q = n.
    if (!Okay(mp_mul(h.Get(), key.Q().Get(), result.Get()))) {
        log.AddError("Modular exponentiation (5) failed");
        return false;
    }
    if (!Okay(mp_add(result.Get(), m2.Get(), result.Get()))) {
        log.AddError("Modular exponentiation (6) failed");
        return false;
    }
    return true;
}

// result = c^d mod n, blinded, and checked against c with the public exponent.
bool PrivateExponentiation(const BigInt& c, const RsaKey& key, BigInt& result, LogBase& log) {
    const uint32_t bits = key.N().BitCount();
    BigInt blind(bits), unblind(bits), blinded(2 * bits);
    if (!MakeBlinding(key, blind, unblind) ||
        !Okay(mp_mulmod(c.Get(), blind.Get(), key.N().Get(), blinded.Get()))) {
        log.AddError("RSA blinding failed");
        return false;
    }
    if (!CrtExponentiation(blinded, key, result, log)) {
        return false;
    }
    // Multiplying by r^-1 cancels r, since (c r^e)^d = c^d r mod n.
    if (!Okay(mp_mulmod(result.Get(), unblind.Get(), key.N().Get(), result.Get()))) {
        log.AddError("RSA blinding failed");
        return false;
    }
    BigInt check(bits);
    // result^e must give back the caller's c, not the blinded value, so this one test covers the
    // blinding, the CRT steps and the key together.
    if (!PublicExponentiation(result, key, check) || mp_cmp(check.Get(), c.Get()) != MP_EQ) {
        log.AddError("RSA private key result failed its check");
        return false;
    }
    return true;
}

// Appends the result bytes to `out`, zero-extended to k when asked.
bool WriteResult(const BigInt& result, const RsaKey& key, uint32_t inputLength, bool zeroExtend,
                 DataBuffer& out, LogBase& log) {
    const uint32_t k = key.ModulusBytes();
    const size_t size = result.ByteCount();
    if (size > key.N().ByteCount()) {
        log.AddError("Modular exponentiation output size is invalid");
        return false;
    }
    uint32_t zeros = 0;
    // Zeros are added only when the input was k bytes: with k = 256, a 254-byte result gets two
    // zero bytes in front, while a result from a shorter input keeps its minimal length.
    if (zeroExtend && inputLength == k && size < k) {
        log.AddInfo("Zero-extending to match modulus byte length");
        zeros = k - static_cast<uint32_t>(size);
    }
    const uint32_t before = out.GetSize();
    // If any of the three steps fails, the bytes added so far are cut off again, leaving out as it
    // was.
    if (!out.EnsureCapacity(before + zeros + static_cast<uint32_t>(size)) ||
        !out.AppendByteN(0, zeros) || !result.AppendBytes(out)) {
        out.Shorten(out.GetSize() - before);
        log.AddError("Out of memory for the RSA result");
        return false;
    }
    return true;
}

}  // namespace

bool RsaRaw(const unsigned char* input, uint32_t length, RsaKeyUse use, const RsaKey& key,
            bool zeroExtend, DataBuffer& out, LogBase& log) {
    // Also refuses any value outside the two named ones that a cast could produce.
    if (use != RsaKeyUse::Public && use != RsaKeyUse::Private) {
        log.AddError("Invalid public/private key choice");
        return false;
    }
    // A key not marked private is refused here, before any arithmetic.
    if (use == RsaKeyUse::Private && !key.IsPrivate()) {
        log.AddError("Private key required, but not provided");
        return false;
    }
    const uint32_t bits = key.N().BitCount();
    BigInt m(bits);
    BigInt result(2 * bits);
    if (!m.FromBytes(input, length)) {
        log.AddError("Invalid RSA input value");
        return false;
    }
    // m = n is refused as well: it is not the representative of any block.
    if (mp_cmp(m.Get(), key.N().Get()) != MP_LT) {
        log.AddError("Invalid RSA input value");
        return false;
    }
    if (use == RsaKeyUse::Public) {
        if (!PublicExponentiation(m, key, result)) {
            log.AddError("Modular exponentiation (A) failed");
            return false;
        }
    } else if (!PrivateExponentiation(m, key, result, log)) {
        return false;
    }
    return WriteResult(result, key, length, zeroExtend, out, log);
}
