// What each received record means, and reading until a record brought something.

#include "core/LogBase.h"
#include "net/SocketReadParams.h"
#include "net/tls/TlsAlert.h"
#include "net/tls/TlsProtocol.h"
#include "net/tls/TlsTransport.h"

namespace {

// The type is logged by name when tls::HandshakeTypeName knows one, otherwise as its number.
void LogMessageType(const char* tag, int type, LogBase& log) {
    if (const char* name = tls::HandshakeTypeName(type)) {
        log.AddData(tag, name);
    } else {
        log.AddDataInt(tag, type);
    }
}

}  // namespace

// Returns the number of units the record completed (1 for a change-cipher-spec, an alert or
// application data; the number of whole handshake messages), or -1.
int TlsProtocol::ProcessTlsRecord(TlsRawRecord& record, LogBase& log) {
    OptionalLogContext context(log, "ProcessTlsRecord", verbose_);
    if (verbose_) {
        log.AddDataInt("ContentType", record.contentType);
    }
    switch (record.contentType) {
        case tls::kChangeCipherSpec:
            // A change-cipher-spec carries exactly one byte; the byte is only stored and flagged
            // here, and no keys change in this method.
            if (record.fragment.GetSize() != 1) {
                log.AddError("Unexpected messages size when processing ChangeCipherSpec.");
                return -1;
            }
            ccsReceived_ = true;
            ccsByte_ = record.fragment.FirstByte();
            if (verbose_) {
                log.AddDataInt("ccsProtocolType", ccsByte_);
            }
            return 1;
        case tls::kAlert:
            return ProcessAlert(record, log);
        case tls::kHandshake:
            return ProcessHandshakeRecord(record, log);
        case tls::kApplicationData:
            return ProcessApplicationData(record, log);
        default:
            log.AddError("Invalid TLS record type.");
            return -1;
    }
}

int TlsProtocol::ProcessAlert(const TlsRawRecord& record, LogBase& log) {
    // An alert is two bytes: level, then description.
    if (record.fragment.GetSize() != 2) {
        log.AddError("Unexpected messages size when processing Alert.");
        return -1;
    }
    lastAlertLevel_ = record.fragment.GetData()[0];
    lastAlertDescription_ = record.fragment.GetData()[1];
    // Every alert but the ordinary close-notify is worth a line in the log: a fatal one ends
    // the connection, a warning tells of something the server did not like.
    if (verbose_ || lastAlertDescription_ != tls::kCloseNotify ||
        lastAlertLevel_ == tls::kAlertFatal) {
        LogTlsAlert(lastAlertLevel_, lastAlertDescription_, log);
    }
    // A close-notify is flagged whatever its level, so a warning close-notify still returns 1 with
    // CloseNotifyReceived() true.
    if (lastAlertDescription_ == tls::kCloseNotify) {
        closeNotifyReceived_ = true;
    }
    // A warning counts as one unit and reading goes on.
    if (lastAlertLevel_ != tls::kAlertFatal) {
        return 1;
    }
    if (transport_->IsConnected()) {
        log.AddInfo("Closing connection in response to fatal error.");
    }
    // A fatal alert closes the transport and puts both directions back to null protection before
    // failing.
    transport_->Close(log);
    records_.DropCurrentParams();
    return -1;
}

int TlsProtocol::ProcessApplicationData(const TlsRawRecord& record, LogBase& log) {
    // Data goes to the caller's buffer while a read is in progress. Otherwise it is kept in
    // appData_ up to the limit: 1048000 bytes kept plus a 1000-byte record makes 1049000, above
    // 1048576, and fails.
    DataBuffer& target = appReadTarget_ ? *appReadTarget_ : appData_;
    if (!appReadTarget_ &&
        appData_.GetSize() + record.fragment.GetSize() > kMaxUnreadApplicationData) {
        log.AddError("Too much application data arrived while none was being read.");
        return -1;
    }
    if (!target.Append(record.fragment)) {
        log.AddError("Out of memory for incoming application data.");
        return -1;
    }
    return 1;
}

