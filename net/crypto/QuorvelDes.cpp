#include "net/crypto/QuorvelDes.h"

#include <array>
#include <bit>

#include "core/SecureWipe.h"
#include "net/crypto/ByteOrder.h"

namespace {

// --- The standard's tables. Bits are numbered from 1, most significant first.

constexpr unsigned char kSboxes[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11},
};

// P: output bit i takes input bit kP[i].
constexpr unsigned char kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                  2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

// PC-1 (56 key bits out of 64) and PC-2 (48 subkey bits out of the 56).
constexpr unsigned char kPc1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
constexpr unsigned char kPc2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                    26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                    51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
constexpr unsigned char kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// --- The round function.
//
// The 32-bit half R is a word with bit 1 of the standard in bit 31. Expansion group s (1 to 8)
// is bits 4s-4 .. 4s+1 of R, wrapping (bit 0 is bit 32). Rotating R right by 27 puts groups 1, 7,
// 5, 3 in the low six bits of bytes 0, 1, 2, 3; rotating it right by 23 does the same for
// groups 2, 8, 6, 4. Each group, mixed with its six subkey bits, indexes a table that holds the
// S-box output already moved through P.

// kSp[s][v]: P applied to S-box s+1's output for the 6-bit input v (first bit most significant),
// that output sitting in bits 4s+1 .. 4s+4 before P.
constexpr std::array<std::array<uint32_t, 64>, 8> MakeSpTables() {
    std::array<std::array<uint32_t, 64>, 8> sp{};
    for (int s = 0; s < 8; ++s) {
        for (int v = 0; v < 64; ++v) {
            const int row = ((v >> 4) & 2) | (v & 1);
            const int column = (v >> 1) & 15;
            const uint32_t nibble = kSboxes[s][16 * row + column];
            const uint32_t beforeP = nibble << (28 - 4 * s);
            uint32_t afterP = 0;
            for (int i = 0; i < 32; ++i) {
                if (beforeP & (1u << (32 - kP[i]))) {
                    afterP |= 1u << (31 - i);
                }
            }
            sp[s][v] = afterP;
        }
    }
    return sp;
}

constexpr auto kSp = MakeSpTables();

inline uint32_t RoundFunction(uint32_t r, const uint32_t subkey[2]) {
    const uint32_t odd = (std::rotr(r, 27) & 0x3F3F3F3Fu) ^ subkey[0];   // groups 1, 7, 5, 3
    const uint32_t even = (std::rotr(r, 23) & 0x3F3F3F3Fu) ^ subkey[1];  // groups 2, 8, 6, 4
    return kSp[0][odd & 0xFF] ^ kSp[6][(odd >> 8) & 0xFF] ^ kSp[4][(odd >> 16) & 0xFF] ^
           kSp[2][odd >> 24] ^ kSp[1][even & 0xFF] ^ kSp[7][(even >> 8) & 0xFF] ^
           kSp[5][(even >> 16) & 0xFF] ^ kSp[3][even >> 24];
}

// Sixteen rounds with the subkeys forwards (encryption) or backwards (decryption). After them
// `left` and `right` hold L16 and R16; the caller swaps them (into the next pass, or before FP).
inline void SixteenRounds(uint32_t& left, uint32_t& right, const uint32_t (*subkeys)[2],
                          bool decrypt) {
    if (!decrypt) {
        for (int i = 0; i < 16; i += 2) {
            left ^= RoundFunction(right, subkeys[i]);
            right ^= RoundFunction(left, subkeys[i + 1]);
        }
    } else {
        for (int i = 15; i > 0; i -= 2) {
            left ^= RoundFunction(right, subkeys[i]);
            right ^= RoundFunction(left, subkeys[i - 1]);
        }
    }
}

// --- The initial and final permutations.
//
// With the block as a 64-bit number (bit 1 of the standard most significant) and seen as an
// 8x8 bit matrix (row = byte), IP is the transpose of the matrix with its rows in reverse order,
// after which the even rows form L and the odd rows form R.

inline uint64_t Transpose8x8(uint64_t x) {
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x ^= t ^ (t << 28);
    return x;
}

// Bytes 6, 4, 2, 0 of x (most significant first), and bytes 7, 5, 3, 1.
inline uint32_t EvenBytes(uint64_t x) {
    return static_cast<uint32_t>(((x >> 24) & 0xFF000000u) | ((x >> 16) & 0x00FF0000u) |
                                 ((x >> 8) & 0x0000FF00u) | (x & 0xFFu));
}
inline uint32_t OddBytes(uint64_t x) {
    return EvenBytes(x >> 8);
}
inline uint64_t Interleave(uint32_t even, uint32_t odd) {
    auto spread = [](uint64_t v) {
        return ((v & 0xFF000000u) << 24) | ((v & 0x00FF0000u) << 16) | ((v & 0x0000FF00u) << 8) |
               (v & 0xFFu);
    };
    return spread(even) | (spread(odd) << 8);
}

