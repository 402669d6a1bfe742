// kFeedDoc against nginx serving the certificate chains of the verification matrix over TLS 1.0.
// With KFEEDDOC_VERIFY_CERTIFICATE on, only the good chain downloads, and every refusal leaves
// its reason and the certificate in the diagnostic dump; with it off, every chain downloads as
// it always has.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/EndToEndSupport.h"
#include "tests/support/NginxServer.h"
#include "tests/support/TestSupport.h"

using e2e::FeedRun;
using testsupport::NginxServer;

namespace {

// The certificate matrix, made once for the whole program.
const std::string& Matrix() {
    // The folder is made once, on first use, and is never deleted, so every test in the program
    // can use it; a failing script is reported as a test failure, but the path is still returned.
    static testsupport::TempFolder* folder = [] {
        auto* made = new testsupport::TempFolder();
        const int status = testsupport::RunShellCommand(
            std::string("sh '") + QV_SOURCE_ROOT "/tests/support/make-certificate-matrix.sh' '" +
            made->Path() + "' >/dev/null 2>&1");
        EXPECT_EQ(status, 0) << "cannot make the certificates (needs the openssl tool)";
        return made;
    }();
    return folder->Path();
}

std::string MatrixFile(const std::string& name) {
    // Each certificate of the matrix is one PEM file: "leaf-ip" is read from Matrix() +
    // "/leaf-ip.pem".
    return Matrix() + "/" + name + ".pem";
}

// The chain nginx sends: these certificates in this order, in one PEM file.
std::string ChainFile(const std::string& name, const std::vector<std::string>& certificates) {
    // Joins the PEM files in the given order, leaf first, which is the order nginx sends them; the
    // good chain writes leaf-ip then int into "good chain.chain.pem".
    std::string text;
    for (const std::string& certificate : certificates) {
        text += testsupport::ReadFileBytes(MatrixFile(certificate));
    }
    const std::string path = Matrix() + "/" + name + ".chain.pem";
    testsupport::WriteFileBytes(path, text);
    return path;
}

// What the diagnostic dumps of a run's data folder say.
std::string DumpText(const FeedRun& run) {
    std::string text;
    // Collects only the .txt dumps found anywhere below the data folder. Their order depends on
    // the directory walk, so the tests search the text with find instead of comparing it whole.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(run.DataFolder())) {
        const std::string name = entry.path().filename().string();
        if (name.find("_Diagnostic") != std::string::npos && entry.path().extension() == ".txt") {
            text += testsupport::ReadFileBytes(entry.path().string());
        }
    }
    return text;
}

struct ChainCase {
    const char* name;
    std::vector<std::string> sent;  // the leaf first
    // The text that must appear in the dump when the chain is refused.
    const char* reason;             // nullptr: verifies
};

// Only the first case is expected to verify; each of the others is expected to be refused, and the
// reason given for it must appear in the dump.
const ChainCase kChains[] = {
    {"good chain", {"leaf-ip", "int"}, nullptr},
    {"intermediate not sent", {"leaf-ip"}, "Issuer certificate not found"},
    {"expired", {"leaf-expired", "int"}, "Certificate has expired"},
    {"other host", {"leaf", "int"}, "Host name does not match the certificate"},
    {"self-signed", {"leaf-self-signed"}, "Self-signed certificate is not trusted"},
    {"unknown root",
     {"leaf-unknown-root", "other-root"},
     "Certificate chain ends in an untrusted root"},
};

}  // namespace

TEST(CertificateVerificationEndToEnd, OnRefusesBadChainsOffTakesThemAll) {
    const std::string feed =
        testsupport::ReadFileBytes(std::string(QV_TEST_FIXTURES) + "/export-feed.xml");
    for (const ChainCase& c : kChains) {
        SCOPED_TRACE(c.name);
        // Every case is served with the same key file, leaf.key, and only the chain file changes.
        NginxServer server({.charset = "utf-8",
                            .tls = true,
                            .certificateChain = ChainFile(c.name, c.sent),
                            .certificateKey = Matrix() + "/leaf.key"});
        server.AddFile("feed.xml", feed);
        const std::string url = server.Url("/feed.xml");

        FeedRun verified;
        // Turns verification on, with the matrix root as the trust store, and diagnostics on so
        // that a refusal leaves a dump to inspect.
        const auto on = verified.Run({url}, 40,
                                     {{"KFEEDDOC_VERIFY_CERTIFICATE", "1"},
                                      {"KFEEDDOC_TRUST_STORE", MatrixFile("root")},
                                      {"KFEEDDOC_DIAGNOSTICS", "1"}});
        const std::string dump = DumpText(verified);
        if (c.reason == nullptr) {
            EXPECT_EQ(on.exitValue, 0) << on.output << dump;
            EXPECT_EQ(verified.LastLogLine().val2, e2e::kSuccess);
        } else {
            // A refusal must give exit value 255, the download-failed log line and no export, and
            // the dump must hold the reason, the general notice and a certificate subject ("CN=").
            EXPECT_EQ(on.exitValue, 255) << on.output;
            EXPECT_EQ(verified.LastLogLine().val2, e2e::kDownloadFailed);
            EXPECT_FALSE(verified.ExportBytes().has_value());
            EXPECT_NE(dump.find(c.reason), std::string::npos) << dump;
            EXPECT_NE(dump.find("Server certificate not verified."), std::string::npos);
            EXPECT_NE(dump.find("CN="), std::string::npos) << "the certificate is named";
        }

        FeedRun unverified;
        // The same server with verification off: every chain, good or bad, must download.
        const auto off = unverified.Run({url}, 40, {{"KFEEDDOC_VERIFY_CERTIFICATE", "0"}});
        EXPECT_EQ(off.exitValue, 0) << off.output;
        EXPECT_EQ(unverified.LastLogLine().val2, e2e::kSuccess);
        if (c.reason == nullptr) {
            // For the good chain, the exports with and without verification must be byte for byte
            // the same.
            EXPECT_EQ(unverified.ExportBytes(), verified.ExportBytes());
        }
    }
}

TEST(CertificateVerificationEndToEnd, AMissingTrustStoreFailsTheDownload) {
    NginxServer server({.charset = "utf-8",
                        .tls = true,
                        .certificateChain = ChainFile("good", {"leaf-ip", "int"}),
                        .certificateKey = Matrix() + "/leaf.key"});
    server.AddFile("feed.xml", "<rss/>");
    FeedRun run;
    // A value of "yes" also turns verification on, and a trust store path that does not exist
    // fails the download even though the chain is good.
    const auto result = run.Run({server.Url("/feed.xml")}, 40,
                                {{"KFEEDDOC_VERIFY_CERTIFICATE", "yes"},
                                 {"KFEEDDOC_TRUST_STORE", Matrix() + "/no-such-store"},
                                 {"KFEEDDOC_DIAGNOSTICS", "1"}});
    EXPECT_EQ(result.exitValue, 255);
    EXPECT_NE(DumpText(run).find("Trust store not found"), std::string::npos) << DumpText(run);
}
