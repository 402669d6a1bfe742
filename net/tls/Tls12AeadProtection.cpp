/*
 * Protects and unprotects TLS 1.2 records with an AEAD in one direction. The two factories fix the
 * nonce scheme: AES-GCM keeps a 4-byte salt and carries 8 explicit nonce bytes in each record,
 * while ChaCha20-Poly1305 keeps a full 12-byte IV and XORs in the sequence number. Protect and
 * Unprotect both build the nonce with MakeNonce and the 13-byte additional data with
 * AdditionalData from the caller's sequence number. The output is written into a DataBuffer in
 * place, with no intermediate copy.
 */
#include "net/tls/Tls12AeadProtection.h"

#include <cstring>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "core/SecureWipe.h"
#include "net/crypto/AesGcm.h"
#include "net/crypto/ChaCha20Poly1305.h"
#include "net/tls/TlsRawRecord.h"

namespace {

// 8 bytes of sequence number, then 1 of type, 2 of version and 2 of plaintext length.
constexpr size_t kAdditionalDataSize = 13;

// Big-endian: a value of 0x0102 leaves out[6] = 0x01, out[7] = 0x02 and zeros before.
void PutU64(uint64_t value, unsigned char* out) {
    for (int i = 7; i >= 0; --i) {
        out[i] = static_cast<unsigned char>(value);
        value >>= 8;
    }
}

void AdditionalData(uint64_t sequence, uint8_t type, uint8_t major, uint8_t minor,
                    uint32_t plainLength, unsigned char out[kAdditionalDataSize]) {
    PutU64(sequence, out);
    out[8] = type;
    out[9] = major;
    out[10] = minor;
    out[11] = static_cast<unsigned char>(plainLength >> 8);
    out[12] = static_cast<unsigned char>(plainLength);
}

}  // namespace

std::unique_ptr<Tls12AeadProtection> Tls12AeadProtection::ForAesGcm(
    const unsigned char* key, size_t keyBytes, const unsigned char salt[kGcmSaltSize]) {
    auto gcm = std::make_unique<AesGcm>();
    if (!gcm->SetKey(key, keyBytes)) {
        return nullptr;
    }
    // The last 8 bytes stay zero here; MakeNonce overwrites them with each record's explicit part.
    unsigned char iv[Aead::kNonceSize] = {};
    std::memcpy(iv, salt, kGcmSaltSize);
    return std::unique_ptr<Tls12AeadProtection>(new Tls12AeadProtection(std::move(gcm), iv, true));
}

std::unique_ptr<Tls12AeadProtection> Tls12AeadProtection::ForChaCha20Poly1305(
    const unsigned char key[32], const unsigned char iv[Aead::kNonceSize]) {
    auto chacha = std::make_unique<ChaCha20Poly1305>();
    if (!chacha->SetKey(key, ChaCha20Poly1305::kKeySize)) {
        return nullptr;
    }
    return std::unique_ptr<Tls12AeadProtection>(
        new Tls12AeadProtection(std::move(chacha), iv, false));
}

Tls12AeadProtection::Tls12AeadProtection(std::unique_ptr<Aead> aead, const unsigned char* iv,
                                         bool explicitNonce)
    : aead_(std::move(aead)), explicitNonce_(explicitNonce) {
    std::memcpy(iv_, iv, sizeof iv_);
}

Tls12AeadProtection::~Tls12AeadProtection() {
    SecureWipe(iv_, sizeof iv_);
}

void Tls12AeadProtection::MakeNonce(uint64_t sequence, const unsigned char* explicitPart,
                                    unsigned char nonce[Aead::kNonceSize]) const {
    std::memcpy(nonce, iv_, Aead::kNonceSize);
    if (explicitNonce_) {
        std::memcpy(nonce + kGcmSaltSize, explicitPart, kExplicitNonceSize);
        return;
    }
    unsigned char counter[8];
    PutU64(sequence, counter);
    // Only the low 8 of the 12 bytes change; sequence 1 flips the lowest bit of nonce[11].
    for (size_t i = 0; i < 8; ++i) {
        nonce[4 + i] ^= counter[i];
    }
}

