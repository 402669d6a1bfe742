// The real kFeedDoc program against TLS servers other than OpenSSL's that speak TLS 1.3 only:
// GnuTLS's gnutls-serv and NSS's selfserv, each with an RSA and an ECDSA P-256 certificate. Both
// listen on every address, so this program runs in a private network namespace (see
// PrivateNetworkMain.cpp). The program sends the TLS 1.0 hello first, is refused, falls back to
// the modern hello and reaches TLS 1.3; the feed must arrive whole in the export.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/app/EndToEndSupport.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestSupport.h"

using e2e::FeedRun;
using testsupport::ServerCommand;
using testsupport::ServerProcess;

namespace {

// A feed of plain ASCII text (these servers send no charset) long enough to take several
// records, and the export it must give.
constexpr int kItems = 60;

std::string Feed() {
    std::vector<e2e::FeedItem> items;
    for (int i = 0; i < kItems; ++i) {
        const std::string n = std::to_string(i);
        items.push_back({"Item " + n, "http://feeds.example/" + n, "Mon, 07 Dec 2026 10:00:00 GMT",
                         std::string(400, static_cast<char>('a' + i % 26)), "desk@feeds.example"});
    }
    return e2e::RssFeed("Over TLS 1.3", items);
}

std::string ExpectedExport() {
    std::vector<e2e::ExportItem> items;
    for (int i = 0; i < kItems; ++i) {
        const std::string n = std::to_string(i);
        const std::u16string wide(n.begin(), n.end());
        items.push_back({u"Item " + wide, u"http://feeds.example/" + wide,
                         u"Mon, 07 Dec 2026 10:00:00 GMT",
                         std::u16string(400, static_cast<char16_t>(u'a' + i % 26)),
                         u"desk@feeds.example", u""});
    }
    return e2e::ExportDocument(u"Over TLS 1.3", u"http://feeds.example/", u"Test feed", items);
}

// Certificates (CN=localhost, O=the key kind: NSS keeps one nickname per subject) with their keys,
// also in an NSS database under the nicknames "rsa" and "p256", and the feed; made once.
class PeerFiles {
public:
    static const PeerFiles& Get() {
        static const PeerFiles files;
        return files;
    }
    std::string Path(const std::string& name) const { return folder_ / name; }

private:
    PeerFiles() {
        std::string make = "cd '" + folder_.Path() + "' && mkdir nss && " +
                           "certutil -N -d sql:nss --empty-password";
        for (const char* key : {"rsa", "p256"}) {
            const std::string name = key;
            const std::string kind =
                name == "rsa" ? "rsa:2048" : "ec -pkeyopt ec_paramgen_curve:P-256";
            make += " && openssl req -x509 -newkey " + kind + " -nodes -keyout " + name +
                    ".key -out " + name + ".pem -days 30 -subj /O=" + name +
                    "/CN=localhost 2>/dev/null" + " && openssl pkcs12 -export -in " + name +
                    ".pem -inkey " + name + ".key -out " + name + ".p12 -passout pass: -name " +
                    name + " && pk12util -i " + name + ".p12 -d sql:nss -W '' >/dev/null" +
                    " && certutil -M -n " + name + " -t CTu,u,u -d sql:nss";
        }
        if (testsupport::RunShellCommand(make) != 0) {
            throw std::runtime_error(
                "cannot make the test certificates (needs openssl and NSS's certutil and "
                "pk12util: packages openssl and libnss3-tools)");
        }
        testsupport::WriteFileBytes(folder_ / "feed.xml", Feed());
    }
    testsupport::TempFolder folder_;
};

// gnutls-serv answers every request with the feed.
std::unique_ptr<ServerProcess> StartGnutls(const std::string& key) {
    const PeerFiles& files = PeerFiles::Get();
    ServerCommand command;
    command.port = testsupport::LoopbackServer::UnusedPort();
    command.args = {"gnutls-serv",
                    "--http",
                    "--httpdata=" + files.Path("feed.xml"),
                    "--quiet",
                    "-p",
                    std::to_string(command.port),
                    "--x509certfile",
                    files.Path(key + ".pem"),
                    "--x509keyfile",
                    files.Path(key + ".key"),
                    "--priority",
                    "NORMAL:-VERS-ALL:+VERS-TLS1.3"};
    return std::make_unique<ServerProcess>(command);
}

// selfserv serves the file whose absolute path the request names.
std::unique_ptr<ServerProcess> StartSelfserv(const std::string& key) {
    const PeerFiles& files = PeerFiles::Get();
    ServerCommand command;
    command.port = testsupport::LoopbackServer::UnusedPort();
    command.args = {"selfserv",
                    "-p",
                    std::to_string(command.port),
                    "-d",
                    "sql:" + files.Path("nss"),
                    key == "rsa" ? "-n" : "-e",
                    key,
                    "-V",
                    "tls1.3:tls1.3"};
    return std::make_unique<ServerProcess>(command);
}

void RequireProgram(const std::string& program, const char* package) {
    if (testsupport::FindOnPath(program).empty()) {
        GTEST_SKIP() << program << " is not installed (package " << package
                     << ", listed in tools/extra-packages)";
    }
}

}  // namespace

TEST(Tls13PeersEndToEnd, GnutlsAndNssServersOfTls13OnlyCarryTheFeed) {
    QV_REQUIRE_PRIVATE_NETWORK();
    RequireProgram("gnutls-serv", "gnutls-bin");
    RequireProgram("selfserv", "libnss3-tools");
    const std::string feedPath = PeerFiles::Get().Path("feed.xml");
    const std::string expected = e2e::ExportText(ExpectedExport());
    const struct {
        const char* label;
        std::unique_ptr<ServerProcess> server;
        std::string path;
    } cases[] = {
        {"gnutls-serv, RSA certificate", StartGnutls("rsa"), "/feed.xml"},
        {"gnutls-serv, ECDSA P-256 certificate", StartGnutls("p256"), "/feed.xml"},
        {"selfserv, RSA certificate", StartSelfserv("rsa"), feedPath},
        {"selfserv, ECDSA P-256 certificate", StartSelfserv("p256"), feedPath},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const char* hello : {"fallback", "modern"}) {
            SCOPED_TRACE(hello);
            FeedRun run;
            const std::string url =
                "https://localhost:" + std::to_string(c.server->Port()) + c.path;
            const auto result = run.Run({url}, 40, {{"KFEEDDOC_TLS_HELLO", hello}});
            EXPECT_FALSE(result.killed);
            EXPECT_EQ(result.exitValue, 0) << result.output << c.server->Output();
            EXPECT_EQ(run.LastLogLine().val2, e2e::kSuccess);
            EXPECT_EQ(e2e::ExportText(run.ExportBytes()), expected);
        }
    }
}
