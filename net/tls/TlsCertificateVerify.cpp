/*
 * Serializes the client's CertificateVerify as header, 16-bit big-endian signature length, then
 * signature; a 256-byte signature gives a 258-byte body.
 */
#include "net/tls/TlsCertificateVerify.h"

#include "net/tls/TlsConstants.h"

TlsCertificateVerify::TlsCertificateVerify() : TlsHandshakeMessage(tls::kCertificateVerify) {}

bool TlsCertificateVerify::Marshal(DataBuffer& out) const {
    const uint32_t size = signature.GetSize();
    return AppendHeader(size + 2, out) && out.AppendByte(static_cast<unsigned char>(size >> 8)) &&
           out.AppendByte(static_cast<unsigned char>(size)) && out.Append(signature);
}