inline void InitialPermutation(uint64_t block, uint32_t& left, uint32_t& right) {
    const uint64_t t = Transpose8x8(__builtin_bswap64(block));
    left = EvenBytes(t);
    right = OddBytes(t);
}

inline uint64_t FinalPermutation(uint32_t left, uint32_t right) {
    return __builtin_bswap64(Transpose8x8(Interleave(left, right)));
}

// --- The key schedule.

uint64_t BitOf(uint64_t value, int width, int position) {  // position 1 = most significant
    return (value >> (width - position)) & 1;
}

void MakeSubkeys(const unsigned char key[8], uint32_t subkeys[16][2]) {
    const uint64_t k = cryptobytes::LoadBe64(key);
    uint64_t cd = 0;  // 56 bits: C in the upper 28, D in the lower 28
    for (int i = 0; i < 56; ++i) {
        cd = (cd << 1) | BitOf(k, 64, kPc1[i]);
    }
    uint32_t c = static_cast<uint32_t>(cd >> 28), d = static_cast<uint32_t>(cd & 0xFFFFFFF);
    for (int round = 0; round < 16; ++round) {
        for (int s = 0; s < kShifts[round]; ++s) {
            c = ((c << 1) | (c >> 27)) & 0xFFFFFFF;
            d = ((d << 1) | (d >> 27)) & 0xFFFFFFF;
        }
        const uint64_t joined = (static_cast<uint64_t>(c) << 28) | d;
        uint32_t group[8] = {};
        for (int i = 0; i < 48; ++i) {
            group[i / 6] = (group[i / 6] << 1) | static_cast<uint32_t>(BitOf(joined, 56, kPc2[i]));
        }
        // The byte order the round function reads its indices in (groups numbered from 0).
        subkeys[round][0] = group[0] | group[6] << 8 | group[4] << 16 | group[2] << 24;
        subkeys[round][1] = group[1] | group[7] << 8 | group[5] << 16 | group[3] << 24;
        SecureWipeObject(group);
    }
    c = d = 0;
    SecureWipeObject(cd);
}

}  // namespace

QuorvelDes::~QuorvelDes() {
    SecureWipeObject(subkeys_);
    SecureWipeObject(chain_);
}

bool QuorvelDes::Start(const unsigned char* key, size_t keyBytes, const unsigned char* iv) {
    SecureWipeObject(subkeys_);
    chain_ = 0;
    if (keyBytes != 24 && keyBytes != 16) {
        return false;
    }
    MakeSubkeys(key, subkeys_[0]);
    MakeSubkeys(key + 8, subkeys_[1]);
    MakeSubkeys(keyBytes == 24 ? key + 16 : key, subkeys_[2]);
    chain_ = cryptobytes::LoadBe64(iv);
    return true;
}

void QuorvelDes::Encrypt(const unsigned char* in, unsigned char* out, size_t count) {
    uint64_t chain = chain_;
    for (size_t done = 0; done < count; done += kBlockSize) {
        uint32_t left, right;
        InitialPermutation(cryptobytes::LoadBe64(in + done) ^ chain, left, right);
        SixteenRounds(left, right, subkeys_[0], false);
        SixteenRounds(right, left, subkeys_[1], true);
        SixteenRounds(left, right, subkeys_[2], false);
        chain = FinalPermutation(right, left);
        cryptobytes::StoreBe64(out + done, chain);
    }
    chain_ = chain;
}

void QuorvelDes::Decrypt(const unsigned char* in, unsigned char* out, size_t count) {
    uint64_t chain = chain_;
    for (size_t done = 0; done < count; done += kBlockSize) {
        const uint64_t cipher = cryptobytes::LoadBe64(in + done);
        uint32_t left, right;
        InitialPermutation(cipher, left, right);
        SixteenRounds(left, right, subkeys_[2], true);
        SixteenRounds(right, left, subkeys_[1], false);
        SixteenRounds(left, right, subkeys_[0], true);
        cryptobytes::StoreBe64(out + done, FinalPermutation(right, left) ^ chain);
        chain = cipher;
    }
    chain_ = chain;
}

void QuorvelDes::EncryptBlockSingle(const unsigned char in[8], unsigned char out[8]) const {
    uint32_t left, right;
    InitialPermutation(cryptobytes::LoadBe64(in), left, right);
    SixteenRounds(left, right, subkeys_[0], false);
    cryptobytes::StoreBe64(out, FinalPermutation(right, left));
}
