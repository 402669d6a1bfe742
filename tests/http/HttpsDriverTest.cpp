// https requests through the whole request driver (pool, attempt, retries, redirects, the TLS
// header and body readers) with the scripted TLS peer as the secure channel and the scripted
// raw servers behind it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "core/ProgressMonitor.h"
#include "core/StringBuffer.h"
#include "http/HttpCall.h"
#include "http/HttpConnPool.h"
#include "http/HttpControl.h"
#include "http/HttpResult.h"
#include "net/OutputSink.h"
#include "tests/http/RecordedEvents.h"
#include "tests/http/ScriptedHttpServer.h"
#include "tests/http/ScriptedTlsPeer.h"

namespace {

using roadtest::Answer;
using roadtest::Chunked;
using roadtest::GzipMember;
using roadtest::Response;
using roadtest::ScriptedHttpServer;
using roadtest::ScriptedTlsPeer;

// What one fetch leaves behind: whether QuickReq succeeded, the response header's status, the body
// written to the output and the whole log as text. The assertions print that log when they fail.
struct Fetched {
    bool ok = false;
    int status = 0;
    std::string body;
    std::string log;

    // A substring search over the full log, so a test can check that the driver took a step
    // without matching the log line by line.
    bool Logged(const std::string& text) const { return log.find(text) != std::string::npos; }
};

std::string HttpsUrl(const ScriptedHttpServer& server, const std::string& path) {
    return "https://127.0.0.1:" + std::to_string(server.Port()) + path;
}

class HttpsDriver : public ::testing::Test {
protected:
    // Short connect and read timeouts keep a scripted server that never answers from stalling the
    // test.
    HttpsDriver() {
        settings.connectTimeout = 2;
        settings.readTimeout = 2;
    }

    // Runs one request on the fixture's pool with a fresh log, output and progress monitor, so
    // each Fetched holds only this request's log and body. The pool and the result persist across
    // calls: a later Fetch can reuse a pooled connection, and a test can read result after Fetch
    // returns. The status is read even when the request failed.
    Fetched Fetch(const std::string& url) {
        Logger log;
        MemoryOutput output;
        RecordedEvents events;
        ProgressMonitor monitor(&events, 100);
        HttpCall call{settings, output, result, log, &monitor, false};
        // Clears what the previous Fetch left in the shared result before this request fills it.
        result.ResetForGet();
        Fetched fetched;
        fetched.ok = pool->QuickReq(url.c_str(), call);
        fetched.status = result.responseHeader.StatusCode();
        fetched.body = std::string(output.Buffer().View());
        StringBuffer text;
        log.GetAsText(text);
        fetched.log = text.GetString();
        return fetched;
    }

    // Members are built in declaration order and destroyed in reverse, so the peer also outlives
    // the pool and every pooled connection.
    ScriptedTlsPeer tls;  // first: every connection made from here on gets its channel
    HttpControl settings;
    HttpResult result;
    // A test replaces the pool to drop pooled connections, so the next request must connect and
    // handshake again.
    std::unique_ptr<HttpConnPool> pool = std::make_unique<HttpConnPool>();
};

const std::string kFeed =
    "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Road</title>"
    "<item><title>One</title></item><item><title>Two</title></item></channel></rss>";

// Each case needs its exact body. Its logged text names the log line that shows which reader
// framed the body, or is nullptr when there is no such line.
TEST_F(HttpsDriver, BodyFramingsOverTls) {
    struct Case {
        const char* name;
        Answer answer;
        std::string body;
        const char* logged;
    };
    const std::string gzipped = GzipMember(kFeed);
    const std::string page = "<!---x-->\r\n<HTML>\r\n\r\n<body>the rest of the page</body></HTML>";
    const std::vector<Case> cases = {
        {"Content-Length", {Response("200 OK", "", kFeed)}, kFeed, "sslContentLength"},
        {"chunked gzip",
         {"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" +
          Chunked(gzipped, 40)},
         kFeed,
         "transferEncoding: chunked"},
        {"until the server ends the session", Answer::Close("HTTP/1.1 200 OK\r\n\r\n" + kFeed),
         kFeed, "Finished reading response where content-length was unknown."},
        {"100 Continue and the answer in one piece",
         {"HTTP/1.1 100 Continue\r\n\r\n" + Response("200 OK", "", "after the interim answer")},
         "after the interim answer",
         nullptr},
        // An HTML page instead of a header keeps the bytes already received, whether the server
        // ends the session after it or the page holds an empty line.
        {"header-less HTML up to the end of the session",
         Answer::Close("<html><body>no header</body></html>"),
         "<html><body>no header</body></html>", nullptr},
        {"header-less HTML with an empty line", Answer::Close(page), page, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttpServer server({c.answer});
        const Fetched fetched = Fetch(HttpsUrl(server, "/feed.xml"));
        EXPECT_TRUE(fetched.ok) << fetched.log;
        EXPECT_EQ(fetched.status, 200);
        EXPECT_EQ(fetched.body, c.body);
        EXPECT_TRUE(fetched.Logged("Using HTTPS."));
        if (c.logged) {
            EXPECT_TRUE(fetched.Logged(c.logged)) << fetched.log;
        }
        // A new pool for the next case, so no pooled connection to this case's server is reused
        // after that server is gone.
        pool = std::make_unique<HttpConnPool>();
    }
}

// The same server answers once over plain http and once over https, with the pool replaced in
// between. Equal request bytes show that the TLS path builds the identical request, and a single
// handshake shows the plain fetch bypassed TLS.
TEST_F(HttpsDriver, TheRequestBytesAreThoseOfThePlainRoad) {
    ScriptedHttpServer server({{Response("200 OK", "", "plain")}, {Response("200 OK", "", "tls")}});
    EXPECT_EQ(Fetch(server.Url("/feed.xml?x=1")).body, "plain");
    pool = std::make_unique<HttpConnPool>();
    EXPECT_EQ(Fetch(HttpsUrl(server, "/feed.xml?x=1")).body, "tls");
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1], requests[0]);
    EXPECT_EQ(tls.Handshakes(), 1);
}

