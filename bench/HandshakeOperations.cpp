/*
 * Builds the list of handshake operations that the benchmark times, each as a name, this library's
 * call and OpenSSL's call, where each call returns whether it produced the expected result. All
 * calls share one Setup, made on first use through TheSetup. Setup generates keys with OpenSSL,
 * loads the same private values into the library's X25519 and P-256 key pairs, signs a fixed
 * digest with OpenSSL, loads an RSA key from a DER fixture, and stores OpenSSL's TLS 1.3 key
 * schedule as the reference. Both sides are then checked against these stored values, so a wrong
 * result shows up as false instead of only a timing.
 */
#include "bench/HandshakeOperations.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "net/crypto/EcdsaVerify.h"
#include "net/crypto/HashAlgorithm.h"
#include "net/crypto/Hkdf.h"
#include "net/crypto/Hmac.h"
#include "net/crypto/P256KeyPair.h"
#include "net/crypto/RsaKey.h"
#include "net/crypto/RsaKeyDer.h"
#include "net/crypto/RsaSignatureVerify.h"
#include "net/crypto/Sha256.h"
#include "net/crypto/X25519KeyPair.h"

namespace {

using Bytes = std::vector<unsigned char>;

// OpenSSL objects shared by the operations for the life of the program (freed at exit).
struct Pkey {
    // Owns the key, and the destructor frees it. A Pkey must therefore never be copied, or the key
    // would be freed twice.
    EVP_PKEY* key = nullptr;
    ~Pkey() { EVP_PKEY_free(key); }
};

// Gives the same bytes on every run for a given seed. Each byte is the low eight bits of one
// 32-bit draw, so RandomBytes(32, 4) always yields the same digest and the transcripts never
// change between runs.
Bytes RandomBytes(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (unsigned char& b : bytes) {
        b = static_cast<unsigned char>(random());
    }
    return bytes;
}

// Key agreement through EVP_PKEY_derive. The 66-byte buffer is larger than the 32-byte secrets of
// X25519 and P-256 used here, and the call shrinks length to the real size. If any step fails, the
// result is empty, so callers that compare with a stored secret or check for size 32 see the
// failure.
Bytes Derive(EVP_PKEY* mine, EVP_PKEY* peer) {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(mine, nullptr);
    Bytes secret(66);
    size_t length = secret.size();
    const bool ok = EVP_PKEY_derive_init(context) == 1 &&
                    EVP_PKEY_derive_set_peer(context, peer) == 1 &&
                    EVP_PKEY_derive(context, secret.data(), &length) == 1;
    EVP_PKEY_CTX_free(context);
    secret.resize(ok ? length : 0);
    return secret;
}

// The public key as its encoded octet string. The return value is not checked, so a failure leaves
// length at 0 and returns an empty vector. An uncompressed P-256 point is 65 bytes: one prefix
// byte and two 32-byte coordinates.
Bytes EncodedPoint(EVP_PKEY* key) {
    Bytes point(133);
    size_t length = 0;
    EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(),
                                    &length);
    point.resize(length);
    return point;
}

