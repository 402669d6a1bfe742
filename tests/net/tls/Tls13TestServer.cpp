/*
 * An in-memory TLS 1.3 server that stands in for the transport: Send collects what the client
 * writes and, once a whole hello record is in, builds the server's entire answer into input_,
 * which WaitReadable and ReadN then hand out. With retryWithCookie_ the first hello gets a
 * HelloRetryRequest carrying only a cookie, and the next hello gets the full answer. That answer
 * is ServerHello, a plain ChangeCipherSpec, the encrypted flight signed by a P-256 identity made
 * once, then the scripted records under application keys, with each Fault changing one piece. Only
 * suite 0x1301 and an X25519 share are handled. Afterwards ClientRecords decrypts what the client
 * sent after its last hello, switching keys the way the client must, and ClientAlert reads its
 * alert from those records.
 */
#include "tests/net/tls/Tls13TestServer.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstring>
#include <stdexcept>

#include "core/LogBase.h"
#include "net/SocketReadParams.h"
#include "net/crypto/Hkdf.h"
#include "net/crypto/X25519KeyPair.h"
#include "net/tls/Tls13CipherSuite.h"
#include "net/tls/Tls13KeySchedule.h"
#include "net/tls/Tls13RecordProtection.h"
#include "net/tls/TlsRawRecord.h"
#include "tests/net/tls/WireBytes.h"

