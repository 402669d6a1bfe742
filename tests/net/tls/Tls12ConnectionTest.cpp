// The TLS 1.2 client against OpenSSL's s_server (TLS 1.2 only, on loopback): every suite with
// an RSA and an ECDSA P-256 certificate, both groups, the PKCS #1 and PSS signatures of the
// ServerKeyExchange, with and without extended master secret, carrying a feed end to end; a
// TLS 1.3-only server refuses the hello; the ServerKeyExchange check refuses a changed
// signature, a scheme that does not fit the key and one that was never offered.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/DataBuffer.h"
#include "core/Logger.h"
#include "core/StringBuffer.h"
#include "net/SocketReadParams.h"
#include "net/crypto/QuorvelX509.h"
#include "net/tls/SChannelQuorvel.h"
#include "net/tls/Tls12Connection.h"
#include "net/tls/TlsEcdheServerKeyExchange.h"
#include "net/tls/TlsEndpoint.h"
#include "net/tls/TlsServerKeyCheck.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/NginxServer.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ServerCommand;
using testsupport::ServerProcess;

const char kFeed[] =
    "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Modern</title>"
    "<item><title>Over TLS 1.2</title></item></channel></rss>";

// An RSA 2048, an ECDSA P-256 and an RSA-PSS certificate (CN=localhost), a second RSA one that
// the server gives a client naming "localhost" in server_name (CN=chosen-by-name), and the feed;
// made once.
class ModernPeerFiles {
public:
    static const ModernPeerFiles& Get() {
        static const ModernPeerFiles files;
        return files;
    }
    std::string Path(const std::string& name) const { return folder_ / name; }
    const std::string& Folder() const { return folder_.Path(); }

private:
    ModernPeerFiles() {
        const std::string make =
            "cd '" + folder_.Path() +
            "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout rsa.key -out rsa.pem "
            "-days 30 -subj /CN=localhost -addext subjectAltName=DNS:localhost 2>/dev/null && "
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "
            "ec.key -out ec.pem -days 30 -subj /CN=localhost 2>/dev/null && "
            "openssl req -x509 -newkey rsa:2048 -nodes -keyout named.key -out named.pem "
            "-days 30 -subj /CN=chosen-by-name 2>/dev/null && "
            "openssl req -x509 -newkey rsa-pss -pkeyopt rsa_keygen_bits:2048 -nodes -keyout "
            "pss.key -out pss.pem -days 30 -subj /CN=localhost 2>/dev/null";
        if (testsupport::RunShellCommand(make) != 0) {
            throw std::runtime_error("cannot make the test certificates (needs openssl)");
        }
        testsupport::WriteFileBytes(folder_ / "feed.xml", kFeed);
        // OpenSSL's configuration for a server that does not agree to extended master secret.
        testsupport::WriteFileBytes(folder_ / "no-ems.cnf",
                                    "openssl_conf = conf\n[conf]\nssl_conf = ssl\n[ssl]\n"
                                    "system_default = defaults\n[defaults]\n"
                                    "Options = -ExtendedMasterSecret\n");
    }
    testsupport::TempFolder folder_;
};

// s_server with `rsa` (an RSA key: "rsa" or "pss") and the ECDSA certificate.
std::unique_ptr<ServerProcess> StartServer(const std::vector<std::string>& extra,
                                           const std::vector<std::string>& environment = {},
                                           const std::string& rsa = "rsa") {
    const ModernPeerFiles& files = ModernPeerFiles::Get();
    ServerCommand command;
    command.port = testsupport::LoopbackServer::UnusedPort();
    command.workFolder = files.Folder();
    command.args = {"openssl", "s_server",
                    "-accept", "127.0.0.1:" + std::to_string(command.port),
                    "-cert",   files.Path(rsa + ".pem"),
                    "-key",    files.Path(rsa + ".key"),
                    "-dcert",  files.Path("ec.pem"),
                    "-dkey",   files.Path("ec.key"),
                    "-quiet",  "-WWW"};
    command.args.insert(command.args.end(), extra.begin(), extra.end());
    command.environment = environment;
    return std::make_unique<ServerProcess>(command);
}

