#include "net/crypto/AesBitsliced.h"

#include <cstring>

#include "core/SecureWipe.h"
#include "net/crypto/ByteOrder.h"

namespace {

using Planes = uint64_t[8];

// --- Moving between bytes and bit planes

// Transposes the 8x8 bit matrix whose row i is byte i: bit b of byte i becomes bit i of byte b.
inline uint64_t Transpose8x8(uint64_t x) {
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x ^= t ^ (t << 28);
    return x;
}

// Loads `count` (1 to 4) blocks into planes; unused lane groups are zero.
void Pack(const unsigned char* blocks, size_t count, Planes q) {
#pragma GCC unroll 8
    for (int b = 0; b < 8; ++b) {
        q[b] = 0;
    }
    for (size_t k = 0; k < count; ++k) {
        const uint64_t lo = Transpose8x8(cryptobytes::LoadLe64(blocks + 16 * k));
        const uint64_t hi = Transpose8x8(cryptobytes::LoadLe64(blocks + 16 * k + 8));
#pragma GCC unroll 8
        for (int b = 0; b < 8; ++b) {
            const uint64_t lanes = ((lo >> (8 * b)) & 0xFF) | (((hi >> (8 * b)) & 0xFF) << 8);
            q[b] |= lanes << (16 * k);
        }
    }
}

void Unpack(const Planes q, size_t count, unsigned char* blocks) {
    for (size_t k = 0; k < count; ++k) {
        uint64_t lo = 0, hi = 0;
#pragma GCC unroll 8
        for (int b = 0; b < 8; ++b) {
            const uint64_t lanes = q[b] >> (16 * k);
            lo |= (lanes & 0xFF) << (8 * b);
            hi |= ((lanes >> 8) & 0xFF) << (8 * b);
        }
        cryptobytes::StoreLe64(blocks + 16 * k, Transpose8x8(lo));
        cryptobytes::StoreLe64(blocks + 16 * k + 8, Transpose8x8(hi));
    }
}

// --- SubBytes

// The AES S-box as a Boolean circuit (Boyar and Peralta's: a linear layer, the inversion in
// GF(2^8) through its subfield with 32 AND gates, and a linear layer with the affine constant).
// x0 is the most significant bit of each byte, and so is s0.
inline void SboxCircuit(Planes q) {
    const uint64_t x0 = q[7], x1 = q[6], x2 = q[5], x3 = q[4];
    const uint64_t x4 = q[3], x5 = q[2], x6 = q[1], x7 = q[0];

    // Top linear layer.
    const uint64_t y14 = x3 ^ x5;
    const uint64_t y13 = x0 ^ x6;
    const uint64_t y9 = x0 ^ x3;
    const uint64_t y8 = x0 ^ x5;
    const uint64_t t0 = x1 ^ x2;
    const uint64_t y1 = t0 ^ x7;
    const uint64_t y4 = y1 ^ x3;
    const uint64_t y12 = y13 ^ y14;
    const uint64_t y2 = y1 ^ x0;
    const uint64_t y5 = y1 ^ x6;
    const uint64_t y3 = y5 ^ y8;
    const uint64_t t1 = x4 ^ y12;
    const uint64_t y15 = t1 ^ x5;
    const uint64_t y20 = t1 ^ x1;
    const uint64_t y6 = y15 ^ x7;
    const uint64_t y10 = y15 ^ t0;
    const uint64_t y11 = y20 ^ y9;
    const uint64_t y7 = x7 ^ y11;
    const uint64_t y17 = y10 ^ y11;
    const uint64_t y19 = y10 ^ y8;
    const uint64_t y16 = t0 ^ y11;
    const uint64_t y21 = y13 ^ y16;
    const uint64_t y18 = x0 ^ y16;

    // Inversion.
    const uint64_t t2 = y12 & y15;
    const uint64_t t3 = y3 & y6;
    const uint64_t t4 = t3 ^ t2;
    const uint64_t t5 = y4 & x7;
    const uint64_t t6 = t5 ^ t2;
    const uint64_t t7 = y13 & y16;
    const uint64_t t8 = y5 & y1;
    const uint64_t t9 = t8 ^ t7;
    const uint64_t t10 = y2 & y7;
    const uint64_t t11 = t10 ^ t7;
    const uint64_t t12 = y9 & y11;
    const uint64_t t13 = y14 & y17;
    const uint64_t t14 = t13 ^ t12;
    const uint64_t t15 = y8 & y10;
    const uint64_t t16 = t15 ^ t12;
    const uint64_t t17 = t4 ^ t14;
    const uint64_t t18 = t6 ^ t16;
    const uint64_t t19 = t9 ^ t14;
    const uint64_t t20 = t11 ^ t16;
    const uint64_t t21 = t17 ^ y20;
    const uint64_t t22 = t18 ^ y19;
    const uint64_t t23 = t19 ^ y21;
    const uint64_t t24 = t20 ^ y18;
    const uint64_t t25 = t21 ^ t22;
    const uint64_t t26 = t21 & t23;
    const uint64_t t27 = t24 ^ t26;
    const uint64_t t28 = t25 & t27;
    const uint64_t t29 = t28 ^ t22;
    const uint64_t t30 = t23 ^ t24;
    const uint64_t t31 = t22 ^ t26;
    const uint64_t t32 = t31 & t30;
    const uint64_t t33 = t32 ^ t24;
    const uint64_t t34 = t23 ^ t33;
    const uint64_t t35 = t27 ^ t33;
    const uint64_t t36 = t24 & t35;
    const uint64_t t37 = t36 ^ t34;
    const uint64_t t38 = t27 ^ t36;
    const uint64_t t39 = t29 & t38;
    const uint64_t t40 = t25 ^ t39;
    const uint64_t t41 = t40 ^ t37;
    const uint64_t t42 = t29 ^ t33;
    const uint64_t t43 = t29 ^ t40;
    const uint64_t t44 = t33 ^ t37;
    const uint64_t t45 = t42 ^ t41;
    const uint64_t z0 = t44 & y15;
    const uint64_t z1 = t37 & y6;
    const uint64_t z2 = t33 & x7;
    const uint64_t z3 = t43 & y16;
    const uint64_t z4 = t40 & y1;
    const uint64_t z5 = t29 & y7;
    const uint64_t z6 = t42 & y11;
    const uint64_t z7 = t45 & y17;
    const uint64_t z8 = t41 & y10;
    const uint64_t z9 = t44 & y12;
    const uint64_t z10 = t37 & y3;
    const uint64_t z11 = t33 & y4;
    const uint64_t z12 = t43 & y13;
    const uint64_t z13 = t40 & y5;
    const uint64_t z14 = t29 & y2;
    const uint64_t z15 = t42 & y9;
    const uint64_t z16 = t45 & y14;
    const uint64_t z17 = t41 & y8;

    // Bottom linear layer (the NOTs add the affine constant 0x63).
    const uint64_t t46 = z15 ^ z16;
    const uint64_t t47 = z10 ^ z11;
    const uint64_t t48 = z5 ^ z13;
    const uint64_t t49 = z9 ^ z10;
    const uint64_t t50 = z2 ^ z12;
    const uint64_t t51 = z2 ^ z5;
    const uint64_t t52 = z7 ^ z8;
    const uint64_t t53 = z0 ^ z3;
    const uint64_t t54 = z6 ^ z7;
    const uint64_t t55 = z16 ^ z17;
    const uint64_t t56 = z12 ^ t48;
    const uint64_t t57 = t50 ^ t53;
    const uint64_t t58 = z4 ^ t46;
    const uint64_t t59 = z3 ^ t54;
    const uint64_t t60 = t46 ^ t57;
    const uint64_t t61 = z14 ^ t57;
    const uint64_t t62 = t52 ^ t58;
    const uint64_t t63 = t49 ^ t58;
    const uint64_t t64 = z4 ^ t59;
    const uint64_t t65 = t61 ^ t62;
    const uint64_t t66 = z1 ^ t63;
    const uint64_t s0 = t59 ^ t63;
    const uint64_t s6 = t56 ^ ~t62;
    const uint64_t s7 = t48 ^ ~t60;
    const uint64_t t67 = t64 ^ t65;
    const uint64_t s3 = t53 ^ t66;
    const uint64_t s4 = t51 ^ t66;
    const uint64_t s5 = t47 ^ t65;
    const uint64_t s1 = t64 ^ ~s3;
    const uint64_t s2 = t55 ^ ~t67;

    q[7] = s0;
    q[6] = s1;
    q[5] = s2;
    q[4] = s3;
    q[3] = s4;
    q[2] = s5;
    q[1] = s6;
    q[0] = s7;
}

// The inverse of the S-box's affine step: b_i = y_(i+2) ^ y_(i+5) ^ y_(i+7) ^ bit i of 0x05.
inline void InverseAffine(Planes q) {
    uint64_t y[8];
    std::memcpy(y, q, sizeof(y));
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        q[i] = y[(i + 2) & 7] ^ y[(i + 5) & 7] ^ y[(i + 7) & 7];
    }
    q[0] = ~q[0];
    q[2] = ~q[2];
}

