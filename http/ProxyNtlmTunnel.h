#pragma once
// The CONNECT tunnel that a proxy demanding NTLM opens: proxyConnectNtlm reconnects the
// connection's plain socket to the proxy and runs the NTLM exchange in two CONNECT requests for
// targetHost:targetPort, the type 1 message first and the type 3 message (the answer to the
// proxy's challenge) second, on the same connection:
//
//   CONNECT feeds.example:443 HTTP/1.1
//   User-Agent: Quorvel/2.0
//   Connection: Keep-Alive
//   Proxy-Connection: Keep-Alive
//   Host: feeds.example
//   Proxy-Authorization: NTLM <type 1 or type 3, Base64>
//   (empty line)
//
// The challenge is read from the "Proxy-Authenticate: NTLM " line of the proxy's answer to the
// first request; that answer's body (a chunked one or a Content-Length one) is read and thrown
// away first, so that it is not taken for the next answer. True once the answer to the second
// request has been read: `response` is its header, and the caller judges its status (" 200 "
// means the tunnel is open). The connection's secure channel is not touched.
//
// Texts: "Failed to connect to proxy server (2)", "Failed to send CONNECT request.", "Failed to
// read CONNECT response.", "Error response from CONNECT request. (2)" (no challenge; the answer
// as "ConnectResponse"), "Failed to generate NTLM Type 3 message.". The password is kept only
// as its hash and never logged. On failure the caller closes the connection.

class DataBuffer;
class HttpControl;
class LogBase;
class LoggedSocket2;
class ProgressMonitor;
class XString;

struct NtlmProxyLogin {
    const char* domain;  // UTF-8; "" for none
    const XString& login;
    const XString& password;
};

bool proxyConnectNtlm(const char* proxyHost, int proxyPort, const char* targetHost, int targetPort,
                      const NtlmProxyLogin& credentials, LoggedSocket2& connection,
                      const HttpControl& settings, ProgressMonitor* monitor, LogBase& log,
                      DataBuffer& response);
