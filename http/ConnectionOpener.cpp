/*
 * Opens the HTTP client's connection by one of four roads, chosen by whether a proxy is set and
 * whether the target uses TLS, and sets time-outs and rate monitors on the socket that road uses.
 * OpenConnection hands off to connectSocket, connectSChannel or proxySslConnect. The first two
 * choose between a direct connect and a SOCKS exchange from socksVersion. On the SOCKS TLS road a
 * temporary socket is built, and the secure channel takes it over for its handshake. The tls flag
 * given to OpenConnection should also be passed to ConnectionIsUp, SetConnectionTimeouts and the
 * rate monitors, since it picks the connection's own socket or the one under its channel.
 */
#include "http/ConnectionOpener.h"

#include <algorithm>

#include "core/LogBase.h"
#include "http/HttpControl.h"
#include "http/HttpProxySelection.h"
#include "http/ProxyTunnel.h"
#include "http/TunnelHelloFallback.h"
#include "net/LoggedSocket2.h"
#include "net/QuorvelSocket.h"
#include "net/SecureChannel.h"
#include "net/SocksConnect.h"

namespace {

// Writes nothing without a connectLog. Otherwise the data is added while the LogContext named by
// the step is alive, and socksVersion is added only when it is nonzero.
void WriteConnectLog(const char* stepName, const char* host, int port,
                     const HttpControl& settings) {
    if (!settings.connectLog) {
        return;
    }
    LogContext context(*settings.connectLog, stepName);
    settings.connectLog->AddData("hostname", host);
    settings.connectLog->AddDataInt("port", port);
    if (settings.socksVersion != 0) {
        settings.connectLog->AddDataInt("socksVersion", settings.socksVersion);
    }
}

// Clamps a negative setting to 0 before the unsigned conversion, so -5 becomes 0 instead of
// wrapping to 4294967291, while 30 stays 30.
uint32_t Seconds(int value) {
    return static_cast<uint32_t>(std::max(value, 0));
}

// Any other socksVersion, 0 included, sends the connect steps straight to the host without SOCKS.
bool UsesSocks(const HttpControl& settings) {
    return settings.socksVersion == 4 || settings.socksVersion == 5;
}

// Connects `socket` to host:port through the SOCKS proxy of the settings.
bool SocksConnect(QuorvelSocket& socket, const char* host, int port, const HttpControl& settings,
                  ProgressMonitor* monitor, LogBase& log, bool& dnsFailed) {
    // The connect time-out in seconds bounds the SOCKS exchange: a setting of 30 gives 30000 ms,
    // and a negative one gives 0.
    const uint32_t timeoutMs = Seconds(settings.connectTimeout) * 1000;
    // The exchange with the proxy waits at most the connect time-out; the connection's own
    // idle time-out (readTimeout) holds again for what follows.
    const uint32_t idleTimeoutMs = socket.IdleTimeoutMs();
    int failReason = 0;
    // Version 4 picks Socks4Connect; anything else that reaches here, which UsesSocks limits to 5,
    // picks Socks5Connect.
    const auto connect = settings.socksVersion == 4 ? Socks4Connect : Socks5Connect;
    const bool connected =
        connect(socket, host, port, settings.bindIp.GetString(), settings.HeartbeatMs(), timeoutMs,
                log, dnsFailed, monitor, failReason, settings);
    // Restores the idle time-out read before the exchange, whether or not it succeeded.
    socket.SetIdleTimeoutMs(idleTimeoutMs);
    return connected;
}

// TLS through SOCKS: the proxy connects a temporary socket onward to host:port, and the secure
// channel takes it over for its handshake. The socket gets the channel's time-outs first, since
// the channel adopts them with the connection.
bool SocksTunnelAndHandshake(SecureChannel& channel, const char* host, int port,
                             const HttpControl& settings, ProgressMonitor* monitor, LogBase& log,
                             bool& dnsFailed) {
    // A fresh socket on each call, so a retry through the lambda below gets a new tunnel rather
    // than the one that failed.
    QuorvelSocket tunnel;
    if (!SocksConnect(tunnel, host, port, settings, monitor, log, dnsFailed)) {
        return false;
    }
    // Copied before the handshake because the channel adopts the socket's time-outs with it;
    // without this it would take whatever the fresh socket held instead of the channel's own
    // settings.
    tunnel.SetConnectTimeoutMs(channel.Socket().ConnectTimeoutMs());
    tunnel.SetIdleTimeoutMs(channel.Socket().IdleTimeoutMs());
    SocketReadParams params(settings.HeartbeatMs(), monitor);
    return channel.EstablishChannel2(tunnel, params, log);
}

// A server that refuses the TLS 1.0 hello through the SOCKS tunnel gets a second tunnel with the
// modern hello.
bool SocksConnectSChannel(SecureChannel& channel, const char* host, int port,
                          const HttpControl& settings, ProgressMonitor* monitor, LogBase& log,
                          bool& dnsFailed) {
    const auto openTunnel = [&] {
        return SocksTunnelAndHandshake(channel, host, port, settings, monitor, log, dnsFailed);
    };
    // Short-circuit: the modern-hello fallback runs only when the first tunnel or handshake fails.
    return openTunnel() || RetryTunnelWithModernHello(channel, openTunnel, log);
}

}  // namespace