// S(x) = A(inv(x)) with A affine, so inv(z) = A^-1(S(z)) and S^-1(x) = A^-1(S(A^-1(x))).
inline void InverseSboxCircuit(Planes q) {
    InverseAffine(q);
    SboxCircuit(q);
    InverseAffine(q);
}

// --- ShiftRows and MixColumns. Lane 4c + r of a group is row r, column c.

// Rotates each 16-lane group right by `s` lanes (lane p takes lane p + s).
template <int s>
inline uint64_t RotateGroups(uint64_t x) {
    constexpr uint64_t low = 0x0001000100010001ull * ((1u << (16 - s)) - 1);
    return ((x >> s) & low) | ((x << (16 - s)) & ~low);
}

constexpr uint64_t kRow0 = 0x1111111111111111ull;
constexpr uint64_t kRow1 = 0x2222222222222222ull;
constexpr uint64_t kRow2 = 0x4444444444444444ull;
constexpr uint64_t kRow3 = 0x8888888888888888ull;

// Row r moves r columns to the left: lane 4c + r takes lane 4(c + r) + r.
inline void ShiftRows(Planes q) {
#pragma GCC unroll 8
    for (int b = 0; b < 8; ++b) {
        const uint64_t x = q[b];
        q[b] = (x & kRow0) | (RotateGroups<4>(x) & kRow1) | (RotateGroups<8>(x) & kRow2) |
               (RotateGroups<12>(x) & kRow3);
    }
}

