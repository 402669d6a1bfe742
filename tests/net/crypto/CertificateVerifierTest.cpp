// Verification of a server's certificate chain. The matrix of certificates is made by the
// OpenSSL tool (tests/support/make-certificate-matrix.sh); for every case our verdict must
// equal `openssl verify -x509_strict` with the same anchors, the same certificates sent, the
// same host and the same stance on SHA-1, and the expected one. The smaller pieces (times, host
// names, extensions) have tables of their own for the edges the matrix cannot reach.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "core/Logger.h"
#include "net/crypto/CertificateExtensions.h"
#include "net/crypto/CertificateTime.h"
#include "net/crypto/CertificateVerifier.h"
#include "net/crypto/DerCursor.h"
#include "net/crypto/HostNameMatch.h"
#include "net/crypto/ParsedCertificate.h"
#include "net/crypto/TrustStore.h"
#include "tests/net/crypto/CryptoTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

const unsigned char* Data(const std::string& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

// Reads only the first DER element of der. A failed read is recorded by EXPECT_TRUE, and the
// default-constructed element is returned.
DerElement ElementOf(const std::string& der) {
    DerCursor cursor(Data(der), static_cast<uint32_t>(der.size()));
    DerElement element;
    EXPECT_TRUE(cursor.Next(element));
    return element;
}

// Returns the Unix seconds the parser wrote; ok carries its verdict, and callers read the seconds
// only when ok is true.
int64_t TimeOf(const std::string& der, bool& ok) {
    int64_t seconds = 0;
    ok = ParseCertificateTime(ElementOf(der), seconds);
    return seconds;
}

// Writes the length as a single byte, the DER short form, so it only holds for texts shorter than
// 128 bytes.
std::string Tagged(unsigned char tag, const std::string& text) {
    return std::string(1, static_cast<char>(tag)) + static_cast<char>(text.size()) + text;
}

}  // namespace

TEST(CertificateTime, ReadsBothFormsAndRefusesLooseOnes) {
    struct Case {
        std::string der;
        bool ok;
        int64_t seconds;
    };
    // Tag 23 is UTCTime and 24 GeneralizedTime. Two-digit UTCTime years 50 to 99 mean 19xx and 00
    // to 49 mean 20xx, which the 1950 and 2049 rows pin down. Only the full form with seconds and
    // a final Z is accepted; other forms must be refused.
    const Case cases[] = {
        {Tagged(23, "700101000000Z"), true, 0},
        {Tagged(23, "491231235959Z"), true, 2524607999},  // 2049: the last UTCTime year
        {Tagged(23, "500101000000Z"), true, -631152000},  // 1950
        {Tagged(24, "20550101000000Z"), true, 2682374400},
        {Tagged(24, "20240229120000Z"), true, 1709208000},  // a leap day
        {Tagged(24, "20230229120000Z"), false, 0},          // not one
        {Tagged(23, "7001010000Z"), false, 0},              // no seconds
        {Tagged(23, "700101000000+0100"), false, 0},        // an offset
        {Tagged(24, "20550101000000.5Z"), false, 0},        // a fraction
        {Tagged(23, "701301000000Z"), false, 0},            // month 13
        {Tagged(23, "70010100006AZ"), false, 0},
        {Tagged(4, "700101000000Z"), false, 0},  // not a time type
    };
    for (const Case& c : cases) {
        // Drops the tag and length bytes so the trace shows the time text itself.
        SCOPED_TRACE(c.der.substr(2));
        bool ok = false;
        const int64_t seconds = TimeOf(c.der, ok);
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(seconds, c.seconds);
        }
    }
}

TEST(HostNameMatch, DnsNamesAndWildcards) {
    struct Case {
        const char* pattern;
        const char* host;
        bool matches;
    };
    // Names compare without regard to case, and a final dot on the host is ignored. A wildcard
    // must be the whole leftmost label and stands for exactly one non-empty label. It may not sit
    // directly on a one-label suffix. An empty pattern matches nothing.
    const Case cases[] = {
        {"www.example.com", "www.example.com", true},
        {"WWW.Example.COM", "www.example.com.", true},
        {"www.example.com", "example.com", false},
        {"*.example.com", "a.example.com", true},
        {"*.example.com", "a.b.example.com", false},  // one label only
        {"*.example.com", "example.com", false},
        {"*.example.com", ".example.com", false},  // the label may not be empty
        {"*.com", "example.com", false},           // too broad
        {"a*.example.com", "ab.example.com", false},
        {"www.*.com", "www.example.com", false},
        {"*.*.example.com", "a.b.example.com", false},
        {"", "example.com", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DnsNameMatches(c.pattern, c.host), c.matches) << c.pattern << " / " << c.host;
    }
}

