#pragma once
// The fallback to the modern hello for TLS over a proxy. A secure channel that opens its own
// connection falls back by itself when a server refuses the TLS 1.0 hello; over a tunnel opened
// here (CONNECT or SOCKS) it cannot, so the HTTP layer opens the tunnel once more and hands it
// to the channel with the modern hello only. The channel remembers a server that took it, as on
// the direct road, so later tunnels to it send the modern hello first.
//
//   if (openTunnel()) return true;
//   return RetryTunnelWithModernHello(channel, openTunnel, log);
//
// The retry happens only when the channel's last handshake ended in such a refusal
// (RefusedHelloReason); it is logged in the context "TlsFallback" with the reason. The channel's
// hello policy is put back afterwards.

#include <functional>

class LogBase;
class SecureChannel;

// `openTunnel` opens a tunnel and runs the channel's handshake over it (EstablishChannel2),
// leaving the channel's hello policy as it finds it. Returns whether the retry established the
// channel; false at once when there was no refusal to answer.
bool RetryTunnelWithModernHello(SecureChannel& channel, const std::function<bool()>& openTunnel,
                                LogBase& log);
