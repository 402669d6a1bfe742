// SOCKS 4: the proxy is given the target's IPv4 address, so a host name is resolved here first.
// Request: VN 4, CD 1 (CONNECT), the port (big-endian), the address, the user name and a zero
// byte. Reply: 8 bytes, the second the result (90: granted).

#include <string_view>
#include <vector>

#include "core/LogBase.h"
#include "core/StringBuffer.h"
#include "net/ClsSocksClient.h"
#include "net/DnsLookup.h"
#include "net/IpAddressText.h"
#include "net/QuorvelSocket.h"
#include "net/SocksConnect.h"
#include "net/SocksExchange.h"

namespace {

constexpr unsigned char kVersion = 4;
constexpr unsigned char kCommandConnect = 1;
constexpr unsigned char kRequestGranted = 90;
// Only the second reply byte is checked, but all eight are read, so none are left ahead of the
// target's data.
constexpr uint32_t kReplySize = 8;

// The target's address as four bytes: a dotted address as it stands, a name looked up.
bool TargetAddress(const char* targetHost, uint32_t timeoutMs, uint32_t heartbeatMs, LogBase& log,
                   ProgressMonitor* monitor, bool& dnsFailed, unsigned char address[4]) {
    // A null host is treated as empty; any text that ParseIpv4Text rejects goes on to the lookup.
    StringBuffer host(targetHost ? targetHost : "");
    host.Trim();
    StringBuffer dotted;
    if (ParseIpv4Text(host.GetString(), address)) {
        return true;
    }
    // The lookup is bounded by the connect time-out, and only its failure sets dnsFailed.
    if (!DnsLookupToText(host.GetString(), timeoutMs, heartbeatMs, log, monitor, dotted)) {
        dnsFailed = true;
        log.AddError("DNS lookup of target hostname failed. (for SOCKS4)");
        log.AddData("hostname", host.GetString());
        return false;
    }
    // The answer comes back as text and must parse as IPv4 too; a result it rejects fails without
    // setting dnsFailed.
    if (!ParseIpv4Text(dotted.GetString(), address)) {
        log.AddError("Invalid SOCKS4 destination IP address");
        log.AddData("ipAddr", dotted.GetString());
        return false;
    }
    return true;
}

std::vector<unsigned char> ConnectRequest(int port, const unsigned char address[4],
                                          const StringBuffer& user) {
    // Port 1080 goes out as 0x04, 0x38, high byte first.
    std::vector<unsigned char> request = {kVersion,
                                          kCommandConnect,
                                          static_cast<unsigned char>((port >> 8) & 0xFF),
                                          static_cast<unsigned char>(port & 0xFF),
                                          address[0],
                                          address[1],
                                          address[2],
                                          address[3]};
    // The name is taken by its size, so the field may be empty: with no user name the request is
    // the eight fixed bytes and the zero, nine in all.
    const std::string_view name(user.GetString(), user.GetSize());
    request.insert(request.end(), name.begin(), name.end());
    request.push_back(0);
    return request;
}

}  // namespace

bool Socks4Connect(QuorvelSocket& socket, const char* targetHost, int targetPort,
                   const char* bindAddress, uint32_t heartbeatMs, uint32_t connectTimeoutMs,
                   LogBase& log, bool& dnsFailed, ProgressMonitor* monitor, int& connectFailReason,
                   const ClsSocksClient& settings) {
    // Cleared first, so a true left from an earlier call cannot report a lookup that did not fail
    // here.
    dnsFailed = false;
    LogContext context(log, "SOCKS4");
    SocksExchange exchange(4, socket, settings, heartbeatMs, log, monitor);
    if (!exchange.CheckSettings(targetPort)) {
        return false;
    }
    unsigned char address[4] = {};
    // The target is resolved before the proxy is contacted, so a bad name fails with no connection
    // open.
    if (!TargetAddress(targetHost, connectTimeoutMs, heartbeatMs, log, monitor, dnsFailed,
                       address)) {
        return false;
    }
    if (!exchange.ConnectToProxy(bindAddress, connectTimeoutMs, dnsFailed, connectFailReason)) {
        return false;
    }
    const std::vector<unsigned char> request =
        ConnectRequest(targetPort, address, settings.socksUsername);
    if (!exchange.Send(request.data(), static_cast<uint32_t>(request.size()),
                       "Failed to send connect request to SOCKS4 server.")) {
        return false;
    }
    unsigned char reply[kReplySize] = {};
    if (!exchange.Read(reply, kReplySize, "Failed to receive reply to SOCKS4 connect request.")) {
        return false;
    }
    // Any result other than 90 is logged with its code, and Abandon then closes the proxy
    // connection.
    if (reply[1] != kRequestGranted) {
        log.AddError("SOCKS4 connect request denied.");
        log.AddDataInt("resultCode", reply[1]);
        return exchange.Abandon();
    }
    // The socket stays connected, with the idle time-out that ConnectToProxy set.
    return true;
}
