#pragma once
// The cipher suites this client can run, and the names of the suites a log may show.
//
// Only RSA key exchange is supported. The five suites, in the order the ClientHello offers
// them:
//   0x00,0x35  RSA_WITH_AES_256_CBC_SHA    "aes" 256, 32-byte keys, 16-byte IVs, SHA-1
//   0x00,0x2F  RSA_WITH_AES_128_CBC_SHA    "aes" 128, 16-byte keys, 16-byte IVs, SHA-1
//   0x00,0x0A  RSA_WITH_3DES_EDE_CBC_SHA   "3des" 192, 24-byte keys, 8-byte IVs, SHA-1
//   0x00,0x05  RSA_WITH_RC4_128_SHA        "rc4" 128, 16-byte keys, no IV, SHA-1
//   0x00,0x04  RSA_WITH_RC4_128_MD5        "rc4" 128, 16-byte keys, no IV, MD5
// A suite for a later protocol version (an AEAD cipher, another MAC) is a new row of the table
// and, where its records are protected differently, a new TlsRecordProtection.

#include <cstddef>
#include <cstdint>

class StringBuffer;

// The MAC of a suite, as the record layer numbers it.
namespace TlsMacAlgorithm {
constexpr int kNone = 0;
constexpr int kSha1 = 1;
constexpr int kMd5 = 5;
}  // namespace TlsMacAlgorithm

struct TlsCipherSuite {
    uint8_t code[2];
    const char* cipherName;  // for CipherContext::SetAlgorithm
    int keyBits;
    uint32_t keyBytes;
    uint32_t ivBytes;  // also the cipher's block size; 0 for RC4
    int macAlgorithm;
    uint32_t macSecretBytes;
    bool isBlockCipher;

    // The suites the ClientHello offers, in its order.
    static const TlsCipherSuite* Offered(size_t& count);
    // The suite with this code, or null when this client cannot run it.
    static const TlsCipherSuite* Find(uint8_t first, uint8_t second);
};

// The name of a suite for the log ("RSA_WITH_AES_256_CBC_SHA"), from a table of 52 suites; a
// code not in the table is written "%02x,%02x". Replaces `out`.
void CipherSuiteName(uint8_t first, uint8_t second, StringBuffer& out);
