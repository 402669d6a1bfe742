#pragma once
// TlsApplicationChannel: what a secure channel needs of a TLS client once its handshake is
// done, whatever the version: application data in both directions and the close-notify. The
// TLS 1.0 client (TlsProtocol), the modern ones (TlsModernSession: Tls12Connection and
// Tls13Connection) and TlsModernClient implement it, so the channel carries data without
// knowing which one made the session.

#include <cstdint>

class DataBuffer;
class LogBase;
struct SocketReadParams;

class TlsApplicationChannel {
public:
    virtual ~TlsApplicationChannel() = default;

    virtual bool SendApplicationData(const unsigned char* data, uint32_t count,
                                     SocketReadParams& params, LogBase& log) = 0;
    // Appends what one record brings; false at the end (CloseNotifyReceived()) or on a failure.
    virtual bool ReadApplicationData(DataBuffer& target, SocketReadParams& params,
                                     LogBase& log) = 0;
    virtual bool SendCloseNotify(SocketReadParams& params, LogBase& log) = 0;
    virtual bool CloseNotifyReceived() const = 0;
    // Drops the session and every secret; nothing can be sent until the next handshake.
    virtual void Reset() = 0;
};
