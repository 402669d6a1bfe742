/*
 * Implements the ChaCha20-Poly1305 AEAD with a stored 32-byte key. Seal encrypts from counter 1
 * and then tags the ciphertext. Open recomputes the tag over the received ciphertext, compares it
 * in constant time and decrypts only after a match. Both take the one-time Poly1305 key from
 * keystream block 0 in ComputeTag.
 */
#include "net/crypto/ChaCha20Poly1305.h"

#include <cstring>

#include "core/SecureWipe.h"
#include "net/crypto/ByteOrder.h"
#include "net/crypto/ChaCha20.h"
#include "net/crypto/ConstantTime.h"
#include "net/crypto/Poly1305.h"

namespace {

void ComputeTag(const ChaCha20& cipher, const unsigned char* aad, size_t aadLength,
                const unsigned char* ciphertext, size_t length, unsigned char tag[16]) {
    unsigned char block0[ChaCha20::kBlockSize];
    // Block 0 is reserved for the Poly1305 key, which is why Seal and Open start the payload
    // keystream at counter 1.
    cipher.Block(0, block0);
    Poly1305 mac(block0);
    SecureWipeObject(block0);
    static const unsigned char kZeros[16] = {};
    mac.Update(aad, aadLength);
    // This pads to a 16-byte boundary: aadLength 20 adds 12 zero bytes and aadLength 32 adds (16 -
    // 0) % 16 = 0.
    mac.Update(kZeros, (16 - aadLength % 16) % 16);
    mac.Update(ciphertext, length);
    mac.Update(kZeros, (16 - length % 16) % 16);
    unsigned char lengths[16];
    // Both lengths go into a final 16-byte block as 64-bit little-endian values.
    cryptobytes::StoreLe64(lengths, aadLength);
    cryptobytes::StoreLe64(lengths + 8, length);
    mac.Update(lengths, sizeof(lengths));
    mac.Final(tag);
}

}  // namespace

ChaCha20Poly1305::~ChaCha20Poly1305() {
    SecureWipeObject(key_);
}

bool ChaCha20Poly1305::SetKey(const unsigned char* key, size_t keyBytes) {
    SecureWipeObject(key_);
    // Any size other than kKeySize leaves no key, so after a failed SetKey both Seal and Open
    // return false.
    hasKey_ = keyBytes == kKeySize;
    if (hasKey_) {
        std::memcpy(key_, key, kKeySize);
    }
    return hasKey_;
}

bool ChaCha20Poly1305::Seal(const unsigned char nonce[kNonceSize], const unsigned char* aad,
                            size_t aadLength, const unsigned char* plaintext, size_t length,
                            unsigned char* ciphertext, unsigned char tag[kTagSize]) {
    // On this early return neither the ciphertext nor the tag is written.
    if (!hasKey_ || length > MaxLength()) {
        return false;
    }
    const ChaCha20 cipher(key_, nonce);
    // The tag covers the ciphertext, so the ciphertext must exist before ComputeTag runs.
    cipher.Xor(1, plaintext, ciphertext, length);
    ComputeTag(cipher, aad, aadLength, ciphertext, length, tag);
    return true;
}

bool ChaCha20Poly1305::Open(const unsigned char nonce[kNonceSize], const unsigned char* aad,
                            size_t aadLength, const unsigned char* ciphertext, size_t length,
                            const unsigned char tag[kTagSize], unsigned char* plaintext) {
    if (!hasKey_ || length > MaxLength()) {
        return false;
    }
    const ChaCha20 cipher(key_, nonce);
    unsigned char expected[kTagSize];
    // Because the tag covers the ciphertext, Open can check it before decrypting anything.
    ComputeTag(cipher, aad, aadLength, ciphertext, length, expected);
    const bool authentic = ConstantTimeEquals(expected, tag, kTagSize);
    SecureWipeObject(expected);
    if (!authentic) {
        // On a mismatch the output buffer is wiped over `length` bytes and no plaintext is
        // produced.
        SecureWipe(plaintext, length);
        return false;
    }
    cipher.Xor(1, ciphertext, plaintext, length);
    return true;
}
