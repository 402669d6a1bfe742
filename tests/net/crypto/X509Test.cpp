// Certificates: the path queries, the getters on fixtures made by OpenSSL, and every
// certificate of the machine's CA store against what the OpenSSL tool reads from it.

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/DataBuffer.h"
#include "core/ExtPtrArray.h"
#include "core/Logger.h"
#include "core/StringBuffer.h"
#include "net/crypto/Asn1.h"
#include "net/crypto/QuorvelX509.h"
#include "tests/net/crypto/CryptoTestSupport.h"
#include "tests/support/TestSupport.h"

using cryptotest::Hex;

namespace {

// Adapts a std::string of DER to LoadDer's unsigned byte pointer and 32-bit length, and returns
// LoadDer's result. The logger collects messages that several tests search afterwards.
bool Load(QuorvelX509& cert, const std::string& der, Logger& log) {
    return cert.LoadDer(reinterpret_cast<const unsigned char*>(der.data()),
                        static_cast<uint32_t>(der.size()), log);
}

// Getter results as text, "-" when the getter fails.
using Getter = bool (QuorvelX509::*)(StringBuffer&, LogBase&);
// Calls the getter through the member pointer. The text is built from GetString and GetSize, so
// the result keeps exactly the bytes the buffer reports. A failure gives "-", which differs from
// an empty successful result "".
std::string Get(QuorvelX509& cert, Getter getter, Logger& log) {
    StringBuffer out;
    return (cert.*getter)(out, log) ? std::string(out.GetString(), out.GetSize()) : "-";
}
// Asks the subject (true) or issuer (false) name for the part with the given OID. Failure gives
// "-", as in Get.
std::string Part(QuorvelX509& cert, bool subject, const char* oid, Logger& log) {
    StringBuffer out;
    const bool ok =
        subject ? cert.GetSubjectPart(oid, out, log) : cert.GetIssuerPart(oid, out, log);
    return ok ? std::string(out.GetString(), out.GetSize()) : "-";
}
// Returns the key bytes from GetPublicKeyDer, converted by cryptotest::Bytes for comparison with
// fixture files, or "-" on failure.
std::string PublicKey(QuorvelX509& cert, Logger& log) {
    DataBuffer key;
    return cert.GetPublicKeyDer(key, log) ? cryptotest::Bytes(key) : "-";
}

}  // namespace

// <sequence>                                   the root
//   <sequence>
//     <int>01</int>
//     <set><sequence><oid>2.5.4.3</oid><printable>a</printable></sequence></set>
//     <sequence><oid>2.5.4.3</oid><utf8>b</utf8></sequence>
//   </sequence>
//   <int>02</int>
// </sequence>
TEST(X509Query, PathLanguage) {
    QuorvelX509 cert;
    Logger log;
    ASSERT_TRUE(
        Load(cert, Hex("301E3019020101310A30080603550403130161300806035504030C0162020102"), log));
    // Each path starts at the root. A tag steps to the first child of that kind and "[n]" to the
    // n-th (the inner sequence has only one sequence child, so [1] fails). ".." goes up and fails
    // at the root. "*" ends the path and yields the content; without it the query succeeds with
    // empty output. "/C/tag,value" searches for a matching node. Malformed indexes, a bare
    // "/C/oid", a "*" before the end, an unknown tag and an empty path all fail.
    const struct {
        const char* path;
        const char* result;  // "-" when the query fails
    } kCases[] = {
        {"int|*", "02"},
        {"sequence|int|*", "01"},
        {"sequence|sequence|utf8|*", "b"},
        {"sequence|sequence[0]|utf8|*", "b"},
        {"sequence|sequence[1]|*", "-"},
        {"sequence|set|sequence|printable|*", "a"},
        {"sequence|..|int|*", "02"},
        {"..|*", "-"},
        // Breadth first: the OID beside "b" is one level higher than the one beside "a".
        {"/C/oid,2.5.4.3|..|utf8|*", "b"},
        {"/C/oid,2.5.4.3|..|printable|*", "-"},
        {"/C/printable,a|*", "a"},
        {"/C/printable,x|*", "-"},
        {"/C/oid|*", "-"},
        {"sequence|*|int", "-"},
        {"sequence[x]|*", "-"},
        {"sequence[]|*", "-"},
        {"sequence[0|*", "-"},
        {"missing|*", "-"},
        {"sequence|int", ""},
        {"", "-"},
    };
    for (const auto& c : kCases) {
        StringBuffer out;
        // A fresh buffer for each case keeps results from earlier queries out of the comparison.
        const std::string result = cert.QueryPath(c.path, out) ? out.GetString() : "-";
        EXPECT_EQ(result, c.result) << c.path;
    }

    // "$" moves the starting point of later queries until it is reset.
    StringBuffer out;
    // A path ending in "$" makes the set the starting node and outputs nothing. The next
    // "sequence|printable|*" is then resolved from the set and finds "a". After ResetCurrentNode
    // the same path starts at the root again, whose inner sequence has no printable child, so it
    // fails.
    ASSERT_TRUE(cert.QueryPath("sequence|set|$", out));
    EXPECT_TRUE(out.IsEmpty());
    ASSERT_TRUE(cert.QueryPath("sequence|printable|*", out));
    EXPECT_STREQ(out.GetString(), "a");
    cert.ResetCurrentNode();
    EXPECT_FALSE(cert.QueryPath("sequence|printable|*", out));
}

