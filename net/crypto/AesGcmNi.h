#pragma once
// AesGcmNi: the AES-GCM engine for processors with AES instructions and carry-less multiply
// (AesGcm decides; nothing here may be called otherwise).
//
// Counter mode runs eight blocks at a time through the pipelined AES unit. GHASH works on
// byte-reversed blocks with PCLMULQDQ and aggregates eight blocks per reduction
// (Y' = (Y + C1) H^8 + C2 H^7 + ... + C8 H, with H^1..H^8 computed when the key is set); the
// hashing of one group of eight ciphertext blocks runs beside the encryption of the next so
// both units stay busy. Where the processor has VAES and VPCLMULQDQ, decryption (what a
// download spends its time on) takes sixteen blocks at a time, two per 256-bit register, and
// aggregates sixteen per reduction with H^1..H^16. Constant time by nature of the instructions.

#include <cstddef>

class AesNi;

struct AesGcmNiKey {
    static constexpr int kPowers = 16;
    alignas(16) unsigned char roundKeys[15][16];
    alignas(16) unsigned char hPowers[kPowers][16];  // H^1 .. H^16, byte-reversed
    int rounds;
    bool wide;  // decryption on 256-bit registers (VAES and VPCLMULQDQ)
};

// Takes the round keys from `aes` (already keyed) and computes the powers of H; `wide` lets
// decryption use VAES and VPCLMULQDQ (only where CpuFeatures says both are there).
void AesGcmNiSetKey(AesGcmNiKey& key, const AesNi& aes, bool wide);

// Encrypts or decrypts `length` bytes (counter mode from J0 + 1, J0 = nonce || 1) and writes
// the GCM tag over `aad` and the ciphertext (the input when decrypting, the output when
// encrypting). `out` may be `in`.
void AesGcmNiCrypt(const AesGcmNiKey& key, const unsigned char nonce[12], const unsigned char* aad,
                   size_t aadLength, const unsigned char* in, size_t length, unsigned char* out,
                   bool decrypt, unsigned char tag[16]);
