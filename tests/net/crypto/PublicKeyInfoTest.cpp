// Public keys and signature algorithms read from certificates the OpenSSL tool makes (RSA,
// RSA-PSS keys and signatures, ECDSA over P-256 and P-384): each certificate's own signature
// verifies over its TBSCertificate bytes with VerifySignature, and stops verifying when a byte
// changes. SubjectPublicKeyInfo forms that must be refused are refused.

#include <gtest/gtest.h>

#include <string>

#include "core/ExtPtrArray.h"
#include "core/LogBase.h"
#include "core/Logger.h"
#include "net/crypto/Asn1.h"
#include "net/crypto/AsnHeader.h"
#include "net/crypto/AsnItem.h"
#include "net/crypto/PublicKeyInfo.h"
#include "net/crypto/SignatureAlgorithm.h"
#include "net/crypto/SignatureVerify.h"
#include "tests/net/crypto/CryptoTestSupport.h"
#include "tests/net/crypto/PrimitiveTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace primitivetest;

namespace {

// Runs the command through the shell inside the folder, with -out appended. "made" is echoed only
// if the command succeeded, and stderr is discarded. On failure the file is still read, so callers
// check for an empty result.
std::string MakeWithOpenssl(const testsupport::TempFolder& folder, const std::string& name,
                            const std::string& command) {
    const std::string path = folder / name;
    const auto out = cryptotest::CommandOutput("cd '" + folder.Path() + "' && " + command +
                                               " -out '" + path + "' 2>/dev/null && echo made");
    EXPECT_TRUE(out && out->find("made") != std::string::npos) << command;
    return testsupport::ReadFileBytes(path);
}

// The encoded bytes (header and content) of the first element inside the outer SEQUENCE.
Bytes FirstInnerElement(const std::string& der) {
    // For a certificate this gives the TBSCertificate with its own header, which is exactly the
    // bytes the signature covers. The first header is skipped by its length, and the second
    // element's header plus content is copied.
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    LogNull log;
    AsnHeader outer, inner;
    EXPECT_TRUE(ParseAsnHeader(bytes, static_cast<uint32_t>(der.size()), outer, log, false));
    const unsigned char* at = bytes + outer.headerLength;
    EXPECT_TRUE(ParseAsnHeader(at, static_cast<uint32_t>(der.size() - outer.headerLength), inner,
                               log, false));
    return Bytes(at, at + inner.headerLength + inner.dataLength);
}

// `kind` is expected from the subjectPublicKeyInfo, and `scheme` and `hash` from the outer
// signatureAlgorithm.
struct CertificateCase {
    const char* name;
    std::string request;  // the key and signature options of `openssl req -x509`
    PublicKeyKind kind;
    SignatureScheme scheme;
    HashAlgorithm hash;
};

}  // namespace