TEST(X509Certificate, NamesSerialAndKeyOfOpensslFixtures) {
    Logger log;
    // Made by tools/make-crypto-fixtures: a CA with UTF8String names, and a leaf it signed whose
    // subject name is a BMPString and whose serial needs a leading zero byte.
    QuorvelX509 ca;
    // On failure the log text is printed to show why loading stopped.
    ASSERT_TRUE(Load(ca, cryptotest::FixtureBytes("utf8-ca.der"), log)) << cryptotest::LogText(log);
    EXPECT_EQ(Get(ca, &QuorvelX509::GetSerialHex, log), "7B");
    EXPECT_EQ(Get(ca, &QuorvelX509::GetSubjectCN, log), "\xC3\x9Cr\xC3\xBCn G\xC3\xBCvenlik CA");
    EXPECT_EQ(Get(ca, &QuorvelX509::GetIssuerCN, log), "\xC3\x9Cr\xC3\xBCn G\xC3\xBCvenlik CA");
    // false selects the issuer name. The two CN checks above show this CA names itself as issuer.
    EXPECT_EQ(Part(ca, false, X509Oid::kOrganization, log), "Quorvel Test & Co <UTF8>");
    EXPECT_EQ(PublicKey(ca, log), cryptotest::FixtureBytes("rsa1024-pub.der"));

    QuorvelX509 leaf;
    // A separate logger keeps the CA's messages out of the log searches made for the leaf.
    Logger leafLog;
    ASSERT_TRUE(Load(leaf, cryptotest::FixtureBytes("bmp-leaf.der"), leafLog));
    // The version field [0] holds an INTEGER too; the serial is the TBSCertificate's own.
    EXPECT_EQ(Get(leaf, &QuorvelX509::GetSerialHex, leafLog), "009A0B0C0D0E0F1011");
    EXPECT_EQ(Get(leaf, &QuorvelX509::GetIssuerCN, leafLog),
              "\xC3\x9Cr\xC3\xBCn G\xC3\xBCvenlik CA");
    EXPECT_EQ(Get(leaf, &QuorvelX509::GetSubjectCN, leafLog),
              "Gr\xC3\xBC\xC3\x9F"
              "e \xCE\xA9 leaf");
    // Decoding the BMPString CN leaves a log entry containing "bmpStr"; the next test checks that
    // other string types leave none.
    EXPECT_NE(cryptotest::LogText(leafLog).find("bmpStr"), std::string::npos);
    // The leaf's subject organization lookup fails, and the failure is logged with the "(2)"
    // message checked next.
    EXPECT_EQ(Part(leaf, true, X509Oid::kOrganization, leafLog), "-");
    EXPECT_NE(cryptotest::LogText(leafLog).find("Cannot get certificate subject value (2)"),
              std::string::npos);
    EXPECT_EQ(PublicKey(leaf, leafLog), cryptotest::FixtureBytes("rsa2048-pub.der"));

    DataBuffer der;
    // GetDer must hand back exactly the bytes that were loaded.
    ASSERT_TRUE(leaf.GetDer(der));
    EXPECT_EQ(cryptotest::Bytes(der), cryptotest::FixtureBytes("bmp-leaf.der"));
}

