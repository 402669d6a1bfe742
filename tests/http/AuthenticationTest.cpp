// The pieces of HTTP authentication below the exchanges the cases play: the Digest response
// and line, the reading of a Digest challenge, the split of a login into domain and user, the
// mapping of GSSAPI statuses onto the provider's names, and the wiping of credentials.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "core/LogBase.h"
#include "core/Logger.h"
#include "core/StringBuffer.h"
#include "encoding/XString.h"
#include "http/HttpControl.h"
#include "http/HttpDigestAuth.h"
#include "http/LoginIdentity.h"
#include "net/crypto/Md5.h"
#include "platform/SecurityStatus.h"

namespace {

// Lower-case hex of the 16-byte MD5 digest, high nibble first. It lets the tests compute Digest
// hashes without the code under test.
std::string Md5Hex(const std::string& text) {
    unsigned char digest[16];
    Md5::Digest(text.data(), text.size(), digest);
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : digest) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

// Fixed inputs with a known 32-digit result pin the hash order and the separators used by
// DigestResponse.
TEST(DigestAuth, ComputesTheRfcExampleResponse) {
    DigestInputs in;
    in.login = "Mufasa";
    in.password = "Circle Of Life";
    in.realm = "testrealm@host.com";
    in.nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
    in.method = "GET";
    in.uri = "/dir/index.html";
    in.qop = "auth";
    in.cnonce = "0a4f113b";
    StringBuffer response;
    DigestResponse(in, response);
    EXPECT_STREQ(response.GetString(), "6629fae49393a05397450978507c4ef1");
}

// The regex pins the field order, algorithm MD5, nc 00000001, a 16-digit hex cnonce, and opaque at
// the end only when the challenge had one. The cases cover quoted and bare qop, a qop list that
// contains auth, no qop (written empty), a comma inside a quoted realm, and a realm with a line
// feed. In the last case the line feed is left out of the written realm but kept in the hash.
TEST(DigestAuth, BuildsTheLineInItsFixedOrder) {
    struct Case {
        const char* challenge;
        const char* qop;          // written into the line
        const char* opaque;       // expected at the end, or null
        const char* realm;        // as the line writes it
        const char* hashedRealm;  // as the response is computed with it
    };
    const Case cases[] = {
        {"Digest realm=\"feeds\", nonce=\"abc\", qop=\"auth\"", "auth", nullptr, "feeds", "feeds"},
        {"Digest realm=\"feeds\",nonce=\"abc\",qop=\"auth,auth-int\",opaque=\"op\"", "auth", "op",
         "feeds", "feeds"},
        {"Digest realm=\"feeds\", nonce=\"abc\"", "", nullptr, "feeds", "feeds"},
        {"Digest realm=\"Feeds, Inc.\", nonce=\"abc\", qop=auth", "auth", nullptr, "Feeds, Inc.",
         "Feeds, Inc."},
        // A line feed of the server's cannot end the line the client sends.
        {"Digest realm=\"fe\neds\", nonce=\"abc\", qop=\"auth\"", "auth", nullptr, "feeds",
         "fe\neds"},
    };
    for (const Case& c : cases) {
        StringBuffer line;
        LogNull log;
        ASSERT_TRUE(
            DigestAuthorizationLine("alice", "s3cret", "GET", "/f.xml?a=1", c.challenge, line, log))
            << c.challenge;
        const std::string text = line.GetString();
        const std::regex shape(
            "Authorization: Digest username=\"alice\", realm=\"([^\"]*)\", nonce=\"abc\", "
            "uri=\"/f.xml\\?a=1\", algorithm=\"MD5\", response=\"([0-9a-f]{32})\", "
            "qop=\"([a-z]*)\", nc=00000001, cnonce=\"([0-9a-f]{16})\"(, opaque=\"([^\"]*)\")?");
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(text, parts, shape)) << text;
        EXPECT_EQ(parts[1], c.realm) << text;
        EXPECT_EQ(parts[3], c.qop) << text;
        EXPECT_EQ(parts[6].matched ? parts[6].str() : "", c.opaque ? c.opaque : "") << text;
        // The response, computed here from its definition with the line's own cnonce.
        const std::string ha1 = Md5Hex("alice:" + std::string(c.hashedRealm) + ":s3cret");
        const std::string ha2 = Md5Hex("GET:/f.xml?a=1");
        // Without qop, the response hashes HA1, the nonce and HA2. With qop it also hashes nc, the
        // cnonce read back from the line and auth, so the check holds whatever cnonce was drawn.
        const std::string expected =
            std::string(c.qop).empty()
                ? Md5Hex(ha1 + ":abc:" + ha2)
                : Md5Hex(ha1 + ":abc:00000001:" + parts[4].str() + ":auth:" + ha2);
        EXPECT_EQ(parts[2], expected) << text;
    }
}

