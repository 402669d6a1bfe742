// HTTP authentication against real peers: one Apache 2.4 serving a feed behind each scheme
// (Basic and Digest from its own modules, NTLM and Negotiate from mod_auth_gssapi with the
// gss-ntlmssp mechanism and a Kerberos keytab) and a Kerberos realm of the test's own (an MIT
// KDC on loopback, a service key for Apache, a ticket cache for the user). The servers start once
// for the whole program (AuthPeers, a GoogleTest environment) from temporary folders; every
// fetch goes through the library's quick GET, or the RSS object's download, with the system's
// GSSAPI library loaded at run time.

#include <gtest/gtest.h>

#include <glob.h>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/Logger.h"
#include "core/StringBuffer.h"
#include "encoding/XString.h"
#include "http/ClsHttp.h"
#include "rss/ClsRss.h"
#include "tests/support/ApacheServer.h"
#include "tests/support/KerberosRealm.h"
#include "tests/support/TestSupport.h"

using testsupport::ApacheServer;
using testsupport::KerberosRealm;
using testsupport::ScopedEnv;
using testsupport::TempFolder;

namespace {

const char* const kRealm = "QV.TEST";
const char* const kUser = "alice";
const char* const kPassword = "Wonder1and!";
const char* const kNtlmDomain = "QVDOM";

std::string Feed(const std::string& title) {
    return "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>" + title +
           "</title><link>http://example.com/</link><description>d</description>"
           "<item><title>one</title></item></channel></rss>";
}

// gss-ntlmssp's mechanism module, wherever the distribution put it.
std::string NtlmMechanismModule() {
    glob_t found{};
    std::string path;
    if (glob("/usr/lib/*/gssntlmssp/gssntlmssp.so", 0, nullptr, &found) == 0 &&
        found.gl_pathc > 0) {
        path = found.gl_pathv[0];
    }
    globfree(&found);
    if (path.empty()) {
        throw std::runtime_error(
            "gss-ntlmssp is not installed (Debian package gss-ntlmssp, in tools/extra-packages)");
    }
    return path;
}

std::string Locations(const std::string& dir) {
    const std::string digest = "  AuthType Digest\n  AuthDigestProvider file\n";
    const std::string gssapi = "  AuthType GSSAPI\n  AuthName feeds\n";
    return "<Location /basic>\n  AuthType Basic\n  AuthName feeds\n  AuthBasicProvider file\n"
           "  AuthUserFile " +
           dir +
           "/basic.pw\n  Require valid-user\n</Location>\n"
           "<Location /digest>\n" +
           digest + "  AuthName feeds\n  AuthUserFile " + dir +
           "/digest.pw\n  Require valid-user\n</Location>\n"
           // Nonce counts checked: the challenge carries an opaque value.
           "<Location /digest-opaque>\n" +
           digest + "  AuthName feeds\n  AuthUserFile " + dir +
           "/digest.pw\n  AuthDigestNcCheck On\n  Require valid-user\n</Location>\n"
           "<Location /digest-comma>\n" +
           digest + "  AuthName \"Feeds, Inc.\"\n  AuthUserFile " + dir +
           "/digest-comma.pw\n  Require valid-user\n</Location>\n"
           "<Location /negotiate>\n" +
           gssapi +
           "  GssapiAllowedMech krb5\n  Require valid-user\n</Location>\n"
           "<Location /ntlm>\n" +
           gssapi +
           "  GssapiAllowedMech ntlmssp\n  GssapiConnectionBound On\n  Require valid-user\n"
           "</Location>\n"
           "<Location /both>\n" +
           gssapi +
           "  GssapiAllowedMech krb5\n  GssapiAllowedMech ntlmssp\n  GssapiConnectionBound On\n"
           "  Require valid-user\n</Location>\n";
}

// The servers, started once for the whole program.
class AuthPeers : public ::testing::Environment {
public:
    static AuthPeers* peers;