TEST(X509Certificate, OnlyBmpStringsAreReadAsBmpStrings) {
    // Issuer CN a UniversalString, subject CN a VisibleString, no public key.
    QuorvelX509 cert;
    Logger log;
    ASSERT_TRUE(Load(cert,
                     Hex("3031302F020105300030133111300F06035504031C080000006100000062300030"
                         "0F310D300B06035504031A04616263643000"),
                     log));
    EXPECT_EQ(Get(cert, &QuorvelX509::GetSerialHex, log), "05");
    // Neither the UniversalString nor the VisibleString CN is accepted, so both getters fail and
    // the issuer failure is logged.
    EXPECT_EQ(Get(cert, &QuorvelX509::GetIssuerCN, log), "-");
    EXPECT_EQ(Get(cert, &QuorvelX509::GetSubjectCN, log), "-");
    EXPECT_EQ(PublicKey(cert, log), "-");
    const std::string text = cryptotest::LogText(log);
    EXPECT_NE(text.find("Cannot get certificate issuer value (2)"), std::string::npos);
    // No "bmpStr" entry shows that neither string was decoded as a BMPString.
    EXPECT_EQ(text.find("bmpStr"), std::string::npos);
}

TEST(X509Certificate, WhatCannotBeLoadedAnswersNothing) {
    const std::string leaf = cryptotest::FixtureBytes("bmp-leaf.der");
    // The inputs are empty, a single byte and the first 100 bytes of a valid certificate. Each
    // goes into a fresh object, which must stay unloaded and whose getters must all fail.
    for (const std::string& der : {std::string(), Hex("FF"), leaf.substr(0, 100)}) {
        QuorvelX509 cert;
        Logger log;
        EXPECT_FALSE(Load(cert, der, log));
        EXPECT_FALSE(cert.IsLoaded());
        EXPECT_EQ(Get(cert, &QuorvelX509::GetSerialHex, log), "-");
        EXPECT_EQ(Get(cert, &QuorvelX509::GetIssuerCN, log), "-");
    }
    // A failed load forgets the certificate loaded before.
    QuorvelX509 cert;
    Logger log;
    ASSERT_TRUE(Load(cert, leaf, log));
    // The failed second load must clear the certificate from the first, so the subject getter
    // finds nothing.
    EXPECT_FALSE(Load(cert, Hex("FF"), log));
    EXPECT_EQ(Get(cert, &QuorvelX509::GetSubjectCN, log), "-");
}