TEST(HostNameMatch, IpAddressLiterals) {
    struct Case {
        const char* text;
        const char* hex;  // nullptr: not an address
    };
    // hex is the expected raw address, 4 bytes for IPv4 and 16 for IPv6. Brackets around IPv6 are
    // accepted, and a dotted IPv4 tail fills the last 4 of the 16 bytes. Refused: an octet above
    // 255, a leading zero, a trailing dot, nine groups, two double colons, a group of five digits,
    // and host names.
    const Case cases[] = {
        {"127.0.0.1", "7F000001"},
        {"255.255.255.255", "FFFFFFFF"},
        {"::1", "00000000000000000000000000000001"},
        {"[::1]", "00000000000000000000000000000001"},
        {"2001:db8::8:800:200c:417a", "20010DB8000000000008080020 0C417A"},
        {"::ffff:10.0.0.1", "00000000000000000000FFFF0A000001"},
        {"256.0.0.1", nullptr},
        {"1.2.3", nullptr},
        {"01.2.3.4", nullptr},
        {"1.2.3.4.", nullptr},
        {"1:2:3:4:5:6:7:8:9", nullptr},
        {"1::2::3", nullptr},
        {"12345::", nullptr},
        {"www.example.com", nullptr},
    };
    for (const Case& c : cases) {
        std::string bytes;
        const bool ok = ParseIpAddressLiteral(c.text, bytes);
        EXPECT_EQ(ok, c.hex != nullptr) << c.text;
        // Compared as hex text so that a mismatch prints readably.
        if (ok && c.hex != nullptr) {
            EXPECT_EQ(cryptotest::ToHex(bytes), cryptotest::ToHex(cryptotest::Hex(c.hex)))
                << c.text;
        }
    }
}

TEST(CertificateExtensions, RefusesMalformedAndDuplicateExtensions) {
    // Extension SEQUENCEs written out by hand: each row one fault, or none.
    struct Case {
        const char* name;
        const char* hex;
        const char* error;  // nullptr: parses
    };
    const Case cases[] = {
        {"basic constraints CA", "3011 300F 0603551D13 0101FF 0405 30030101FF", nullptr},
        {"path length", "3014 3012 0603551D13 0101FF 0408 30060101FF020102", nullptr},
        {"negative path length", "3014 3012 0603551D13 0101FF 0408 30060101FF0201FE",
         "Invalid basic constraints"},
        {"bytes after the value", "3013 3011 0603551D13 0101FF 0407 30030101FF0500",
         "Invalid basic constraints"},
        {"duplicate", "3016 3009 0603551D13 0402 3000 3009 0603551D13 0402 3000",
         "Duplicate certificate extension"},
        {"empty SAN", "300B 3009 0603551D11 0402 3000", "Invalid subject alternative name"},
        {"IP of 5 bytes", "3012 3010 0603551D11 0409 3007 87050102030405",
         "Invalid subject alternative name"},
        {"value not an OCTET STRING", "300B 3009 0603551D13 0202 3000",
         "Invalid certificate extensions"},
        {"length past the end", "3010 300E 0603551D13 0409 3000", "Invalid certificate extensions"},
        {"key usage of 3 bytes", "300F 300D 0603551D0F 0406 0304000102 03", "Invalid key usage"},
    };
    // Each row holds one extension SEQUENCE. A refused row must both fail to parse and log the
    // expected text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string der = cryptotest::Hex(c.hex);
        CertificateExtensions out;
        // A fresh Logger for every row, so the search for a row's error text cannot hit a message
        // logged by an earlier row.
        Logger log;
        const bool ok =
            ParseCertificateExtensions(Data(der), static_cast<uint32_t>(der.size()), out, log);
        EXPECT_EQ(ok, c.error == nullptr) << cryptotest::LogText(log);
        if (c.error != nullptr) {
            EXPECT_NE(cryptotest::LogText(log).find(c.error), std::string::npos)
                << cryptotest::LogText(log);
        }
    }
}

