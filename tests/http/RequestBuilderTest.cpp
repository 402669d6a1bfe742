/*
 * Tests the GET request builders by the exact bytes they produce. Each test goes through Build,
 * which copies a Target's URL pieces into GetRequestInputs, lets an optional lambda change them,
 * calls BuildGetRequest, BuildFireFoxGetRequest, BuildIeGetRequest or BuildChosenGetRequest, and
 * gathers the request, the recorded header text, the verb, the request target the builder stored
 * in the HttpControl, and the log. Settings such as range, gzip, proxy, extra headers, cookies and
 * credentials are set on the HttpControl before the call, and their effect is checked by where
 * their line lands in each flavour's fixed header order. Other tests cover RFC 1123 dates,
 * refusing targets with control characters, and reading a system proxy from a registry tree kept
 * as folders and files under QV_REGISTRY_ROOT.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "core/ProgressMonitor.h"
#include "core/StringBuffer.h"
#include "http/ClsHttp.h"
#include "http/GetRequestBuilder.h"
#include "http/HttpControl.h"
#include "http/HttpProxySelection.h"
#include "http/HttpResult.h"
#include "http/message/HttpDate.h"
#include "tests/http/RecordedEvents.h"
#include "tests/support/TestSupport.h"

namespace {

// Copies by GetSize rather than stopping at the first zero byte, so a comparison sees every byte
// the builder wrote.
std::string Str(const StringBuffer& text) {
    return std::string(text.GetString(), text.GetSize());
}

// Renders the whole log as one string so tests can look for single messages in it with find.
std::string LogText(Logger& log) {
    StringBuffer text;
    log.GetAsText(text);
    return text.GetString();
}

// Selects which builder Build calls. AsTheSettingsSay goes through BuildChosenGetRequest, which
// chooses from ieStyleRequest and firefoxStyleRequest; FlavourChoice shows ieStyleRequest wins
// when both are set.
enum class Flavour { Default, Firefox, Ie, AsTheSettingsSay };

// The fixed browser lines, as the two desktop browsers sent them.
const std::string kFfAgent =
    "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.9.1.3) Gecko/20090824 "
    "Firefox/3.5.3 (.NET CLR 3.5.30729)\r\n";
// The Accept line of Flavour::Firefox, which comes right after kFfAgent or after a Range line when
// one is sent.
const std::string kFfAccept =
    "Accept: text/xml,application/xml,application/xhtml+xml,text/html;q=0.9,text/plain;q=0.8,"
    "image/png,*/*;q=0.5\r\n";
// The end of every Flavour::Firefox request before any cookie, credential, token or Referer line.
// The gzip-off case writes it out in full because its Accept-Encoding line sits in the middle.
const std::string kFfTail =
    "Accept-Charset: ISO-8859-1,utf-8;q=0.7,*;q=0.7\r\n"
    "Accept-Encoding: gzip\r\n"
    "Accept-Language: en-us,en;q=0.5\r\n"
    "Keep-Alive: 300\r\n"
    "Connection: keep-alive\r\n";
// The Accept line of Flavour::Ie, always the first header after the request line unless a Range
// line or extra headers come first.
const std::string kIeAccept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, "
    "application/msword, application/x-shockwave-flash, */*\r\n";
// The User-Agent line of Flavour::Ie, after which that flavour places cookies and credential
// lines, then Connection and Host.
const std::string kIeAgent =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1; Trident/4.0; .NET CLR "
    "1.1.4322; .NET CLR 1.0.3705; .NET CLR 2.0.50727; .NET CLR 3.0.04506.648; .NET CLR "
    "3.5.21022; .NET CLR 3.0.4506.2152; .NET CLR 3.5.30729)\r\n";
// The default flavour's lines that follow Accept and Accept-Encoding and come before Host; the
// User-Agent here is what a fresh HttpControl sends.
const std::string kDefaultTail =
    "Accept-Charset: ISO-8859-1,utf-8;q=0.7,*;q=0.7\r\n"
    "Accept-Language: en-us,en;q=0.5\r\n"
    "User-Agent: Quorvel/1.0.0 (+https://quorvel.example/http-agent.html)\r\n";

// One request: the URL's pieces as the URL parser hands them over.
struct Target {
    // The defaults are a plain http URL on port 80 with no query. Cases change single fields, and
    // the builder takes the Host value from host, not from url.
    std::string url = "http://feedhost/feed.xml";
    std::string host = "feedhost";
    int port = 80;
    std::string path = "/feed.xml";
    std::string query;
};

// Everything a test checks after one build; request and headerText are copied so they outlive the
// builder's buffers.
struct Built {
    std::string request;
    std::string headerText;
    std::string verb;
    std::string lastTarget;
    std::string log;
    bool accepted = true;  // BuildChosenGetRequest's answer
};