TEST(PublicKeyInfo, CertificateSignaturesVerifyWithTheirOwnKeys) {
    if (!cryptotest::HaveOpenssl()) {
        GTEST_SKIP() << "no openssl tool";
    }
    testsupport::TempFolder folder;
    // The four RSA cases reuse one fixture key. The other cases generate a fresh key with -newkey
    // and write it to the folder unencrypted.
    const std::string rsaKey = "-key '" + cryptotest::Fixture("rsa2048.der") + "' -keyform DER";
    const CertificateCase cases[] = {
        {"rsa-sha256", rsaKey + " -sha256", PublicKeyKind::Rsa, SignatureScheme::RsaPkcs1,
         HashAlgorithm::Sha256},
        {"rsa-sha1", rsaKey + " -sha1", PublicKeyKind::Rsa, SignatureScheme::RsaPkcs1,
         HashAlgorithm::Sha1},
        {"rsa-sha512", rsaKey + " -sha512", PublicKeyKind::Rsa, SignatureScheme::RsaPkcs1,
         HashAlgorithm::Sha512},
        {"rsa-pss-signature",
         rsaKey + " -sha384 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:-1",
         PublicKeyKind::Rsa, SignatureScheme::RsaPss, HashAlgorithm::Sha384},
        // A key restricted to PSS with SHA-256 (MGF1 keeps its SHA-1 default).
        {"rsa-pss-key",
         "-newkey rsa-pss -pkeyopt rsa_keygen_bits:1024 -pkeyopt rsa_pss_keygen_md:sha256 "
         "-pkeyopt rsa_pss_keygen_saltlen:32 -nodes -keyout pss.key",
         PublicKeyKind::RsaPss, SignatureScheme::RsaPss, HashAlgorithm::Sha256},
        {"ec-p256", "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout p256.key -sha256",
         PublicKeyKind::Ec, SignatureScheme::Ecdsa, HashAlgorithm::Sha256},
        {"ec-p384", "-newkey ec -pkeyopt ec_paramgen_curve:P-384 -nodes -keyout p384.key -sha384",
         PublicKeyKind::Ec, SignatureScheme::Ecdsa, HashAlgorithm::Sha384},
    };
    for (const CertificateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string der = MakeWithOpenssl(
            folder, std::string(c.name) + ".der",
            "openssl req -x509 " + c.request + " -subj /CN=test -days 2 -outform DER");
        ASSERT_FALSE(der.empty());
        ExtPtrArray items;
        items.SetOwnsItems(true);
        Logger log;
        // `items` owns the decoded tree and frees it. Item 0 is the Certificate, and its three
        // children are the TBSCertificate, the signatureAlgorithm and the signature.
        ASSERT_TRUE(Asn1::DecodeDer(reinterpret_cast<const unsigned char*>(der.data()),
                                    static_cast<uint32_t>(der.size()), log, false, items));
        const AsnItem* certificate = items.ItemAs<AsnItem>(0);
        ASSERT_EQ(certificate->ChildCount(), 3u);
        const AsnItem* tbs = certificate->Child(0);
        // Child 6 is subjectPublicKeyInfo when the explicit version field comes first, which is
        // why at least seven children are required.
        ASSERT_GE(tbs->ChildCount(), 7u);

        PublicKeyInfo key;
        ASSERT_TRUE(key.LoadItem(*tbs->Child(6), log)) << LogText(log);
        EXPECT_EQ(key.Kind(), c.kind);
        SignatureAlgorithm algorithm;
        ASSERT_TRUE(ParseSignatureAlgorithm(*certificate->Child(1), algorithm, log));
        EXPECT_EQ(algorithm.scheme, c.scheme);
        EXPECT_EQ(algorithm.hash, c.hash);

        // The signed bytes are taken from the raw DER rather than rebuilt from the parsed tree, so
        // verification sees exactly what was signed.
        const Bytes signed_ = FirstInnerElement(der);
        const DataBuffer& signature = certificate->Child(2)->Bytes();
        EXPECT_TRUE(VerifySignature(key, algorithm, signed_.data(), signed_.size(),
                                    signature.GetData(), signature.GetSize(), log))
            << LogText(log);
        Bytes altered = signed_;
        // Flipping the low bit of one middle byte must make verification fail with the same key
        // and signature.
        altered[altered.size() / 2] ^= 1;
        EXPECT_FALSE(VerifySignature(key, algorithm, altered.data(), altered.size(),
                                     signature.GetData(), signature.GetSize(), log));
    }
}