TEST(CertificateExtensions, ReadsWhatAServerCheckNeeds) {
    // basicConstraints CA path 1; keyUsage keyCertSign (bit 5); EKU serverAuth; SAN with a DNS
    // name, an IP and an e-mail name (ignored); a critical unknown extension 1.2.3.4.
    const std::string der = cryptotest::Hex(
        "3063"
        "3012 0603551D13 0101FF 0408 30060101FF020101"
        "300E 0603551D0F 0101FF 0404 03020204"
        "3013 0603551D25 040C 300A 06082B06010505070301"
        "301C 0603551D11 0415 3013 8205612E636F6D 87047F000001 8104612E6263"
        "300A 06032A0304 0101FF 0400");
    CertificateExtensions out;
    Logger log;
    // On failure the log is printed, since it holds the parser's reason.
    ASSERT_TRUE(ParseCertificateExtensions(Data(der), static_cast<uint32_t>(der.size()), out, log))
        << cryptotest::LogText(log);
    EXPECT_TRUE(out.isCa);
    EXPECT_TRUE(out.hasPathLength);
    EXPECT_EQ(out.pathLength, 1u);
    EXPECT_EQ(out.keyUsage, KeyUsage::kKeyCertSign);
    EXPECT_TRUE(out.allowsServerAuth);
    // The e-mail name leaves no entry here, and only the DNS name is kept.
    EXPECT_EQ(out.dnsNames, std::vector<std::string>{"a.com"});
    // IP names are kept as raw address bytes, not as dotted text.
    EXPECT_EQ(out.ipAddresses, std::vector<std::string>{cryptotest::Hex("7F000001")});
    // An unknown critical extension does not make parsing fail. Its dotted identifier is kept in
    // unknownCritical for the verifier to act on.
    EXPECT_EQ(out.unknownCritical, "1.2.3.4");
}

namespace {

// Certificate names are files made by the script, given without ".pem". reason is searched for in
// our log only when it is not null.
struct MatrixCase {
    const char* name;
    const char* leaf;
    std::vector<const char*> sent;     // after the leaf, in this order
    std::vector<const char*> anchors;  // the trust store
    const char* host;
    bool allowSha1;
    bool expectValid;
    const char* reason;  // our log text when refused
};

// Fixture for the tests that need the generated matrix. SetUpTestSuite runs once before the first
// of them and TearDownTestSuite once after the last, which is why folder_ and made_ are static.
// Without the openssl tool folder_ stays null, and each test skips before using it.
class CertificateMatrix : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!cryptotest::HaveOpenssl()) {
            return;
        }
        folder_ = new testsupport::TempFolder();
        // QV_SOURCE_ROOT is joined to the neighbouring literals at compile time, so it must expand
        // to a string literal. stderr is merged into the captured output, and success is judged
        // only by the word "made" in it.
        const auto out = cryptotest::CommandOutput(
            std::string("sh '") + QV_SOURCE_ROOT "/tests/support/make-certificate-matrix.sh' '" +
            folder_->Path() + "' 2>&1");
        made_ = out && out->find("made") != std::string::npos;
    }
    static void TearDownTestSuite() {
        // When setup returned early folder_ is null, and deleting it does nothing.
        delete folder_;
        folder_ = nullptr;
    }

    // Builds paths with TempFolder's / operator; every matrix certificate is stored as name.pem.
    static std::string File(const std::string& name) { return *folder_ / (name + ".pem"); }
    static std::string Der(const std::string& name) {
        return cryptotest::PemBody(testsupport::ReadFileBytes(File(name)));
    }
    // Joins the named PEM files into one bundle called target in the matrix folder and returns its
    // path. Each case writes its own target, so cases do not share bundles.
    static std::string Concatenate(const std::string& target,
                                   const std::vector<const char*>& names) {
        std::string text;
        for (const char* name : names) {
            text += testsupport::ReadFileBytes(File(name));
        }
        const std::string path = *folder_ / target;
        testsupport::WriteFileBytes(path, text);
        return path;
    }

    static bool OpensslVerdict(const MatrixCase& c) {
        std::string command = "openssl verify -x509_strict -purpose sslserver -auth_level ";
        // Auth level 0 when SHA-1 is allowed and 1 otherwise, matching the allowSha1 option handed
        // to our verifier.
        command += c.allowSha1 ? "0" : "1";
        command += " -CAfile '" + Concatenate(std::string(c.name) + ".anchors", c.anchors) + "'";
        // With nothing sent, no -untrusted file is passed, so openssl has only the anchors to
        // build the chain from.
        if (!c.sent.empty()) {
            command += " -untrusted '" + Concatenate(std::string(c.name) + ".sent", c.sent) + "'";
        }
        std::string address;
        // A host that parses as an IP literal is checked with -verify_ip, any other with
        // -verify_hostname.
        command += ParseIpAddressLiteral(c.host, address) ? " -verify_ip " : " -verify_hostname ";
        command += std::string(c.host) + " '" + File(c.leaf) + "' 2>&1";
        const auto out = cryptotest::CommandOutput(command);
        // openssl verify prints the file name followed by ": OK" on success. Any other output
        // counts as a refusal, including a command that failed to run.
        return out && out->find(": OK") != std::string::npos;
    }

    // Rebuilds the same case for our verifier: the trust store from the anchors bundle
    // OpensslVerdict wrote, and the chain as DER, leaf first and then the sent certificates in the
    // case's order.
    static bool OurVerdict(const MatrixCase& c, std::string& log) {
        TrustStore store;
        Logger storeLog;
        EXPECT_TRUE(store.Load(*folder_ / (std::string(c.name) + ".anchors"), storeLog));
        std::vector<DataBuffer> chain(1 + c.sent.size());
        const std::string leaf = Der(c.leaf);
        chain[0].Append(leaf.data(), static_cast<uint32_t>(leaf.size()));
        for (size_t i = 0; i < c.sent.size(); ++i) {
            const std::string der = Der(c.sent[i]);
            chain[i + 1].Append(der.data(), static_cast<uint32_t>(der.size()));
        }
        CertificateCheckOptions options;
        options.host = c.host;
        // Checked at the current time, as openssl verify checks, so the expired, future and 2055
        // leaves depend on the dates the script gave them relative to now.
        options.now = static_cast<int64_t>(std::time(nullptr));
        options.allowSha1 = c.allowSha1;
        Logger verifyLog;
        const bool ok = VerifyServerCertificates(chain, store, options, verifyLog);
        // The log text is handed back so the caller can search it for the expected reason and
        // print it on failure.
        log = cryptotest::LogText(verifyLog);
        return ok;
    }

    static testsupport::TempFolder* folder_;
    static bool made_;
};

