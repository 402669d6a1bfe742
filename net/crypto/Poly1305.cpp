/*
 * Computes a Poly1305 tag. h accumulates (h + block) r mod 2^130 - 5 in three limbs of 44, 44 and
 * 42 bits. Update feeds whole 16-byte blocks to Blocks and keeps the rest in buffer_, and Final
 * pads the last partial block, reduces h fully and adds the pad. With AVX2, runs of eight or more
 * full blocks go to Poly1305BlocksAvx2 with cached powers of r. Final wipes the key, so one object
 * gives one tag.
 */
#include "net/crypto/Poly1305.h"

#include <cstring>

#include "core/SecureWipe.h"
#include "net/crypto/ByteOrder.h"
#include "net/crypto/CpuFeatures.h"

namespace {

using u128 = unsigned __int128;

// The limbs sit at 2^0, 2^44 and 2^88, so the top limb holds 42 bits to make 130.
constexpr uint64_t kMask44 = 0xfffffffffff;
constexpr uint64_t kMask42 = 0x3ffffffffff;

}  // namespace

Poly1305::Poly1305(const unsigned char key[kKeySize]) {
    const uint64_t t0 = cryptobytes::LoadLe64(key);
    const uint64_t t1 = cryptobytes::LoadLe64(key + 8);
    // r is clamped: the top four bits of its bytes 3, 7, 11, 15 and the low two of 4, 8, 12 are
    // cleared.
    r_[0] = t0 & 0xffc0fffffff;
    // Bits 44 to 87 of r: the top 20 bits of t0 and the low 24 bits of t1, masked and clamped.
    r_[1] = ((t0 >> 44) | (t1 << 20)) & 0xfffffc0ffff;
    r_[2] = (t1 >> 24) & 0x00ffffffc0f;
    h_[0] = h_[1] = h_[2] = 0;
    pad_[0] = cryptobytes::LoadLe64(key + 16);
    pad_[1] = cryptobytes::LoadLe64(key + 24);
    buffered_ = 0;
    useAvx2_ = CpuFeatures::Active().avx2;
}

Poly1305::~Poly1305() {
    Wipe();
}

void Poly1305::Wipe() {
    SecureWipeObject(r_);
    SecureWipeObject(h_);
    SecureWipeObject(pad_);
    SecureWipeObject(buffer_);
    SecureWipeObject(powers_);
    havePowers_ = false;
}

void Poly1305::MultiplyReduce(uint64_t h[3], const uint64_t r[3]) {
    // Works like the loop in Blocks, but on a stored h; afterwards h[1] can be slightly over 44
    // bits.
    const uint64_t s1 = r[1] * 20, s2 = r[2] * 20;
    const u128 d0 = u128(h[0]) * r[0] + u128(h[1]) * s2 + u128(h[2]) * s1;
    u128 d1 = u128(h[0]) * r[1] + u128(h[1]) * r[0] + u128(h[2]) * s2;
    u128 d2 = u128(h[0]) * r[2] + u128(h[1]) * r[1] + u128(h[2]) * r[0];
    uint64_t carry = static_cast<uint64_t>(d0 >> 44);
    h[0] = static_cast<uint64_t>(d0) & kMask44;
    d1 += carry;
    carry = static_cast<uint64_t>(d1 >> 44);
    h[1] = static_cast<uint64_t>(d1) & kMask44;
    d2 += carry;
    carry = static_cast<uint64_t>(d2 >> 42);
    h[2] = static_cast<uint64_t>(d2) & kMask42;
    h[0] += carry * 5;
    carry = h[0] >> 44;
    h[0] &= kMask44;
    h[1] += carry;
}

namespace {

// Carries every limb into range (the value is unchanged modulo 2^130 - 5).
void CarryFully(uint64_t h[3]) {
    // Two passes are needed because the last carry of the first pass can push h[1] past 44 bits
    // again.
    for (int pass = 0; pass < 2; ++pass) {
        uint64_t carry = h[1] >> 44;
        h[1] &= kMask44;
        h[2] += carry;
        carry = h[2] >> 42;
        h[2] &= kMask42;
        h[0] += carry * 5;
        carry = h[0] >> 44;
        h[0] &= kMask44;
        h[1] += carry;
    }
}

}  // namespace