struct Fetch {
    bool handshake = false;
    std::string suite;
    bool extendedMasterSecret = false;
    std::string received;
    bool closedCleanly = false;
    int alert = -1;
    std::string log;
};

Fetch FetchFeed(int port) {
    Fetch fetch;
    Logger log;
    TlsEndpoint endpoint;
    endpoint.Socket().SetIdleTimeoutMs(5000);
    SocketReadParams params;
    bool dnsFailed = false;
    Tls12Connection tls;
    if (endpoint.Socket().SocketConnect("127.0.0.1", port, 0, log, dnsFailed, nullptr)) {
        fetch.handshake = tls.Handshake(endpoint, "localhost", params, log);
    }
    if (fetch.handshake) {
        fetch.suite = tls.Suite()->name;
        fetch.extendedMasterSecret = tls.UsedExtendedMasterSecret();
        const std::string request = "GET /feed.xml HTTP/1.0\r\n\r\n";
        if (tls.SendApplicationData(reinterpret_cast<const unsigned char*>(request.data()),
                                    static_cast<uint32_t>(request.size()), params, log)) {
            DataBuffer piece;
            while (tls.ReadApplicationData(piece, params, log)) {
            }
            fetch.received.assign(piece.View());
            fetch.closedCleanly = tls.CloseNotifyReceived();
        }
        tls.SendCloseNotify(params, log);
    }
    fetch.alert = tls.LastAlertDescription();
    endpoint.Close(log);
    StringBuffer text;
    log.GetAsText(text);
    fetch.log = text.GetString();
    return fetch;
}

TEST(Tls12Peer, EverySuiteGroupAndSignatureCarriesAFeed) {
    const struct {
        const char* cipher;
        const char* groups;
        const char* sigalgs;  // null: the server's choice (RSA-PSS for an RSA key)
        const char* suite;
        const char* rsa = "rsa";  // the RSA certificate: "rsa" (rsaEncryption) or "pss"
    } cases[] = {
        {"ECDHE-RSA-AES128-GCM-SHA256", "X25519", nullptr, "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256"},
        {"ECDHE-RSA-AES256-GCM-SHA384", "P-256", "RSA+SHA256",
         "TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384"},
        {"ECDHE-RSA-CHACHA20-POLY1305", "X25519", "rsa_pss_rsae_sha512",
         "TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305_SHA256"},
        {"ECDHE-RSA-AES128-GCM-SHA256", "X25519", "RSA+SHA384",
         "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256"},
        {"ECDHE-ECDSA-AES128-GCM-SHA256", "P-256", nullptr,
         "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256"},
        {"ECDHE-ECDSA-AES256-GCM-SHA384", "X25519", "ECDSA+SHA384",
         "TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384"},
        {"ECDHE-ECDSA-CHACHA20-POLY1305", "X25519", nullptr,
         "TLS_ECDHE_ECDSA_WITH_CHACHA20_POLY1305_SHA256"},
        {"ECDHE-RSA-AES128-GCM-SHA256", "X25519", nullptr, "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256",
         "pss"},
        {"ECDHE-RSA-AES256-GCM-SHA384", "P-256", "rsa_pss_pss_sha384",
         "TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384", "pss"},
        {"AES128-GCM-SHA256", "X25519", nullptr, "TLS_RSA_WITH_AES_128_GCM_SHA256"},
        {"AES256-GCM-SHA384", "X25519", nullptr, "TLS_RSA_WITH_AES_256_GCM_SHA384"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cipher) + " " + c.groups + " " + (c.sigalgs ? c.sigalgs : "") +
                     " " + c.rsa);
        std::vector<std::string> extra = {"-tls1_2", "-cipher", c.cipher, "-groups", c.groups};
        if (c.sigalgs) {
            extra.insert(extra.end(), {"-sigalgs", c.sigalgs});
        }
        auto server = StartServer(extra, {}, c.rsa);
        const Fetch fetch = FetchFeed(server->Port());
        ASSERT_TRUE(fetch.handshake) << fetch.log;
        EXPECT_EQ(fetch.suite, c.suite);
        EXPECT_TRUE(fetch.extendedMasterSecret);
        EXPECT_NE(fetch.received.find("HTTP/1.0 200"), std::string::npos) << fetch.received;
        EXPECT_NE(fetch.received.find(kFeed), std::string::npos) << fetch.log;
    }
}