// Cuts the record (after any partial message of earlier records) into handshake messages and
// handles each whole one; an incomplete message at the end waits for the next record.
int TlsProtocol::ProcessHandshakeRecord(const TlsRawRecord& record, LogBase& log) {
    // A rebuilt SSL 2.0 hello is handled whole, as one unit.
    if (record.fromSsl2Hello) {
        return HandleSsl2Hello(record, log) ? 1 : -1;
    }
    DataBuffer joined;
    const DataBuffer* bytes = &record.fragment;
    // Leftover bytes of an earlier record go first: this record is appended behind them and the
    // result is swapped into joined.
    if (partialHandshake_.GetSize() != 0) {
        if (!partialHandshake_.Append(record.fragment)) {
            return -1;
        }
        joined.Swap(partialHandshake_);
        bytes = &joined;
    }
    // From here partialHandshake_ holds only what this pass leaves unfinished.
    partialHandshake_.Clear();
    const unsigned char* data = bytes->GetData();
    const uint32_t size = bytes->GetSize();
    int messages = 0;
    for (uint32_t offset = 0; offset < size;) {
        const uint32_t left = size - offset;
        // Fewer bytes than a header: the tail waits for the next record.
        if (left < tls::kHandshakeHeaderSize) {
            partialHandshake_.Append(data + offset, left);
            log.AddInfo("Partial handshake message. (1)");
            break;
        }
        const uint8_t type = data[offset];
        // 24-bit big-endian length: bytes 00 01 2C give 300.
        const uint32_t length = (static_cast<uint32_t>(data[offset + 1]) << 16) |
                                (static_cast<uint32_t>(data[offset + 2]) << 8) | data[offset + 3];
        LogMessageType("handshakeMessageType", type, log);
        log.AddDataInt("handshakeMessageLen", static_cast<int32_t>(length));
        if (verbose_) {
            log.AddDataInt("nBytesLeft", static_cast<int32_t>(left));
        }
        // Checked before waiting for the rest, so an oversized length fails at once instead of
        // being buffered.
        if (length > kMaxHandshakeMessage) {
            log.AddError("Handshake message too large.");
            return -1;
        }
        // Example: 100 bytes left with a declared length of 300; all 100, header included, are
        // kept and the loop stops.
        if (left - tls::kHandshakeHeaderSize < length) {
            if (!partialHandshake_.Append(data + offset, left)) {
                return -1;
            }
            log.AddInfo("Partial message. (2)");
            break;
        }
        const uint32_t whole = tls::kHandshakeHeaderSize + length;
        // Every message but HelloRequest goes, header included, into receivedTranscript_ before it
        // is handled.
        if (type != tls::kHelloRequest && !receivedTranscript_.Append(data + offset, whole)) {
            return -1;
        }
        LogContext messageContext(log, "processHandshakeMessage");
        if (!HandleHandshakeMessage(type, data + offset + tls::kHandshakeHeaderSize, length, log)) {
            return -1;
        }
        // A record that brings only part of a message returns 0, which makes ReadMessages read
        // another record.
        ++messages;
        offset += whole;
    }
    return messages;
}

// Waits for input, then reads records until one of them completed at least one unit. Returns
// that count, 0 after an abort or a time-out, -1 on other failures.
int TlsProtocol::ReadMessages(SocketReadParams& params, LogBase& log) {
    if (!transport_) {
        return -1;
    }
    // Flags are cleared so that aborted, timedOut and fatalError describe only this call.
    params.ClearFlags();
    if (!transport_->WaitReadable(params, log)) {
        if (params.aborted) {
            log.AddInfo("Aborted by application callback.");
            return 0;
        }
        if (params.timedOut) {
            log.AddError("Timed out waiting for incoming SSL/TLS messages.");
            log.AddDataInt("timeoutMs", static_cast<int32_t>(transport_->IdleTimeoutMs()));
            return 0;
        }
        if (params.fatalError) {
            log.AddError("Fatal socket error.");
        }
        return -1;
    }
    // Records are read until one completes a unit, e.g. past records that each carry only a piece
    // of a long certificate message.
    for (int total = 0;;) {
        if (!records_.ReadRecord(*transport_, record_, params, log)) {
            // A read that stopped for an abort or a time-out returns 0, like the wait above.
            return params.aborted || params.timedOut ? 0 : -1;
        }
        int units;
        {
            OptionalLogContext context(log, "processTlsRecord", verbose_);
            units = ProcessTlsRecord(record_, log);
        }
        if (units < 0) {
            return -1;
        }
        total += units;
        if (total != 0) {
            return total;
        }
    }
}
