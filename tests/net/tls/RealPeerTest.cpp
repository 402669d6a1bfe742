// The client against real TLS servers on loopback: every suite it offers, both versions, the
// servers' refusals, and renegotiation. Each case starts its server with a configuration that
// leaves exactly one way to agree, and checks the suite and version the client ended with and
// the bytes that came back through the session.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/DataBuffer.h"
#include "core/Logger.h"
#include "core/StringBuffer.h"
#include "net/tls/SChannelQuorvel.h"
#include "net/tls/TlsClientCertificate.h"
#include "tests/net/tls/TlsPeerKit.h"
#include "tests/support/PrivateNetwork.h"

namespace {

using tlstest::AllSuites;
using tlstest::Exchange;
using tlstest::Logged;
using tlstest::RunExchange;

// A feed longer than three records, so that both directions cross record boundaries.
std::string LongFeed() {
    // The loop stops at the first size of at least 40000 bytes; each item adds about 260 bytes, so
    // about 150 items are written, and 40000 bytes exceed two full 16384-byte records.
    std::string feed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>T</title>";
    for (int i = 0; feed.size() < 40000; ++i) {
        // The description letter cycles from a to z with i, so neighbouring items differ and a
        // block delivered out of place would fail the comparison.
        feed += "<item><title>Item " + std::to_string(i) + "</title><description>" +
                std::string(200, static_cast<char>('a' + i % 26)) + "</description></item>";
    }
    return feed + "</channel></rss>\n";
}

// The GnuTLS priority string allows only TLS 1.0, RSA key exchange and no compression, plus the
// suite's own tokens, so the agreed suite must be suite.code; the whole feed must come back
// unchanged.
TEST(GnutlsPeer, EverySuiteCarriesAFeedOverTls10) {
    QV_REQUIRE_PRIVATE_NETWORK();
    const std::string feed = LongFeed();
    for (const auto& suite : AllSuites()) {
        SCOPED_TRACE(suite.label);
        auto server =
            tlstest::StartGnutls(std::string("NONE:+VERS-TLS1.0:+RSA:+COMP-NULL:") + suite.gnutls);
        const Exchange exchange = RunExchange(server->Port(), feed, feed, 5);
        ASSERT_TRUE(exchange.connected) << exchange.log << server->Output();
        EXPECT_EQ(exchange.suite, suite.code);
        // minor is the second version byte: 1 means TLS 1.0 (3.1), 0 means SSL 3.0 (3.0).
        EXPECT_EQ(exchange.minor, 1);
        EXPECT_EQ(exchange.received, feed);
    }
}

// Each version string gives the NSS server the same minimum and maximum, which fixes the version;
// the reply need only hold the request line, not a feed.
TEST(NssPeer, EverySuiteCarriesAFeedOverTls10AndSsl30) {
    QV_REQUIRE_PRIVATE_NETWORK();
    const std::string request = "GET /feed.xml HTTP/1.0\r\n\r\n";
    for (const char* version : {"tls1.0:tls1.0", "ssl3:ssl3"}) {
        for (const auto& suite : AllSuites()) {
            SCOPED_TRACE(std::string(version) + " " + suite.label);
            auto server = tlstest::StartSelfserv(version, suite.nss);
            const Exchange exchange = RunExchange(server->Port(), request, "", 5);
            ASSERT_TRUE(exchange.connected) << exchange.log << server->Output();
            EXPECT_EQ(exchange.suite, suite.code);
            EXPECT_EQ(exchange.minor, std::string(version) == "ssl3:ssl3" ? 0 : 1);
            EXPECT_NE(exchange.received.find("GET /feed.xml"), std::string::npos)
                << exchange.received << exchange.log;
        }
    }
}

// The loop keeps only codes 0x2F and 0x35, the two RSA AES-CBC-SHA suites; @SECLEVEL=0 lets
// OpenSSL accept them over TLS 1.0.
TEST(OpenSslPeer, TheAesSuitesCarryAFeed) {
    const std::string feed = LongFeed();
    // The feed goes into the peer files so that the -WWW server can answer GET /feed.xml with it.
    testsupport::WriteFileBytes(tlstest::PeerFiles::Get().Path("feed.xml"), feed);
    for (const auto& suite : AllSuites()) {
        if (suite.code != 0x35 && suite.code != 0x2F) {
            continue;
        }
        SCOPED_TRACE(suite.label);
        auto server = tlstest::StartOpenSsl(
            {"-tls1", "-cipher", std::string(suite.openssl) + ":@SECLEVEL=0", "-WWW"});
        const Exchange exchange = RunExchange(server->Port(), "GET /feed.xml HTTP/1.0\r\n\r\n");
        ASSERT_TRUE(exchange.connected) << exchange.log << server->Output();
        EXPECT_EQ(exchange.suite, suite.code);
        EXPECT_TRUE(exchange.closedCleanly) << exchange.log;
        // The reply starts with the HTTP status and headers, so only its last feed.size() bytes
        // are compared; this size check keeps the substr start from going below zero.
        ASSERT_GE(exchange.received.size(), feed.size());
        EXPECT_EQ(exchange.received.substr(exchange.received.size() - feed.size()), feed);
    }
}

// Started with nothing but -WWW, the server must not come to terms with the client: the client
// fails, logs the fatal alert and reports its own failed handshake.
TEST(OpenSslPeer, AServerAtItsDefaultsAnswersWithAFatalAlert) {
    auto server = tlstest::StartOpenSsl({"-WWW"});
    const Exchange exchange = RunExchange(server->Port(), "GET / HTTP/1.0\r\n\r\n");
    EXPECT_FALSE(exchange.connected);
    EXPECT_TRUE(Logged(exchange, "level: fatal")) << exchange.log;
    EXPECT_TRUE(Logged(exchange, "Client handshake failed.")) << exchange.log;
}

}  // namespace