    void SetUp() override {
        try {
            Start();
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }
    void TearDown() override {
        apache.reset();
        realm.reset();
    }

    std::string failure;
    TempFolder files;
    std::unique_ptr<KerberosRealm> realm;
    std::unique_ptr<ApacheServer> apache;
    std::string ccache;

private:
    void Start() {
        const std::string dir = files.Path();
        realm = std::make_unique<KerberosRealm>(kRealm);
        realm->AddUser(kUser, kPassword);
        realm->AddService("HTTP/localhost", files / "http.keytab");
        realm->Start();
        ccache = files / "ccache";
        realm->Kinit(kUser, kPassword, ccache);

        // The mechanisms come from a file of the test's own, not from the machine's set-up.
        testsupport::WriteFileBytes(files / "mech.conf", "gssntlmssp_v1 1.3.6.1.4.1.311.2.2.10 " +
                                                             NtlmMechanismModule() + "\n");
        testsupport::WriteFileBytes(
            files / "ntlm.users", std::string(kNtlmDomain) + ":" + kUser + ":" + kPassword + "\n");
        const auto quoted = [](const std::string& text) { return "'" + text + "'"; };
        if (testsupport::RunShellCommand("htpasswd -bc " + quoted(files / "basic.pw") + " " +
                                         kUser + " " + quoted(kPassword) + " >/dev/null 2>&1") !=
                0 ||
            testsupport::RunShellCommand("printf '%s\\n%s\\n' " + quoted(kPassword) + " " +
                                         quoted(kPassword) + " | htdigest -c " +
                                         quoted(files / "digest.pw") + " feeds " + kUser +
                                         " >/dev/null 2>&1") != 0 ||
            testsupport::RunShellCommand("printf '%s\\n%s\\n' " + quoted(kPassword) + " " +
                                         quoted(kPassword) + " | htdigest -c " +
                                         quoted(files / "digest-comma.pw") + " 'Feeds, Inc.' " +
                                         kUser + " >/dev/null 2>&1") != 0) {
            throw std::runtime_error("htpasswd or htdigest failed (Debian package apache2-utils)");
        }

        const std::map<std::string, std::string> serverEnv = {
            {"KRB5_CONFIG", realm->ConfigFile()},
            {"KRB5_KTNAME", "FILE:" + files / "http.keytab"},
            {"GSS_MECH_CONFIG", files / "mech.conf"},
            {"NTLM_USER_FILE", files / "ntlm.users"},
        };
        apache = std::make_unique<ApacheServer>(Locations(dir), serverEnv);
        for (const char* place :
             {"basic", "digest", "digest-opaque", "digest-comma", "negotiate", "ntlm", "both"}) {
            apache->AddFile(std::string(place) + "/feed.xml", Feed(place));
        }

        // This process is the client: the same realm and mechanisms, the user's ticket cache.
        setenv("KRB5_CONFIG", realm->ConfigFile().c_str(), 1);
        setenv("GSS_MECH_CONFIG", (files / "mech.conf").c_str(), 1);
        setenv("NTLM_USER_FILE", (files / "ntlm.users").c_str(), 1);
        setenv("KRB5CCNAME", ("FILE:" + ccache).c_str(), 1);
        unsetenv("QV_GSSAPI_LIBRARY");
    }
};

}  // namespace

// gss-ntlmssp fetches an MD4 implementation from OpenSSL for every credential and never frees
// it (the credential itself is released); the leak checker of the sanitized build is told so, and
// only about that library. Allocation stacks are taken in full, so that the library's frame is
// seen below OpenSSL's.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:gssntlmssp.so\n";
}
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}