// adjust and monitor are optional. The caller owns settings, which keeps whatever the builder
// writes into it, such as lastRequestTarget.
Built Build(Flavour flavour, const Target& target, HttpControl& settings,
            const std::function<void(GetRequestInputs&)>& adjust = nullptr,
            ProgressMonitor* monitor = nullptr) {
    GetRequestInputs in;
    // GetRequestInputs holds pointers into target's strings, so target must stay alive and
    // unchanged until the builder returns.
    in.url = target.url.c_str();
    in.host = target.host.c_str();
    in.port = target.port;
    in.path = target.path.c_str();
    in.query = target.query.c_str();
    // Runs after the Target fields are copied, so a lambda can override them or set inputs that
    // have no Target field, such as extraLines, credentials or revalidate.
    if (adjust) {
        adjust(in);
    }
    HttpResult result;
    // Starts non-empty so the tests prove the builder replaces the buffer's text: every expected
    // request begins with the request line, and a refused one comes back as "".
    StringBuffer request("old text that must go");
    Logger log;
    // Stays true for the three direct builders, whose results are not checked here; only
    // BuildChosenGetRequest can refuse.
    bool accepted = true;
    switch (flavour) {
        case Flavour::Default:
            BuildGetRequest(in, settings, result, request, log, monitor);
            break;
        case Flavour::Firefox:
            BuildFireFoxGetRequest(in, settings, result, request, log, monitor);
            break;
        case Flavour::Ie:
            BuildIeGetRequest(in, settings, result, request, log, monitor);
            break;
        case Flavour::AsTheSettingsSay:
            accepted = BuildChosenGetRequest(in, settings, result, request, log, monitor);
            break;
    }
    // lastTarget comes from settings rather than from the request line, showing that the builder
    // records the target it used in the HttpControl.
    return {Str(request),
            Str(result.requestHeaderText),
            Str(result.requestVerb),
            Str(settings.lastRequestTarget),
            LogText(log),
            accepted};
}

}  // namespace

// The URL has capitals, a query and a fragment, yet the request line carries only path and query
// and Host takes the lower-case host piece.
TEST(RequestBuilder, TheRssRoadRequestByteForByte) {
    ClsHttp http;
    // Setters on the ClsHttp reach the builder because Build gets the very HttpControl the object
    // holds through Settings().
    http.SetFirefoxStyleRequest(true);
    http.SetReadFromCache(false);
    http.SetWriteToCache(false);
    Target target;
    target.url = "http://FeedHost/news/feed.xml?a=1#top";
    target.host = "feedhost";
    target.path = "/news/feed.xml";
    target.query = "a=1";
    Built built = Build(Flavour::AsTheSettingsSay, target, http.Settings());
    EXPECT_EQ(built.request,
              "GET /news/feed.xml?a=1 HTTP/1.1\r\n"
              "Host: feedhost\r\n"
              "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.9.1.3) "
              "Gecko/20090824 Firefox/3.5.3 (.NET CLR 3.5.30729)\r\n"
              "Accept: text/xml,application/xml,application/xhtml+xml,text/html;q=0.9,"
              "text/plain;q=0.8,image/png,*/*;q=0.5\r\n"
              "Accept-Charset: ISO-8859-1,utf-8;q=0.7,*;q=0.7\r\n"
              "Accept-Encoding: gzip\r\n"
              "Accept-Language: en-us,en;q=0.5\r\n"
              "Keep-Alive: 300\r\n"
              "Connection: keep-alive\r\n"
              "\r\n");
    // With no cookie folder set, the log both names the chosen builder and says no cookies are
    // added.
    EXPECT_NE(built.log.find("-- BuildFireFoxGetRequest --"), std::string::npos);
    EXPECT_NE(built.log.find("Not auto-adding cookies."), std::string::npos);
    EXPECT_EQ(built.verb, "GET");
    EXPECT_EQ(built.lastTarget, "/news/feed.xml?a=1");
}

