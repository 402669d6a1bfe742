// The record layer: how data is cut into records, and the protection of one record checked
// with OpenSSL (AES-CBC decryption and HMAC-SHA1): the MAC over the sequence number and the
// header, the shortest padding, and CBC chaining from one record to the next.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <string>
#include <vector>

#include "core/DataBuffer.h"
#include "core/Logger.h"
#include "core/StringBuffer.h"
#include "net/SocketReadParams.h"
#include "net/tls/TlsCipherSuite.h"
#include "net/tls/TlsRawRecord.h"
#include "net/tls/TlsRecordLayer.h"
#include "net/tls/TlsSecurityParams.h"
#include "tests/net/tls/MemoryTransport.h"

namespace {

// One record as read back from the wire: its content type byte and the fragment after the 5-byte
// header.
struct Record {
    int type;
    std::string fragment;
};

// Walks 5-byte headers (type, two version bytes, big-endian length); e.g. 17 03 01 40 00 gives
// type 23 and length 16384. Trailing bytes shorter than a header are dropped, and a length past
// the end yields a shorter fragment through substr.
std::vector<Record> SplitRecords(const std::string& bytes) {
    std::vector<Record> records;
    for (size_t at = 0; at + 5 <= bytes.size();) {
        const size_t length = (static_cast<unsigned char>(bytes[at + 3]) << 8) |
                              static_cast<unsigned char>(bytes[at + 4]);
        records.push_back({static_cast<unsigned char>(bytes[at]), bytes.substr(at + 5, length)});
        at += 5 + length;
    }
    return records;
}

// 40000 = 16384 + 16384 + 7232: each record holds at most 16384 bytes and the last takes the rest.
// The first header must be type 0x17 (23), version 3.1.
TEST(TlsRecordLayer, Cuts40000BytesIntoThreeRecords) {
    TlsRecordLayer records;
    MemoryTransport transport;
    SocketReadParams params;
    LogNull log;
    const std::string data(40000, 'd');
    ASSERT_TRUE(records.SendFragmented(transport, 23,
                                       reinterpret_cast<const unsigned char*>(data.data()),
                                       static_cast<uint32_t>(data.size()), params, log));
    const std::vector<Record> sent = SplitRecords(transport.Sent());
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].fragment.size(), 16384u);
    EXPECT_EQ(sent[1].fragment.size(), 16384u);
    EXPECT_EQ(sent[2].fragment.size(), 7232u);
    EXPECT_EQ(transport.Sent().substr(0, 3), std::string("\x17\x03\x01", 3));
}

// Fixed key material for suite 0x2F: a 20-byte HMAC-SHA1 secret and a 16-byte AES-128 key and IV,
// each filled with a simple pattern so that OpenSSL can redo the work.
class ProtectedRecords : public ::testing::Test {
protected:
    ProtectedRecords() {
        for (int i = 0; i < 20; ++i)
            macSecret[i] = static_cast<unsigned char>(0xA0 + i);
        for (int i = 0; i < 16; ++i)
            key[i] = static_cast<unsigned char>(i * 3);
        for (int i = 0; i < 16; ++i)
            iv[i] = static_cast<unsigned char>(0xF0 - i);
        suite = TlsCipherSuite::Find(0x00, 0x2F);
    }

    // Protects one application-data record (type 23, version 3.1) with the given sequence number
    // and returns exactly the bytes Protect wrote into a fresh buffer.
    std::string Protect(TlsSecurityParams& params, uint64_t sequence, const std::string& data) {
        DataBuffer out;
        LogNull log;
        EXPECT_TRUE(params.Protect(sequence, 23, 3, 1,
                                   reinterpret_cast<const unsigned char*>(data.data()),
                                   static_cast<uint32_t>(data.size()), out, log));
        return std::string(out.View());
    }

    // OpenSSL's AES-128-CBC decryption of `ciphertext` from `chain`.
    std::string Decrypt(const std::string& ciphertext, const unsigned char* chain) {
        // Padding removal is off, so the TLS padding bytes come back as they were sent; plain
        // keeps the full ciphertext size.
        EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
        EVP_DecryptInit_ex(context, EVP_aes_128_cbc(), nullptr, key, chain);
        EVP_CIPHER_CTX_set_padding(context, 0);
        std::string plain(ciphertext.size(), '\0');
        int length = 0;
        EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(plain.data()), &length,
                          reinterpret_cast<const unsigned char*>(ciphertext.data()),
                          static_cast<int>(ciphertext.size()));
        EVP_CIPHER_CTX_free(context);
        return plain;
    }

    std::string Mac(uint64_t sequence, const std::string& data) {
        // The TLS 1.0 MAC input is the 8-byte big-endian sequence number (1 gives 00 00 00 00 00
        // 00 00 01), type 23, version 3.1, a 2-byte data length, then the data.
        std::string input(8, '\0');
        for (int i = 0; i < 8; ++i)
            input[i] = static_cast<char>(sequence >> (56 - 8 * i));
        input += std::string("\x17\x03\x01", 3);
        input += static_cast<char>(data.size() >> 8);
        input += static_cast<char>(data.size() & 0xFF);
        input += data;
        unsigned char mac[20];
        unsigned int length = 0;
        HMAC(EVP_sha1(), macSecret, 20, reinterpret_cast<const unsigned char*>(input.data()),
             input.size(), mac, &length);
        return std::string(reinterpret_cast<char*>(mac), length);
    }

    unsigned char macSecret[20];
    unsigned char key[16];
    unsigned char iv[16];
    const TlsCipherSuite* suite;
};