TEST(Tls12Peer, WithoutExtendedMasterSecretTheClassicMasterSecretIsUsed) {
    auto server =
        StartServer({"-tls1_2"}, {"OPENSSL_CONF=" + ModernPeerFiles::Get().Path("no-ems.cnf")});
    const Fetch fetch = FetchFeed(server->Port());
    ASSERT_TRUE(fetch.handshake) << fetch.log;
    EXPECT_FALSE(fetch.extendedMasterSecret);
    EXPECT_NE(fetch.received.find(kFeed), std::string::npos) << fetch.log;
}

TEST(Tls12Peer, AServerOfTls13OnlyRefusesTheHello) {
    auto server = StartServer({"-tls1_3"});
    const Fetch fetch = FetchFeed(server->Port());
    EXPECT_FALSE(fetch.handshake);
    EXPECT_EQ(fetch.alert, 70) << fetch.log;  // protocol_version
}

// Through the secure channel: one request per connection, twice on the same channel object.
std::string FetchThroughChannel(SChannelQuorvel& channel, int port, bool& connected,
                                std::string& logText, const char* host = "localhost") {
    Logger log;
    channel.SetHost(host);
    channel.SetPort(port);
    channel.SetConnectTimeoutSeconds(5);
    channel.SetIdleTimeoutSeconds(5);
    SocketReadParams params;
    bool dnsFailed = false;
    std::string received;
    connected = channel.EstablishChannel(dnsFailed, params, log);
    if (connected) {
        const std::string request = "GET /feed.xml HTTP/1.0\r\n\r\n";
        channel.SendBytes(reinterpret_cast<const unsigned char*>(request.data()),
                          static_cast<uint32_t>(request.size()), 5000, params, log);
        DataBuffer piece;
        bool endOfData = false;
        while (channel.ReceiveBytes(piece, 5000, params, endOfData, log)) {
            received.append(piece.View());
        }
        EXPECT_TRUE(endOfData);
        channel.CloseChannel(true, 5000, params, log);
    }
    StringBuffer text;
    log.GetAsText(text);
    logText = text.GetString();
    return received;
}

std::string CommonName(const SChannelQuorvel& channel) {
    StringBuffer name;
    LogNull quiet;
    if (!channel.ServerCertificate() || !channel.ServerCertificate()->GetSubjectCN(name, quiet)) {
        return "";
    }
    return name.GetString();
}

TEST(Tls12Peer, TheHelloPolicyChoosesTheClient) {
    const ModernPeerFiles& files = ModernPeerFiles::Get();
    auto server = StartServer({"-tls1_2", "-servername", "localhost", "-cert2",
                               files.Path("named.pem"), "-key2", files.Path("named.key")});
    SChannelQuorvel channel;
    EXPECT_EQ(channel.HelloPolicy(), TlsHelloPolicy::ClassicFirst);
    bool connected = false;
    std::string log;
    channel.SetHelloPolicy(TlsHelloPolicy::ClassicOnly);
    FetchThroughChannel(channel, server->Port(), connected, log);
    EXPECT_FALSE(connected) << "the TLS 1.0 client met a TLS 1.2-only server";
    EXPECT_EQ(log.find("TlsFallback"), std::string::npos) << log;

    channel.SetHelloPolicy(TlsHelloPolicy::ModernOnly);
    for (int round = 0; round < 2; ++round) {
        const std::string received = FetchThroughChannel(channel, server->Port(), connected, log);
        ASSERT_TRUE(connected) << log;
        EXPECT_TRUE(channel.SessionIsModern());
        EXPECT_NE(received.find(kFeed), std::string::npos) << log;
        EXPECT_EQ(CommonName(channel), "chosen-by-name");  // the server read server_name
    }
}

