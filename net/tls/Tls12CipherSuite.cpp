/*
 * Holds the fixed table of TLS 1.2 suites this client offers, in its order of preference.
 * OfferedCodes lists their codes in table order for the ClientHello, and Find maps the server's
 * chosen code back to its entry.
 */
#include "net/tls/Tls12CipherSuite.h"

#include <iterator>

namespace {

using Kx = Tls12KeyExchange;
using Ae = Tls12Aead;
constexpr HashAlgorithm kSha256 = HashAlgorithm::Sha256;
constexpr HashAlgorithm kSha384 = HashAlgorithm::Sha384;

// Each entry gives code, name, key exchange, AEAD, PRF hash, key size and IV size in that order;
// the order of the entries is the order in which they are offered.
constexpr Tls12CipherSuite kSuites[] = {
    {0xc02b, "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256", Kx::EcdheEcdsa, Ae::Aes128Gcm, kSha256, 16,
     4},
    {0xc02f, "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256", Kx::EcdheRsa, Ae::Aes128Gcm, kSha256, 16, 4},
    {0xc02c, "TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384", Kx::EcdheEcdsa, Ae::Aes256Gcm, kSha384, 32,
     4},
    {0xc030, "TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384", Kx::EcdheRsa, Ae::Aes256Gcm, kSha384, 32, 4},
    {0xcca9, "TLS_ECDHE_ECDSA_WITH_CHACHA20_POLY1305_SHA256", Kx::EcdheEcdsa, Ae::ChaCha20Poly1305,
     kSha256, 32, 12},
    {0xcca8, "TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305_SHA256", Kx::EcdheRsa, Ae::ChaCha20Poly1305,
     kSha256, 32, 12},
    {0x009c, "TLS_RSA_WITH_AES_128_GCM_SHA256", Kx::Rsa, Ae::Aes128Gcm, kSha256, 16, 4},
    {0x009d, "TLS_RSA_WITH_AES_256_GCM_SHA384", Kx::Rsa, Ae::Aes256Gcm, kSha384, 32, 4},
};

}  // namespace

// A linear search; the pointer returned refers to the static table and stays valid for the life of
// the program.
const Tls12CipherSuite* Tls12CipherSuite::Find(uint16_t code) {
    for (const Tls12CipherSuite& suite : kSuites) {
        if (suite.code == code) {
            return &suite;
        }
    }
    return nullptr;
}

std::vector<uint16_t> Tls12CipherSuite::OfferedCodes() {
    std::vector<uint16_t> codes;
    for (const Tls12CipherSuite& suite : kSuites) {
        codes.push_back(suite.code);
    }
    return codes;
}
