// The "tls" layer of the HTTP cases: OpenSSL's server side (libssl, a test-only peer) in front
// of a case server's connections, so that a case can play its answers over a real TLS 1.0
// session with the library's TLS client:
//
//   server
//   layer tls
//   reply 200 OK
//     body over TLS
//   fetch https://127.0.0.1:%PORT/feed.xml
//
// The server offers TLS 1.0 only, with AES256-SHA and AES128-SHA at security level 0, and a
// throw-away certificate that the OpenSSL tool makes once per test program (for the crypto
// tests' fixture key). Its reads and writes go through the case engine's connection (a BIO over
// it), so the engine's time-outs and pauses hold as they do for plain connections.

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "tests/support/HttpCaseServer.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr int kHandshakeWaitMs = 5000;

// One accepted connection and the time a read may wait, as the BIO sees them.
struct Channel {
    testsupport::ServerConnection& connection;
    int readTimeoutMs = kHandshakeWaitMs;
};

int ChannelWrite(BIO* bio, const char* data, int length) {
    auto* channel = static_cast<Channel*>(BIO_get_data(bio));
    return channel->connection.Send(std::string(data, static_cast<size_t>(length))) ? length : -1;
}

int ChannelRead(BIO* bio, char* data, int length) {
    auto* channel = static_cast<Channel*>(BIO_get_data(bio));
    const std::string bytes =
        channel->connection.Receive(static_cast<size_t>(length), channel->readTimeoutMs);
    bytes.copy(data, bytes.size());
    return static_cast<int>(bytes.size());  // 0: closed, or quiet for the whole wait
}

long ChannelControl(BIO* /*bio*/, int command, long /*number*/, void* /*pointer*/) {
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

BIO_METHOD* ChannelMethod() {
    static BIO_METHOD* method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_TYPE_SOURCE_SINK, "http case connection");
        BIO_meth_set_write(made, ChannelWrite);
        BIO_meth_set_read(made, ChannelRead);
        BIO_meth_set_ctrl(made, ChannelControl);
        return made;
    }();
    return method;
}

SSL_CTX* ServerContext() {
    static testsupport::TempFolder folder;
    static SSL_CTX* context = [] {
        // The key is the crypto tests' fixture, so that no key is generated while a client
        // waits for its handshake.
        const std::string key = std::string(QV_CRYPTO_FIXTURES) + "/rsa2048.der";
        const std::string make =
            "openssl rsa -inform DER -in '" + key + "' -out '" + (folder / "key.pem") +
            "' 2>/dev/null && openssl req -x509 -new -key '" + (folder / "key.pem") +
            "' -days 2 -subj /CN=localhost -out '" + (folder / "cert.pem") + "' 2>/dev/null";
        if (testsupport::RunShellCommand(make) != 0) {
            throw std::runtime_error("cannot make the certificate of the tls layer");
        }
        SSL_CTX* made = SSL_CTX_new(TLS_server_method());
        SSL_CTX_set_min_proto_version(made, TLS1_VERSION);
        SSL_CTX_set_max_proto_version(made, TLS1_VERSION);
        if (SSL_CTX_set_cipher_list(made, "AES256-SHA:AES128-SHA:@SECLEVEL=0") != 1 ||
            SSL_CTX_use_certificate_file(made, (folder / "cert.pem").c_str(), SSL_FILETYPE_PEM) !=
                1 ||
            SSL_CTX_use_PrivateKey_file(made, (folder / "key.pem").c_str(), SSL_FILETYPE_PEM) !=
                1) {
            throw std::runtime_error("cannot set up the tls layer's server context");
        }
        return made;
    }();
    return context;
}

class TlsServerStream : public httpcase::ServerStream {
public:
    explicit TlsServerStream(testsupport::ServerConnection& connection)
        : channel_{connection}, ssl_(SSL_new(ServerContext())) {
        BIO* bio = BIO_new(ChannelMethod());
        BIO_set_data(bio, &channel_);
        BIO_set_init(bio, 1);
        SSL_set_bio(ssl_, bio, bio);
    }
    ~TlsServerStream() override { SSL_free(ssl_); }

    bool Accept() { return SSL_accept(ssl_) == 1; }

    bool Send(const std::string& bytes) override {
        return bytes.empty() || SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) ==
                                    static_cast<int>(bytes.size());
    }
    std::string ReceiveUntil(const std::string& end, int timeoutMs) override {
        std::string received;
        while (received.find(end) == std::string::npos) {
            const std::string piece = Read(1, timeoutMs);
            if (piece.empty()) {
                break;
            }
            received += piece;
        }
        return received;
    }
    std::string Receive(size_t count, int timeoutMs) override {
        std::string received;
        while (received.size() < count) {
            const std::string piece = Read(count - received.size(), timeoutMs);
            if (piece.empty()) {
                break;
            }
            received += piece;
        }
        return received;
    }
    bool WaitForClose(int timeoutMs) override {
        for (;;) {
            char buffer[4096];
            channel_.readTimeoutMs = timeoutMs;
            const int read = SSL_read(ssl_, buffer, sizeof buffer);
            if (read <= 0) {
                return SSL_get_error(ssl_, read) == SSL_ERROR_ZERO_RETURN ||
                       SSL_get_error(ssl_, read) == SSL_ERROR_SYSCALL;
            }
        }
    }
    void Close() override {
        SSL_shutdown(ssl_);
        channel_.connection.Close();
    }

private:
    std::string Read(size_t count, int timeoutMs) {
        char buffer[4096];
        channel_.readTimeoutMs = timeoutMs;
        const int read = SSL_read(ssl_, buffer, static_cast<int>(std::min(count, sizeof buffer)));
        return read > 0 ? std::string(buffer, static_cast<size_t>(read)) : std::string();
    }

    Channel channel_;
    SSL* ssl_;
};

const bool registered = [] {
    httpcase::RegisterLayer(
        "tls",
        [](testsupport::ServerConnection& connection) -> std::unique_ptr<httpcase::ServerStream> {
            auto stream = std::make_unique<TlsServerStream>(connection);
            if (!stream->Accept()) {
                ERR_clear_error();
                return nullptr;
            }
            return stream;
        });
    return true;
}();

}  // namespace
