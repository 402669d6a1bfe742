#pragma once
// TlsFinished (type 20): the verify data that proves both sides saw the same handshake under
// the same keys: 12 bytes in TLS 1.0, 36 in SSL 3.0. Unmarshal refuses more than 36 bytes
// ("Finished message is too long") and logs "FinishedMsgLen".

#include <cstdint>

#include "net/tls/TlsConstants.h"
#include "net/tls/TlsHandshakeMessage.h"

class DataBuffer;
class LogBase;

class TlsFinished : public TlsHandshakeMessage {
public:
    TlsFinished();
    ~TlsFinished() override;

    bool Marshal(DataBuffer& out) const;
    bool Unmarshal(const unsigned char* body, uint32_t length, LogBase& log);

    unsigned char verifyData[tls::kMaxFinishedSize] = {};
    uint32_t verifyDataLength = 0;
};
