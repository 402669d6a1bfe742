// The TLS 1.3 client against OpenSSL's s_server (TLS 1.3 only, on loopback): every suite, an
// RSA, an RSA-PSS, an ECDSA P-256 and an ECDSA P-384 certificate, a HelloRetryRequest to P-256,
// the tickets the server sends after the handshake, KeyUpdates the server asks to be answered
// and the client's own, and a feed carried through the secure channel set to the modern client
// (which still reaches a TLS 1.2-only server through the same hello, and runs the channel's
// certificate check).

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
#include "tests/net/tls/ModernPeerKit.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ServerProcess;
using tlstest::ChannelFetch;
using tlstest::kModernFeed;
using tlstest::LogText;
using tlstest::ModernFetch;

// s_server with one certificate (`key` names its files) and TLS 1.3 only, unless `extra` says
// otherwise; with `web` it serves the folder's files.
std::unique_ptr<ServerProcess> StartServer(const std::string& key,
                                           const std::vector<std::string>& extra, bool web = true) {
    return tlstest::StartModernOpenSsl({.key = key, .web = web, .extra = extra});
}

struct Fetch : ModernFetch {
    uint16_t version = 0;
    std::string suite;
    uint16_t group = 0;
    bool retried = false;
    std::string certificateCn;
};

void SendText(TlsModernClient& tls, const std::string& text, SocketReadParams& params,
              LogBase& log) {
    EXPECT_TRUE(tls.SendApplicationData(reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<uint32_t>(text.size()), params, log));
}

Fetch FetchFeed(int port) {
    TlsModernClient tls;
    Fetch fetch;
    static_cast<ModernFetch&>(fetch) = tlstest::FetchFeed(port, tls);
    if (fetch.handshake) {
        fetch.version = tls.Version();
        fetch.suite = tls.SuiteName();
        fetch.group = tls.Tls13().Group();
        fetch.retried = tls.Tls13().RetriedHello();
        fetch.certificateCn = tlstest::CommonName(tls.ServerCertificate());
    }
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
        EXPECT_NE(fetch.received.find(kModernFeed), std::string::npos) << fetch.log;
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

int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// s_server takes commands on its input: "K" sends a KeyUpdate that asks for the client's; a
// line of text goes to the client; what the client sends is printed. Then the client starts
// KeyUpdates of its own.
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
    EXPECT_EQ(Occurrences(LogText(log), "The server updated its traffic keys."), 2);

    // The client moves its own keys on, asking the server to follow or not: the server reads
    // what comes next under the client's new keys, and answers a request with a KeyUpdate of
    // its own before the next line.
    for (const bool askServer : {false, true}) {
        SCOPED_TRACE(askServer ? "asking the server" : "not asking the server");
        ASSERT_TRUE(tls.Tls13().UpdateTrafficKeys(askServer, params, log)) << LogText(log);
        const std::string ours = std::string("after our update ") + (askServer ? "1" : "0");
        SendText(tls, ours + "\n", params, log);
        EXPECT_TRUE(WaitForOutput(*server, ours)) << server->Output();
        const std::string line = ours + " answered\n";
        ASSERT_TRUE(server->WriteInput(line));
        DataBuffer received;
        while (received.View().find(line) == std::string::npos &&
               tls.ReadApplicationData(received, params, log)) {
        }
        EXPECT_EQ(std::string(received.View()), line) << LogText(log);
    }
    EXPECT_EQ(Occurrences(LogText(log), "The server updated its traffic keys."), 3);
    tls.SendCloseNotify(params, log);
    endpoint.Close(log);
}

TEST(Tls13Peer, TheChannelSetToModernReachesTls13AndTls12Servers) {
    for (const char* version : {"-tls1_3", "-tls1_2"}) {
        SCOPED_TRACE(version);
        auto server = StartServer("rsa", {version});
        SChannelQuorvel channel;
        channel.SetHelloPolicy(TlsHelloPolicy::ModernOnly);
        const ChannelFetch fetch = tlstest::FetchThroughChannel(channel, server->Port());
        ASSERT_TRUE(fetch.connected) << fetch.log;
        EXPECT_EQ(fetch.modernVersion,
                  std::string(version) == "-tls1_3" ? tls::kVersionTls13 : tls::kVersionTls12);
        EXPECT_TRUE(fetch.endOfData) << "ended by the server's close_notify";
        EXPECT_NE(fetch.received.find(kModernFeed), std::string::npos) << fetch.log;
        EXPECT_NE(channel.ServerCertificate(), nullptr);
        EXPECT_TRUE(fetch.closed);

        // With verification on, a certificate the trust store does not hold ends the handshake.
        channel.SetCertificateVerification(
            {.enabled = true, .trustStore = tlstest::ModernPeerFiles::Get().Path("p256.pem")});
        Logger refused;
        SocketReadParams params;
        bool dnsFailed = false;
        EXPECT_FALSE(channel.EstablishChannel(dnsFailed, params, refused));
        EXPECT_NE(LogText(refused).find("Server certificate not verified."), std::string::npos)
            << LogText(refused);
    }
}

}  // namespace
