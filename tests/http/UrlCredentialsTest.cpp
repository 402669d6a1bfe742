#include "http/message/UrlCredentials.h"

#include <gtest/gtest.h>

#include <string>

#include "core/Logger.h"
#include "core/StringBuffer.h"

namespace {

std::string Hidden(const char* url) {
    StringBuffer shown;
    HideUrlPassword(url, shown);
    return shown.GetString();
}

}  // namespace

TEST(UrlCredentials, ThePasswordOfAUrlIsHidden) {
    struct Case {
        const char* url;
        const char* shown;
    };
    const Case cases[] = {
        {"http://user:secret@host/feed.xml", "http://user:****@host/feed.xml"},
        {"https://user:secret@host:8443/a?b=c@d:e", "https://user:****@host:8443/a?b=c@d:e"},
        {"http://user:secret@host", "http://user:****@host"},
        {"http://user:p@ss:w@host/", "http://user:****@host/"},  // up to the last "@"
        {"user:secret@host/feed.xml", "user:****@host/feed.xml"},
        {"HTTP://u:s@h\\path", "HTTP://u:****@h\\path"},
        // Nothing to hide: no user information, a login alone, an empty password, an "@" or
        // ":" after the authority.
        {"http://host/feed.xml", "http://host/feed.xml"},
        {"http://user@host/", "http://user@host/"},
        {"http://user:@host/", "http://user:@host/"},
        {"http://host:8080/@someone:x", "http://host:8080/@someone:x"},
        {"http://host/?mail=a@b", "http://host/?mail=a@b"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hidden(c.url), c.shown) << c.url;
    }
    EXPECT_EQ(Hidden(nullptr), "");

    Logger log;
    LogUrl(log, "url", "http://u:topsecret@h/");
    StringBuffer text;
    log.GetAsText(text);
    EXPECT_EQ(std::string(text.GetString()).find("topsecret"), std::string::npos);
    EXPECT_NE(std::string(text.GetString()).find("url: http://u:****@h/"), std::string::npos);
}

TEST(UrlCredentials, AnOriginIsHostPortAndScheme) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"http://Host/a", "http://host:80/b?c", true},
        {"https://host/a", "https://host:443/", true},
        {"http://host/a", "http://other/a", false},
        {"http://host/a", "http://host:8080/a", false},
        {"http://host/a", "https://host/a", false},
        {"http://host:443/a", "https://host/a", false},  // the port alone is not the scheme
        {"http://user:pw@host/a", "http://host/b", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameOrigin(c.a, c.b), c.same) << c.a << " / " << c.b;
    }
}