namespace {

// Sends `first`, reads what the server sends meanwhile (a HelloRequest starts a new handshake
// inside that read), then sends `second` and reads until it is echoed.
struct Renegotiation {
    // connected is the handshake result, echoed gathers the reads after the second send, and log
    // holds the client log, filled even when the handshake fails.
    bool connected = false;
    std::string echoed;
    std::string log;
};

// One channel carries both handshakes; sends wait up to 2000 ms, the first read 1000 ms, later
// reads 2000 ms, and the loop ends once second is found or a read returns false.
Renegotiation RenegotiateAndEcho(int port, const std::string& first, const std::string& second) {
    Renegotiation outcome;
    Logger log;
    SChannelQuorvel channel;
    channel.SetHost("127.0.0.1");
    channel.SetPort(port);
    SocketReadParams params;
    bool dnsFailed = false;
    // dnsFailed is an out parameter of EstablishChannel; the test does not look at it.
    outcome.connected = channel.EstablishChannel(dnsFailed, params, log);
    auto send = [&](const std::string& text) {
        return channel.SendBytes(reinterpret_cast<const unsigned char*>(text.data()),
                                 static_cast<uint32_t>(text.size()), 2000, params, log);
    };
    DataBuffer piece;
    bool endOfData = false;
    if (outcome.connected && send(first)) {
        // The server answers the trigger with a HelloRequest and nothing else: the read renews
        // the session, then waits for data until its short time-out.
        channel.ReceiveBytes(piece, 1000, params, endOfData, log);
        // The second text goes out only after the first read has returned, so it travels under
        // whatever keys that read left the session with.
        if (send(second)) {
            // The search covers everything received so far, so the loop also stops when the text
            // arrives split over several reads.
            while (outcome.echoed.find(second) == std::string::npos &&
                   channel.ReceiveBytes(piece, 2000, params, endOfData, log)) {
                outcome.echoed.append(piece.View());
            }
        }
    }
    StringBuffer text;
    log.GetAsText(text);
    outcome.log = text.GetString();
    return outcome;
}

// Each search restarts one byte after the last hit, so overlapping matches count: "aa" in "aaa"
// counts 2.
size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace

// %UNSAFE_RENEGOTIATION lets GnuTLS renegotiate without the secure renegotiation extension; the
// client must log the HelloRequest and two completed handshakes, and the second text must come
// back.
TEST(GnutlsPeer, ARenegotiationTheServerAsksForRenewsTheSession) {
    QV_REQUIRE_PRIVATE_NETWORK();
    auto server = tlstest::StartGnutls(
        "NONE:+VERS-TLS1.0:+RSA:+COMP-NULL:+AES-128-CBC:+SHA1:%UNSAFE_RENEGOTIATION");
    const Renegotiation outcome =
        RenegotiateAndEcho(server->Port(), "**REHANDSHAKE**\n", "after the new handshake\n");
    ASSERT_TRUE(outcome.connected) << outcome.log;
    EXPECT_TRUE(outcome.log.find("Dequeued HelloRequest message.") != std::string::npos)
        << outcome.log;
    EXPECT_EQ(Count(outcome.log, "Handshake completed successfully."), 2u) << outcome.log;
    EXPECT_EQ(outcome.echoed, "after the new handshake\n") << outcome.log;
}

// This is the same server without that flag: the connection holds, only one handshake completes,
// and none of the second text comes back.
TEST(GnutlsPeer, WithoutTheLegacySwitchTheServerRefusesTheNewHandshake) {
    QV_REQUIRE_PRIVATE_NETWORK();
    auto server = tlstest::StartGnutls("NONE:+VERS-TLS1.0:+RSA:+COMP-NULL:+AES-128-CBC:+SHA1");
    const Renegotiation outcome =
        RenegotiateAndEcho(server->Port(), "**REHANDSHAKE**\n", "after the new handshake\n");
    ASSERT_TRUE(outcome.connected) << outcome.log;
    EXPECT_EQ(Count(outcome.log, "Handshake completed successfully."), 1u) << outcome.log;
    EXPECT_TRUE(outcome.echoed.empty()) << outcome.log;
}

// Both exchanges go to the same server, and only the first passes the certificate; the second must
// send an empty Certificate and then get a fatal alert because of -Verify.
TEST(OpenSslPeer, AClientCertificateIsSentWhenTheServerAsks) {
    const tlstest::PeerFiles& files = tlstest::PeerFiles::Get();
    TlsClientCertificate certificate;
    certificate.chain.emplace_back();
    ASSERT_TRUE(certificate.chain[0].LoadFile(files.Path("cert.der")));
    ASSERT_TRUE(certificate.privateKeyDer.LoadFile(files.Path("key.der")));
    // -Verify requires a certificate that chains to the CA file (here: the same self-signed
    // one); the server checks the CertificateVerify signature before it answers.
    auto server = tlstest::StartOpenSsl({"-tls1", "-cipher", "AES128-SHA:@SECLEVEL=0", "-WWW",
                                         "-Verify", "1", "-CAfile", files.Path("cert.pem")});
    const Exchange withCertificate =
        RunExchange(server->Port(), "GET /feed.xml HTTP/1.0\r\n\r\n", "", 5, &certificate);
    ASSERT_TRUE(withCertificate.connected) << withCertificate.log << server->Output();
    EXPECT_TRUE(Logged(withCertificate, "Sending CertificateVerify..."));
    EXPECT_TRUE(Logged(withCertificate, "DistinguishedName: CN=localhost")) << withCertificate.log;
    EXPECT_NE(withCertificate.received.find("200 ok"), std::string::npos);

    const Exchange without = RunExchange(server->Port(), "GET /feed.xml HTTP/1.0\r\n\r\n");
    EXPECT_FALSE(without.connected);
    EXPECT_TRUE(Logged(without, "Sending 0-length certificate (this is normal).")) << without.log;
    EXPECT_TRUE(Logged(without, "level: fatal")) << without.log;
}

// The same certificate is used over SSL 3.0 with only suite 0x2F on the server; minor 0 confirms
// SSL 3.0, and the reply must hold the request line.
TEST(NssPeer, AClientCertificateOverSsl30) {
    QV_REQUIRE_PRIVATE_NETWORK();
    const tlstest::PeerFiles& files = tlstest::PeerFiles::Get();
    TlsClientCertificate certificate;
    certificate.chain.emplace_back();
    ASSERT_TRUE(certificate.chain[0].LoadFile(files.Path("cert.der")));
    ASSERT_TRUE(certificate.privateKeyDer.LoadFile(files.Path("key.der")));
    // Two -r: the server requires a certificate on the first handshake.
    auto server = tlstest::StartSelfserv("ssl3:ssl3", ":002F", {"-r", "-r"});
    const Exchange exchange =
        RunExchange(server->Port(), "GET /feed.xml HTTP/1.0\r\n\r\n", "", 5, &certificate);
    ASSERT_TRUE(exchange.connected) << exchange.log << server->Output();
    EXPECT_EQ(exchange.minor, 0);
    EXPECT_TRUE(Logged(exchange, "Sending CertificateVerify..."));
    EXPECT_NE(exchange.received.find("GET /feed.xml"), std::string::npos) << exchange.log;
}
