// The TLS 1.2 AEAD records beside OpenSSL's libcrypto: for AES-128-GCM, AES-256-GCM and
// ChaCha20-Poly1305 the protected fragment is the one OpenSSL's cipher gives for the nonce and
// additional data of the record format (built here independently), the fragments OpenSSL makes
// unprotect to the data, and a changed byte, a wrong sequence number, a wrong header field or a
// fragment too short for its tag are refused.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "core/DataBuffer.h"
#include "core/Logger.h"
#include "net/tls/Tls12AeadProtection.h"
#include "net/tls/TlsConstants.h"
#include "net/tls/TlsRawRecord.h"

namespace {

using Bytes = std::vector<unsigned char>;

// One AEAD suite: its OpenSSL cipher, its key size and its nonce form. explicitNonce also picks
// ForAesGcm in Make and an overhead of 24 bytes instead of 16.
struct Suite {
    const char* label;
    const EVP_CIPHER* (*cipher)();
    size_t keyBytes;
    bool explicitNonce;  // GCM: 4-byte salt + 8 explicit bytes; ChaCha: IV XOR sequence
};

const Suite kSuites[] = {
    {"AES-128-GCM", EVP_aes_128_gcm, 16, true},
    {"AES-256-GCM", EVP_aes_256_gcm, 32, true},
    {"ChaCha20-Poly1305", EVP_chacha20_poly1305, 32, false},
};

// Deterministic bytes per seed. i * 7 alone repeats every 256 bytes; the i >> 8 term makes byte i
// and byte i + 256 differ by one.
Bytes Pattern(size_t count, unsigned seed) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<unsigned char>(seed * 31 + i * 7 + (i >> 8));
    }
    return bytes;
}

// Writes the lowest byte last: 0x0102030405060708 becomes 01 02 03 04 05 06 07 08, the order the
// nonce and additional data use.
Bytes BigEndian64(uint64_t value) {
    Bytes out(8);
    for (int i = 7; i >= 0; --i, value >>= 8) {
        out[i] = static_cast<unsigned char>(value);
    }
    return out;
}

// The fragment OpenSSL's cipher makes for one record.
Bytes OpenSslFragment(const Suite& suite, const Bytes& key, const Bytes& iv, uint64_t sequence,
                      uint8_t type, const Bytes& plain) {
    const Bytes seq = BigEndian64(sequence);
    Bytes nonce = iv;
    Bytes fragment;
    // For GCM the nonce is the first 4 IV bytes followed by the 8 sequence bytes, which also open
    // the fragment; for ChaCha20 the last 8 of the 12 IV bytes are XORed with the sequence and
    // nothing explicit is sent.
    if (suite.explicitNonce) {
        nonce.resize(4);
        nonce.insert(nonce.end(), seq.begin(), seq.end());
        fragment = seq;
    } else {
        for (size_t i = 0; i < 8; ++i) {
            nonce[4 + i] ^= seq[i];
        }
    }
    // The 13-byte additional data is the sequence, the type, version 3.3 and the plain length,
    // e.g. 00 64 for 100 bytes.
    Bytes aad = seq;
    aad.insert(aad.end(), {type, 3, 3, static_cast<unsigned char>(plain.size() >> 8),
                           static_cast<unsigned char>(plain.size())});
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int length = 0;
    // Room for the ciphertext, which is as long as the plain data, with the 16-byte tag after it.
    Bytes out(plain.size() + 16);
    EVP_EncryptInit_ex(context, suite.cipher(), nullptr, key.data(), nonce.data());
    // A null output buffer makes this update take in the additional data only.
    EVP_EncryptUpdate(context, nullptr, &length, aad.data(), static_cast<int>(aad.size()));
    EVP_EncryptUpdate(context, out.data(), &length, plain.data(), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(context, out.data() + plain.size(), &length);
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_GET_TAG, 16, out.data() + plain.size());
    EVP_CIPHER_CTX_free(context);
    fragment.insert(fragment.end(), out.begin(), out.end());
    return fragment;
}

// ChaCha20-Poly1305 always takes a 32-byte key, so keyBytes is passed only to ForAesGcm, which can
// then refuse a wrong size.
std::unique_ptr<Tls12AeadProtection> Make(const Suite& suite, const Bytes& key, const Bytes& iv) {
    return suite.explicitNonce
               ? Tls12AeadProtection::ForAesGcm(key.data(), suite.keyBytes, iv.data())
               : Tls12AeadProtection::ForChaCha20Poly1305(key.data(), iv.data());
}

// A TLS 1.2 record (version 3.3) of the given type wrapped around a fragment.
TlsRawRecord Record(uint8_t type, const Bytes& fragment) {
    TlsRawRecord record;
    record.contentType = type;
    record.major = 3;
    record.minor = 3;
    record.fragment.Append(fragment.data(), static_cast<uint32_t>(fragment.size()));
    return record;
}

Bytes Plain(const TlsRawRecord& record) {
    return Bytes(record.fragment.GetData(), record.fragment.GetData() + record.fragment.GetSize());
}

