// Cookies apart from the network: the registrable domain and the jar's name, reading Set-Cookie
// values and dates, which cookies a request carries, and the jars in memory and in files.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "core/ProgressMonitor.h"
#include "core/StringBuffer.h"
#include "http/CookieJarDocument.h"
#include "http/CookieMemoryTable.h"
#include "http/HttpControl.h"
#include "http/HttpCookieStore.h"
#include "http/message/Cookie.h"
#include "http/message/CookieJar.h"
#include "http/message/HttpDate.h"
#include "http/message/HttpResponseHeader.h"
#include "http/message/RegistrableDomain.h"
#include "tests/http/RecordedEvents.h"
#include "tests/support/TestSupport.h"

namespace {

// Copies exactly GetSize() bytes rather than stopping at the first NUL, so any byte a cookie value
// holds reaches the comparison.
std::string Str(const StringBuffer& text) {
    return std::string(text.GetString(), text.GetSize());
}

// Counts matches that may overlap, because each search restarts one character after the last hit:
// "aa" is found twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Renders everything the Logger has collected, so a test can search it for the lines a cookie call
// wrote.
std::string LogText(Logger& log) {
    StringBuffer text;
    log.GetAsText(text);
    return text.GetString();
}

constexpr int64_t kNow = 1700000000;  // Tue, 14 Nov 2023 22:13:20 GMT

// The pairs of a cookie as "name=value" joined by "; ".
std::string Pairs(const Cookie& cookie) {
    // Flags that carry no value come out with an empty one: "a=1; HttpOnly" reads back as "a=1;
    // HttpOnly=".
    std::string text;
    for (uint32_t i = 0; i < cookie.PairCount(); ++i) {
        text += (i ? "; " : "") + Str(cookie.Name(i)) + "=" + Str(cookie.Value(i));
    }
    return text;
}

// The caller owns the returned cookie. The default domain is applied only when the Set-Cookie text
// named none, so a cookie with its own Domain keeps it.
Cookie* MakeCookie(const char* setCookie, const char* defaultDomain = ".example.com") {
    auto* cookie = new Cookie();
    cookie->ParseSetCookie(setCookie, 0);
    if (cookie->Domain().IsEmpty()) {
        cookie->SetDomain(defaultDomain);
    }
    return cookie;
}

// Uses plain HTTP and the fixed clock kNow unless told otherwise, so expiry results do not depend
// on when the test runs.
std::string HeaderValue(const CookieJar& jar, const char* host, const char* path,
                        bool secure = false, int64_t now = kNow) {
    StringBuffer value;
    CookieHeaderValue(jar, host, path, secure, now, value);
    return Str(value);
}

// The jar text of a memory table entry ("" when there is none).
std::string MemoryJar(const HttpControl& settings, const char* name) {
    // Get leaves the buffer empty when the table has no entry for the name.
    StringBuffer text;
    settings.cookieMemoryTable.Get(name, text);
    return Str(text);
}

}  // namespace

// Each host goes straight to RegistrableDomain, with no jar or network involved. The cases cover
// ordinary names, the few hosting suffixes that give each customer a site, country and state
// second levels, hosts with port, path or query trailing, and addresses.
TEST(Cookies, RegistrableDomain) {
    struct Case {
        const char* host;
        const char* domain;
    };
    const std::vector<Case> cases = {
        {"shop.example.com", "example.com"},
        {"a.b.shop.example.org", "example.org"},
        {"example.com", "example.com"},
        {"example.de", "example.de"},  // two labels, whatever the top
        {"www.example.museum", "example.museum"},
        {"me.blogspot.com", "me.blogspot.com"},  // every blog its own site
        {"me.wordpress.net", "me.wordpress.net"},
        {"www.me.blogspot.com", "blogspot.com"},  // only with exactly three labels
        {"me.blogspot.org", "blogspot.org"},
        {"shop.example.co.uk", "example.co.uk"},
        {"example.co.uk", "example.co.uk"},
        {"www.example.com.au", "example.com.au"},
        {"agency.gov.uk", "agency.gov.uk"},
        {"www.example.de", "example.de"},
        {"shop.gov.info", "gov.info"},
        {"www.city.ny.us", "city.ny.us"},  // under a state: the whole host, without "www."
        {"www.ny.us", "ny.us"},
        {"www.agency.fed.us", "agency.fed.us"},
        {"agency.dni.us", "agency.dni.us"},
        {"www.example.us", "example.us"},
        {"localhost", "localhost"},
        {"  Shop.Example.COM:8080/x ", "Example.COM"},  // cut at ":"; letters as given
        {"host.example.com%20x", "example.com"},
        {"a.example.com?x=1", "example.com"},
        {"192.168.0.1", "192.168.0.1"},  // an address is its own site
        {"10.0.0.1", "10.0.0.1"},
        {"1.2.3.256", "3.256"},  // not an address
        {"", ""},
    };
    // A fresh buffer per case keeps one result from leaking into the next.
    for (const Case& c : cases) {
        StringBuffer domain;
        RegistrableDomain(c.host, domain);
        EXPECT_EQ(Str(domain), c.domain) << c.host;
    }
}

