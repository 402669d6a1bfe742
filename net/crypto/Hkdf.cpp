/*
 * Implements the HKDF steps with one HMAC object per call. ExpandLabel packs the TLS 1.3 HkdfLabel
 * structure into a stack buffer and passes it to Expand as the info string. Expand chains each
 * output block into the next HMAC input.
 */
#include "net/crypto/Hkdf.h"

#include <cstring>

#include "core/SecureWipe.h"
#include "net/crypto/Hmac.h"
#include "net/crypto/Sha256.h"
#include "net/crypto/Sha512.h"

template <typename Hash>
void Hkdf<Hash>::Extract(const void* salt, size_t saltLength, const void* ikm, size_t ikmLength,
                         unsigned char prk[kHashSize]) {
    // HMAC pads a short key with zeros, so an empty salt already acts as kHashSize zero bytes.
    Hmac<Hash> hmac(salt, saltLength);
    hmac.Update(ikm, ikmLength);
    hmac.Final(prk);
}

template <typename Hash>
bool Hkdf<Hash>::Expand(const void* prk, size_t prkLength, const void* info, size_t infoLength,
                        unsigned char* out, size_t outLength) {
    // The counter is a single byte, so at most 255 blocks can be produced. With SHA-256 that is
    // 8160 bytes.
    if (outLength > 255 * kHashSize) {
        return false;
    }
    Hmac<Hash> hmac(prk, prkLength);
    unsigned char block[kHashSize];
    size_t done = 0;
    for (unsigned counter = 1; done < outLength; ++counter) {
        // T(0) is empty, so the first block hashes only info and the counter.
        if (counter > 1) {
            hmac.Update(block, kHashSize);
        }
        hmac.Update(info, infoLength);
        const unsigned char counterByte = static_cast<unsigned char>(counter);
        hmac.Update(&counterByte, 1);
        hmac.Final(block);
        // The last block may be partial. For example, 40 bytes with SHA-256 take 32 bytes and then
        // 8.
        const size_t take = outLength - done < kHashSize ? outLength - done : kHashSize;
        std::memcpy(out + done, block, take);
        done += take;
    }
    SecureWipeObject(block);
    return true;
}

template <typename Hash>
bool Hkdf<Hash>::ExpandLabel(const void* secret, size_t secretLength, const char* label,
                             const void* context, size_t contextLength, unsigned char* out,
                             size_t outLength) {
    static constexpr char kPrefix[] = "tls13 ";
    constexpr size_t kPrefixLength = sizeof(kPrefix) - 1;
    const size_t labelLength = std::strlen(label);
    // The combined label length must fit its one-byte field, so labels are limited to 249 bytes. L
    // must fit its two-byte field.
    if (labelLength + kPrefixLength > 255 || contextLength > 255 || outLength > 0xFFFF) {
        return false;
    }
    unsigned char hkdfLabel[2 + 1 + 255 + 1 + 255];
    size_t at = 0;
    hkdfLabel[at++] = static_cast<unsigned char>(outLength >> 8);
    hkdfLabel[at++] = static_cast<unsigned char>(outLength);
    hkdfLabel[at++] = static_cast<unsigned char>(kPrefixLength + labelLength);
    std::memcpy(hkdfLabel + at, kPrefix, kPrefixLength);
    at += kPrefixLength;
    std::memcpy(hkdfLabel + at, label, labelLength);
    at += labelLength;
    hkdfLabel[at++] = static_cast<unsigned char>(contextLength);
    if (contextLength > 0) {
        std::memcpy(hkdfLabel + at, context, contextLength);
        at += contextLength;
    }
    const bool expanded = Expand(secret, secretLength, hkdfLabel, at, out, outLength);
    // Only the bytes actually written are wiped.
    SecureWipe(hkdfLabel, at);
    return expanded;
}

template class Hkdf<Sha256>;
template class Hkdf<Sha384>;
