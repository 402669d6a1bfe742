/*
 * Handles the channel operations for a build without a TLS client. The handshakes, sends and
 * receives each log one error through Unavailable and fail. Closing the channel succeeds, and
 * closing the socket closes a socket that is never connected.
 */
#include "net/UnavailableSecureChannel.h"

#include "core/DataBuffer.h"
#include "core/LogBase.h"

bool UnavailableSecureChannel::Unavailable(LogBase& log) {
    log.AddError("No secure channel is available for this connection.");
    return false;
}

bool UnavailableSecureChannel::EstablishChannel(bool& dnsFailed, SocketReadParams& /*params*/,
                                                LogBase& log) {
    // No lookup happens, so none can fail.
    dnsFailed = false;
    // Cleared so that no reason from an earlier connect is reported with this failure.
    connectFailReason_ = 0;
    return Unavailable(log);
}

bool UnavailableSecureChannel::EstablishChannel2(QuorvelSocket& /*connected*/,
                                                 SocketReadParams& /*params*/, LogBase& log) {
    return Unavailable(log);
}

bool UnavailableSecureChannel::SendBytes(const unsigned char* /*data*/, uint32_t /*count*/,
                                         uint32_t /*idleTimeoutMs*/, SocketReadParams& /*params*/,
                                         LogBase& log) {
    return Unavailable(log);
}

bool UnavailableSecureChannel::ReceiveBytes(DataBuffer& target, uint32_t /*idleTimeoutMs*/,
                                            SocketReadParams& params, bool& endOfData,
                                            LogBase& log) {
    target.Clear();
    endOfData = false;
    // Set so that callers several layers up see the connection as closed, with the target emptied.
    params.connectionClosed = true;  // no session was ever connected
    return Unavailable(log);
}

bool UnavailableSecureChannel::CloseChannel(bool /*closeSocket*/, uint32_t /*idleTimeoutMs*/,
                                            SocketReadParams& /*params*/, LogBase& /*log*/) {
    return true;  // no socket: nothing to say goodbye on
}

void UnavailableSecureChannel::CloseSocketAndReset(LogBase& log) {
    socket_.CloseSocket(log);
}
