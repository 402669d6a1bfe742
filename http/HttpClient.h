#pragma once
// HttpClient: one pooled server connection of an HTTP object and the request layers that run on
// it. It remembers which host and port it talks to (the pool's key), owns the persistent
// connection object, and the scheme name of an NTLM or Negotiate exchange in progress.
//
// The request layers, from the quick GET down to the wire. Each takes the HttpCall of the
// request; a name in quotes is the log context the layer opens, so the diagnostic log nests as
// the calls do:
//
//   ClsHttp::HttpGet                          "HttpGet"; the body as UTF-8 text
//   `- HttpConnPool::QuickReq                 "QuickReq"; the connection for the server
//      `- QuickGetToOutput_OnExisting         "QuickGetToOutput_OnExisting"; then a second
//         |                                   gzip check
//         `- GetWithAuthentication            the authentication layer: what a 401 leads to
//            `- SimpleHttpRequest             the retry loop: "simpleHttpRequest_3" around
//               |                             each try; the repeats of a 503 (retriesOn503)
//               |- ReconnectAndRepeat         after a failed send: httpConnect ("httpConnect",
//               |  |                          through ConnectionOpener), then one more try:
//               |  `- SendAndReadResponse     "simpleHttpRequest_4" / "simpleHttpRequest_5"
//               `- SendAndReadResponse        one attempt (RequestAttempt.h): connect, send,
//                  |                          the response loop. True also for 4xx and 5xx.
//                  |- SendAndReadResponse     repeats of the same attempt on a new connection:
//                  |                          "simpleHttpRequest_1" (the pooled connection
//                  |                          was found dead), "simpleHttpRequest_2" (no
//                  |                          parsable status line)
//                  `- HttpRedirect            a 301/302 answer (at most 8 in a row)
//                     `- GetWithAuthentication   "RedirectGet" > "QuickGetToOutput_Redirect":
//                                             the new URL, one level deeper, back up here
//
// Two calls go back up: an attempt calls itself again for its repeats, and the redirect step,
// which an attempt calls from inside its response loop, re-enters the authentication layer
// for the new URL, so a chain of redirects is a recursion through the retry loop and the
// attempt, one level per hop. The redirect depth (AttemptFlags) bounds it: it grows with every
// hop and with every repeat after an unparsable answer; redirects stop at depth 8, such
// repeats at depth 5.
//
// The connection host is kept normalised: lower-cased, without an "http://" or "https://"
// prefix, without any "/", cut at ":" and trimmed. It stays empty until the first request.

#include "core/QuorvelObject.h"
#include "core/StringBuffer.h"
#include "http/HttpCall.h"
#include "http/HttpConnection.h"
#include "net/LoggedSocket2.h"

class HttpClient : public QuorvelObject {
public:
    HttpClient();
    ~HttpClient() override;  // closes the connection
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    const StringBuffer& ConnectionHost() const { return connectionHost_; }
    int ConnectionPort() const { return connectionPort_; }
    void SetConnectionHost(const char* host, int port);
    void ClearConnectionHost() { connectionHost_.Clear(); }

    LoggedSocket2& Connection() { return connection_; }
    // Whether the persistent connection is up: the plain socket, or the secure channel's.
    bool IsConnected(bool tls);
    // Closes the persistent connection (the secure channel first says goodbye, when there is one).
    void CloseConnection(const HttpCall& call);

    const StringBuffer& AuthSchemeName() const { return authSchemeName_; }
    void SetAuthSchemeName(const char* name) { authSchemeName_.SetString(name); }

    // --- the request layers (see above)
    bool QuickGetToOutput_OnExisting(const char* url, HttpCall& call);
    bool GetWithAuthentication(const char* url, const AttemptFlags& flags, HttpCall& call);
    bool SimpleHttpRequest(const char* url, const AttemptFlags& flags, const char* extraLines,
                           HttpCall& call);
    bool SendAndReadResponse(const char* url, const AttemptFlags& flags, const char* extraLines,
                             HttpCall& call);
    bool HttpRedirect(const char* currentUrl, int redirectDepth, HttpCall& call);
    bool httpConnect(const char* host, int port, bool useTls, HttpCall& call);

private:
    // The retry loop's answer to a failed send: reconnect, then one more attempt.
    bool ReconnectAndRepeat(const char* url, const AttemptFlags& flags, const char* extraLines,
                            HttpCall& call);

    StringBuffer connectionHost_;
    int connectionPort_ = 80;
    HttpConnection connection_;
    StringBuffer authSchemeName_;
};
