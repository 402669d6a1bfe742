#pragma once
// TlsHandshakeMessage: the base of the handshake messages. Each message is a type of its own
// (TlsClientHello, TlsServerHello, TlsCertificates, ...) that turns its fields into the bytes
// of the wire (Marshal: the 4-byte header, type and 24-bit body length, then the body) or reads
// them back from a received body (Unmarshal, which logs why a body is refused). Nothing else
// lives in a message: the handshake decides what to do with it.

#include <cstdint>

#include "core/QuorvelObject.h"

class DataBuffer;

class TlsHandshakeMessage : public QuorvelObject {
public:
    explicit TlsHandshakeMessage(uint8_t type) : type_(type) {}
    uint8_t Type() const { return type_; }

protected:
    // Appends the header of a message of this type whose body is `bodyLength` bytes.
    bool AppendHeader(uint32_t bodyLength, DataBuffer& out) const;

private:
    uint8_t type_;
};

// The messages that carry nothing this client reads: HelloRequest and ServerHelloDone.
class TlsEmptyMessage : public TlsHandshakeMessage {
public:
    using TlsHandshakeMessage::TlsHandshakeMessage;
};
