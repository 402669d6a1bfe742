/*
 * Parses a TLS 1.3 server CertificateVerify body and checks its signature against the
 * certificate's public key. Unmarshal stores the scheme code and the signature bytes, and Verify
 * reads them afterwards, so Unmarshal must succeed first. Verify narrows the scheme step by step:
 * the modern hello must offer it, it must map to an algorithm other than PKCS #1 v1.5, and it must
 * fit the key's kind and curve. Only then does Verify rebuild the signed content and check the
 * signature.
 */
#include "net/tls/Tls13CertificateVerify.h"

#include <cstring>

#include "core/LogBase.h"
#include "net/crypto/PublicKeyInfo.h"
#include "net/crypto/SignatureAlgorithm.h"
#include "net/crypto/SignatureVerify.h"
#include "net/tls/TlsByteReader.h"
#include "net/tls/TlsCertificateKey.h"
#include "net/tls/TlsConstants.h"
#include "net/tls/TlsExtensionTypes.h"
#include "net/tls/TlsModernClientHello.h"

namespace {

constexpr char kServerContext[] = "TLS 1.3, server CertificateVerify";

// Any ECDSA code other than the P-384 one is held to a P-256 key. An RSA-PSS code inside the pss
// range needs an RSASSA-PSS key; any other RSA-PSS code needs a plain RSA key.
bool SchemeFitsKey(uint16_t code, const SignatureAlgorithm& algorithm, const PublicKeyInfo& key) {
    switch (algorithm.scheme) {
        case SignatureScheme::Ecdsa:
            return key.Kind() == PublicKeyKind::Ec &&
                   key.Curve() ==
                       (code == tls::kSigEcdsaSecp384r1Sha384 ? EcCurve::P384 : EcCurve::P256);
        case SignatureScheme::RsaPss: {
            const bool pssKeyCode =
                code >= tls::kSigRsaPssPssSha256 && code <= tls::kSigRsaPssPssSha512;
            return key.Kind() == (pssKeyCode ? PublicKeyKind::RsaPss : PublicKeyKind::Rsa);
        }
        // PKCS #1 v1.5 is refused here as well as in Verify, so this check gives the same answer
        // whichever caller reaches it.
        case SignatureScheme::RsaPkcs1:
            break;
    }
    return false;
}

}  // namespace

Tls13CertificateVerify::Tls13CertificateVerify() : TlsHandshakeMessage(tls::kCertificateVerify) {}

bool Tls13CertificateVerify::Unmarshal(const unsigned char* body, uint32_t length, LogBase& log) {
    TlsByteReader in(body, length);
    uint32_t scheme = 0;
    uint32_t signatureLength = 0;
    const unsigned char* bytes = nullptr;
    // The signature is cleared before parsing, so a failed parse leaves it empty.
    signature.Clear();
    // The signature must be non-empty and must end the body exactly; one trailing byte makes the
    // message invalid.
    if (!in.ReadU16(scheme) || !in.ReadU16(signatureLength) || signatureLength == 0 ||
        !in.ReadBytes(signatureLength, bytes) || !in.Empty() ||
        !signature.Append(bytes, signatureLength)) {
        log.AddError("Invalid CertificateVerify message.");
        return false;
    }
    // ReadU16 has filled a 32-bit variable, but the value is at most 16 bits, so this narrowing
    // keeps it whole.
    signatureScheme = static_cast<uint16_t>(scheme);
    return true;
}

bool Tls13CertificateVerify::Verify(const DataBuffer& certificateDer,
                                    const unsigned char* transcriptHash, size_t hashSize,
                                    LogBase& log) const {
    LogContext context(log, "VerifyCertificateVerify");
    log.AddDataInt("signatureScheme", signatureScheme);
    SignatureAlgorithm algorithm;
    if (!TlsModernClientHello::OffersSignatureScheme(signatureScheme) ||
        !SignatureAlgorithmFromTls(signatureScheme, algorithm) ||
        algorithm.scheme == SignatureScheme::RsaPkcs1) {
        log.AddError("Signature scheme not offered");
        return false;
    }
    PublicKeyInfo key;
    if (!CertificatePublicKey(certificateDer, key, log)) {
        return false;
    }
    if (!SchemeFitsKey(signatureScheme, algorithm, key)) {
        log.AddError("Certificate key does not fit the signature scheme");
        return false;
    }
    DataBuffer content;
    // The signed content is 64 spaces, the 33-character context with its zero byte, then the hash.
    // With SHA-256 that is 64 + 34 + 32 = 130 bytes; with SHA-384 it is 146.
    if (!content.AppendByteN(0x20, 64) ||
        !content.Append(kServerContext, sizeof kServerContext) ||  // with its zero byte
        !content.Append(transcriptHash, static_cast<uint32_t>(hashSize))) {
        return false;
    }
    return VerifySignature(key, algorithm, content.GetData(), content.GetSize(),
                           signature.GetData(), signature.GetSize(), log);
}
