#pragma once
// A real nginx for the end-to-end tests: started on a free loopback port with a configuration
// of its own, its pid file, logs and temporary folders inside a TempFolder, serving a document
// root the test fills. The constructor returns once the port answers; the destructor stops
// nginx and waits for it. A machine without nginx makes the constructor throw with a message
// that says how to install it, so a test can never pass without the server it needs.

#include <memory>
#include <string>

#include "tests/support/ServerProcess.h"
#include "tests/support/TestSupport.h"

namespace testsupport {

struct NginxOptions {
    // gzip on for the feed, page and text media types, with a small minimum length. nginx then
    // sends the compressed body chunked, since its length is not known in advance.
    bool gzip = false;
    // The charset parameter added to the Content-Type of those types ("utf-8", "iso-8859-1");
    // empty: "charset off", the bare media type.
    std::string charset = "";
    // Persistent connections; off sends "Connection: close" with every answer.
    bool keepAlive = true;
    // A chunked answer without compression (a no-op substitution filter drops the length).
    bool chunked = false;
    // https: TLS 1.0 only, the AES suites at security level 0 (what the library's TLS client
    // can agree on), with a throw-away certificate made by the OpenSSL tool.
    bool tls = false;
    // https as today's servers offer it instead: TLS 1.2 only (a TLS 1.0 hello gets a
    // protocol_version alert), the ECDHE suites with AES-GCM and ChaCha20-Poly1305 and the RSA
    // key-exchange AES-GCM ones. Implies tls.
    bool modernTls = false;
    // With modernTls: TLS 1.3 as well as TLS 1.2 (ssl_protocols TLSv1.2 TLSv1.3; its suites
    // are OpenSSL's defaults).
    bool tls13 = false;
    // With modernTls: a second server block on the same port, the default one (what a client
    // that names no server gets), for this server_name, with a certificate of its own
    // (CN = the name) and the document root <root>/<name>.
    std::string otherServerName = "";
    // With tls or modernTls: the PEM files of the certificate chain to send (the server's own
    // first) and of its key; empty: the throw-away certificate.
    std::string certificateChain = "";
    std::string certificateKey = "";
    // Every request answered with "301 Moved Permanently" to this prefix + the request's path.
    std::string redirectTo = "";
    // Listens on the IPv6 loopback address ::1 too, on the same port (Ipv6Url).
    bool ipv6 = false;
    // More configuration inside the server block, such as locations that set cookies and echo
    // what they receive: `location = /echo { return 200 "$http_cookie"; }`.
    std::string serverLines = "";
};

class NginxServer {
public:
    explicit NginxServer(const NginxOptions& options = {});
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& path) const;      // path starts with "/"; https with tls
    std::string Ipv6Url(const std::string& path) const;  // "http://[::1]:port" + path
    const std::string& Root() const { return root_; }
    // Puts a file into the document root (name relative to it; folders are made as needed).
    void AddFile(const std::string& name, const std::string& bytes) const;

    // The response head (each line with its CR LF, without the empty line) of one plain GET of
    // `path` (not for a TLS server)
    // `path` (asking for gzip when acceptGzip), read with a socket of its own: lets a test confirm
    // that the server really answers the way it was configured to (compressed, chunked, with a
    // charset).
    std::string ResponseHead(const std::string& path, bool acceptGzip) const;

    // The nginx program of this machine, or empty when none is installed.
    static std::string Binary();

private:
    std::string WriteConfiguration(const NginxOptions& options) const;

    TempFolder folder_;
    std::string root_;
    int port_ = 0;
    bool tls_ = false;
    std::unique_ptr<ServerProcess> process_;
};

}  // namespace testsupport
