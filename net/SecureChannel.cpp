/*
 * Settings and state queries that live on the socket are passed on to Socket(), so the time-outs,
 * bind address and rate monitors belong to the socket beneath the channel.
 */
#include "net/SecureChannel.h"

#include "net/QuorvelSocket.h"

SecureChannel::~SecureChannel() = default;

void SecureChannel::SetConnectTimeoutSeconds(uint32_t seconds) {
    Socket().SetConnectTimeoutSeconds(seconds);
}

void SecureChannel::SetIdleTimeoutSeconds(uint32_t seconds) {
    // The product is taken in 64 bits and clamped: 5,000,000 s gives 5e9 ms, which is stored as
    // UINT32_MAX.
    const uint64_t ms = static_cast<uint64_t>(seconds) * 1000u;
    Socket().SetIdleTimeoutMs(ms > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ms));
}

void SecureChannel::SetBindAddress(const char* address) {
    StringBuffer ip(address ? address : "");
    ip.ReplaceFirst("http://", "");
    ip.RemoveChar('/');
    Socket().SetBindAddress(ip.GetString(), 0);
}

void SecureChannel::SetPerfMonitoring(bool on) {
    Socket().SetPerfMonitoring(on);
}

void SecureChannel::ResetPerfMonitors() {
    Socket().ResetPerfMonitors();
}

bool SecureChannel::IsConnected() {
    return Socket().IsConnected();
}

bool SecureChannel::PeerHasClosed() {
    return Socket().PeerHasClosed();
}
