#pragma once
// Connecting through a SOCKS proxy: Socks4Connect and Socks5Connect connect `socket` to the
// proxy named by the settings (socksHostname, socksPort, socksUsername, socksPassword) and ask
// it to connect onward to targetHost:targetPort. On success the socket is connected to the
// target through the proxy and is used as if connected to it directly (a TLS channel can take it
// over with EstablishChannel2).
//
//   bool dnsFailed = false;
//   int failReason = 0;
//   if (Socks5Connect(socket, "feeds.example", 443, "", heartbeatMs, 10000, log, dnsFailed,
//                     monitor, failReason, settings)) ...
//
// SOCKS 4 always resolves the target here (the protocol carries an IPv4 address); SOCKS 5 sends
// a host name unresolved, for the proxy to look up, and a dotted address as an address. The
// connect time-out also bounds every wait of the exchange with the proxy. Every failure after
// the proxy connection closes the socket; a failed name lookup (of the proxy or of a SOCKS 4
// target) sets dnsFailed, and connectFailReason is the socket's reason (ConnectFailCode.h) when
// the proxy could not be reached. The log never holds the password.

#include <cstdint>

class ClsSocksClient;
class LogBase;
class ProgressMonitor;
class QuorvelSocket;

bool Socks4Connect(QuorvelSocket& socket, const char* targetHost, int targetPort,
                   const char* bindAddress, uint32_t heartbeatMs, uint32_t connectTimeoutMs,
                   LogBase& log, bool& dnsFailed, ProgressMonitor* monitor, int& connectFailReason,
                   const ClsSocksClient& settings);
bool Socks5Connect(QuorvelSocket& socket, const char* targetHost, int targetPort,
                   const char* bindAddress, uint32_t heartbeatMs, uint32_t connectTimeoutMs,
                   LogBase& log, bool& dnsFailed, ProgressMonitor* monitor, int& connectFailReason,
                   const ClsSocksClient& settings);
