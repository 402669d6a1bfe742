/*
 * Answers one refused TLS 1.0 hello by opening the tunnel again under ModernOnly, and returns
 * false at once when nothing was refused.
 */
#include "http/TunnelHelloFallback.h"

#include "core/LogBase.h"
#include "net/SecureChannel.h"

bool RetryTunnelWithModernHello(SecureChannel& channel, const std::function<bool()>& openTunnel,
                                LogBase& log) {
    const char* reason = channel.RefusedHelloReason();
    if (!reason) {
        return false;
    }
    LogContext context(log, "TlsFallback");
    log.AddInfo(
        "The server refused the TLS 1.0 hello; opening the tunnel again with the modern "
        "hello.");
    log.AddData("reason", reason);
    const TlsHelloPolicy policy = channel.HelloPolicy();
    // The saved policy is restored after openTunnel whether or not it succeeds, so the forced
    // policy lasts for this one attempt only.
    channel.SetHelloPolicy(TlsHelloPolicy::ModernOnly);
    const bool established = openTunnel();
    channel.SetHelloPolicy(policy);
    return established;
}
