#pragma once
// Reading RSA keys from DER (PKCS #1):
//   RSAPublicKey  ::= SEQUENCE { modulus INTEGER, publicExponent INTEGER }
//   RSAPrivateKey ::= SEQUENCE { version INTEGER, modulus, publicExponent, privateExponent,
//                                prime1, prime2, exponent1, exponent2, coefficient, ... }
// Each INTEGER's content bytes are read as an unsigned big-endian number.
//
// Both parsers replace the key (its old components are wiped first) and log why they fail:
// "Invalid ASN.1 for RSA Public Key" (no SEQUENCE), "... Key." (no children), "... Key.."
// (fewer than two); "Invalid ASN.1 for RSA Private Key", "... Key.", "... Key (2)" (not more
// than 8 children); "Failed to get RSA modulus from ASN.1", "... exponent ...", "... D ...",
// "... P ...", "... Q ...", "... DP ...", "... DQ ...", "... InverseQ ..." for a component
// that is not an INTEGER. A private key with a component that cannot be read is refused: a key
// that is missing a part would only give wrong results later. On failure the key is left
// cleared (public, all components 0).

class DataBuffer;
class LogBase;
class RsaKey;

bool ParsePublicKeyDer(const DataBuffer& der, RsaKey& key, LogBase& log);
bool ParsePrivateKeyDer(const DataBuffer& der, RsaKey& key, LogBase& log);
