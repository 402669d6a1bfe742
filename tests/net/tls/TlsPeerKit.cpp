/*
 * Helpers shared by the tests that run the client against real TLS servers. PeerFiles::Get makes
 * the certificate, key and NSS database once, and each Start function calls it before building its
 * command line, so the files exist before any server starts. Each server listens on a port that
 * LoopbackServer reports unused. RunExchange then connects SChannelQuorvel to that port, sends one
 * request, and collects the reply together with the client's log.
 */
#include "tests/net/tls/TlsPeerKit.h"

#include <stdexcept>

#include "core/DataBuffer.h"
#include "core/Logger.h"
#include "core/StringBuffer.h"
#include "net/tls/SChannelQuorvel.h"
#include "tests/support/LoopbackServer.h"

namespace tlstest {

using testsupport::ServerCommand;
using testsupport::ServerProcess;

// A function-local static, so the table is built on the first call and the same vector is returned
// to every caller.
const std::vector<SuiteNames>& AllSuites() {
    static const std::vector<SuiteNames> suites = {
        {"AES256-SHA", 0x35, "AES256-SHA", "+AES-256-CBC:+SHA1", ":0035"},
        {"AES128-SHA", 0x2F, "AES128-SHA", "+AES-128-CBC:+SHA1", ":002F"},
        {"DES-CBC3-SHA", 0x0A, "DES-CBC3-SHA", "+3DES-CBC:+SHA1", ":000A"},
        {"RC4-SHA", 0x05, "RC4-SHA", "+ARCFOUR-128:+SHA1", ":0005"},
        {"RC4-MD5", 0x04, "RC4-MD5", "+ARCFOUR-128:+MD5", ":0004"},
    };
    return suites;
}

PeerFiles::PeerFiles() {
    const std::string dir = folder_.Path();
    // The steps are chained with &&, so the first failing step stops the rest and fails the whole
    // command. The NSS steps import the pkcs12 file made from cert.pem and key.pem, so every
    // server presents the same key pair.
    const std::string make =
        "cd '" + dir +
        "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem "
        "-out cert.pem -days 30 -subj /CN=localhost 2>/dev/null && "
        "openssl x509 -in cert.pem -outform DER -out cert.der && "
        "openssl rsa -in key.pem -outform DER -traditional -out key.der 2>/dev/null && "
        "openssl pkcs12 -export -in cert.pem -inkey key.pem -out server.p12 -passout pass: "
        "-name server && mkdir nss && certutil -N -d sql:nss --empty-password && "
        "pk12util -i server.p12 -d sql:nss -W '' >/dev/null && "
        "certutil -M -n server -t CTu,u,u -d sql:nss";
    // A nonzero status from any step throws, so the first test that needs the files fails with
    // this message.
    if (testsupport::RunShellCommand(make) != 0) {
        throw std::runtime_error(
            "cannot make the test certificate (needs openssl and NSS's certutil and pk12util: "
            "packages openssl and libnss3-tools)");
    }
}

// The static is built on the first call; if the constructor throws, the static counts as not built
// and the next call runs the commands again.
const PeerFiles& PeerFiles::Get() {
    static const PeerFiles files;
    return files;
}

std::unique_ptr<ServerProcess> StartOpenSsl(const std::vector<std::string>& extra) {
    const PeerFiles& files = PeerFiles::Get();
    ServerCommand command;
    command.port = testsupport::LoopbackServer::UnusedPort();
    command.workFolder = files.Folder();
    command.args = {"openssl", "s_server",
                    "-accept", "127.0.0.1:" + std::to_string(command.port),
                    "-cert",   files.Path("cert.pem"),
                    "-key",    files.Path("key.pem"),
                    "-quiet"};
    // Extra arguments go after the fixed ones, so a caller can add options without repeating the
    // certificate and port.
    command.args.insert(command.args.end(), extra.begin(), extra.end());
    return std::make_unique<ServerProcess>(command);
}

std::unique_ptr<ServerProcess> StartGnutls(const std::string& priority,
                                           const std::vector<std::string>& extra) {
    const PeerFiles& files = PeerFiles::Get();
    ServerCommand command;
    command.port = testsupport::LoopbackServer::UnusedPort();
    // The priority string decides which protocol versions and suites GnuTLS may use.
    command.args = {"gnutls-serv",
                    "--echo",
                    "--quiet",
                    "-p",
                    std::to_string(command.port),
                    "--x509certfile",
                    files.Path("cert.pem"),
                    "--x509keyfile",
                    files.Path("key.pem"),
                    "--priority",
                    priority};
    command.args.insert(command.args.end(), extra.begin(), extra.end());
    return std::make_unique<ServerProcess>(command);
}

std::unique_ptr<ServerProcess> StartSelfserv(const std::string& versions,
                                             const std::string& ciphers,
                                             const std::vector<std::string>& extra,
                                             const std::vector<std::string>& env) {
    const PeerFiles& files = PeerFiles::Get();
    ServerCommand command;
    command.port = testsupport::LoopbackServer::UnusedPort();
    // selfserv takes the key pair from the NSS database by the nickname it was given at import.
    command.args = {"selfserv",
                    "-p",
                    std::to_string(command.port),
                    "-d",
                    "sql:" + files.Path("nss"),
                    "-n",
                    "server",
                    "-V",
                    versions};
    // With an empty cipher string no -c option is passed, and selfserv keeps its own choice.
    if (!ciphers.empty()) {
        command.args.push_back("-c");
        command.args.push_back(ciphers);
    }
    command.args.insert(command.args.end(), extra.begin(), extra.end());
    command.environment = env;
    return std::make_unique<ServerProcess>(command);
}

Exchange RunExchange(int port, const std::string& request, const std::string& until,
                     int idleTimeoutSeconds, const TlsClientCertificate* clientCertificate) {
    Exchange exchange;
    Logger log;
    SChannelQuorvel channel;
    channel.SetHelloPolicy(TlsHelloPolicy::ClassicOnly);  // these peers test the TLS 1.0 client
    channel.SetHost("127.0.0.1");
    channel.SetPort(port);
    channel.SetConnectTimeoutSeconds(5);
    channel.SetIdleTimeoutSeconds(idleTimeoutSeconds);
    if (clientCertificate) {
        channel.SetClientCertificate(*clientCertificate);
    }
    SocketReadParams params;
    bool dnsFailed = false;
    exchange.connected = channel.EstablishChannel(dnsFailed, params, log);
    if (exchange.connected) {
        // CipherSuite fills two code bytes, but only the second is kept, to match SuiteNames.code,
        // whose first byte is 0.
        uint8_t code[2];
        channel.Protocol().CipherSuite(code);
        exchange.suite = code[1];
        exchange.minor = channel.Protocol().VersionMinor();
        // The idle time-out in seconds becomes milliseconds for each send and receive, so 5 gives
        // 5000.
        const uint32_t idleMs = static_cast<uint32_t>(idleTimeoutSeconds) * 1000;
        if (channel.SendBytes(reinterpret_cast<const unsigned char*>(request.data()),
                              static_cast<uint32_t>(request.size()), idleMs, params, log)) {
            DataBuffer piece;
            for (;;) {
                bool endOfData = false;
                const bool read = channel.ReceiveBytes(piece, idleMs, params, endOfData, log);
                // The piece is appended before the result is checked, so bytes from the read that
                // ends the loop are kept.
                exchange.received.append(piece.View());
                // A failed read ends the loop, and endOfData tells a session ended by the server's
                // close-notify apart from a time-out or an error.
                if (!read) {
                    exchange.closedCleanly = endOfData;
                    break;
                }
                // With an empty `until`, the loop reads until the server ends the session or the
                // time-out passes.
                if (!until.empty() && exchange.received.find(until) != std::string::npos) {
                    break;
                }
            }
        }
        // Only a connected channel is closed, but the log is captured in every case, so a failed
        // handshake still leaves its messages in exchange.log.
        channel.CloseChannel(true, idleMs, params, log);
    }
    StringBuffer text;
    log.GetAsText(text);
    exchange.log = text.GetString();
    return exchange;
}

}  // namespace tlstest
