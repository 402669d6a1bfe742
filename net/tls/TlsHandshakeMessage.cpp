/*
 * Writes the 4-byte handshake header that every message's Marshal puts before its body: the type,
 * then the body length in three big-endian bytes. A ClientHello with a 47-byte body gives 01 00 00
 * 2F. Only the low 24 bits of the length are written.
 */
#include "net/tls/TlsHandshakeMessage.h"

#include "core/DataBuffer.h"

bool TlsHandshakeMessage::AppendHeader(uint32_t bodyLength, DataBuffer& out) const {
    const unsigned char header[4] = {type_, static_cast<unsigned char>(bodyLength >> 16),
                                     static_cast<unsigned char>(bodyLength >> 8),
                                     static_cast<unsigned char>(bodyLength)};
    return out.Append(header, sizeof header);
}
