#include <gtest/gtest.h>

#include <string>

#include "core/Logger.h"
#include "http/message/RequestUrl.h"
#include "http/message/UrlParse.h"

namespace {

struct ParseCase {
    const char* url;
    const char* host;
    int port;
    const char* login;
    const char* password;
    const char* path;
    const char* query;
    const char* fragment;
};

std::string LogText(Logger& log) {
    StringBuffer text;
    log.GetAsText(text);
    return text.GetString();
}

}  // namespace

TEST(ParseUrl, SplitsUrlsIntoTheirPieces) {
    const ParseCase cases[] = {
        {"HTTPS://FeedHost/Feed.xml?a=1#top", "feedhost", 443, "", "", "/Feed.xml", "a=1", "top"},
        {"http://user:pw@host/x", "host", 80, "user", "pw", "/x", "", ""},
        {"http://host/a@b", "host", 80, "", "", "/a@b", "", ""},
        {"http://user@host/x", "host", 80, "", "", "/x", "", ""},  // no colon: no credentials
        {"http://host", "host", 80, "", "", "/", "", ""},
        {"http://host:8080/feed", "host", 8080, "", "", "/feed", "", ""},
        {"http://host:abc/feed", "host", 80, "", "", "/feed", "", ""},
        {"http://host: +81/feed", "host", 81, "", "", "/feed", "", ""},
        {"feedhost/feed", "feedhost", 80, "", "", "/feed", "", ""},
        {"http:\\\\host\\feed", "host", 80, "", "", "/feed", "", ""},
        {"file:///c:/dir/f.xml", "", 80, "", "", "/dir/f.xml", "", ""},
        {"c:/dir/f.xml", "", 80, "", "", "/dir/f.xml", "", ""},
        {"http://h:81/a", "h", 81, "", "", "/a", "", ""},  // a one-letter host keeps its port
        {"ftp://files/pub", "files", 80, "", "", "/pub", "", ""},
        {"http://h/p?q=1#a#b", "h", 80, "", "", "/p", "q=1#a", "b"},
        {"http://h/p#frag", "h", 80, "", "", "/p", "", "frag"},
        {"http://h/a#b?c", "h", 80, "", "", "/a#b", "c", ""},  // "#" before "?" stays in the path
        {"http://H%41st&x=1 /p ", "h", 80, "", "", "/p", "", ""},
        {"", "", 80, "", "", "/", "", ""},
        // Authorities not followed by "/": the port and the query still come out.
        {"http://host:8080", "host", 8080, "", "", "/", "", ""},
        {"http://host?x=a/b", "host", 80, "", "", "/", "x=a/b", ""},
        {"http://host#top", "host", 80, "", "", "/", "", "top"},
        // IPv6 addresses in brackets keep their colons; the port follows the bracket.
        {"http://[::1]:8080/feed.xml", "::1", 8080, "", "", "/feed.xml", "", ""},
        {"https://[2001:DB8::A]/f?x=1", "2001:db8::a", 443, "", "", "/f", "x=1", ""},
        {"http://u:p@[fe80::1%25eth0]:81/x", "fe80::1", 81, "u", "p", "/x", "", ""},
        {"http://[::1]", "::1", 80, "", "", "/", "", ""},
    };
    for (const ParseCase& c : cases) {
        ParsedUrl parts;
        parts.host.SetString("stale");
        ASSERT_TRUE(ParseUrl(c.url, parts)) << c.url;
        EXPECT_STREQ(parts.host.GetString(), c.host) << c.url;
        EXPECT_EQ(parts.port, c.port) << c.url;
        EXPECT_STREQ(parts.login.GetString(), c.login) << c.url;
        EXPECT_STREQ(parts.password.GetString(), c.password) << c.url;
        EXPECT_STREQ(parts.path.GetString(), c.path) << c.url;
        EXPECT_STREQ(parts.query.GetString(), c.query) << c.url;
        EXPECT_STREQ(parts.fragment.GetString(), c.fragment) << c.url;
    }
}

