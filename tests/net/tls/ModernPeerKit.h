#pragma once
// What the tests of the TLS 1.2 and TLS 1.3 clients against OpenSSL's s_server share: the
// certificates of each key kind and the feed (made once per program), the server's command line,
// one fetch of the feed over a client of the library, and one through the secure channel.

#include <memory>
#include <string>
#include <vector>

#include "core/DataBuffer.h"
#include "core/Logger.h"
#include "core/StringBuffer.h"
#include "net/SocketReadParams.h"
#include "net/tls/TlsEndpoint.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestSupport.h"

class QuorvelX509;
class SChannelQuorvel;

namespace tlstest {

// The feed the servers serve as /feed.xml.
extern const char kModernFeed[];

// In one folder: self-signed certificates with their keys (<name>.pem, <name>.key) for
// CN=localhost: "rsa" (RSA 2048, also naming localhost as a subject alternative name), "pss"
// (RSA-PSS), "p256" and "p384" (ECDSA); "named" (RSA, CN=chosen-by-name), the one a server
// gives a client that names "localhost" in server_name; feed.xml; and no-ems.cnf, OpenSSL's
// configuration for a server that does not agree to extended master secret.
class ModernPeerFiles {
public:
    static const ModernPeerFiles& Get();
    std::string Path(const std::string& name) const { return folder_ / name; }
    const std::string& Folder() const { return folder_.Path(); }

private:
    ModernPeerFiles();
    testsupport::TempFolder folder_;
};

// s_server on a free loopback port with these settings.
struct OpenSslServer {
    std::string key = "rsa";           // the certificate (files of ModernPeerFiles)
    std::string ecdsaKey = "";         // a second certificate for ECDSA suites (TLS 1.2), or none
    bool web = true;                   // serves the folder's files (-WWW); otherwise prints input
    std::vector<std::string> extra{};  // more options: versions, suites, groups
    std::vector<std::string> environment{};  // "NAME=value" entries for the server
};
std::unique_ptr<testsupport::ServerProcess> StartModernOpenSsl(const OpenSslServer& server);

std::string LogText(Logger& log);
// The subject's common name of a certificate, empty for none.
std::string CommonName(const std::shared_ptr<QuorvelX509>& certificate);

struct ModernFetch {
    bool handshake = false;
    std::string received;
    bool closedCleanly = false;  // ended by the server's close_notify
    int alert = -1;              // the server's last alert
    std::string log;
};

// Connects `tls` (Tls12Connection or TlsModernClient) to 127.0.0.1:port naming "localhost",
// asks for /feed.xml, reads to the end and closes. The client keeps what the session agreed
// on for the caller to look at.
template <class Client>
ModernFetch FetchFeed(int port, Client& tls) {
    ModernFetch fetch;
    Logger log;
    TlsEndpoint endpoint;
    endpoint.Socket().SetIdleTimeoutMs(5000);
    SocketReadParams params;
    bool dnsFailed = false;
    if (endpoint.Socket().SocketConnect("127.0.0.1", port, 0, log, dnsFailed, nullptr)) {
        fetch.handshake = tls.Handshake(endpoint, "localhost", params, log);
    }
    if (fetch.handshake) {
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
    fetch.log = LogText(log);
    return fetch;
}

struct ChannelFetch {
    bool connected = false;
    uint16_t modernVersion = 0;  // of a modern session (0x0304, 0x0303), else 0
    std::string received;
    bool endOfData = false;  // ended by the server's close_notify
    bool closed = false;     // CloseChannel succeeded
    std::string log;
};

// The same through the secure channel, as the HTTP client uses it (its hello policy and
// certificate check as set): one request on one connection, then CloseChannel.
ChannelFetch FetchThroughChannel(SChannelQuorvel& channel, int port,
                                 const std::string& host = "localhost");

}  // namespace tlstest
