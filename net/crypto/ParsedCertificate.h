#pragma once
// ParsedCertificate: one X.509 certificate read for checking a chain (RFC 5280, 4.1):
//   Certificate ::= SEQUENCE { tbsCertificate, signatureAlgorithm, signatureValue BIT STRING }
//   TBSCertificate ::= SEQUENCE { [0] version, serialNumber, signature, issuer, validity,
//                                 subject, subjectPublicKeyInfo, [1], [2], [3] extensions }
// It keeps the exact bytes the issuer signed (the TBSCertificate), the issuer and subject names
// as encoded (two names are the same name when their encodings are equal, which is how issuers
// are found), the validity as seconds since 1970, the signature and its algorithm, the public
// key (when it is of a kind this library verifies with) and the extensions.
//
// Parse fails with a fixed log text ("Invalid certificate", "Certificate signature algorithms
// differ", "Invalid certificate validity", or one of CertificateExtensions' texts).
//
//   ParsedCertificate certificate;
//   if (certificate.Parse(der, length, log)) ... certificate.Subject(), certificate.Label() ...

#include <cstdint>
#include <string>

#include "net/crypto/CertificateExtensions.h"
#include "net/crypto/PublicKeyInfo.h"
#include "net/crypto/SignatureAlgorithm.h"

class LogBase;

class ParsedCertificate {
public:
    ParsedCertificate() = default;
    ParsedCertificate(const ParsedCertificate&) = delete;
    ParsedCertificate& operator=(const ParsedCertificate&) = delete;

    bool Parse(const unsigned char* der, uint32_t length, LogBase& log);

    const std::string& Der() const { return der_; }
    const std::string& SignedPart() const { return tbs_; }
    const std::string& Signature() const { return signature_; }
    const SignatureAlgorithm& Algorithm() const { return algorithm_; }
    uint32_t Version() const { return version_; }  // 1, 2 or 3
    const std::string& Issuer() const { return issuer_; }
    const std::string& Subject() const { return subject_; }
    int64_t NotBefore() const { return notBefore_; }
    int64_t NotAfter() const { return notAfter_; }
    bool HasUsableKey() const { return key_.Kind() != PublicKeyKind::None; }
    const PublicKeyInfo& Key() const { return key_; }
    const CertificateExtensions& Extensions() const { return extensions_; }
    // The subject's last common name (empty when it has none), and the subject as text for
    // logs ("CN=www.example.com, O=Example").
    const std::string& CommonName() const { return commonName_; }
    const std::string& Label() const { return label_; }
    bool IsSelfIssued() const { return issuer_ == subject_; }

private:
    bool ParseSignedPart(const unsigned char* der, uint32_t length, std::string& innerAlgorithm,
                         LogBase& log);
    bool ParseValidity(const unsigned char* der, uint32_t length, LogBase& log);
    void ReadSubjectText();

    std::string der_;
    std::string tbs_;
    std::string signature_;
    SignatureAlgorithm algorithm_;
    uint32_t version_ = 1;
    std::string issuer_;
    std::string subject_;
    int64_t notBefore_ = 0;
    int64_t notAfter_ = 0;
    PublicKeyInfo key_;
    CertificateExtensions extensions_;
    std::string commonName_;
    std::string label_;
};
