#pragma once
// RSA with PKCS #1 v1.5 as the TLS client uses it: encrypting the pre-master secret to the
// server's public key (block type 2), and signing the 36-byte CertificateVerify digest with the
// client's private key (block type 1, the digest as it is, without a DigestInfo).
//
// Both append their result to `out` only on success; the padded block is wiped after use.

#include <cstdint>

class DataBuffer;
class LogBase;
class RsaKey;

// Pads with block type 2 and applies the public key; the result is exactly k bytes (a leading
// zero byte is kept). Without `bigEndian` the bytes are reversed. Failures: those of Pkcs1Pad
// and RsaRaw, and "Output of RSA encryption not equal to modulus size." (with
// "modulus_bytelen", "InLength", "OutputLength"). With `verbose`, logs "modulus_bitlen",
// "littleEndian", "padding" ("PKCS 1.5") and the padded block's length, never its bytes.
bool RsaEncrypt(const unsigned char* message, uint32_t length, const RsaKey& key, bool bigEndian,
                DataBuffer& out, LogBase& log, bool verbose = false);

// Pads with block type 1 and applies the private key; the signature is k bytes. Logged in a
// context "SignSslSig"; empty input fails with "Null or zero-length input".
bool SignSslSig(const unsigned char* data, uint32_t length, const RsaKey& key, DataBuffer& out,
                LogBase& log);
