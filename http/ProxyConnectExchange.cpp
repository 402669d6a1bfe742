/*
 * Carries out the raw-socket steps of a CONNECT exchange. The request goes out in pieces of at
 * most 2048 bytes, and the answer's header block is read with a 64 KB cap. A challenge's body is
 * drained into a counting sink, so the next answer on the socket starts at its own status line.
 * Skipping takes either the chunked path or the Content-Length path, and stops past 1 MB in total.
 * The last two helpers work only on a header already read, one cutting out its first line and one
 * logging it on failure.
 */
#include "http/ProxyConnectExchange.h"

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "http/message/HttpResponseHeader.h"
#include "http/message/NumberText.h"
#include "net/OutputSink.h"
#include "net/QuorvelSocket.h"

namespace {

constexpr uint32_t kSendChunk = 2048;
// A proxy's answer header is a status line and a few fields; anything longer is not one.
constexpr uint32_t kMaxConnectResponseBytes = 65536;
// A challenge's body is an error page of a few KB; the longest taken and thrown away.
constexpr uint64_t kMaxSkippedBodyBytes = 1024 * 1024;
constexpr uint32_t kMaxChunkLineBytes = 4096;

// Takes the bytes of a body nobody reads and keeps only their count.
class DiscardedOutput : public OutputSink {
public:
    // Bytes are counted and dropped. The count lets SkipChunkedBody hold the running total to the
    // 1 MB cap.
    bool Write(const unsigned char*, uint32_t count, LogBase&) override {
        size_ += count;
        return true;
    }
    uint64_t Size() const override { return size_; }
    void Clear() override { size_ = 0; }
    bool Reserve(uint64_t) override { return true; }
    DataBuffer* MemoryBuffer() override { return nullptr; }

private:
    uint64_t size_ = 0;
};

// Always returns false, so a caller can return its result directly.
bool TooLarge(uint64_t size, LogBase& log) {
    log.AddError("The proxy's answer body is too large to skip.");
    log.AddDataInt64("bodySize", static_cast<int64_t>(size));
    return false;
}

bool SkipChunkedBody(QuorvelSocket& socket, SocketReadParams& params, LogBase& log) {
    DiscardedOutput discarded;
    DataBuffer line;
    for (;;) {
        line.Clear();
        if (!socket.ReadCrlfLine(line, params, log, kMaxChunkLineBytes)) {
            log.AddError("Failed to get chunked auth response data (a)");
            return false;
        }
        uint64_t size = 0;
        size_t end = 0;
        if (!ReadHex(line.View(), 0, " ", size, end)) {
            return true;  // no size: the body ends here
        }
        if (size == 0) {
            line.Clear();  // the empty line after the last chunk
            return socket.ReadCrlfLine(line, params, log, kMaxChunkLineBytes);
        }
        // This is written as a subtraction so the sum cannot overflow. discarded.Size() never
        // passes the cap, because a chunk is admitted only if it fits. Worked: with 1048000 bytes
        // already skipped, a 1000-byte chunk exceeds the 576 bytes left and fails, reporting
        // 1049000.
        if (size > kMaxSkippedBodyBytes - discarded.Size()) {
            return TooLarge(discarded.Size() + size, log);
        }
        if (!socket.ReadNToOutput(size, discarded, params, log, nullptr)) {
            log.AddError("Failed to get chunked auth response data (b)");
            return false;
        }
        line.Clear();
        // The two bytes that end each chunk's data are read into line and dropped.
        if (!socket.ReadN(2, line, params, log)) {
            log.AddError("Failed to get chunked auth response data (c)");
            return false;
        }
    }
}

}  // namespace

bool SendConnectRequest(QuorvelSocket& socket, const StringBuffer& request,
                        SocketReadParams& params, LogBase& log) {
    if (!socket.SendBytes2(reinterpret_cast<const unsigned char*>(request.GetString()),
                           request.GetSize(), kSendChunk, params, log)) {
        log.AddError("Failed to send CONNECT request.");
        return false;
    }
    return true;
}

bool ReadConnectResponse(QuorvelSocket& socket, DataBuffer& header, SocketReadParams& params,
                         LogBase& log) {
    header.Clear();
    if (!socket.ReadHeaderBlock(header, params, log, kMaxConnectResponseBytes)) {
        log.AddError("Failed to read CONNECT response.");
        return false;
    }
    return true;
}

bool SkipConnectResponseBody(QuorvelSocket& socket, const DataBuffer& header,
                             SocketReadParams& params, LogBase& log) {
    StringBuffer text;
    text.Append(header);
    // The match ignores case and searches the whole header, but needs exactly one space after the
    // colon, as written.
    if (text.ContainsNoCase("Transfer-Encoding: Chunked")) {
        log.AddInfo("Received chunked response to NTLM Type1 message.");
        return SkipChunkedBody(socket, params, log);
    }
    // Without this the body (squid sends its error page) would be read as the next answer.
    HttpResponseHeader parsed;
    parsed.ParseResponseHeader(text.GetString(), text.GetSize());
    const int64_t length = parsed.ContentLength();
    // A zero or negative length leaves nothing to read.
    if (length <= 0) {
        return true;
    }
    // A declared length over the cap fails before any byte of the body is read.
    if (static_cast<uint64_t>(length) > kMaxSkippedBodyBytes) {
        return TooLarge(static_cast<uint64_t>(length), log);
    }
    log.AddDataInt64("skippedContentLength", length);
    DiscardedOutput discarded;
    if (!socket.ReadNToOutput(static_cast<uint64_t>(length), discarded, params, log, nullptr)) {
        log.AddError("Failed to read the body of the proxy's answer.");
        return false;
    }
    return true;
}

StringBuffer ConnectStatusLine(const DataBuffer& header) {
    StringBuffer line;
    line.Append(header);
    // Worked: a header starting HTTP/1.1 200 OK, then CR LF and further fields, is cut to HTTP/1.1
    // 200 OK. The LF cut handles a header whose lines end in LF alone.
    line.ChopAtFirstChar('\r');
    line.ChopAtFirstChar('\n');
    return line;
}

bool ConnectResponseError(const char* message, const DataBuffer& header, LogBase& log) {
    StringBuffer text;
    text.Append(header);
    text.Trim();
    log.AddError(message);
    log.AddData("ConnectResponse", text.GetString());
    return false;
}
