// Feeds fetched through real proxies on loopback: microsocks as a SOCKS 5 proxy that demands
// a user name and password, and tinyproxy as an HTTP proxy whose CONNECT tunnels carry https,
// with and without Basic proxy authentication. The feeds come from nginx, over http and over
// TLS 1.0. Every server starts once for the whole program (ProxyPeers, a GoogleTest
// environment) from temporary folders; a machine without one of them fails the tests with a
// message that names the package.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/Logger.h"
#include "core/StringBuffer.h"
#include "encoding/XString.h"
#include "http/ClsHttp.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/NginxServer.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestSupport.h"

using testsupport::LoopbackServer;
using testsupport::NginxOptions;
using testsupport::NginxServer;
using testsupport::ServerCommand;
using testsupport::ServerProcess;
using testsupport::TempFolder;

namespace {

const char* const kUser = "joe";
const char* const kPassword = "s3cr3t-Pw";
const std::string kFeed =
    "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Proxied</title>"
    "<item><title>one</title></item></channel></rss>";

std::unique_ptr<ServerProcess> StartProgram(const std::string& program, const std::string& package,
                                            std::vector<std::string> args, int port) {
    if (!ServerProcess::Installed(program)) {
        throw std::runtime_error(program + " is not installed (Debian package " + package +
                                 ", in tools/extra-packages)");
    }
    args.insert(args.begin(), program);
    ServerCommand command;
    command.args = args;
    command.port = port;
    return std::make_unique<ServerProcess>(command);
}

// tinyproxy in the foreground, listening on 127.0.0.1 only, taking clients from there only.
std::unique_ptr<ServerProcess> StartTinyproxy(const TempFolder& folder, const std::string& name,
                                              bool basicAuth) {
    const int port = LoopbackServer::UnusedPort();
    std::string config = "Port " + std::to_string(port) +
                         "\nListen 127.0.0.1\nTimeout 20\nMaxClients 8\nAllow 127.0.0.1\n";
    if (basicAuth) {
        config += std::string("BasicAuth ") + kUser + " " + kPassword + "\n";
    }
    testsupport::WriteFileBytes(folder / name, config);
    return StartProgram("tinyproxy", "tinyproxy", {"-d", "-c", folder / name}, port);
}

class ProxyPeers : public ::testing::Environment {
public:
    void SetUp() override {
        try {
            NginxOptions tls;
            tls.tls = true;
            plainSite = std::make_unique<NginxServer>();
            tlsSite = std::make_unique<NginxServer>(tls);
            plainSite->AddFile("feed.xml", kFeed);
            tlsSite->AddFile("feed.xml", kFeed);
            const int socksPort = LoopbackServer::UnusedPort();
            socks = StartProgram(
                "microsocks", "microsocks",
                {"-i", "127.0.0.1", "-p", std::to_string(socksPort), "-u", kUser, "-P", kPassword},
                socksPort);
            openProxy = StartTinyproxy(folder, "open.conf", false);
            guardedProxy = StartTinyproxy(folder, "guarded.conf", true);
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }
    void TearDown() override {
        guardedProxy.reset();
        openProxy.reset();
        socks.reset();
        tlsSite.reset();
        plainSite.reset();
    }

    static ProxyPeers* peers;
    std::string failure;
    TempFolder folder;
    std::unique_ptr<NginxServer> plainSite;
    std::unique_ptr<NginxServer> tlsSite;
    std::unique_ptr<ServerProcess> socks;
    std::unique_ptr<ServerProcess> openProxy;
    std::unique_ptr<ServerProcess> guardedProxy;
};

ProxyPeers* ProxyPeers::peers =
    static_cast<ProxyPeers*>(::testing::AddGlobalTestEnvironment(new ProxyPeers));

struct Fetch {
    bool ok = false;
    int status = 0;
    std::string text;
    std::string log;
};

// How a fetch reaches its proxy.
struct Road {
    int socksPort = 0;  // SOCKS 5 through microsocks
    int proxyPort = 0;  // an HTTP proxy (tinyproxy)
    const char* login = "";
    const char* password = "";
};

Fetch Get(const std::string& url, const Road& road) {
    ClsHttp http;
    HttpControl& settings = http.Settings();
    settings.connectTimeout = 5;
    settings.readTimeout = 5;
    if (road.socksPort != 0) {
        settings.socksVersion = 5;
        settings.socksHostname.SetString("127.0.0.1");
        settings.socksPort = road.socksPort;
        settings.socksUsername.SetString(road.login);
        settings.socksPassword.SetString(road.password);
    } else {
        settings.proxyDomain.SetString("127.0.0.1");
        settings.proxyPort = road.proxyPort;
        settings.proxyLogin.SetFromUtf8(road.login);
        settings.proxyPassword.SetFromUtf8(road.password);
    }
    Logger log;
    XString address;
    address.SetFromUtf8(url.c_str());
    StringBuffer text;
    Fetch result;
    result.ok = http.HttpGet(address, text, log, nullptr);
    result.status = http.LastResult().responseHeader.StatusCode();
    result.text = text.GetString();
    StringBuffer logText;
    log.GetAsText(logText);
    result.log = logText.GetString();
    return result;
}

class ProxyPeersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(ProxyPeers::peers, nullptr);
        ASSERT_TRUE(ProxyPeers::peers->failure.empty()) << ProxyPeers::peers->failure;
    }
    static ProxyPeers& Peers() { return *ProxyPeers::peers; }
    static void ExpectFeed(const Fetch& fetch) {
        EXPECT_TRUE(fetch.ok) << fetch.log;
        EXPECT_EQ(fetch.status, 200) << fetch.log;
        EXPECT_EQ(fetch.text, kFeed) << fetch.log;
    }
    static bool Logged(const Fetch& fetch, const std::string& text) {
        return fetch.log.find(text) != std::string::npos;
    }
};

