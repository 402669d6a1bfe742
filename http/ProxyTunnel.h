#pragma once
// The CONNECT tunnel through an HTTP proxy that an https request needs: proxySslConnect connects
// the connection's plain socket to the proxy, asks it with CONNECT to open a tunnel to
// targetHost:targetPort (with the Basic Proxy-Authorization line when the settings give proxy
// credentials), and, when the proxy's status line holds " 200 " (HTTP/1.0 or HTTP/1.1, any reason
// phrase), hands the socket to the connection's secure channel, which runs its handshake with the
// target through the tunnel (EstablishChannel2). The channel's host and port are then the
// target's. When the target refuses the channel's TLS 1.0 hello, the whole tunnel is opened once
// more (CONNECT, and NTLM where it was needed) for the modern hello (TunnelHelloFallback.h).
//
//   if (proxySslConnect("proxy.lan", 3128, "feeds.example", 443, connection, settings, monitor,
//                       log)) ...
//
// A 407 that names NTLM is answered by the NTLM exchange of proxyConnectNtlm
// (ProxyNtlmTunnel.h) with proxyLogin and proxyPassword; its last answer then decides instead
// ("Proxy NTLM authentication failed." when the exchange itself fails). Any other answer fails
// with "Error response from CONNECT request." and the answer's header as "ConnectResponse". On
// failure the caller closes the connection.

class HttpControl;
class LogBase;
class LoggedSocket2;
class ProgressMonitor;

bool proxySslConnect(const char* proxyHost, int proxyPort, const char* targetHost, int targetPort,
                     LoggedSocket2& connection, const HttpControl& settings,
                     ProgressMonitor* monitor, LogBase& log);
