#pragma once
// QuorvelX509: one X.509 certificate, read for what the TLS client needs from it: the RSA public
// key, and the subject and issuer names and serial number for the log. It is not validated.
//
// The DER is decoded (Asn1), rendered as XML (DerToXml) and loaded into an XML tree; every
// question is a path query on that tree (XmlPathQuery). The tree's root is the Certificate
// SEQUENCE, so with
//   Certificate ::= SEQUENCE { TBSCertificate SEQUENCE { [0] version, serialNumber INTEGER,
//                   signature, issuer, validity, subject, subjectPublicKeyInfo, ... }, ... }
// "sequence|int|*" is the serial number, "sequence|sequence[1]" the issuer, "sequence|
// sequence[3]" the subject and "sequence|sequence[4]|bits" the public key bits.
//
// API summary
//   QuorvelX509 cert;
//   cert.LoadDer(der, length, log);
//   StringBuffer cn, serial;  DataBuffer key;
//   cert.GetSubjectCN(cn, log);        // "www.example.com"
//   cert.GetSerialHex(serial, log);    // "03A1...", upper-case, an even number of digits
//   cert.GetIssuerPart(X509Oid::kOrganization, org, log);
//   cert.GetPublicKeyDer(key, log);    // the RSAPublicKey DER of an RSA certificate
// Getters replace the contents of `out` on success and leave it alone on failure. A name part
// is read from the first attribute with that OID, stored as PrintableString, UTF8String,
// IA5String or T61String (tried in that order; the bytes as stored), and for the subject also
// as BMPString (converted to UTF-8 and logged as "bmpStr").
//
// Every operation holds the object's lock.

#include <cstdint>

#include "core/DataBuffer.h"
#include "core/QuorvelCritSec.h"
#include "core/QuorvelObject.h"
#include "core/StringBuffer.h"

class LogBase;
class TreeNode;

// Attribute types of distinguished names.
namespace X509Oid {
inline constexpr const char* kCommonName = "2.5.4.3";
inline constexpr const char* kCountry = "2.5.4.6";
inline constexpr const char* kState = "2.5.4.8";
inline constexpr const char* kLocality = "2.5.4.7";
inline constexpr const char* kOrganization = "2.5.4.10";
inline constexpr const char* kOrganizationalUnit = "2.5.4.11";
inline constexpr const char* kEmailAddress = "1.2.840.113549.1.9.1";
}  // namespace X509Oid

class QuorvelX509 : public QuorvelObject {
public:
    QuorvelX509();
    ~QuorvelX509() override;
    QuorvelX509(const QuorvelX509&) = delete;
    QuorvelX509& operator=(const QuorvelX509&) = delete;

    // Replaces the certificate. Fails (logged, nothing kept) when the bytes hold no DER element
    // or the XML cannot be built. A certificate that decodes only in part loads what decoded;
    // the getters then fail for what is missing.
    bool LoadDer(const unsigned char* der, uint32_t length, LogBase& log);
    bool IsLoaded();

    bool GetDer(DataBuffer& out);
    bool GetXml(StringBuffer& out);  // the XML rendering the queries run on

    bool GetSerialHex(StringBuffer& out, LogBase& log);
    bool GetSubjectPart(const char* oid, StringBuffer& out, LogBase& log);
    bool GetIssuerPart(const char* oid, StringBuffer& out, LogBase& log);
    bool GetSubjectCN(StringBuffer& out, LogBase& log);
    bool GetIssuerCN(StringBuffer& out, LogBase& log);
    // The bytes of the subjectPublicKeyInfo's BIT STRING.
    bool GetPublicKeyDer(DataBuffer& out, LogBase& log);

    // Runs a path query (XmlPathQuery) from the current node, the root unless an earlier query
    // ended with "$"; a "*" result is appended to `out`.
    bool QueryPath(const char* path, StringBuffer& out);
    // Makes the root the current node again.
    void ResetCurrentNode();

private:
    enum class NameRole { Issuer, Subject };

    bool GetNamePart(NameRole role, const char* oid, StringBuffer& out, LogBase& log);
    bool ReadBmpValue(const char* oid, StringBuffer& out, LogBase& log);
    void DropTree();

    QuorvelCritSec lock_;
    DataBuffer der_;
    StringBuffer xml_;
    TreeNode* root_;
    TreeNode* current_;
};