namespace {

AuthPeers* AuthPeers::peers =
    static_cast<AuthPeers*>(::testing::AddGlobalTestEnvironment(new AuthPeers));

// One quick GET with the given settings.
struct Fetch {
    bool ok = false;
    int status = 0;
    std::string text;
    std::string log;
};

struct Login {
    const char* login = "";
    const char* password = "";
    const char* loginDomain = "";
    bool useNtlm = false;
    bool useDigest = false;
};

Fetch Get(const std::string& url, const Login& login) {
    ClsHttp http;
    HttpControl& settings = http.Settings();
    settings.login.SetFromUtf8(login.login);
    settings.password.SetFromUtf8(login.password);
    settings.loginDomain.SetFromUtf8(login.loginDomain);
    settings.useNtlm = login.useNtlm;
    settings.useDigest = login.useDigest;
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

class AuthPeersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(AuthPeers::peers, nullptr);
        ASSERT_TRUE(AuthPeers::peers->failure.empty()) << AuthPeers::peers->failure;
    }
    // Kerberos needs the name the service key was made for: localhost.
    static std::string Url(const std::string& path) {
        return AuthPeers::peers->apache->Url(path, "localhost");
    }
    static void ExpectFeed(const Fetch& fetch, const std::string& title) {
        EXPECT_TRUE(fetch.ok) << fetch.log;
        EXPECT_EQ(fetch.status, 200) << fetch.log;
        EXPECT_NE(fetch.text.find("<title>" + title + "</title>"), std::string::npos) << fetch.text;
    }
    static void ExpectLogHas(const Fetch& fetch, const std::string& text) {
        EXPECT_NE(fetch.log.find(text), std::string::npos) << "no \"" << text << "\" in\n"
                                                           << fetch.log;
    }
};

std::string Domain(const char* user) {
    return std::string(kNtlmDomain) + "\\" + user;
}

TEST_F(AuthPeersTest, BasicWithTheRightAndAWrongPassword) {
    ExpectFeed(Get(Url("/basic/feed.xml"), {kUser, kPassword}), "basic");
    const Fetch wrong = Get(Url("/basic/feed.xml"), {kUser, "wrong"});
    EXPECT_FALSE(wrong.ok);
    EXPECT_EQ(wrong.status, 401);
    ExpectLogHas(wrong, "Try Basic authentication?");
}

TEST_F(AuthPeersTest, DigestAnswersApachesChallenges) {
    Login digest{kUser, kPassword};
    digest.useDigest = true;
    for (const char* place : {"digest", "digest-opaque", "digest-comma"}) {
        const Fetch fetch = Get(Url(std::string("/") + place + "/feed.xml"), digest);
        ExpectFeed(fetch, place);
        ExpectLogHas(fetch, "Re-sending request with Authorization header.");
    }
    digest.password = "wrong";
    const Fetch wrong = Get(Url("/digest/feed.xml"), digest);
    EXPECT_FALSE(wrong.ok);
    EXPECT_EQ(wrong.status, 401);
    ExpectLogHas(wrong, "Re-sending request with Authorization header.");
}

TEST_F(AuthPeersTest, NtlmWithTheLibrarysOwnMessages) {
    const std::string login = Domain(kUser);
    Login ntlm{login.c_str(), kPassword};
    ntlm.useNtlm = true;
    const Fetch fetch = Get(Url("/ntlm/feed.xml"), ntlm);
    ExpectFeed(fetch, "ntlm");
    ExpectLogHas(fetch, "--- sendFinalGet ---");
    EXPECT_EQ(fetch.log.find("Using Microsoft SSPI"), std::string::npos);

    // The domain from loginDomain; a domain the server does not know fails.
    Login split{kUser, kPassword, kNtlmDomain};
    split.useNtlm = true;
    ExpectFeed(Get(Url("/ntlm/feed.xml"), split), "ntlm");
    Login otherDomain{"OTHER/alice", kPassword};
    otherDomain.useNtlm = true;
    EXPECT_FALSE(Get(Url("/ntlm/feed.xml"), otherDomain).ok);

    ntlm.password = "wrong";
    const Fetch wrong = Get(Url("/ntlm/feed.xml"), ntlm);
    EXPECT_FALSE(wrong.ok);
    EXPECT_EQ(wrong.status, 401);
    ExpectLogHas(wrong, "SendFinalResponseStatus: 401");
    ExpectLogHas(wrong, "Finished and NOT authenticated");
}

