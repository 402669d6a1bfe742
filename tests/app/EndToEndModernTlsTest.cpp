// The real kFeedDoc program against https servers that refuse TLS 1.0, as most of today's do:
// OpenSSL's s_server with TLS 1.2 only (RSA, ECDSA P-256 and RSA-PSS certificates), nginx with
// TLS 1.2 and two server names on one port, and a server that closes the connection at a TLS 1.0
// hello. The program sends the TLS 1.0 hello first and falls back to the modern one; the feed
// must arrive as the fixture export. KFEEDDOC_TLS_HELLO holds it to one hello.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/app/EndToEndSupport.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/NginxServer.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestSupport.h"

using e2e::FeedRun;
using testsupport::NginxServer;
using testsupport::ServerCommand;
using testsupport::ServerProcess;

namespace {

std::string Fixture(const std::string& name) {
    return testsupport::ReadFileBytes(std::string(QV_TEST_FIXTURES) + "/" + name);
}

// Certificates for s_server and the answer it sends (-HTTP sends a file that holds the whole
// HTTP response); made once.
class ServerFiles {
public:
    static const ServerFiles& Get() {
        static const ServerFiles files;
        return files;
    }
    std::string Path(const std::string& name) const { return folder_ / name; }
    const std::string& Folder() const { return folder_.Path(); }

private:
    ServerFiles() {
        const std::string make =
            "cd '" + folder_.Path() +
            "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout rsa.key -out rsa.pem "
            "-days 30 -subj /CN=localhost 2>/dev/null && "
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "
            "ec.key -out ec.pem -days 30 -subj /CN=localhost 2>/dev/null && "
            "openssl req -x509 -newkey rsa-pss -pkeyopt rsa_keygen_bits:2048 -nodes -keyout "
            "pss.key -out pss.pem -days 30 -subj /CN=localhost 2>/dev/null && "
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "
            "named.key -out named.pem -days 30 -subj /CN=localhost "
            "-addext subjectAltName=DNS:localhost 2>/dev/null";
        if (testsupport::RunShellCommand(make) != 0) {
            throw std::runtime_error("cannot make the test certificates (needs openssl)");
        }
        const std::string feed = Fixture("export-feed.xml");
        testsupport::WriteFileBytes(folder_ / "feed.xml", feed);
        testsupport::WriteFileBytes(
            folder_ / "feed.rss",
            "HTTP/1.0 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                std::to_string(feed.size()) + "\r\n\r\n" + feed);
    }
    testsupport::TempFolder folder_;
};

std::unique_ptr<ServerProcess> StartOpenSsl(const std::string& key) {
    const ServerFiles& files = ServerFiles::Get();
    ServerCommand command;
    command.port = testsupport::LoopbackServer::UnusedPort();
    command.workFolder = files.Folder();
    command.args = {"openssl", "s_server",
                    "-accept", "127.0.0.1:" + std::to_string(command.port),
                    "-cert",   files.Path(key + ".pem"),
                    "-key",    files.Path(key + ".key"),
                    "-tls1_2", "-quiet",
                    "-HTTP"};
    return std::make_unique<ServerProcess>(command);
}

std::unique_ptr<ServerProcess> StartClosingServer() {
    const ServerFiles& files = ServerFiles::Get();
    ServerCommand command;
    command.port = testsupport::LoopbackServer::UnusedPort();
    command.args = {"python3",
                    std::string(QV_SOURCE_ROOT) + "/tests/net/tls/scripts/closing_tls12_server.py",
                    std::to_string(command.port),
                    files.Path("rsa.pem"),
                    files.Path("rsa.key"),
                    files.Path("feed.xml")};
    return std::make_unique<ServerProcess>(command);
}

// The feed arrived: exit 0, the success line, the fixture's export.
void ExpectFeed(const FeedRun& run, const e2e::ProgramResult& result, const std::string& url) {
    EXPECT_FALSE(result.killed);
    EXPECT_EQ(result.exitValue, 0) << result.output;
    EXPECT_EQ(run.LastLogLine().val2, e2e::kSuccess);
    EXPECT_EQ(run.LastLogLine().val3, url);
    EXPECT_EQ(e2e::ExportText(run.ExportBytes()), e2e::ExportText(Fixture("export-expected.xml")));
}

std::string LocalUrl(int port, const std::string& path) {
    return "https://localhost:" + std::to_string(port) + path;
}

}  // namespace

TEST(ModernTlsEndToEnd, AServerThatRefusesTls10GetsTheModernHello) {
    const struct {
        const char* label;
        std::unique_ptr<ServerProcess> server;
        const char* path;
    } cases[] = {
        {"s_server, RSA certificate", StartOpenSsl("rsa"), "/feed.rss"},
        {"s_server, ECDSA P-256 certificate", StartOpenSsl("ec"), "/feed.rss"},
        {"s_server, RSA-PSS certificate", StartOpenSsl("pss"), "/feed.rss"},
        {"closes at a TLS 1.0 hello", StartClosingServer(), "/feed.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FeedRun run;
        const std::string url = LocalUrl(c.server->Port(), c.path);
        ExpectFeed(run, run.Run(url), url);
    }
}

// nginx with two server blocks on one port, each with a certificate of its own, offering TLS
// 1.2 only or TLS 1.2 and 1.3: the client's server_name picks the "localhost" block, whose
// certificate is the only one the trust store holds (so verification passes only with it), and
// which names the server it was asked for and the protocol in the feed's title.
TEST(ModernTlsEndToEnd, NginxAnswersTheServerNameTheClientSent) {
    const ServerFiles& files = ServerFiles::Get();
    for (const bool tls13 : {false, true}) {
        SCOPED_TRACE(tls13 ? "TLS 1.2 and 1.3" : "TLS 1.2");
        NginxServer server({.charset = "utf-8",
                            .modernTls = true,
                            .tls13 = tls13,
                            .otherServerName = "other.example",
                            .certificateChain = files.Path("named.pem"),
                            .certificateKey = files.Path("named.key"),
                            .serverLines =
                                "        location = /named.rss { default_type text/xml; return "
                                "200 '<?xml version=\"1.0\"?><rss version=\"2.0\"><channel>"
                                "<title>$ssl_server_name $ssl_protocol</title><link>"
                                "http://x.example/</link><description>d</description></channel>"
                                "</rss>'; }\n"});
        server.AddFile("feeds/news.xml", Fixture("export-feed.xml"));
        const std::vector<std::pair<std::string, std::string>> verified = {
            {"KFEEDDOC_VERIFY_CERTIFICATE", "1"},
            {"KFEEDDOC_TRUST_STORE", files.Path("named.pem")}};
        FeedRun feed;
        const std::string url = LocalUrl(server.Port(), "/feeds/news.xml");
        ExpectFeed(feed, feed.Run({url}, 40, verified), url);

        FeedRun named;
        const auto result = named.Run({LocalUrl(server.Port(), "/named.rss")}, 40, verified);
        EXPECT_EQ(result.exitValue, 0) << result.output;
        const std::string title = std::string("<maintitle><![CDATA[localhost ") +
                                  (tls13 ? "TLSv1.3" : "TLSv1.2") + "]]></maintitle>";
        EXPECT_NE(e2e::ExportText(named.ExportBytes()).find(title), std::string::npos)
            << e2e::ExportText(named.ExportBytes());
    }
}

// KFEEDDOC_TLS_HELLO: "tls1.0" never sends the modern hello, "modern" never the TLS 1.0 one.
TEST(ModernTlsEndToEnd, TheHelloSettingHoldsTheProgramToOneHello) {
    NginxServer modern({.charset = "utf-8", .modernTls = true});
    NginxServer classic({.charset = "utf-8", .tls = true});
    for (const NginxServer* server : {&modern, &classic}) {
        server->AddFile("feeds/news.xml", Fixture("export-feed.xml"));
    }
    const struct {
        const char* setting;
        const NginxServer& server;
        bool arrives;
    } cases[] = {
        {"tls1.0", modern, false},  {"tls1.0", classic, true},   {"modern", modern, true},
        {"modern", classic, false}, {"fallback", classic, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + (&c.server == &modern ? " modern" : " classic"));
        FeedRun run;
        const std::string url = LocalUrl(c.server.Port(), "/feeds/news.xml");
        const auto result = run.Run({url}, 40, {{"KFEEDDOC_TLS_HELLO", c.setting}});
        if (c.arrives) {
            ExpectFeed(run, result, url);
        } else {
            EXPECT_EQ(result.exitValue, 255) << result.output;
            EXPECT_EQ(run.LastLogLine().val2, e2e::kDownloadFailed);
        }
    }
}