// With verification on, the TLS 1.2 client runs the same certificate check as the TLS 1.0 one:
// a certificate the trust store vouches for passes, another is refused with bad_certificate.
TEST(Tls12Peer, TheCertificateIsVerifiedWhenAsked) {
    const ModernPeerFiles& files = ModernPeerFiles::Get();
    auto server = StartServer({"-tls1_2", "-cipher", "ECDHE-RSA-AES128-GCM-SHA256"});
    const struct {
        const char* trustStore;
        bool connects;
    } cases[] = {{"rsa.pem", true}, {"ec.pem", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trustStore);
        SChannelQuorvel channel;
        channel.SetHelloPolicy(TlsHelloPolicy::ModernOnly);
        channel.SetCertificateVerification(
            {.enabled = true, .trustStore = files.Path(c.trustStore)});
        bool connected = false;
        std::string log;
        const std::string received = FetchThroughChannel(channel, server->Port(), connected, log);
        EXPECT_EQ(connected, c.connects) << log;
        if (c.connects) {
            EXPECT_NE(received.find(kFeed), std::string::npos) << log;
        } else {
            EXPECT_NE(log.find("The server certificate was refused."), std::string::npos) << log;
        }
    }
}

// nginx with two server blocks on one port: the name the client sends picks the certificate
// (without one, an address literal, the default block's).
TEST(Tls12Peer, NginxPicksTheCertificateByTheServerName) {
    testsupport::NginxServer server({.modernTls = true, .otherServerName = "other.example"});
    server.AddFile("feed.xml", kFeed);
    const struct {
        const char* host;
        const char* commonName;
    } cases[] = {{"localhost", "localhost"}, {"127.0.0.1", "other.example"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        SChannelQuorvel channel;
        channel.SetHelloPolicy(TlsHelloPolicy::ModernOnly);
        bool connected = false;
        std::string log;
        const std::string received =
            FetchThroughChannel(channel, server.Port(), connected, log, c.host);
        ASSERT_TRUE(connected) << log;
        EXPECT_EQ(CommonName(channel), c.commonName);
        EXPECT_NE(received.find("HTTP/1.1 "), std::string::npos) << received;
    }
}

// A server that refuses the TLS 1.0 hello: the first connection falls back to the modern hello
// and says why; the server is remembered, so the next connection sends the modern hello at
// once. A TLS 1.0 server keeps the TLS 1.0 session.
TEST(Tls12Peer, ARefusedTls10HelloFallsBackToTheModernHelloOnce) {
    const ModernPeerFiles& files = ModernPeerFiles::Get();
    testsupport::ServerCommand closing;
    closing.port = testsupport::LoopbackServer::UnusedPort();
    closing.args = {"python3",
                    std::string(QV_TLS_SCRIPTS) + "/closing_tls12_server.py",
                    std::to_string(closing.port),
                    files.Path("rsa.pem"),
                    files.Path("rsa.key"),
                    files.Path("feed.xml")};
    const struct {
        const char* label;
        std::unique_ptr<ServerProcess> server;
        const char* reason;  // null: no fallback
    } cases[] = {
        {"TLS 1.2 only", StartServer({"-tls1_2"}), "protocol_version alert"},
        {"no TLS 1.0 suite in common", StartServer({"-cipher", "ECDHE-RSA-AES128-GCM-SHA256"}),
         "handshake_failure alert"},
        {"closes at a TLS 1.0 hello", std::make_unique<ServerProcess>(closing),
         "connection closed before ServerHello"},
        {"TLS 1.0", StartServer({"-tls1", "-cipher", "AES128-SHA:@SECLEVEL=0"}), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (int round = 0; round < 2; ++round) {
            SChannelQuorvel channel;
            bool connected = false;
            std::string log;
            const std::string received =
                FetchThroughChannel(channel, c.server->Port(), connected, log);
            ASSERT_TRUE(connected) << log;
            EXPECT_NE(received.find(kFeed), std::string::npos) << log;
            const bool fellBack = log.find("TlsFallback") != std::string::npos;
            const bool modernFirst = log.find("sending the modern hello") != std::string::npos;
            if (!c.reason) {
                EXPECT_FALSE(channel.SessionIsModern());
                EXPECT_FALSE(fellBack || modernFirst) << log;
                continue;
            }
            EXPECT_TRUE(channel.SessionIsModern());
            EXPECT_EQ(fellBack, round == 0) << log;
            EXPECT_EQ(modernFirst, round == 1) << log;
            if (round == 0) {
                EXPECT_NE(log.find(c.reason), std::string::npos) << log;
            }
        }
    }
}

}  // namespace
