// The TLS 1.3 client against OpenSSL's s_server (TLS 1.3 only, on loopback): every suite, an
// RSA, an RSA-PSS, an ECDSA P-256 and an ECDSA P-384 certificate, a HelloRetryRequest to P-256,
// the tickets the server sends after the handshake, a KeyUpdate the server asks to be answered,
// and a feed carried through the secure channel set to the modern client (which still reaches a
// TLS 1.2-only server through the same hello, and runs the channel's certificate check).

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/DataBuffer.h"
#include "core/Logger.h"
#include "core/StringBuffer.h"
#include "net/SocketReadParams.h"
#include "net/crypto/QuorvelX509.h"
#include "net/tls/SChannelQuorvel.h"
#include "net/tls/TlsEndpoint.h"
#include "net/tls/TlsExtensionTypes.h"
#include "net/tls/TlsModernClient.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ServerCommand;
using testsupport::ServerProcess;

const char kFeed[] =
    "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Modern</title>"
    "<item><title>Over TLS 1.3</title></item></channel></rss>";

// Certificates (CN=localhost) of each key kind, and the feed; made once.
class Tls13PeerFiles {
public:
    static const Tls13PeerFiles& Get() {
        static const Tls13PeerFiles files;
        return files;
    }
    std::string Path(const std::string& name) const { return folder_ / name; }
    const std::string& Folder() const { return folder_.Path(); }

private:
    Tls13PeerFiles() {
        const std::string request = " -nodes -days 30 -subj /CN=localhost 2>/dev/null";
        const std::string make =
            "cd '" + folder_.Path() + "' && openssl req -x509 -newkey rsa:2048 -keyout rsa.key " +
            "-out rsa.pem" + request +
            " && openssl req -x509 -newkey rsa-pss -pkeyopt rsa_keygen_bits:2048 -keyout pss.key "
            "-out pss.pem" +
            request +
            " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -keyout p256.key "
            "-out p256.pem" +
            request +
            " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-384 -keyout p384.key "
            "-out p384.pem" +
            request;
        if (testsupport::RunShellCommand(make) != 0) {
            throw std::runtime_error("cannot make the test certificates (needs openssl)");
        }
        testsupport::WriteFileBytes(folder_ / "feed.xml", kFeed);
    }
    testsupport::TempFolder folder_;
};

// s_server with one certificate (`key` names its files) and TLS 1.3 only, unless `extra` says
// otherwise; with `web` it serves the folder's files.
std::unique_ptr<ServerProcess> StartServer(const std::string& key,
                                           const std::vector<std::string>& extra, bool web = true) {
    const Tls13PeerFiles& files = Tls13PeerFiles::Get();
    ServerCommand command;
    command.port = testsupport::LoopbackServer::UnusedPort();
    command.workFolder = files.Folder();
    command.args = {"openssl", "s_server",
                    "-accept", "127.0.0.1:" + std::to_string(command.port),
                    "-cert",   files.Path(key + ".pem"),
                    "-key",    files.Path(key + ".key")};
    if (web) {
        command.args.insert(command.args.end(), {"-quiet", "-WWW"});
    }
    command.args.insert(command.args.end(), extra.begin(), extra.end());
    return std::make_unique<ServerProcess>(command);
}

struct Fetch {
    bool handshake = false;
    uint16_t version = 0;
    std::string suite;
    uint16_t group = 0;
    bool retried = false;
    std::string certificateCn;
    std::string received;
    bool closedCleanly = false;
    int alert = -1;
    std::string log;
};

void SendText(TlsModernClient& tls, const std::string& text, SocketReadParams& params,
              LogBase& log) {
    EXPECT_TRUE(tls.SendApplicationData(reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<uint32_t>(text.size()), params, log));
}

std::string LogText(Logger& log) {
    StringBuffer text;
    log.GetAsText(text);
    return text.GetString();
}

