/*
 * Holds the fixed table of TLS 1.3 suites. Callers can look a suite up by its wire code, list the
 * codes in table order, or get an AEAD keyed for a suite.
 */
#include "net/tls/Tls13CipherSuite.h"

#include "net/crypto/AesGcm.h"
#include "net/crypto/ChaCha20Poly1305.h"

namespace {

// Table order is the offer order. keySize is the AEAD key length in bytes, which MakeAead passes
// on.
constexpr Tls13CipherSuite kSuites[] = {
    {0x1301, "TLS_AES_128_GCM_SHA256", Tls13Aead::Aes128Gcm, HashAlgorithm::Sha256, 16},
    {0x1302, "TLS_AES_256_GCM_SHA384", Tls13Aead::Aes256Gcm, HashAlgorithm::Sha384, 32},
    {0x1303, "TLS_CHACHA20_POLY1305_SHA256", Tls13Aead::ChaCha20Poly1305, HashAlgorithm::Sha256,
     32},
};

}  // namespace

const Tls13CipherSuite* Tls13CipherSuite::Find(uint16_t code) {
    for (const Tls13CipherSuite& suite : kSuites) {
        if (suite.code == code) {
            return &suite;
        }
    }
    return nullptr;
}

std::vector<uint16_t> Tls13CipherSuite::OfferedCodes() {
    std::vector<uint16_t> codes;
    for (const Tls13CipherSuite& suite : kSuites) {
        codes.push_back(suite.code);
    }
    return codes;
}

std::unique_ptr<Aead> Tls13CipherSuite::MakeAead(const unsigned char* key) const {
    // Every suite that is not ChaCha20-Poly1305 uses AesGcm. The two AES suites differ only in
    // keySize, 16 or 32.
    if (aead == Tls13Aead::ChaCha20Poly1305) {
        auto chacha = std::make_unique<ChaCha20Poly1305>();
        return chacha->SetKey(key, keySize) ? std::move(chacha) : nullptr;
    }
    auto gcm = std::make_unique<AesGcm>();
    return gcm->SetKey(key, keySize) ? std::move(gcm) : nullptr;
}
