/*
 * Opens a TLS channel to a target through an HTTP proxy. OpenTunnelAndHandshake connects to the
 * proxy and sends one CONNECT, carrying a Basic proxy line when HttpBasicCredentials adds one. If
 * the answer is a 407 that names NTLM, it hands over to proxyConnectNtlm, whose answer replaces
 * the first. The channel's handshake runs over the tunnel only if the status line holds " 200 ".
 * proxySslConnect sets the hello policy, tries once, and on failure passes the same
 * tunnel-and-handshake step to RetryTunnelWithModernHello.
 */
#include "http/ProxyTunnel.h"

#include <algorithm>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "core/StringBuffer.h"
#include "http/ConnectionOpener.h"
#include "http/HttpBasicAuth.h"
#include "http/HttpControl.h"
#include "http/ProxyConnectExchange.h"
#include "http/ProxyNtlmTunnel.h"
#include "http/TunnelHelloFallback.h"
#include "net/LoggedSocket2.h"
#include "net/QuorvelSocket.h"
#include "net/SecureChannel.h"

namespace {

uint32_t Milliseconds(int seconds) {
    // Negative seconds count as 0. Worked: 30 gives 30000.
    return static_cast<uint32_t>(std::max(seconds, 0)) * 1000;
}

StringBuffer ConnectRequest(const char* targetHost, int targetPort, const HttpControl& settings,
                            ProgressMonitor* monitor, LogBase& log) {
    StringBuffer request("CONNECT ");
    request.Append(targetHost);
    request.AppendChar(':');
    request.AppendInt(targetPort);
    request.Append(" HTTP/1.1\r\n");
    request.Append("User-Agent: Quorvel/2.0\r\n");
    request.Append("Proxy-Connection: keep-alive\r\n");
    HttpBasicCredentials().AppendBasicProxyAuthorizationLine(settings, request, log, monitor);
    request.Append("Host: ");
    request.Append(targetHost);
    // Unlike the NTLM requests, this one carries its own closing empty line.
    request.Append("\r\n\r\n");
    return request;
}

// One tunnel and the channel's handshake over it, with the channel's hello policy as it stands.
bool OpenTunnelAndHandshake(const char* proxyHost, int proxyPort, const char* targetHost,
                            int targetPort, LoggedSocket2& connection, const HttpControl& settings,
                            ProgressMonitor* monitor, LogBase& log) {
    if (settings.connectLog) {
        LogContext context(*settings.connectLog, "proxySslConnect");
        settings.connectLog->AddData("proxyDomain", proxyHost);
        settings.connectLog->AddDataInt("proxyPort", proxyPort);
    }
    connection.Close(log);
    QuorvelSocket& socket = connection.Socket();
    // A negative connect time-out is clamped to 0 before the cast.
    socket.SetConnectTimeoutSeconds(static_cast<uint32_t>(std::max(settings.connectTimeout, 0)));
    socket.SetIdleTimeoutMs(settings.ReadTimeoutMs());
    if (!connectSocket(connection, proxyHost, proxyPort, settings, monitor, log)) {
        log.AddError("Failed to connect to proxy server");
        return false;
    }

    StringBuffer request = ConnectRequest(targetHost, targetPort, settings, monitor, log);
    log.AddInfo("Sending CONNECT to proxy...");
    SocketReadParams params(settings.HeartbeatMs(), monitor);
    const bool sent = SendConnectRequest(socket, request, params, log);
    request.SecureClear();  // it may hold the Basic proxy password
    DataBuffer header;
    if (!sent || !ReadConnectResponse(socket, header, params, log)) {
        return false;
    }
    // Only an HTTP/1.1 status line matches, and NTLM may appear anywhere in the header.
    // proxyConnectNtlm closes and reconnects first, so this 407's body is never read off the old
    // socket.
    if (header.View().starts_with("HTTP/1.1 407") &&
        header.View().find("NTLM") != std::string_view::npos) {
        // The NTLM exchange's last answer stands in for this one.
        DataBuffer answer;
        // On this path the domain is always empty.
        const NtlmProxyLogin login{"", settings.proxyLogin, settings.proxyPassword};
        if (!proxyConnectNtlm(proxyHost, proxyPort, targetHost, targetPort, login, connection,
                              settings, monitor, log, answer)) {
            log.AddError("Proxy NTLM authentication failed.");
            return false;
        }
        header.Clear();
        header.Append(answer);
    }
    // The same check covers both the direct answer and the NTLM one. HTTP/1.1 200 Connection
    // established passes, but a 200 that appears only in a later field does not, since only the
    // first line is searched.
    if (!ConnectStatusLine(header).Contains(" 200 ")) {
        return ConnectResponseError("Error response from CONNECT request.", header, log);
    }

    SecureChannel& channel = connection.Channel();
    // The host and port are the target's, not the proxy's, because the handshake runs through the
    // tunnel to the target.
    channel.SetHost(targetHost);
    channel.SetPort(targetPort);
    channel.SetProtocolText(settings.tlsProtocol.GetString());
    log.AddInfo("Establishing SSL tunnel through proxy...");
    // The handshake waits at most the connect time-out for each answer; later transfers give
    // their own time-outs.
    socket.SetIdleTimeoutMs(Milliseconds(settings.connectTimeout));
    const bool established = channel.EstablishChannel2(socket, params, log);
    // The read time-out is restored whether or not the handshake succeeded.
    channel.Socket().SetIdleTimeoutMs(settings.ReadTimeoutMs());
    return established;
}

}  // namespace

bool proxySslConnect(const char* proxyHost, int proxyPort, const char* targetHost, int targetPort,
                     LoggedSocket2& connection, const HttpControl& settings,
                     ProgressMonitor* monitor, LogBase& log) {
    connection.Channel().SetHelloPolicy(settings.tlsHelloPolicy);
    const auto openTunnel = [&] {
        return OpenTunnelAndHandshake(proxyHost, proxyPort, targetHost, targetPort, connection,
                                      settings, monitor, log);
    };
    // The first attempt uses the policy set above. The lambda given to the retry closes and
    // reconnects before anything else, so any rerun starts from a new proxy connection.
    return openTunnel() || RetryTunnelWithModernHello(connection.Channel(), openTunnel, log);
}