// The first answer keeps the session open, and the second announces Connection: close and ends it.
// So /b reuses the TLS connection of /a (one connection, one handshake), while /c must connect and
// handshake again, leaving one connection in the pool.
TEST_F(HttpsDriver, ThePooledTlsConnectionServesTheNextRequests) {
    ScriptedHttpServer server({{Response("200 OK", "", "one")},
                               Answer::Close(Response("200 OK", "Connection: close\r\n", "two")),
                               {Response("200 OK", "", "three")}});
    EXPECT_EQ(Fetch(HttpsUrl(server, "/a")).body, "one");
    const Fetched second = Fetch(HttpsUrl(server, "/b"));
    EXPECT_EQ(second.body, "two");
    EXPECT_TRUE(second.Logged("Using existing connection to web server..."));
    EXPECT_TRUE(second.Logged("Got connection:close header"));
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_EQ(tls.Handshakes(), 1);

    const Fetched third = Fetch(HttpsUrl(server, "/c"));
    EXPECT_EQ(third.body, "three");
    EXPECT_TRUE(third.Logged("Connecting to web server..."));
    EXPECT_EQ(server.Connections(), 2);
    EXPECT_EQ(tls.Handshakes(), 2);
    EXPECT_EQ(pool->Count(), 1u);
}

TEST_F(HttpsDriver, AStalePooledTlsConnectionIsReplaced) {
    // The server ends the session after the first answer without saying so in the header.
    ScriptedHttpServer server(
        {Answer::Close(Response("200 OK", "", "one")), {Response("200 OK", "", "two")}});
    EXPECT_EQ(Fetch(HttpsUrl(server, "/a")).body, "one");
    // Waits until the server has ended the first session, so the second fetch meets a pool entry
    // that is already dead instead of racing the close.
    ASSERT_TRUE(server.WaitUntilClosedByServer(1));

    const Fetched second = Fetch(HttpsUrl(server, "/b"));
    EXPECT_TRUE(second.ok) << second.log;
    EXPECT_EQ(second.body, "two");
    EXPECT_TRUE(second.Logged("The HTTP server has closed the existing connection."));
    EXPECT_TRUE(second.Logged("simpleHttpRequest_1"));
    EXPECT_EQ(server.Requests().size(), 2u);  // nothing was sent into the ended session
    EXPECT_EQ(tls.Handshakes(), 2);
}

