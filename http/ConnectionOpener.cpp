#include "http/ConnectionOpener.h"

#include <algorithm>

#include "core/LogBase.h"
#include "http/HttpControl.h"
#include "http/HttpProxySelection.h"
#include "net/LoggedSocket2.h"

namespace {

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

bool UsesSocks(const HttpControl& settings) {
    return settings.socksVersion == 4 || settings.socksVersion == 5;
}

bool RefuseSocks(LogBase& log) {
    log.AddError("Connecting through a SOCKS proxy is not supported by this HTTP client.");
    return false;
}

// The CONNECT tunnel that https through an HTTP proxy needs.
bool RefuseTunnel(LogBase& log) {
    log.AddError("An https URL cannot be reached through an HTTP proxy by this HTTP client.");
    return false;
}

uint32_t Seconds(int value) {
    return static_cast<uint32_t>(std::max(value, 0));
}

}  // namespace

bool OpenConnection(LoggedSocket2& connection, const ConnectTarget& target, const HttpProxy& proxy,
                    const HttpControl& settings, ProgressMonitor* monitor, LogBase& log) {
    if (proxy.IsSet()) {
        if (target.tls) {
            return RefuseTunnel(log);
        }
        return connectSocket(connection, proxy.host.GetString(), proxy.port, settings, monitor,
                             log);
    }
    return target.tls
               ? connectSChannel(connection, target.host, target.port, settings, monitor, log)
               : connectSocket(connection, target.host, target.port, settings, monitor, log);
}

bool ConnectionIsUp(LoggedSocket2& connection, bool tls) {
    return tls ? connection.Channel().IsConnected() : connection.Socket().IsConnected();
}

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
    socket.SetBindAddress(settings.bindIp.GetString(), 0);
    WriteConnectLog("connectSocket", host, port, settings);
    if (UsesSocks(settings)) {
        return RefuseSocks(log);
    }
    bool dnsFailed = false;
    const bool connected =
        socket.SocketConnect(host, port, settings.HeartbeatMs(), log, dnsFailed, monitor);
    if (!connected && dnsFailed) {
        log.AddError("Domain name lookup failed..");
    }
    return connected;
}

bool connectSChannel(LoggedSocket2& connection, const char* host, int port,
                     const HttpControl& settings, ProgressMonitor* monitor, LogBase& log) {
    connection.Socket().SetBindAddress(settings.bindIp.GetString(), 0);
    WriteConnectLog("connectSChannel", host, port, settings);
    if (UsesSocks(settings)) {
        return RefuseSocks(log);
    }
    SecureChannel& channel = connection.Channel();
    channel.SetHost(host);
    channel.SetPort(port);
    channel.SetProtocolText(settings.tlsProtocol.GetString());
    channel.SetHelloPolicy(settings.tlsHelloPolicy);
    channel.SetBindAddress(settings.bindIp.GetString());
    bool dnsFailed = false;
    SocketReadParams params(settings.HeartbeatMs(), monitor);
    const bool connected = channel.EstablishChannel(dnsFailed, params, log);
    if (!connected && dnsFailed) {
        log.AddError("Domain name lookup failed.");
    }
    return connected;
}
