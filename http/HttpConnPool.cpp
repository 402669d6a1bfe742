#include "http/HttpConnPool.h"

#include <new>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "core/StringBuffer.h"
#include "http/HttpClient.h"
#include "http/HttpControl.h"
#include "http/HttpProxySelection.h"
#include "http/HttpResult.h"
#include "http/ProxyConnectExchange.h"
#include "http/ProxyNtlmTunnel.h"
#include "http/message/HttpBodyText.h"
#include "http/message/RequestUrl.h"
#include "net/OutputSink.h"
#include "net/TransferBudget.h"

HttpConnPool::HttpConnPool() {
    clients_.SetOwnsItems(true);
}

HttpConnPool::~HttpConnPool() = default;  // the owned clients close their connections

HttpClient* HttpConnPool::Client(uint32_t index) const {
    return clients_.ItemAs<HttpClient>(index);
}

HttpClient* HttpConnPool::FindOrAddClient(const char* host, int port, const HttpControl& settings,
                                          LogBase& log) {
    // The proxy as for an "http" URL: a per-scheme system setting gives its http entry here.
    HttpProxy proxy;
    SelectHttpProxy(settings, "http://", false, proxy, log);
    const char* wantedHost = proxy.IsSet() ? proxy.host.GetString() : host;
    const int wantedPort = proxy.IsSet() ? proxy.port : port;

    for (uint32_t i = 0; i < clients_.Count();) {
        HttpClient* client = Client(i);
        if (!client) {
            clients_.RemoveAt(i);
            continue;
        }
        if (client->ConnectionPort() == wantedPort &&
            client->ConnectionHost().EqualsNoCase(wantedHost)) {
            if (maxConnections_ != 0) {
                clients_.RemoveAt(i);
                clients_.Append(client);
            }
            return client;
        }
        ++i;
    }

    if (maxConnections_ != 0 && clients_.Count() >= maxConnections_) {
        delete clients_.RemoveAt(0);
    }
    auto* client = new (std::nothrow) HttpClient();
    if (!client || !clients_.Append(client)) {
        delete client;
        log.AddError("Out of memory for a new HTTP connection.");
        return nullptr;
    }
    return client;
}

bool HttpConnPool::QuickReq(const char* url, HttpCall& call) {
    LogContext context(call.log, "QuickReq");
    StringBuffer prepared;
    ParsedUrl parts;
    if (!PrepareRequestUrl(url, prepared, parts, call.log)) {
        return false;
    }
    if (!parts.login.IsEmpty() && !parts.password.IsEmpty()) {
        // The URL's credentials replace the settings' ones: the old ones are wiped as they are
        // dropped, and the URL's copy once it has been taken over.
        call.settings.login.SecureClear();
        call.settings.password.SecureClear();
        call.settings.login.SetFromUtf8(parts.login.GetString());
        call.settings.password.SetFromUtf8(parts.password.GetString());
        parts.password.SecureClear();
    }
    HttpClient* client =
        FindOrAddClient(parts.host.GetString(), parts.port, call.settings, call.log);
    if (!client) {
        return false;
    }
    // The credentials are for this URL's server; a redirect elsewhere goes without them.
    const char* const outerCredentialsUrl = call.credentialsUrl;
    call.credentialsUrl = prepared.GetString();
    // The time bounds hold for the whole request: every redirect, retry and read within it.
    TransferBudget budget;
    TransferBudget* const outerBudget = call.budget;
    if (!outerBudget) {
        const HttpControl& s = call.settings;
        budget.Start(s.transferTimeLimitMs, s.minRateBytes, s.minRateWindowMs);
        call.budget = &budget;
    }
    bool succeeded = client->QuickGetToOutput_OnExisting(prepared.GetString(), call);
    if (succeeded && call.result.responseHeader.StatusCode() == 407 &&
        call.result.responseHeader.ProxyOffersNtlm()) {
        succeeded = RetryThroughNtlmTunnel(*client, prepared.GetString(), parts, call);
    }
    call.credentialsUrl = outerCredentialsUrl;
    call.budget = outerBudget;
    return succeeded;
}

bool HttpConnPool::RetryThroughNtlmTunnel(HttpClient& client, const char* url,
                                          const ParsedUrl& parts, HttpCall& call) {
    HttpControl& settings = call.settings;
    HttpProxy proxy;
    SelectHttpProxy(settings, "http://", false, proxy, call.log);
    if (!proxy.IsSet()) {
        return true;  // a 407 from the server itself: it stands
    }
    DataBuffer answer;
    const NtlmProxyLogin login{"", settings.proxyLogin, settings.proxyPassword};
    const bool exchanged =
        proxyConnectNtlm(proxy.host.GetString(), proxy.port, parts.host.GetString(), parts.port,
                         login, client.Connection(), settings, call.monitor, call.log, answer);
    if (!exchanged || !ConnectStatusLine(answer).Contains(" 200 ")) {
        // No tunnel: whatever the proxy sent after its answer must not be read as the answer
        // to a repeated request. The 407 answer stands.
        if (exchanged) {
            ConnectResponseError("Error response from CONNECT request.", answer, call.log);
        }
        client.CloseConnection(call);
        return true;
    }
    call.log.AddInfo("Retrying after proxy authentication...");
    // The proxy has authenticated the connection; the repeated request travels through the
    // tunnel to the server itself, which must not get the proxy's password in a Basic line.
    StringBuffer authMethod(settings.proxyAuthMethod);
    settings.proxyAuthMethod.SetString("NTLM");
    const bool succeeded = client.QuickGetToOutput_OnExisting(url, call);
    settings.proxyAuthMethod.SetString(authMethod);
    return succeeded;
}

bool HttpConnPool::QuickGetText(const char* url, HttpControl& settings, StringBuffer& text,
                                HttpResult& result, LogBase& log, bool verbose,
                                ProgressMonitor* monitor) {
    text.Clear();
    MemoryOutput body;
    HttpCall call{settings, body, result, log, monitor, verbose};
    const bool succeeded = QuickReq(url, call);
    if (!succeeded || body.Size() == 0) {
        return succeeded;
    }
    ResponseBodyToUtf8(body.Buffer(), result.responseHeader, text, log);
    return true;
}
