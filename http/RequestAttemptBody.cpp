// The body of one answer: room made for it when its length is known, the bytes already read
// in place of a header written first, then the body reader for the connection kind
// (HttpBodyReaders.h) into the output, or into a scratch buffer when the body is to be thrown
// away (a 401 answer during Digest authentication).

#include <cstdint>

#include "core/LogBase.h"
#include "core/ProgressMonitor.h"
#include "http/HttpBodyReaders.h"
#include "http/HttpControl.h"
#include "http/HttpResult.h"
#include "http/RequestAttempt.h"
#include "http/ResponseHeaderReader.h"
#include "net/OutputSink.h"

// With a known length the monitor counts towards it and the output makes room for the whole
// body at once. A length beyond maxContentLength is refused by the body reader, so no room is
// made for it.
bool RequestAttempt::ReserveForBody() {
    const int64_t length = header_.ContentLength();
    if (length <= 0) {
        return true;
    }
    if (monitor_) {
        monitor_->Restart(static_cast<uint64_t>(length));
    }
    const bool beyondLimit = settings_.maxContentLength != 0 &&
                             static_cast<uint64_t>(length) > settings_.maxContentLength;
    if (length >= (int64_t{1} << 32) || beyondLimit) {
        return true;
    }
    if (!call_.output.Reserve(static_cast<uint64_t>(length))) {
        log_.AddError("Failed to allocate memory for HTTP download.");
        log_.AddDataInt64("NumBytesRequired", length);
        return false;
    }
    return true;
}

// `complete`: the server ended the connection after a header-less page, which is then all
// there is. On a TLS connection an interim answer has no body, and the bytes after its header
// are the next answer's, so nothing is read for it.
bool RequestAttempt::ReadBody(const ResponseHeaderReader& reader, const DataBuffer& keptBytes,
                              bool complete, bool discardBody) {
    log_.AddInfo("Reading response body...");
    Event("HttpInfo", "Begin reading response body...");
    OutputSink& output = call_.output;
    output.Clear();
    if (keptBytes.GetSize() != 0 && !output.Write(keptBytes.GetData(), keptBytes.GetSize(), log_)) {
        return false;
    }
    if (complete) {
        return true;
    }
    if (tls_ && header_.StatusCode() == 100) {
        log_.AddInfo("No response body to fetch...");
        return true;
    }
    MemoryOutput scratch;
    OutputSink& target = discardBody ? static_cast<OutputSink&>(scratch) : output;
    const bool read =
        tls_
            ? ReadBodyTls(settings_, result_, target, *connection_, reader.Received(),
                          call_.verbose, log_, monitor_, call_.budget)
            : ReadBodyPlain(settings_, result_, target, *connection_, log_, monitor_, call_.budget);
    if (read) {
        return true;
    }
    if (monitor_ && monitor_->Aborted()) {
        log_.AddInfo("Application aborted HTTP GET in event callback.");
    } else {
        log_.AddError(tls_ ? "Failed to fetch response data on SSL connection."
                           : "Failed to fetch response data on non-SSL connection.");
    }
    // Whatever is left of this response must not be read as the start of the next one.
    connection_->Close(log_);
    return false;
}
