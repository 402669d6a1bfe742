#pragma once
// What the tests against real TLS servers share: a throw-away server certificate (made once
// per test program by the OpenSSL tool, also imported into an NSS database), the command lines
// of the servers, and a client exchange through SChannelQuorvel.

#include <memory>
#include <string>
#include <vector>

#include "net/tls/TlsClientCertificate.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestSupport.h"

namespace tlstest {

// The five suites the client offers, by the names the servers use.
struct SuiteNames {
    const char* label;    // "AES256-SHA"
    uint8_t code;         // the second code byte (the first is 0)
    const char* openssl;  // OpenSSL cipher list name
    const char* gnutls;   // GnuTLS priority items
    const char* nss;      // selfserv -c code
};
const std::vector<SuiteNames>& AllSuites();

// Files made once per program: cert.pem / key.pem (RSA 2048, CN=localhost), cert.der, the NSS
// database folder nss/ with the pair under the nickname "server", and files to serve.
class PeerFiles {
public:
    static const PeerFiles& Get();
    std::string Path(const std::string& name) const { return folder_ / name; }
    const std::string& Folder() const { return folder_.Path(); }

private:
    PeerFiles();
    testsupport::TempFolder folder_;
};

// Servers; each listens on a free loopback port. gnutls-serv and selfserv listen on every
// address: start them only in a private network namespace.
std::unique_ptr<testsupport::ServerProcess> StartOpenSsl(const std::vector<std::string>& extra);
std::unique_ptr<testsupport::ServerProcess> StartGnutls(const std::string& priority,
                                                        const std::vector<std::string>& extra = {});
std::unique_ptr<testsupport::ServerProcess> StartSelfserv(
    const std::string& versions, const std::string& ciphers,
    const std::vector<std::string>& extra = {}, const std::vector<std::string>& env = {});

// One connection of the TLS 1.0 client (no fallback): handshake, send `request`, read until the
// server ends the session (or `until` has arrived, or the time-out), close.
struct Exchange {
    bool connected = false;
    bool closedCleanly = false;  // ended by the server's close-notify
    std::string received;
    std::string log;
    uint8_t suite = 0;  // second code byte of the negotiated suite
    int minor = -1;
};
Exchange RunExchange(int port, const std::string& request, const std::string& until = "",
                     int idleTimeoutSeconds = 5,
                     const TlsClientCertificate* clientCertificate = nullptr);

// Whether the log holds the text.
inline bool Logged(const Exchange& exchange, const std::string& text) {
    return exchange.log.find(text) != std::string::npos;
}

}  // namespace tlstest
