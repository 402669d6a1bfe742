/*
 * Hashes the message once with the algorithm's hash, then sends the digest to the RSA PKCS #1,
 * RSA-PSS or ECDSA verifier. The key's kind decides whether the scheme may run. For RSA-PSS,
 * PssKeyAllows also checks the signature's parameters against any restriction an RSASSA-PSS key
 * carries. Every path that finds the key unfit breaks out of the switch to the single shared
 * error.
 */
#include "net/crypto/SignatureVerify.h"

#include "core/LogBase.h"
#include "net/crypto/EcdsaVerify.h"
#include "net/crypto/PublicKeyInfo.h"
#include "net/crypto/RsaSignatureVerify.h"
#include "net/crypto/SignatureAlgorithm.h"

namespace {

// A plain RSA key, or an RSASSA-PSS key without a restriction, accepts any PSS parameters. With a
// restriction of SHA-256, MGF1 SHA-256 and salt 32, a signature with salt 48 passes and one with
// salt 20 fails.
bool PssKeyAllows(const PublicKeyInfo& key, const RsaPssParameters& used) {
    if (key.Kind() == PublicKeyKind::Rsa) {
        return true;
    }
    if (key.Kind() != PublicKeyKind::RsaPss) {
        return false;
    }
    if (!key.HasPssRestriction()) {
        return true;
    }
    const RsaPssParameters& allowed = key.PssRestriction();
    return allowed.hash == used.hash && allowed.mgfHash == used.mgfHash &&
           used.saltLength >= allowed.saltLength;
}

}  // namespace

bool VerifySignature(const PublicKeyInfo& key, const SignatureAlgorithm& algorithm,
                     const unsigned char* message, size_t messageLength,
                     const unsigned char* signature, size_t signatureLength, LogBase& log) {
    LogContext context(log, "VerifySignature");
    unsigned char digest[kMaxHashDigestSize];
    // The digest is computed before the key kind is checked, so the work is done even when the
    // switch then rejects the key.
    HashDigest(algorithm.hash, message, messageLength, digest);
    const size_t digestLength = HashDigestSize(algorithm.hash);
    switch (algorithm.scheme) {
        case SignatureScheme::RsaPkcs1:
            if (key.Kind() != PublicKeyKind::Rsa) {
                break;
            }
            return RsaVerifyPkcs1(key.Rsa(), algorithm.hash, digest, digestLength, signature,
                                  signatureLength, log);
        case SignatureScheme::RsaPss:
            // The PSS hash must also equal the hash used for the digest; otherwise the
            // key-mismatch error is logged.
            if (!PssKeyAllows(key, algorithm.pss) || algorithm.pss.hash != algorithm.hash) {
                break;
            }
            // Both rsaEncryption and RSASSA-PSS keys are read through Rsa().
            return RsaVerifyPss(key.Rsa(), algorithm.hash, algorithm.pss.mgfHash,
                                algorithm.pss.saltLength, digest, digestLength, signature,
                                signatureLength, log);
        case SignatureScheme::Ecdsa:
            if (key.Kind() != PublicKeyKind::Ec) {
                break;
            }
            // Unlike the RSA paths, a failed ECDSA check logs its own text here.
            if (!EcdsaVerifyDer(key.Curve(), key.EcPoint().GetData(), key.EcPoint().GetSize(),
                                digest, digestLength, signature, signatureLength)) {
                log.AddError("ECDSA signature does not match");
                return false;
            }
            return true;
    }
    log.AddError("Signature algorithm does not match the key");
    return false;
}