// Each case gets a fresh Target and HttpControl in the loop below, so one case's settings never
// leak into the next.
TEST(RequestBuilder, Cases) {
    struct Case {
        const char* name;
        Flavour flavour;
        std::function<void(Target&, HttpControl&)> setup;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"default flavour with the defaults", Flavour::Default, nullptr,
         "GET /feed.xml HTTP/1.1\r\nAccept: */*\r\nAccept-Encoding: gzip\r\n" + kDefaultTail +
             "Host: feedhost\r\nConnection: Keep-Alive\r\n\r\n"},
        {"internet explorer flavour with the defaults", Flavour::Ie, nullptr,
         "GET /feed.xml HTTP/1.1\r\n" + kIeAccept + "Accept-Language: en-us,en;q=0.5\r\n" +
             "Accept-Encoding: gzip\r\n" + kIeAgent +
             "Connection: Keep-Alive\r\nHost: feedhost\r\n\r\n"},
        {"an empty query gives no question mark; an empty path is sent as /", Flavour::Firefox,
         [](Target& t, HttpControl&) {
             // With path "" and query "", the request line becomes "GET / HTTP/1.1" with no
             // question mark.
             t.url = "http://feedhost";
             t.path = "";
         },
         "GET / HTTP/1.1\r\nHost: feedhost\r\n" + kFfAgent + kFfAccept + kFfTail + "\r\n"},
        {"port 8080 is part of the host value", Flavour::Firefox,
         [](Target& t, HttpControl&) { t.port = 8080; },
         "GET /feed.xml HTTP/1.1\r\nHost: feedhost:8080\r\n" + kFfAgent + kFfAccept + kFfTail +
             "\r\n"},
        {"port 443 on a plain URL is left out", Flavour::Ie,
         [](Target& t, HttpControl&) { t.port = 443; },
         "GET /feed.xml HTTP/1.1\r\n" + kIeAccept + "Accept-Language: en-us,en;q=0.5\r\n" +
             "Accept-Encoding: gzip\r\n" + kIeAgent +
             "Connection: Keep-Alive\r\nHost: feedhost\r\n\r\n"},
        {"a host in capitals is sent in lower case", Flavour::Default,
         [](Target& t, HttpControl&) {
             // Host is sent lower-cased, and the non-default port 81 is added: "Host:
             // feedhost.example:81".
             t.host = "FeedHost.Example";
             t.port = 81;
         },
         "GET /feed.xml HTTP/1.1\r\nAccept: */*\r\nAccept-Encoding: gzip\r\n" + kDefaultTail +
             "Host: feedhost.example:81\r\nConnection: Keep-Alive\r\n\r\n"},
        {"range in the default flavour", Flavour::Default,
         [](Target&, HttpControl& s) { s.rangeStart = 1000; },
         "GET /feed.xml HTTP/1.1\r\nRange: bytes=1000-\r\nAccept: */*\r\nAccept-Encoding: "
         "gzip\r\n" +
             kDefaultTail + "Host: feedhost\r\nConnection: Keep-Alive\r\n\r\n"},
        {"range in the firefox flavour", Flavour::Firefox,
         [](Target&, HttpControl& s) { s.rangeStart = 1000; },
         "GET /feed.xml HTTP/1.1\r\nHost: feedhost\r\n" + kFfAgent + "Range: bytes=1000-\r\n" +
             kFfAccept + kFfTail + "\r\n"},
        {"range in the internet explorer flavour", Flavour::Ie,
         [](Target&, HttpControl& s) { s.rangeStart = 5000000000LL; },
         "GET /feed.xml HTTP/1.1\r\nRange: bytes=5000000000-\r\n" + kIeAccept +
             "Accept-Language: en-us,en;q=0.5\r\nAccept-Encoding: gzip\r\n" + kIeAgent +
             "Connection: Keep-Alive\r\nHost: feedhost\r\n\r\n"},
        {"gzip off in the default flavour", Flavour::Default,
         [](Target&, HttpControl& s) { s.acceptGzip = false; },
         "GET /feed.xml HTTP/1.1\r\nAccept: */*\r\nAccept-Encoding: \r\n" + kDefaultTail +
             "Host: feedhost\r\nConnection: Keep-Alive\r\n\r\n"},
        {"gzip off in the firefox flavour", Flavour::Firefox,
         [](Target&, HttpControl& s) { s.acceptGzip = false; },
         "GET /feed.xml HTTP/1.1\r\nHost: feedhost\r\n" + kFfAgent + kFfAccept +
             "Accept-Charset: ISO-8859-1,utf-8;q=0.7,*;q=0.7\r\nAccept-Encoding: \r\n"
             "Accept-Language: en-us,en;q=0.5\r\nKeep-Alive: 300\r\nConnection: "
             "keep-alive\r\n\r\n"},
        {"gzip off in the internet explorer flavour", Flavour::Ie,
         [](Target&, HttpControl& s) { s.acceptGzip = false; },
         "GET /feed.xml HTTP/1.1\r\n" + kIeAccept + "Accept-Language: en-us,en;q=0.5\r\n" +
             "Accept-Encoding: \r\n" + kIeAgent +
             "Connection: Keep-Alive\r\nHost: feedhost\r\n\r\n"},
        {"through a proxy the whole URL is the target, without its fragment", Flavour::Firefox,
         [](Target& t, HttpControl& s) {
             // Through a proxy the request target is the URL without "#top", and the proxy address
             // never appears in the request itself.
             t.url = "http://feedhost/feed.xml?a=1#top";
             t.query = "a=1";
             s.proxyDomain.SetString("proxy.local");
             s.proxyPort = 3128;
         },
         "GET http://feedhost/feed.xml?a=1 HTTP/1.1\r\nHost: feedhost\r\n" + kFfAgent + kFfAccept +
             kFfTail + "\r\n"},
        {"pathOnlyThroughProxy sends path and query", Flavour::Firefox,
         [](Target& t, HttpControl& s) {
             // pathOnlyThroughProxy keeps the proxy but sends "/feed.xml?a=1" as if there were
             // none.
             t.url = "http://feedhost/feed.xml?a=1#top";
             t.query = "a=1";
             s.proxyDomain.SetString("proxy.local");
             s.pathOnlyThroughProxy = true;
         },
         "GET /feed.xml?a=1 HTTP/1.1\r\nHost: feedhost\r\n" + kFfAgent + kFfAccept + kFfTail +
             "\r\n"},
        {"a custom Accept-Encoding replaces the default flavour's own", Flavour::Default,
         [](Target&, HttpControl& s) { s.extraHeaders.AddField("accept-encoding", " identity "); },
         "GET /feed.xml HTTP/1.1\r\naccept-encoding: identity\r\nAccept: */*\r\n" + kDefaultTail +
             "Host: feedhost\r\nConnection: Keep-Alive\r\n\r\n"},
        {"the firefox flavour sends a custom Accept-Encoding and its own", Flavour::Firefox,
         [](Target&, HttpControl& s) { s.extraHeaders.AddField("Accept-Encoding", "identity"); },
         "GET /feed.xml HTTP/1.1\r\nHost: feedhost\r\n" + kFfAgent +
             "Accept-Encoding: identity\r\n" + kFfAccept + kFfTail + "\r\n"},
        {"the internet explorer flavour sends a custom Accept-Encoding and its own", Flavour::Ie,
         [](Target&, HttpControl& s) {
             // The value "2\r\n" comes out as "X-Two: 2\r\n", a single line; Flavour::Ie keeps its
             // own Accept-Encoding after the custom one, so both lines are sent.
             s.extraHeaders.AddField("Accept-Encoding", "identity");
             s.extraHeaders.AddField("X-Two", "2\r\n");
         },
         "GET /feed.xml HTTP/1.1\r\nAccept-Encoding: identity\r\nX-Two: 2\r\n" + kIeAccept +
             "Accept-Language: en-us,en;q=0.5\r\nAccept-Encoding: gzip\r\n" + kIeAgent +
             "Connection: Keep-Alive\r\nHost: feedhost\r\n\r\n"},
        {"settings of the default flavour", Flavour::Default,
         [](Target&, HttpControl& s) {
             // A cleared accept header, charset or connection setting drops that whole line, and
             // addHostHeader false drops Host, leaving five header lines in the order expected
             // below.
             s.httpMethod.SetString("HEAD");
             s.acceptHeader.Clear();
             s.acceptCharset.Clear();
             s.acceptLanguage.SetString("de");
             s.referer.SetString("http://from/");
             s.userAgent.SetString("Agent/2");
             s.addHostHeader = false;
             s.connectionHeader.Clear();
         },
         "HEAD /feed.xml HTTP/1.1\r\nAccept-Encoding: gzip\r\nAccept-Language: de\r\n"
         "Referer: http://from/\r\nUser-Agent: Agent/2\r\n\r\n"},
        {"empty settings fall back to the browsers' own values", Flavour::Firefox,
         [](Target&, HttpControl& s) {
             // Flavour::Firefox ignores the userAgent setting and fills cleared charset and
             // language from its own lines; only the Referer is added, at the end.
             s.acceptCharset.Clear();
             s.acceptLanguage.Clear();
             s.userAgent.SetString("never sent");
             s.referer.SetString("http://from/");
         },
         "GET /feed.xml HTTP/1.1\r\nHost: feedhost\r\n" + kFfAgent + kFfAccept + kFfTail +
             "Referer: http://from/\r\n\r\n"},
        {"the internet explorer language fallback", Flavour::Ie,
         [](Target&, HttpControl& s) {
             // A cleared language in Flavour::Ie becomes "en-us" rather than kFfTail's longer
             // list, and the Referer goes right after Accept.
             s.acceptLanguage.Clear();
             s.referer.SetString("http://from/");
         },
         "GET /feed.xml HTTP/1.1\r\n" + kIeAccept + "Referer: http://from/\r\n" +
             "Accept-Language: en-us\r\nAccept-Encoding: gzip\r\n" + kIeAgent +
             "Connection: Keep-Alive\r\nHost: feedhost\r\n\r\n"},
    };
    // SCOPED_TRACE names the failing case, because the expected strings of many cases differ only
    // by a line or two.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target target;
        HttpControl settings;
        if (c.setup) {
            c.setup(target, settings);
        }
        Built built = Build(c.flavour, target, settings);
        EXPECT_EQ(built.request, c.expected);
        // The recorded header is the request without the empty line that ends it.
        ASSERT_GE(built.request.size(), 2u);
        // For example, a request ending "Connection: Keep-Alive\r\n\r\n" must have a header text
        // ending "Connection: Keep-Alive\r\n".
        EXPECT_EQ(built.headerText, built.request.substr(0, built.request.size() - 2));
        // Together with the next check this shows the header text ends in exactly one CRLF, never
        // the blank line.
        EXPECT_EQ(built.headerText.substr(built.headerText.size() - 2), "\r\n");
        EXPECT_NE(built.headerText.substr(built.headerText.size() - 4), "\r\n\r\n");
    }
}

