// Cookies against a real server: nginx on loopback sets cookies (with path, domain, expires,
// max-age and the secure flag) and answers every other request with the Cookie line it received,
// so a sequence of quick GETs shows exactly what the HTTP object keeps and sends back, with the
// jars in memory and in files.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "core/StringBuffer.h"
#include "encoding/XString.h"
#include "http/ClsHttp.h"
#include "http/HttpCookieStore.h"
#include "http/message/CookieJar.h"
#include "tests/support/NginxServer.h"
#include "tests/support/TestSupport.h"

namespace {

const char* const kLocations = R"(
        location = /login {
            add_header Set-Cookie "sid=abc123; Path=/" always;
            add_header Set-Cookie "theme=dark mode; Path=/app; Max-Age=3600" always;
            add_header Set-Cookie "old=1; Path=/; Expires=Sun, 06 Nov 1994 08:49:37 GMT" always;
            add_header Set-Cookie "token=s3cret; Path=/; Secure" always;
            add_header Set-Cookie "here=1; Domain=127.0.0.1; Path=/app/deep" always;
            add_header Set-Cookie "later=1; Path=/; Expires=Fri, 31 Dec 9999 23:59:59 GMT" always;
            return 200 "welcome";
        }
        location = /hop {
            add_header Set-Cookie "hop=1; Path=/app" always;
            return 302 /app/echo;
        }
        location = /logout {
            add_header Set-Cookie "sid=; Path=/; Max-Age=0" always;
            return 200 "bye";
        }
        location / {
            default_type text/plain;
            return 200 "[$http_cookie]";
        }
)";

enum class JarKind { Memory, Files };

class CookieServer : public ::testing::TestWithParam<JarKind> {
protected:
    static void SetUpTestSuite() {
        testsupport::NginxOptions options;
        options.serverLines = kLocations;
        server_ = std::make_unique<testsupport::NginxServer>(options);
    }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        http_.Settings().CookieDir.SetString(
            GetParam() == JarKind::Memory ? "memory" : folder_.Path().c_str());
    }

    // The text of a quick GET of the server's path ("(failed)" when it fails).
    std::string Get(const std::string& path) {
        XString url;
        url.SetFromUtf8(server_->Url(path).c_str());
        StringBuffer text;
        Logger log;
        if (!http_.HttpGet(url, text, log, nullptr)) {
            StringBuffer rendered;
            log.GetAsText(rendered);
            ADD_FAILURE() << rendered.GetString();
            return "(failed)";
        }
        return text.GetString();
    }

    // The one jar of 127.0.0.1 as stored.
    std::string Jar() {
        if (GetParam() == JarKind::Memory) {
            StringBuffer text;
            http_.Settings().cookieMemoryTable.Get("127_0_0_1.xml", text);
            return text.GetString();
        }
        return testsupport::ReadFileBytes(folder_ / "127_0_0_1.xml");
    }

    static std::unique_ptr<testsupport::NginxServer> server_;
    testsupport::TempFolder folder_;
    ClsHttp http_;
};

std::unique_ptr<testsupport::NginxServer> CookieServer::server_;

}  // namespace

TEST_P(CookieServer, WhatTheServerSetsComesBack) {
    EXPECT_EQ(Get("/app/echo"), "[]");
    EXPECT_EQ(Get("/login"), "welcome");
    // The secure token stays off plain HTTP; the cookie that expired in 1994 was never kept.
    EXPECT_EQ(Get("/app/echo"), "[sid=abc123; later=1; theme=\"dark mode\"]");
    EXPECT_EQ(Get("/"), "[sid=abc123; later=1]");
    EXPECT_EQ(Get("/app/deep/page"), "[sid=abc123; later=1; theme=\"dark mode\"; here=1]");
    // A redirect that sets a cookie: the redirected request already carries it.
    EXPECT_EQ(Get("/hop"), "[sid=abc123; later=1; theme=\"dark mode\"; hop=1]");
    // Max-Age=0 takes the session out of the jar.
    EXPECT_EQ(Get("/logout"), "bye");
    EXPECT_EQ(Get("/app/echo"), "[later=1; theme=\"dark mode\"; hop=1]");

    const std::string jar = Jar();
    EXPECT_NE(jar.find("<cookie key=\".127.0.0.1,/\" "), std::string::npos) << jar;
    EXPECT_NE(jar.find("<token v=\"0\" secure=\"yes\">s3cret</token>"), std::string::npos) << jar;
    EXPECT_NE(jar.find("<later v=\"0\" expire=\"Fri, 31 Dec 9999 23:59:59 GMT\">1</later>"),
              std::string::npos)
        << jar;
    EXPECT_NE(jar.find("<theme v=\"0\" maxAge=\"3600\" received=\""), std::string::npos) << jar;
    EXPECT_NE(jar.find("<cookie key=\"127.0.0.1,/app/deep\" v=\"0\">"), std::string::npos) << jar;
    EXPECT_EQ(jar.find("<sid"), std::string::npos) << jar;
    EXPECT_EQ(jar.find("<old"), std::string::npos) << jar;

    // The stored jar reads back as the cookies a request over https would carry.
    Logger log;
    CookieJar cookies;
    ASSERT_TRUE(LoadCookieJar(http_.Settings().CookieDir.GetString(),
                              &http_.Settings().cookieMemoryTable, "127.0.0.1", "/app/deep",
                              cookies, log));
    StringBuffer value;
    CookieHeaderValue(cookies, "127.0.0.1", "/app/deep", true, std::time(nullptr), value);
    EXPECT_STREQ(value.GetString(), "token=s3cret; later=1; theme=\"dark mode\"; hop=1; here=1");
    if (GetParam() == JarKind::Files) {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
            files.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(files, std::vector<std::string>{"127_0_0_1.xml"});
    }
}

TEST_P(CookieServer, NothingIsKeptOrSentWhenSwitchedOff) {
    http_.Settings().saveCookies = false;
    EXPECT_EQ(Get("/login"), "welcome");
    EXPECT_EQ(Get("/app/echo"), "[]");
    EXPECT_EQ(Jar(), "");
    http_.Settings().saveCookies = true;
    http_.Settings().sendCookies = false;
    EXPECT_EQ(Get("/login"), "welcome");
    EXPECT_EQ(Get("/app/echo"), "[]");
    EXPECT_NE(Jar().find("<token"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Jars, CookieServer, ::testing::Values(JarKind::Memory, JarKind::Files),
                         [](const ::testing::TestParamInfo<JarKind>& kind) {
                             return kind.param == JarKind::Memory ? "InMemory" : "InFiles";
                         });
