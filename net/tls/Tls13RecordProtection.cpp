/*
 * Seals and opens the records of one direction under one key and IV. Record numbers are counted
 * here in sequence_, and the sequence arguments from the record layer are ignored. Every Protect
 * or Unprotect that reaches the AEAD draws the next nonce, while a change_cipher_spec or a record
 * refused before decryption uses none. Create builds the suite's AEAD from the key; the IV is
 * copied in and wiped when the object goes.
 */
#include "net/tls/Tls13RecordProtection.h"

#include <cstring>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "core/SecureWipe.h"
#include "net/tls/Tls13CipherSuite.h"
#include "net/tls/TlsConstants.h"
#include "net/tls/TlsRawRecord.h"

namespace {

constexpr uint8_t kMinorTls12 = 3;

// The additional data is the outer header of the protected record: application_data, the two
// version bytes, and the fragment length in big-endian, a length that includes the tag.
void AdditionalData(uint8_t major, uint8_t minor, uint32_t fragmentLength,
                    unsigned char out[tls::kRecordHeaderSize]) {
    out[0] = tls::kApplicationData;
    out[1] = major;
    out[2] = minor;
    out[3] = static_cast<unsigned char>(fragmentLength >> 8);
    out[4] = static_cast<unsigned char>(fragmentLength);
}

}  // namespace

std::unique_ptr<Tls13RecordProtection> Tls13RecordProtection::Create(
    const Tls13CipherSuite& suite, const unsigned char* key,
    const unsigned char iv[Aead::kNonceSize]) {
    std::unique_ptr<Aead> aead = suite.MakeAead(key);
    if (!aead) {
        return nullptr;
    }
    return std::unique_ptr<Tls13RecordProtection>(new Tls13RecordProtection(std::move(aead), iv));
}

Tls13RecordProtection::Tls13RecordProtection(std::unique_ptr<Aead> aead,
                                             const unsigned char iv[Aead::kNonceSize])
    : aead_(std::move(aead)) {
    std::memcpy(iv_, iv, sizeof iv_);
}

Tls13RecordProtection::~Tls13RecordProtection() {
    SecureWipe(iv_, sizeof iv_);
}

// The counter is XORed big-endian into the last eight bytes. At record 258 (0x0102) the last IV
// byte takes 0x02 and the byte before it takes 0x01.
void Tls13RecordProtection::NextNonce(unsigned char nonce[Aead::kNonceSize]) {
    std::memcpy(nonce, iv_, Aead::kNonceSize);
    uint64_t sequence = sequence_++;
    for (size_t i = Aead::kNonceSize; i-- > Aead::kNonceSize - 8;) {
        nonce[i] ^= static_cast<unsigned char>(sequence);
        sequence >>= 8;
    }
}

bool Tls13RecordProtection::Protect(uint64_t /*sequence*/, uint8_t type, uint8_t /*major*/,
                                    uint8_t /*minor*/, const unsigned char* data, uint32_t count,
                                    DataBuffer& out, LogBase& log) {
    const uint32_t start = out.GetSize();
    // The fragment holds the data, one type byte and the tag, so 100 bytes of data with a 16-byte
    // tag make 117.
    const uint32_t fragmentLength = count + 1 + static_cast<uint32_t>(Aead::kTagSize);
    // out must already end with a record header, whose first three bytes are overwritten here. The
    // fragment is appended after that header and sealed in place, and the tag lands right after
    // the type byte.
    if (start < tls::kRecordHeaderSize || count > kMaxPlainFragment ||
        !out.AppendByteN(0, fragmentLength)) {
        log.AddError("Failed to encrypt SSL/TLS record.");
        return false;
    }
    unsigned char* header = out.GetMutableData() + start - tls::kRecordHeaderSize;
    header[0] = tls::kApplicationData;
    header[1] = tls::kMajorVersion;
    header[2] = kMinorTls12;
    unsigned char aad[tls::kRecordHeaderSize];
    AdditionalData(tls::kMajorVersion, kMinorTls12, fragmentLength, aad);
    unsigned char* inner = out.GetMutableData() + start;
    if (count != 0) {
        std::memcpy(inner, data, count);
    }
    inner[count] = type;
    unsigned char nonce[Aead::kNonceSize];
    NextNonce(nonce);
    if (!aead_->Seal(nonce, aad, sizeof aad, inner, count + 1, inner, inner + count + 1)) {
        log.AddError("Failed to encrypt SSL/TLS record.");
        return false;
    }
    return true;
}

bool Tls13RecordProtection::Unprotect(uint64_t /*sequence*/, TlsRawRecord& record, LogBase& log,
                                      bool verbose) {
    if (record.contentType == tls::kChangeCipherSpec) {
        return true;
    }
    DataBuffer& fragment = record.fragment;
    const uint32_t length = fragment.GetSize();
    if (record.contentType != tls::kApplicationData) {
        log.AddError("Unprotected record after the keys were set.");
        log.AddDataInt("contentType", record.contentType);
        return false;
    }
    // A fragment no longer than the tag cannot hold a content type. A fragment over 16384 + 256
    // bytes is refused before any decryption.
    if (length <= Aead::kTagSize || length > kMaxProtectedFragment) {
        log.AddError("Protected TLS record of an impossible length.");
        log.AddDataInt("fragmentLength", static_cast<int32_t>(length));
        return false;
    }
    unsigned char aad[tls::kRecordHeaderSize];
    // The version bytes go into the additional data as the record carried them, so a header
    // altered in transit fails the tag.
    AdditionalData(record.major, record.minor, length, aad);
    unsigned char nonce[Aead::kNonceSize];
    NextNonce(nonce);
    unsigned char* bytes = fragment.GetMutableData();
    const uint32_t innerLength = length - static_cast<uint32_t>(Aead::kTagSize);
    if (!aead_->Open(nonce, aad, sizeof aad, bytes, innerLength, bytes + innerLength, bytes)) {
        log.AddError("Failed to decrypt SSL/TLS record.");
        return false;
    }
    // The real type is the last byte that is not zero padding.
    uint32_t typeAt = innerLength;
    // For example, an inner plaintext of two data bytes, a type byte and two zero bytes is 5 bytes
    // long. typeAt falls from 5 to 3, so plainLength is 2 and the type is read from bytes[2].
    while (typeAt > 0 && bytes[typeAt - 1] == 0) {
        --typeAt;
    }
    if (typeAt == 0) {
        log.AddError("Protected TLS record without a content type.");
        return false;
    }
    const uint32_t plainLength = typeAt - 1;
    // A peer may pad, so innerLength can exceed 16384 + 1. The limit applies to the data once the
    // padding and the type byte are gone.
    if (plainLength > kMaxPlainFragment) {
        log.AddError("SSL/TLS record longer than allowed.");
        log.AddDataInt("plainLength", static_cast<int32_t>(plainLength));
        return false;
    }
    record.contentType = bytes[plainLength];
    if (record.contentType == tls::kChangeCipherSpec) {
        log.AddError("ChangeCipherSpec inside a protected record.");
        return false;
    }
    // length - plainLength counts the tag, the type byte and the padding together, so cutting it
    // leaves only the data in the fragment.
    fragment.Shorten(length - plainLength);
    if (verbose) {
        log.AddDataInt("decryptedLen", static_cast<int32_t>(plainLength));
    }
    return true;
}
