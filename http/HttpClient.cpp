#include "http/HttpClient.h"

#include <string_view>

#include "core/LogBase.h"
#include "core/ProgressMonitor.h"
#include "http/BodySizeLimit.h"
#include "http/ConnectionOpener.h"
#include "http/HttpControl.h"
#include "http/HttpResult.h"
#include "http/message/HttpGzipBody.h"
#include "net/OutputSink.h"

namespace {

// A host followed by ":port" loses the port. An IPv6 address keeps its colons: in brackets,
// the port may follow the closing bracket, and the brackets go; without brackets, a text of
// more than one colon is an address and has no port.
void CutOffPort(StringBuffer& host) {
    if (host.BeginsWith("[")) {
        host.ChopAtFirstChar(']');
        host.RemoveRange(0, 1);
        return;
    }
    const std::string_view text(host.GetString(), host.GetSize());
    const size_t colon = text.find(':');
    if (colon != std::string_view::npos && text.find(':', colon + 1) == std::string_view::npos) {
        host.ChopAtFirstChar(':');
    }
}

}  // namespace

HttpClient::HttpClient() = default;

HttpClient::~HttpClient() {
    LogNull log;
    connection_.Close(log);
}

void HttpClient::SetConnectionHost(const char* host, int port) {
    connectionHost_.SetString(host);
    connectionHost_.ToLowerCase();
    if (connectionHost_.BeginsWith("https://")) {
        connectionHost_.RemoveRange(0, 8);
    } else if (connectionHost_.BeginsWith("http://")) {
        connectionHost_.RemoveRange(0, 7);
    }
    connectionHost_.RemoveChar('/');
    CutOffPort(connectionHost_);
    connectionHost_.Trim();
    connectionPort_ = port;
}

bool HttpClient::IsConnected(bool tls) {
    return ConnectionIsUp(connection_, tls);
}

void HttpClient::CloseConnection(const HttpCall& call) {
    SocketReadParams params(call.settings.HeartbeatMs(), call.monitor);
    connection_.SecureClose(true, call.settings.ReadTimeoutMs(), params, call.log);
    connection_.Close(call.log);
}

bool HttpClient::QuickGetToOutput_OnExisting(const char* url, HttpCall& call) {
    LogContext context(call.log, "QuickGetToOutput_OnExisting");
    AttemptFlags flags;
    flags.persistent = true;
    flags.firstTry = true;
    const bool succeeded = GetWithAuthentication(url, flags, call);

    // The attempt has expanded a gzip body once already; what still looks like gzip here was
    // compressed twice. The second expansion is held to the same limit as the first.
    DataBuffer* body = call.output.MemoryBuffer();
    if (body && IsGzipBody(*body, call.result.responseHeader)) {
        call.log.AddInfo("Decompressing GZIP response...");
        const uint64_t limit = call.settings.maxContentLength;
        if (ExpandGzipBody(*body, limit, call.log, call.monitor) == GzipExpansion::TooLarge) {
            LogBodyTooLarge(limit, call.log);
            call.output.Clear();
            return false;
        }
    }
    return succeeded;
}