// Makes a public-only EC key from a group name and an encoded point, as a peer gets it from the
// wire. The caller owns the returned key and must free it. The result is null if the import fails,
// because key starts as nullptr.
EVP_PKEY* EcPublicKey(const char* group, const Bytes& point) {
    OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_utf8_string(builder, OSSL_PKEY_PARAM_GROUP_NAME, group, 0);
    OSSL_PARAM_BLD_push_octet_string(builder, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(builder);
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    EVP_PKEY* key = nullptr;
    EVP_PKEY_fromdata_init(context);
    EVP_PKEY_fromdata(context, &key, EVP_PKEY_PUBLIC_KEY, params);
    EVP_PKEY_CTX_free(context);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(builder);
    return key;
}

// Signs a digest that is already computed, with no hashing here. Padding 0 leaves the RSA settings
// out, for ECDSA, whose signature comes out DER-encoded. For RSA it sets the padding and names
// SHA-256 as the digest. For PSS it fixes the salt at 32 bytes, which both verifiers must use as
// well. The 600-byte buffer holds a 256-byte RSA-2048 signature or a DER ECDSA signature.
Bytes Sign(EVP_PKEY* key, const Bytes& digest, int padding) {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
    EVP_PKEY_sign_init(context);
    if (padding != 0) {
        EVP_PKEY_CTX_set_rsa_padding(context, padding);
        EVP_PKEY_CTX_set_signature_md(context, EVP_sha256());
        if (padding == RSA_PKCS1_PSS_PADDING) {
            EVP_PKEY_CTX_set_rsa_pss_saltlen(context, 32);
        }
    }
    Bytes signature(600);
    size_t length = signature.size();
    EVP_PKEY_sign(context, signature.data(), &length, digest.data(), digest.size());
    EVP_PKEY_CTX_free(context);
    signature.resize(length);
    return signature;
}

// Uses the same settings as Sign. Every setup step and the verify itself must return 1. Any other
// result, including a signature that does not match, gives false.
bool OpenSslVerify(EVP_PKEY* key, const Bytes& digest, const Bytes& signature, int padding) {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
    bool ok = EVP_PKEY_verify_init(context) == 1;
    if (ok && padding != 0) {
        ok = EVP_PKEY_CTX_set_rsa_padding(context, padding) == 1 &&
             EVP_PKEY_CTX_set_signature_md(context, EVP_sha256()) == 1 &&
             (padding != RSA_PKCS1_PSS_PADDING ||
              EVP_PKEY_CTX_set_rsa_pss_saltlen(context, 32) == 1);
    }
    ok = ok && EVP_PKEY_verify(context, signature.data(), signature.size(), digest.data(),
                               digest.size()) == 1;
    EVP_PKEY_CTX_free(context);
    return ok;
}

// --- The TLS 1.3 key schedule of a full handshake without a pre-shared key: early, handshake
// and master secrets, both directions' handshake and application keys and IVs, both Finished
// MACs, over the transcript hashes of a hello exchange and of a 4 KB certificate flight.

const Bytes& TranscriptFirst() {
    // Random bytes hashed as the first part of the transcript (seed 1). The hash of this part is
    // the context for the handshake traffic secrets.
    static const Bytes bytes = RandomBytes(600, 1);
    return bytes;
}
const Bytes& TranscriptSecond() {
    // The 4 KB of certificate flight appended after the first part (seed 2). The hash of both
    // parts is the context for the application secrets and the Finished MACs.
    static const Bytes bytes = RandomBytes(4096, 2);
    return bytes;
}

// Takes a 32-byte shared secret and returns the derived values joined in a fixed order. For each
// handshake direction it adds key 16, IV 12 and MAC 32 bytes, which is 120 bytes for both
// directions. For each application direction it adds key 16 and IV 12 bytes, which is 56 bytes.
// The total is 176 bytes, which must match OpenSslKeySchedule byte for byte.
Bytes OurKeySchedule(const unsigned char* shared) {
    using K = Hkdf<Sha256>;
    Bytes out;
    auto keep = [&out](const unsigned char* bytes, size_t n) {
        out.insert(out.end(), bytes, bytes + n);
    };
    unsigned char zeros[32] = {}, emptyHash[32], early[32], derived[32], handshake[32];
    // SHA-256 of empty input, the context for each "derived" step.
    Sha256::Digest("", 0, emptyHash);
    // Early secret: extract with no salt over 32 zero bytes, because there is no pre-shared key.
    K::Extract(nullptr, 0, zeros, 32, early);
    K::ExpandLabel(early, 32, "derived", emptyHash, 32, derived, 32);
    K::Extract(derived, 32, shared, 32, handshake);
    unsigned char hello[32], flight[32];
    Sha256 transcript;
    transcript.Update(TranscriptFirst().data(), TranscriptFirst().size());
    // Hashing a copy gives the hash of the first part while the transcript itself keeps taking
    // input. Calling Final on transcript here would end it before the flight.
    Sha256 copy(transcript);
    copy.Final(hello);
    transcript.Update(TranscriptSecond().data(), TranscriptSecond().size());
    transcript.Final(flight);

    unsigned char traffic[32], key[16], iv[12], finished[32], mac[32];
    for (const char* label : {"c hs traffic", "s hs traffic"}) {
        // Each direction's traffic secret comes from the handshake secret over the first-part
        // hash. The key, IV and finished key come from that traffic secret with empty context.
        K::ExpandLabel(handshake, 32, label, hello, 32, traffic, 32);
        K::ExpandLabel(traffic, 32, "key", nullptr, 0, key, 16);
        K::ExpandLabel(traffic, 32, "iv", nullptr, 0, iv, 12);
        K::ExpandLabel(traffic, 32, "finished", nullptr, 0, finished, 32);
        // Finished MAC: HMAC-SHA256 keyed by the finished key, over the full transcript hash.
        Hmac<Sha256> hmac(finished, 32);
        hmac.Update(flight, 32);
        hmac.Final(mac);
        keep(key, 16);
        keep(iv, 12);
        keep(mac, 32);
    }
    unsigned char master[32];
    // Reuses the derived buffer. The master secret is extracted from it over 32 zero bytes.
    K::ExpandLabel(handshake, 32, "derived", emptyHash, 32, derived, 32);
    K::Extract(derived, 32, zeros, 32, master);
    for (const char* label : {"c ap traffic", "s ap traffic"}) {
        // The application secrets use the full transcript hash and have no Finished MAC, so only
        // the key and IV are kept.
        K::ExpandLabel(master, 32, label, flight, 32, traffic, 32);
        K::ExpandLabel(traffic, 32, "key", nullptr, 0, key, 16);
        K::ExpandLabel(traffic, 32, "iv", nullptr, 0, iv, 12);
        keep(key, 16);
        keep(iv, 12);
    }
    return out;
}

// Fetches the HKDF and TLS13-KDF implementations once and frees them at destruction, so an
// instance must not be copied. Each derivation gets its own new context.
class OpenSslKdfs {
public:
    OpenSslKdfs()
        : hkdf_(EVP_KDF_fetch(nullptr, "HKDF", nullptr)),
          tls13_(EVP_KDF_fetch(nullptr, "TLS13-KDF", nullptr)) {}
    ~OpenSslKdfs() {
        EVP_KDF_free(hkdf_);
        EVP_KDF_free(tls13_);
    }
    // HKDF extract only, with SHA-256, over a 32-byte ikm. With no salt, the salt parameter points
    // at a static byte with length 0, so it never gets a null pointer.
    void Extract(const unsigned char* salt, size_t saltLength, const unsigned char* ikm,
                 unsigned char out[32]) {
        int mode = EVP_KDF_HKDF_MODE_EXTRACT_ONLY;
        char digest[] = "SHA256";
        static const unsigned char none = 0;
        OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
            OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode),
            OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<unsigned char*>(ikm),
                                              32),
            OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT,
                                              const_cast<unsigned char*>(saltLength ? salt : &none),
                                              saltLength),
            OSSL_PARAM_construct_end()};
        Run(hkdf_, params, out, 32);
    }
    // TLS 1.3 expand-label through TLS13-KDF in expand-only mode. The prefix passes 6 bytes,
    // without the array's closing NUL, and the label length comes from strlen. The secret is
    // always 32 bytes, and length sets the output size (16, 12 or 32 here).
    void ExpandLabel(const unsigned char* secret, const char* label, const unsigned char* context,
                     size_t contextLength, unsigned char* out, size_t length) {
        int mode = EVP_KDF_HKDF_MODE_EXPAND_ONLY;
        char digest[] = "SHA256";
        static const unsigned char prefix[] = "tls13 ";
        static const unsigned char none = 0;
        OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
            OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode),
            OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY,
                                              const_cast<unsigned char*>(secret), 32),
            OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PREFIX,
                                              const_cast<unsigned char*>(prefix), 6),
            OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_LABEL, const_cast<char*>(label),
                                              std::strlen(label)),
            OSSL_PARAM_construct_octet_string(
                OSSL_KDF_PARAM_DATA, const_cast<unsigned char*>(contextLength ? context : &none),
                contextLength),
            OSSL_PARAM_construct_end()};
        Run(tls13_, params, out, length);
    }