// Covers caller-supplied extra lines, the token line made from authSchemeName and authToken, and
// conditional revalidation headers.
TEST(RequestBuilder, ExtraLinesTokenAndValidation) {
    HttpControl settings;
    settings.authToken.SetString("TlRMTVNTUAAB");
    // extraLines go in verbatim, and authSchemeName with the token gives "Authorization: NTLM "
    // followed by the token; each flavour puts them in its own place.
    auto withExtras = [](GetRequestInputs& in) {
        in.extraLines = "Authorization: Digest x\r\n";
        in.authSchemeName = "NTLM";
    };
    // Flavour::Firefox puts the extra lines after its agent line and the token line last before
    // the blank line.
    EXPECT_EQ(Build(Flavour::Firefox, Target(), settings, withExtras).request,
              "GET /feed.xml HTTP/1.1\r\nHost: feedhost\r\n" + kFfAgent +
                  "Authorization: Digest x\r\n" + kFfAccept + kFfTail +
                  "Authorization: NTLM TlRMTVNTUAAB\r\n\r\n");
    // Flavour::Ie puts both lines together after Accept-Language, ahead of Accept-Encoding.
    EXPECT_EQ(Build(Flavour::Ie, Target(), settings, withExtras).request,
              "GET /feed.xml HTTP/1.1\r\n" + kIeAccept + "Accept-Language: en-us,en;q=0.5\r\n" +
                  "Authorization: Digest x\r\nAuthorization: NTLM TlRMTVNTUAAB\r\n" +
                  "Accept-Encoding: gzip\r\n" + kIeAgent +
                  "Connection: Keep-Alive\r\nHost: feedhost\r\n\r\n");

    // Cleared so the revalidation requests below carry no Authorization line.
    settings.authToken.Clear();
    // With both an ETag and a date, only If-None-Match is sent, as the first expectation below
    // shows.
    auto byTag = [](GetRequestInputs& in) {
        in.revalidate = true;
        in.cachedETag = "\"v1\"";
        in.cachedDate = 784111777;
    };
    // Without an ETag the date is sent as If-Modified-Since: 784111777 seconds becomes "Sun, 06
    // Nov 1994 08:49:37 GMT".
    auto byDate = [](GetRequestInputs& in) {
        in.revalidate = true;
        in.cachedDate = 784111777;
    };
    // Shared by all three requests below, so any difference among them lies in the conditional
    // line alone.
    const std::string tail = "Accept: */*\r\nAccept-Encoding: gzip\r\n" + kDefaultTail +
                             "Host: feedhost\r\nConnection: Keep-Alive\r\n\r\n";
    EXPECT_EQ(Build(Flavour::Default, Target(), settings, byTag).request,
              "GET /feed.xml HTTP/1.1\r\nIf-None-Match: \"v1\"\r\n" + tail);
    EXPECT_EQ(
        Build(Flavour::Default, Target(), settings, byDate).request,
        "GET /feed.xml HTTP/1.1\r\nIf-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n" + tail);
    // A cached date alone adds nothing; revalidate must be true for any conditional line.
    EXPECT_EQ(Build(Flavour::Default, Target(), settings,
                    [](GetRequestInputs& in) {
                        in.cachedDate = 784111777;  // not asked to revalidate
                    })
                  .request,
              "GET /feed.xml HTTP/1.1\r\n" + tail);
}