// FailNextSends(1) makes the next send over TLS fail, here the second request on the pooled
// connection. The log lines below trace the retry loop reopening the connection with TLS and
// resending, which ends with two connections, two handshakes and one pooled connection.
TEST_F(HttpsDriver, AFailedSendReconnectsThroughTheRetryLoop) {
    ScriptedHttpServer server({{Response("200 OK", "", "one")}, {Response("200 OK", "", "two")}});
    EXPECT_EQ(Fetch(HttpsUrl(server, "/a")).body, "one");
    tls.FailNextSends(1);
    const Fetched second = Fetch(HttpsUrl(server, "/b"));
    EXPECT_TRUE(second.ok) << second.log;
    EXPECT_EQ(second.body, "two");
    for (const char* text :
         {"Failed to send HTTP GET",
          "Socket not writeable, re-opening connection with HTTP server (3)", "httpConnect",
          "ssl: 1", "New connection established, re-trying GET", "simpleHttpRequest_5"}) {
        EXPECT_TRUE(second.Logged(text)) << text;
    }
    EXPECT_EQ(server.Connections(), 2);
    EXPECT_EQ(tls.Handshakes(), 2);
    EXPECT_EQ(pool->Count(), 1u);
}

TEST_F(HttpsDriver, RedirectsBetweenHttpsServers) {
    // https -> https on the same server goes over the same TLS connection; to another server
    // over a temporary one.
    ScriptedHttpServer target({{Response("200 OK", "", "from the target")}});
    ScriptedHttpServer first(
        {{Response("302 Found", "Location: /second.xml\r\n", "")},
         {Response("301 Moved", "Location: " + HttpsUrl(target, "/feed.xml") + "\r\n", "")}});
    const Fetched fetched = Fetch(HttpsUrl(first, "/first.xml"));
    EXPECT_TRUE(fetched.ok) << fetched.log;
    EXPECT_EQ(fetched.body, "from the target");
    EXPECT_TRUE(fetched.Logged("Using existing connection for redirect..."));
    EXPECT_TRUE(result.wasRedirected);
    EXPECT_STREQ(result.finalUrl.GetString(), HttpsUrl(target, "/feed.xml").c_str());
    EXPECT_EQ(first.Connections(), 1);
    EXPECT_EQ(first.Requests().size(), 2u);
    EXPECT_EQ(target.Connections(), 1);
    // Handshake targets are recorded in order: the first server once for both its requests, then
    // the redirect target.
    const std::vector<std::string> targets = tls.HandshakeTargets();
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0], "127.0.0.1:" + std::to_string(first.Port()));
    EXPECT_EQ(targets[1], "127.0.0.1:" + std::to_string(target.Port()));
}

// A plain http fetch redirected to https needs a new connection. The only handshake is with the
// secure server, which receives the original path.
TEST_F(HttpsDriver, AnHttpFeedThatMovedToHttps) {
    ScriptedHttpServer secure({{Response("200 OK", "", kFeed)}});
    ScriptedHttpServer plain({{Response(
        "301 Moved Permanently", "Location: " + HttpsUrl(secure, "/feed.xml") + "\r\n", "")}});
    const Fetched fetched = Fetch(plain.Url("/feed.xml"));
    EXPECT_TRUE(fetched.ok) << fetched.log;
    EXPECT_EQ(fetched.body, kFeed);
    EXPECT_TRUE(fetched.Logged("Using new connection..."));
    EXPECT_TRUE(fetched.Logged("Using HTTPS."));
    EXPECT_EQ(tls.Handshakes(), 1);
    ASSERT_EQ(secure.Requests().size(), 1u);
    EXPECT_NE(secure.Requests()[0].find("GET /feed.xml HTTP/1.1\r\n"), std::string::npos);
}

// With every handshake refused, the request fails before any byte reaches the server.
TEST_F(HttpsDriver, ARefusedHandshakeFailsTheRequest) {
    ScriptedHttpServer server({{Response("200 OK", "", "never")}});
    tls.RefuseHandshakes(true);
    const Fetched fetched = Fetch(HttpsUrl(server, "/feed.xml"));
    EXPECT_FALSE(fetched.ok);
    EXPECT_TRUE(fetched.Logged("Client handshake failed."));
    EXPECT_TRUE(fetched.Logged("Failed to connect to HTTP server."));
    EXPECT_TRUE(server.Requests().empty());
}

