// The diagnostic log of the quick GET is observable: applications read it, and its contexts nest
// as the request layers call each other. These cases render the whole log (and the events the
// progress sink received) of a few roads through the request driver and compare them with the
// renderings kept in tests/http/fixtures/logs/. Values that change from run to run (loopback
// ports and elapsed milliseconds) are replaced by placeholders before the comparison.
//
// After a deliberate change of the log, run the test with QV_UPDATE_LOG_FIXTURES=1 to write the
// renderings anew, and review the difference before committing it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "core/StringBuffer.h"
#include "encoding/XString.h"
#include "http/ClsHttp.h"
#include "tests/http/RecordedEvents.h"
#include "tests/http/ScriptedHttpServer.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestSupport.h"

namespace {

using roadtest::Answer;
using roadtest::Response;
using roadtest::ScriptedHttpServer;

// What a case renders: the log and the events of one or more quick GETs on one HTTP object.
struct Rendering {
    std::string text;
    std::vector<int> ports;  // every loopback port the case used, replaced by <port1>, <port2>...

    void AddGet(ClsHttp& http, const std::string& url) {
        XString urlText;
        urlText.SetFromUtf8(url.c_str());
        StringBuffer body;
        Logger log;
        RecordedEvents events;
        const bool ok = http.HttpGet(urlText, body, log, &events);
        StringBuffer rendered;
        log.GetAsText(rendered);
        text += "=== GET " + url + (ok ? " (succeeded)" : " (failed)") + "\n";
        text += rendered.GetString();
        text += "--- events\n";
        for (const std::string& event : events.events) {
            text += event + "\n";
        }
    }
};

std::string Normalised(std::string text, const std::vector<int>& ports) {
    for (size_t i = 0; i < ports.size(); ++i) {
        text = std::regex_replace(text, std::regex(":" + std::to_string(ports[i]) + "\\b"),
                                  ":<port" + std::to_string(i + 1) + ">");
        text = std::regex_replace(text, std::regex("(port: )" + std::to_string(ports[i]) + "\\b"),
                                  "$1<port" + std::to_string(i + 1) + ">");
    }
    // The client's own port, and how long the steps took.
    text = std::regex_replace(text, std::regex("(myPort_\\w*: )\\d+"), "$1<local>");
    text = std::regex_replace(text, std::regex("Elapsed time: \\d+ millisec"),
                              "Elapsed time: <ms> millisec");
    return text;
}

ClsHttp& RssStyle(ClsHttp& http) {
    http.SetFirefoxStyleRequest(true);
    http.Settings().connectTimeout = 2;
    http.Settings().readTimeout = 2;
    return http;
}

struct Case {
    const char* fixture;
    std::function<Rendering()> run;
};

Rendering RedirectChain() {
    ScriptedHttpServer target({{Response("200 OK", "Content-Type: text/xml\r\n", "<rss/>")}});
    ScriptedHttpServer first(
        {{Response("302 Found", "Location: /second.xml\r\n", "moved")},
         {Response("301 Moved Permanently", "Location: " + target.Url("/feed.xml") + "\r\n", "")}});
    ClsHttp http;
    Rendering rendering;
    rendering.ports = {first.Port(), target.Port()};
    rendering.AddGet(RssStyle(http), first.Url("/first.xml"));
    return rendering;
}

Rendering ContinueThenAnswer(bool verbose) {
    ScriptedHttpServer server(
        {{"HTTP/1.1 100 Continue\r\n\r\n" + Response("200 OK", "", "<rss/>")}});
    ClsHttp http;
    http.SetVerboseLogging(verbose);
    Rendering rendering;
    rendering.ports = {server.Port()};
    rendering.AddGet(RssStyle(http), server.Url("/feed.xml"));
    return rendering;
}

Rendering HeaderlessHtml() {
    // One page that the server ends by closing, one that holds an empty line (so that the
    // header read ends inside the page).
    ScriptedHttpServer closing({Answer::Close("<html><body>no header</body></html>")});
    ScriptedHttpServer blankLine(
        {Answer::Close("<!---x-->\r\n<HTML>\r\n\r\n<body>b</body></HTML>")});
    ClsHttp http;
    Rendering rendering;
    rendering.ports = {closing.Port(), blankLine.Port()};
    rendering.AddGet(RssStyle(http), closing.Url("/page"));
    rendering.AddGet(http, blankLine.Url("/page"));
    return rendering;
}

Rendering InvalidHeaderRepeats() {
    ScriptedHttpServer server(std::vector<Answer>(6, Answer{"garbage, no status\r\n\r\n"}));
    ClsHttp http;
    Rendering rendering;
    rendering.ports = {server.Port()};
    rendering.AddGet(RssStyle(http), server.Url("/feed.xml"));
    return rendering;
}

Rendering StalePooledConnection() {
    ScriptedHttpServer server(
        {Answer::Close(Response("200 OK", "", "one")), {Response("200 OK", "", "two")}});
    ClsHttp http;
    Rendering rendering;
    rendering.ports = {server.Port()};
    rendering.AddGet(RssStyle(http), server.Url("/one"));
    EXPECT_TRUE(server.WaitUntilClosedByServer(1));
    rendering.AddGet(http, server.Url("/two"));
    return rendering;
}

// The library's TLS client is the secure channel: its connect fails as a plain one does.
Rendering HttpsConnectionRefused() {
    const int port = testsupport::LoopbackServer::UnusedPort();
    ClsHttp http;
    Rendering rendering;
    rendering.ports = {port};
    rendering.AddGet(RssStyle(http), "https://127.0.0.1:" + std::to_string(port) + "/feed.xml");
    return rendering;
}

Rendering RedirectToHttps() {
    const int tlsPort = testsupport::LoopbackServer::UnusedPort();
    const std::string target = "https://127.0.0.1:" + std::to_string(tlsPort) + "/feed.xml";
    ScriptedHttpServer server({{Response("302 Found", "Location: " + target + "\r\n", "")}});
    ClsHttp http;
    Rendering rendering;
    rendering.ports = {server.Port(), tlsPort};
    rendering.AddGet(RssStyle(http), server.Url("/feed.xml"));
    return rendering;
}

Rendering ConnectionRefused() {
    const int port = testsupport::LoopbackServer::UnusedPort();
    ClsHttp http;
    Rendering rendering;
    rendering.ports = {port};
    rendering.AddGet(RssStyle(http), "http://127.0.0.1:" + std::to_string(port) + "/feed.xml");
    return rendering;
}

// The first line in which the two texts differ, with its number, for a readable failure.
std::string FirstDifference(const std::string& actual, const std::string& expected) {
    size_t lineStart = 0;
    int line = 1;
    for (size_t i = 0; i < actual.size() && i < expected.size() && actual[i] == expected[i]; ++i) {
        if (actual[i] == '\n') {
            lineStart = i + 1;
            ++line;
        }
    }
    auto lineAt = [lineStart](const std::string& text) {
        if (lineStart >= text.size()) {
            return std::string("(end)");
        }
        std::string shown = text.substr(lineStart, text.find('\n', lineStart) - lineStart);
        return std::regex_replace(shown, std::regex("\r"), "\\r");
    };
    return "line " + std::to_string(line) + "\n  now:  " + lineAt(actual) +
           "\n  kept: " + lineAt(expected);
}

std::string FixturePath(const char* name) {
    return std::string(QV_HTTP_FIXTURES) + "/logs/" + name + ".txt";
}

TEST(DriverLog, RenderedLogsStayAsTheyWere) {
    const std::vector<Case> cases = {
        {"redirect-chain", RedirectChain},
        {"continue-then-answer", [] { return ContinueThenAnswer(false); }},
        {"continue-then-answer-verbose", [] { return ContinueThenAnswer(true); }},
        {"headerless-html", HeaderlessHtml},
        {"invalid-header-repeats", InvalidHeaderRepeats},
        {"stale-pooled-connection", StalePooledConnection},
        {"https-connection-refused", HttpsConnectionRefused},
        {"redirect-to-https", RedirectToHttps},
        {"connection-refused", ConnectionRefused},
    };
    const char* update = std::getenv("QV_UPDATE_LOG_FIXTURES");
    const bool updating = update && *update && std::string(update) != "0";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const Rendering rendering = c.run();
        const std::string actual = Normalised(rendering.text, rendering.ports);
        if (updating) {
            testsupport::WriteFileBytes(FixturePath(c.fixture), actual);
            continue;
        }
        const std::string expected = testsupport::ReadFileBytes(FixturePath(c.fixture));
        ASSERT_FALSE(expected.empty()) << "missing fixture " << FixturePath(c.fixture);
        EXPECT_TRUE(actual == expected) << FirstDifference(actual, expected);
    }
}

}  // namespace