Fetch FetchFeed(int port) {
    Fetch fetch;
    Logger log;
    TlsEndpoint endpoint;
    endpoint.Socket().SetIdleTimeoutMs(5000);
    SocketReadParams params;
    bool dnsFailed = false;
    TlsModernClient tls;
    if (endpoint.Socket().SocketConnect("127.0.0.1", port, 0, log, dnsFailed, nullptr)) {
        fetch.handshake = tls.Handshake(endpoint, "localhost", params, log);
    }
    if (fetch.handshake) {
        fetch.version = tls.Version();
        fetch.suite = tls.SuiteName();
        fetch.group = tls.Tls13().Group();
        fetch.retried = tls.Tls13().RetriedHello();
        StringBuffer name;
        LogNull quiet;
        if (tls.ServerCertificate() && tls.ServerCertificate()->GetSubjectCN(name, quiet)) {
            fetch.certificateCn = name.GetString();
        }
        SendText(tls, "GET /feed.xml HTTP/1.0\r\n\r\n", params, log);
        DataBuffer piece;
        while (tls.ReadApplicationData(piece, params, log)) {
        }
        fetch.received.assign(piece.View());
        fetch.closedCleanly = tls.CloseNotifyReceived();
        tls.SendCloseNotify(params, log);
    }
    fetch.alert = tls.LastAlertDescription();
    endpoint.Close(log);
    fetch.log = LogText(log);
    return fetch;
}

TEST(Tls13Peer, EverySuiteCertificateAndGroupCarriesAFeed) {
    const struct {
        const char* key;
        const char* ciphersuite;
        const char* groups;
        const char* sigalgs;  // null: the server's choice
        bool retried;         // the server answers the X25519 share with a HelloRetryRequest
        const char* suite;
    } cases[] = {
        {"rsa", "TLS_AES_128_GCM_SHA256", "X25519", nullptr, false, "TLS_AES_128_GCM_SHA256"},
        {"rsa", "TLS_AES_256_GCM_SHA384", "P-256", "rsa_pss_rsae_sha384", true,
         "TLS_AES_256_GCM_SHA384"},
        {"pss", "TLS_CHACHA20_POLY1305_SHA256", "X25519", nullptr, false,
         "TLS_CHACHA20_POLY1305_SHA256"},
        {"pss", "TLS_AES_128_GCM_SHA256", "P-256", "rsa_pss_pss_sha512", true,
         "TLS_AES_128_GCM_SHA256"},
        {"p256", "TLS_AES_256_GCM_SHA384", "X25519", nullptr, false, "TLS_AES_256_GCM_SHA384"},
        {"p256", "TLS_CHACHA20_POLY1305_SHA256", "P-256", nullptr, true,
         "TLS_CHACHA20_POLY1305_SHA256"},
        {"p384", "TLS_AES_128_GCM_SHA256", "X25519", nullptr, false, "TLS_AES_128_GCM_SHA256"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.ciphersuite + " " + c.groups);
        std::vector<std::string> extra = {"-tls1_3", "-ciphersuites", c.ciphersuite, "-groups",
                                          c.groups};
        if (c.sigalgs) {
            extra.insert(extra.end(), {"-sigalgs", c.sigalgs});
        }
        auto server = StartServer(c.key, extra);
        const Fetch fetch = FetchFeed(server->Port());
        ASSERT_TRUE(fetch.handshake) << fetch.log;
        EXPECT_EQ(fetch.version, tls::kVersionTls13);
        EXPECT_EQ(fetch.suite, c.suite);
        EXPECT_EQ(fetch.retried, c.retried);
        EXPECT_EQ(fetch.group, c.retried ? tls::kGroupSecp256r1 : tls::kGroupX25519);
        EXPECT_EQ(fetch.certificateCn, "localhost");
        EXPECT_NE(fetch.received.find("HTTP/1.0 200"), std::string::npos) << fetch.received;
        EXPECT_NE(fetch.received.find(kFeed), std::string::npos) << fetch.log;
    }
}