private:
    // Each call makes a new context and frees it right after, so no state carries over between
    // derivations.
    static void Run(EVP_KDF* kdf, OSSL_PARAM* params, unsigned char* out, size_t length) {
        EVP_KDF_CTX* context = EVP_KDF_CTX_new(kdf);
        EVP_KDF_derive(context, out, length, params);
        EVP_KDF_CTX_free(context);
    }
    EVP_KDF* hkdf_;
    EVP_KDF* tls13_;
};

// The same steps as OurKeySchedule in the same order, done with OpenSSL. Its result, stored in
// Setup::schedule, is the reference that both schedules are compared against.
Bytes OpenSslKeySchedule(OpenSslKdfs& kdf, const unsigned char* shared) {
    Bytes out;
    auto keep = [&out](const unsigned char* bytes, size_t n) {
        out.insert(out.end(), bytes, bytes + n);
    };
    unsigned char zeros[32] = {}, emptyHash[32], early[32], derived[32], handshake[32];
    unsigned int size = 0;
    EVP_Digest("", 0, emptyHash, &size, EVP_sha256(), nullptr);
    kdf.Extract(nullptr, 0, zeros, early);
    kdf.ExpandLabel(early, "derived", emptyHash, 32, derived, 32);
    kdf.Extract(derived, 32, shared, handshake);
    unsigned char hello[32], flight[32];
    EVP_MD_CTX* transcript = EVP_MD_CTX_new();
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    EVP_DigestInit_ex(transcript, EVP_sha256(), nullptr);
    EVP_DigestUpdate(transcript, TranscriptFirst().data(), TranscriptFirst().size());
    // Copies the digest state so that the first-part hash can be finished while transcript goes
    // on.
    EVP_MD_CTX_copy_ex(copy, transcript);
    EVP_DigestFinal_ex(copy, hello, &size);
    EVP_DigestUpdate(transcript, TranscriptSecond().data(), TranscriptSecond().size());
    EVP_DigestFinal_ex(transcript, flight, &size);
    EVP_MD_CTX_free(copy);
    EVP_MD_CTX_free(transcript);

    unsigned char traffic[32], key[16], iv[12], finished[32], mac[32];
    for (const char* label : {"c hs traffic", "s hs traffic"}) {
        kdf.ExpandLabel(handshake, label, hello, 32, traffic, 32);
        kdf.ExpandLabel(traffic, "key", nullptr, 0, key, 16);
        kdf.ExpandLabel(traffic, "iv", nullptr, 0, iv, 12);
        kdf.ExpandLabel(traffic, "finished", nullptr, 0, finished, 32);
        // One-shot HMAC-SHA256, the same value as the library's Hmac<Sha256> above.
        HMAC(EVP_sha256(), finished, 32, flight, 32, mac, &size);
        keep(key, 16);
        keep(iv, 12);
        keep(mac, 32);
    }
    unsigned char master[32];
    kdf.ExpandLabel(handshake, "derived", emptyHash, 32, derived, 32);
    kdf.Extract(derived, 32, zeros, master);
    for (const char* label : {"c ap traffic", "s ap traffic"}) {
        kdf.ExpandLabel(master, label, flight, 32, traffic, 32);
        kdf.ExpandLabel(traffic, "key", nullptr, 0, key, 16);
        kdf.ExpandLabel(traffic, "iv", nullptr, 0, iv, 12);
        keep(key, 16);
        keep(iv, 12);
    }
    return out;
}