// The jar name is the registrable domain, lower-cased, with dots turned into underscores and
// ".xml" appended. Leading dots and spaces are dropped first: " .Shop.Example.COM " gives
// example_com.xml.
TEST(Cookies, JarName) {
    struct Case {
        const char* host;
        const char* name;  // empty: no name
    };
    // Any host whose name could climb out of the cookie folder, through a slash, a backslash or
    // "..", gets no name at all.
    const std::vector<Case> cases = {
        {"shop.example.com", "example_com.xml"},
        {" .Shop.Example.COM ", "example_com.xml"},
        {"www.example.co.uk", "example_co_uk.xml"},
        {"localhost", "localhost.xml"},
        {"127.0.0.1", "127_0_0_1.xml"},
        {"", ""},
        {":80", ""},
        {"x/y", ""},  // never a path outside the cookie folder
        {"../etc", ""},
        {"evil\\..\\x", ""},
    };
    for (const Case& c : cases) {
        StringBuffer name;
        // The return value must say whether a name was made. An expected empty name means the call
        // has to fail.
        EXPECT_EQ(CookieJarName(c.host, name), *c.name != '\0') << c.host;
        EXPECT_EQ(Str(name), c.name) << c.host;
    }
}

// Only the parser runs here. Domain, Path, Expires, Version, Max-Age, Secure and Discard are
// pulled out as attributes, and everything else stays a name/value pair in the order given.
TEST(Cookies, ParseSetCookie) {
    struct Case {
        const char* value;
        const char* pairs;
        const char* domain;
        const char* path;
        const char* expire;
        int version;
        // -99 is this table's mark for "HasMaxAge is false". No real case uses it, so a parsed 0
        // or a negative value stays distinguishable.
        int maxAge;  // -99: none
        bool secure;
        bool discard;
    };
    // Rows to note: the port is cut from Domain, and only version 1 is kept (2 gives 0). A Max-Age
    // that is not a number counts as none, a huge one is clamped to 2147483647, and an unclosed
    // quote ends at the next ';'.
    const std::vector<Case> cases = {
        {"sid=abc", "sid=abc", "", "", "", 0, -99, false, false},
        {"sid=abc; Domain=.example.com:8080; Path=/a; Expires=Wed, 01 Jan 2031 00:00:00 GMT",
         "sid=abc", ".example.com", "/a", "Wed, 01 Jan 2031 00:00:00 GMT", 0, -99, false, false},
        {" a = \"x y\" ;; SECURE; Discard ; Max-Age=60", "a=x y", "", "", "", 0, 60, true, true},
        {"a=\"unclosed; b=closed\"", "a=unclosed; b=closed", "", "", "", 0, -99, false, false},
        {"a=1; HttpOnly; SameSite=Lax", "a=1; HttpOnly=; SameSite=Lax", "", "", "", 0, -99, false,
         false},
        {"a=1; version=1; port=80; comment=c; commentUrl=u", "a=1", "", "", "", 1, -99, false,
         false},
        {"a=1; version=2", "a=1", "", "", "", 0, -99, false, false},
        {"a=1; max-age=abc; =x", "a=1", "", "", "", 0, -99, false, false},
        {"a=1; max-age=0", "a=1", "", "", "", 0, 0, false, false},
        {"a=1; max-age=-5", "a=1", "", "", "", 0, -5, false, false},
        {"a=1; max-age=99999999999", "a=1", "", "", "", 0, 2147483647, false, false},
        {"q=a=b", "q=a=b", "", "", "", 0, -99, false, false},
        {"", "", "", "", "", 0, -99, false, false},
    };
    // Every field is checked on every case, so a parser change that leaks an attribute into the
    // pairs fails here.
    for (const Case& c : cases) {
        Cookie cookie;
        cookie.ParseSetCookie(c.value, 0);
        EXPECT_EQ(Pairs(cookie), c.pairs) << c.value;
        EXPECT_EQ(Str(cookie.Domain()), c.domain) << c.value;
        EXPECT_EQ(Str(cookie.Path()), c.path) << c.value;
        EXPECT_EQ(Str(cookie.Expire()), c.expire) << c.value;
        EXPECT_EQ(cookie.Version(), c.version) << c.value;
        EXPECT_EQ(cookie.HasMaxAge() ? cookie.MaxAge() : -99, c.maxAge) << c.value;
        EXPECT_EQ(cookie.Secure(), c.secure) << c.value;
        EXPECT_EQ(cookie.Discard(), c.discard) << c.value;
    }
}

