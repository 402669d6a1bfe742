#pragma once
// TlsRawRecord: one received record after its protection was removed: content type, version
// and the plain fragment. `fromSsl2Hello` marks a fragment rebuilt from an SSL 2.0 ClientHello
// (a client's first record in the old format, which only a server meets).

#include <cstdint>

#include "core/DataBuffer.h"

struct TlsRawRecord {
    uint8_t contentType = 0;
    uint8_t major = 0;
    uint8_t minor = 0;
    DataBuffer fragment;
    bool fromSsl2Hello = false;
};
