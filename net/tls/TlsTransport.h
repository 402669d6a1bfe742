#pragma once
// TlsTransport: the byte stream under the record layer. TlsEndpoint carries it over a
// QuorvelSocket; tests and the fuzzing harness put a memory transport in its place.
//
// Contracts:
// - Send sends every byte or fails (the flags of `params` tell why).
// - WaitReadable waits up to IdleTimeoutMs() for input, firing the heartbeat of `params`; on
//   failure exactly one of params.timedOut, params.aborted, params.fatalError or
//   params.connectionClosed says why (or none, for another failure).
// - ReadN appends exactly `count` bytes to `out` or fails, appending nothing.

#include <cstdint>

class DataBuffer;
class LogBase;
struct SocketReadParams;

class TlsTransport {
public:
    virtual ~TlsTransport() = default;

    virtual bool Send(const unsigned char* data, uint32_t count, SocketReadParams& params,
                      LogBase& log) = 0;
    virtual bool WaitReadable(SocketReadParams& params, LogBase& log) = 0;
    virtual bool ReadN(uint32_t count, DataBuffer& out, SocketReadParams& params, LogBase& log) = 0;
    virtual bool IsConnected() = 0;
    virtual void Close(LogBase& log) = 0;
    virtual uint32_t IdleTimeoutMs() = 0;
};
