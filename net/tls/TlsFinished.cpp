/*
 * Writes and reads the Finished verify data, held in a fixed 36-byte array, and wipes that array
 * when the object is destroyed.
 */
#include "net/tls/TlsFinished.h"

#include <cstring>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "core/SecureWipe.h"

TlsFinished::TlsFinished() : TlsHandshakeMessage(tls::kFinished) {}

TlsFinished::~TlsFinished() {
    // Clears the verify data so it does not stay in freed memory.
    SecureWipeObject(verifyData);
}

bool TlsFinished::Marshal(DataBuffer& out) const {
    return AppendHeader(verifyDataLength, out) && out.Append(verifyData, verifyDataLength);
}

bool TlsFinished::Unmarshal(const unsigned char* body, uint32_t length, LogBase& log) {
    // This bound keeps the copy below within the 36-byte array. Any length from 0 to 36 is
    // accepted.
    if (length > tls::kMaxFinishedSize) {
        log.AddError("Finished message is too long");
        return false;
    }
    log.AddDataInt("FinishedMsgLen", static_cast<int32_t>(length));
    std::memcpy(verifyData, body, length);
    verifyDataLength = length;
    return true;
}
