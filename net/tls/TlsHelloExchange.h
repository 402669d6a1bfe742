#pragma once
// TlsHelloExchange: the opening of a modern handshake as TlsModernClient ran it, handed to the
// client of the version the server chose (Tls13Connection or Tls12Connection), which goes on
// from there: the hello as sent (its fields, for a second hello after a HelloRetryRequest, and
// its bytes for the transcript), the server's first answer (read and as received), and the
// handshake bytes that came after it in the same record.

#include "core/DataBuffer.h"
#include "net/tls/TlsModernClientHello.h"
#include "net/tls/TlsModernServerHello.h"

struct TlsHelloExchange {
    TlsModernClientHello clientHello;
    DataBuffer clientHelloMessage;
    TlsModernServerHello serverHello;
    DataBuffer serverHelloMessage;
    DataBuffer following;
};