namespace {

// Every secret, digest and key length below assumes this SHA-256 size, so the suite is fixed to
// 0x1301.
constexpr size_t kHash = 32;  // SHA-256: TLS_AES_128_GCM_SHA256
// The random that marks a ServerHello as a HelloRetryRequest.
const std::string kRetryRandom =
    tlstest::Bytes("cf21ad74e59a6111be1d8c021e65b891c2a211167abb8c5e079e09e2c8a8339c");

// Big-endian, with higher bits dropped: 300 gives 0x01 0x2C.
std::string U16(size_t value) {
    return {static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string U24(size_t value) {
    return {static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// A handshake message header: one type byte, then a 24-bit body length.
std::string Message(int type, const std::string& body) {
    return std::string(1, static_cast<char>(type)) + U24(body.size()) + body;
}

// An unprotected record header with legacy version 0303 and a 16-bit length.
std::string PlainRecord(int type, const std::string& payload) {
    return std::string(1, static_cast<char>(type)) + "\x03\x03" + U16(payload.size()) + payload;
}

std::string Bytes(const unsigned char* data, size_t count) {
    return std::string(reinterpret_cast<const char*>(data), count);
}

// A P-256 key and a self-signed certificate for it, made once.
struct SigningIdentity {
    // Generated once for the process and shared by every server instance, so each flight carries
    // the same certificate.
    EVP_PKEY* key = nullptr;
    std::string certificateDer;

    // A function-local static, built on first use; a constructor failure throws out of this first
    // call.
    static const SigningIdentity& Get() {
        static const SigningIdentity identity;
        return identity;
    }

private:
    // A self-signed certificate: version value 2 (X.509 v3), serial 1, valid for 86400 s from now,
    // subject and issuer both CN "memory".
    SigningIdentity() {
        key = EVP_EC_gen("P-256");
        X509* certificate = X509_new();
        if (!key || !certificate) {
            throw std::runtime_error("cannot make a test key");
        }
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("memory"), -1, -1, 0);
        X509_set_issuer_name(certificate, name);
        X509_sign(certificate, key, EVP_sha256());
        unsigned char* der = nullptr;
        // With der null, i2d_X509 allocates the buffer, which is copied and then released with
        // OPENSSL_free.
        const int length = i2d_X509(certificate, &der);
        certificateDer.assign(reinterpret_cast<const char*>(der), length);
        OPENSSL_free(der);
        X509_free(certificate);
    }
};

// ECDSA with SHA-256 over `content`; 128 bytes leaves room for a DER-encoded P-256 signature. It
// throws if either step fails.
std::string SignEcdsaSha256(const std::string& content) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char signature[128];
    size_t length = sizeof signature;
    const bool signed_ =
        EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, SigningIdentity::Get().key) ==
            1 &&
        EVP_DigestSign(context, signature, &length,
                       reinterpret_cast<const unsigned char*>(content.data()), content.size()) == 1;
    EVP_MD_CTX_free(context);
    if (!signed_) {
        throw std::runtime_error("cannot sign");
    }
    return Bytes(signature, length);
}

// One protected record of `type` carrying `plain` (a trailing zero-free `type` 0 lets a test
// write its own inner plaintext, padding included).
std::string Protected(Tls13RecordProtection& protection, int type, const std::string& plain) {
    // The header goes in with a zero length, Protect appends the sealed bytes, and bytes 3 and 4
    // are then patched to the final size: 17 sealed bytes give 0x00 0x11.
    DataBuffer out;
    LogNull quiet;
    const unsigned char header[5] = {static_cast<unsigned char>(type), 3, 3, 0, 0};
    out.Append(header, sizeof header);
    protection.Protect(0, static_cast<uint8_t>(type), 3, 3,
                       reinterpret_cast<const unsigned char*>(plain.data()),
                       static_cast<uint32_t>(plain.size()), out, quiet);
    unsigned char* bytes = out.GetMutableData();
    bytes[3] = static_cast<unsigned char>((out.GetSize() - 5) >> 8);
    bytes[4] = static_cast<unsigned char>(out.GetSize() - 5);
    return std::string(out.View());
}

// The key and iv buffers are sized for AES-128-GCM, the only suite this server uses; TrafficKey
// fills them from the traffic secret.
std::unique_ptr<Tls13RecordProtection> ProtectionFor(const std::string& secret) {
    const Tls13CipherSuite& suite = *Tls13CipherSuite::Find(0x1301);
    Tls13KeySchedule keys(suite.hash);
    unsigned char key[16];
    unsigned char iv[12];
    keys.TrafficKey(reinterpret_cast<const unsigned char*>(secret.data()), suite.keySize, key, iv);
    return Tls13RecordProtection::Create(suite, key, iv);
}

// Derives the next traffic secret after a KeyUpdate: HKDF-Expand-Label "traffic upd" with an empty
// context, 32 bytes out.
std::string NextGeneration(const std::string& secret) {
    unsigned char next[kHash];
    Hkdf<Sha256>::ExpandLabel(secret.data(), kHash, "traffic upd", nullptr, 0, next, kHash);
    return Bytes(next, kHash);
}

// The X25519 share of a ClientHello body (empty when it has none) and its session id.
bool ReadHello(const std::string& body, std::string& share, std::string& sessionId) {
    // The caller strips the 4-byte handshake header, so this skips the 2-byte legacy version and
    // the 32-byte random. The parse then reads the session id, skips the suites and compression
    // methods, and walks the extensions.
    size_t at = 2 + 32;
    auto u8 = [&](size_t& value) {
        if (at + 1 > body.size())
            return false;
        value = static_cast<unsigned char>(body[at]);
        at += 1;
        return true;
    };
    auto u16 = [&](size_t& value) {
        if (at + 2 > body.size())
            return false;
        value =
            (static_cast<unsigned char>(body[at]) << 8) | static_cast<unsigned char>(body[at + 1]);
        at += 2;
        return true;
    };
    size_t length = 0;
    if (!u8(length))
        return false;
    sessionId = body.substr(at, length);
    at += length;
    if (!u16(length))
        return false;
    at += length;
    if (!u8(length))
        return false;
    at += length;
    size_t extensionsLength = 0;
    if (!u16(extensionsLength))
        return false;
    const size_t end = at + extensionsLength;
    while (at + 4 <= end) {
        size_t type = 0;
        size_t dataLength = 0;
        u16(type);
        u16(dataLength);
        // Returns at the first key_share: true only if its first entry is X25519 with 32 bytes. A
        // hello with no key_share, or one whose first entry is another group, returns false.
        if (type == 51) {  // key_share: list length, then group, key length, key
            size_t group = 0;
            size_t keyLength = 0;
            // Skips the client_shares list length; only the first entry is read.
            at += 2;
            u16(group);
            u16(keyLength);
            share = body.substr(at, keyLength);
            return group == 29 && keyLength == 32;
        }
        at += dataLength;
    }
    return false;
}

}  // namespace

Tls13TestServer::Tls13TestServer(Fault fault, std::vector<Then> afterHandshake,
                                 bool retryWithCookie)
    : fault_(fault), then_(std::move(afterHandshake)), retryWithCookie_(retryWithCookie) {}

Tls13TestServer::~Tls13TestServer() = default;

bool Tls13TestServer::Send(const unsigned char* data, uint32_t count, SocketReadParams& /*params*/,
                           LogBase& /*log*/) {
    // After the answer is built, nothing more is parsed here; the client's bytes simply accumulate
    // for ClientRecords.
    clientBytes_.append(reinterpret_cast<const char*>(data), count);
    // Whole records after the last hello: a change_cipher_spec is passed over, a hello answered.
    while (!answered_ && clientBytes_.size() >= helloSize_ + 5) {
        // helloSize_ marks the end of the records already handled. A record split across Send
        // calls waits until all of it has arrived.
        const size_t recordSize =
            5 + ((static_cast<unsigned char>(clientBytes_[helloSize_ + 3]) << 8) |
                 static_cast<unsigned char>(clientBytes_[helloSize_ + 4]));
        if (clientBytes_.size() < helloSize_ + recordSize) {
            break;
        }
        const std::string record = clientBytes_.substr(helloSize_, recordSize);
        helloSize_ += recordSize;
        // The client's compatibility ChangeCipherSpec is skipped, and it stays before helloSize_,
        // so ClientRecords never shows it.
        if (record[0] == 20) {
            continue;
        }
        // transcriptPrefix_ is set by AskForRetry, so only the first hello gets a retry and the
        // second goes to Answer. A hello that cannot be parsed makes Send return false.
        if (retryWithCookie_ && transcriptPrefix_.empty()) {
            return AskForRetry(record.substr(5));
        }
        answered_ = true;
        return Answer(record.substr(5));
    }
    return true;
}

// Reports the connection closed once input_ is used up. Before any hello, input_ is empty, so a
// read attempted then fails.
bool Tls13TestServer::WaitReadable(SocketReadParams& params, LogBase& /*log*/) {
    if (offset_ >= input_.size()) {
        params.connectionClosed = true;
        return false;
    }
    return true;
}

// All or nothing: a short request consumes the rest of input_ and reports the close, as a peer
// hanging up would.
bool Tls13TestServer::ReadN(uint32_t count, DataBuffer& out, SocketReadParams& params,
                            LogBase& log) {
    if (input_.size() - offset_ < count) {
        offset_ = input_.size();
        log.AddError("Connection closed by server.");
        params.connectionClosed = true;
        return false;
    }
    out.Append(input_.data() + offset_, count);
    offset_ += count;
    return true;
}

// The whole extension, type and lengths included; because of its embedded zero bytes it is always
// built with sizeof - 1, never as a C string.
const char kCookie[] = "\x00\x2c\x00\x08\x00\x06qv-oat";  // the cookie extension

// The retry carries supported_versions and the cookie but no key_share, so the second hello must
// repeat the first hello's X25519 share.
bool Tls13TestServer::AskForRetry(const std::string& clientHello) {
    std::string clientShare;
    std::string sessionId;
    if (!ReadHello(clientHello.substr(4), clientShare, sessionId)) {
        return false;
    }
    const std::string cookie(kCookie, sizeof kCookie - 1);
    const std::string extensions = U16(43) + U16(2) + "\x03\x04" + cookie;
    const std::string retry =
        Message(2, "\x03\x03" + kRetryRandom + static_cast<char>(sessionId.size()) + sessionId +
                       "\x13\x01" + std::string(1, '\0') + U16(extensions.size()) + extensions);
    Tls13KeySchedule hashing(HashAlgorithm::Sha256);
    unsigned char digest[kHash];
    hashing.TranscriptHash(clientHello.data(), clientHello.size(), digest);
    // The first ClientHello enters the transcript as a synthetic message of type 254 holding its
    // hash, followed by the retry itself.
    transcriptPrefix_ = Message(254, Bytes(digest, kHash)) + retry;
    // Replaces input_ and resets offset_, so the client reads just this one plain record.
    input_ = PlainRecord(22, retry);
    offset_ = 0;
    return true;
}

bool Tls13TestServer::Answer(const std::string& clientHello) {
    std::string clientShare;
    std::string sessionId;
    if (!ReadHello(clientHello.substr(4), clientShare, sessionId)) {
        return false;
    }
    // After a retry, a second hello that does not repeat the cookie bytes gets no answer, and Send
    // returns false.
    if (!transcriptPrefix_.empty() &&
        clientHello.find(std::string(kCookie, sizeof kCookie - 1)) == std::string::npos) {
        return false;  // the second hello must echo the cookie
    }
    X25519KeyPair mine;
    unsigned char shared[32];
    if (!mine.Generate() ||
        !mine.SharedSecret(reinterpret_cast<const unsigned char*>(clientShare.data()), 32,
                           shared)) {
        return false;
    }
    // supported_versions selecting 0x0304, plus key_share: group 29 with a 32-byte key, 2 + 2 + 32
    // = 36 bytes of data.
    const std::string extensions = U16(43) + U16(2) + "\x03\x04" + U16(51) + U16(36) + U16(29) +
                                   U16(32) + Bytes(mine.PublicKey(), 32);
    const std::string serverHello = Message(
        2, "\x03\x03" + std::string(32, '\x77') + static_cast<char>(sessionId.size()) + sessionId +
               "\x13\x01" + std::string(1, '\0') + U16(extensions.size()) + extensions);
    // The transcript runs prefix, ClientHello, ServerHello; each later message is appended before
    // the hash that covers it is taken.
    std::string transcript = transcriptPrefix_ + clientHello + serverHello;
    keys_ = std::make_unique<Tls13KeySchedule>(HashAlgorithm::Sha256);
    auto hash = [&](const std::string& bytes) {
        unsigned char digest[kHash];
        keys_->TranscriptHash(bytes.data(), bytes.size(), digest);
        return Bytes(digest, kHash);
    };
    // Handshake secrets come from the X25519 result and the hash up to the ServerHello. The
    // client's secret is kept so that ClientRecords can later open the client's Finished and
    // alerts.
    keys_->SetSharedSecret(shared, sizeof shared,
                           reinterpret_cast<const unsigned char*>(hash(transcript).data()));
    clientHandshakeSecret_.Clear();
    clientHandshakeSecret_.Append(keys_->ClientHandshakeSecret(), kHash);
    auto handshakeWrite = ProtectionFor(Bytes(keys_->ServerHandshakeSecret(), kHash));
    // Overwrites input_ and restarts the offset: the retry has already been read by the time the
    // second hello arrives.
    input_ = PlainRecord(22, serverHello) + PlainRecord(20, "\x01");
    offset_ = 0;

    std::string flight;
    // EncryptedExtensions with an empty list, left out for CertificateFirst, so the first message
    // in the flight is the Certificate.
    if (fault_ != Fault::CertificateFirst) {
        flight += Message(8, U16(0));
    }
    const std::string& der = SigningIdentity::Get().certificateDer;
    // One entry: a 24-bit length, the DER, then an empty extensions block. The Certificate message
    // puts an empty request context before the list.
    const std::string entry = U24(der.size()) + der + U16(0);
    flight += Message(11, std::string(1, '\0') + U24(entry.size()) + entry);
    transcript += flight;
    // The signed content: 64 spaces, the server context string, a zero byte, and the transcript
    // hash through the Certificate.
    std::string content = std::string(64, ' ') + "TLS 1.3, server CertificateVerify" +
                          std::string(1, '\0') + hash(transcript);
    std::string signature = SignEcdsaSha256(content);
    // Flipping one bit keeps the signature's length and form but makes it fail verification.
    if (fault_ == Fault::SignatureChanged) {
        signature.back() ^= 1;
    }
    // A correct ECDSA signature labelled 0x0401 for PkcsSignatureScheme, so only the scheme
    // differs.
    const uint16_t scheme = fault_ == Fault::PkcsSignatureScheme ? 0x0401 : 0x0403;
    const std::string verify = Message(15, U16(scheme) + U16(signature.size()) + signature);
    transcript += verify;
    flight += verify;
    unsigned char verifyData[kHash];
    // Finished is keyed from the server handshake secret over the transcript through
    // CertificateVerify.
    keys_->FinishedVerifyData(keys_->ServerHandshakeSecret(),
                              reinterpret_cast<const unsigned char*>(hash(transcript).data()),
                              verifyData);
    if (fault_ == Fault::FinishedChanged) {
        verifyData[0] ^= 1;
    }
    const std::string finished = Message(20, Bytes(verifyData, kHash));
    transcript += finished;
    flight += finished;
    // A NewSessionTicket with ticket "tick" and no extensions. It is built once and used both for
    // the Finished-record fault and for Then::Ticket.
    const std::string ticket = Message(
        4, std::string("\x00\x00\x0e\x10\x01\x02\x03\x04\x01\x00", 10) + U16(4) + "tick" + U16(0));
    // Placing the ticket after Finished in the same record puts a message across the key change,
    // which the client must refuse.
    if (fault_ == Fault::TicketInFinishedRecord) {
        flight += ticket;
    }
    if (fault_ == Fault::ProtectedChangeCipherSpec) {
        input_ += Protected(*handshakeWrite, 20, "\x01");
    }
    input_ += Protected(*handshakeWrite, 22, flight);

    // Application secrets cover the transcript through the server's Finished; the client's
    // Finished is not part of it.
    keys_->DeriveApplicationSecrets(
        reinterpret_cast<const unsigned char*>(hash(transcript).data()));
    std::string serverSecret = Bytes(keys_->ServerApplicationSecret(), kHash);
    auto write = ProtectionFor(serverSecret);
    // Each step adds records under the current server keys. A KeyUpdate is itself sealed under the
    // old keys, and everything after it uses the next generation.
    for (Then next : then_) {
        switch (next) {
            case Then::Ticket:
                input_ += Protected(*write, 22, ticket);
                break;
            case Then::KeyUpdate:
            case Then::KeyUpdateAsking:
            case Then::KeyUpdateInvalid: {
                // 0 asks nothing, 1 asks the client to update in return, and 2 is outside the
                // allowed values.
                const char request = next == Then::KeyUpdate         ? 0
                                     : next == Then::KeyUpdateAsking ? 1
                                                                     : 2;
                input_ += Protected(*write, 22, Message(24, std::string(1, request)));
                serverSecret = NextGeneration(serverSecret);
                write = ProtectionFor(serverSecret);
                break;
            }
            case Then::Data:
                input_ += Protected(*write, 23, "hello");
                break;
            case Then::PaddedData:
                // Type 0 makes the whole string the inner plaintext: "padded", the inner type byte
                // 0x17, then 99 zero bytes of padding that the client must strip.
                input_ += Protected(*write, 0, "padded\x17" + std::string(99, '\0'));
                break;
            case Then::CloseNotify:
                // A close_notify: level 1, description 0.
                input_ += Protected(*write, 21, std::string("\x01\x00", 2));
                break;
        }
    }
    return true;
}

// Empty if no full answer was built, as when the run stopped at a retry.
std::vector<Tls13TestServer::ClientRecord> Tls13TestServer::ClientRecords() const {
    std::vector<ClientRecord> records;
    if (!keys_) {
        return records;
    }
    std::string applicationSecret = Bytes(keys_->ClientApplicationSecret(), kHash);
    // Reading starts under the client's handshake keys, where its Finished and any alert in the
    // handshake are sealed.
    auto read = ProtectionFor(std::string(clientHandshakeSecret_.View()));
    bool handshakeKeys = true;
    LogNull quiet;
    size_t at = helloSize_;
    while (at + 5 <= clientBytes_.size()) {
        const size_t length = (static_cast<unsigned char>(clientBytes_[at + 3]) << 8) |
                              static_cast<unsigned char>(clientBytes_[at + 4]);
        if (at + 5 + length > clientBytes_.size()) {
            break;
        }
        TlsRawRecord record;
        record.contentType = static_cast<uint8_t>(clientBytes_[at]);
        record.major = 3;
        record.minor = static_cast<uint8_t>(clientBytes_[at + 2]);
        record.fragment.Append(clientBytes_.data() + at + 5, static_cast<uint32_t>(length));
        at += 5 + length;
        // Only type-23 records are opened; plain ones such as a compatibility ChangeCipherSpec are
        // kept as they are. The first record that fails to open ends the list.
        if (record.contentType == 23 && !read->Unprotect(0, record, quiet, false)) {
            break;
        }
        const std::string plain(record.fragment.View());
        records.push_back({record.contentType, plain});
        // The client's first Finished switches the reader to application keys; handshakeKeys makes
        // sure only that first one does.
        if (record.contentType == 22 && !plain.empty() && plain[0] == 20 && handshakeKeys) {
            handshakeKeys = false;  // the client's Finished: application keys from here
            read = ProtectionFor(applicationSecret);
        } else if (record.contentType == 22 && !plain.empty() && plain[0] == 24) {
            applicationSecret = NextGeneration(applicationSecret);
            read = ProtectionFor(applicationSecret);
        }
    }
    return records;
}

// The last two-byte alert among the decrypted records wins; a close_notify counts too and reads 0.
// Returns -1 when none is found.
int Tls13TestServer::ClientAlert() const {
    int alert = -1;
    for (const ClientRecord& record : ClientRecords()) {
        if (record.type == 21 && record.plain.size() == 2) {
            alert = static_cast<unsigned char>(record.plain[1]);
        }
    }
    return alert;
}
