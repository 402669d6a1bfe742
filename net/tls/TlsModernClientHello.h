#pragma once
// TlsModernClientHello: the ClientHello that offers TLS 1.3 and TLS 1.2 (or TLS 1.2 alone). It
// is a message of its own beside TlsClientHello, which stays the extension-less TLS 1.0 hello.
//
// Body: legacy version 3.3, random (32), session id (a random 32 bytes for the middlebox
// compatibility mode of TLS 1.3, else empty), the suites, the null compression method, then the
// extensions in this order:
//   server_name             when `serverName` is a host name (not an address literal)
//   supported_groups        x25519, secp256r1
//   ec_point_formats        uncompressed
//   signature_algorithms    ECDSA P-256/P-384, RSA-PSS (rsae and pss) and PKCS #1 v1.5 with
//                           SHA-256/384/512: the ones this client verifies
//   extended_master_secret
//   renegotiation_info      the client's verify data of the previous handshake (empty at first)
//   supported_versions      TLS 1.3 then TLS 1.2; only when TLS 1.3 is offered
//   key_share               one share per group in `keyShares`; only when TLS 1.3 is offered
//   cookie                  the cookie of a HelloRetryRequest, echoed in the second hello
//   padding                 when the message would be 256 to 511 bytes long: some servers stall
//                           on hellos of that size, so it is padded to 512
//
//   TlsModernClientHello hello;
//   hello.serverName.append("feeds.example.org");
//   hello.cipherSuites = {0x1301, 0xc02b};
//   hello.keyShares.push_back({tls::kGroupX25519, publicKeyBytes});
//   hello.Marshal(out);

#include <cstdint>
#include <string>
#include <vector>

#include "core/DataBuffer.h"
#include "net/tls/TlsHandshakeMessage.h"

class TlsModernClientHello : public TlsHandshakeMessage {
public:
    struct KeyShare {
        uint16_t group = 0;
        std::vector<unsigned char> publicKey;
    };

    TlsModernClientHello();

    // False when a field cannot be written (a host name over 255 bytes, an empty suite list,
    // a session id over 32 bytes, TLS 1.3 offered without a key share).
    bool Marshal(DataBuffer& out) const;

    // Whether `host` goes into server_name: a DNS name, not an IPv4 or IPv6 literal. A trailing
    // dot is dropped into `name`.
    static bool ServerNameFor(const std::string& host, std::string& name);
    // Whether signature_algorithms names this scheme.
    static bool OffersSignatureScheme(uint16_t code);

    unsigned char random[32] = {};
    DataBuffer sessionId;
    std::string serverName;
    std::vector<uint16_t> cipherSuites;
    bool offerTls13 = true;
    std::vector<KeyShare> keyShares;
    DataBuffer cookie;
    DataBuffer renegotiationVerifyData;

private:
    bool AppendExtensions(DataBuffer& out) const;
};
