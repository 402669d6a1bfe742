// The readers a server's certificate chain reaches when verification is on: the DER cursor,
// certificate extensions and names, certificate times, IP address literals and DNS name
// patterns, PEM trust stores, and the chain check itself. Checks:
// - nothing crashes or reads out of bounds, whatever the bytes;
// - a certificate that parses keeps exactly the input as its bytes, and its signed part lies
//   inside them;
// - every IP address read (from a SAN or a literal) has 4 or 16 bytes;
// - a certificate trusted as its own anchor is judged without harm, whatever it holds.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "fuzz/FuzzSupport.h"
#include "net/crypto/CertificateExtensions.h"
#include "net/crypto/CertificateTime.h"
#include "net/crypto/CertificateVerifier.h"
#include "net/crypto/DerCursor.h"
#include "net/crypto/HostNameMatch.h"
#include "net/crypto/ParsedCertificate.h"
#include "net/crypto/TrustStore.h"

namespace {

void CheckExtensions(const uint8_t* data, uint32_t size) {
    CertificateExtensions extensions;
    LogNull log;
    if (ParseCertificateExtensions(data, size, extensions, log)) {
        for (const std::string& address : extensions.ipAddresses) {
            Require(address.size() == 4 || address.size() == 16);
        }
        Require(extensions.hasPathLength ? extensions.hasBasicConstraints : true);
    }
}

void CheckCertificate(const uint8_t* data, uint32_t size) {
    ParsedCertificate certificate;
    LogNull log;
    if (!certificate.Parse(data, size, log)) {
        return;
    }
    Require(certificate.Der() == std::string_view(reinterpret_cast<const char*>(data), size));
    Require(certificate.Der().find(certificate.SignedPart()) != std::string::npos);
    HostMatchesCertificate("www.example.com", certificate);
    HostMatchesCertificate("127.0.0.1", certificate);
    HostMatchesCertificate(certificate.CommonName(), certificate);

    TrustStore store;
    store.AddDer(data, size);
    std::vector<DataBuffer> chain(2);
    chain[0].Append(data, size);
    chain[1].Append(data, size);
    CertificateCheckOptions options;
    options.host = "www.example.com";
    options.now = 1800000000;
    VerifyServerCertificates(chain, store, options, log);
    TrustStore empty;
    VerifyServerCertificates(chain, empty, options, log);
}

void CheckSmallReaders(const uint8_t* data, uint32_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string address;
    if (ParseIpAddressLiteral(text, address)) {
        Require(address.size() == 4 || address.size() == 16);
    }
    const size_t half = text.size() / 2;
    DnsNameMatches(text.substr(0, half), text.substr(half));

    DerCursor cursor(data, size);
    DerElement element;
    StringBuffer oid;
    uint32_t small = 0;
    int64_t seconds = 0;
    while (cursor.Next(element)) {
        Require(element.content + element.contentLength <= data + size);
        ParseCertificateTime(element, seconds);
        DerOidText(element, oid);
        DerSmallInteger(element, small);
    }
    TrustStore store;
    store.AddPem(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20) {
        return 0;
    }
    const auto length = static_cast<uint32_t>(size);
    CheckExtensions(data, length);
    CheckCertificate(data, length);
    CheckSmallReaders(data, length);
    return 0;
}
