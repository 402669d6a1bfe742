// SOCKS 5 (RFC 1928) with user name and password authentication (RFC 1929). The exchange:
// greeting and method reply, the credentials when the proxy chose them, the connect request
// and its reply. A host name goes to the proxy unresolved (address type 3); a dotted address
// as its four bytes (type 1). The bound address of the reply is read and dropped.

#include <string_view>
#include <vector>

#include "core/LogBase.h"
#include "core/SecureWipe.h"
#include "core/StringBuffer.h"
#include "net/ClsSocksClient.h"
#include "net/IpAddressText.h"
#include "net/SocksConnect.h"
#include "net/SocksExchange.h"

namespace {

constexpr unsigned char kVersion = 5;
constexpr unsigned char kMethodNone = 0;
constexpr unsigned char kMethodUserPassword = 2;
constexpr unsigned char kUserPasswordVersion = 1;
constexpr unsigned char kCommandConnect = 1;
constexpr unsigned char kAddressIpv4 = 1;
constexpr unsigned char kAddressName = 3;
// Never sent: a request carries only a name or an IPv4 address, but a reply may bind an IPv6 one.
constexpr unsigned char kAddressIpv6 = 4;
constexpr size_t kLongestField = 255;  // a length byte says how long a name or password is

// Picks the form to try; an empty text passes too, though MakeDestination refuses that first, and
// a text with any letter or colon, such as ::1, goes as a name.
bool OnlyDigitsAndDots(const StringBuffer& text) {
    const std::string_view view(text.GetString(), text.GetSize());
    return view.find_first_not_of("0123456789.") == std::string_view::npos;
}

// The destination as the connect request carries it: the address type and its bytes.
struct Destination {
    // A name unless MakeDestination finds a dotted address.
    unsigned char type = kAddressName;
    std::vector<unsigned char> bytes;
};

// Called before the proxy is reached, so an empty, malformed or over-long host fails without a
// connection.
bool MakeDestination(const char* targetHost, LogBase& log, Destination& destination) {
    StringBuffer host(targetHost ? targetHost : "");
    host.Trim();
    if (host.IsEmpty()) {
        log.AddError("No target hostname for SOCKS5 connection.");
        return false;
    }
    if (OnlyDigitsAndDots(host)) {
        unsigned char address[4] = {};
        // Digits and dots that do not parse are refused rather than sent as a name.
        if (!ParseIpv4Text(host.GetString(), address)) {
            log.AddError("Invalid SOCKS5 destination IP address");
            log.AddData("ipAddress", host.GetString());
            return false;
        }
        destination.type = kAddressIpv4;
        destination.bytes.assign(address, address + 4);
        return true;
    }
    // The length travels in one byte, so 255 is the most; a longer name would wrap in the cast
    // below.
    if (host.GetSize() > kLongestField) {
        log.AddError("The SOCKS5 target hostname is longer than 255 bytes.");
        return false;
    }
    destination.type = kAddressName;
    // For example.org the bytes are 11 and then the eleven characters.
    destination.bytes.push_back(static_cast<unsigned char>(host.GetSize()));
    destination.bytes.insert(destination.bytes.end(), host.GetString(),
                             host.GetString() + host.GetSize());
    return true;
}

// The credentials message (1, length, user name, length, password), wiped when it goes.
class CredentialsMessage {
public:
    // Both fields must be at most 255 bytes, since each length is a single byte; SendCredentials
    // checks that before building one.
    CredentialsMessage(const StringBuffer& user, const StringBuffer& password) {
        bytes_.push_back(kUserPasswordVersion);
        AppendField(user);
        AppendField(password);
    }
    // The vector's bytes, password included, are wiped before the vector frees them.
    ~CredentialsMessage() { SecureWipe(bytes_.data(), bytes_.size()); }
    CredentialsMessage(const CredentialsMessage&) = delete;
    CredentialsMessage& operator=(const CredentialsMessage&) = delete;