// Waits (up to 10 s) until the server has printed `text`.
bool WaitForOutput(ServerProcess& server, const std::string& text) {
    for (int wait = 0; wait < 200; ++wait) {
        if (server.Output().find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// s_server takes commands on its input: "K" sends a KeyUpdate that asks for the client's; a
// line of text goes to the client; what the client sends is printed.
TEST(Tls13Peer, AKeyUpdateMovesBothDirectionsOn) {
    auto server = StartServer("p256", {"-tls1_3"}, false);
    Logger log;
    TlsEndpoint endpoint;
    endpoint.Socket().SetIdleTimeoutMs(5000);
    SocketReadParams params;
    bool dnsFailed = false;
    TlsModernClient tls;
    ASSERT_TRUE(
        endpoint.Socket().SocketConnect("127.0.0.1", server->Port(), 0, log, dnsFailed, nullptr));
    ASSERT_TRUE(tls.Handshake(endpoint, "localhost", params, log)) << LogText(log);
    SendText(tls, "before the update\n", params, log);
    ASSERT_TRUE(WaitForOutput(*server, "before the update")) << server->Output();
    for (size_t round = 0; round < 2; ++round) {
        ASSERT_TRUE(server->WriteInput("K\n"));
        // The command must be read on its own, not with the line after it.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::string line = "line " + std::to_string(round) + "\n";
        ASSERT_TRUE(server->WriteInput(line));
        DataBuffer received;
        while (received.View().find(line) == std::string::npos &&
               tls.ReadApplicationData(received, params, log)) {
        }
        EXPECT_EQ(std::string(received.View()), line) << LogText(log);
        const std::string answer = "answer " + std::to_string(round);
        SendText(tls, answer + "\n", params, log);
        EXPECT_TRUE(WaitForOutput(*server, answer)) << server->Output();
    }
    EXPECT_NE(LogText(log).find("The server updated its traffic keys."), std::string::npos);
    tls.SendCloseNotify(params, log);
    endpoint.Close(log);
}

TEST(Tls13Peer, TheChannelSetToModernReachesTls13AndTls12Servers) {
    for (const char* version : {"-tls1_3", "-tls1_2"}) {
        SCOPED_TRACE(version);
        auto server = StartServer("rsa", {version});
        SChannelQuorvel channel;
        channel.SetHelloPolicy(TlsHelloPolicy::ModernOnly);
        channel.SetHost("localhost");
        channel.SetPort(server->Port());
        channel.SetConnectTimeoutSeconds(5);
        channel.SetIdleTimeoutSeconds(5);
        Logger log;
        SocketReadParams params;
        bool dnsFailed = false;
        ASSERT_TRUE(channel.EstablishChannel(dnsFailed, params, log)) << LogText(log);
        EXPECT_EQ(channel.ModernProtocol().Version(),
                  std::string(version) == "-tls1_3" ? tls::kVersionTls13 : tls::kVersionTls12);
        const std::string request = "GET /feed.xml HTTP/1.0\r\n\r\n";
        ASSERT_TRUE(channel.SendBytes(reinterpret_cast<const unsigned char*>(request.data()),
                                      static_cast<uint32_t>(request.size()), 5000, params, log));
        std::string received;
        DataBuffer piece;
        bool endOfData = false;
        while (channel.ReceiveBytes(piece, 5000, params, endOfData, log)) {
            received.append(piece.View());
        }
        EXPECT_TRUE(endOfData) << "ended by the server's close_notify";
        EXPECT_NE(received.find(kFeed), std::string::npos) << LogText(log);
        EXPECT_NE(channel.ServerCertificate(), nullptr);
        EXPECT_TRUE(channel.CloseChannel(true, 5000, params, log));

        // With verification on, a certificate the trust store does not hold ends the handshake.
        channel.SetCertificateVerification(
            {.enabled = true, .trustStore = Tls13PeerFiles::Get().Path("p256.pem")});
        Logger refused;
        EXPECT_FALSE(channel.EstablishChannel(dnsFailed, params, refused));
        EXPECT_NE(LogText(refused).find("Server certificate not verified."), std::string::npos)
            << LogText(refused);
    }
}

}  // namespace