// The cases cover the epoch, a leap day, a value above 2147483647 that needs the 64-bit argument,
// and -1, which gives the last second of 1969 instead of being refused.
TEST(RequestBuilder, Rfc1123Dates) {
    struct Case {
        int64_t seconds;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0, "Thu, 01 Jan 1970 00:00:00 GMT"},         {784111777, "Sun, 06 Nov 1994 08:49:37 GMT"},
        {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"}, {4102444799, "Thu, 31 Dec 2099 23:59:59 GMT"},
        {-1, "Wed, 31 Dec 1969 23:59:59 GMT"},
    };
    for (const Case& c : cases) {
        StringBuffer text;
        AppendRfc1123Date(text, c.seconds);
        EXPECT_EQ(Str(text), c.text);
    }
}

// A jar of the host "feedhost" as the cookie store writes it.
const char* const kFeedhostJar =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n\r\n<cookies>\r\n"
    "  <cookie key=\"feedhost,/\" v=\"0\">\r\n    <a>1</a>\r\n    <b>two words</b>\r\n"
    "  </cookie>\r\n"
    "  <cookie key=\"feedhost,/feed.xml\" v=\"0\" secure=\"yes\">\r\n    <s>9</s>\r\n"
    "  </cookie>\r\n"
    "  <cookie key=\"feedhost,/other\" v=\"0\">\r\n    <o>x</o>\r\n  </cookie>\r\n"
    "</cookies>\r\n";

