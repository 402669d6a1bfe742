/*
 * Frames, protects, reads and unprotects the records of one connection. Sending builds a header
 * whose length bytes are zero, lets the write protection append the protected fragment, then
 * patches the real length in; while holding, records collect in held_ until SendHeld writes them
 * in one go. Reading takes the five header bytes, sends an SSL 2.0 hello down its own path,
 * otherwise reads the fragment and unprotects it with the read sequence number. Each direction has
 * a current and a pending protection: SetPending fills the pending ones, and each Install call
 * makes one current and restarts its sequence number at 0.
 */
#include "net/tls/TlsRecordLayer.h"

#include "core/LogBase.h"
#include "net/SocketReadParams.h"
#include "net/tls/TlsAlert.h"
#include "net/tls/TlsConstants.h"
#include "net/tls/TlsRawRecord.h"
#include "net/tls/TlsSecurityParams.h"
#include "net/tls/TlsTransport.h"

namespace {

// A default TlsSecurityParams is the null protection, in force wherever a direction has no keys.
std::unique_ptr<TlsRecordProtection> NullProtection() {
    return std::make_unique<TlsSecurityParams>();
}

// Null for unknown types, so LogRecord logs the number instead.
const char* ContentTypeName(int type) {
    switch (type) {
        case tls::kChangeCipherSpec:
            return "ChangeCipherSpec";
        case tls::kAlert:
            return "Alert";
        case tls::kHandshake:
            return "Handshake";
        case tls::kApplicationData:
            return "Application";
        default:
            return nullptr;
    }
}

}  // namespace

TlsRecordLayer::TlsRecordLayer() {
    Reset();
}

TlsRecordLayer::~TlsRecordLayer() = default;

// outgoing_ is cleared securely, so the last built record is wiped rather than only forgotten.
void TlsRecordLayer::Reset() {
    versionMajor_ = tls::kMajorVersion;
    versionMinor_ = tls::kMinorTls10;
    readParams_ = NullProtection();
    writeParams_ = NullProtection();
    pendingReadParams_ = NullProtection();
    pendingWriteParams_ = NullProtection();
    writeSeq_ = 0;
    readSeq_ = 0;
    outgoing_.SecureClear();
    holding_ = false;
    held_.Clear();
    header_.Clear();
}

// Anything held from an earlier flight is dropped.
void TlsRecordLayer::HoldRecords() {
    holding_ = true;
    held_.Clear();
}

// An empty hold counts as sent without a write; holding ends and held_ is emptied whether the
// write succeeds or not.
bool TlsRecordLayer::SendHeld(TlsTransport& transport, SocketReadParams& params, LogBase& log) {
    holding_ = false;
    const bool sent =
        held_.GetSize() == 0 || transport.Send(held_.GetData(), held_.GetSize(), params, log);
    held_.Clear();
    if (!sent) {
        log.AddError("Failed to send TLS message.");
    }
    return sent;
}

bool TlsRecordLayer::SendRecord(TlsTransport& transport, uint8_t type, const unsigned char* data,
                                uint32_t count, SocketReadParams& params, LogBase& log) {
    outgoing_.Clear();
    // Length bytes start at zero; Protect appends the fragment after the header, and the real
    // length is written over them once the size is known.
    const unsigned char header[tls::kRecordHeaderSize] = {type, versionMajor_, versionMinor_, 0, 0};
    bool built = outgoing_.Append(header, sizeof header) &&
                 writeParams_->Protect(writeSeq_, type, versionMajor_, versionMinor_, data, count,
                                       outgoing_, log);
    // The sequence number advances even when building or sending fails, so it counts every record
    // attempted.
    ++writeSeq_;
    const uint32_t fragmentLength = outgoing_.GetSize() - tls::kRecordHeaderSize;
    // The length field has two bytes. Example: a 16404-byte protected fragment is written as 0x40
    // 0x14.
    if (built && fragmentLength > 0xFFFF) {
        built = false;
    }
    if (built) {
        unsigned char* bytes = outgoing_.GetMutableData();
        bytes[3] = static_cast<unsigned char>(fragmentLength >> 8);
        bytes[4] = static_cast<unsigned char>(fragmentLength);
    }
    // While holding, a built record is kept in held_ and true is returned without touching the
    // transport.
    if (built && holding_) {
        built = held_.Append(outgoing_);
        if (built) {
            return true;
        }
    }
    if (!built || !transport.Send(outgoing_.GetData(), outgoing_.GetSize(), params, log)) {
        log.AddError("Failed to send TLS message.");
        return false;
    }
    return true;
}

bool TlsRecordLayer::SendFragmented(TlsTransport& transport, uint8_t type,
                                    const unsigned char* data, uint32_t count,
                                    SocketReadParams& params, LogBase& log) {
    // Example: 40000 bytes with a 16384-byte limit go out as 16384, 16384 and 7232; a count of 0
    // sends no record.
    for (uint32_t sent = 0; sent < count;) {
        const uint32_t size =
            count - sent < tls::kMaxOutgoingFragment ? count - sent : tls::kMaxOutgoingFragment;
        if (!SendRecord(transport, type, data + sent, size, params, log)) {
            return false;
        }
        sent += size;
    }
    return true;
}

bool TlsRecordLayer::SendChangeCipherSpec(TlsTransport& transport, SocketReadParams& params,
                                          LogBase& log) {
    // The change-cipher-spec body is the single byte 1.
    const unsigned char one = 1;
    return SendRecord(transport, tls::kChangeCipherSpec, &one, 1, params, log);
}