namespace {

struct OpensslView {
    std::string serial;
    // The CNs default to "-" so a name without a commonName compares equal to what Get returns
    // when it fails.
    std::string subjectCn = "-";
    std::string issuerCn = "-";
    std::string publicKeyInfo;  // SubjectPublicKeyInfo DER
};

// The first "commonName = ..." line of a multiline name block.
std::string FirstCommonName(const std::string& block) {
    // The multiline name format puts each attribute on its own indented line. This finds the first
    // commonName line, skips past "= " and takes the rest of that line. When there is none it
    // returns "-", matching Get's failure text.
    const size_t at = block.find("    commonName ");
    if (at == std::string::npos) {
        return "-";
    }
    const size_t value = block.find("= ", at) + 2;
    return block.substr(value, block.find('\n', value) - value);
}

bool ReadWithOpenssl(const std::string& path, OpensslView& view) {
    // Asks the openssl tool for the serial, subject, issuer and PEM public key. Names are printed
    // in multiline UTF-8 form with -esc_msb negated, so bytes above 127 are not escaped. The path
    // is single-quoted for the shell.
    const auto out = cryptotest::CommandOutput(
        "openssl x509 -in '" + path +
        "' -noout -serial -subject -issuer -nameopt multiline,utf8,-esc_msb -pubkey");
    if (!out) {
        return false;
    }
    const std::string& text = *out;
    const size_t serial = text.find("serial=");
    const size_t subject = text.find("subject=");
    const size_t issuer = text.find("issuer=");
    const size_t key = text.find("-----BEGIN PUBLIC KEY-----");
    // All four markers must be present; a missing one means the output is not what the slicing
    // below expects.
    if (serial == std::string::npos || subject == std::string::npos ||
        issuer == std::string::npos || key == std::string::npos) {
        return false;
    }
    // 7 is the length of "serial=". The value runs to the end of that line.
    view.serial = text.substr(serial + 7, text.find('\n', serial) - serial - 7);
    // Each name block is cut at the next marker, so subject runs up to "issuer=" and issuer up to
    // the key. This relies on openssl printing serial, subject, issuer and key in that order.
    view.subjectCn = FirstCommonName(text.substr(subject, issuer - subject));
    view.issuerCn = FirstCommonName(text.substr(issuer, key - issuer));
    // PemBody turns the PEM key block into SubjectPublicKeyInfo DER.
    view.publicKeyInfo = cryptotest::PemBody(text.substr(key));
    return true;
}

// The serial as OpenSSL prints it: without the sign byte DER puts before a high bit.
std::string WithoutSignByte(const std::string& hex) {
    // "009A0B" becomes "9A0B". A lone "00" is kept, because the size must exceed 2.
    return hex.size() > 2 && hex.compare(0, 2, "00") == 0 ? hex.substr(2) : hex;
}

// The BIT STRING encoding of `key` is the end of the SubjectPublicKeyInfo.
bool EndsWithBitStringOf(const std::string& info, const std::string& key) {
    // Builds the BIT STRING: tag 03, its length, a zero unused-bits byte, then the key. content
    // counts that extra byte. Below 128 the length is one byte; otherwise it is 81 plus one byte
    // or 82 plus two, so a 270-byte key gives content 271 and length 82 01 0F. The test thus
    // expects GetPublicKeyDer to return the bytes that follow the unused-bits byte.
    std::string length;
    const size_t content = key.size() + 1;
    if (content < 128) {
        length = std::string(1, static_cast<char>(content));
    } else if (content < 256) {
        length = Hex("81") + static_cast<char>(content);
    } else {
        length = Hex("82") + static_cast<char>(content >> 8) + static_cast<char>(content & 0xFF);
    }
    const std::string encoded = Hex("03") + length + std::string(1, '\0') + key;
    return info.size() >= encoded.size() &&
           info.compare(info.size() - encoded.size(), encoded.size(), encoded) == 0;
}

std::vector<std::string> CaStoreFiles() {
    std::vector<std::string> files;
    const std::string folder = "/etc/ssl/certs";
    // A missing directory leaves the list empty, which the test asserts against.
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pem") == 0) {
                files.push_back(folder + "/" + name);
            }
        }
        closedir(dir);
    }
    // readdir returns names in no set order. Sorting gives the same run order and failure traces
    // every time, and the ".pem" check needs more than four characters, so a file named just
    // ".pem" is skipped.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

TEST(X509Certificate, EveryCaStoreCertificateReadsAsOpensslReadsIt) {
    ASSERT_TRUE(cryptotest::HaveOpenssl()) << "the openssl tool is a test dependency";
    const std::vector<std::string> files = CaStoreFiles();
    ASSERT_FALSE(files.empty()) << "no CA store in /etc/ssl/certs (package ca-certificates)";
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const std::string der = cryptotest::PemBody(testsupport::ReadFileBytes(path));
        OpensslView expected;
        // ASSERT inside the loop stops the whole test at the first certificate that openssl or the
        // loader cannot read, while EXPECT failures let the loop go on to the next file.
        ASSERT_TRUE(ReadWithOpenssl(path, expected));

        Logger log;
        ExtPtrArray items;
        // The array owns the decoded nodes and frees them with itself. The generic DER decode is
        // checked on its own, apart from the certificate loader.
        items.SetOwnsItems(true);
        EXPECT_TRUE(Asn1::DecodeDer(reinterpret_cast<const unsigned char*>(der.data()),
                                    static_cast<uint32_t>(der.size()), log, false, items));
        QuorvelX509 cert;
        ASSERT_TRUE(Load(cert, der, log)) << cryptotest::LogText(log);
        // The DER sign byte is removed before comparing with OpenSSL's serial.
        EXPECT_EQ(WithoutSignByte(Get(cert, &QuorvelX509::GetSerialHex, log)), expected.serial);
        EXPECT_EQ(Get(cert, &QuorvelX509::GetSubjectCN, log), expected.subjectCn);
        EXPECT_EQ(Get(cert, &QuorvelX509::GetIssuerCN, log), expected.issuerCn);
        const std::string key = PublicKey(cert, log);
        // The key must exist and be the tail of the SubjectPublicKeyInfo that openssl printed.
        EXPECT_TRUE(key != "-" && EndsWithBitStringOf(expected.publicKeyInfo, key));
    }
}
