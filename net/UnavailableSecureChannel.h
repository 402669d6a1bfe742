#pragma once
// UnavailableSecureChannel: the secure channel of a build without a TLS client. It keeps the
// settings like any channel, but no handshake can succeed: connecting fails with "No secure
// channel is available for this connection.", and so do sends and receives, since no session
// can exist. Closing succeeds (there is nothing to close).

#include "net/QuorvelSocket.h"
#include "net/SecureChannel.h"

class UnavailableSecureChannel : public SecureChannel {
public:
    QuorvelSocket& Socket() override { return socket_; }

    bool EstablishChannel(bool& dnsFailed, SocketReadParams& params, LogBase& log) override;
    bool EstablishChannel2(QuorvelSocket& connected, SocketReadParams& params,
                           LogBase& log) override;
    bool SendBytes(const unsigned char* data, uint32_t count, uint32_t idleTimeoutMs,
                   SocketReadParams& params, LogBase& log) override;
    bool ReceiveBytes(DataBuffer& target, uint32_t idleTimeoutMs, SocketReadParams& params,
                      bool& endOfData, LogBase& log) override;
    bool CloseChannel(bool closeSocket, uint32_t idleTimeoutMs, SocketReadParams& params,
                      LogBase& log) override;
    void CloseSocketAndReset(LogBase& log) override;

private:
    // Logs the reason and fails.
    static bool Unavailable(LogBase& log);

    QuorvelSocket socket_;  // never connected
};