bool Tls12AeadProtection::Protect(uint64_t sequence, uint8_t type, uint8_t major, uint8_t minor,
                                  const unsigned char* data, uint32_t count, DataBuffer& out,
                                  LogBase& log) {
    unsigned char explicitPart[kExplicitNonceSize];
    // The explicit part is the sequence number itself, so it differs for each record this side
    // writes.
    PutU64(sequence, explicitPart);
    unsigned char nonce[Aead::kNonceSize];
    MakeNonce(sequence, explicitPart, nonce);
    unsigned char aad[kAdditionalDataSize];
    AdditionalData(sequence, type, major, minor, count, aad);

    const uint32_t start = out.GetSize();
    // Appended layout is [explicit 8] || ciphertext || tag; for GCM, count 100 grows the buffer by
    // 8 + 100 + 16 = 124 bytes.
    const uint32_t prefix = explicitNonce_ ? kExplicitNonceSize : 0;
    if (!out.AppendByteN(0, prefix + count + Aead::kTagSize)) {
        log.AddError("Failed to encrypt SSL/TLS record.");
        return false;
    }
    // The pointer is taken only after AppendByteN, since growing the buffer may move its data.
    unsigned char* at = out.GetMutableData() + start;
    if (explicitNonce_) {
        std::memcpy(at, explicitPart, kExplicitNonceSize);
    }
    if (!aead_->Seal(nonce, aad, sizeof aad, data, count, at + prefix, at + prefix + count)) {
        log.AddError("Failed to encrypt SSL/TLS record.");
        return false;
    }
    return true;
}

bool Tls12AeadProtection::Unprotect(uint64_t sequence, TlsRawRecord& record, LogBase& log,
                                    bool verbose) {
    DataBuffer& fragment = record.fragment;
    const uint32_t prefix = explicitNonce_ ? kExplicitNonceSize : 0;
    // Checked before subtracting so that plainLength cannot wrap around on a short fragment.
    if (fragment.GetSize() < prefix + Aead::kTagSize) {
        log.AddError("SSL/TLS record shorter than its nonce and tag.");
        return false;
    }
    // For GCM, a 124-byte fragment gives 124 - 8 - 16 = 100 bytes of plaintext.
    const uint32_t plainLength = fragment.GetSize() - prefix - Aead::kTagSize;
    if (plainLength > kMaxPlainFragment) {
        log.AddError("SSL/TLS record longer than allowed.");
        log.AddDataInt("plainLength", static_cast<int32_t>(plainLength));
        return false;
    }
    unsigned char* bytes = fragment.GetMutableData();
    unsigned char nonce[Aead::kNonceSize];
    // The fragment's first 8 bytes are the explicit part for GCM; the ChaCha20 path ignores them.
    MakeNonce(sequence, bytes, nonce);
    unsigned char aad[kAdditionalDataSize];
    AdditionalData(sequence, record.contentType, record.major, record.minor, plainLength, aad);
    unsigned char* cipherText = bytes + prefix;
    // Decrypts in place over the ciphertext; the tag is read from the bytes right after it.
    if (!aead_->Open(nonce, aad, sizeof aad, cipherText, plainLength, cipherText + plainLength,
                     cipherText)) {
        log.AddError("Failed to decrypt SSL/TLS record.");
        return false;
    }
    if (prefix != 0) {
        // memmove, not memcpy, because the plaintext moves 8 bytes toward the front of the same
        // buffer.
        std::memmove(bytes, cipherText, plainLength);
    }
    // Dropping prefix + tag bytes leaves exactly plainLength bytes, which the move placed at the
    // front.
    fragment.Shorten(prefix + Aead::kTagSize);
    if (verbose) {
        log.AddDataInt("decryptedLen", static_cast<int32_t>(plainLength));
    }
    return true;
}
