/*
 * Implements one direction's SSL 3.0 / TLS 1.0 record protection. SetKeys copies a suite's MAC
 * secret into both a raw buffer, used by the SSL 3.0 MAC, and a keyed HMAC state, used by the TLS
 * form. It also sets up a CBC cipher context. Protect appends data and MAC, pads for block ciphers
 * and encrypts everything after the caller's header; Unprotect reverses these steps in place on
 * the record's fragment. Both go through ComputeMac, which picks the MAC form by the record's
 * minor version, and both advance the one cipher context shared from record to record.
 */
#include "net/tls/TlsSecurityParams.h"

#include <cstring>

#include "core/LogBase.h"
#include "core/SecureWipe.h"
#include "net/crypto/ConstantTime.h"
#include "net/tls/TlsCipherSuite.h"
#include "net/tls/TlsRawRecord.h"

namespace {

// Sized for the larger digest, so one stack buffer holds either a SHA-1 (20 bytes) or an MD5 (16
// bytes) MAC.
constexpr uint32_t kLongestMac = Sha1::kDigestSize;
constexpr size_t kSsl3Md5PadSize = 48;
constexpr size_t kSsl3Sha1PadSize = 40;
// Verbose logging of a decrypted record shows at most this many bytes.
constexpr uint32_t kLoggedDecryptedBytes = 32;

// Writes the low `size` bytes of value, most significant first; e.g. 300 with size 2 gives 0x01
// 0x2C.
void PutBigEndian(uint64_t value, unsigned char* out, int size) {
    for (int i = size - 1; i >= 0; --i) {
        out[i] = static_cast<unsigned char>(value);
        value >>= 8;
    }
}

// SSL 3.0 MAC in two hash passes: an inner digest over secret, 0x36 pad, the 11-byte header and
// the data, then an outer digest over secret, 0x5C pad and the inner digest.
template <typename Hash>
void Ssl3Mac(const DataBuffer& secret, size_t padSize, const unsigned char header[11],
             const unsigned char* data, uint32_t count, unsigned char* mac) {
    // Sized for the longer MD5 pad; the SHA-1 form fills only its first 40 bytes.
    unsigned char pad[kSsl3Md5PadSize];
    unsigned char inner[Hash::kDigestSize];
    Hash hash;
    hash.Update(secret.GetData(), secret.GetSize());
    std::memset(pad, 0x36, padSize);
    hash.Update(pad, padSize);
    hash.Update(header, 11);
    hash.Update(data, count);
    hash.Final(inner);
    hash.Update(secret.GetData(), secret.GetSize());
    std::memset(pad, 0x5C, padSize);
    hash.Update(pad, padSize);
    hash.Update(inner, sizeof inner);
    hash.Final(mac);
    // The inner digest depends on the secret, so it is wiped before the frame is left.
    SecureWipeObject(inner);
}

}  // namespace

TlsSecurityParams::~TlsSecurityParams() {
    macSecret_.SecureClear();
}

bool TlsSecurityParams::SetKeys(const TlsCipherSuite& suite, const unsigned char* macSecret,
                                const unsigned char* key, const unsigned char* iv) {
    macAlgorithm_ = suite.macAlgorithm;
    // Clearing first makes a second SetKeys replace the old secret instead of appending to it.
    macSecret_.SecureClear();
    if (!macSecret_.Append(macSecret, suite.macSecretBytes)) {
        return false;
    }
    // Only the HMAC for the suite's algorithm is keyed; ComputeMac uses the same test to pick one.
    if (macAlgorithm_ == TlsMacAlgorithm::kSha1) {
        hmacSha1_.SetKey(macSecret, suite.macSecretBytes);
    } else {
        hmacMd5_.SetKey(macSecret, suite.macSecretBytes);
    }
    if (!cipher_.SetAlgorithm(suite.cipherName)) {
        return false;
    }
    cipher_.SetKeyLength(suite.keyBits);
    cipher_.SetKey(key, suite.keyBytes);
    cipher_.SetMode(CipherMode::Cbc);
    // Stream ciphers take no IV, so `iv` is read only for block suites.
    if (suite.isBlockCipher) {
        cipher_.SetIv(iv, suite.ivBytes);
    }
    // The first record after keying starts from the IV or a fresh key stream; Protect and
    // Unprotect clear the flag so later records continue from there.
    cipher_.SetNewStream(true);
    // The IV length equals the block size for block suites and is 0 for RC4, which turns off
    // padding in Protect.
    blockSize_ = suite.ivBytes;
    cipherActive_ = true;
    isBlockCipher_ = suite.isBlockCipher;
    return true;
}

uint32_t TlsSecurityParams::MacLength() const {
    switch (macAlgorithm_) {
        case TlsMacAlgorithm::kSha1:
            return Sha1::kDigestSize;
        case TlsMacAlgorithm::kMd5:
            return Md5::kDigestSize;
        default:
            return 0;
    }
}

void TlsSecurityParams::ComputeSsl3Mac(const unsigned char header[11], const unsigned char* data,
                                       uint32_t count, unsigned char* mac) const {
    if (macAlgorithm_ == TlsMacAlgorithm::kSha1) {
        Ssl3Mac<Sha1>(macSecret_, kSsl3Sha1PadSize, header, data, count, mac);
    } else {
        Ssl3Mac<Md5>(macSecret_, kSsl3Md5PadSize, header, data, count, mac);
    }
}

