#pragma once
// Building the text of one GET request: the whole header block, the empty line that ends it
// included, ready to send unchanged. Three flavours:
//   BuildGetRequest         header values from the settings (User-Agent, Accept, Connection, ...)
//   BuildFireFoxGetRequest  the fixed lines of a desktop Firefox 3.5
//   BuildIeGetRequest       the fixed lines of a desktop Internet Explorer 7
// BuildChosenGetRequest picks one as the settings say (ieStyleRequest, then
// firefoxStyleRequest, else the default), after making sure that nothing in the URL, host, path
// or query could end a line of the request: one with control characters (HasControlCharacters,
// RequestUrl.h) is refused, whatever it came from ("The request target or host holds control
// characters; no request is sent."), and nothing is built.
//
//   GetRequestInputs in;
//   in.url = url; in.host = host; in.port = port; in.path = path; in.query = query;
//   BuildChosenGetRequest(in, settings, result, request, log, monitor);
//
// Every flavour records the method in result.requestVerb, the header text without its final
// empty line in result.requestHeaderText, and the request-target in settings.lastRequestTarget.
// With a CookieDir (and sendCookies on), the Cookie line carries the cookies of the host's jar
// that apply to the path (HttpCookieStore.h, CookieJar.h).
// Building cannot fail; absent or empty settings only leave their lines out.
//
// Without the server credentials (withServerCredentials false: a redirect led to another
// origin, HttpCall.h), no Basic Authorization line, no token Authorization line, no extra
// lines and no "Authorization" field of extraHeaders is written; the proxy's credentials still
// go to the proxy.

#include <cstdint>
#include <optional>

class HttpControl;
class HttpResult;
class LogBase;
class ProgressMonitor;
class StringBuffer;

// Where the Basic credential lines of a request come from. Without one, no Basic
// Authorization or Proxy-Authorization line is sent.
class RequestCredentialSource {
public:
    virtual ~RequestCredentialSource();
    // Each appends its complete line (ending in CR LF) when the settings call for it.
    virtual void AppendBasicAuthorizationLine(const HttpControl& settings, StringBuffer& request,
                                              LogBase& log, ProgressMonitor* monitor) = 0;
    virtual void AppendBasicProxyAuthorizationLine(const HttpControl& settings,
                                                   StringBuffer& request, LogBase& log,
                                                   ProgressMonitor* monitor) = 0;
};

struct GetRequestInputs {
    const char* url = "";   // the request URL (blanks already "%20"); sent whole through a proxy
    const char* host = "";  // the parsed host
    int port = 80;
    const char* path = "/";  // an empty path is sent as "/"
    const char* query = "";
    // Complete header lines, each ending in CR LF (a Digest Authorization line on a retry).
    const char* extraLines = nullptr;
    // The scheme of the connection's NTLM or Negotiate exchange, for the authToken line.
    const char* authSchemeName = "";
    // Default flavour only: revalidate a cached copy by its entity tag, else by its date
    // (seconds since 1970, UTC).
    bool revalidate = false;
    const char* cachedETag = "";
    std::optional<int64_t> cachedDate;
    // The request goes over https: cookies marked secure may go with it.
    bool secureConnection = false;
    RequestCredentialSource* credentials = nullptr;
    bool withServerCredentials = true;
};

void BuildGetRequest(const GetRequestInputs& in, HttpControl& settings, HttpResult& result,
                     StringBuffer& request, LogBase& log, ProgressMonitor* monitor);
void BuildFireFoxGetRequest(const GetRequestInputs& in, HttpControl& settings, HttpResult& result,
                            StringBuffer& request, LogBase& log, ProgressMonitor* monitor);
void BuildIeGetRequest(const GetRequestInputs& in, HttpControl& settings, HttpResult& result,
                       StringBuffer& request, LogBase& log, ProgressMonitor* monitor);
bool BuildChosenGetRequest(const GetRequestInputs& in, HttpControl& settings, HttpResult& result,
                           StringBuffer& request, LogBase& log, ProgressMonitor* monitor);