// A qop list with no plain auth entry makes the call fail and log the reason, and the output line
// stays empty.
TEST(DigestAuth, RefusesAQopWithoutAuth) {
    for (const char* challenge : {"Digest realm=\"r\", nonce=\"n\", qop=\"auth-int\"",
                                  "Digest realm=\"r\", nonce=\"n\", qop=\"auth-int,token\""}) {
        StringBuffer line;
        Logger log;
        EXPECT_FALSE(DigestAuthorizationLine("u", "p", "GET", "/", challenge, line, log));
        StringBuffer text;
        log.GetAsText(text);
        EXPECT_TRUE(text.Contains("Unsupported qop for HTTP digest authentication.")) << challenge;
        EXPECT_TRUE(line.IsEmpty());
    }
}

// Input is trimmed and given the WWW-Authenticate: prefix unless it already has one, and commas
// outside quotes become semicolons. After Digest a semicolon also follows the scheme name, while
// Basic keeps its space. Empty input still gives the bare prefix.
TEST(DigestAuth, NormalisesTheChallengeIntoOneHeaderField) {
    const std::pair<const char*, const char*> cases[] = {
        {"Digest realm=\"a\", nonce=\"b\"", "WWW-Authenticate: Digest; realm=\"a\"; nonce=\"b\""},
        {"  Digest realm=\"a,b\",qop=auth\t", "WWW-Authenticate: Digest; realm=\"a,b\";qop=auth"},
        {"WWW-Authenticate: Digest nonce=x", "WWW-Authenticate: Digest; nonce=x"},
        {"Basic realm=x, charset=y", "WWW-Authenticate: Basic realm=x; charset=y"},
        {"", "WWW-Authenticate: "},
    };
    for (const auto& [challenge, expected] : cases) {
        StringBuffer header;
        NormaliseDigestChallenge(challenge, header);
        EXPECT_STREQ(header.GetString(), expected) << challenge;
    }
}

// The trimmed login splits at its first backslash or slash, and the rest, further separators
// included, is the user. A non-empty loginDomain overrides that domain, unless the login is empty,
// in which case the domain stays empty. An empty user or password becomes "default", and IsDefault
// holds only when both are.
TEST(LoginIdentity, SplitsTheLoginIntoDomainAndUser) {
    struct Case {
        const char* login;
        const char* password;
        const char* loginDomain;
        const char* domain;
        const char* user;
        const char* passwordOut;
    };
    const Case cases[] = {
        {"user", "pw", "", "", "user", "pw"},
        {"DOMAIN\\user", "pw", "", "DOMAIN", "user", "pw"},
        {" DOMAIN/user ", "pw", "", "DOMAIN", "user", "pw"},
        {"a\\b\\c", "pw", "", "a", "b\\c", "pw"},
        {"DOMAIN\\", "pw", "", "DOMAIN", "default", "pw"},
        {"DOMAIN\\user", "pw", " OTHER ", "OTHER", "user", "pw"},
        {"user", "", "", "", "user", "default"},
        {"", "pw", "IGNORED", "", "default", "pw"},
        {"", "", "", "", "default", "default"},
    };
    for (const Case& c : cases) {
        HttpControl settings;
        settings.login.SetFromUtf8(c.login);
        settings.password.SetFromUtf8(c.password);
        settings.loginDomain.SetFromUtf8(c.loginDomain);
        LoginIdentity identity;
        SplitLogin(settings, identity);
        EXPECT_EQ(identity.domain, c.domain) << c.login;
        EXPECT_EQ(identity.user, c.user) << c.login;
        EXPECT_EQ(identity.password, c.passwordOut) << c.login;
        EXPECT_EQ(identity.IsDefault(),
                  std::string(c.user) == "default" && std::string(c.passwordOut) == "default");
    }
    // SplitLogin trims loginDomain inside the settings object as well as in its output.
    HttpControl settings;
    settings.login.SetFromUtf8("user");
    settings.loginDomain.SetFromUtf8("  DOM \t");
    LoginIdentity identity;
    SplitLogin(settings, identity);
    EXPECT_STREQ(settings.loginDomain.GetUtf8(), "DOM") << "the setting keeps the trimmed text";
}