TEST(Cookies, CollectCookiesFromAResponse) {
    // Field names match without regard to case. Set-Cookie-X is a different field and must be
    // ignored.
    const std::string block =
        "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nset-cookie2: b=2; Domain=.other.com\r\n"
        "Set-Cookie2: c=3; Version=0\r\nSet-Cookie-X: no=1\r\n\r\n";
    HttpResponseHeader header;
    header.ParseResponseHeader(block.data(), static_cast<uint32_t>(block.size()));
    CookieJar jar;
    // ".example.com" fills in only where a cookie named no domain. The Set-Cookie2 cookie keeps
    // ".other.com".
    header.CollectCookies(".example.com", jar);
    ASSERT_EQ(jar.Count(), 3u);
    EXPECT_EQ(Pairs(*jar.At(0)), "a=1");
    EXPECT_EQ(Str(jar.At(0)->Domain()), ".example.com");
    // A plain Set-Cookie gives version 0. Set-Cookie2 gives 1 unless its own Version attribute
    // says otherwise, as the third cookie shows.
    EXPECT_EQ(jar.At(0)->Version(), 0);
    EXPECT_EQ(Str(jar.At(1)->Domain()), ".other.com");
    EXPECT_EQ(jar.At(1)->Version(), 1);
    EXPECT_EQ(jar.At(2)->Version(), 0);
}

// ParseHttpDate accepts the three standard formats plus the dashed form cookies use, in any letter
// case. It rejects dates with a missing field or a field out of range.
TEST(Cookies, HttpDates) {
    struct Case {
        const char* text;
        int64_t seconds;  // -1: not a date
    };
    // A two-digit year below 70 is read as 20xx, so "01-Jan-69" matches the four-digit 2069 row.
    const std::vector<Case> cases = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},   // RFC 1123
        {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},  // RFC 850
        {"Sun Nov  6 08:49:37 1994", 784111777},        // asctime
        {"Sun, 06-Nov-1994 08:49:37 GMT", 784111777},   // the mixed form of cookies
        {"thu, 01 jan 1970 00:00:00 gmt", 0},
        {"Tue, 29 Feb 2000 23:59:59 GMT", 951868799},
        {"Fri, 01 Jan 2069 00:00:00 GMT", 3124224000},
        {"Thu, 01-Jan-69 00:00:00 GMT", 3124224000},  // two digits below 70: 20xx
        {"Thu, 31 Dec 9999 23:59:59 GMT", 253402300799},
        {"Sun, 06 Nov 1994 08:49 GMT", -1},     // no seconds
        {"Sun, 06 Nov 1994 24:00:00 GMT", -1},  // hour out of range
        {"Sun, 32 Nov 1994 08:49:37 GMT", -1},
        {"Sun, 06 Foo 1994 08:49:37 GMT", -1},
        {"Sun, 06 Nov 1600 08:49:37 GMT", -1},
        {"Sun, 06 Nov 19945 08:49:37 GMT", -1},
        {"tomorrow", -1},
        {"", -1},
    };
    for (const Case& c : cases) {
        // Starting at -1 means the failing rows, which expect -1, also check that a rejected date
        // leaves or sets the output to -1.
        int64_t seconds = -1;
        const bool read = ParseHttpDate(c.text, seconds);
        EXPECT_EQ(read, c.seconds != -1) << c.text;
        EXPECT_EQ(seconds, c.seconds) << c.text;
    }
    // What is written reads back.
    StringBuffer written;
    // AppendRfc1123Date's output must parse back to the same second, so writer and reader agree on
    // the format.
    AppendRfc1123Date(written, 1234567890);
    int64_t seconds = 0;
    EXPECT_TRUE(ParseHttpDate(written.GetString(), seconds));
    EXPECT_EQ(seconds, 1234567890);
}

// Cookies are sent in jar order. Once a name has been written, later cookies with that name are
// skipped, which is why "a=shadowed" appears only where "a=1" (Path=/a) does not match.
TEST(Cookies, WhichCookiesARequestCarries) {
    CookieJar jar;
    jar.Append(MakeCookie("a=1; Path=/a"));
    jar.Append(MakeCookie("b=two words"));
    jar.Append(MakeCookie("a=shadowed"));  // a name already written is skipped
    jar.Append(MakeCookie("host=1; Domain=example.com; Path=/"));
    jar.Append(MakeCookie("p=1; Domain=p.example.com"));
    jar.Append(MakeCookie("s=1; Secure"));
    jar.Append(MakeCookie("old=1; Expires=Sun, 06 Nov 1994 08:49:37 GMT"));
    jar.Append(MakeCookie("new=1; Expires=Wed, 01 Jan 2031 00:00:00 GMT"));
    // Received 61 seconds before kNow with Max-Age 60, this cookie ended at kNow-1 and must not be
    // sent.
    auto* dead = MakeCookie("aged=1; Max-Age=60");
    dead->SetReceivedAt(kNow - 61);
    jar.Append(dead);
    auto* alive = MakeCookie("fresh=1; Max-Age=60; Expires=Sun, 06 Nov 1994 08:49:37 GMT");
    // Received at kNow-59 with Max-Age 60, it lives until kNow+1. Its Expires lies in the past, so
    // this row proves Max-Age takes precedence.
    alive->SetReceivedAt(kNow - 59);  // Max-Age wins over Expires
    jar.Append(alive);

    struct Case {
        const char* host;
        const char* path;
        bool secure;
        const char* value;
    };
    // "host=1" names its Domain without a leading dot yet still reaches subdomains. "s=1" goes
    // only on the secure row, and neither "old" nor "aged" appears anywhere.
    const std::vector<Case> cases = {
        {"web.example.com", "/a/b", false, "a=1; b=\"two words\"; host=1; new=1; fresh=1"},
        {"web.example.com", "/b", false, "b=\"two words\"; a=shadowed; host=1; new=1; fresh=1"},
        {"web.example.com", "/a", true, "a=1; b=\"two words\"; host=1; s=1; new=1; fresh=1"},
        {"example.com", "/ab", false, "a=1; b=\"two words\"; host=1; new=1; fresh=1"},
        {"EXAMPLE.com", "/", false, "b=\"two words\"; a=shadowed; host=1; new=1; fresh=1"},
        {"p.example.com", "/", false, "b=\"two words\"; a=shadowed; host=1; p=1; new=1; fresh=1"},
        {"x.p.example.com", "/", false, "b=\"two words\"; a=shadowed; host=1; p=1; new=1; fresh=1"},
        {"shop.example.com", "/", false,  // ends with "p.example.com", but is not under it
         "b=\"two words\"; a=shadowed; host=1; new=1; fresh=1"},
        {"badexample.com", "/", false, ""},
        {"example.org", "/", false, ""},
    };
    // The host, path and scheme in the failure message identify the row that went wrong.
    for (const Case& c : cases) {
        EXPECT_EQ(HeaderValue(jar, c.host, c.path, c.secure), c.value)
            << c.host << c.path << (c.secure ? " https" : "");
    }
    // The date that ends a cookie: still sent one second before it.
    EXPECT_NE(HeaderValue(jar, "example.com", "/", false, 1924991999).find("new=1"),
              std::string::npos);
    // At the exact second of its Expires the cookie is no longer sent. The check above, one second
    // earlier, still finds it.
    EXPECT_EQ(HeaderValue(jar, "example.com", "/", false, 1924992000).find("new=1"),
              std::string::npos);
}

