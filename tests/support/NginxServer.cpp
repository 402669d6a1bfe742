/*
 * Starts a private nginx for end-to-end tests and offers ways to fill and probe it. The
 * constructor finds the binary, prepares the document root, temporary folders and certificates,
 * then writes a configuration built by WriteConfiguration from NginxOptions and starts nginx as a
 * ServerProcess, trying again with a fresh port when the start fails. The configuration embeds the
 * port, the TLS files and the root, so it is rewritten on each attempt. ResponseHead talks plain
 * HTTP over a socket of its own to show what the running server actually sends.
 */
#include "tests/support/NginxServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <filesystem>
#include <stdexcept>

#include "tests/support/LoopbackServer.h"

namespace testsupport {
namespace {

constexpr int kStartTries = 3;  // a free port can be taken by someone else before nginx binds it
// Bounds each single wait for data in ResponseHead, not the whole read.
constexpr int kHeadTimeoutMs = 5000;

// The media types every test document uses, by file extension. Compression, the charset
// parameter and the chunking filter apply to all of them.
constexpr const char* kTypes =
    "        text/xml xml;\n"
    "        application/rss+xml rss;\n"
    "        application/atom+xml atom;\n"
    "        text/html html;\n"
    "        text/plain txt;\n";
// Used by gzip_types, charset_types and sub_filter_types; it holds every type above except
// text/html, which only the charset line adds.
constexpr const char* kTextTypes = "text/xml application/rss+xml application/atom+xml text/plain";

// A connected TCP socket to 127.0.0.1:port, or -1.
int ConnectToLoopback(int port) {
    // IPv4 only and a blocking connect.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::string NginxServer::Binary() {
    // The fixed locations are tried before a search of PATH.
    const std::string fixed = FirstExecutable(
        {"/usr/sbin/nginx", "/usr/local/sbin/nginx", "/usr/local/nginx/sbin/nginx"});
    return fixed.empty() ? FindOnPath("nginx") : fixed;
}

NginxServer::NginxServer(const NginxOptions& options) : root_(folder_ / "root") {
    const std::string binary = Binary();
    if (binary.empty()) {
        throw std::runtime_error(
            "nginx is not installed: the end-to-end tests need it (Debian package nginx-light, "
            "listed in tools/extra-packages; tools/install-deps installs it)");
    }
    MakeFolders(root_);
    MakeFolders(folder_ / "tmp");
    // Either TLS option makes the server speak TLS and makes Url return https.
    tls_ = options.tls || options.modernTls;
    const auto makeCertificate = [this](const std::string& name, const std::string& stem) {
        // Makes a self-signed 2048-bit RSA certificate without a passphrase for CN=name; the stem
        // prefixes the file names, so "" gives cert.pem and key.pem and "other-" gives
        // other-cert.pem and other-key.pem, the names the configuration uses.
        if (RunShellCommand("openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj /CN=" + name +
                            " -keyout '" + (folder_ / (stem + "key.pem")) + "' -out '" +
                            (folder_ / (stem + "cert.pem")) + "' 2>/dev/null") != 0) {
            throw std::runtime_error("cannot make the test certificate (needs the openssl tool)");
        }
    };
    if (tls_ && !options.certificateChain.empty()) {
        // A supplied chain and key are copied under the same names a made certificate would get,
        // so the configuration need not tell the two cases apart.
        WriteFileBytes(folder_ / "cert.pem", ReadFileBytes(options.certificateChain));
        WriteFileBytes(folder_ / "key.pem", ReadFileBytes(options.certificateKey));
    } else if (tls_) {
        makeCertificate("localhost", "");
    }
    if (!options.otherServerName.empty()) {
        makeCertificate(options.otherServerName, "other-");
        MakeFolders(root_ + "/" + options.otherServerName);
    }
    const std::string dir = folder_.Path();
    std::string failure;
    for (int attempt = 0; attempt < kStartTries; ++attempt) {
        // A new port on each attempt, since another process may take a probed port before nginx
        // binds it; the configuration is rewritten because it names the port.
        port_ = LoopbackServer::UnusedPort();
        WriteFileBytes(folder_ / "nginx.conf", WriteConfiguration(options));
        try {
            process_ = std::make_unique<ServerProcess>(
                ServerCommand{.args = {binary, "-p", dir + "/", "-c", dir + "/nginx.conf", "-e",
                                       dir + "/error.log"},
                              .port = port_});
            return;
        } catch (const std::runtime_error& error) {
            failure = error.what();
        }
    }
    // Only the last attempt's error is kept, followed by nginx's own error log.
    throw std::runtime_error("nginx did not start: " + failure +
                             ReadFileBytes(folder_ / "error.log"));
}

NginxServer::~NginxServer() = default;

std::string NginxServer::Url(const std::string& path) const {
    return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + path;
}

std::string NginxServer::Ipv6Url(const std::string& path) const {
    return "http://[::1]:" + std::to_string(port_) + path;
}

void NginxServer::AddFile(const std::string& name, const std::string& bytes) const {
    // The name may hold folders: "feeds/a.xml" is written as <root>/feeds/a.xml after making
    // <root>/feeds.
    const std::filesystem::path path = std::filesystem::path(root_) / name;
    MakeFolders(path.parent_path().string());
    WriteFileBytes(path.string(), bytes);
}

std::string NginxServer::WriteConfiguration(const NginxOptions& options) const {
    const std::string dir = folder_.Path();
    std::string conf;
    // One process in the foreground: it is the test's own child, so stopping it leaves nothing
    // behind, and it reads the test's private folders as the test's own user.
    conf += "daemon off;\nmaster_process off;\n";
    conf += "pid " + dir + "/nginx.pid;\n";
    conf += "error_log " + dir + "/error.log warn;\n";
    conf += "events { worker_connections 64; }\n";
    conf += "http {\n";
    conf += "    access_log " + dir + "/access.log;\n";
    // Each module's temporary folder is put under the test folder's tmp, so nginx writes nowhere
    // else.
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
        conf += std::string("    ") + kind + "_temp_path " + dir + "/tmp/" + kind + ";\n";
    }
    // Only the extensions in kTypes get a media type; every other file is sent as
    // application/octet-stream.
    conf += "    types {\n" + std::string(kTypes) + "    }\n";
    if (options.modernTls) {
        // Protocols and suites hold for every server block of the port.
        conf +=
            options.tls13 ? "    ssl_protocols TLSv1.2 TLSv1.3;\n" : "    ssl_protocols TLSv1.2;\n";
        conf +=
            "    ssl_ciphers ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
            "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
            "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305:"
            "AES128-GCM-SHA256:AES256-GCM-SHA384;\n";
    }
    conf += "    default_type application/octet-stream;\n";
    // keepalive_timeout 0 turns persistent connections off.
    conf += options.keepAlive ? "    keepalive_timeout 30;\n" : "    keepalive_timeout 0;\n";
    if (options.gzip) {
        // The minimum of 20 bytes lets even the small test documents be compressed.
        conf += "    gzip on;\n    gzip_min_length 20;\n";
        conf += "    gzip_types " + std::string(kTextTypes) + ";\n";
    } else {
        conf += "    gzip off;\n";
    }
    if (options.charset.empty()) {
        conf += "    charset off;\n";
    } else {
        conf += "    charset " + options.charset + ";\n";
        conf += "    charset_types " + std::string(kTextTypes) + " text/html;\n";
    }
    if (options.chunked) {
        // A substitution whose text never appears leaves the body unchanged; the header comment on
        // the option says why it is there.
        conf += "    sub_filter 'qv-text-that-never-occurs' '';\n";
        conf += "    sub_filter_types " + std::string(kTextTypes) + ";\n";
    }
    const std::string ssl = tls_ ? " ssl" : "";
    if (!options.otherServerName.empty()) {
        // This block comes first and is marked default_server, so a client whose requested name
        // matches no server_name on the port is answered by it, with its own certificate and root.
        conf += "    server {\n";
        conf += "        listen 127.0.0.1:" + std::to_string(port_) + ssl + " default_server;\n";
        conf += "        server_name " + options.otherServerName + ";\n";
        conf += "        ssl_certificate " + dir + "/other-cert.pem;\n";
        conf += "        ssl_certificate_key " + dir + "/other-key.pem;\n";
        conf += "        root " + root_ + "/" + options.otherServerName + ";\n";
        conf += "    }\n";
    }
    conf += "    server {\n";
    conf += "        listen 127.0.0.1:" + std::to_string(port_) + ssl + ";\n";
    if (options.ipv6) {
        conf += "        listen [::1]:" + std::to_string(port_) + ssl + ";\n";
    }
    if (options.modernTls) {
        conf += "        ssl_certificate " + dir + "/cert.pem;\n";
        conf += "        ssl_certificate_key " + dir + "/key.pem;\n";
    } else if (options.tls) {
        conf += "        ssl_certificate " + dir + "/cert.pem;\n";
        conf += "        ssl_certificate_key " + dir + "/key.pem;\n";
        conf += "        ssl_protocols TLSv1;\n";
        conf += "        ssl_ciphers AES256-SHA:AES128-SHA:@SECLEVEL=0;\n";
    }
    if (!options.redirectTo.empty()) {
        conf += "        location / { return 301 " + options.redirectTo + "$request_uri; }\n";
    }
    conf += "        server_name localhost;\n";
    conf += "        root " + root_ + ";\n";
    // Inserted as written, so it must already be complete nginx directives.
    conf += options.serverLines;
    conf += "    }\n";
    conf += "}\n";
    return conf;
}

std::string NginxServer::ResponseHead(const std::string& path, bool acceptGzip) const {
    // An empty string also means the connection could not be made.
    const int fd = ConnectToLoopback(port_);
    if (fd < 0) {
        return "";
    }
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                (acceptGzip ? "Accept-Encoding: gzip\r\n" : "") + "\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string received;
    pollfd entry{fd, POLLIN, 0};
    // Reads until the blank line that ends the head has arrived, the client side sees the
    // connection end, or a wait passes kHeadTimeoutMs without data.
    while (received.find("\r\n\r\n") == std::string::npos && poll(&entry, 1, kHeadTimeoutMs) > 0) {
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            break;
        }
        received.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    const size_t end = received.find("\r\n\r\n");
    // Keeping end + 2 bytes keeps the last header's CR LF but drops the empty line and any body:
    // for "HTTP/1.1 200 OK\r\nA: b\r\n\r\nx" it returns "HTTP/1.1 200 OK\r\nA: b\r\n". Without a
    // blank line, everything received is returned.
    return end == std::string::npos ? received : received.substr(0, end + 2);
}

}  // namespace testsupport