testsupport::TempFolder* CertificateMatrix::folder_ = nullptr;
bool CertificateMatrix::made_ = false;

}  // namespace

TEST_F(CertificateMatrix, OurVerdictEqualsOpenssl) {
    if (!cryptotest::HaveOpenssl()) {
        GTEST_SKIP() << "no openssl tool";
    }
    // Stops here if the script did not report success, rather than comparing verdicts over missing
    // files.
    ASSERT_TRUE(made_);
    const char* www = "www.test.example";
    const MatrixCase cases[] = {
        {"valid", "leaf", {"int"}, {"root"}, www, false, true, nullptr},
        {"valid-bare-name", "leaf", {"int"}, {"root"}, "test.example", false, true, nullptr},
        {"intermediate-not-sent",
         "leaf",
         {},
         {"root"},
         www,
         false,
         false,
         "Issuer certificate not found"},
        {"intermediate-in-store", "leaf", {}, {"root", "int"}, www, false, true, nullptr},
        {"chain-sent-out-of-order",
         "leaf",
         {"other-root", "int", "root"},
         {"root"},
         www,
         false,
         true,
         nullptr},
        {"expired",
         "leaf-expired",
         {"int"},
         {"root"},
         www,
         false,
         false,
         "Certificate has expired"},
        {"not-yet-valid",
         "leaf-future",
         {"int"},
         {"root"},
         www,
         false,
         false,
         "Certificate is not yet valid"},
        {"ends-2055", "leaf-late-end", {"int"}, {"root"}, www, false, true, nullptr},
        {"wrong-host",
         "leaf",
         {"int"},
         {"root"},
         "other.test.example",
         false,
         false,
         "Host name does not match the certificate"},
        {"wildcard",
         "leaf-wildcard",
         {"int"},
         {"root"},
         "a.wild.test.example",
         false,
         true,
         nullptr},
        {"wildcard-two-labels",
         "leaf-wildcard",
         {"int"},
         {"root"},
         "a.b.wild.test.example",
         false,
         false,
         "Host name does not match the certificate"},
        {"wildcard-bare",
         "leaf-wildcard",
         {"int"},
         {"root"},
         "wild.test.example",
         false,
         false,
         "Host name does not match the certificate"},
        {"ip-v4", "leaf-ip", {"int"}, {"root"}, "127.0.0.1", false, true, nullptr},
        {"ip-v6", "leaf-ip", {"int"}, {"root"}, "::1", false, true, nullptr},
        {"ip-other",
         "leaf-ip",
         {"int"},
         {"root"},
         "127.0.0.2",
         false,
         false,
         "Host name does not match the certificate"},
        {"common-name-only",
         "leaf-cn-only",
         {"int"},
         {"root"},
         "cn.test.example",
         false,
         true,
         nullptr},
        {"common-name-beside-dns-san",
         "leaf-cn-and-other-san",
         {"int"},
         {"root"},
         www,
         false,
         false,
         "Host name does not match the certificate"},
        {"client-auth-only",
         "leaf-client-only",
         {"int"},
         {"root"},
         www,
         false,
         false,
         "Certificate is not allowed for server authentication"},
        {"ca-flag-missing",
         "leaf-under-no-ca",
         {"int-no-ca"},
         {"root"},
         www,
         false,
         false,
         "Issuer is not a CA"},
        {"no-certificate-signing",
         "leaf-under-no-certsign",
         {"int-no-certsign"},
         {"root"},
         www,
         false,
         false,
         "Issuer key usage does not allow signing certificates"},
        {"path-length-exceeded",
         "leaf-under-pathlen",
         {"int2-under-pathlen0", "int-pathlen0"},
         {"root"},
         www,
         false,
         false,
         "Path length constraint exceeded"},
        {"signed-by-a-leaf",
         "leaf-by-leaf",
         {"leaf", "int"},
         {"root"},
         www,
         false,
         false,
         "Issuer is not a CA"},
        {"wrong-issuer-key",
         "leaf-imposter",
         {"int"},
         {"root"},
         www,
         false,
         false,
         "Certificate signature does not verify"},
        {"unknown-root",
         "leaf-unknown-root",
         {"other-root"},
         {"root"},
         www,
         false,
         false,
         "Certificate chain ends in an untrusted root"},
        {"self-signed-leaf",
         "leaf-self-signed",
         {},
         {"root"},
         www,
         false,
         false,
         "Self-signed certificate is not trusted"},
        {"self-signed-leaf-trusted",
         "leaf-self-signed",
         {},
         {"leaf-self-signed"},
         www,
         false,
         true,
         nullptr},
        {"sha1", "leaf-sha1", {"int"}, {"root"}, www, false, false, "SHA-1 signature not allowed"},
        {"sha1-allowed", "leaf-sha1", {"int"}, {"root"}, www, true, true, nullptr},
        {"rsa-pss", "leaf-pss", {"int-pss"}, {"root"}, www, false, true, nullptr},
        {"ecdsa", "ec-leaf", {"ec-int"}, {"ec-root"}, www, false, true, nullptr},
        {"ecdsa-wrong-root",
         "ec-leaf",
         {"ec-int"},
         {"root"},
         www,
         false,
         false,
         "Issuer certificate not found"},
    };
    // A summary table on standard output, one row per case, for reading the run by eye.
    std::cout << "case | expected | openssl | ours | our reason\n";
    for (const MatrixCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool theirs = OpensslVerdict(c);  // writes the case's files of anchors and sent
        std::string log;
        const bool ours = OurVerdict(c, log);
        // Ours must agree with openssl and with the table, so a case where openssl itself departs
        // from the expectation also fails.
        EXPECT_EQ(ours, theirs) << log;
        EXPECT_EQ(ours, c.expectValid) << log;
        if (c.reason != nullptr) {
            EXPECT_NE(log.find(c.reason), std::string::npos) << log;
        }
        std::cout << c.name << " | " << (c.expectValid ? "ok" : "refused") << " | "
                  << (theirs ? "ok" : "refused") << " | " << (ours ? "ok" : "refused") << " | "
                  << (c.reason ? c.reason : "") << "\n";
    }
}