// A CR or LF anywhere in a name or value could start a new header line. Such a pair is left out of
// the Cookie value, and its name is not marked as written.
TEST(Cookies, APairThatWouldEndTheCookieLineIsNotSent) {
    CookieJar jar;
    jar.Append(MakeCookie("lf=1\nX-Injected: 1"));
    jar.Append(MakeCookie("cr=1\rX-Injected: 1"));
    jar.Append(MakeCookie("na\nme=1"));
    jar.Append(MakeCookie("lf=clean; ok=1"));  // the name stays free for a clean pair
    EXPECT_EQ(HeaderValue(jar, "www.example.com", "/"), "lf=clean; ok=1");
}

// The keys copy the jar naming pattern used by the other tests.
TEST(Cookies, MemoryTable) {
    CookieMemoryTable table;
    // Far more keys than buckets: every one found again, each with its own value.
    for (int i = 0; i < 1000; ++i) {
        const std::string key = "site" + std::to_string(i) + "_com.xml";
        ASSERT_TRUE(table.Put(key.c_str(), StringBuffer(std::to_string(i).c_str())));
    }
    EXPECT_EQ(table.Count(), 1000u);
    StringBuffer value;
    // Every 97th key is checked (0, 97, … 970), eleven lookups spread across the whole table.
    for (int i = 0; i < 1000; i += 97) {
        ASSERT_TRUE(table.Get(("site" + std::to_string(i) + "_com.xml").c_str(), value));
        EXPECT_EQ(Str(value), std::to_string(i));
    }
    EXPECT_FALSE(table.Get("nosuch.xml", value));
    // Putting an existing key replaces the value. Put still reports true, and Count stays at 1000.
    EXPECT_TRUE(table.Put("site5_com.xml", StringBuffer("replaced")));
    EXPECT_EQ(table.Count(), 1000u);

    // The copy is taken before the removal, so the checks below show it holds its own entries and
    // not a view of the original.
    CookieMemoryTable copy(table);
    EXPECT_TRUE(table.Remove("site5_com.xml"));
    EXPECT_FALSE(table.Remove("site5_com.xml"));
    EXPECT_FALSE(table.Get("site5_com.xml", value));
    ASSERT_TRUE(copy.Get("site5_com.xml", value));  // the copy is its own
    EXPECT_EQ(Str(value), "replaced");
    EXPECT_EQ(copy.Count(), 1000u);
}

namespace {

// The exact text SaveCookie writes for one cookie: CRLF line ends, two-space indent, and a key of
// "domain,path". The element and each child carry a version attribute v.
constexpr const char* kSidJar =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n\r\n<cookies>\r\n"
    "  <cookie key=\".example.com,/\" v=\"0\">\r\n    <sid v=\"0\">1</sid>\r\n  </cookie>\r\n"
    "</cookies>\r\n";

// One cookie as a response from `host` sets it: without a domain it belongs to the site.
std::unique_ptr<Cookie> Received(const char* setCookie, const char* host = "shop.example.com") {
    StringBuffer site;
    RegistrableDomain(host, site);
    const std::string defaultDomain = "." + Str(site);
    return std::unique_ptr<Cookie>(MakeCookie(setCookie, defaultDomain.c_str()));
}

// Bundles the settings and log that SaveCookie and LoadCookieJar share. CookieDir is either a
// folder path or "memory" in any case, meaning the settings' own memory table.
struct CookieFolder {
    HttpControl settings;
    Logger log;

