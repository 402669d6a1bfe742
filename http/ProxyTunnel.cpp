#include "http/ProxyTunnel.h"

#include <algorithm>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "core/StringBuffer.h"
#include "http/ConnectionOpener.h"
#include "http/HttpBasicAuth.h"
#include "http/HttpControl.h"
#include "net/LoggedSocket2.h"
#include "net/QuorvelSocket.h"
#include "net/SecureChannel.h"

namespace {

constexpr uint32_t kSendChunk = 2048;
// A proxy's answer to CONNECT is a status line and a few fields; anything longer is not one.
constexpr uint32_t kMaxConnectResponseBytes = 65536;

uint32_t Milliseconds(int seconds) {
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
    request.Append("\r\n\r\n");
    return request;
}

// The status line of a response header: up to the first CR, then up to the first LF.
StringBuffer StatusLine(const DataBuffer& header) {
    StringBuffer line;
    line.Append(header);
    line.ChopAtFirstChar('\r');
    line.ChopAtFirstChar('\n');
    return line;
}

bool ConnectResponseError(const DataBuffer& header, LogBase& log) {
    StringBuffer text;
    text.Append(header);
    text.Trim();
    log.AddError("Error response from CONNECT request.");
    log.AddData("ConnectResponse", text.GetString());
    return false;
}

}  // namespace

bool proxySslConnect(const char* proxyHost, int proxyPort, const char* targetHost, int targetPort,
                     LoggedSocket2& connection, const HttpControl& settings,
                     ProgressMonitor* monitor, LogBase& log) {
    if (settings.connectLog) {
        LogContext context(*settings.connectLog, "proxySslConnect");
        settings.connectLog->AddData("proxyDomain", proxyHost);
        settings.connectLog->AddDataInt("proxyPort", proxyPort);
    }
    connection.Close(log);
    QuorvelSocket& socket = connection.Socket();
    socket.SetConnectTimeoutSeconds(static_cast<uint32_t>(std::max(settings.connectTimeout, 0)));
    socket.SetIdleTimeoutMs(settings.ReadTimeoutMs());
    if (!connectSocket(connection, proxyHost, proxyPort, settings, monitor, log)) {
        log.AddError("Failed to connect to proxy server");
        return false;
    }

    const StringBuffer request = ConnectRequest(targetHost, targetPort, settings, monitor, log);
    log.AddInfo("Sending CONNECT to proxy...");
    SocketReadParams params(settings.HeartbeatMs(), monitor);
    if (!socket.SendBytes2(reinterpret_cast<const unsigned char*>(request.GetString()),
                           request.GetSize(), kSendChunk, params, log)) {
        log.AddError("Failed to send CONNECT request.");
        return false;
    }
    DataBuffer header;
    if (!socket.ReadHeaderBlock(header, params, log, kMaxConnectResponseBytes)) {
        log.AddError("Failed to read CONNECT response.");
        return false;
    }
    if (header.View().starts_with("HTTP/1.1 407") &&
        header.View().find("NTLM") != std::string_view::npos) {
        log.AddInfo("The proxy asks for NTLM, which this HTTP client cannot answer yet.");
        log.AddError("Proxy NTLM authentication failed.");
        return false;
    }
    const StringBuffer status = StatusLine(header);
    if (!status.Contains(" 200 ")) {
        return ConnectResponseError(header, log);
    }

    SecureChannel& channel = connection.Channel();
    channel.SetHost(targetHost);
    channel.SetPort(targetPort);
    channel.SetProtocolText(settings.tlsProtocol.GetString());
    log.AddInfo("Establishing SSL tunnel through proxy...");
    // The handshake waits at most the connect time-out for each answer; later transfers give
    // their own time-outs.
    socket.SetIdleTimeoutMs(Milliseconds(settings.connectTimeout));
    const bool established = channel.EstablishChannel2(socket, params, log);
    channel.Socket().SetIdleTimeoutMs(settings.ReadTimeoutMs());
    return established;
}