void Poly1305::Blocks(const unsigned char* data, size_t blocks, uint64_t highBit) {
    // Only full blocks (highBit set) take the AVX2 path; the final padded block passes 0 and stays
    // on the scalar path.
    if (useAvx2_ && highBit != 0 && blocks >= 8) {
        // powers_ holds r, r^2, r^3 and r^4, each carried into range; they are made once per key
        // and cleared by Wipe.
        if (!havePowers_) {
            for (int k = 0; k < 3; ++k) {
                powers_[0][k] = r_[k];
            }
            for (int i = 1; i < 4; ++i) {
                for (int k = 0; k < 3; ++k) {
                    powers_[i][k] = powers_[i - 1][k];
                }
                MultiplyReduce(powers_[i], r_);
                CarryFully(powers_[i]);
            }
            havePowers_ = true;
        }
        // Partly reduced limbs are brought into range before the vector code reads h_.
        CarryFully(h_);
        // The vector code may leave a tail of blocks, which fall through to the scalar loop below.
        const size_t done = Poly1305BlocksAvx2(h_, powers_, data, blocks);
        data += 16 * done;
        blocks -= done;
    }
    const uint64_t r0 = r_[0], r1 = r_[1], r2 = r_[2];
    // 2^130 = 5 mod p, and the limbs sit at 2^0, 2^44, 2^88: products that reach 2^132 come
    // back multiplied by 20.
    const uint64_t s1 = r1 * 20, s2 = r2 * 20;
    uint64_t h0 = h_[0], h1 = h_[1], h2 = h_[2];
    for (; blocks > 0; --blocks, data += 16) {
        const uint64_t t0 = cryptobytes::LoadLe64(data);
        const uint64_t t1 = cryptobytes::LoadLe64(data + 8);
        h0 += t0 & kMask44;
        h1 += ((t0 >> 44) | (t1 << 20)) & kMask44;
        // A highBit of 1 << 40 in the top limb weighs 2^(88 + 40) = 2^128, the 1 appended to each
        // full block.
        h2 += ((t1 >> 24) & kMask42) | highBit;

        const u128 d0 = u128(h0) * r0 + u128(h1) * s2 + u128(h2) * s1;
        u128 d1 = u128(h0) * r1 + u128(h1) * r0 + u128(h2) * s2;
        u128 d2 = u128(h0) * r2 + u128(h1) * r1 + u128(h2) * r0;

        // Carries run from limb 0 to 1 to 2, and the carry out of limb 2 (weight 2^130) comes back
        // into limb 0 multiplied by 5.
        uint64_t carry = static_cast<uint64_t>(d0 >> 44);
        h0 = static_cast<uint64_t>(d0) & kMask44;
        d1 += carry;
        carry = static_cast<uint64_t>(d1 >> 44);
        h1 = static_cast<uint64_t>(d1) & kMask44;
        d2 += carry;
        carry = static_cast<uint64_t>(d2 >> 42);
        h2 = static_cast<uint64_t>(d2) & kMask42;
        h0 += carry * 5;
        carry = h0 >> 44;
        h0 &= kMask44;
        h1 += carry;
    }
    h_[0] = h0;
    h_[1] = h1;
    h_[2] = h2;
}

void Poly1305::Update(const void* bytes, size_t count) {
    if (count == 0) {
        return;  // also for a null pointer, which memcpy may not take
    }
    const auto* data = static_cast<const unsigned char*>(bytes);
    if (buffered_ > 0) {
        // Tops up the partial block first; if these bytes still do not fill it, they wait for the
        // next call.
        const size_t take = count < 16 - buffered_ ? count : 16 - buffered_;
        std::memcpy(buffer_ + buffered_, data, take);
        buffered_ += take;
        data += take;
        count -= take;
        if (buffered_ < 16) {
            return;
        }
        Blocks(buffer_, 1, uint64_t{1} << 40);
        buffered_ = 0;
    }
    if (count >= 16) {
        Blocks(data, count / 16, uint64_t{1} << 40);
        // Leaves only the 0 to 15 trailing bytes, which go to buffer_ for the next call or for
        // Final.
        data += count & ~size_t{15};
        count &= 15;
    }
    if (count > 0) {
        std::memcpy(buffer_, data, count);
        buffered_ = count;
    }
}

void Poly1305::Final(unsigned char tag[kTagSize]) {
    if (buffered_ > 0) {
        // The last block carries its 1 byte just after the data instead of at 2^128.
        buffer_[buffered_] = 1;
        for (size_t i = buffered_ + 1; i < 16; ++i) {
            buffer_[i] = 0;
        }
        Blocks(buffer_, 1, 0);
    }
    uint64_t h0 = h_[0], h1 = h_[1], h2 = h_[2];
    // Carry fully, twice round, so h < 2^130 with every limb in range.
    for (int pass = 0; pass < 2; ++pass) {
        uint64_t carry = h1 >> 44;
        h1 &= kMask44;
        h2 += carry;
        carry = h2 >> 42;
        h2 &= kMask42;
        h0 += carry * 5;
        carry = h0 >> 44;
        h0 &= kMask44;
        h1 += carry;
    }
    // g = h + 5 - 2^130; take g when it did not go negative (h >= p), chosen by mask.
    uint64_t g0 = h0 + 5;
    // Example: h = p = 2^130 - 5 gives g0 = g1 = g2 = 0, so g is taken and h reduces to 0.
    uint64_t carry = g0 >> 44;
    g0 &= kMask44;
    uint64_t g1 = h1 + carry;
    carry = g1 >> 44;
    g1 &= kMask44;
    // 2^130 is 1 << 42 in the top limb; when h < p, this subtraction wraps and sets bit 63.
    const uint64_t g2 = h2 + carry - (uint64_t{1} << 42);
    const uint64_t useG = (g2 >> 63) - 1;  // all ones when g2 >= 0
    h0 = (h0 & ~useG) | (g0 & useG);
    h1 = (h1 & ~useG) | (g1 & useG);
    h2 = (h2 & ~useG) | (g2 & useG);

    // tag = (h + s) mod 2^128.
    const uint64_t s0 = pad_[0], s1 = pad_[1];
    h0 += s0 & kMask44;
    carry = h0 >> 44;
    h0 &= kMask44;
    h1 += (((s0 >> 44) | (s1 << 20)) & kMask44) + carry;
    carry = h1 >> 44;
    h1 &= kMask44;
    h2 += ((s1 >> 24) & kMask42) + carry;
    // Masking h2 drops the carry out of 2^130, and the two stores below keep only bits 0 to 127.
    h2 &= kMask42;
    cryptobytes::StoreLe64(tag, h0 | (h1 << 44));
    cryptobytes::StoreLe64(tag + 8, (h1 >> 20) | (h2 << 24));
    // This zeroes r, s and the powers, so later Update or Final calls no longer use the original
    // key.
    Wipe();
    buffered_ = 0;
}