// https through an HTTP proxy: a CONNECT tunnel to the target, and the handshake with the
// target (not the proxy) over the tunnel's socket. The proxy's answer decides: only " 200 " in
// its status line opens the tunnel.
TEST_F(HttpsDriver, ThroughAnHttpProxyTheTunnelOpensOnlyOnA200) {
    // The exact CONNECT request the proxy must receive without credentials. It names the target
    // host with port 443 and carries no Proxy-Authorization.
    const std::string bare =
        "CONNECT feeds.example:443 HTTP/1.1\r\nUser-Agent: Quorvel/2.0\r\n"
        "Proxy-Connection: keep-alive\r\nHost: feeds.example\r\n\r\n";
    // The same request when credentials are set: a Basic Proxy-Authorization header placed before
    // Host.
    const std::string withBasic =
        "CONNECT feeds.example:443 HTTP/1.1\r\nUser-Agent: Quorvel/2.0\r\n"
        "Proxy-Connection: keep-alive\r\nProxy-Authorization: Basic am9lOnMzY3IzdA==\r\n"
        "Host: feeds.example\r\n\r\n";
    const std::string challenge =
        "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
        "realm=\"proxy\"\r\nContent-Length: 0\r\n\r\n";
    struct Case {
        const char* name;
        bool credentials;
        std::string answer;
        bool ok;
        std::string connect;  // the CONNECT request the proxy must receive
        const char* logged;
    };
    // Only the first two answers carry " 200 " and succeed. The 407s and the 502 must fail without
    // any handshake.
    const std::vector<Case> cases = {
        {"HTTP/1.0 with any reason phrase", false, "HTTP/1.0 200 Connection established\r\n\r\n",
         true, bare, "Establishing SSL tunnel through proxy..."},
        {"Basic credentials", true, "HTTP/1.1 200 OK\r\nProxy-Agent: test\r\n\r\n", true, withBasic,
         "Adding Basic Proxy Authentication Header"},
        {"407 with Basic only", false, challenge, false, bare,
         "ConnectResponse: HTTP/1.1 407 Proxy Authentication Required"},
        {"407 asking for NTLM", false,
         "HTTP/1.1 407 No\r\nProxy-Authenticate: NTLM\r\nContent-Length: 0\r\n\r\n", false, bare,
         "Proxy NTLM authentication failed."},
        {"any other status", false, "HTTP/1.1 502 Bad Gateway\r\n\r\n", false, bare,
         "Error response from CONNECT request."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The CONNECT answer comes first. The second answer serves the GET that reaches this same
        // server through the tunnel once it opens.
        ScriptedHttpServer proxy({{c.answer}, {Response("200 OK", "", kFeed)}});
        // The peer's handshake record grows across cases, so each case counts from where it
        // starts.
        const size_t handshakesBefore = tls.HandshakeTargets().size();
        // A fresh pool for each case, so each case opens its own tunnel instead of reusing the
        // last one.
        pool = std::make_unique<HttpConnPool>();
        settings.proxyDomain.SetString("127.0.0.1");
        settings.proxyPort = proxy.Port();
        // Settings persist across cases, so the credentials are reset to empty rather than carried
        // over from the Basic case.
        settings.proxyLogin.SetFromUtf8(c.credentials ? "joe" : "");
        settings.proxyPassword.SetFromUtf8(c.credentials ? "s3cr3t" : "");
        const Fetched fetched = Fetch("https://feeds.example/feed.xml");
        EXPECT_EQ(fetched.ok, c.ok) << fetched.log;
        EXPECT_TRUE(fetched.Logged(c.logged)) << fetched.log;
        const std::vector<std::string> requests = proxy.Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests[0], c.connect);
        // A refused CONNECT means no handshake and nothing sent after the CONNECT request.
        if (!c.ok) {
            EXPECT_TRUE(fetched.Logged("Failed to connect to proxy server"));
            EXPECT_EQ(tls.HandshakeTargets().size(), handshakesBefore);
            EXPECT_EQ(requests.size(), 1u);
            continue;
        }
        EXPECT_EQ(fetched.body, kFeed);
        const std::vector<std::string> targets = tls.HandshakeTargets();
        ASSERT_EQ(targets.size(), handshakesBefore + 1);
        // The handshake is with the target named in the URL, not with the proxy's address.
        EXPECT_EQ(targets.back(), "feeds.example:443");
        ASSERT_EQ(requests.size(), 2u);
        // Through the tunnel, the GET line carries the full URL.
        EXPECT_NE(requests[1].find("GET https://feeds.example/feed.xml HTTP/1.1\r\n"),
                  std::string::npos);
        // Inside the tunnel the request reaches the server itself: no proxy password.
        EXPECT_EQ(requests[1].find("Proxy-Authorization"), std::string::npos);
    }
}

}  // namespace
