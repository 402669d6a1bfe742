// The TLS 1.3 key schedule beside OpenSSL's TLS 1.3 KDF (each HKDF step with its labels) over
// random shared secrets and transcript hashes, for both suite hashes; and the record protection
// that carries its keys: the inner content type, padding, and what it refuses.

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/DataBuffer.h"
#include "core/Logger.h"
#include "core/StringBuffer.h"
#include "net/tls/Tls13CipherSuite.h"
#include "net/tls/Tls13KeySchedule.h"
#include "net/tls/Tls13RecordProtection.h"
#include "net/tls/TlsRawRecord.h"

namespace {

using Bytes = std::vector<unsigned char>;

// One step of OpenSSL's TLS13-KDF: EXTRACT_ONLY (Derive-Secret(salt, "derived", "") as the
// salt, then Extract; no salt: the early secret) or EXPAND_ONLY (Expand-Label).
Bytes OpenSslStep(const char* digest, bool extract, const Bytes& key, const Bytes& salt,
                  const char* label, const Bytes& data, size_t length) {
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "TLS13-KDF", nullptr);
    EVP_KDF_CTX* context = EVP_KDF_CTX_new(kdf);
    // OSSL_PARAM_construct_* keep pointers rather than copies, so `mode`, `digest`, `label` and
    // the vectors must stay alive until EVP_KDF_derive returns.
    int mode = extract ? EVP_KDF_HKDF_MODE_EXTRACT_ONLY : EVP_KDF_HKDF_MODE_EXPAND_ONLY;
    std::vector<OSSL_PARAM> params = {
        OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode),
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>(digest), 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PREFIX, const_cast<char*>("tls13 "), 6),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_LABEL, const_cast<char*>(label),
                                          std::strlen(label))};
    // Empty inputs are left out, not passed as zero-length, so OpenSSL uses its own default. This
    // is how the early-secret step passes neither key nor salt.
    if (!key.empty()) {
        params.push_back(OSSL_PARAM_construct_octet_string(
            OSSL_KDF_PARAM_KEY, const_cast<unsigned char*>(key.data()), key.size()));
    }
    if (!salt.empty()) {
        params.push_back(OSSL_PARAM_construct_octet_string(
            OSSL_KDF_PARAM_SALT, const_cast<unsigned char*>(salt.data()), salt.size()));
    }
    if (!data.empty()) {
        params.push_back(OSSL_PARAM_construct_octet_string(
            OSSL_KDF_PARAM_DATA, const_cast<unsigned char*>(data.data()), data.size()));
    }
    params.push_back(OSSL_PARAM_construct_end());
    Bytes out(length);
    const bool derived = EVP_KDF_derive(context, out.data(), length, params.data()) == 1;
    EVP_KDF_CTX_free(context);
    EVP_KDF_free(kdf);
    // EXPECT rather than ASSERT, because gtest's ASSERT only works in functions returning void.
    EXPECT_TRUE(derived);
    return out;
}

Bytes Random(size_t length) {
    Bytes bytes(length);
    RAND_bytes(bytes.data(), static_cast<int>(length));
    return bytes;
}

// Copies a raw buffer into a vector so EXPECT_EQ can compare it and print both sides.
Bytes Of(const unsigned char* bytes, size_t length) {
    return Bytes(bytes, bytes + length);
}