// Cookies come from a jar named after the host plus ".xml", found either in the in-memory table or
// in the cookie folder.
TEST(RequestBuilder, CookieLine) {
    const std::string withoutCookie =
        "GET /feed.xml HTTP/1.1\r\nHost: feedhost\r\n" + kFfAgent + kFfAccept + kFfTail + "\r\n";
    HttpControl settings;
    // No cookie folder, or sending switched off: nothing to add.
    Built built = Build(Flavour::Firefox, Target(), settings);
    EXPECT_NE(built.log.find("Not auto-adding cookies."), std::string::npos);
    // The folder "memory" makes the builder read jars from cookieMemoryTable, keyed here as
    // "feedhost.xml".
    settings.CookieDir.SetString("memory");
    // With sending off, the jar is not used even though it exists, and the request matches
    // withoutCookie byte for byte.
    settings.sendCookies = false;
    settings.cookieMemoryTable.Put("feedhost.xml", StringBuffer(kFeedhostJar));
    built = Build(Flavour::Firefox, Target(), settings);
    EXPECT_NE(built.log.find("Not auto-adding cookies."), std::string::npos);
    EXPECT_EQ(built.request, withoutCookie);

    // The jar's cookies for the path; the secure one only over https.
    settings.sendCookies = true;
    // The monitor carries the sink, so the builder also reports the cookie line it sends as a
    // "CookieToSend=" event.
    RecordedEvents sink;
    ProgressMonitor monitor(&sink, 0);
    // For the path /feed.xml over plain http, the "/" cookies a and b are sent; "/other" does not
    // match, and the secure s=9 is held back. The value with a space is quoted.
    built = Build(Flavour::Firefox, Target(), settings, nullptr, &monitor);
    EXPECT_EQ(built.request, "GET /feed.xml HTTP/1.1\r\nHost: feedhost\r\n" + kFfAgent + kFfAccept +
                                 kFfTail + "Cookie: a=1; b=\"two words\"\r\n\r\n");
    EXPECT_NE(built.log.find("Auto-adding any accumulated cookies."), std::string::npos);
    EXPECT_NE(built.log.find("CookieDomain: feedhost"), std::string::npos) << built.log;
    EXPECT_NE(built.log.find("CookiePath: /feed.xml"), std::string::npos);
    EXPECT_NE(built.log.find("AddingCookie: a=1; b=\"two words\""), std::string::npos);
    EXPECT_EQ(sink.events, std::vector<std::string>{"CookieToSend=a=1; b=\"two words\""});
    // secureConnection adds s=9 after a and b, and Flavour::Ie places the Cookie line between its
    // agent line and Connection.
    built = Build(Flavour::Ie, Target(), settings,
                  [](GetRequestInputs& in) { in.secureConnection = true; });
    EXPECT_NE(built.request.find(kIeAgent + "Cookie: a=1; b=\"two words\"; s=9\r\nConnection:"),
              std::string::npos)
        << built.request;

    // A host without a jar, and a jar with nothing for this host.
    Target other;
    // No jar for "elsewhere": no Cookie line, and the log says both that no cookies exist and that
    // no jar was found.
    other.host = "elsewhere";
    built = Build(Flavour::Default, other, settings);
    EXPECT_EQ(built.request.find("Cookie:"), std::string::npos);
    EXPECT_NE(built.log.find("No cookies exist yet."), std::string::npos);
    EXPECT_NE(built.log.find("No cookie jar found."), std::string::npos);
    // The jar now exists but holds only feedhost keys, so the Cookie line stays away while the
    // "not found" message goes.
    settings.cookieMemoryTable.Put("elsewhere.xml", StringBuffer(kFeedhostJar));
    built = Build(Flavour::Default, other, settings);
    EXPECT_EQ(built.request.find("Cookie:"), std::string::npos);
    EXPECT_EQ(built.log.find("No cookie jar found."), std::string::npos);

    // The same jar as a file of the cookie folder.
    testsupport::TempFolder folder;
    // A real folder path: the builder looks for the file host + ".xml" inside it and logs the full
    // file name even when the file is missing.
    settings.CookieDir.SetString(folder.Path().c_str());
    built = Build(Flavour::Default, Target(), settings);
    EXPECT_NE(built.log.find("Cookie file does not exist."), std::string::npos);
    EXPECT_NE(built.log.find("CookieFilename: " + (folder / "feedhost.xml")), std::string::npos);
    // Once the same jar text is written to the file, the cookies are read and sent just as from
    // memory.
    testsupport::WriteFileBytes(folder / "feedhost.xml", kFeedhostJar);
    built = Build(Flavour::Default, Target(), settings);
    EXPECT_NE(built.request.find("Cookie: a=1; b=\"two words\"\r\n"), std::string::npos)
        << built.request;
}

namespace {

// Returns fixed lines so the tests check only where each flavour places credential lines, not how
// they are made.
class ScriptedCredentials : public RequestCredentialSource {
public:
    void AppendBasicAuthorizationLine(const HttpControl&, StringBuffer& request, LogBase&,
                                      ProgressMonitor*) override {
        request.Append("Authorization: Basic dTpw\r\n");
    }
    void AppendBasicProxyAuthorizationLine(const HttpControl&, StringBuffer& request, LogBase&,
                                           ProgressMonitor*) override {
        request.Append("Proxy-Authorization: Basic cHU6cHA=\r\n");
    }
};

}  // namespace

// Default puts the credential lines after kDefaultTail and before Host, Flavour::Firefox puts them
// last, and Flavour::Ie puts them after its agent line.
TEST(RequestBuilder, CredentialLinesComeFromTheirSourceInEachFlavoursPlace) {
    HttpControl settings;
    ScriptedCredentials credentials;
    auto withCredentials = [&](GetRequestInputs& in) { in.credentials = &credentials; };
    const std::string lines =
        "Authorization: Basic dTpw\r\nProxy-Authorization: Basic cHU6cHA=\r\n";
    EXPECT_EQ(Build(Flavour::Default, Target(), settings, withCredentials).request,
              "GET /feed.xml HTTP/1.1\r\nAccept: */*\r\nAccept-Encoding: gzip\r\n" + kDefaultTail +
                  lines + "Host: feedhost\r\nConnection: Keep-Alive\r\n\r\n");
    EXPECT_EQ(Build(Flavour::Firefox, Target(), settings, withCredentials).request,
              "GET /feed.xml HTTP/1.1\r\nHost: feedhost\r\n" + kFfAgent + kFfAccept + kFfTail +
                  lines + "\r\n");
    EXPECT_EQ(Build(Flavour::Ie, Target(), settings, withCredentials).request,
              "GET /feed.xml HTTP/1.1\r\n" + kIeAccept + "Accept-Language: en-us,en;q=0.5\r\n" +
                  "Accept-Encoding: gzip\r\n" + kIeAgent + lines +
                  "Connection: Keep-Alive\r\nHost: feedhost\r\n\r\n");
}

