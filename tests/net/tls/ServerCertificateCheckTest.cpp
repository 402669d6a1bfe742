// The check every TLS client runs on the server's certificates: off, it is no check at all (no
// hook, no log line, whatever was sent); on, the hook hands the chain, the host and the
// settings through to the verifier, and a failure names its reason and the certificate.

#include <gtest/gtest.h>

#include <string>

#include "core/DataBuffer.h"
#include "core/Logger.h"
#include "core/StringBuffer.h"
#include "net/tls/ServerCertificateCheck.h"
#include "net/tls/TlsCertificates.h"
#include "tests/support/TestSupport.h"

namespace {

// Renders a logger's text so that two logs can be compared as strings.
std::string LogText(Logger& log) {
    StringBuffer text;
    log.GetAsText(text);
    return text.GetString();
}

DataBuffer BufferOf(const std::string& bytes) {
    DataBuffer buffer;
    buffer.Append(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return buffer;
}

}  // namespace

// With checking off the hook is empty, the missing trust store does no harm, and
// VerifyServerCertificate accepts both garbage and an empty chain; the log must read exactly like
// a fresh Logger's.
TEST(ServerCertificateCheck, OffChecksNothingAndLogsNothing) {
    const CertificateVerification off{.enabled = false, .trustStore = "/no/such/store"};
    EXPECT_FALSE(ServerCertificateCheckFor(off, "www.test.example"));

    Logger log;
    EXPECT_TRUE(VerifyServerCertificate({BufferOf("not a certificate")}, "host", off, log));
    EXPECT_TRUE(VerifyServerCertificate({}, "host", off, log));
    Logger untouched;
    EXPECT_EQ(LogText(log), LogText(untouched));
}

TEST(ServerCertificateCheck, OnTheHookVerifiesChainAndHost) {
    testsupport::TempFolder folder;
    const int status = testsupport::RunShellCommand(
        "cd '" + folder.Path() +
        "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 30"
        " -subj /CN=www.test.example -addext subjectAltName=DNS:www.test.example"
        " -keyout key.pem -out cert.pem >/dev/null 2>&1"
        " && openssl x509 -in cert.pem -outform der -out cert.der");
    // Without a working openssl command the test is skipped, not failed.
    if (status != 0) {
        GTEST_SKIP() << "no openssl tool";
    }
    TlsCertificates sent;
    sent.ders.push_back(BufferOf(testsupport::ReadFileBytes(folder / "cert.der")));
    const CertificateVerification on{.enabled = true, .trustStore = folder / "cert.pem"};

    Logger good;
    // The hook is called at once with the sent chain; the matching host passes, and the log is
    // printed only on failure.
    EXPECT_TRUE(ServerCertificateCheckFor(on, "www.test.example")(sent, good)) << LogText(good);

    Logger wrongHost;
    // The same chain checked for another host fails, and the log must give the reason, the
    // certificate's subject and the closing line.
    EXPECT_FALSE(ServerCertificateCheckFor(on, "other.test.example")(sent, wrongHost));
    const std::string text = LogText(wrongHost);
    EXPECT_NE(text.find("Host name does not match the certificate"), std::string::npos) << text;
    EXPECT_NE(text.find("CN=www.test.example"), std::string::npos) << text;
    EXPECT_NE(text.find("Server certificate not verified."), std::string::npos) << text;

    Logger noStore;
    const CertificateVerification missing{.enabled = true, .trustStore = folder / "missing"};
    EXPECT_FALSE(VerifyServerCertificate(sent.ders, "www.test.example", missing, noStore));
    EXPECT_NE(LogText(noStore).find("Trust store not found"), std::string::npos);
}