TEST(Tls12AeadProtection, MatchesOpenSslBothWays) {
    for (const Suite& suite : kSuites) {
        SCOPED_TRACE(suite.label);
        const Bytes key = Pattern(suite.keyBytes, 1);
        const Bytes iv = Pattern(12, 2);
        auto protection = Make(suite, key, iv);
        ASSERT_NE(protection, nullptr);
        // Sizes 0, 1, 100 and 16384 (the largest plain record) are paired with sequence numbers,
        // one of which has eight different bytes, so a byte-order slip in the nonce or additional
        // data shows.
        for (const auto& [sequence, size] : std::vector<std::pair<uint64_t, size_t>>{
                 {0, 0}, {1, 1}, {7, 100}, {0x0102030405060708, 16384}}) {
            SCOPED_TRACE(size);
            const Bytes plain = Pattern(size, 3);
            const Bytes expected =
                OpenSslFragment(suite, key, iv, sequence, tls::kApplicationData, plain);
            Logger log;
            DataBuffer out;
            // Protect appends after what out already holds, so the comparison skips these first 5
            // bytes.
            out.AppendByteN(0xee, 5);  // the header the record layer wrote
            ASSERT_TRUE(protection->Protect(sequence, tls::kApplicationData, 3, 3, plain.data(),
                                            static_cast<uint32_t>(plain.size()), out, log));
            EXPECT_EQ(Bytes(out.GetData() + 5, out.GetData() + out.GetSize()), expected);

            TlsRawRecord record = Record(tls::kApplicationData, expected);
            // The same object then unprotects OpenSSL's fragment back to the plain data.
            ASSERT_TRUE(protection->Unprotect(sequence, record, log, false));
            EXPECT_EQ(Plain(record), plain);
        }
    }
}

TEST(Tls12AeadProtection, RefusesWhatWasChangedOrCutShort) {
    for (const Suite& suite : kSuites) {
        SCOPED_TRACE(suite.label);
        const Bytes key = Pattern(suite.keyBytes, 4);
        const Bytes iv = Pattern(12, 5);
        auto protection = Make(suite, key, iv);
        const Bytes good = OpenSslFragment(suite, key, iv, 5, tls::kHandshake, Pattern(40, 6));
        // The overhead is an explicit 8-byte nonce plus a 16-byte tag for GCM, and the tag alone
        // for ChaCha20.
        const size_t overhead = suite.explicitNonce ? 24 : 16;
        struct Case {
            const char* label;
            uint64_t sequence;
            uint8_t type;
            Bytes fragment;
        };
        Bytes flippedFirst = good;
        flippedFirst[0] ^= 1;  // the explicit nonce (GCM) or the first ciphertext byte
        Bytes flippedTag = good;
        flippedTag.back() ^= 0x80;
        // Each case differs from the good record in one thing that the tag or a length check must
        // catch; the content type counts because it is part of the additional data.
        const Case cases[] = {
            {"the first byte", 5, tls::kHandshake, flippedFirst},
            {"the tag", 5, tls::kHandshake, flippedTag},
            {"another sequence number", 6, tls::kHandshake, good},
            {"another content type", 5, tls::kApplicationData, good},
            {"one byte short of nonce and tag", 5, tls::kHandshake, Bytes(overhead - 1, 0)},
            {"empty", 5, tls::kHandshake, Bytes()},
        };
        for (const Case& c : cases) {
            Logger log;
            TlsRawRecord record = Record(c.type, c.fragment);
            EXPECT_FALSE(protection->Unprotect(c.sequence, record, log, false)) << c.label;
        }
        // The untouched fragment still passes, so the refusals above come from the changes alone.
        Logger log;
        TlsRawRecord record = Record(tls::kHandshake, good);
        EXPECT_TRUE(protection->Unprotect(5, record, log, false));
    }
}

// 16385 bytes is one more than the 16384-byte limit; OpenSSL seals them validly, so only the size
// check can refuse the record.
TEST(Tls12AeadProtection, RefusesPlainDataOverTheRecordLimit) {
    const Suite& suite = kSuites[0];
    const Bytes key = Pattern(16, 7);
    const Bytes iv = Pattern(12, 8);
    auto protection = Make(suite, key, iv);
    Logger log;
    TlsRawRecord record =
        Record(tls::kApplicationData,
               OpenSslFragment(suite, key, iv, 0, tls::kApplicationData, Pattern(16385, 9)));
    EXPECT_FALSE(protection->Unprotect(0, record, log, false));
}

TEST(Tls12AeadProtection, RefusesAKeyOfTheWrongSize) {
    // 24 bytes matches neither GCM key size in kSuites (16 or 32), so no protection is made.
    const Bytes key(24, 1);
    const Bytes salt(4, 2);
    EXPECT_EQ(Tls12AeadProtection::ForAesGcm(key.data(), key.size(), salt.data()), nullptr);
}

}  // namespace