    explicit CookieFolder(const std::string& cookieDir) {
        settings.CookieDir.SetString(cookieDir.c_str());
    }

    // The memory table is always passed. The CookieDir value decides whether it or the folder
    // holds the jar.
    bool Save(const char* setCookie, const char* host = "shop.example.com", int64_t now = kNow,
              ProgressMonitor* monitor = nullptr) {
        return SaveCookie(settings.CookieDir.GetString(), &settings.cookieMemoryTable, host,
                          *Received(setCookie, host), log, monitor, now);
    }
    // The Cookie value a request would carry ("(no jar)" when none loads).
    std::string Sent(const char* host, const char* path, bool secure = false, int64_t now = kNow) {
        // "(no jar)" keeps a failed load apart from a jar that loads but yields an empty Cookie
        // value.
        CookieJar jar;
        if (!LoadCookieJar(settings.CookieDir.GetString(), &settings.cookieMemoryTable, host, path,
                           jar, log)) {
            return "(no jar)";
        }
        return HeaderValue(jar, host, path, secure, now);
    }
    std::string Log() { return LogText(log); }
};

// Sorted, because directory_iterator gives no fixed order and the tests compare whole lists.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// The host carries a port, yet the jar is still example_com.xml and the log records the host
// without it.
TEST(CookieStore, SameCookieTwiceUpdatesOneElement) {
    CookieFolder memory("MEMORY");
    RecordedEvents sink;
    // The monitor reports one event per SaveCookie, holding an XML summary of the cookie being
    // saved.
    ProgressMonitor monitor(&sink, 0);
    ASSERT_TRUE(memory.Save("sid=1; Path=/", "shop.example.com:8080", kNow, &monitor));
    EXPECT_EQ(MemoryJar(memory.settings, "example_com.xml"), kSidJar);
    const std::string log = memory.Log();
    EXPECT_NE(log.find("SaveCookie"), std::string::npos) << log;
    EXPECT_NE(log.find("CookieDir: MEMORY"), std::string::npos) << log;
    EXPECT_NE(log.find("Domain: shop.example.com\r\n"), std::string::npos) << log;
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0],
              "SavingCookie=\r\n<SavingCookie>\r\n  <CookieDir>MEMORY</CookieDir>\r\n"
              "  <Domain>.example.com</Domain>\r\n  <Path>/</Path>\r\n  <Expire />\r\n"
              "  <NameValuePairs>\r\n    <CookieName>sid</CookieName>\r\n"
              "    <CookieValue>1</CookieValue>\r\n  </NameValuePairs>\r\n</SavingCookie>\r\n");

    // A second Set-Cookie with the same domain, path and name replaces the child in place. A new
    // name is appended to the same cookie element, so one element remains.
    ASSERT_TRUE(memory.Save("sid=2; Path=/; Secure"));
    ASSERT_TRUE(memory.Save("theme=dark; Path=/"));
    const std::string jar = MemoryJar(memory.settings, "example_com.xml");
    EXPECT_EQ(Occurrences(jar, "<cookie "), 1u) << jar;
    EXPECT_NE(jar.find("secure=\"yes\""), std::string::npos) << jar;
    EXPECT_NE(jar.find("<sid v=\"0\" secure=\"yes\">2</sid>\r\n    <theme v=\"0\">dark</theme>"),
              std::string::npos)
        << jar;
    EXPECT_EQ(memory.Sent("web.example.com", "/x", true), "sid=2; theme=dark");
    // The secure flag is the one cookie's: its neighbour on the same path still goes over http.
    EXPECT_EQ(memory.Sent("web.example.com", "/x", false), "theme=dark");
    // All three saves went to one site, so the memory table holds a single jar.
    EXPECT_EQ(memory.settings.cookieMemoryTable.Count(), 1u);
}

// One jar per registrable domain. A cookie with no Path is stored with an empty path after the
// comma in its key, as in ".example.co.uk,".
TEST(CookieStore, JarsBySite) {
    CookieFolder memory("memory");
    ASSERT_TRUE(memory.Save("a=1; Path=/a"));
    ASSERT_TRUE(memory.Save("uk=1", "shop.example.co.uk"));
    ASSERT_TRUE(memory.Save("ip=1", "192.168.0.1"));
    EXPECT_NE(MemoryJar(memory.settings, "example_com.xml").find("key=\".example.com,/a\""),
              std::string::npos);
    EXPECT_NE(MemoryJar(memory.settings, "example_co_uk.xml").find("key=\".example.co.uk,\""),
              std::string::npos);
    EXPECT_NE(MemoryJar(memory.settings, "192_168_0_1.xml").find("key=\".192.168.0.1,\""),
              std::string::npos);
    EXPECT_EQ(memory.Sent("web.example.com", "/a/b"), "a=1");
    EXPECT_EQ(memory.Sent("web.example.com", "/b"), "");
    EXPECT_EQ(memory.Sent("www.example.co.uk", "/"), "uk=1");
    EXPECT_EQ(memory.Sent("192.168.0.1", "/"), "ip=1");
    EXPECT_EQ(memory.Sent("10.168.0.1", "/"), "(no jar)");
}

