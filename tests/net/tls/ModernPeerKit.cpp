/*
 * Shared fixtures for testing TLS 1.2 and 1.3 clients against OpenSSL's s_server. ModernPeerFiles
 * makes its certificate folder once per program on the first Get call, and StartModernOpenSsl
 * reads paths from it to build an s_server command on a free loopback port. FetchThroughChannel
 * drives one request over SChannelQuorvel from establishing to closing and returns what it saw,
 * including the log text.
 */
#include "tests/net/tls/ModernPeerKit.h"

#include <stdexcept>

#include "net/crypto/QuorvelX509.h"
#include "net/tls/SChannelQuorvel.h"
#include "tests/support/LoopbackServer.h"

namespace tlstest {

const char kModernFeed[] =
    "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Modern</title>"
    "<item><title>Over TLS 1.2 or 1.3</title></item></channel></rss>";

// One shell line chains every openssl req with &&, so the first failure stops the rest and a
// nonzero status throws; the shared suffix makes unencrypted keys valid for 30 days and discards
// openssl's stderr.
ModernPeerFiles::ModernPeerFiles() {
    const std::string request = " -nodes -days 30 2>/dev/null";
    const std::string make =
        "cd '" + folder_.Path() +
        "' && openssl req -x509 -newkey rsa:2048 -keyout rsa.key -out rsa.pem -subj /CN=localhost "
        "-addext subjectAltName=DNS:localhost" +
        request +
        " && openssl req -x509 -newkey rsa-pss -pkeyopt rsa_keygen_bits:2048 -keyout pss.key "
        "-out pss.pem -subj /CN=localhost" +
        request +
        " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -keyout p256.key "
        "-out p256.pem -subj /CN=localhost" +
        request +
        " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-384 -keyout p384.key "
        "-out p384.pem -subj /CN=localhost" +
        request +
        " && openssl req -x509 -newkey rsa:2048 -keyout named.key -out named.pem "
        "-subj /CN=chosen-by-name" +
        request;
    if (testsupport::RunShellCommand(make) != 0) {
        throw std::runtime_error("cannot make the test certificates (needs openssl)");
    }
    // feed.xml in this folder is what a -WWW server returns for /feed.xml.
    testsupport::WriteFileBytes(folder_ / "feed.xml", kModernFeed);
    // An OpenSSL configuration file whose defaults section removes the ExtendedMasterSecret
    // option.
    testsupport::WriteFileBytes(folder_ / "no-ems.cnf",
                                "openssl_conf = conf\n[conf]\nssl_conf = ssl\n[ssl]\n"
                                "system_default = defaults\n[defaults]\n"
                                "Options = -ExtendedMasterSecret\n");
}

// A function-local static: built on the first call and shared after it; if the constructor throws,
// the exception reaches that caller and the next call tries again.
const ModernPeerFiles& ModernPeerFiles::Get() {
    static const ModernPeerFiles files;
    return files;
}

std::unique_ptr<testsupport::ServerProcess> StartModernOpenSsl(const OpenSslServer& server) {
    const ModernPeerFiles& files = ModernPeerFiles::Get();
    testsupport::ServerCommand command;
    command.port = testsupport::LoopbackServer::UnusedPort();
    command.workFolder = files.Folder();
    command.args = {"openssl", "s_server",
                    "-accept", "127.0.0.1:" + std::to_string(command.port),
                    "-cert",   files.Path(server.key + ".pem"),
                    "-key",    files.Path(server.key + ".key")};
    if (!server.ecdsaKey.empty()) {
        command.args.insert(command.args.end(), {"-dcert", files.Path(server.ecdsaKey + ".pem"),
                                                 "-dkey", files.Path(server.ecdsaKey + ".key")});
    }
    if (server.web) {
        command.args.insert(command.args.end(), {"-quiet", "-WWW"});
    }
    command.args.insert(command.args.end(), server.extra.begin(), server.extra.end());
    command.environment = server.environment;
    return std::make_unique<testsupport::ServerProcess>(command);
}

std::string LogText(Logger& log) {
    StringBuffer text;
    log.GetAsText(text);
    return text.GetString();
}

// LogNull discards the lookup's messages; a null certificate or a failed lookup gives an empty
// string.
std::string CommonName(const std::shared_ptr<QuorvelX509>& certificate) {
    StringBuffer name;
    LogNull quiet;
    if (!certificate || !certificate->GetSubjectCN(name, quiet)) {
        return "";
    }
    return name.GetString();
}

ChannelFetch FetchThroughChannel(SChannelQuorvel& channel, int port, const std::string& host) {
    ChannelFetch fetch;
    Logger log;
    channel.SetHost(host.c_str());
    channel.SetPort(port);
    channel.SetConnectTimeoutSeconds(5);
    channel.SetIdleTimeoutSeconds(5);
    SocketReadParams params;
    bool dnsFailed = false;
    fetch.connected = channel.EstablishChannel(dnsFailed, params, log);
    if (fetch.connected) {
        // modernVersion stays 0 unless the session is modern.
        fetch.modernVersion = channel.SessionIsModern() ? channel.ModernProtocol().Version() : 0;
        const std::string request = "GET /feed.xml HTTP/1.0\r\n\r\n";
        if (channel.SendBytes(reinterpret_cast<const unsigned char*>(request.data()),
                              static_cast<uint32_t>(request.size()), 5000, params, log)) {
            DataBuffer piece;
            // Reads until ReceiveBytes returns false; that call also reports through endOfData
            // whether the server ended with close_notify.
            while (channel.ReceiveBytes(piece, 5000, params, fetch.endOfData, log)) {
                fetch.received.append(piece.View());
            }
        }
        // CloseChannel is called only after a connection was made, while the log is captured
        // either way.
        fetch.closed = channel.CloseChannel(true, 5000, params, log);
    }
    fetch.log = LogText(log);
    return fetch;
}

}  // namespace tlstest