// After a redirect to another origin nothing that authenticates to the server goes along, in
// any flavour; the proxy's credentials still go to the proxy.
TEST(RequestBuilder, WithoutServerCredentialsOnlyTheProxyLineStays) {
    ScriptedCredentials credentials;
    // Every source of a server Authorization line is set below (credentials, extra lines, token,
    // login, an extra header), and withServerCredentials false must hold back all of them.
    auto withheld = [&](GetRequestInputs& in) {
        in.credentials = &credentials;
        in.extraLines = "Authorization: Digest x\r\n";
        in.authSchemeName = "NTLM";
        in.withServerCredentials = false;
    };
    // The three pairs are (ie, firefox) and reach the default, Flavour::Firefox and Flavour::Ie
    // builders in turn through BuildChosenGetRequest.
    for (auto style :
         {std::make_pair(false, false), std::make_pair(false, true), std::make_pair(true, false)}) {
        HttpControl settings;
        settings.ieStyleRequest = style.first;
        settings.firefoxStyleRequest = style.second;
        settings.login.SetFromUtf8("u");
        settings.authToken.SetString("TlRMTVNTUAAB");
        settings.extraHeaders.AddField("Authorization", "Bearer token");
        settings.extraHeaders.AddField("X-Trace", "1");
        const Built built = Build(Flavour::AsTheSettingsSay, Target(), settings, withheld);
        EXPECT_TRUE(built.accepted);
        // Searching for "\nAuthorization" skips "Proxy-Authorization", which must still be present
        // as the next check shows.
        EXPECT_EQ(built.request.find("\nAuthorization"), std::string::npos) << built.request;
        EXPECT_NE(built.request.find("Proxy-Authorization: Basic cHU6cHA=\r\n"), std::string::npos);
        // Withholding is limited to credentials; an unrelated extra header still goes out.
        EXPECT_NE(built.request.find("X-Trace: 1\r\n"), std::string::npos);
        EXPECT_NE(built.log.find("The credentials stay with their server"), std::string::npos);
    }
}

// Whatever a URL came from (a redirect, a caller, the command line), a byte that could end a
// line of the request keeps the request from being built at all.
TEST(RequestBuilder, ControlCharactersInTheTargetOrHostRefuseTheRequest) {
    // Each case spoils one piece with a single control byte: CR, LF, ESC, tab or DEL, in the path,
    // query, host or URL.
    struct Case {
        const char* what;
        std::function<void(Target&)> spoil;
    };
    const Case cases[] = {
        {"a path with CR LF", [](Target& t) { t.path = "/a\r\nX-Injected: yes"; }},
        {"a query with a line feed", [](Target& t) { t.query = "a=1\nb"; }},
        {"a host with a carriage return", [](Target& t) { t.host = "feedhost\rX: y"; }},
        {"a URL with an escape", [](Target& t) { t.url = "http://feedhost/\x1B[0m"; }},
        {"a path with a tab", [](Target& t) { t.path = "/a\tb"; }},
        {"a path with DEL", [](Target& t) { t.path = "/a\x7F"; }},
    };
    for (const Case& c : cases) {
        Target target;
        c.spoil(target);
        HttpControl settings;
        const Built built = Build(Flavour::AsTheSettingsSay, target, settings);
        EXPECT_FALSE(built.accepted) << c.what;
        // The buffer held old text before the call, so "" shows a refused build leaves nothing
        // that could still be sent.
        EXPECT_EQ(built.request, "") << c.what;
        EXPECT_NE(built.log.find("The request target or host holds control characters"),
                  std::string::npos)
            << c.what;
    }
    Target fine;
    // Percent-escaped CR LF is ordinary text and passes, so the check is on raw bytes only.
    fine.path = "/a%20b%0D%0A";  // escaped, they are harmless text
    HttpControl settings;
    EXPECT_TRUE(Build(Flavour::AsTheSettingsSay, fine, settings).accepted);
}

// The third case sets both switches and expects the Ie builder, so ieStyleRequest takes
// precedence.
TEST(RequestBuilder, FlavourChoice) {
    struct Case {
        bool ie, firefox;
        const char* logged;
    };
    for (const Case& c : std::vector<Case>{{false, false, "-- BuildGetRequest --"},
                                           {false, true, "-- BuildFireFoxGetRequest --"},
                                           {true, true, "-- BuildIeGetRequest --"}}) {
        HttpControl settings;
        settings.ieStyleRequest = c.ie;
        settings.firefoxStyleRequest = c.firefox;
        EXPECT_NE(Build(Flavour::AsTheSettingsSay, Target(), settings).log.find(c.logged),
                  std::string::npos)
            << c.logged;
    }
}