// A folder is read file by file whatever the extension. A file with no certificate and a block
// whose base64 cannot be read are passed over without failing the load, and a link to a file
// already read adds nothing.
TEST_F(CertificateMatrix, TrustStoreReadsAFolderAndPassesOverOtherFiles) {
    if (!cryptotest::HaveOpenssl()) {
        GTEST_SKIP() << "no openssl tool";
    }
    ASSERT_TRUE(made_);
    testsupport::TempFolder store;
    testsupport::WriteFileBytes(store / "root.pem", testsupport::ReadFileBytes(File("root")));
    testsupport::WriteFileBytes(store / "both.crt", testsupport::ReadFileBytes(File("ec-root")) +
                                                        testsupport::ReadFileBytes(File("int")));
    testsupport::WriteFileBytes(store / "README", "not a certificate\n");
    testsupport::WriteFileBytes(store / "broken.pem",
                                "-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n");
    // A link named in OpenSSL's hashed-directory style, pointing at root.pem.
    ASSERT_EQ(testsupport::RunShellCommand("ln -s root.pem '" + store / "1a2b3c4d.0" + "'"), 0);
    TrustStore trust;
    Logger log;
    ASSERT_TRUE(trust.Load(store.Path(), log)) << cryptotest::LogText(log);
    EXPECT_EQ(trust.Count(), 3u);  // root once, though linked; ec-root; int

    // Loading a single path with no certificate, or a path that does not exist, must fail with its
    // own message. log keeps earlier messages, so each search only needs its text somewhere in it.
    TrustStore empty;
    EXPECT_FALSE(empty.Load(store / "README", log));
    EXPECT_NE(cryptotest::LogText(log).find("No certificates in trust store"), std::string::npos);
    EXPECT_FALSE(empty.Load(store / "missing", log));
    EXPECT_NE(cryptotest::LogText(log).find("Trust store not found"), std::string::npos);
}