// Everything the operations use, made once.
struct Setup {
    // X25519: the server's key pair (OpenSSL) and our fixed one.
    Pkey x25519Server, x25519Client;
    // The server's raw 32-byte X25519 public key, the form the library's SharedSecret takes.
    Bytes x25519ServerPublic;
    // Gets the same private key as x25519Client, so both libraries must reach x25519Secret with
    // the server.
    X25519KeyPair x25519Ours;
    Bytes x25519Secret;
    // P-256 ECDH.
    Pkey p256Server, p256Client;
    Bytes p256ServerPublic;
    P256KeyPair p256Ours;
    Bytes p256Secret;
    // Signatures over a SHA-256 digest.
    Bytes digest;
    Pkey ecdsa256, ecdsa384, rsa;
    Bytes ecdsa256Point, ecdsa384Point, ecdsa256Signature, ecdsa384Signature, pssSignature,
        pkcs1Signature;
    RsaKey rsaOurs;
    // The key schedule.
    OpenSslKdfs kdfs;
    Bytes schedule;

    // The steps depend on each other in order: x25519Secret must exist before the reference
    // schedule at the end, and each signature needs its key and the digest.
    Setup() {
        const Bytes clientPrivate = RandomBytes(32, 3);
        x25519Server.key = EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519");
        x25519Client.key =
            EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, clientPrivate.data(), 32);
        x25519ServerPublic.resize(32);
        size_t length = 32;
        EVP_PKEY_get_raw_public_key(x25519Server.key, x25519ServerPublic.data(), &length);
        x25519Ours.SetPrivateKey(clientPrivate.data());
        x25519Secret = Derive(x25519Client.key, x25519Server.key);

