/*
 * Carries a secure channel's bytes over its own QuorvelSocket. Each method passes straight to the
 * socket, supplying the chunk size or the idle time-out.
 */
#include "net/tls/TlsEndpoint.h"

namespace {

constexpr uint32_t kSendChunkSize = 4096;

}  // namespace

bool TlsEndpoint::Send(const unsigned char* data, uint32_t count, SocketReadParams& params,
                       LogBase& log) {
    // Outgoing data is handed to the socket in pieces of at most 4096 bytes.
    return socket_.SendBytes2(data, count, kSendChunkSize, params, log);
}

bool TlsEndpoint::WaitReadable(SocketReadParams& params, LogBase& log) {
    return socket_.WaitReadable(socket_.IdleTimeoutMs(), params, log);
}

bool TlsEndpoint::ReadN(uint32_t count, DataBuffer& out, SocketReadParams& params, LogBase& log) {
    return socket_.ReadN(count, out, params, log);
}