// Expiry is checked when a request is built, against the time passed in, not the time of saving.
TEST(CookieStore, ExpiredCookiesGo) {
    CookieFolder memory("memory");
    ASSERT_TRUE(memory.Save("a=1; Path=/"));
    ASSERT_TRUE(memory.Save("b=2; Path=/"));
    ASSERT_TRUE(memory.Save("m=3; Path=/m; Max-Age=100"));
    // A Max-Age cookie stores the time it was received, here kNow, so its end can be worked out
    // later: 1700000000 + 100.
    std::string jar = MemoryJar(memory.settings, "example_com.xml");
    EXPECT_NE(jar.find("<m v=\"0\" maxAge=\"100\" received=\"1700000000\">3</m>"),
              std::string::npos)
        << jar;
    EXPECT_EQ(memory.Sent("example.com", "/m", false, kNow + 99), "a=1; b=2; m=3");
    // At received + Max-Age exactly, kNow+100, "m" is gone. One second earlier it is still sent.
    EXPECT_EQ(memory.Sent("example.com", "/m", false, kNow + 100), "a=1; b=2");

    // Max-Age 0 or below, or an Expires date that has passed, takes the name out of the jar.
    ASSERT_TRUE(memory.Save("a=; Path=/; Max-Age=0"));
    EXPECT_EQ(memory.Sent("example.com", "/m"), "b=2; m=3");
    ASSERT_TRUE(memory.Save("m=; Path=/m; Max-Age=-1"));
    ASSERT_TRUE(memory.Save("b=; Path=/; Expires=Thu, 01-Jan-1970 00:00:01 GMT"));
    jar = MemoryJar(memory.settings, "example_com.xml");
    // Once its last child is removed, the cookie element itself is dropped. A jar with no elements
    // then reads as empty and does not load.
    EXPECT_EQ(jar.find("<cookie "), std::string::npos) << jar;  // emptied elements go
    EXPECT_EQ(memory.Sent("example.com", "/m"), "(no jar)");
    EXPECT_NE(memory.Log().find("Cookie XML is empty"), std::string::npos);

    // Each cookie ends as it was last set, whatever its neighbours on the same path say.
    ASSERT_TRUE(memory.Save("c=1; Path=/c; Max-Age=10"));
    ASSERT_TRUE(memory.Save("d=1; Path=/c"));
    ASSERT_TRUE(memory.Save("e=1; Path=/c; Max-Age=10"));
    // Resaving "c" with only Expires replaces its earlier Max-Age. At kNow+3600 "c" still goes out
    // while "e", with Max-Age 10, has ended.
    ASSERT_TRUE(memory.Save("c=1; Path=/c; Expires=Wed, 01 Jan 2031 00:00:00 GMT"));
    EXPECT_EQ(memory.Sent("example.com", "/c", false, kNow + 3600), "c=1; d=1");
    EXPECT_EQ(memory.Sent("example.com", "/c", false, kNow + 5), "c=1; d=1; e=1");
}

// Names that cannot be XML tag names are rejected. The call reports false if any name failed, but
// the valid pairs of the same Set-Cookie are still stored.
TEST(CookieStore, NamesATagCannotHoldAreNotStored) {
    CookieFolder memory("memory");
    EXPECT_FALSE(memory.Save("a$b=1; ok=2; !x=3; Path=/"));
    EXPECT_NE(memory.Log().find("CookieName: a$b"), std::string::npos);
    EXPECT_EQ(memory.Sent("example.com", "/"), "ok=2");
    // Here every name is invalid, so no element for /only is written at all.
    EXPECT_FALSE(memory.Save("only$=1; Path=/only"));
    EXPECT_EQ(MemoryJar(memory.settings, "example_com.xml").find("/only"), std::string::npos);
    // Names the jar can hold as they are, and values of every kind, come back unchanged.
    ASSERT_TRUE(memory.Save("1P_JAR=a<b&c>\"d'; Path=/v"));
    ASSERT_TRUE(memory.Save("__Host-x.y:z=\xC3\xA9t\xC3\xA9; Path=/v"));
    EXPECT_EQ(memory.Sent("example.com", "/v"),
              "ok=2; 1P_JAR=a<b&c>\"d'; __Host-x.y:z=\xC3\xA9t\xC3\xA9");
}

