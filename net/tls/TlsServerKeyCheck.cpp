/*
 * Checks the signature on an ECDHE ServerKeyExchange. The scheme must be one the client offered
 * and one it can map to an algorithm. Then the certificate's public key is read and matched
 * against the scheme and the suite's key exchange. Only then is the signature verified, over the
 * client random, the server random and the signed parameters. The first failing step ends the
 * check and logs why.
 */
#include "net/tls/TlsServerKeyCheck.h"

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "net/crypto/PublicKeyInfo.h"
#include "net/crypto/SignatureAlgorithm.h"
#include "net/crypto/SignatureVerify.h"
#include "net/tls/TlsCertificateKey.h"
#include "net/tls/TlsEcdheServerKeyExchange.h"
#include "net/tls/TlsModernClientHello.h"

namespace {

// ECDHE_ECDSA accepts only an ECDSA scheme with an EC key; any other exchange refuses ECDSA and
// needs an RSA key of the kind the scheme names.
bool SchemeFitsKey(uint16_t code, const SignatureAlgorithm& algorithm, Tls12KeyExchange keyExchange,
                   PublicKeyKind kind) {
    if (keyExchange == Tls12KeyExchange::EcdheEcdsa) {
        return algorithm.scheme == SignatureScheme::Ecdsa && kind == PublicKeyKind::Ec;
    }
    if (algorithm.scheme == SignatureScheme::Ecdsa) {
        return false;
    }
    // Codes 0x0809 to 0x080b are the RSA-PSS schemes whose key is itself RSA-PSS; every other
    // non-ECDSA scheme needs a plain RSA key.
    const bool pssKeyCode = code >= 0x0809 && code <= 0x080b;
    return pssKeyCode ? kind == PublicKeyKind::RsaPss : kind == PublicKeyKind::Rsa;
}

}  // namespace

bool VerifyServerKeyExchange(const TlsEcdheServerKeyExchange& message,
                             const DataBuffer& certificateDer, Tls12KeyExchange keyExchange,
                             const unsigned char clientRandom[32],
                             const unsigned char serverRandom[32], LogBase& log) {
    LogContext context(log, "VerifyServerKeyExchange");
    log.AddDataInt("signatureScheme", message.signatureScheme);
    SignatureAlgorithm algorithm;
    // The offered check comes first, so a scheme this client never sent is refused even if it
    // could be verified.
    if (!TlsModernClientHello::OffersSignatureScheme(message.signatureScheme) ||
        !SignatureAlgorithmFromTls(message.signatureScheme, algorithm)) {
        log.AddError("Signature scheme not offered");
        return false;
    }
    PublicKeyInfo key;
    if (!CertificatePublicKey(certificateDer, key, log)) {
        return false;
    }
    if (!SchemeFitsKey(message.signatureScheme, algorithm, keyExchange, key.Kind())) {
        log.AddError("Certificate key does not fit the suite");
        return false;
    }
    // The two 32-byte randoms, followed by the parameters exactly as they were received.
    DataBuffer signedData;
    if (!signedData.Append(clientRandom, 32) || !signedData.Append(serverRandom, 32) ||
        !signedData.Append(message.signedParameters)) {
        return false;
    }
    return VerifySignature(key, algorithm, signedData.GetData(), signedData.GetSize(),
                           message.signature.GetData(), message.signature.GetSize(), log);
}