TEST(PublicKeyInfo, RefusesKeysItCannotUse) {
    if (!cryptotest::HaveOpenssl()) {
        GTEST_SKIP() << "no openssl tool";
    }
    testsupport::TempFolder folder;
    // This key file sits in the folder, where the later commands read it as p256.pem.
    const std::string p256 = MakeWithOpenssl(folder, "p256.pem",
                                             "openssl genpkey -algorithm ec -pkeyopt "
                                             "ec_paramgen_curve:P-256");
    struct Case {
        const char* name;
        std::string command;
        bool valid;
        const char* why;
    };
    // For valid cases `why` is empty, and find("") always succeeds, so the log check below only
    // constrains refused keys.
    const Case cases[] = {
        {"p256", "openssl pkey -in p256.pem -pubout -outform DER", true, ""},
        {"compressed", "openssl ec -in p256.pem -pubout -conv_form compressed -outform DER", false,
         "Invalid EC public key"},
        {"p521",
         "openssl genpkey -algorithm ec -pkeyopt ec_paramgen_curve:P-521 | openssl pkey -pubout "
         "-outform DER",
         false, "Unsupported elliptic curve"},
        {"ed25519", "openssl genpkey -algorithm ed25519 | openssl pkey -pubout -outform DER", false,
         "Unsupported public key algorithm"},
        {"rsa",
         "openssl pkey -in '" + cryptotest::Fixture("rsa1024.der") +
             "' -inform DER -pubout -outform DER",
         true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string der = MakeWithOpenssl(folder, std::string(c.name) + ".der", c.command);
        ASSERT_FALSE(der.empty());
        PublicKeyInfo key;
        Logger log;
        EXPECT_EQ(key.LoadDer(reinterpret_cast<const unsigned char*>(der.data()),
                              static_cast<uint32_t>(der.size()), log),
                  c.valid);
        EXPECT_NE(LogText(log).find(c.why), std::string::npos) << LogText(log);
        // A refused key must leave Kind at None.
        if (!c.valid) {
            EXPECT_EQ(key.Kind(), PublicKeyKind::None);
        }
    }
    // Hand-made RSA keys: a negative modulus, an even exponent.
    const char* badRsa[] = {
        // SEQUENCE { rsaEncryption NULL } BIT STRING { SEQUENCE { INTEGER 0x81..., INTEGER 3 } }
        "3020300d06092a864886f70d0101010500030f00300c020581000000010203010001",
        "3020300d06092a864886f70d0101010500030f00300c0205010000000102030100"
        "02",
    };
    // Each hand-made key must be refused. The log text is not checked, so LogNull is enough.
    for (const char* hex : badRsa) {
        const Bytes der = FromHex(hex);
        PublicKeyInfo key;
        LogNull log;
        EXPECT_FALSE(key.LoadDer(der.data(), static_cast<uint32_t>(der.size()), log)) << hex;
    }
}

TEST(SignatureAlgorithm, ReadsIdentifiersAndTlsCodes) {
    // Each case's hex must decode to exactly one item. For a refused case, only the false return
    // is checked, not scheme or hash.
    struct Case {
        const char* der;
        bool valid;
        SignatureScheme scheme;
        HashAlgorithm hash;
    };
    const Case cases[] = {
        {"300d06092a864886f70d01010b0500", true, SignatureScheme::RsaPkcs1, HashAlgorithm::Sha256},
        {"300b06092a864886f70d01010c", true, SignatureScheme::RsaPkcs1, HashAlgorithm::Sha384},
        {"300a06082a8648ce3d040302", true, SignatureScheme::Ecdsa, HashAlgorithm::Sha256},
        {"300c06082a8648ce3d0403030500", false, SignatureScheme::Ecdsa, HashAlgorithm::Sha384},
        {"300d06092a864886f70d0101040500", false, SignatureScheme::RsaPkcs1,
         HashAlgorithm::Sha1},  // md5WithRSAEncryption
        // RSASSA-PSS with no parameters: all defaults.
        {"300b06092a864886f70d01010a", true, SignatureScheme::RsaPss, HashAlgorithm::Sha1},
        // RSASSA-PSS, trailer field 2: refused; trailer field 1 and salt 32: read.
        {"301206092a864886f70d01010a3005a303020102", false, SignatureScheme::RsaPss,
         HashAlgorithm::Sha1},
        {"301706092a864886f70d01010a300aa203020120a303020101", true, SignatureScheme::RsaPss,
         HashAlgorithm::Sha1},
    };
    for (const Case& c : cases) {
        const Bytes der = FromHex(c.der);
        ExtPtrArray items;
        items.SetOwnsItems(true);
        LogNull log;
        // DecodeDer's return value is ignored; the item count assertion below covers a failed
        // decode.
        Asn1::DecodeDer(der.data(), static_cast<uint32_t>(der.size()), log, false, items);
        ASSERT_EQ(items.Count(), 1u) << c.der;
        SignatureAlgorithm algorithm;
        EXPECT_EQ(ParseSignatureAlgorithm(*items.ItemAs<AsnItem>(0), algorithm, log), c.valid)
            << c.der;
        if (c.valid) {
            EXPECT_EQ(algorithm.scheme, c.scheme) << c.der;
            EXPECT_EQ(algorithm.hash, c.hash) << c.der;
        }
    }
    // TLS signature codes map straight to a scheme; for 0x0805 the PSS salt length and MGF hash
    // must be filled in too. `tls` is reused across calls.
    SignatureAlgorithm tls;
    ASSERT_TRUE(SignatureAlgorithmFromTls(0x0805, tls));
    EXPECT_EQ(tls.scheme, SignatureScheme::RsaPss);
    EXPECT_EQ(tls.pss.saltLength, 48);
    EXPECT_EQ(tls.pss.mgfHash, HashAlgorithm::Sha384);
    ASSERT_TRUE(SignatureAlgorithmFromTls(0x0403, tls));
    EXPECT_EQ(tls.scheme, SignatureScheme::Ecdsa);
    EXPECT_FALSE(SignatureAlgorithmFromTls(0x0807, tls));  // ed25519
}