TEST(ParseUrl, OnlyAnAbsentUrlFailsAndItClearsTheOutputs) {
    ParsedUrl parts;
    ASSERT_TRUE(ParseUrl("https://u:p@h:99/x?y#z", parts));
    EXPECT_FALSE(ParseUrl(nullptr, parts));
    EXPECT_TRUE(parts.host.IsEmpty());
    EXPECT_EQ(parts.port, 80);
    EXPECT_TRUE(parts.login.IsEmpty());
    EXPECT_TRUE(parts.password.IsEmpty());
    EXPECT_TRUE(parts.path.IsEmpty());
    EXPECT_TRUE(parts.query.IsEmpty());
    EXPECT_TRUE(parts.fragment.IsEmpty());
}

TEST(ParseUrl, TheOldPasswordIsWipedWhenThePartsAreReused) {
    ParsedUrl parts;
    ASSERT_TRUE(ParseUrl("http://me:secret@host/feed", parts));
    // The storage stays with the buffer (it is reused), so its old bytes can be looked at.
    const char* stored = parts.password.GetString();
    ASSERT_TRUE(ParseUrl("http://other/feed", parts));
    EXPECT_EQ(std::string(stored + 1, 5), std::string(5, ' ')) << "the password's bytes stay";
}

TEST(ParseUrl, HugePortNumbersDoNotOverflow) {
    ParsedUrl parts;
    ASSERT_TRUE(ParseUrl("http://h:99999999999999999999/x", parts));
    EXPECT_EQ(parts.port, 2147483647);
    ASSERT_TRUE(ParseUrl("http://h:-5/x", parts));
    EXPECT_EQ(parts.port, -5);
}

TEST(PrepareRequestUrl, EncodesBlanksAndMovesCredentialsOutOfTheUrl) {
    Logger log;
    StringBuffer prepared;
    ParsedUrl parts;
    ASSERT_TRUE(PrepareRequestUrl("  http://host/a b?c d ", prepared, parts, log));
    EXPECT_STREQ(prepared.GetString(), "http://host/a%20b?c%20d");
    EXPECT_STREQ(parts.path.GetString(), "/a%20b");

    ASSERT_TRUE(PrepareRequestUrl("http://me:secret@host/feed", prepared, parts, log));
    EXPECT_STREQ(prepared.GetString(), "http://host/feed");
    EXPECT_STREQ(parts.login.GetString(), "me");
    EXPECT_STREQ(parts.password.GetString(), "secret");
    EXPECT_STREQ(parts.host.GetString(), "host");

    // A login without a password stays where it is.
    ASSERT_TRUE(PrepareRequestUrl("http://me:@host/feed", prepared, parts, log));
    EXPECT_STREQ(prepared.GetString(), "http://me:@host/feed");

    EXPECT_FALSE(PrepareRequestUrl(nullptr, prepared, parts, log));
    EXPECT_NE(LogText(log).find("Failed to parse URL"), std::string::npos);
}

TEST(CheckUrlBeforeRequest, SkipsAboutBlankAndRefusesOverlongUrls) {
    Logger log;
    EXPECT_EQ(CheckUrlBeforeRequest(StringBuffer("http://x/ABOUT:Blank"), kDefaultMaxUrlLen, log),
              UrlCheck::SkipAboutBlank);
    EXPECT_NE(LogText(log).find("Skipping about:blank"), std::string::npos);

    const std::string base = "http://host/";
    const StringBuffer exact((base + std::string(2000 - base.size(), 'a')).c_str());
    const StringBuffer over((base + std::string(2001 - base.size(), 'a')).c_str());
    ASSERT_EQ(exact.GetSize(), 2000u);
    Logger fresh;
    EXPECT_EQ(CheckUrlBeforeRequest(exact, kDefaultMaxUrlLen, fresh), UrlCheck::Proceed);
    EXPECT_EQ(LogText(fresh).find("longer"), std::string::npos);
    EXPECT_EQ(CheckUrlBeforeRequest(over, kDefaultMaxUrlLen, fresh), UrlCheck::Fail);
    const std::string text = LogText(fresh);
    EXPECT_NE(text.find("URL is longer than the maximum allowed length."), std::string::npos);
    EXPECT_NE(text.find("maxUrlLen: 2000"), std::string::npos);
}
