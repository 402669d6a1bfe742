// Feeds fetched through real proxies on loopback: microsocks as a SOCKS 5 proxy that demands
// a user name and password, dante as a SOCKS 4 and SOCKS 5 proxy without one, tinyproxy as an
// HTTP proxy whose CONNECT tunnels carry https, with and without Basic proxy authentication,
// and squid as an HTTP proxy that demands NTLM (its ntlm_fake_auth helper takes any password).
// The feeds come from nginx, over http and over TLS 1.0; over https also from servers that refuse
// the TLS 1.0 hello (nginx with TLS 1.2 only, which sends an alert, and a script that closes the
// connection), which the client reaches by opening the tunnel again for the modern hello, and
// from a server that closes every connection. Every server starts once for the whole
// program (ProxyPeers, a GoogleTest environment) from temporary folders; a machine without one of
// them fails the tests with a message that names the package.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/Logger.h"
#include "core/StringBuffer.h"
#include "encoding/XString.h"
#include "http/ClsHttp.h"
#include "net/tls/TlsModernHosts.h"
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
    if (testsupport::FindOnPath(program).empty()) {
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

// dante in the foreground on 127.0.0.1, connecting from there to loopback targets only, for
// SOCKS 4 and SOCKS 5 clients without authentication.
std::unique_ptr<ServerProcess> StartDante(const TempFolder& folder) {
    const int port = LoopbackServer::UnusedPort();
    const std::string config =
        "logoutput: " + (folder / "danted.log") +
        "\ninternal: 127.0.0.1 port = " + std::to_string(port) +
        "\nexternal: 127.0.0.1\nclientmethod: none\nsocksmethod: none\n"
        "user.unprivileged: nobody\n"
        "client pass { from: 127.0.0.1/32 to: 0.0.0.0/0 }\n"
        "socks pass { from: 127.0.0.1/32 to: 127.0.0.0/8 command: connect }\n";
    testsupport::WriteFileBytes(folder / "danted.conf", config);
    return StartProgram("danted", "dante-server",
                        {"-f", folder / "danted.conf", "-p", folder / "danted.pid"}, port);
}

// squid in the foreground on 127.0.0.1, letting only NTLM-authenticated clients through (to any
// port: the NTLM tunnel of a plain request goes to the web server's http port). Run as root it
// works as an unprivileged user, so its own folder is open to everyone.
std::unique_ptr<ServerProcess> StartSquid(const TempFolder& folder) {
    const std::string helper = testsupport::FirstExecutable(
        {"/usr/lib/squid/ntlm_fake_auth", "/usr/lib64/squid/ntlm_fake_auth"});
    if (helper.empty()) {
        throw std::runtime_error("squid's ntlm_fake_auth helper is missing (Debian package squid)");
    }
    namespace fs = std::filesystem;
    const std::string dir = folder / "squid";
    fs::create_directory(dir);
    fs::permissions(folder.Path(), fs::perms::others_exec | fs::perms::group_exec,
                    fs::perm_options::add);
    fs::permissions(dir, fs::perms::all, fs::perm_options::add);
    const int port = LoopbackServer::UnusedPort();
    const std::string config =
        "http_port 127.0.0.1:" + std::to_string(port) + "\npid_filename " + dir +
        "/squid.pid\ncache_log " + dir + "/cache.log\ncoredump_dir " + dir +
        "\naccess_log none\ncache_store_log none\ncache deny all\nnetdb_filename none\n"
        "pinger_enable off\nshutdown_lifetime 0 seconds\nvisible_hostname squid.test\n"
        "auth_param ntlm program " +
        helper +
        "\nauth_param ntlm children 2\n"
        "acl loopback src 127.0.0.1\nacl authenticated proxy_auth REQUIRED\n"
        "http_access deny !loopback\nhttp_access allow authenticated\nhttp_access deny all\n";
    testsupport::WriteFileBytes(dir + "/squid.conf", config);
    return StartProgram("squid", "squid", {"-N", "-f", dir + "/squid.conf"}, port);
}

// A TLS 1.2 server that closes the connection at a TLS 1.0 hello instead of answering it, with a
// throw-away certificate made in `folder`.
std::unique_ptr<ServerProcess> StartClosingTls12Server(const TempFolder& folder) {
    const std::string dir = folder.Path();
    const std::string make = "cd '" + dir +
                             "' && openssl req -x509 -newkey ec -pkeyopt "
                             "ec_paramgen_curve:P-256 -nodes -keyout closing.key -out "
                             "closing.pem -days 30 -subj /CN=localhost 2>/dev/null";
    if (testsupport::RunShellCommand(make) != 0) {
        throw std::runtime_error("cannot make a test certificate (needs openssl)");
    }
    testsupport::WriteFileBytes(dir + "/closing-feed.xml", kFeed);
    const int port = LoopbackServer::UnusedPort();
    return StartProgram(
        "python3", "python3",
        {std::string(QV_SOURCE_ROOT) + "/tests/net/tls/scripts/closing_tls12_server.py",
         std::to_string(port), dir + "/closing.pem", dir + "/closing.key",
         dir + "/closing-feed.xml"},
        port);
}

// A server that takes every connection and closes it unanswered: it refuses any hello.
std::unique_ptr<ServerProcess> StartClosingServer() {
    const int port = LoopbackServer::UnusedPort();
    return StartProgram("python3", "python3",
                        {"-c",
                         "import socket,sys\n"
                         "s=socket.create_server(('127.0.0.1',int(sys.argv[1])))\n"
                         "while True:\n"
                         "    c,_=s.accept(); c.recv(4096); c.close()\n",
                         std::to_string(port)},
                        port);
}

class ProxyPeers : public ::testing::Environment {
public:
    void SetUp() override {
        try {
            NginxOptions tls;
            tls.tls = true;
            plainSite = std::make_unique<NginxServer>();
            tlsSite = std::make_unique<NginxServer>(tls);
            NginxOptions modernTls;
            modernTls.modernTls = true;
            modernSite = std::make_unique<NginxServer>(modernTls);
            plainSite->AddFile("feed.xml", kFeed);
            tlsSite->AddFile("feed.xml", kFeed);
            modernSite->AddFile("feed.xml", kFeed);
            closingTls12Site = StartClosingTls12Server(folder);
            closingSite = StartClosingServer();
            const int socksPort = LoopbackServer::UnusedPort();
            socks = StartProgram(
                "microsocks", "microsocks",
                {"-i", "127.0.0.1", "-p", std::to_string(socksPort), "-u", kUser, "-P", kPassword},
                socksPort);
            openProxy = StartTinyproxy(folder, "open.conf", false);
            guardedProxy = StartTinyproxy(folder, "guarded.conf", true);
            dante = StartDante(folder);
            ntlmProxy = StartSquid(folder);
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }
    void TearDown() override {
        ntlmProxy.reset();
        dante.reset();
        guardedProxy.reset();
        openProxy.reset();
        socks.reset();
        closingSite.reset();
        closingTls12Site.reset();
        modernSite.reset();
        tlsSite.reset();
        plainSite.reset();
    }

    static ProxyPeers* peers;
    std::string failure;
    TempFolder folder;
    std::unique_ptr<NginxServer> plainSite;
    std::unique_ptr<NginxServer> tlsSite;
    std::unique_ptr<NginxServer> modernSite;          // TLS 1.2 only: alerts a TLS 1.0 hello
    std::unique_ptr<ServerProcess> closingTls12Site;  // TLS 1.2 only: closes at a TLS 1.0 hello
    std::unique_ptr<ServerProcess> closingSite;       // closes at any hello
    std::unique_ptr<ServerProcess> socks;
    std::unique_ptr<ServerProcess> openProxy;
    std::unique_ptr<ServerProcess> guardedProxy;
    std::unique_ptr<ServerProcess> dante;
    std::unique_ptr<ServerProcess> ntlmProxy;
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
    int socksPort = 0;  // a SOCKS proxy (microsocks, dante)
    int proxyPort = 0;  // an HTTP proxy (tinyproxy, squid)
    const char* login = "";
    const char* password = "";
    int socksVersion = 5;
};

Fetch Get(const std::string& url, const Road& road) {
    ClsHttp http;
    HttpControl& settings = http.Settings();
    settings.connectTimeout = 5;
    settings.readTimeout = 5;
    if (road.socksPort != 0) {
        settings.socksVersion = road.socksVersion;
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
    static size_t TimesLogged(const Fetch& fetch, const std::string& text) {
        size_t count = 0;
        for (size_t at = fetch.log.find(text); at != std::string::npos;
             at = fetch.log.find(text, at + 1)) {
            ++count;
        }
        return count;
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

TEST_F(ProxyPeersTest, DanteCarriesSocks4AndSocks5WithoutLogin) {
    for (const int version : {4, 5}) {
        for (const std::string& url :
             {Peers().plainSite->Url("/feed.xml"), Peers().tlsSite->Url("/feed.xml")}) {
            SCOPED_TRACE("SOCKS " + std::to_string(version) + " " + url);
            Road road;
            road.socksPort = Peers().dante->Port();
            road.socksVersion = version;
            ExpectFeed(Get(url, road));
        }
    }
}

// squid answers the NTLM type 1 CONNECT with a 407 and its error page (a Content-Length body of
// some 3 KB), which must be skipped before the type 3 answer can be read.
TEST_F(ProxyPeersTest, NtlmProxyOpensTheTunnelForHttps) {
    const Fetch fetch =
        Get(Peers().tlsSite->Url("/feed.xml"), {0, Peers().ntlmProxy->Port(), kUser, kPassword});
    ExpectFeed(fetch);
    EXPECT_TRUE(Logged(fetch, "Sending CONNECT with NTLM Type3 message to proxy...")) << fetch.log;
    EXPECT_TRUE(Logged(fetch, "skippedContentLength")) << fetch.log;
    EXPECT_TRUE(Logged(fetch, "Type3Response: HTTP/1.1 200")) << fetch.log;
    EXPECT_FALSE(Logged(fetch, kPassword));
}

TEST_F(ProxyPeersTest, NtlmProxysAnswerToAPlainRequestIsAnsweredThroughATunnel) {
    const Fetch fetch =
        Get(Peers().plainSite->Url("/feed.xml"), {0, Peers().ntlmProxy->Port(), kUser, kPassword});
    ExpectFeed(fetch);
    EXPECT_TRUE(Logged(fetch, "Retrying after proxy authentication...")) << fetch.log;
    EXPECT_FALSE(Logged(fetch, kPassword));
}

// A server that refuses the TLS 1.0 hello cannot be reached again by the channel through a
// tunnel: the client opens the tunnel once more and the channel sends the modern hello over it.
// The server is then remembered, so the next tunnel to it carries the modern hello first.
TEST_F(ProxyPeersTest, ATunnelToAServerThatRefusesTls10IsOpenedAgainForTheModernHello) {
    const struct {
        const char* server;
        int port;
        const char* reason;
    } servers[] = {
        {"nginx, TLS 1.2 only", Peers().modernSite->Port(), "protocol_version alert"},
        {"closes at a TLS 1.0 hello", Peers().closingTls12Site->Port(),
         "connection closed before ServerHello"},
    };
    const struct {
        const char* name;
        Road road;
    } roads[] = {
        {"CONNECT", {0, Peers().openProxy->Port(), "", ""}},
        {"CONNECT with NTLM", {0, Peers().ntlmProxy->Port(), kUser, kPassword}},
        {"SOCKS 5", {Peers().socks->Port(), 0, kUser, kPassword}},
        {"SOCKS 4", {Peers().dante->Port(), 0, "", "", 4}},
    };
    for (const auto& server : servers) {
        for (const auto& road : roads) {
            SCOPED_TRACE(std::string(server.server) + " through " + road.name);
            TlsModernHosts::Forget("localhost", server.port);
            const std::string url =
                "https://localhost:" + std::to_string(server.port) + "/feed.xml";
            const Fetch first = Get(url, road.road);
            ExpectFeed(first);
            EXPECT_EQ(TimesLogged(first, "TlsFallback"), 1u) << first.log;
            EXPECT_TRUE(Logged(first, std::string("reason: ") + server.reason)) << first.log;

            const Fetch second = Get(url, road.road);
            ExpectFeed(second);
            EXPECT_FALSE(Logged(second, "TlsFallback")) << second.log;
            EXPECT_TRUE(Logged(second, "completed a modern handshake before")) << second.log;
        }
    }
}

// A server that refuses the modern hello too gets exactly one more tunnel; the fetch fails and
// the server is not remembered.
TEST_F(ProxyPeersTest, ARefusedModernHelloThroughATunnelFailsAfterOneRetry) {
    const int port = Peers().closingSite->Port();
    const std::string url = "https://localhost:" + std::to_string(port) + "/feed.xml";
    for (const Road& road : {Road{0, Peers().openProxy->Port(), "", ""},
                             Road{Peers().socks->Port(), 0, kUser, kPassword}}) {
        SCOPED_TRACE(road.socksPort != 0 ? "SOCKS 5" : "CONNECT");
        const Fetch fetch = Get(url, road);
        EXPECT_FALSE(fetch.ok) << fetch.log;
        EXPECT_EQ(TimesLogged(fetch, "TlsFallback"), 1u) << fetch.log;
        EXPECT_FALSE(TlsModernHosts::Knows("localhost", port));
    }
}

}  // namespace