// The major status is read by its routine-error code, shifted left by 16. The same code can take a
// different name per operation, so 2 is unknown credentials when acquiring but an unknown target
// when initialising. Code 13 is named from the minor status. An unknown routine code or a calling
// error in the top byte gets no name.
TEST(SecurityStatus, MapsGssapiStatusesOntoTheProviderNames) {
    using platform::SecurityOperation;
    const auto acquire = SecurityOperation::AcquireCredentials;
    const auto context = SecurityOperation::InitializeContext;
    struct Case {
        SecurityOperation operation;
        uint32_t major;
        int32_t minor;
        const char* name;  // null: logged by number
    };
    const Case cases[] = {
        {context, 0, 0, "SEC_E_OK"},
        {context, 1, 0, "SEC_I_CONTINUE_NEEDED"},
        {acquire, 1u << 16, 0, "SEC_E_SECPKG_NOT_FOUND"},
        {acquire, 2u << 16, 0, "SEC_E_UNKNOWN_CREDENTIALS"},
        {context, 2u << 16, 0, "SEC_E_TARGET_UNKNOWN"},
        {acquire, 7u << 16, 0, "SEC_E_NO_CREDENTIALS"},
        {context, 11u << 16, 0, "SEC_E_NO_CREDENTIALS"},
        {context, 8u << 16, 0, "SEC_E_INVALID_HANDLE"},
        {context, 9u << 16, 0, "SEC_E_INVALID_TOKEN"},
        {context, 15u << 16, 0, "SEC_E_LOGON_DENIED"},
        {context, 13u << 16, -1765328377, "SEC_E_TARGET_UNKNOWN"},
        {context, 13u << 16, -1765328360, "SEC_E_LOGON_DENIED"},
        {context, 13u << 16, -1765328378, "SEC_E_LOGON_DENIED"},
        {context, 13u << 16, -1765328228, "SEC_E_NO_AUTHENTICATING_AUTHORITY"},
        {context, 13u << 16, 12, "SEC_E_INSUFFICIENT_MEMORY"},
        {context, 13u << 16, 99, "SEC_E_INTERNAL_ERROR"},
        {context, 16u << 16, 0, nullptr},
        {context, 1u << 24, 0, nullptr},  // a calling error
    };
    for (const Case& c : cases) {
        const char* name = platform::SecurityStatusName(
            platform::SecurityStatusFromGss(c.operation, c.major, static_cast<uint32_t>(c.minor)));
        EXPECT_STREQ(name, c.name) << std::hex << c.major << " " << std::dec << c.minor;
    }
}

// All three forms are built first so each has storage, and their pointers are taken before
// SecureClear. The checks then show every buffer zeroed in place and the string empty.
TEST(Credentials, AreWipedInPlaceBeforeTheyAreDropped) {
    XString secret;
    secret.SetFromUtf8("correct horse");
    secret.GetAnsi();
    secret.GetUtf16();
    const char* utf8 = secret.GetUtf8();
    const char* ansi = secret.GetAnsi();
    const char16_t* utf16 = secret.GetUtf16();
    secret.SecureClear();
    // The storage stays with the string (it is reused), so its bytes can be looked at.
    EXPECT_EQ(std::string(utf8, 13), std::string(13, '\0'));
    EXPECT_EQ(std::string(ansi, 13), std::string(13, '\0'));
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(utf16[i], 0) << i;
    }
    EXPECT_TRUE(secret.IsEmpty());
}

}  // namespace
