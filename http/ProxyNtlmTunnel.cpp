/*
 * Runs the two-request NTLM handshake for a CONNECT tunnel on a new connection to the proxy.
 * PrepareNtlm gives the decoded credentials and the computer name to an NtlmClient. The type 1
 * message goes out in a first request; the answer's header is read and its body drained, and
 * FindChallenge pulls the Base64 challenge from that header. The client turns the challenge into a
 * type 3 message, which goes out in a second request on the same socket, and the answer's header
 * is copied to the caller.
 */
#include "http/ProxyNtlmTunnel.h"

#include <algorithm>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "core/ProgressMonitor.h"
#include "core/StringBuffer.h"
#include "encoding/XString.h"
#include "http/ConnectionOpener.h"
#include "http/HttpControl.h"
#include "http/NtlmClient.h"
#include "http/ProxyConnectExchange.h"
#include "net/LoggedSocket2.h"
#include "net/QuorvelSocket.h"
#include "platform/SystemInfo.h"

namespace {

// Both requests of the exchange up to their Proxy-Authorization line, which holds `message`.
StringBuffer NtlmConnectRequest(const char* targetHost, int targetPort,
                                const StringBuffer& message) {
    // The request ends right after the message, with no line end. Callers append CR LF twice,
    // which ends the Proxy-Authorization line and then the header block.
    StringBuffer request("CONNECT ");
    request.Append(targetHost);
    request.AppendChar(':');
    request.AppendInt(targetPort);
    request.Append(" HTTP/1.1\r\n");
    request.Append("User-Agent: Quorvel/2.0\r\n");
    request.Append("Connection: Keep-Alive\r\n");
    request.Append("Proxy-Connection: Keep-Alive\r\n");
    request.Append("Host: ");
    request.Append(targetHost);
    request.Append("\r\n");
    request.Append("Proxy-Authorization: NTLM ");
    request.Append(message);
    return request;
}

void PrepareNtlm(const NtlmProxyLogin& credentials, NtlmClient& ntlm) {
    XString login(credentials.login);
    XString password(credentials.password);
    ntlm.SetCredentials(credentials.domain, login.GetUtf8(), password.GetUtf8());
    // The UTF-8 password copy is cleared once SetCredentials has returned.
    password.SecureClear();
    const std::string workstation = platform::ComputerName();
    // An empty computer name leaves the client's workstation setting as it was.
    if (!workstation.empty()) {
        ntlm.SetWorkstation(workstation.c_str());
    }
}

// The challenge of a "Proxy-Authenticate: NTLM <Base64>" line: the rest of that line, trimmed.
// (Only that line: the fields after it are no part of the challenge.)
bool FindChallenge(const DataBuffer& header, StringBuffer& challenge) {
    static constexpr std::string_view kPrefix = "Proxy-Authenticate: NTLM ";
    const std::string_view text = header.View();
    // The first match is the one used, and the search is case-sensitive.
    const size_t at = text.find(kPrefix);
    if (at == std::string_view::npos) {
        return false;
    }
    std::string_view rest = text.substr(at + kPrefix.size());
    // When neither CR nor LF follows, both finds return npos, so the challenge runs to the end of
    // the header.
    rest = rest.substr(0, std::min(rest.find('\r'), rest.find('\n')));
    challenge.Clear();
    challenge.AppendN(rest.data(), static_cast<uint32_t>(rest.size()));
    challenge.Trim();
    return true;
}

}  // namespace

bool proxyConnectNtlm(const char* proxyHost, int proxyPort, const char* targetHost, int targetPort,
                      const NtlmProxyLogin& credentials, LoggedSocket2& connection,
                      const HttpControl& settings, ProgressMonitor* monitor, LogBase& log,
                      DataBuffer& response) {
    if (settings.connectLog) {
        // The context lasts only for this block, around the two data lines.
        LogContext context(*settings.connectLog, "proxyConnectNtlm");
        settings.connectLog->AddData("proxyDomain", proxyHost);
        settings.connectLog->AddDataInt("proxyPort", proxyPort);
    }
    if (monitor) {
        monitor->Info("HttpAuth", "Starting Proxy NTLM Authentication");
    }
    NtlmClient ntlm;
    PrepareNtlm(credentials, ntlm);

    // Closing first makes the handshake start on a new connection, whatever the socket held
    // before.
    connection.Close(log);
    QuorvelSocket& socket = connection.Socket();
    if (!connectSocket(connection, proxyHost, proxyPort, settings, monitor, log)) {
        log.AddError("Failed to connect to proxy server (2)");
        return false;
    }
    SocketReadParams params(settings.HeartbeatMs(), monitor);

    StringBuffer type1;
    ntlm.Type1Base64(type1);
    StringBuffer request = NtlmConnectRequest(targetHost, targetPort, type1);
    // The type 1 request is logged before its terminator is added. The type 3 request is never
    // logged.
    log.AddData("ConnectRequest", request.GetString());
    request.Append("\r\n\r\n");
    log.AddInfo("Sending CONNECT with NTLM Type1 message to proxy...");
    DataBuffer header;
    // The body is skipped before the challenge is looked for. header still holds the first
    // answer's header afterwards.
    if (!SendConnectRequest(socket, request, params, log) ||
        !ReadConnectResponse(socket, header, params, log) ||
        !SkipConnectResponseBody(socket, header, params, log)) {
        return false;
    }

    StringBuffer challenge;
    if (!FindChallenge(header, challenge)) {
        return ConnectResponseError("Error response from CONNECT request. (2)", header, log);
    }
    log.AddData("NtlmChallenge", challenge.GetString());
    StringBuffer type3;
    if (!ntlm.Type3Base64(challenge.GetString(), type3, log)) {
        log.AddError("Failed to generate NTLM Type 3 message.");
        return false;
    }
    request = NtlmConnectRequest(targetHost, targetPort, type3);
    // The type 3 text is wiped once it has been copied into the request. The request itself is
    // wiped after sending, whether or not an answer came.
    type3.SecureClear();
    request.Append("\r\n\r\n");
    log.AddInfo("Sending CONNECT with NTLM Type3 message to proxy...");
    const bool answered = SendConnectRequest(socket, request, params, log) &&
                          ReadConnectResponse(socket, header, params, log);
    request.SecureClear();
    if (!answered) {
        return false;
    }
    StringBuffer shown;
    shown.Append(header);
    log.AddData("Type3Response", shown.GetString());
    // No status check is made here; the answer goes back exactly as read.
    response.Clear();
    response.Append(header);
    return true;
}