inline void InverseShiftRows(Planes q) {
#pragma GCC unroll 8
    for (int b = 0; b < 8; ++b) {
        const uint64_t x = q[b];
        q[b] = (x & kRow0) | (RotateGroups<12>(x) & kRow1) | (RotateGroups<8>(x) & kRow2) |
               (RotateGroups<4>(x) & kRow3);
    }
}

// Within each column, row r takes row r + 1 (or r + 2) of the same column.
inline uint64_t NextRow(uint64_t x) {
    return ((x >> 1) & 0x7777777777777777ull) | ((x << 3) & 0x8888888888888888ull);
}
inline uint64_t RowAfterNext(uint64_t x) {
    return ((x >> 2) & 0x3333333333333333ull) | ((x << 2) & 0xCCCCCCCCCCCCCCCCull);
}

// Multiplies every byte by x (02) in GF(2^8), reducing by 0x11B.
inline void TimesX(const Planes u, Planes out) {
    const uint64_t high = u[7];
    out[7] = u[6];
    out[6] = u[5];
    out[5] = u[4];
    out[4] = u[3] ^ high;
    out[3] = u[2] ^ high;
    out[2] = u[1];
    out[1] = u[0] ^ high;
    out[0] = high;
}

// out_r = 02*a_r ^ 03*a_(r+1) ^ a_(r+2) ^ a_(r+3) = 02*(a_r ^ a_(r+1)) ^ a_(r+1) ^ (a_(r+2) ^
// a_(r+3)).
inline void MixColumns(Planes q) {
    uint64_t next[8], sum[8], doubled[8];
#pragma GCC unroll 8
    for (int b = 0; b < 8; ++b) {
        next[b] = NextRow(q[b]);
        sum[b] = q[b] ^ next[b];
    }
    TimesX(sum, doubled);
#pragma GCC unroll 8
    for (int b = 0; b < 8; ++b) {
        q[b] = doubled[b] ^ next[b] ^ RowAfterNext(sum[b]);
    }
}

// The inverse matrix (0E 0B 0D 09) is MixColumns after a_r ^= 04*(a_r ^ a_(r+2)).
inline void InverseMixColumns(Planes q) {
    uint64_t sum[8], twice[8], fourTimes[8];
#pragma GCC unroll 8
    for (int b = 0; b < 8; ++b) {
        sum[b] = q[b] ^ RowAfterNext(q[b]);
    }
    TimesX(sum, twice);
    TimesX(twice, fourTimes);
#pragma GCC unroll 8
    for (int b = 0; b < 8; ++b) {
        q[b] ^= fourTimes[b];
    }
    MixColumns(q);
}

inline void AddRoundKey(Planes q, const uint64_t key[8]) {
#pragma GCC unroll 8
    for (int b = 0; b < 8; ++b) {
        q[b] ^= key[b];
    }
}

}  // namespace

AesBitsliced::~AesBitsliced() {
    SecureWipeObject(roundKeys_);
}

uint32_t AesBitsliced::SubWord(uint32_t word) {
    unsigned char bytes[16] = {};
    cryptobytes::StoreLe32(bytes, word);
    uint64_t q[8];
    Pack(bytes, 1, q);
    SboxCircuit(q);
    Unpack(q, 1, bytes);
    const uint32_t result = cryptobytes::LoadLe32(bytes);
    SecureWipeObject(bytes);
    SecureWipeObject(q);
    return result;
}

