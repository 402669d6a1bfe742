// Certificates from arbitrary bytes: loading, every getter, and the public key read as an RSA
// key. Checks that a serial number is an even number of upper-case hexadecimal digits.

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "core/StringBuffer.h"
#include "fuzz/FuzzSupport.h"
#include "net/crypto/QuorvelX509.h"
#include "net/crypto/RsaKey.h"
#include "net/crypto/RsaKeyDer.h"

namespace {

bool IsUpperHex(const StringBuffer& text) {
    for (uint32_t i = 0; i < text.GetSize(); ++i) {
        const char c = text.CharAt(i);
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 100000) {
        return 0;
    }
    LogNull log;
    QuorvelX509 cert;
    if (!cert.LoadDer(data, static_cast<uint32_t>(size), log)) {
        return 0;
    }
    StringBuffer text;
    if (cert.GetSerialHex(text, log)) {
        Require(text.GetSize() % 2 == 0 && IsUpperHex(text));
    }
    for (const char* oid : {X509Oid::kCommonName, X509Oid::kCountry, X509Oid::kOrganization,
                            X509Oid::kEmailAddress}) {
        cert.GetSubjectPart(oid, text, log);
        cert.GetIssuerPart(oid, text, log);
    }
    cert.QueryPath("/C/oid,2.5.4.3|..|*", text);
    DataBuffer key;
    if (cert.GetPublicKeyDer(key, log)) {
        RsaKey rsa;
        ParsePublicKeyDer(key, rsa, log);
    }
    DataBuffer der;
    Require(cert.GetDer(der) && der.Equals(data, static_cast<uint32_t>(size)));
    return 0;
}