// Each row uses a fresh CookieFolder, so a row's log holds only its own load.
TEST(CookieStore, LoadTexts) {
    struct Case {
        const char* cookieDir;
        const char* host;
        const char* entry;  // the jar text in memory; null: none
        const char* logged;
    };
    // A host of ":1" has an empty base domain. A trailing slash on the folder does not double the
    // separator, and an empty entry and "<cookies />" are both reported as empty.
    const std::vector<Case> cases = {
        {"memory", "example.com", nullptr, "No cookies exist yet."},
        {"memory", "example.com", nullptr, "HashKey: example_com.xml"},
        {"memory", "", nullptr, "Failed to get cookie hashkey."},
        {"memory", ":1", nullptr, "BaseDomain: \r\n"},
        {"/nonexistent-cookie-folder", "", nullptr, "Failed to get cookie filename."},
        {"/nonexistent-cookie-folder", "example.com", nullptr, "Cookie file does not exist."},
        {"/nonexistent-cookie-folder/", "example.com", nullptr,
         "CookieFilename: /nonexistent-cookie-folder/example_com.xml"},
        {"memory", "example.com", "", "Cookie XML is empty"},
        {"memory", "example.com", "<cookies />", "Cookie XML is empty"},
        {"memory", "example.com", "no markup", "Failed to load cookie jar XML."},
    };
    for (const Case& c : cases) {
        CookieFolder folder(c.cookieDir);
        if (c.entry) {
            folder.settings.cookieMemoryTable.Put("example_com.xml", StringBuffer(c.entry));
        }
        // The logged string is printed with a failure because it is what tells the rows apart.
        EXPECT_EQ(folder.Sent(c.host, "/p"), "(no jar)") << c.logged;
        const std::string log = folder.Log();
        EXPECT_NE(log.find("LoadCookieJar"), std::string::npos) << log;
        EXPECT_NE(log.find("Path: /p"), std::string::npos) << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.logged << "\n" << log;
    }
}

// The file jar must match the memory jar byte for byte, and saving must leave no other files in
// the folder.
TEST(CookieStore, JarFiles) {
    testsupport::TempFolder folder;
    CookieFolder files(folder.Path());
    ASSERT_TRUE(files.Save("sid=1; Path=/")) << files.Log();
    EXPECT_EQ(testsupport::ReadFileBytes(folder / "example_com.xml"), kSidJar);
    ASSERT_TRUE(files.Save("n=2; Path=/n"));
    EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"example_com.xml"});
    EXPECT_EQ(files.Sent("www.example.com", "/n"), "sid=1; n=2");
    // Only the owner may read and write the jar file (0600).
    EXPECT_EQ(std::filesystem::status(folder / "example_com.xml").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // A jar declared in another encoding is read as declared and written back as UTF-8.
    testsupport::WriteFileBytes(folder / "latin_com.xml",
                                "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><cookies><cookie "
                                "key=\".latin.com,/\" v=\"0\"><w>\xE9</w></cookie></cookies>");
    // Loading alone must decode the declared encoding before the value is sent.
    EXPECT_EQ(files.Sent("latin.com", "/"), "w=\xC3\xA9");
    ASSERT_TRUE(files.Save("z=1; Path=/", "latin.com"));
    const std::string rewritten = testsupport::ReadFileBytes(folder / "latin_com.xml");
    EXPECT_NE(rewritten.find("encoding=\"utf-8\""), std::string::npos) << rewritten;
    EXPECT_NE(rewritten.find("<w>\xC3\xA9</w>"), std::string::npos) << rewritten;

    // An empty file holds nothing to lose: it becomes the jar.
    testsupport::WriteFileBytes(folder / "empty_com.xml", "");
    // Saving into a zero-byte file succeeds instead of being refused as unreadable.
    EXPECT_TRUE(files.Save("e=1", "empty.com"));
    EXPECT_EQ(files.Sent("empty.com", "/"), "e=1");
}

TEST(CookieStore, AJarThatIsNotAJarIsLeftAsItIs) {
    testsupport::TempFolder folder;
    // Each content gets a fresh CookieFolder, so the log checked is that run's alone.
    for (const std::string content : {"this is not XML", "<html><body>a page</body></html>"}) {
        CookieFolder files(folder.Path());
        testsupport::WriteFileBytes(folder / "example_com.xml", content);
        // Save refuses to overwrite a file it cannot parse. The content stays byte for byte, and
        // no second file is left in the folder.
        EXPECT_FALSE(files.Save("sid=1; Path=/"));
        EXPECT_EQ(testsupport::ReadFileBytes(folder / "example_com.xml"), content);
        EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"example_com.xml"});
        const std::string log = files.Log();
        EXPECT_NE(log.find("Failed to load cookie jar XML."), std::string::npos) << log;
        EXPECT_NE(log.find("CookieFilename: " + (folder / "example_com.xml")), std::string::npos);
        EXPECT_NE(log.find("left as it is"), std::string::npos) << log;
    }
}

TEST(CookieStore, AJarThatCannotBeWrittenIsReported) {
    testsupport::TempFolder folder;
    // The folder does not exist. Saving must fail and must not create it.
    CookieFolder files(folder / "missing");
    EXPECT_FALSE(files.Save("sid=1"));
    const std::string log = files.Log();
    EXPECT_NE(log.find("Failed to save cookie jar XML"), std::string::npos) << log;
    EXPECT_NE(log.find("CookieFilename: " + (folder / "missing/example_com.xml")),
              std::string::npos)
        << log;
    EXPECT_FALSE(testsupport::FileExists(folder / "missing"));
}

