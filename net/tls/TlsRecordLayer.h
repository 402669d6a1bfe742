#pragma once
// TlsRecordLayer: the records of one connection. It frames outgoing data into records and
// protects them, reads and unprotects incoming records, and holds the protection of each
// direction with its sequence number. It knows nothing of handshake messages: TlsProtocol
// decides what a record means.
//
// Record on the wire: content type (1), major (1), minor (1), fragment length (2, big-endian;
// the top bit of an incoming length is ignored, so at most 32767), the protected fragment.
//
// API summary:
//   Reset()                         version 3.1, both directions and both pending sets null,
//                                   sequence numbers 0
//   SetVersion(major, minor)        the version written into outgoing records
//   SendRecord(t, type, data, n)    protects and sends one record; the write sequence number
//                                   counts it whether or not the send succeeds
//   SendFragmented(t, type, ...)    records of at most 16384 data bytes; stops at the first
//                                   failure
//   SendChangeCipherSpec, SendAlert (logged in "SendAlert")
//   HoldRecords(), SendHeld(t)      a flight of records sent in one write
//   ReadRecord(t, record)           reads and unprotects one record
//   SetPending(read, write)         the next protection of each direction (key derivation)
//   InstallWriteParams()/InstallReadParams()   pending becomes current, sequence number 0
//   DropCurrentParams()             both directions null again (after a fatal alert)
//
// Read failures log "Failed to read beginning of SSL/TLS record.", "Failed to read TLS record
// (2)" (with "tlsRec_msg" and "msgLen"), or the protection's texts; a send failure logs "Failed
// to send TLS message.". No alert is ever sent in answer to a failure.
//
// A first record whose first byte has its top bit set and whose third byte is 1, read while no
// keys are in force, is an SSL 2.0 ClientHello: it comes back as a handshake record with
// fromSsl2Hello set and the SSL 2.0 message (from its type byte on) as the fragment.

#include <cstdint>
#include <memory>

#include "core/DataBuffer.h"
#include "net/tls/TlsRecordProtection.h"

class LogBase;
class TlsTransport;
struct SocketReadParams;
struct TlsRawRecord;

class TlsRecordLayer {
public:
    TlsRecordLayer();
    ~TlsRecordLayer();
    TlsRecordLayer(const TlsRecordLayer&) = delete;
    TlsRecordLayer& operator=(const TlsRecordLayer&) = delete;

    void Reset();
    void SetVerbose(bool verbose) { verbose_ = verbose; }
    uint8_t Major() const { return versionMajor_; }
    uint8_t Minor() const { return versionMinor_; }
    void SetVersion(uint8_t major, uint8_t minor) {
        versionMajor_ = major;
        versionMinor_ = minor;
    }

    bool SendRecord(TlsTransport& transport, uint8_t type, const unsigned char* data,
                    uint32_t count, SocketReadParams& params, LogBase& log);
    bool SendFragmented(TlsTransport& transport, uint8_t type, const unsigned char* data,
                        uint32_t count, SocketReadParams& params, LogBase& log);
    bool SendChangeCipherSpec(TlsTransport& transport, SocketReadParams& params, LogBase& log);
    bool SendAlert(TlsTransport& transport, uint8_t level, uint8_t description,
                   SocketReadParams& params, LogBase& log);
    // From HoldRecords on, records are built (and counted) but kept; SendHeld sends them in one
    // write. A flight of several small records then leaves in one packet instead of waiting,
    // record after record, for the peer's acknowledgement.
    void HoldRecords();
    bool SendHeld(TlsTransport& transport, SocketReadParams& params, LogBase& log);

    bool ReadRecord(TlsTransport& transport, TlsRawRecord& record, SocketReadParams& params,
                    LogBase& log);

    void SetPending(std::unique_ptr<TlsRecordProtection> read,
                    std::unique_ptr<TlsRecordProtection> write);
    void InstallWriteParams();
    void InstallReadParams();
    void DropCurrentParams();
    bool ReadIsProtected() const { return !readParams_->IsNull(); }

private:
    bool ReadSsl2Hello(TlsTransport& transport, const unsigned char header[5], TlsRawRecord& record,
                       SocketReadParams& params, LogBase& log);
    void LogRecord(const TlsRawRecord& record, LogBase& log) const;

    uint8_t versionMajor_ = 3;
    uint8_t versionMinor_ = 1;
    std::unique_ptr<TlsRecordProtection> readParams_;
    std::unique_ptr<TlsRecordProtection> writeParams_;
    std::unique_ptr<TlsRecordProtection> pendingReadParams_;
    std::unique_ptr<TlsRecordProtection> pendingWriteParams_;
    uint64_t writeSeq_ = 0;
    uint64_t readSeq_ = 0;
    bool verbose_ = false;
    DataBuffer outgoing_;  // the record being sent
    bool holding_ = false;
    DataBuffer held_;    // records built while holding
    DataBuffer header_;  // the header being read
};