        p256Server.key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
        p256Client.key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
        p256ServerPublic = EncodedPoint(p256Server.key);
        // Exports OpenSSL's P-256 private scalar and pads it big-endian to 32 bytes, so the
        // library's pair holds the same key. The BIGNUM is cleared as it is freed.
        BIGNUM* d = nullptr;
        EVP_PKEY_get_bn_param(p256Client.key, OSSL_PKEY_PARAM_PRIV_KEY, &d);
        unsigned char scalar[32];
        BN_bn2binpad(d, scalar, 32);
        BN_clear_free(d);
        p256Ours.SetPrivateKey(scalar);
        p256Secret = Derive(p256Client.key, p256Server.key);

        digest = RandomBytes(32, 4);
        ecdsa256.key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
        ecdsa384.key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-384");
        ecdsa256Point = EncodedPoint(ecdsa256.key);
        ecdsa384Point = EncodedPoint(ecdsa384.key);
        // Padding 0 gives DER-encoded ECDSA signatures over the shared digest.
        ecdsa256Signature = Sign(ecdsa256.key, digest, 0);
        ecdsa384Signature = Sign(ecdsa384.key, digest, 0);

        // Reads the RSA private key from the fixture directory. d2i_AutoPrivateKey detects the key
        // type and moves p past the bytes it reads.
        std::ifstream file(QV_CRYPTO_FIXTURES "/rsa2048.der", std::ios::binary);
        const Bytes der((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const unsigned char* p = der.data();
        rsa.key = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(der.size()));
        pssSignature = Sign(rsa.key, digest, RSA_PKCS1_PSS_PADDING);
        pkcs1Signature = Sign(rsa.key, digest, RSA_PKCS1_PADDING);
        unsigned char* publicDer = nullptr;
        // OpenSSL allocates the public key DER, so it is freed with OPENSSL_free after being
        // copied. A negative length is clamped to 0, so Append gets an empty buffer.
        const int publicLength = i2d_PublicKey(rsa.key, &publicDer);
        DataBuffer bytes;
        bytes.Append(publicDer, static_cast<uint32_t>(publicLength > 0 ? publicLength : 0));
        OPENSSL_free(publicDer);
        LogNull log;
        ParsePublicKeyDer(bytes, rsaOurs, log);

        // The reference schedule, computed once by OpenSSL from the fixed X25519 secret.
        schedule = OpenSslKeySchedule(kdfs, x25519Secret.data());
    }
};

// A function-local static, built on the first call. HandshakeOperations calls it first, so key
// generation and file loading happen before any operation runs.
Setup& TheSetup() {
    static Setup setup;
    return setup;
}

// Checks a DER signature over the shared digest against an encoded public point.
bool OurEcdsa(EcCurve curve, const Bytes& point, const Bytes& signature) {
    const Bytes& digest = TheSetup().digest;
    return EcdsaVerifyDer(curve, point.data(), point.size(), digest.data(), digest.size(),
                          signature.data(), signature.size());
}

// The client's cryptography in a TLS 1.3 handshake with an ECDSA P-256 certificate: an X25519
// key share made and combined with the server's, the CertificateVerify signature checked, and
// the key schedule. (Certificate chain checks are not part of it.)
bool OurTls13Handshake() {
    // Makes a new share on each call. Its secret with the server is random, so only success is
    // checked, not the value.
    Setup& s = TheSetup();
    X25519KeyPair share;
    unsigned char secret[32];
    if (!share.Generate() || !share.SharedSecret(s.x25519ServerPublic.data(), 32, secret)) {
        return false;
    }
    if (!OurEcdsa(EcCurve::P256, s.ecdsa256Point, s.ecdsa256Signature)) {
        return false;
    }
    // The schedule runs on the fixed secret so that its result can be checked.
    return OurKeySchedule(s.x25519Secret.data()) == s.schedule;
}

// OpenSSL's version of the same client steps: a new X25519 key, its raw public key as a key share
// would carry it, a secret that must be 32 bytes, then the signature check and the schedule.
bool OpenSslTls13Handshake() {
    Setup& s = TheSetup();
    EVP_PKEY* share = EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519");
    unsigned char publicKey[32];
    size_t length = 32;
    const bool made = share != nullptr &&
                      EVP_PKEY_get_raw_public_key(share, publicKey, &length) == 1 &&
                      Derive(share, s.x25519Server.key).size() == 32;
    EVP_PKEY_free(share);
    return made && OpenSslVerify(s.ecdsa256.key, s.digest, s.ecdsa256Signature, 0) &&
           OpenSslKeySchedule(s.kdfs, s.x25519Secret.data()) == s.schedule;
}

}  // namespace

