/*
 * Parses an ECDHE ServerKeyExchange in two stages. The first stage reads the curve parameters, and
 * their size is noted. The second stage reads the signature and requires the body to end there.
 * Only after both succeed are the members replaced, and signedParameters holds the exact parameter
 * bytes as sent.
 */
#include "net/tls/TlsEcdheServerKeyExchange.h"

#include "core/LogBase.h"
#include "net/tls/TlsByteReader.h"
#include "net/tls/TlsConstants.h"

namespace {

// The curve-type value for a named curve, the only one accepted.
constexpr uint8_t kNamedCurve = 3;

}  // namespace

TlsEcdheServerKeyExchange::TlsEcdheServerKeyExchange()
    : TlsHandshakeMessage(tls::kServerKeyExchange) {}

bool TlsEcdheServerKeyExchange::Unmarshal(const unsigned char* body, uint32_t length,
                                          LogBase& log) {
    TlsByteReader in(body, length);
    uint8_t curveType = 0;
    uint32_t curve = 0;
    uint8_t pointLength = 0;
    const unsigned char* point = nullptr;
    uint32_t scheme = 0;
    uint32_t signatureLength = 0;
    const unsigned char* signatureBytes = nullptr;
    // An empty point is refused, as is any curve type other than a named curve.
    if (!in.ReadU8(curveType) || curveType != kNamedCurve || !in.ReadU16(curve) ||
        !in.ReadU8(pointLength) || pointLength == 0 || !in.ReadBytes(pointLength, point)) {
        log.AddError("Invalid ServerKeyExchange message.");
        return false;
    }
    // The bytes consumed so far are the parameters. With a 65-byte point this is 1+1+... no:
    // 1+2+1+65 = 69.
    const uint32_t parametersLength = length - in.Left();
    // Trailing bytes after the signature make the message invalid.
    if (!in.ReadU16(scheme) || !in.ReadU16(signatureLength) || signatureLength == 0 ||
        !in.ReadBytes(signatureLength, signatureBytes) || !in.Empty()) {
        log.AddError("Invalid ServerKeyExchange message.");
        return false;
    }
    group = static_cast<uint16_t>(curve);
    signatureScheme = static_cast<uint16_t>(scheme);
    // The members are cleared only here, so a failed parse leaves the previous values in place.
    publicKey.Clear();
    signature.Clear();
    signedParameters.Clear();
    return publicKey.Append(point, pointLength) &&
           signature.Append(signatureBytes, signatureLength) &&
           signedParameters.Append(body, parametersLength);
}