// TLS through a proxy goes to proxySslConnect with both the proxy and the target. A plain request
// through a proxy connects only to the proxy. Without a proxy, tls picks connectSChannel or
// connectSocket to the target itself.
bool OpenConnection(LoggedSocket2& connection, const ConnectTarget& target, const HttpProxy& proxy,
                    const HttpControl& settings, ProgressMonitor* monitor, LogBase& log) {
    if (proxy.IsSet()) {
        if (target.tls) {
            // The channel names the proxy until the tunnel is open; then the target.
            SecureChannel& channel = connection.Channel();
            channel.SetHost(proxy.host.GetString());
            channel.SetPort(proxy.port);
            channel.SetProtocolText(settings.tlsProtocol.GetString());
            return proxySslConnect(proxy.host.GetString(), proxy.port, target.host, target.port,
                                   connection, settings, monitor, log);
        }
        return connectSocket(connection, proxy.host.GetString(), proxy.port, settings, monitor,
                             log);
    }
    return target.tls
               ? connectSChannel(connection, target.host, target.port, settings, monitor, log)
               : connectSocket(connection, target.host, target.port, settings, monitor, log);
}

// A TLS connection is judged by its secure channel rather than the connection's own socket, so tls
// must match the road that opened it.
bool ConnectionIsUp(LoggedSocket2& connection, bool tls) {
    return tls ? connection.Channel().IsConnected() : connection.Socket().IsConnected();
}

// Call before OpenConnection: the SOCKS TLS road copies the time-outs of the channel's socket onto
// its tunnel. The TLS road passes seconds to the channel; the plain road gives the idle time-out
// in milliseconds.
void SetConnectionTimeouts(LoggedSocket2& connection, bool tls, const HttpControl& settings) {
    if (tls) {
        SecureChannel& channel = connection.Channel();
        channel.SetConnectTimeoutSeconds(Seconds(settings.connectTimeout));
        channel.SetIdleTimeoutSeconds(Seconds(settings.readTimeout));
        return;
    }
    QuorvelSocket& socket = connection.Socket();
    socket.SetConnectTimeoutSeconds(Seconds(settings.connectTimeout));
    socket.SetIdleTimeoutMs(settings.ReadTimeoutMs());
}

void StartRateMonitors(LoggedSocket2& connection, bool tls) {
    // For TLS the monitors sit on the socket under the channel, which carries the transfer's
    // bytes.
    QuorvelSocket& socket = tls ? connection.Channel().Socket() : connection.Socket();
    socket.SetPerfMonitoring(true);
    socket.ResetPerfMonitors();
}

void FinishRateMonitors(LoggedSocket2& connection, bool tls, ProgressMonitor* monitor) {
    QuorvelSocket& socket = tls ? connection.Channel().Socket() : connection.Socket();
    socket.FinishPerfMonitors(monitor);
}

bool connectSocket(LoggedSocket2& connection, const char* host, int port,
                   const HttpControl& settings, ProgressMonitor* monitor, LogBase& log) {
    QuorvelSocket& socket = connection.Socket();
    // Port 0 leaves the choice of local port to the system.
    socket.SetBindAddress(settings.bindIp.GetString(), 0);
    WriteConnectLog("connectSocket", host, port, settings);
    bool dnsFailed = false;
    const bool connected =
        UsesSocks(settings)
            ? SocksConnect(socket, host, port, settings, monitor, log, dnsFailed)
            : socket.SocketConnect(host, port, settings.HeartbeatMs(), log, dnsFailed, monitor);
    // The message is added only when the connect step marked a failed lookup; other failures add
    // nothing here.
    if (!connected && dnsFailed) {
        log.AddError("Domain name lookup failed..");
    }
    return connected;
}

bool connectSChannel(LoggedSocket2& connection, const char* host, int port,
                     const HttpControl& settings, ProgressMonitor* monitor, LogBase& log) {
    // The bind address is given both to the connection's socket and, below, to the channel.
    connection.Socket().SetBindAddress(settings.bindIp.GetString(), 0);
    WriteConnectLog("connectSChannel", host, port, settings);
    SecureChannel& channel = connection.Channel();
    channel.SetHost(host);
    channel.SetPort(port);
    channel.SetProtocolText(settings.tlsProtocol.GetString());
    channel.SetHelloPolicy(settings.tlsHelloPolicy);
    channel.SetCertificateVerification(settings.certificateVerification);
    channel.SetBindAddress(settings.bindIp.GetString());
    bool dnsFailed = false;
    // Only the direct EstablishChannel uses these params; the SOCKS road builds its own in
    // SocksTunnelAndHandshake.
    SocketReadParams params(settings.HeartbeatMs(), monitor);
    const bool connected = UsesSocks(settings) ? SocksConnectSChannel(channel, host, port, settings,
                                                                      monitor, log, dnsFailed)
                                               : channel.EstablishChannel(dnsFailed, params, log);
    if (!connected && dnsFailed) {
        log.AddError("Domain name lookup failed.");
    }
    return connected;
}