bool TlsRecordLayer::SendAlert(TlsTransport& transport, uint8_t level, uint8_t description,
                               SocketReadParams& params, LogBase& log) {
    {
        // The alert is logged in its own context before the record is built.
        LogContext context(log, "SendAlert");
        LogTlsAlert(level, description, log);
    }
    const unsigned char alert[2] = {level, description};
    return SendRecord(transport, tls::kAlert, alert, sizeof alert, params, log);
}

bool TlsRecordLayer::ReadRecord(TlsTransport& transport, TlsRawRecord& record,
                                SocketReadParams& params, LogBase& log) {
    // The caller reuses one record object, so its fragment and SSL 2.0 flag are reset first.
    record.fragment.Clear();
    record.fromSsl2Hello = false;
    header_.Clear();
    if (!transport.ReadN(tls::kRecordHeaderSize, header_, params, log)) {
        log.AddError("Failed to read beginning of SSL/TLS record.");
        return false;
    }
    const unsigned char* header = header_.GetData();
    // Only tried while reading is unprotected: once keys are in force, every header is read as an
    // SSL 3.0/TLS header.
    if ((header[0] & 0x80) != 0 && header[2] == 1 && !ReadIsProtected()) {
        return ReadSsl2Hello(transport, header, record, params, log);
    }
    record.contentType = header[0];
    record.major = header[1];
    record.minor = header[2];
    // The top bit is masked, so the length is at most 32767. Example: 0x40 0x14 gives 16404.
    const uint32_t length = (static_cast<uint32_t>(header[3] & 0x7F) << 8) | header[4];
    if (verbose_) {
        log.AddInfo("Received SSL 3.0 or TLS record...");
        log.AddDataInt("m_contentType", record.contentType);
        log.AddDataInt("m_majorVersion", record.major);
        log.AddDataInt("m_minorVersion", record.minor);
        log.AddDataInt("msgLen", static_cast<int32_t>(length));
    }
    // A zero-length record reads no body but still goes through Unprotect.
    if (length != 0 && !transport.ReadN(length, record.fragment, params, log)) {
        log.AddError("Failed to read TLS record (2)");
        log.AddDataInt("tlsRec_msg", record.contentType);
        log.AddDataInt("msgLen", static_cast<int32_t>(length));
        return false;
    }
    // Unprotect uses the current read sequence number, which advances only after it succeeds.
    if (!readParams_->Unprotect(readSeq_, record, log, verbose_)) {
        return false;
    }
    ++readSeq_;
    if (verbose_) {
        LogRecord(record, log);
    }
    return true;
}

bool TlsRecordLayer::ReadSsl2Hello(TlsTransport& transport, const unsigned char header[5],
                                   TlsRawRecord& record, SocketReadParams& params, LogBase& log) {
    // Two length bytes, then the message from its type byte on: three of its bytes are read.
    const uint32_t length = (static_cast<uint32_t>(header[0] & 0x7F) << 8) | header[1];
    record.contentType = tls::kHandshake;
    record.major = header[3];
    record.minor = header[4];
    record.fromSsl2Hello = true;
    if (length < 3 || !record.fragment.Append(header + 2, 3) ||
        (length > 3 && !transport.ReadN(length - 3, record.fragment, params, log))) {
        log.AddError("Failed to read TLS record (2)");
        log.AddDataInt("msgLen", static_cast<int32_t>(length));
        return false;
    }
    // The hello counts toward the read sequence number like any record.
    ++readSeq_;
    return true;
}

void TlsRecordLayer::LogRecord(const TlsRawRecord& record, LogBase& log) const {
    LogContext context(log, "TlsRecord");
    if (const char* name = ContentTypeName(record.contentType)) {
        log.AddData("ContentType", name);
    } else {
        log.AddDataInt("ContentType", record.contentType);
    }
    // The name table covers minor versions 0 to 2 only; anything else is logged as numbers.
    if (record.major == 3 && record.minor <= 2) {
        static const char* const kProtocols[] = {"SSL 3.0", "TLS 1.0", "TLS 1.1"};
        log.AddData("Protocol", kProtocols[record.minor]);
    } else {
        log.AddDataInt("MajorVersion", record.major);
        log.AddDataInt("MinorVersion", record.minor);
    }
    const uint32_t length = record.fragment.GetSize();
    log.AddDataInt("PacketLen", static_cast<int32_t>(length));
    log.AddDataInt("LengthMsb", static_cast<int32_t>((length >> 8) & 0xFF));
    log.AddDataInt("LengthLsb", static_cast<int32_t>(length & 0xFF));
}

// These take effect only through InstallReadParams and InstallWriteParams.
void TlsRecordLayer::SetPending(std::unique_ptr<TlsRecordProtection> read,
                                std::unique_ptr<TlsRecordProtection> write) {
    pendingReadParams_ = std::move(read);
    pendingWriteParams_ = std::move(write);
}

// Pending is replaced by the null protection after the move, so a second install without
// SetPending makes the direction null again.
void TlsRecordLayer::InstallWriteParams() {
    writeParams_ = std::move(pendingWriteParams_);
    pendingWriteParams_ = NullProtection();
    writeSeq_ = 0;
}

void TlsRecordLayer::InstallReadParams() {
    readParams_ = std::move(pendingReadParams_);
    pendingReadParams_ = NullProtection();
    readSeq_ = 0;
}

// Pending protections and sequence numbers stay as they are.
void TlsRecordLayer::DropCurrentParams() {
    readParams_ = NullProtection();
    writeParams_ = NullProtection();
}
