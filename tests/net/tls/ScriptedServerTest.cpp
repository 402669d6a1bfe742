// The client against a scripted TLS 1.0 server (scripts/scripted_tls_server.py) that does what
// no real server does: wrong MACs, odd padding, alerts, records cut or stalled, messages split
// or joined, a ServerHello the client must refuse, a wrong Finished, a renegotiation in the
// middle of an answer. The server checks the client's side too (its Finished, its MACs, the
// empty certificate it sends when asked) and prints how each connection ended.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/net/tls/TlsPeerKit.h"
#include "tests/support/LoopbackServer.h"

namespace {

using tlstest::Exchange;
using tlstest::Logged;

std::unique_ptr<testsupport::ServerProcess> StartScripted(const std::string& scenario) {
    const tlstest::PeerFiles& files = tlstest::PeerFiles::Get();
    testsupport::ServerCommand command;
    command.port = testsupport::LoopbackServer::UnusedPort();
    command.args = {"python3",
                    std::string(QV_TLS_SCRIPTS) + "/scripted_tls_server.py",
                    scenario,
                    std::to_string(command.port),
                    files.Path("cert.der"),
                    files.Path("key.pem")};
    return std::make_unique<testsupport::ServerProcess>(command);
}

size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

const std::string kBody = "<rss>scripted</rss>";
const std::string kRequest = "GET /feed.xml HTTP/1.1\r\nHost: localhost\r\n\r\n";

struct Case {
    const char* scenario;
    bool connected;
    std::vector<const char*> logged;  // texts the client's log must hold
    bool bodyArrives;
};

TEST(ScriptedTlsServer, HandshakesAndRecordsThatNoRealServerSends) {
    const std::vector<Case> cases = {
        {"normal", true, {"Handshake completed successfully."}, true},
        {"split-handshake", true, {"Partial message. (2)"}, true},
        {"one-record-flight", true, {"Queueing HelloDone message."}, true},
        {"odd-padding", true, {}, true},
        {"warning-alert", true, {"level: warning", "descrip: user canceled"}, true},
        {"certificate-request", true, {"Sending 0-length certificate (this is normal)."}, true},
        {"hello-request",
         true,
         {"Dequeued HelloRequest message.", "Starting the handshake process again..."},
         true},
        {"wrong-mac", true, {"Invalid MAC", "Failed to read SSL/TLS application messages."}, false},
        {"fatal-alert",
         false,
         {"level: fatal", "descrip: handshake failure", "Client handshake failed."},
         false},
        {"hello-extensions", false, {"ServerHello too long."}, false},
        {"unsupported-suite",
         false,
         {"Unsupported cipher suite.", "Failed to derive keys."},
         false},
        {"truncated-record", false, {"Failed to read TLS record (2)"}, false},
        {"ssl2-record", false, {"Expected ServerHello but did not receive it."}, false},
        {"stall", false, {"Timed out waiting for incoming SSL/TLS messages."}, false},
        {"bad-finished", false, {"Verify data in Server FINISHED message is invalid."}, false},
        {"early-ccs", false, {"Should not have received the ChangeCipherSpec yet..."}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        auto server = StartScripted(c.scenario);
        const Exchange exchange = tlstest::RunExchange(server->Port(), kRequest, kBody, 1);
        EXPECT_EQ(exchange.connected, c.connected) << exchange.log;
        for (const char* text : c.logged) {
            EXPECT_TRUE(Logged(exchange, text)) << text << "\n" << exchange.log;
        }
        EXPECT_EQ(exchange.received.find(kBody) != std::string::npos, c.bodyArrives)
            << exchange.received;
    }
}

TEST(ScriptedTlsServer, AMacFailureSendsNoAlert) {
    auto server = StartScripted("wrong-mac");
    const Exchange exchange = tlstest::RunExchange(server->Port(), kRequest, kBody, 1);
    ASSERT_TRUE(Logged(exchange, "Invalid MAC")) << exchange.log;
    // The only alert is the close-notify the exchange sends when it closes.
    EXPECT_EQ(Count(exchange.log, "SendAlert"), 1u) << exchange.log;
    EXPECT_EQ(exchange.log.find("SendAlert"),
              exchange.log.find("SendAlert", exchange.log.find("Invalid MAC")));
}

TEST(ScriptedTlsServer, ACloseNotifyInTheMiddleOfABodyEndsTheDataCleanly) {
    auto server = StartScripted("close-mid-body");
    const Exchange exchange = tlstest::RunExchange(server->Port(), kRequest, "", 2);
    ASSERT_TRUE(exchange.connected) << exchange.log;
    EXPECT_TRUE(exchange.closedCleanly);
    EXPECT_EQ(exchange.received.substr(exchange.received.size() - 20), std::string(20, 'x'));
}

TEST(ScriptedTlsServer, TheServerAcceptsWhatTheClientSends) {
    // The server checks the client's Finished, the MAC of every record and the empty
    // Certificate; it prints "answered" only when all of that held.
    for (const char* scenario : {"normal", "certificate-request", "hello-request"}) {
        SCOPED_TRACE(scenario);
        auto server = StartScripted(scenario);
        const Exchange exchange = tlstest::RunExchange(server->Port(), kRequest, kBody, 2);
        EXPECT_TRUE(exchange.connected) << exchange.log;
        std::string output;
        for (int waited = 0; waited < 3000 && output.find("answered") == std::string::npos &&
                             output.find("error") == std::string::npos;
             waited += 20) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            output = server->Output();
        }
        // The readiness probe's connection comes first.
        EXPECT_NE(output.find("answered"), std::string::npos) << output;
        EXPECT_EQ(output.find("error"), std::string::npos) << output;
    }
}

}  // namespace
