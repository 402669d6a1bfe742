#pragma once
// TlsRecordProtection: how the records of one direction are protected under one set of keys.
// The record layer holds one for reading and one for writing (and a pending one of each, which
// the handshake fills and installs at its change-cipher-spec points); it knows nothing of how
// the protection works. SSL 3.0 and TLS 1.0 MAC, then pad, then encrypt (TlsSecurityParams); a
// later protocol version with AEAD ciphers or explicit IVs adds its own implementation.

#include <cstdint>

class DataBuffer;
class LogBase;
struct TlsRawRecord;

class TlsRecordProtection {
public:
    virtual ~TlsRecordProtection() = default;

    // Appends the protected fragment for `data` to `out` (which already holds the record's
    // 5-byte header, whose length field the caller fills in afterwards). `sequence` is the
    // direction's record number, `type`, `major` and `minor` those written in the header.
    virtual bool Protect(uint64_t sequence, uint8_t type, uint8_t major, uint8_t minor,
                         const unsigned char* data, uint32_t count, DataBuffer& out,
                         LogBase& log) = 0;
    // Replaces the record's fragment by its plain data, checking its integrity; false (logged)
    // when the record cannot be decrypted or fails its check.
    virtual bool Unprotect(uint64_t sequence, TlsRawRecord& record, LogBase& log, bool verbose) = 0;
    // Whether records pass unchanged (no keys yet).
    virtual bool IsNull() const = 0;
};
