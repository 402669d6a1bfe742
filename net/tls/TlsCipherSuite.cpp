/*
 * Holds two static tables. kSupported lists the suites this client can run, with their key, IV and
 * MAC sizes, and kNames is a wider list used only to name suites in logs. Offered and Find read
 * kSupported, while CipherSuiteName reads kNames, so a suite can have a name without being
 * runnable.
 */
#include "net/tls/TlsCipherSuite.h"

#include <cstdio>

#include "core/StringBuffer.h"

namespace {

// Fields follow TlsCipherSuite's declaration order: code, cipher name, key bits, key bytes, IV
// bytes, MAC, MAC secret bytes, block-cipher flag. For 0x00,0x0A, the 24 key bytes are 192 bits.
constexpr TlsCipherSuite kSupported[] = {
    {{0x00, 0x35}, "aes", 256, 32, 16, TlsMacAlgorithm::kSha1, 20, true},
    {{0x00, 0x2F}, "aes", 128, 16, 16, TlsMacAlgorithm::kSha1, 20, true},
    {{0x00, 0x0A}, "3des", 192, 24, 8, TlsMacAlgorithm::kSha1, 20, true},
    {{0x00, 0x05}, "rc4", 128, 16, 0, TlsMacAlgorithm::kSha1, 20, false},
    {{0x00, 0x04}, "rc4", 128, 16, 0, TlsMacAlgorithm::kMd5, 16, false},
};

struct SuiteName {
    uint8_t first;
    uint8_t second;
    const char* name;
};

// Searched linearly and the first match wins, so the entries need no particular order.
constexpr SuiteName kNames[] = {
    {0x00, 0x01, "RSA_WITH_NULL_MD5"},
    {0x00, 0x02, "RSA_WITH_NULL_SHA"},
    {0x00, 0x03, "RSA_EXPORT_WITH_RC4_40_MD5"},
    {0x00, 0x04, "RSA_WITH_RC4_128_MD5"},
    {0x00, 0x05, "RSA_WITH_RC4_128_SHA"},
    {0x00, 0x06, "RSA_EXPORT_WITH_RC2_CBC_40_MD5"},
    {0x00, 0x07, "RSA_WITH_IDEA_CBC_SHA"},
    {0x00, 0x08, "RSA_EXPORT_WITH_DES40_CBC_SHA"},
    {0x00, 0x09, "RSA_WITH_DES_CBC_SHA"},
    {0x00, 0x0A, "RSA_WITH_3DES_EDE_CBC_SHA"},
    {0x00, 0x0C, "DH_DSS_WITH_DES_CBC_SHA"},
    {0x00, 0x0D, "DH_DSS_WITH_3DES_EDE_CBC_SHA"},
    {0x00, 0x0F, "DH_RSA_WITH_DES_CBC_SHA"},
    {0x00, 0x10, "DH_RSA_WITH_3DES_EDE_CBC_SHA"},
    {0x00, 0x12, "EDH_DSS_DES_64_CBC_SHA"},
    {0x00, 0x13, "EDH_DSS_DES_192_CBC3_SHA"},
    {0x00, 0x16, "EDH_RSA_DES_192_CBC3_SHA"},
    {0x00, 0x2F, "RSA_WITH_AES_128_CBC_SHA"},
    {0x00, 0x32, "DHE_DSS_WITH_AES_128_SHA"},
    {0x00, 0x33, "DHE_RSA_WITH_AES_128_SHA"},
    {0x00, 0x35, "RSA_WITH_AES_256_CBC_SHA"},
    {0x00, 0x38, "DHE_DSS_WITH_AES_256_SHA"},
    {0x00, 0x39, "DHE_RSA_WITH_AES_256_SHA"},
    {0x00, 0x41, "RSA_WITH_CAMELLIA_128_CBC_SHA"},
    {0x00, 0x44, "DHE_DSS_WITH_CAMELLIA_128_CBC_SHA"},
    {0x00, 0x45, "DHE_RSA_WITH_CAMELLIA_128_CBC_SHA"},
    {0x00, 0x62, "RSA_EXPORT1024_WITH_DES_CBC_SHA"},
    {0x00, 0x63, "DHE_DSS_EXPORT1024_WITH_DES_CBC_SHA"},
    {0x00, 0x64, "RSA_EXPORT1024_WITH_RC4_56_SHA"},
    {0x00, 0x84, "RSA_WITH_CAMELLIA_256_CBC_SHA"},
    {0x00, 0x87, "DHE_DSS_WITH_CAMELLIA_256_CBC_SHA"},
    {0x00, 0x88, "DHE_RSA_WITH_CAMELLIA_256_CBC_SHA"},
    {0xC0, 0x01, "ECDH_ECDSA_WITH_NULL_SHA"},
    {0xC0, 0x02, "ECDH_ECDSA_WITH_RC4_128_SHA"},
    {0xC0, 0x03, "ECDH_ECDSA_WITH_DES_192_CBC3_SHA"},
    {0xC0, 0x04, "ECDH_ECDSA_WITH_AES_128_CBC_SHA"},
    {0xC0, 0x05, "ECDH_ECDSA_WITH_AES_256_CBC_SHA"},
    {0xC0, 0x06, "ECDHE_ECDSA_WITH_NULL_SHA"},
    {0xC0, 0x07, "ECDHE_ECDSA_WITH_RC4_128_SHA"},
    {0xC0, 0x08, "ECDHE_ECDSA_WITH_DES_192_CBC3_SHA"},
    {0xC0, 0x09, "ECDHE_ECDSA_WITH_AES_128_CBC_SHA"},
    {0xC0, 0x0A, "ECDHE_ECDSA_WITH_AES_256_CBC_SHA"},
    {0xC0, 0x0C, "ECDH_RSA_WITH_RC4_128_SHA"},
    {0xC0, 0x0D, "ECDH_RSA_WITH_DES_192_CBC3_SHA"},
    {0xC0, 0x0E, "ECDH_RSA_WITH_AES_128_CBC_SHA"},
    {0xC0, 0x0F, "ECDH_RSA_WITH_AES_256_CBC_SHA"},
    {0xC0, 0x11, "ECDHE_RSA_WITH_RC4_128_SHA"},
    {0xC0, 0x12, "ECDHE_RSA_WITH_DES_192_CBC3_SHA"},
    {0xC0, 0x13, "ECDHE_RSA_WITH_AES_128_CBC_SHA"},
    {0xC0, 0x14, "ECDHE_RSA_WITH_AES_256_CBC_SHA"},
};

}  // namespace

// Returns the table itself, not a copy; the array has static storage, so the pointer stays valid
// for the life of the program.
const TlsCipherSuite* TlsCipherSuite::Offered(size_t& count) {
    count = sizeof kSupported / sizeof kSupported[0];
    return kSupported;
}

// Linear scan over the five rows; a code that appears only in kNames, such as 0x00,0x39, still
// yields null.
const TlsCipherSuite* TlsCipherSuite::Find(uint8_t first, uint8_t second) {
    for (const TlsCipherSuite& suite : kSupported) {
        if (suite.code[0] == first && suite.code[1] == second) {
            return &suite;
        }
    }
    return nullptr;
}

void CipherSuiteName(uint8_t first, uint8_t second, StringBuffer& out) {
    for (const SuiteName& entry : kNames) {
        if (entry.first == first && entry.second == second) {
            out.SetString(entry.name);
            return;
        }
    }
    // Eight bytes hold "hh,hh" plus its terminator; for 0xC0,0x2F, which kNames lacks, the text is
    // "c0,2f".
    char code[8];
    std::snprintf(code, sizeof code, "%02x,%02x", first, second);
    out.SetString(code);
}