// The 13-byte buffer holds the TLS header; the SSL 3.0 form leaves out the version, so its length
// goes at offsets 9 and 10 and only the first 11 bytes are hashed.
void TlsSecurityParams::ComputeMac(uint64_t sequence, uint8_t type, uint8_t major, uint8_t minor,
                                   const unsigned char* data, uint32_t count, unsigned char* mac) {
    // seq (8) || type (1) || [major (1) || minor (1)] || length (2)
    unsigned char header[13];
    PutBigEndian(sequence, header, 8);
    header[8] = type;
    // SSL 3.0 is version 3.0, so only minor 0 takes the SSL 3.0 form; any nonzero minor uses HMAC.
    if (minor == 0) {
        PutBigEndian(count, header + 9, 2);
        ComputeSsl3Mac(header, data, count, mac);
        return;
    }
    header[9] = major;
    header[10] = minor;
    PutBigEndian(count, header + 11, 2);
    if (macAlgorithm_ == TlsMacAlgorithm::kSha1) {
        hmacSha1_.Update(header, sizeof header);
        hmacSha1_.Update(data, count);
        hmacSha1_.Final(mac);
    } else {
        hmacMd5_.Update(header, sizeof header);
        hmacMd5_.Update(data, count);
        hmacMd5_.Final(mac);
    }
}

bool TlsSecurityParams::Protect(uint64_t sequence, uint8_t type, uint8_t major, uint8_t minor,
                                const unsigned char* data, uint32_t count, DataBuffer& out,
                                LogBase& log) {
    // Where this record's fragment begins, after the caller's 5-byte header; padding and
    // encryption both count from here.
    const uint32_t start = out.GetSize();
    // An empty record appends no data but still gets a MAC and, for block ciphers, padding.
    if (count != 0 && !out.Append(data, count)) {
        return false;
    }
    if (macAlgorithm_ != 0) {
        unsigned char mac[kLongestMac];
        ComputeMac(sequence, type, major, minor, data, count, mac);
        const bool appended = out.Append(mac, MacLength());
        SecureWipeObject(mac);
        if (!appended) {
            return false;
        }
    }
    // With no cipher, the data followed by its MAC is the fragment.
    if (!cipherActive_) {
        return true;
    }
    if (isBlockCipher_ && blockSize_ != 0) {
        const uint32_t length = out.GetSize() - start;
        // Shortest padding that makes the length plus padding plus the length byte a whole number
        // of blocks. With 5 data bytes, a 20-byte MAC and 16-byte blocks, length is 25: (25+1)%16
        // = 10, so padding is 6, and seven bytes bring the total to 32. With 31 bytes, padding is
        // 0 and one zero byte is added.
        const uint32_t padding = (blockSize_ - ((length + 1) % blockSize_)) % blockSize_;
        // Appends padding + 1 bytes, all of value padding; the last doubles as the length byte.
        if (!out.AppendByteN(static_cast<unsigned char>(padding), padding + 1)) {
            return false;
        }
    }
    // Encrypts everything from start in place, leaving the header untouched.
    const bool encrypted =
        cipher_.EncryptInPlace(out.GetMutableData() + start, out.GetSize() - start, log);
    // From now on the context carries its state on, so the next record chains from this one.
    cipher_.SetNewStream(false);
    return encrypted;
}

bool TlsSecurityParams::Unprotect(uint64_t sequence, TlsRawRecord& record, LogBase& log,
                                  bool verbose) {
    DataBuffer& fragment = record.fragment;
    if (cipherActive_) {
        if (verbose) {
            log.AddInfo("Decrypting incoming message...");
        }
        // An empty fragment is not passed to the cipher and counts as decrypted.
        const bool decrypted =
            fragment.GetSize() == 0 ||
            cipher_.DecryptInPlace(fragment.GetMutableData(), fragment.GetSize(), log);
        // Cleared whatever the outcome, so the next record continues from this one's state.
        cipher_.SetNewStream(false);
        if (!decrypted) {
            log.AddError("Failed to decrypt SSL/TLS record.");
            return false;
        }
        if (isBlockCipher_) {
            // The last decrypted byte gives the padding length; that many bytes plus the length
            // byte itself are dropped.
            const uint32_t paddingLength = fragment.LastByte();
            fragment.Shorten(paddingLength + 1);  // no more than the fragment holds
            if (verbose) {
                log.AddDataInt("paddingLen", static_cast<int32_t>(paddingLength));
                const uint32_t shown = fragment.GetSize() < kLoggedDecryptedBytes
                                           ? fragment.GetSize()
                                           : kLoggedDecryptedBytes;
                log.LogDataHex("decryptedMsg", fragment.GetData(), shown);
            }
        }
    }
    // Before a MAC is keyed, the fragment is returned as decrypted, or as received.
    if (macAlgorithm_ == 0) {
        return true;
    }
    const uint32_t macLength = MacLength();
    if (verbose) {
        log.AddDataInt("macLen", static_cast<int32_t>(macLength));
    }
    // Guards the subtraction below, which would otherwise wrap around.
    if (fragment.GetSize() < macLength) {
        log.AddError("SSL/TLS record shorter than MAC length!");
        return false;
    }
    const uint32_t dataLength = fragment.GetSize() - macLength;
    unsigned char expected[kLongestMac];
    // Recomputed over the fragment minus its trailing MAC, with the header fields the record
    // arrived with, so its minor version picks the MAC form.
    ComputeMac(sequence, record.contentType, record.major, record.minor, fragment.GetData(),
               dataLength, expected);
    // Constant-time comparison, so the time taken does not depend on where the first differing
    // byte lies.
    const bool matches = ConstantTimeEquals(expected, fragment.GetData() + dataLength, macLength);
    SecureWipeObject(expected);
    if (!matches) {
        log.AddError("Invalid MAC");
        return false;
    }
    // Only a record whose MAC matches leaves with the MAC removed.
    fragment.Shorten(macLength);
    return true;
}
