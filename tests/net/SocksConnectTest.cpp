// The SOCKS 4 and SOCKS 5 connects against a scripted proxy: each case is the bytes the proxy
// must receive and what it answers, step by step, then whether the connect succeeds, the texts
// the log must (or must not) hold, and, on success, that the socket carries data onward.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "core/ProgressMonitor.h"
#include "net/ClsSocksClient.h"
#include "net/QuorvelSocket.h"
#include "net/SocksConnect.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/LoopbackServer.h"

namespace {

using nettest::Contains;
using nettest::LogText;

// Bytes from hexadecimal pairs separated by blanks: Hex("05 01 00").
std::string Hex(const std::string& pairs) {
    // Takes one two-digit pair every 3 characters, so "05 01 00" gives the three bytes 05, 01 and
    // 00. The separator itself is never checked.
    std::string bytes;
    for (size_t i = 0; i < pairs.size(); i += 3) {
        bytes.push_back(static_cast<char>(std::stoi(pairs.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

struct Step {
    // The proxy reads exactly expect.size() bytes and compares them as a whole.
    std::string expect;  // what the client must send
    std::string reply;   // the proxy's answer
};

// One scripted exchange: version picks Socks4Connect or Socks5Connect, ok is the expected result,
// logHas and logLacks are substrings the log must or must not hold, and steps are played in order.
struct SocksCase {
    const char* name;
    int version;
    const char* user;
    const char* password;
    const char* target;
    int port;
    std::vector<Step> steps;
    bool ok;
    std::vector<std::string> logHas;
    std::vector<std::string> logLacks = {};
    // When true, the handler returns after its last step instead of waiting for the "ping" that
    // tests the open tunnel.
    bool closeAfterSteps = false;  // the proxy hangs up once its script is played
};

std::ostream& operator<<(std::ostream& out, const SocksCase& c) {
    // gtest prints a parameter with this, so failures name the case instead of dumping raw bytes.
    return out << c.name;
}

const std::string kGrant4 = Hex("00 5a 00 00 00 00 00 00");
const std::string kNoAuthGreeting = Hex("05 01 00");
const std::string kAuthGreeting = Hex("05 02 00 02");
const std::string kChooseNoAuth = Hex("05 00");
const std::string kChooseUserPassword = Hex("05 02");
// Carries the same user and password that the credential cases set, so those cases' logLacks
// checks show the password sent on the wire never reaches the log.
const std::string kCredentials = Hex("01 03") + "joe" + Hex("06") + "s3cr3t";
const std::string kConnectByName = Hex("05 01 00 03 0d") + "feeds.example" + Hex("01 bb");
const std::string kConnectTen = Hex("05 01 00 01 0a 00 00 01 00 50");
const std::string kGrantIpv4 = Hex("05 00 00 01 7f 00 00 01 04 38");

// Fields are given in declaration order; cases that stop there leave logLacks empty and
// closeAfterSteps false. Cases with a reply cut short set closeAfterSteps, so the client meets a
// closed connection instead of waiting until its time-out. The SOCKS4 name case expects the
// request to carry the address that SetUp scripts for the name, while the SOCKS5 name case expects
// the trimmed name itself in the request.
const SocksCase kCases[] = {
    {"Socks4NumericTarget",
     4,
     "",
     "",
     "10.0.0.1",
     443,
     {{Hex("04 01 01 bb 0a 00 00 01 00"), kGrant4}},
     true,
     {}},
    {"Socks4NameResolvedHereAndUserSent",
     4,
     "joe",
     "",
     "feeds.example",
     80,
     {{Hex("04 01 00 50 c0 00 02 07") + "joe" + Hex("00"), kGrant4}},
     true,
     {}},
    {"Socks4Refused",
     4,
     "",
     "",
     "10.0.0.1",
     80,
     {{Hex("04 01 00 50 0a 00 00 01 00"), Hex("00 5b 00 00 00 00 00 00")}},
     false,
     {"SOCKS4 connect request denied.", "resultCode: 91"}},
    {"Socks4ReplyCutShort",
     4,
     "",
     "",
     "10.0.0.1",
     80,
     {{Hex("04 01 00 50 0a 00 00 01 00"), Hex("00 5a 00")}},
     false,
     {"Failed to receive reply to SOCKS4 connect request."},
     {},
     true},
    {"Socks5NameSentUnresolved",
     5,
     "",
     "",
     " feeds.example ",
     443,
     {{kNoAuthGreeting, kChooseNoAuth}, {kConnectByName, kGrantIpv4}},
     true,
     {"No SOCKS5 username and/or password, requesting No-Authentication...",
      "SOCKS5 server is allowing no authentication."}},
    {"Socks5UserPasswordAndBoundName",
     5,
     "joe",
     "s3cr3t",
     "10.0.0.1",
     80,
     {{kAuthGreeting, kChooseUserPassword},
      {kCredentials, Hex("01 00")},
      {kConnectTen, Hex("05 00 00 03 05") + "proxy" + Hex("00 50")}},
     true,
     {"SOCKS5 server selected username/password authentication.", "domainNameLen: 5"},
     {"s3cr3t"}},
    {"Socks5BoundIpv6Address",
     5,
     "",
     "",
     "10.0.0.1",
     80,
     {{kNoAuthGreeting, kChooseNoAuth},
      {kConnectTen, Hex("05 00 00 04") + std::string(15, '\0') + Hex("01 00 50")}},
     true,
     {}},
    {"Socks5NoAcceptableMethod",
     5,
     "",
     "",
     "10.0.0.1",
     80,
     {{kNoAuthGreeting, Hex("05 ff")}},
     false,
     {"No acceptable SOCKS5 methods", "method: 255"}},
    {"Socks5CredentialsRejectedPasswordNotLogged",
     5,
     "joe",
     "s3cr3t",
     "10.0.0.1",
     80,
     {{kAuthGreeting, kChooseUserPassword}, {kCredentials, Hex("01 01")}},
     false,
     {"SOCKS5 server rejected username/password", "username: joe", "passwordLength: 6"},
     {"s3cr3t"}},
    {"Socks5ProxyWantsCredentialsNoneGiven",
     5,
     "",
     "",
     "10.0.0.1",
     80,
     {{kNoAuthGreeting, kChooseUserPassword}},
     false,
     {"SOCKS5 username is empty."}},
    {"Socks5ConnectRejected",
     5,
     "",
     "",
     "10.0.0.1",
     80,
     {{kNoAuthGreeting, kChooseNoAuth}, {kConnectTen, Hex("05 05 00 01")}},
     false,
     {"SOCKS5 server rejected connection request", "status: 5"}},
    {"Socks5UnknownAddressType",
     5,
     "",
     "",
     "10.0.0.1",
     80,
     {{kNoAuthGreeting, kChooseNoAuth}, {kConnectTen, Hex("05 00 00 07")}},
     false,
     {"Invalid response from SOCKS5 server"}},
    {"Socks5ReplyCutShortInAddress",
     5,
     "",
     "",
     "10.0.0.1",
     80,
     {{kNoAuthGreeting, kChooseNoAuth}, {kConnectTen, Hex("05 00 00 01 7f 00")}},
     false,
     {"Failed to receive IPv4 address from SOCKS5 server."},
     {},
     true},
    {"Socks5ReplyCutShortInHead",
     5,
     "",
     "",
     "10.0.0.1",
     80,
     {{kNoAuthGreeting, kChooseNoAuth}, {kConnectTen, Hex("05 00")}},
     false,
     {"Failed to receive response from SOCKS5 server.."},
     {},
     true},
};

class SocksConnectTest : public ::testing::TestWithParam<SocksCase> {
protected:
    // Only this name is answered; any other name fails its lookup.
    void SetUp() override { lookup_->Answer("feeds.example", "192.0.2.7"); }

    std::shared_ptr<nettest::ScriptedLookup> lookup_ = std::make_shared<nettest::ScriptedLookup>();
    // Declared after lookup_, so it is built from an already created lookup and stays in place for
    // the whole test.
    nettest::ScopedLookupService install_{lookup_};
};

// Passes "" and 0 for the same two arguments in both calls, and discards dnsFailed. Any version
// other than 4 goes to SOCKS5.
bool Connect(int version, QuorvelSocket& socket, const char* target, int port, Logger& log,
             ProgressMonitor* monitor, const ClsSocksClient& settings, int& failReason,
             uint32_t timeoutMs = 3000) {
    bool dnsFailed = false;
    return version == 4 ? Socks4Connect(socket, target, port, "", 0, timeoutMs, log, dnsFailed,
                                        monitor, failReason, settings)
                        : Socks5Connect(socket, target, port, "", 0, timeoutMs, log, dnsFailed,
                                        monitor, failReason, settings);
}

TEST_P(SocksConnectTest, PlaysTheExchange) {
    const SocksCase& c = GetParam();
    std::vector<std::string> received;
    // Records what the client sent at each step. On a mismatch or a failed send the script stops,
    // so the client gets no further reply and the connect cannot complete.
    testsupport::LoopbackServer proxy([&](testsupport::ServerConnection& connection) {
        for (const Step& step : c.steps) {
            received.push_back(connection.Receive(step.expect.size(), 3000));
            if (received.back() != step.expect || !connection.Send(step.reply)) {
                return;
            }
        }
        // Unless the proxy is set to hang up, it forwards one round trip, which shows that the
        // connected socket now carries application data.
        if (!c.closeAfterSteps && connection.Receive(4, 3000) == "ping") {
            connection.Send("pong");
        }
    });
    ClsSocksClient settings;
    settings.socksVersion = c.version;
    settings.socksHostname.SetString("127.0.0.1");
    settings.socksPort = proxy.Port();
    settings.socksUsername.SetString(c.user);
    settings.socksPassword.SetString(c.password);
    nettest::RecordingSink sink;
    ProgressMonitor monitor(&sink);
    QuorvelSocket socket;
    Logger log;
    int failReason = 0;

    const bool ok =
        Connect(c.version, socket, c.target, c.port, log, &monitor, settings, failReason);

    const std::string text = LogText(log);
    EXPECT_EQ(ok, c.ok) << text;
    for (const std::string& part : c.logHas) {
        EXPECT_TRUE(Contains(text, part)) << part << "\n" << text;
    }
    for (const std::string& part : c.logLacks) {
        EXPECT_FALSE(Contains(text, part)) << part << "\n" << text;
    }
    const std::string event =
        (c.version == 4 ? "Socks4Connect=127.0.0.1:" : "Socks5Connect=127.0.0.1:") +
        std::to_string(c.port);
    EXPECT_EQ(sink.events.front(), event);
    if (!ok) {
        // Every failed connect must leave the socket disconnected.
        EXPECT_FALSE(socket.IsConnected());
        return;
    }
    SocketReadParams params;
    ASSERT_TRUE(
        socket.SendBytes2(reinterpret_cast<const unsigned char*>("ping"), 4, 0, params, log));
    unsigned char pong[4] = {};
    uint32_t count = 0;
    ASSERT_TRUE(socket.ReadExact(pong, 4, count, params, log)) << LogText(log);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pong), 4), "pong");
    std::vector<std::string> expected;
    for (const Step& step : c.steps) {
        expected.push_back(step.expect);
    }
    // Checked only on success, where every step's bytes must match the script exactly.
    EXPECT_EQ(received, expected);
}

INSTANTIATE_TEST_SUITE_P(Exchanges, SocksConnectTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SocksCase>& row) {
                             return std::string(row.param.name);
                         });

// Targets and settings that are refused before any proxy is contacted, and a proxy that
// cannot be reached.
struct RefusalCase {
    const char* name;
    int version;
    const char* proxyHost;
    const char* target;
    int port;
    const char* error;
};

// Each case is refused on its own checks before any connection, which the final Accepted() == 0
// confirms.
TEST(SocksConnectRefusal, FailsBeforeTheExchangeWithItsText) {
    const RefusalCase cases[] = {
        {"five-part address", 5, "127.0.0.1", "10.0.0.1.5", 80,
         "Invalid SOCKS5 destination IP address"},
        {"empty target", 5, "127.0.0.1", "  ", 80, "No target hostname for SOCKS5 connection."},
        {"no proxy host 5", 5, "", "10.0.0.1", 80, "No SOCKS5 hostname and/or port"},
        {"no proxy host 4", 4, " ", "10.0.0.1", 80, "No SOCKS4 hostname and/or port"},
        {"unknown SOCKS4 target", 4, "127.0.0.1", "unknown.example", 80,
         "DNS lookup of target hostname failed. (for SOCKS4)"},
        {"port out of range", 5, "127.0.0.1", "10.0.0.1", 70000,
         "The target port cannot be sent to a SOCKS proxy."},
    };
    // This lookup has no answers, so the SOCKS4 case's unknown name fails its lookup; a blank
    // proxy host counts as none.
    auto lookup = std::make_shared<nettest::ScriptedLookup>();
    nettest::ScopedLookupService install(lookup);
    // The proxy accepts connections but does nothing, so any contact would show up only in its
    // count.
    testsupport::LoopbackServer proxy([](testsupport::ServerConnection&) {});
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClsSocksClient settings;
        settings.socksHostname.SetString(c.proxyHost);
        settings.socksPort = proxy.Port();
        QuorvelSocket socket;
        Logger log;
        int failReason = 0;
        EXPECT_FALSE(
            Connect(c.version, socket, c.target, c.port, log, nullptr, settings, failReason));
        EXPECT_TRUE(Contains(LogText(log), c.error)) << LogText(log);
    }
    EXPECT_EQ(proxy.Accepted(), 0);
}

TEST(SocksConnectRefusal, UnreachableProxyGivesTheConnectFailure) {
    for (const int version : {4, 5}) {
        ClsSocksClient settings;
        settings.socksHostname.SetString("127.0.0.1");
        // Nothing listens on this port, so the connect to the proxy itself fails within the 300 ms
        // timeout.
        settings.socksPort = testsupport::LoopbackServer::UnusedPort();
        QuorvelSocket socket;
        Logger log;
        int failReason = 0;
        EXPECT_FALSE(
            Connect(version, socket, "10.0.0.1", 80, log, nullptr, settings, failReason, 300));
        const std::string expected =
            "Failed to connect to SOCKS" + std::to_string(version) + " server.";
        EXPECT_TRUE(Contains(LogText(log), expected)) << LogText(log);
        // A failed connect also sets a nonzero failReason, beyond the logged text.
        EXPECT_NE(failReason, 0);
    }
}

}  // namespace
