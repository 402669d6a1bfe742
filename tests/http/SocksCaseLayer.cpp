// SOCKS proxy layers of the HTTP cases: a case server that first plays a SOCKS proxy's side of
// the connect exchange and then answers as the target, so that a case can send its requests
// through a SOCKS proxy:
//
//   layer socks5
//   set socksVersion 5
//   set socksHostname 127.0.0.1
//   set socksPort %PORT
//   reply 200 OK
//     body through the proxy
//   fetch http://feeds.invalid:%PORT/feed.xml
//
// The layers: "socks4" and "socks5" grant every connect (SOCKS 5 without authentication);
// "socks5-login" demands user name and password and takes only "joe" with "s3cr3t";
// "socks5-refuse" answers the connect request with reply code 5 (refused) and hangs up; the
// "+tls" forms ("socks4+tls", "socks5+tls") run the tls layer inside the granted connection.
// A client that breaks the protocol is hung up on.

#include <string>

#include "tests/support/HttpCaseServer.h"

namespace {

constexpr int kWaitMs = 5000;

struct ProxyBehaviour {
    bool demandLogin = false;
    bool refuseConnect = false;
};

std::string Bytes(std::initializer_list<unsigned char> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

bool Read(testsupport::ServerConnection& connection, size_t count, std::string& out) {
    out = connection.Receive(count, kWaitMs);
    return out.size() == count;
}

// VN 4, CD 1, port, address, user name up to a zero byte; answered with "granted".
bool PlaySocks4(testsupport::ServerConnection& connection) {
    std::string head;
    if (!Read(connection, 8, head) || head[0] != 4 || head[1] != 1) {
        return false;
    }
    if (connection.ReceiveUntil(std::string(1, '\0'), kWaitMs).empty()) {
        return false;
    }
    return connection.Send(Bytes({0, 90, 0, 0, 0, 0, 0, 0}));
}

bool PlaySocks5Login(testsupport::ServerConnection& connection) {
    std::string version;
    std::string user;
    std::string password;
    std::string length;
    if (!Read(connection, 1, version) || version[0] != 1 || !Read(connection, 1, length) ||
        !Read(connection, static_cast<unsigned char>(length[0]), user) ||
        !Read(connection, 1, length) ||
        !Read(connection, static_cast<unsigned char>(length[0]), password)) {
        return false;
    }
    const bool accepted = user == "joe" && password == "s3cr3t";
    return connection.Send(Bytes({1, static_cast<unsigned char>(accepted ? 0 : 1)})) && accepted;
}

// Greeting, the method (and the login), then the connect request and its reply.
bool PlaySocks5(testsupport::ServerConnection& connection, const ProxyBehaviour& behaviour) {
    std::string greeting;
    std::string methods;
    if (!Read(connection, 2, greeting) || greeting[0] != 5 ||
        !Read(connection, static_cast<unsigned char>(greeting[1]), methods)) {
        return false;
    }
    const char wanted = behaviour.demandLogin ? 2 : 0;
    if (methods.find(wanted) == std::string::npos) {
        connection.Send(Bytes({5, 0xFF}));
        return false;
    }
    if (!connection.Send(Bytes({5, static_cast<unsigned char>(wanted)})) ||
        (behaviour.demandLogin && !PlaySocks5Login(connection))) {
        return false;
    }
    std::string head;
    std::string address;
    std::string port;
    if (!Read(connection, 4, head) || head[0] != 5 || head[1] != 1) {
        return false;
    }
    size_t addressSize = 4;
    if (head[3] == 3) {
        std::string length;
        if (!Read(connection, 1, length)) {
            return false;
        }
        addressSize = static_cast<unsigned char>(length[0]);
    } else if (head[3] != 1) {
        return false;
    }
    if (!Read(connection, addressSize, address) || !Read(connection, 2, port)) {
        return false;
    }
    const unsigned char reply = behaviour.refuseConnect ? 5 : 0;
    const std::string answer = Bytes({5, reply, 0, 1, 127, 0, 0, 1}) + port;
    return connection.Send(answer) && !behaviour.refuseConnect;
}

void Register(const std::string& name, int version, ProxyBehaviour behaviour,
              const std::string& inner) {
    httpcase::RegisterLayer(
        name,
        [=](testsupport::ServerConnection& connection) -> std::unique_ptr<httpcase::ServerStream> {
            const bool granted =
                version == 4 ? PlaySocks4(connection) : PlaySocks5(connection, behaviour);
            if (!granted) {
                return nullptr;
            }
            return httpcase::FindLayer(inner)(connection);
        });
}

const bool registered = [] {
    Register("socks4", 4, {}, "plain");
    Register("socks5", 5, {}, "plain");
    Register("socks5-login", 5, {true, false}, "plain");
    Register("socks5-refuse", 5, {false, true}, "plain");
    Register("socks4+tls", 4, {}, "tls");
    Register("socks5+tls", 5, {}, "tls");
    return true;
}();

}  // namespace