bool AesBitsliced::SetKey(const unsigned char* key, size_t keyBytes) {
    SecureWipeObject(roundKeys_);
    rounds_ = 0;
    if (keyBytes != 16 && keyBytes != 24 && keyBytes != 32) {
        return false;
    }
    const int nk = static_cast<int>(keyBytes / 4);
    const int rounds = nk + 6;
    const int totalWords = 4 * (rounds + 1);
    uint32_t w[4 * (kMaxRounds + 1)];
    for (int i = 0; i < nk; ++i) {
        w[i] = cryptobytes::LoadLe32(key + 4 * i);
    }
    uint32_t rcon = 1;
    for (int i = nk; i < totalWords; ++i) {
        uint32_t temp = w[i - 1];
        if (i % nk == 0) {
            // RotWord moves the first byte (the least significant here) to the end.
            temp = SubWord((temp >> 8) | (temp << 24)) ^ rcon;
            rcon = (rcon << 1) ^ ((rcon >> 7) * 0x11B);
        } else if (nk > 6 && i % nk == 4) {
            temp = SubWord(temp);
        }
        w[i] = w[i - nk] ^ temp;
    }
    for (int r = 0; r <= rounds; ++r) {
        unsigned char bytes[16];
        for (int c = 0; c < 4; ++c) {
            cryptobytes::StoreLe32(bytes + 4 * c, w[4 * r + c]);
        }
        uint64_t planes[8];
        Pack(bytes, 1, planes);
#pragma GCC unroll 8
        for (int b = 0; b < 8; ++b) {
            roundKeys_[r][b] = planes[b] * 0x0001000100010001ull;  // into all four groups
        }
        SecureWipeObject(bytes);
        SecureWipeObject(planes);
    }
    SecureWipeObject(w);
    rounds_ = rounds;
    return true;
}

void AesBitsliced::EncryptBlocks(unsigned char* blocks, size_t count) const {
    uint64_t q[8];
    Pack(blocks, count, q);
    AddRoundKey(q, roundKeys_[0]);
    for (int r = 1; r < rounds_; ++r) {
        SboxCircuit(q);
        ShiftRows(q);
        MixColumns(q);
        AddRoundKey(q, roundKeys_[r]);
    }
    SboxCircuit(q);
    ShiftRows(q);
    AddRoundKey(q, roundKeys_[rounds_]);
    Unpack(q, count, blocks);
    SecureWipeObject(q);
}

void AesBitsliced::DecryptBlocks(unsigned char* blocks, size_t count) const {
    uint64_t q[8];
    Pack(blocks, count, q);
    AddRoundKey(q, roundKeys_[rounds_]);
    for (int r = rounds_ - 1; r > 0; --r) {
        InverseShiftRows(q);
        InverseSboxCircuit(q);
        AddRoundKey(q, roundKeys_[r]);
        InverseMixColumns(q);
    }
    InverseShiftRows(q);
    InverseSboxCircuit(q);
    AddRoundKey(q, roundKeys_[0]);
    Unpack(q, count, blocks);
    SecureWipeObject(q);
}

void AesBitsliced::CbcEncrypt(unsigned char chain[16], const unsigned char* in, unsigned char* out,
                              size_t bytes) const {
    for (size_t done = 0; done < bytes; done += 16) {
        for (int i = 0; i < 16; ++i) {
            chain[i] ^= in[done + i];
        }
        EncryptBlocks(chain, 1);
        std::memcpy(out + done, chain, 16);
    }
}

void AesBitsliced::CbcDecrypt(unsigned char chain[16], const unsigned char* in, unsigned char* out,
                              size_t bytes) const {
    unsigned char work[64];
    unsigned char previous[16];
    for (size_t done = 0; done < bytes;) {
        const size_t blocks = (bytes - done) / 16 < 4 ? (bytes - done) / 16 : 4;
        std::memcpy(work, in + done, 16 * blocks);
        DecryptBlocks(work, blocks);
        // The last ciphertext block chains into the next group; keep it before `out` (which may
        // be `in`) is written.
        std::memcpy(previous, in + done + 16 * (blocks - 1), 16);
        for (size_t k = 0; k < blocks; ++k) {
            const unsigned char* before = k == 0 ? chain : in + done + 16 * (k - 1);
            for (int i = 0; i < 16; ++i) {
                work[16 * k + i] ^= before[i];
            }
        }
        std::memcpy(out + done, work, 16 * blocks);
        std::memcpy(chain, previous, 16);
        done += 16 * blocks;
    }
    SecureWipeObject(work);
}