TEST_F(AuthPeersTest, NtlmThroughTheSecurityPackageForTheLoggedOnUser) {
    ScopedEnv user("NTLMUSER", std::string(kUser));
    ScopedEnv domain("NETBIOS_DOMAIN_NAME", std::string(kNtlmDomain));
    Login loggedOn;
    loggedOn.useNtlm = true;
    const Fetch fetch = Get(Url("/ntlm/feed.xml"), loggedOn);
    ExpectFeed(fetch, "ntlm");
    ExpectLogHas(fetch, "Using Microsoft SSPI for NTLM...");
    ExpectLogHas(fetch, "Using default NTLM credentials.");
}

TEST_F(AuthPeersTest, NegotiateWithTheTicketCacheOfTheUser) {
    const Fetch fetch = Get(Url("/negotiate/feed.xml"), {});
    ExpectFeed(fetch, "negotiate");
    ExpectLogHas(fetch, "Using default NTLM credentials.");
    // Kerberos is accepted at the first token.
    ExpectLogHas(fetch, "The server accepted the authentication token with a 200 response.");

    // curl, the reference client, gets in the same way.
    const std::string out = AuthPeers::peers->files / "curl.out";
    const int curl =
        testsupport::RunShellCommand("curl -s -o /dev/null -w '%{http_code}' --negotiate -u : '" +
                                     Url("/negotiate/feed.xml") + "' >'" + out + "' 2>&1");
    EXPECT_EQ(curl, 0);
    EXPECT_EQ(testsupport::ReadFileBytes(out), "200");
}

TEST_F(AuthPeersTest, NegotiateWithAPasswordForTheRealm) {
    ScopedEnv noCache("KRB5CCNAME", "FILE:" + AuthPeers::peers->files / "no-such-cache");
    ExpectFeed(Get(Url("/negotiate/feed.xml"), {kUser, kPassword}), "negotiate");
    const Fetch wrong = Get(Url("/negotiate/feed.xml"), {kUser, "wrong"});
    EXPECT_FALSE(wrong.ok);
    EXPECT_EQ(wrong.status, 401);
    ExpectLogHas(wrong, "Authenticated: 0");
}

TEST_F(AuthPeersTest, NegotiateFallsBackToNtlmWithoutATicket) {
    ScopedEnv noCache("KRB5CCNAME", "FILE:" + AuthPeers::peers->files / "no-such-cache");
    const std::string login = Domain(kUser);
    const Fetch fetch = Get(Url("/both/feed.xml"), {login.c_str(), kPassword});
    ExpectFeed(fetch, "both");
    // 401 to the first token (the NTLM challenge), then 200.
    ExpectLogHas(fetch, "OK, received 401/403 GET response as expected...");
    ExpectLogHas(fetch, "Authenticated: 1");
    const Fetch wrong = Get(Url("/both/feed.xml"), {login.c_str(), "wrong"});
    EXPECT_FALSE(wrong.ok);
    EXPECT_EQ(wrong.status, 401);
}

// The program's own road: no login, no scheme switched on; the server's Negotiate challenge is
// answered with the logged-on user's ticket.
TEST_F(AuthPeersTest, TheRssDownloadPassesNegotiateWithTheUsersTicket) {
    ClsRss rss;
    XString url;
    url.SetFromUtf8(Url("/negotiate/feed.xml").c_str());
    ASSERT_TRUE(rss.DownloadRss(url, nullptr));
    std::unique_ptr<ClsRss> channel(rss.GetChannel(0));
    ASSERT_NE(channel, nullptr);
    XString tag, title;
    tag.SetFromUtf8("title");
    channel->GetString(tag, title);
    EXPECT_STREQ(title.GetUtf8(), "negotiate");

    ScopedEnv noCache("KRB5CCNAME", "FILE:" + AuthPeers::peers->files / "no-such-cache");
    ClsRss refused;
    EXPECT_FALSE(refused.DownloadRss(url, nullptr));
}

}  // namespace