    // Valid only while this message lives.
    const unsigned char* Data() const { return bytes_.data(); }
    uint32_t Size() const { return static_cast<uint32_t>(bytes_.size()); }

private:
    // The cast keeps only the low byte of the size, hence the 255 limit that the caller checks.
    void AppendField(const StringBuffer& field) {
        bytes_.push_back(static_cast<unsigned char>(field.GetSize()));
        bytes_.insert(bytes_.end(), field.GetString(), field.GetString() + field.GetSize());
    }

    std::vector<unsigned char> bytes_;
};

// The empty checks matter when the proxy chose this method although the greeting offered only no
// authentication.
bool SendCredentials(SocksExchange& exchange, const ClsSocksClient& settings, LogBase& log) {
    const StringBuffer& user = settings.socksUsername;
    const StringBuffer& password = settings.socksPassword;
    if (user.IsEmpty()) {
        return exchange.Fail("SOCKS5 username is empty.");
    }
    if (password.IsEmpty()) {
        return exchange.Fail("SOCKS5 password is empty.");
    }
    if (user.GetSize() > kLongestField || password.GetSize() > kLongestField) {
        return exchange.Fail("The SOCKS5 username or password is longer than 255 bytes.");
    }
    {
        const CredentialsMessage message(user, password);
        if (!exchange.Send(message.Data(), message.Size(),
                           "Failed to send username/password to SOCKS5 server.")) {
            return false;
        }
    }
    // The reply is a version byte and a status; any status but zero is a rejection.
    unsigned char reply[2] = {};
    if (!exchange.Read(reply, 2, "Failed to receive username/password reply from SOCKS5 server.")) {
        return false;
    }
    if (reply[1] != 0) {
        log.AddError("SOCKS5 server rejected username/password");
        log.AddData("username", user.GetString());
        // The password itself never reaches a log: only that one was sent, and its length.
        log.AddData("password", "(given, not shown)");
        log.AddDataInt("passwordLength", static_cast<int32_t>(password.GetSize()));
        return exchange.Abandon();
    }
    return true;
}

// Greeting, method reply and, when the proxy asks for them, the credentials.
bool Authenticate(SocksExchange& exchange, const ClsSocksClient& settings, LogBase& log) {
    // Method 2 is offered only when both user name and password are set, so the greeting is 5, 2,
    // 0, 2 with them and 5, 1, 0 without.
    const bool haveCredentials =
        !settings.socksUsername.IsEmpty() && !settings.socksPassword.IsEmpty();
    static const unsigned char kGreetingWithCredentials[] = {kVersion, 2, kMethodNone,
                                                             kMethodUserPassword};
    static const unsigned char kGreetingWithout[] = {kVersion, 1, kMethodNone};
    if (!haveCredentials) {
        log.AddInfo("No SOCKS5 username and/or password, requesting No-Authentication...");
    }
    const bool sent = haveCredentials
                          ? exchange.Send(kGreetingWithCredentials, sizeof kGreetingWithCredentials,
                                          "Failed to send version identifier to SOCKS5 server.")
                          : exchange.Send(kGreetingWithout, sizeof kGreetingWithout,
                                          "Failed to send version identifier to SOCKS5 server.");
    if (!sent) {
        return false;
    }
    unsigned char reply[2] = {};
    if (!exchange.Read(reply, 2, "Failed to receive method-select reply from SOCKS5 server.")) {
        return false;
    }
    // The proxy may choose no authentication even when credentials were offered; nothing more is
    // sent then.
    if (reply[1] == kMethodNone) {
        log.AddInfo("SOCKS5 server is allowing no authentication.");
        return true;
    }
    if (reply[1] == kMethodUserPassword) {
        log.AddInfo("SOCKS5 server selected username/password authentication.");
        return SendCredentials(exchange, settings, log);
    }
    // Any other choice, such as 0xFF for none acceptable, ends the exchange and closes the socket.
    log.AddError("No acceptable SOCKS5 methods");
    log.AddDataInt("method", reply[1]);
    return exchange.Abandon();
}

// The bound address of the connect reply, read and dropped.
bool SkipBoundAddress(SocksExchange& exchange, unsigned char type, LogBase& log) {
    // 255 bytes hold the longest name that a length byte can announce.
    unsigned char address[255] = {};
    switch (type) {
        case kAddressIpv4:
            return exchange.Read(address, 4, "Failed to receive IPv4 address from SOCKS5 server.");
        case kAddressIpv6:
            return exchange.Read(address, 16, "Failed to receive IPv6 address from SOCKS5 server.");
        // A name comes as its length byte and then that many bytes.
        case kAddressName: {
            unsigned char length = 0;
            if (!exchange.Read(&length, 1,
                               "Failed to receive domain name length from SOCKS5 server.")) {
                return false;
            }
            log.AddDataInt("domainNameLen", length);
            return exchange.Read(address, length,
                                 "Failed to receive domain name from SOCKS5 server.");
        }
        // An address type other than 1, 3 or 4 cannot be skipped, since its length is unknown.
        default:
            return exchange.Fail("Invalid response from SOCKS5 server");
    }
}

bool RequestConnect(SocksExchange& exchange, const Destination& destination, int port,
                    LogBase& log) {
    // The third byte is reserved. For example.org:443 the request is 5, 1, 0, 3, 11, the eleven
    // characters, then 1, 187: eighteen bytes.
    std::vector<unsigned char> request = {kVersion, kCommandConnect, 0, destination.type};
    request.insert(request.end(), destination.bytes.begin(), destination.bytes.end());
    request.push_back(static_cast<unsigned char>((port >> 8) & 0xFF));
    request.push_back(static_cast<unsigned char>(port & 0xFF));
    if (!exchange.Send(request.data(), static_cast<uint32_t>(request.size()),
                       "Failed to send connection request to SOCKS5 server.")) {
        return false;
    }
    // Version, status, reserved byte and the type of the bound address that follows.
    unsigned char head[4] = {};
    if (!exchange.Read(head, 4, "Failed to receive response from SOCKS5 server..")) {
        return false;
    }
    // A non-zero status is the proxy's refusal; its code is logged and the socket closed.
    if (head[1] != 0) {
        log.AddError("SOCKS5 server rejected connection request");
        log.AddDataInt("status", head[1]);
        return exchange.Abandon();
    }
    if (!SkipBoundAddress(exchange, head[3], log)) {
        return false;
    }
    // Reading the port too leaves the socket at the target's first byte.
    unsigned char boundPort[2] = {};
    return exchange.Read(boundPort, 2, "Failed to receive port reply from SOCKS5 server.");
}

}  // namespace

bool Socks5Connect(QuorvelSocket& socket, const char* targetHost, int targetPort,
                   const char* bindAddress, uint32_t heartbeatMs, uint32_t connectTimeoutMs,
                   LogBase& log, bool& dnsFailed, ProgressMonitor* monitor, int& connectFailReason,
                   const ClsSocksClient& settings) {
    // Only the proxy's lookup can set it, since the target goes to the proxy unresolved.
    dnsFailed = false;
    LogContext context(log, "SOCKS5");
    SocksExchange exchange(5, socket, settings, heartbeatMs, log, monitor);
    if (!exchange.CheckSettings(targetPort)) {
        return false;
    }
    Destination destination;
    if (!MakeDestination(targetHost, log, destination)) {
        return false;
    }
    // Each step runs only after the one before has succeeded; any step after the proxy connection
    // that fails has already closed the socket.
    return exchange.ConnectToProxy(bindAddress, connectTimeoutMs, dnsFailed, connectFailReason) &&
           Authenticate(exchange, settings, log) &&
           RequestConnect(exchange, destination, targetPort, log);
}