// Each lambda captures the static Setup by reference, so it stays valid for the whole program. The
// key-share entries have no fixed output and only report success, while the others compare with
// values stored in Setup.
std::vector<HandshakeOperation> HandshakeOperations() {
    Setup& s = TheSetup();
    return {
        {"X25519 key share",
         [] {
             X25519KeyPair pair;
             return pair.Generate();
         },
         [] {
             EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519");
             unsigned char publicKey[32];
             size_t length = 32;
             const bool ok = key && EVP_PKEY_get_raw_public_key(key, publicKey, &length) == 1;
             EVP_PKEY_free(key);
             return ok;
         }},
        {"X25519 shared secret",
         [&s] {
             unsigned char secret[32];
             return s.x25519Ours.SharedSecret(s.x25519ServerPublic.data(), 32, secret) &&
                    std::memcmp(secret, s.x25519Secret.data(), 32) == 0;
         },
         [&s] { return Derive(s.x25519Client.key, s.x25519Server.key) == s.x25519Secret; }},
        {"P-256 key share",
         [] {
             P256KeyPair pair;
             return pair.Generate();
         },
         [] {
             EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
             // 65 bytes is an uncompressed P-256 point.
             const bool ok = key && EncodedPoint(key).size() == 65;
             EVP_PKEY_free(key);
             return ok;
         }},
        {"P-256 ECDH shared secret",
         [&s] {
             unsigned char secret[32];
             // The library takes the server's 65-byte encoded point directly, while OpenSSL first
             // rebuilds a key object from it.
             return s.p256Ours.SharedSecret(s.p256ServerPublic.data(), 65, secret) &&
                    std::memcmp(secret, s.p256Secret.data(), 32) == 0;
         },
         [&s] {
             // As a TLS peer does: the server's point arrives as bytes.
             EVP_PKEY* peer = EcPublicKey("P-256", s.p256ServerPublic);
             const bool ok = Derive(s.p256Client.key, peer) == s.p256Secret;
             EVP_PKEY_free(peer);
             return ok;
         }},
        {"ECDSA P-256 verify",
         [&s] { return OurEcdsa(EcCurve::P256, s.ecdsa256Point, s.ecdsa256Signature); },
         [&s] { return OpenSslVerify(s.ecdsa256.key, s.digest, s.ecdsa256Signature, 0); }},
        {"ECDSA P-384 verify",
         [&s] { return OurEcdsa(EcCurve::P384, s.ecdsa384Point, s.ecdsa384Signature); },
         [&s] { return OpenSslVerify(s.ecdsa384.key, s.digest, s.ecdsa384Signature, 0); }},
        {"RSA-2048 PSS verify",
         [&s] {
             // Passes SHA-256 twice and a salt length of 32, matching the PSS settings Sign used.
             LogNull log;
             return RsaVerifyPss(s.rsaOurs, HashAlgorithm::Sha256, HashAlgorithm::Sha256, 32,
                                 s.digest.data(), s.digest.size(), s.pssSignature.data(),
                                 s.pssSignature.size(), log);
         },
         [&s] {
             return OpenSslVerify(s.rsa.key, s.digest, s.pssSignature, RSA_PKCS1_PSS_PADDING);
         }},
        {"RSA-2048 PKCS1 verify",
         [&s] {
             // PKCS#1 v1.5 with SHA-256 over the same digest that Sign used with
             // RSA_PKCS1_PADDING.
             LogNull log;
             return RsaVerifyPkcs1(s.rsaOurs, HashAlgorithm::Sha256, s.digest.data(),
                                   s.digest.size(), s.pkcs1Signature.data(),
                                   s.pkcs1Signature.size(), log);
         },
         [&s] { return OpenSslVerify(s.rsa.key, s.digest, s.pkcs1Signature, RSA_PKCS1_PADDING); }},
        {"TLS 1.3 key schedule",
         [&s] { return OurKeySchedule(s.x25519Secret.data()) == s.schedule; },
         [&s] { return OpenSslKeySchedule(s.kdfs, s.x25519Secret.data()) == s.schedule; }},
        {"TLS 1.3 handshake (client)", OurTls13Handshake, OpenSslTls13Handshake},
    };
}