TEST_F(ProtectedRecords, MacPaddingAndChainingAreThoseOfTls10) {
    TlsSecurityParams params;
    ASSERT_TRUE(params.SetKeys(*suite, macSecret, key, iv));
    // 16 + 20 = 36 bytes: 12 bytes of value 11. 27 + 20 = 47: one byte of value 0.
    const std::string first(16, 'a');
    const std::string second(27, 'b');
    const std::string sealedFirst = Protect(params, 0, first);
    const std::string sealedSecond = Protect(params, 1, second);
    // Both records fill three 16-byte blocks; TLS 1.0 sends no explicit IV, so nothing else is
    // added.
    ASSERT_EQ(sealedFirst.size(), 48u);
    ASSERT_EQ(sealedSecond.size(), 48u);

    EXPECT_EQ(Decrypt(sealedFirst, iv), first + Mac(0, first) + std::string(12, '\x0B'));
    // TLS 1.0 CBC carries on from the last ciphertext block of the previous record, so the second
    // record decrypts correctly only from that block, not from iv.
    const auto* chain =
        reinterpret_cast<const unsigned char*>(sealedFirst.data() + sealedFirst.size() - 16);
    EXPECT_EQ(Decrypt(sealedSecond, chain), second + Mac(1, second) + std::string(1, '\0'));
}

// Writer and reader are separate objects set from the same keys, like the two ends of a
// connection; Unprotect replaces the fragment with the plain data.
TEST_F(ProtectedRecords, UnprotectGivesTheDataBackAndChecksTheMac) {
    TlsSecurityParams writer;
    TlsSecurityParams reader;
    ASSERT_TRUE(writer.SetKeys(*suite, macSecret, key, iv));
    ASSERT_TRUE(reader.SetKeys(*suite, macSecret, key, iv));
    Logger log;
    TlsRawRecord record;
    record.contentType = 23;
    record.major = 3;
    record.minor = 1;
    const std::string sealed = Protect(writer, 0, "hello");
    record.fragment.Append(sealed.data(), static_cast<uint32_t>(sealed.size()));
    ASSERT_TRUE(reader.Unprotect(0, record, log, false));
    EXPECT_EQ(record.fragment.View(), "hello");

    // The same bytes under the next sequence number: the MAC no longer matches.
    TlsSecurityParams again;
    // A fresh object starts again from iv, so only the sequence number differs from the call that
    // succeeded.
    ASSERT_TRUE(again.SetKeys(*suite, macSecret, key, iv));
    // The fragment now holds "hello", so the sealed bytes are put back before the second try.
    record.fragment.Clear();
    record.fragment.Append(sealed.data(), static_cast<uint32_t>(sealed.size()));
    EXPECT_FALSE(again.Unprotect(1, record, log, false));
    StringBuffer text;
    log.GetAsText(text);
    EXPECT_NE(std::string(text.GetString()).find("Invalid MAC"), std::string::npos);
}

TEST_F(ProtectedRecords, AFragmentShorterThanTheMacIsRefused) {
    TlsSecurityParams reader;
    // Suite 0x05 is RC4 with SHA-1, a stream suite with no IV, hence nullptr; a fragment must hold
    // at least the 20-byte MAC, and 5 bytes do not.
    const TlsCipherSuite* rc4 = TlsCipherSuite::Find(0x00, 0x05);
    ASSERT_TRUE(reader.SetKeys(*rc4, macSecret, key, nullptr));
    Logger log;
    TlsRawRecord record;
    record.contentType = 23;
    record.minor = 1;
    record.fragment.Append("short", 5);
    EXPECT_FALSE(reader.Unprotect(0, record, log, false));
    StringBuffer text;
    log.GetAsText(text);
    EXPECT_NE(std::string(text.GetString()).find("SSL/TLS record shorter than MAC length!"),
              std::string::npos);
}

}  // namespace
