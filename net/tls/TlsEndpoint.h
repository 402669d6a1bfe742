#pragma once
// TlsEndpoint: the transport of a secure channel over its own QuorvelSocket. Records go out in
// chunks of 4096 bytes; reads wait with the socket's idle time-out and read exact counts.

#include "net/QuorvelSocket.h"
#include "net/tls/TlsTransport.h"

class TlsEndpoint : public TlsTransport {
public:
    QuorvelSocket& Socket() { return socket_; }

    bool Send(const unsigned char* data, uint32_t count, SocketReadParams& params,
              LogBase& log) override;
    bool WaitReadable(SocketReadParams& params, LogBase& log) override;
    bool ReadN(uint32_t count, DataBuffer& out, SocketReadParams& params, LogBase& log) override;
    bool IsConnected() override { return socket_.IsConnected(); }
    void Close(LogBase& log) override { socket_.CloseSocket(log); }
    uint32_t IdleTimeoutMs() override { return socket_.IdleTimeoutMs(); }

private:
    QuorvelSocket socket_;
};