TEST_F(ProxyPeersTest, Socks5WithLoginCarriesHttpAndHttps) {
    const Road road{Peers().socks->Port(), 0, kUser, kPassword};
    for (const std::string& url :
         {Peers().plainSite->Url("/feed.xml"), Peers().tlsSite->Url("/feed.xml")}) {
        SCOPED_TRACE(url);
        const Fetch fetch = Get(url, road);
        ExpectFeed(fetch);
        EXPECT_TRUE(Logged(fetch, "SOCKS5 server selected username/password authentication."))
            << fetch.log;
        EXPECT_FALSE(Logged(fetch, kPassword));
    }
}

TEST_F(ProxyPeersTest, Socks5RefusesAWrongPasswordAndNoLogin) {
    const std::string url = Peers().plainSite->Url("/feed.xml");
    const Fetch wrong = Get(url, {Peers().socks->Port(), 0, kUser, "not-the-password"});
    EXPECT_FALSE(wrong.ok);
    EXPECT_TRUE(Logged(wrong, "SOCKS5 server rejected username/password")) << wrong.log;
    EXPECT_FALSE(Logged(wrong, "not-the-password"));
    const Fetch none = Get(url, {Peers().socks->Port(), 0, "", ""});
    EXPECT_FALSE(none.ok);
    EXPECT_TRUE(Logged(none, "No acceptable SOCKS5 methods")) << none.log;
}

TEST_F(ProxyPeersTest, HttpsThroughACONNECTTunnel) {
    const Fetch fetch =
        Get(Peers().tlsSite->Url("/feed.xml"), {0, Peers().openProxy->Port(), "", ""});
    ExpectFeed(fetch);
    EXPECT_TRUE(Logged(fetch, "Establishing SSL tunnel through proxy...")) << fetch.log;
}

TEST_F(ProxyPeersTest, TheTunnelNeedsTheProxysBasicLogin) {
    const std::string url = Peers().tlsSite->Url("/feed.xml");
    const int port = Peers().guardedProxy->Port();
    ExpectFeed(Get(url, {0, port, kUser, kPassword}));
    const Fetch refused = Get(url, {0, port, "", ""});
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(Logged(refused, "Error response from CONNECT request.")) << refused.log;
    EXPECT_TRUE(Logged(refused, "ConnectResponse: HTTP/1.0 407")) << refused.log;
}

}  // namespace