TEST(Tls13KeySchedule, EveryStepMatchesOpenSslsTls13Kdf) {
    for (const HashAlgorithm hash : {HashAlgorithm::Sha256, HashAlgorithm::Sha384}) {
        const char* digest = hash == HashAlgorithm::Sha256 ? "SHA256" : "SHA384";
        // 32 bytes for SHA-256, 48 for SHA-384.
        const size_t size = HashDigestSize(hash);
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(std::string(digest) + " round " + std::to_string(round));
            // Secret lengths over the rounds are 32, 48, 64 and 80 bytes.
            const Bytes shared = Random(round == 0 ? 32 : 32 + 16 * round);  // X25519, longer
            // The schedule only ever takes hash outputs, so random bytes of the digest size serve
            // as the transcript hashes.
            const Bytes helloHash = Random(size);
            const Bytes finishedHash = Random(size);
            Tls13KeySchedule ours(hash);
            ASSERT_TRUE(ours.SetSharedSecret(shared.data(), shared.size(), helloHash.data()));

            // Following the helper's own description, extract mode salts with Derive-Secret(salt,
            // "derived", ""). So the handshake secret is Extract of the shared secret under the
            // derived early secret.
            const Bytes early = OpenSslStep(digest, true, {}, {}, "derived", {}, size);
            const Bytes handshake = OpenSslStep(digest, true, shared, early, "derived", {}, size);
            EXPECT_EQ(Of(ours.ClientHandshakeSecret(), size),
                      OpenSslStep(digest, false, handshake, {}, "c hs traffic", helloHash, size));
            const Bytes serverHandshake =
                OpenSslStep(digest, false, handshake, {}, "s hs traffic", helloHash, size);
            EXPECT_EQ(Of(ours.ServerHandshakeSecret(), size), serverHandshake);

            // Finished: HMAC over the transcript hash with the "finished" key.
            const Bytes finishedKey =
                OpenSslStep(digest, false, serverHandshake, {}, "finished", {}, size);
            // 64 bytes covers the largest HMAC output; for these hashes macLength is 32 or 48.
            unsigned char mac[64];
            unsigned int macLength = 0;
            HMAC(EVP_get_digestbyname(digest), finishedKey.data(), static_cast<int>(size),
                 finishedHash.data(), size, mac, &macLength);
            unsigned char verify[Tls13KeySchedule::kMaxHashSize];
            // Takes the server handshake secret itself, not the finished key, so the schedule
            // derives the "finished" key on its own before the HMAC compared here.
            ours.FinishedVerifyData(ours.ServerHandshakeSecret(), finishedHash.data(), verify);
            EXPECT_EQ(Of(verify, size), Of(mac, macLength));

            ours.DeriveApplicationSecrets(finishedHash.data());
            // The master secret is an extract with no key, salted from the handshake secret
            // through "derived".
            const Bytes master = OpenSslStep(digest, true, {}, handshake, "derived", {}, size);
            const Bytes clientApplication =
                OpenSslStep(digest, false, master, {}, "c ap traffic", finishedHash, size);
            EXPECT_EQ(Of(ours.ClientApplicationSecret(), size), clientApplication);
            EXPECT_EQ(Of(ours.ServerApplicationSecret(), size),
                      OpenSslStep(digest, false, master, {}, "s ap traffic", finishedHash, size));

            unsigned char key[32];
            unsigned char iv[12];
            // The 32-byte key and 12-byte IV come from Expand-Label "key" and "iv" with an empty
            // context, for both suite hashes.
            ASSERT_TRUE(ours.TrafficKey(ours.ClientApplicationSecret(), 32, key, iv));
            EXPECT_EQ(Of(key, 32),
                      OpenSslStep(digest, false, clientApplication, {}, "key", {}, 32));
            EXPECT_EQ(Of(iv, 12), OpenSslStep(digest, false, clientApplication, {}, "iv", {}, 12));
            // This replaces the client secret with Expand-Label(old, "traffic upd", "", size).
            // clientApplication still holds the old value to derive from.
            ours.UpdateClientApplicationSecret();
            EXPECT_EQ(Of(ours.ClientApplicationSecret(), size),
                      OpenSslStep(digest, false, clientApplication, {}, "traffic upd", {}, size));
        }
    }
}

// A protected record as the record layer would send it (header included), from `protection`.
DataBuffer Seal(Tls13RecordProtection& protection, uint8_t type, const std::string& plain) {
    DataBuffer out;
    // The placeholder header carries the inner type and a zero length. The check on `first` below
    // expects outer type 23 (0x17) after Protect.
    const unsigned char header[5] = {type, 3, 3, 0, 0};
    out.Append(header, sizeof header);
    LogNull quiet;
    EXPECT_TRUE(protection.Protect(0, type, 3, 3,
                                   reinterpret_cast<const unsigned char*>(plain.data()),
                                   static_cast<uint32_t>(plain.size()), out, quiet));
    return out;
}

// Skips the 5-byte header; the length bytes are not read, since the fragment's own size is used.
TlsRawRecord AsReceived(const DataBuffer& sealed) {
    TlsRawRecord record;
    record.contentType = sealed.GetData()[0];
    record.major = sealed.GetData()[1];
    record.minor = sealed.GetData()[2];
    record.fragment.Append(sealed.GetData() + 5, sealed.GetSize() - 5);
    return record;
}

