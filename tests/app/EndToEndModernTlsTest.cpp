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
            "pss.key -out pss.pem -days 30 -subj /CN=localhost 2>/dev/null";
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

// nginx with TLS 1.2 and two server blocks on one port: the client's server_name picks the
// "localhost" one, which names the server it was asked for in the feed's title.
TEST(ModernTlsEndToEnd, NginxAnswersTheServerNameTheClientSent) {
    NginxServer server({.charset = "utf-8",
                        .modernTls = true,
                        .otherServerName = "other.example",
                        .serverLines =
                            "        location = /named.rss { default_type text/xml; return 200 "
                            "'<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>"
                            "$ssl_server_name</title><link>http://x.example/</link><description>"
                            "d</description></channel></rss>'; }\n"});
    server.AddFile("feeds/news.xml", Fixture("export-feed.xml"));
    FeedRun feed;
    const std::string url = LocalUrl(server.Port(), "/feeds/news.xml");
    ExpectFeed(feed, feed.Run(url), url);

    FeedRun named;
    const auto result = named.Run(LocalUrl(server.Port(), "/named.rss"));
    EXPECT_EQ(result.exitValue, 0) << result.output;
    EXPECT_NE(
        e2e::ExportText(named.ExportBytes()).find("<maintitle><![CDATA[localhost]]></maintitle>"),
        std::string::npos)
        << e2e::ExportText(named.ExportBytes());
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
