#pragma once
// How the HTTP client opens a connection, and whether one is up: the one place that knows the
// roads to a server. One attempt (RequestAttempt) and the retry loop's reconnect (httpConnect)
// both open connections here; each logs its own lines around the call.
//
//   SetConnectionTimeouts(connection, tls, settings);
//   if (OpenConnection(connection, {host, port, tls}, proxy, settings, monitor, log)) ...
//   if (ConnectionIsUp(connection, tls)) ...
//   StartRateMonitors(connection, tls);      // before a response is read
//   FinishRateMonitors(connection, tls, monitor);   // once it has been read
//
// The roads (tls from the URL's scheme, proxy from SelectHttpProxy):
//   plain, direct      connectSocket to the host: TCP, or through a SOCKS proxy
//   TLS, direct        connectSChannel to the host: the connection's secure channel connects
//                      (or goes through SOCKS) and runs its handshake
//   plain, proxy       connectSocket to the proxy; the request line then names the whole URL
//   TLS, proxy         a CONNECT tunnel through the proxy ending in the channel's handshake
//                      (EstablishChannel2 over the tunnel's socket): proxySslConnect
//                      (ProxyTunnel.h)
// With a SOCKS proxy (socksVersion 4 or 5) both connect steps go through it (Socks4Connect or
// Socks5Connect, the connect time-out bounding the exchange): plain on the connection's socket,
// TLS on a temporary socket that the secure channel then takes over (EstablishChannel2).
// On both tunnel roads (CONNECT and SOCKS) a server that refuses the TLS 1.0 hello gets one more
// tunnel carrying the modern hello (TunnelHelloFallback.h), as the channel itself reconnects on
// the direct road.
//
// connectSocket and connectSChannel copy bindIp to the socket and, with a connectLog in the
// settings, write the context "connectSocket" / "connectSChannel" there ("hostname", "port"
// and, with SOCKS, "socksVersion"). A failed name lookup logs "Domain name lookup failed.."
// (plain) or "Domain name lookup failed." (TLS).
//
// A plain connection is up when its socket is connected; a TLS connection when the socket
// under its secure channel is. Time-outs go to the socket (connect time-out in seconds, idle
// time-out readTimeout * 1000 ms) or, for TLS, through the channel's setters (both in seconds).

class HttpControl;
class LogBase;
class LoggedSocket2;
class ProgressMonitor;
struct HttpProxy;

struct ConnectTarget {
    const char* host;
    int port;
    bool tls;
};

bool OpenConnection(LoggedSocket2& connection, const ConnectTarget& target, const HttpProxy& proxy,
                    const HttpControl& settings, ProgressMonitor* monitor, LogBase& log);
bool ConnectionIsUp(LoggedSocket2& connection, bool tls);
void SetConnectionTimeouts(LoggedSocket2& connection, bool tls, const HttpControl& settings);
// Switches the transfer-rate monitors of the connection's socket on, from zero.
void StartRateMonitors(LoggedSocket2& connection, bool tls);
// Their final report: the application learns the whole count and the rate of the transfer.
void FinishRateMonitors(LoggedSocket2& connection, bool tls, ProgressMonitor* monitor);

// The direct connect steps (also used to reach a plain proxy).
bool connectSocket(LoggedSocket2& connection, const char* host, int port,
                   const HttpControl& settings, ProgressMonitor* monitor, LogBase& log);
bool connectSChannel(LoggedSocket2& connection, const char* host, int port,
                     const HttpControl& settings, ProgressMonitor* monitor, LogBase& log);
