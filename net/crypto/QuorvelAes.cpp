/*
 * Dispatches AES-CBC to AesNi or AesBitsliced, chosen anew at each Start from CpuFeatures. chain_
 * holds the IV and is passed to every Encrypt and Decrypt, so chaining continues across calls.
 */
#include "net/crypto/QuorvelAes.h"

#include <cstring>

#include "core/SecureWipe.h"
#include "net/crypto/CpuFeatures.h"

QuorvelAes::~QuorvelAes() {
    SecureWipeObject(chain_);
}

bool QuorvelAes::Start(const unsigned char* key, size_t keyBytes, const unsigned char* iv) {
    // Wiped before the key-size check, so a failed Start leaves no earlier chaining block behind.
    SecureWipeObject(chain_);
    if (keyBytes != 16 && keyBytes != 32) {
        return false;
    }
    useAesNi_ = CpuFeatures::Active().aesNi;
    const bool keyed =
        useAesNi_ ? hardware_.SetKey(key, keyBytes) : portable_.SetKey(key, keyBytes);
    if (!keyed) {
        return false;
    }
    std::memcpy(chain_, iv, kBlockSize);
    return true;
}

void QuorvelAes::Encrypt(const unsigned char* in, unsigned char* out, size_t count) {
    if (useAesNi_) {
        hardware_.CbcEncrypt(chain_, in, out, count);
    } else {
        portable_.CbcEncrypt(chain_, in, out, count);
    }
}

void QuorvelAes::Decrypt(const unsigned char* in, unsigned char* out, size_t count) {
    if (useAesNi_) {
        hardware_.CbcDecrypt(chain_, in, out, count);
    } else {
        portable_.CbcDecrypt(chain_, in, out, count);
    }
}