// Every connection takes the process's one copy of a store, until the file is changed.
TEST_F(CertificateMatrix, SharedStoreIsReadOnceAndAgainWhenTheFileChanges) {
    if (!cryptotest::HaveOpenssl()) {
        GTEST_SKIP() << "no openssl tool";
    }
    ASSERT_TRUE(made_);
    testsupport::TempFolder folder;
    const std::string path = folder / "anchors.pem";
    testsupport::WriteFileBytes(path, testsupport::ReadFileBytes(File("root")));
    Logger log;
    // LoadShared keeps one store per path and must hand back the same pointer while the file is
    // unchanged.
    const auto first = TrustStore::LoadShared(path, log);
    ASSERT_NE(first, nullptr) << cryptotest::LogText(log);
    EXPECT_EQ(TrustStore::LoadShared(path, log), first);

    testsupport::WriteFileBytes(path, testsupport::ReadFileBytes(File("root")) +
                                          testsupport::ReadFileBytes(File("ec-root")));
    // The same second may hold both writes on a coarse clock: move the time on explicitly.
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
    // With the newer modification time, LoadShared must read the file again into a new store. The
    // pointer returned earlier still holds the old one with its single root.
    const auto second = TrustStore::LoadShared(path, log);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->Count(), 2u);
    EXPECT_EQ(first->Count(), 1u) << "a store in use stays as it was";

    // A missing file gives a null pointer and logs the same message as TrustStore::Load.
    EXPECT_EQ(TrustStore::LoadShared(folder / "missing", log), nullptr);
    EXPECT_NE(cryptotest::LogText(log).find("Trust store not found"), std::string::npos);
}

// Real roots are older and odder than the matrix (version 1, T61String names, P-521 keys, ...):
// every one of the system bundle must be read, or verification would refuse servers for no fault
// of theirs.
TEST(TrustStore, ReadsEveryCertificateOfTheSystemBundle) {
    // Skipped when this file is absent or empty.
    const std::string bundle = "/etc/ssl/certs/ca-certificates.crt";
    const std::string text = testsupport::ReadFileBytes(bundle);
    if (text.empty()) {
        GTEST_SKIP() << "no system certificate bundle (package ca-certificates)";
    }
    size_t blocks = 0;
    // Counts PEM blocks by their BEGIN lines. Searching again from at + 1 moves past the marker
    // just found.
    for (size_t at = text.find("-----BEGIN CERTIFICATE-----"); at != std::string::npos;
         at = text.find("-----BEGIN CERTIFICATE-----", at + 1)) {
        ++blocks;
    }
    TrustStore store;
    Logger log;
    ASSERT_TRUE(store.Load(bundle, log)) << cryptotest::LogText(log);
    // Every block must become one certificate of the store, so a root the parser cannot read
    // lowers Count and fails here.
    EXPECT_EQ(store.Count(), blocks);
}