TEST(CookieStore, ResponseCookies) {
    // Two Set-Cookie fields and one Set-Cookie2 with version, discard and max-age attributes. All
    // three cookies are expected to be saved.
    const std::string block =
        "HTTP/1.1 200 OK\r\nSet-Cookie: sid=1; Path=/\r\nSet-Cookie: pref=a b; Path=/\r\n"
        "Set-Cookie2: v1=x; Version=1; Discard; Max-Age=60; Path=/\r\n\r\n";
    HttpResponseHeader header;
    header.ParseResponseHeader(block.data(), static_cast<uint32_t>(block.size()));

    CookieFolder memory("memory");
    RecordedEvents sink;
    ProgressMonitor monitor(&sink, 0);
    // The host is given in mixed case, yet the cookies land under ".example.com".
    EXPECT_TRUE(
        SaveResponseCookies(header, "Shop.Example.com", memory.settings, memory.log, &monitor));
    const std::string log = memory.Log();
    EXPECT_NE(log.find("Saving cookies..."), std::string::npos) << log;
    // Each of the three cookies is logged once as received and once as saved, and the monitor sees
    // three events.
    EXPECT_EQ(Occurrences(log, " Cookie:\r\n"), 3u) << log;
    EXPECT_EQ(Occurrences(log, "SaveCookie:\r\n"), 3u) << log;
    EXPECT_NE(log.find("Domain: .example.com\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("CookieName: pref\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("CookieValue: a b\r\n"), std::string::npos) << log;
    EXPECT_EQ(sink.events.size(), 3u);
    const std::string jar = MemoryJar(memory.settings, "example_com.xml");
    EXPECT_NE(jar.find("v=\"1\""), std::string::npos) << jar;
    EXPECT_NE(jar.find("discard=\"yes\""), std::string::npos) << jar;
    EXPECT_EQ(memory.Sent("www.example.com", "/"), "sid=1; pref=\"a b\"; v1=x");

    // Nothing is kept without a folder, with saving off, or without a Set-Cookie field.
    CookieFolder none("");
    EXPECT_FALSE(SaveResponseCookies(header, "example.com", none.settings, none.log, nullptr));
    CookieFolder off("memory");
    off.settings.saveCookies = false;
    EXPECT_FALSE(SaveResponseCookies(header, "example.com", off.settings, off.log, nullptr));
    EXPECT_EQ(off.settings.cookieMemoryTable.Count(), 0u);
    // A header whose only cookie field is Set-Cookie2 makes SaveResponseCookies return false, even
    // with a usable memory jar.
    const std::string onlyVersion1 = "HTTP/1.1 200 OK\r\nSet-Cookie2: v1=x\r\n\r\n";
    HttpResponseHeader other;
    other.ParseResponseHeader(onlyVersion1.data(), static_cast<uint32_t>(onlyVersion1.size()));
    EXPECT_FALSE(SaveResponseCookies(other, "example.com", memory.settings, memory.log, nullptr));
}

// A child without attributes takes its element's: "a" inherits secure="yes" and goes only over a
// secure request, while "b" has its own v and is also sent over plain HTTP.
TEST(CookieStore, ChildrenWithoutAttributesFollowTheirElement) {
    // A jar whose children carry no attributes of their own, as an older writer left it.
    CookieFolder memory("memory");
    // Element "example.com,/x" expired on its element's date, so "old" is never sent. The keys
    // with no domain or only a port match no host.
    memory.settings.cookieMemoryTable.Put(
        "example_com.xml",
        StringBuffer("<cookies><cookie key=\".example.com,/\" v=\"0\" secure=\"yes\"><a>1</a>"
                     "<b v=\"0\">2</b></cookie><cookie key=\"example.com,/x\" v=\"0\" "
                     "expire=\"Sun, 06 Nov 1994 08:49:37 GMT\"><old>1</old></cookie>"
                     "<cookie key=\",/\"><nodomain>1</nodomain></cookie>"
                     "<cookie key=\":8080,/\"><portonly>1</portonly></cookie></cookies>"));
    EXPECT_EQ(memory.Sent("example.com", "/x", true), "a=1; b=2");
    EXPECT_EQ(memory.Sent("example.com", "/x", false), "b=2");
}

// Loading keeps only cookie elements and their text. The comment, the stray <note> and the nested
// <b> are dropped, and unknown element attributes are kept.
TEST(CookieStore, AJarChangedByHandIsWrittenBackClean) {
    CookieFolder memory("memory");
    memory.settings.cookieMemoryTable.Put(
        "example_com.xml",
        StringBuffer("<?xml version=\"1.0\"?><!-- mine --><cookies><note>keep out</note>"
                     "<cookie key=\".example.com,/\" v=\"0\" extra=\"x\"><a v=\"0\">1"
                     "<b>markup</b></a><c><![CDATA[x]]]]><![CDATA[>y]]></c></cookie></cookies>"));
    ASSERT_TRUE(memory.Save("n=2; Path=/"));
    // The two CDATA sections in "c" join into one text "x]]>y", written back escaped as
    // "x]]&gt;y". The element's attributes come out with "extra" before "v".
    EXPECT_EQ(MemoryJar(memory.settings, "example_com.xml"),
              "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n\r\n<cookies>\r\n"
              "  <cookie key=\".example.com,/\" extra=\"x\" v=\"0\">\r\n"
              "    <a v=\"0\">1</a>\r\n    <c>x]]&gt;y</c>\r\n    <n v=\"0\">2</n>\r\n"
              "  </cookie>\r\n</cookies>\r\n");
    EXPECT_EQ(memory.Sent("example.com", "/"), "a=1; c=x]]>y; n=2");
}