TEST(RequestBuilder, SystemProxyFromTheBrowserSettings) {
    testsupport::TempFolder registry;
    // The registry root points at the temp folder; a key is a folder path and each value a file
    // named after it.
    testsupport::ScopedEnv root("QV_REGISTRY_ROOT", registry.Path());
    const std::string key =
        registry / "HKEY_CURRENT_USER/Software/Microsoft/Windows/CurrentVersion/Internet Settings";

    HttpControl settings;
    settings.useSystemProxy = true;
    // No settings at all: no proxy, and the missing value is named.
    Built built = Build(Flavour::Firefox, Target(), settings);
    EXPECT_EQ(built.lastTarget, "/feed.xml");
    EXPECT_NE(built.log.find("Failed to read registry: CURRENT_USER/Software/Microsoft/Windows/"
                             "CurrentVersion/Internet Settings/ProxyServer"),
              std::string::npos);

    testsupport::MakeFolders(key);
    // ProxyServer alone is not enough: without ProxyEnable the target stays the path and the log
    // names the missing ProxyEnable.
    testsupport::WriteFileBytes(key + "/ProxyServer", "http=webproxy:8888;https=tlsproxy:9999\n");
    built = Build(Flavour::Firefox, Target(), settings);
    EXPECT_EQ(built.lastTarget, "/feed.xml");
    EXPECT_NE(built.log.find("Internet Settings/ProxyEnable"), std::string::npos);

    // Once enabled, the proxy is used and the target becomes the full URL; for an http URL the
    // "http=" entry is chosen.
    testsupport::WriteFileBytes(key + "/ProxyEnable", "1\n");
    built = Build(Flavour::Firefox, Target(), settings);
    EXPECT_EQ(built.lastTarget, "http://feedhost/feed.xml");
    EXPECT_NE(built.log.find("IE_Proxy: webproxy:8888"), std::string::npos) << built.log;
    EXPECT_NE(built.log.find("IE_ProxyEnabled: 1"), std::string::npos);

    Target secure;
    // The upper-case scheme still counts as https, so the "https=" entry, tlsproxy:9999, is
    // chosen.
    secure.url = "HTTPS://feedhost/feed.xml";
    secure.port = 443;
    built = Build(Flavour::Firefox, secure, settings);
    EXPECT_NE(built.log.find("IE_Proxy: tlsproxy:9999"), std::string::npos);

    // A ProxyEnable of "0" switches the system proxy off again even though ProxyServer is still
    // set.
    testsupport::WriteFileBytes(key + "/ProxyEnable", "0");
    built = Build(Flavour::Firefox, Target(), settings);
    EXPECT_EQ(built.lastTarget, "/feed.xml");

    // A configured proxy wins over the browser settings.
    settings.proxyDomain.SetString("configured");
    // With proxyDomain set, the registry values are not even consulted, so no IE_Proxy line is
    // logged.
    built = Build(Flavour::Firefox, Target(), settings);
    EXPECT_EQ(built.lastTarget, "http://feedhost/feed.xml");
    EXPECT_EQ(built.log.find("IE_Proxy"), std::string::npos);
}

// Calls SelectHttpProxy directly and checks the host and port it derives from each ProxyServer
// text.
TEST(RequestBuilder, SystemProxyHostAndPort) {
    testsupport::TempFolder registry;
    testsupport::ScopedEnv root("QV_REGISTRY_ROOT", registry.Path());
    const std::string key =
        registry / "HKEY_CURRENT_USER/Software/Microsoft/Windows/CurrentVersion/Internet Settings";
    testsupport::MakeFolders(key);
    testsupport::WriteFileBytes(key + "/ProxyEnable", "1");
    struct Case {
        const char* setting;
        const char* url;
        const char* host;
        int port;
    };
    // A missing, empty or out-of-range port such as 99999 becomes 80; with no entry for the URL's
    // scheme, or an empty setting, the host is empty and the port stays the configured 3128.
    const std::vector<Case> cases = {
        {"webproxy:8888", "http://h/", "webproxy", 8888},
        {"webproxy", "http://h/", "webproxy", 80},
        {"webproxy:", "http://h/", "webproxy", 80},
        {"webproxy:99999", "http://h/", "webproxy", 80},
        {"ftp=f:21;https=s:443", "http://h/", "", 3128},
        {"ftp=f:21;https=s:8443", "https://h/", "s", 8443},
        {"", "http://h/", "", 3128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        testsupport::WriteFileBytes(key + "/ProxyServer", c.setting);
        HttpControl settings;
        settings.useSystemProxy = true;
        // 3128 is what a case sees back when no system proxy applies, showing the configured port
        // is left untouched then.
        settings.proxyPort = 3128;
        HttpProxy proxy;
        Logger log;
        SelectHttpProxy(settings, c.url, false, proxy, log);
        EXPECT_EQ(Str(proxy.host), c.host);
        EXPECT_EQ(proxy.port, c.port);
        EXPECT_EQ(LogText(log).find("IE_Proxy"), std::string::npos);  // the quiet form
    }
}
