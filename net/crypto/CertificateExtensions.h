#pragma once
// CertificateExtensions: what a certificate's version 3 extensions say about its use, read from
// the DER of the Extensions SEQUENCE:
//   Extension ::= SEQUENCE { extnID OBJECT IDENTIFIER, critical BOOLEAN DEFAULT FALSE,
//                            extnValue OCTET STRING }
// Read: basic constraints (cA, pathLenConstraint), key usage, extended key usage, and the
// subject alternative names that name a server (dNSName, iPAddress). An extension this reader
// does not know is skipped, unless it is critical: then `unknownCritical` holds its OID, since a
// certificate with a critical extension nobody understands must not be accepted.
//
// ParseCertificateExtensions fails with a fixed log text ("Invalid certificate extensions",
// "Duplicate certificate extension", "Invalid basic constraints", "Invalid key usage",
// "Invalid extended key usage", "Invalid subject alternative name") and then `out` holds what
// was read before the fault.

#include <cstdint>
#include <string>
#include <vector>

class LogBase;

// The bits of the key usage extension, by their number in the BIT STRING.
namespace KeyUsage {
inline constexpr uint32_t kDigitalSignature = 1u << 0;
inline constexpr uint32_t kKeyEncipherment = 1u << 2;
inline constexpr uint32_t kKeyAgreement = 1u << 4;
inline constexpr uint32_t kKeyCertSign = 1u << 5;
}  // namespace KeyUsage

struct CertificateExtensions {
    bool hasBasicConstraints = false;
    bool isCa = false;
    bool hasPathLength = false;
    uint32_t pathLength = 0;

    bool hasKeyUsage = false;
    uint32_t keyUsage = 0;  // KeyUsage bits

    bool hasExtendedKeyUsage = false;
    bool allowsServerAuth = false;  // id-kp-serverAuth or anyExtendedKeyUsage listed

    bool hasSubjectAltName = false;
    std::vector<std::string> dnsNames;
    std::vector<std::string> ipAddresses;  // 4 or 16 bytes each, as stored

    std::string unknownCritical;  // the OID of the first unknown critical extension
};

bool ParseCertificateExtensions(const unsigned char* der, uint32_t length,
                                CertificateExtensions& out, LogBase& log);
