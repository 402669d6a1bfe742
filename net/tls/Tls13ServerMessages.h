#pragma once
// The TLS 1.3 forms of two messages of the server's encrypted flight.
//
// EncryptedExtensions (type 8): a 16-bit list of extensions (type, 16-bit length, data), none
// twice. Nothing in it changes what this client does; it is checked for its form, and for
// extensions that belong to a ServerHello or to TLS 1.2 (supported_versions, key_share,
// extended_master_secret, renegotiation_info), which refuse it. Refusal: "Invalid
// EncryptedExtensions message."
//
// Certificate (type 11): a request context (empty in the handshake), then a 24-bit list whose
// entries are a DER certificate with a 24-bit length and that certificate's extensions with a
// 16-bit length. ReadTls13Certificate keeps the DERs in a TlsCertificates (the list the TLS 1.2
// client reads), parsed and logged the same way. Refusal: "Invalid TLS 1.3 Certificate
// message." (or TlsCertificates' texts).

#include <cstdint>

class LogBase;
class TlsCertificates;

bool CheckEncryptedExtensions(const unsigned char* body, uint32_t length, LogBase& log);
bool ReadTls13Certificate(const unsigned char* body, uint32_t length, TlsCertificates& out,
                          LogBase& log);