TEST(Tls13RecordProtection, EverySuiteHidesTheTypeAndRefusesWhatCannotBeRight) {
    // Only the first three bytes are set and the rest are zero. Both sides use the same key and
    // IV, so their records pair up.
    const unsigned char key[32] = {1, 2, 3};
    const unsigned char iv[12] = {9, 8, 7};
    for (const uint16_t code : Tls13CipherSuite::OfferedCodes()) {
        const Tls13CipherSuite& suite = *Tls13CipherSuite::Find(code);
        SCOPED_TRACE(suite.name);
        // Separate writer and reader, so each keeps its own record count, both starting at the
        // same value.
        auto write = Tls13RecordProtection::Create(suite, key, iv);
        auto read = Tls13RecordProtection::Create(suite, key, iv);
        ASSERT_TRUE(write && read);
        LogNull quiet;

        // A handshake record goes out as application data, 3.3, and comes back as it was.
        const DataBuffer first = Seal(*write, 22, "message");
        EXPECT_EQ(std::string(first.View().substr(0, 3)), "\x17\x03\x03");
        TlsRawRecord record = AsReceived(first);
        ASSERT_TRUE(read->Unprotect(0, record, quiet, false));
        EXPECT_EQ(record.contentType, 22);
        EXPECT_EQ(std::string(record.fragment.View()), "message");

        // Numbered records: a record cannot be read twice or out of its place.
        const DataBuffer second = Seal(*write, 23, "two");
        const DataBuffer third = Seal(*write, 23, "three");
        TlsRawRecord outOfPlace = AsReceived(third);
        // The reader has taken one record and expects `second`. `third` was sealed under the
        // following record number, so it does not authenticate.
        EXPECT_FALSE(read->Unprotect(0, outOfPlace, quiet, false));

        // Fresh protections for each case put sealer and opener at the same record number,
        // whatever the outer test has done.
        const struct {
            const char* label;
            uint8_t type;  // 0: `data` is the whole inner plaintext
            std::string data;
            bool accepted;
            uint8_t typeRead;
            std::string plainRead;
        } cases[] = {
            {"zero padding after the type", 0, "data\x17" + std::string(50, '\0'), true, 23,
             "data"},
            {"padding only", 0, std::string(20, '\0'), false, 0, ""},
            {"a change_cipher_spec inside", 20, "\x01", false, 0, ""},
            {"the most one record holds", 23, std::string(16384, 'x'), true, 23,
             std::string(16384, 'x')},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.label);
            // For "zero padding after the type", the trailing zeros are stripped and the last
            // nonzero byte, 0x17, becomes the type (23), leaving "data". Padding alone leaves no
            // type byte and is refused. 16384 bytes is the largest plaintext one record may carry.
            auto sealer = Tls13RecordProtection::Create(suite, key, iv);
            auto opener = Tls13RecordProtection::Create(suite, key, iv);
            TlsRawRecord sent = AsReceived(Seal(*sealer, c.type, c.data));
            EXPECT_EQ(opener->Unprotect(0, sent, quiet, false), c.accepted);
            if (c.accepted) {
                EXPECT_EQ(sent.contentType, c.typeRead);
                EXPECT_EQ(std::string(sent.fragment.View()), c.plainRead);
            }
        }

        // An unprotected change_cipher_spec passes; other unprotected records and a record too
        // short for its tag do not.
        TlsRawRecord compatibility;
        compatibility.contentType = 20;
        compatibility.fragment.AppendByte(1);
        // A lone unprotected change_cipher_spec of one byte 01 is let through; the same record
        // marked as an alert is not.
        EXPECT_TRUE(read->Unprotect(0, compatibility, quiet, false));
        TlsRawRecord plainAlert = compatibility;
        plainAlert.contentType = 21;
        EXPECT_FALSE(read->Unprotect(0, plainAlert, quiet, false));
        TlsRawRecord tooShort = AsReceived(second);
        // The fragment is cut by 16 bytes, the length of the tag.
        tooShort.fragment.Shorten(tooShort.fragment.GetSize() - 16);
        EXPECT_FALSE(read->Unprotect(0, tooShort, quiet, false));
    }
}

}  // namespace
