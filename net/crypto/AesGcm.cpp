/*
 * Seals and opens AES-GCM messages by one of two paths, chosen once in SetKey: AesGcmNi when the
 * processor has AES and carry-less multiply instructions, else AesBitsliced for counter mode with
 * GhashPortable for the hash. keyBytes_ doubles as the "key set" flag, so SetKey must succeed
 * before Seal or Open do anything. Both paths hash the additional data, then the ciphertext, then
 * a block of bit lengths, and mask the hash with the encrypted counter-1 block to form the tag.
 * Open recomputes that tag, compares it in constant time and zeroes the plaintext on a mismatch.
 */
#include "net/crypto/AesGcm.h"

#include <cstring>

#include "core/SecureWipe.h"
#include "net/crypto/ByteOrder.h"
#include "net/crypto/ConstantTime.h"
#include "net/crypto/CpuFeatures.h"

AesGcm::~AesGcm() {
    SecureWipeObject(hardwareKey_);
}

bool AesGcm::SetKey(const unsigned char* key, size_t keyBytes) {
    // Clearing the old key before validating means a failed call leaves no usable key, so Seal and
    // Open return false until a later SetKey succeeds.
    SecureWipeObject(hardwareKey_);
    keyBytes_ = 0;
    if (keyBytes != 16 && keyBytes != 32) {
        return false;
    }
    const CpuFeatures features = CpuFeatures::Active();
    useHardware_ = features.aesNi && features.pclmul;
    if (useHardware_) {
        if (!hardwareCipher_.SetKey(key, keyBytes)) {
            return false;
        }
        // The wide flag lets AesGcmNi decrypt sixteen blocks per group with 256-bit registers when
        // VAES and VPCLMULQDQ are both present.
        AesGcmNiSetKey(hardwareKey_, hardwareCipher_, features.vaes && features.vpclmul);
    } else {
        if (!portableCipher_.SetKey(key, keyBytes)) {
            return false;
        }
        // The GHASH key H is the encryption of the all-zero block.
        unsigned char h[16] = {};
        portableCipher_.EncryptBlocks(h, 1);
        portableHash_.SetKey(h);
        SecureWipeObject(h);
    }
    keyBytes_ = keyBytes;
    return true;
}

void AesGcm::CryptPortable(const unsigned char nonce[kNonceSize], const unsigned char* aad,
                           size_t aadLength, const unsigned char* in, size_t length,
                           unsigned char* out, bool decrypt, unsigned char tag[kTagSize]) {
    portableHash_.Restart();
    portableHash_.Absorb(aad, aadLength);

    // Four counter blocks per call of the bitsliced cipher; the count is the last 4 bytes.
    constexpr size_t kChunk = 64;
    unsigned char keystream[kChunk];
    // Count 1 is reserved for the block that masks the tag, so the keystream starts at 2.
    uint32_t count = 2;
    for (size_t done = 0; done < length; done += kChunk) {
        // For example, length 100 gives take 64 and 4 blocks, then take 36 and 3 blocks, of whose
        // 48 keystream bytes only 36 are used.
        const size_t take = length - done < kChunk ? length - done : kChunk;
        const size_t blocks = (take + 15) / 16;
        for (size_t b = 0; b < blocks; ++b) {
            std::memcpy(keystream + 16 * b, nonce, kNonceSize);
            cryptobytes::StoreBe32(keystream + 16 * b + 12, count++);
        }
        portableCipher_.EncryptBlocks(keystream, blocks);
        // On decryption the input is hashed before `out` is written, since `out` may be `in`; on
        // encryption the output is hashed after, so both hash the ciphertext.
        if (decrypt) {
            portableHash_.Absorb(in + done, take);
        }
        for (size_t i = 0; i < take; ++i) {
            out[done + i] = static_cast<unsigned char>(in[done + i] ^ keystream[i]);
        }
        if (!decrypt) {
            portableHash_.Absorb(out + done, take);
        }
    }

    unsigned char lengths[16];
    // Bit counts: 13 bytes of additional data give 104.
    cryptobytes::StoreBe64(lengths, static_cast<uint64_t>(aadLength) * 8);
    cryptobytes::StoreBe64(lengths + 8, static_cast<uint64_t>(length) * 8);
    portableHash_.Absorb(lengths, sizeof(lengths));

    unsigned char j0[16];
    std::memcpy(j0, nonce, kNonceSize);
    cryptobytes::StoreBe32(j0 + 12, 1);
    portableCipher_.EncryptBlocks(j0, 1);
    portableHash_.Result(tag);
    for (int i = 0; i < 16; ++i) {
        tag[i] ^= j0[i];
    }
    portableHash_.Restart();
    SecureWipeObject(keystream);
    SecureWipeObject(j0);
}

bool AesGcm::Seal(const unsigned char nonce[kNonceSize], const unsigned char* aad, size_t aadLength,
                  const unsigned char* plaintext, size_t length, unsigned char* ciphertext,
                  unsigned char tag[kTagSize]) {
    if (keyBytes_ == 0 || length > MaxLength()) {
        return false;
    }
    if (useHardware_) {
        AesGcmNiCrypt(hardwareKey_, nonce, aad, aadLength, plaintext, length, ciphertext, false,
                      tag);
    } else {
        CryptPortable(nonce, aad, aadLength, plaintext, length, ciphertext, false, tag);
    }
    return true;
}

bool AesGcm::Open(const unsigned char nonce[kNonceSize], const unsigned char* aad, size_t aadLength,
                  const unsigned char* ciphertext, size_t length, const unsigned char tag[kTagSize],
                  unsigned char* plaintext) {
    if (keyBytes_ == 0 || length > MaxLength()) {
        return false;
    }
    // The tag received is copied first: with in-place decryption it may sit right after the
    // ciphertext in the caller's buffer, but never inside the plaintext written here.
    unsigned char expected[kTagSize];
    unsigned char received[kTagSize];
    std::memcpy(received, tag, kTagSize);
    if (useHardware_) {
        AesGcmNiCrypt(hardwareKey_, nonce, aad, aadLength, ciphertext, length, plaintext, true,
                      expected);
    } else {
        CryptPortable(nonce, aad, aadLength, ciphertext, length, plaintext, true, expected);
    }
    const bool authentic = ConstantTimeEquals(expected, received, kTagSize);
    SecureWipeObject(expected);
    if (!authentic) {
        // With in-place decryption this also zeroes the caller's ciphertext buffer.
        SecureWipe(plaintext, length);
    }
    return authentic;
}
