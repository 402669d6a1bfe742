/*
 * Writes the ClientKeyExchange body. The minor version chooses between the bare SSL 3.0 form and
 * the TLS form with a length prefix.
 */
#include "net/tls/TlsClientKeyExchange.h"

#include "net/tls/TlsConstants.h"

TlsClientKeyExchange::TlsClientKeyExchange() : TlsHandshakeMessage(tls::kClientKeyExchange) {}

bool TlsClientKeyExchange::Marshal(uint8_t minorVersion, DataBuffer& out) const {
    const uint32_t size = encryptedPreMaster.GetSize();
    if (minorVersion == tls::kMinorSsl30) {
        return AppendHeader(size, out) && out.Append(encryptedPreMaster);
    }
    // A 256-byte encrypted block gives a header length of 258, then the bytes 01 00, then the
    // block.
    return AppendHeader(size + 2, out) && out.AppendByte(static_cast<unsigned char>(size >> 8)) &&
           out.AppendByte(static_cast<unsigned char>(size)) && out.Append(encryptedPreMaster);
}
