#pragma once
// VerifyServerKeyExchange: whether the server's ECDHE parameters were signed by the key of its
// certificate. The scheme must be one the modern hello offered, fit the suite's key exchange
// (ECDSA for ECDHE_ECDSA, RSA PKCS #1 or RSA-PSS for ECDHE_RSA) and the certificate's key; the
// signature covers client random || server random || the parameters. Failures are logged:
// "Signature scheme not offered", "Certificate key does not fit the suite", the texts of the
// certificate and signature checks.

#include "net/tls/Tls12CipherSuite.h"

class DataBuffer;
class LogBase;
class TlsEcdheServerKeyExchange;

bool VerifyServerKeyExchange(const TlsEcdheServerKeyExchange& message,
                             const DataBuffer& certificateDer, Tls12KeyExchange keyExchange,
                             const unsigned char clientRandom[32],
                             const unsigned char serverRandom[32], LogBase& log);
