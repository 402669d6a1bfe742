// The body reader of TLS connections. The secure channel delivers whole records, so part of the
// body (often all of it) arrived together with the header; the reader starts from those bytes.

#include <algorithm>
#include <string>
#include <string_view>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "core/ProgressMonitor.h"
#include "core/StringBuffer.h"
#include "http/BodyRead.h"
#include "http/BodySizeLimit.h"
#include "http/HttpBodyReaders.h"
#include "http/HttpControl.h"
#include "http/HttpResult.h"
#include "http/message/TlsChunkedStream.h"
#include "net/LoggedSocket2.h"
#include "net/OutputSink.h"
#include "net/SocketReadParams.h"

namespace {

// Reads the body of one response whose header and first body bytes are already in received;
// received_ keeps only a view of those bytes, so that buffer must stay unchanged while the reader
// runs.
class TlsBodyReader : public BodyRead {
public:
    TlsBodyReader(const HttpControl& settings, HttpResult& result, OutputSink& output,
                  LoggedSocket2& connection, const DataBuffer& received, bool verbose, LogBase& log,
                  ProgressMonitor* monitor, TransferBudget* budget)
        : BodyRead(settings, result, output, connection, log, monitor, budget),
          received_(received.View()),
          verbose_(verbose) {}

    // Read's result passes through BodyRead's Finish, which decides what Run returns.
    bool Run() { return Finish(Read()); }

private:
    // Chooses one of four paths from the header and the bytes after it. If their count equals the
    // Content-Length, they are written as the whole body. An empty body stops at once. A chunked
    // stream is read. Otherwise the reader reads up to the length, or to the end of the data. For
    // example, Content-Length 12 with 12 bytes already here writes them and reads nothing; with 5
    // here, ReadToLength writes those 5 and reads 7 more.
    bool Read() {
        const bool hasLength = header_.HasField("content-length");
        if (!hasLength) {
            log_.AddInfo("No content-length header field.");
        }
        StringBuffer transferEncoding;
        if (header_.GetField("Transfer-Encoding", transferEncoding)) {
            log_.AddData("transferEncoding", transferEncoding.GetString());
        } else {
            log_.AddInfo("No transfer-encoding header field.");
        }
        const bool chunked = transferEncoding.EqualsNoCase("chunked");
        const int64_t length = header_.ContentLength();
        log_.AddDataInt64("sslContentLength", length);
        if (!chunked && monitor_) {
            monitor_->Info("ResponseContentLength", length);
        }
        // A negative length ends the read before any body byte is written.
        if (length < 0) {
            log_.AddError("Invalid Content-Length in the response header.");
            return Failed();
        }

        // received_ holds the header and whatever followed it in the same records, so the first
        // body byte sits 4 bytes past the start of the blank line. A buffer without a blank line
        // has no complete header.
        const size_t headerEnd = received_.find("\r\n\r\n");
        if (headerEnd == std::string_view::npos) {
            return Failed();
        }
        const std::string_view extra = received_.substr(headerEnd + 4);
        log_.AddDataInt64("extraLen", static_cast<int64_t>(extra.size()));

        // A chunked body is decoded even when a Content-Length happens to match it.
        if (!chunked && length != 0 && extra.size() == static_cast<uint64_t>(length)) {
            // Only an exact count takes this shortcut. More bytes than the length go to
            // ReadToLength, which writes just the first length bytes; fewer go there to have the
            // rest read.
            log_.AddInfo("Already have entire response.");
            if (!Write(extra)) {
                return Failed();
            }
            if (monitor_) {
                bool abort = false;
                monitor_->AddDone(extra.size(), abort);
            }
            return true;
        }
        // With a Content-Length of 0 the body is empty. A chunked body with no bytes yet must
        // still be read in full, since even an empty one ends with a last chunk.
        if (length == 0 && extra.empty() && (hasLength || chunked)) {
            if (verbose_) {
                log_.AddInfo("Already have what is needed...");
            }
            if (!chunked) {
                log_.AddInfo("Already have entire response.");
                return true;
            }
            log_.AddInfo("Getting chunked response. (dataLen=0)");
            NotifyChunkedBody();
            const bool read = ReadChunked(extra);
            // On failure, the header part of received_, through its blank line, goes into the log.
            if (!read) {
                log_.AddData("response_header",
                             std::string(received_.substr(0, headerEnd + 4)).c_str());
            }
            return read;
        }
        if (verbose_) {
            log_.AddInfo("dataLen = 0 but extraLen > 0");
        }
        if (chunked) {
            // This is exactly a zero-size last chunk with no trailer, so the body is empty and
            // nothing is written; any other start goes through the decoder.
            if (extra == "0\r\n\r\n") {
                log_.AddInfo("No more chunked content...");
                return true;
            }
            return ReadChunked(extra);
        }
        return ReadToLength(extra, hasLength, static_cast<uint64_t>(length));
    }

    // Empty input succeeds without calling the sink.
    bool Write(std::string_view bytes) {
        return bytes.empty() || output_.Write(reinterpret_cast<const unsigned char*>(bytes.data()),
                                              static_cast<uint32_t>(bytes.size()), log_);
    }

    // Logs the length and status code for a failed read and returns false, so each path can end
    // with return Failed().
    bool Failed() {
        log_.AddError("Failed to get response data for HTTPS");
        log_.AddDataInt64("ContentLength", header_.ContentLength());
        log_.AddDataInt("ResponseCode", header_.StatusCode());
        return false;
    }

    bool Incomplete() {
        log_.AddError("Failed to get complete HTTPS response");
        return Failed();
    }

    void CloseChannel() { connection_.SecureClose(true, settings_.ReadTimeoutMs(), params_, log_); }

    // A body delimited by its Content-Length, or (without one) by the end of the data. Bytes
    // beyond the declared length are not part of the body: reading stops at the length.
    bool ReadToLength(std::string_view extra, bool hasLength, uint64_t length) {
        // have counts the body bytes written so far. With a length, take clips each piece to what
        // is still owed. For example, with length 100 and have 90, a 30-byte piece writes 10
        // bytes, have becomes 100, the other 20 bytes are dropped and the loop ends.
        uint64_t have = 0;
        auto take = [&](std::string_view bytes) {
            if (hasLength) {
                bytes = bytes.substr(
                    0, static_cast<size_t>(std::min<uint64_t>(bytes.size(), length - have)));
            }
            have += bytes.size();
            return Write(bytes);
        };
        if (!take(extra)) {
            return Failed();
        }
        // Without a length, a failed read is the normal end of the body: nobody reads its story.
        LogNull quiet;
        LogBase& readLog = hasLength ? log_ : quiet;
        DataBuffer piece;
        // Without a length, the loop ends only through a failed or empty read.
        while (!hasLength || have < length) {
            bool endOfData = false;
            if (!connection_.SecureReceive(piece, settings_.ReadTimeoutMs(), params_, endOfData,
                                           readLog)) {
                // Without a length only the server ends the body; an abort leaves it cut.
                if (hasLength || params_.aborted) {
                    return Incomplete();
                }
                log_.AddInfo("Finished reading response where content-length was unknown.");
                return true;
            }
            // A successful read that brings no bytes counts as a cut body, with or without a
            // length.
            if (piece.GetSize() == 0) {
                return Incomplete();
            }
            if (!take(piece.View())) {
                return Failed();
            }
        }
        return true;
    }

    // Collects the whole chunked stream, starting with `initial`, then decodes it.
    bool ReadChunked(std::string_view initial) {
        // stream holds the raw chunked bytes, sizes and line ends included; nothing is decoded
        // until the stream is complete or the server ends it.
        DataBuffer stream;
        if (!stream.Append(initial.data(), static_cast<uint32_t>(initial.size()))) {
            log_.AddError("Out of memory for the chunked response data.");
            return false;
        }
        DataBuffer piece;
        while (!IsCompleteChunkedStream(stream)) {
            // Checked before each read, so the stream may pass the bound by up to one received
            // piece before it is refused.
            if (StreamTooLarge(stream)) {
                CloseChannel();
                log_.AddError("Chunked response is too large.");
                log_.AddDataInt64("maxContentLength",
                                  static_cast<int64_t>(settings_.maxContentLength));
                log_.AddDataInt64("receivedSoFar", static_cast<int64_t>(stream.GetSize()));
                return false;
            }
            bool endOfData = false;
            if (!connection_.SecureReceive(piece, settings_.ReadTimeoutMs(), params_, endOfData,
                                           log_)) {
                CloseChannel();
                log_.AddError("Failed to get SSL chunked response data (1)");
                return false;
            }
            if (!stream.Append(piece)) {
                CloseChannel();
                log_.AddError("Out of memory for the chunked response data.");
                return false;
            }
            // The loop stops here even if the stream is not complete; the result then rests on
            // DecodeChunkedStream.
            if (endOfData) {
                // The server closed the session right after this data.
                CloseChannel();
                break;
            }
        }
        DataBuffer body;
        const bool decoded = DecodeChunkedStream(stream, body, log_, monitor_);
        const bool written = Write(body.View());
        if (!decoded) {
            CloseChannel();
        }
        // True only when both decoding and writing succeed; a failed decode also ends the session.
        return decoded && written;
    }

    // The whole chunked stream is collected before it is decoded, so its size is held to the
    // body limit too, with room for the chunks' own lines.
    bool StreamTooLarge(const DataBuffer& stream) const {
        // A limit of 0 sets no bound. For a limit of 1,000,000, the stream may grow to 1,000,000 +
        // 500,000 + 65,536 = 1,565,536 bytes before it is refused.
        const uint64_t limit = settings_.maxContentLength;
        return limit != 0 && stream.GetSize() > limit + limit / 2 + kChunkFramingAllowance;
    }

    static constexpr uint64_t kChunkFramingAllowance = 65536;

    const std::string_view received_;
    const bool verbose_;
};

}  // namespace

bool ReadBodyTls(const HttpControl& settings, HttpResult& result, OutputSink& output,
                 LoggedSocket2& connection, const DataBuffer& received, bool verbose, LogBase& log,
                 ProgressMonitor* monitor, TransferBudget* budget) {
    // Every body byte is written through a LimitedOutput built with maxContentLength; the chunked
    // stream collected before decoding has its own bound in StreamTooLarge.
    LimitedOutput limited(output, settings.maxContentLength);
    TlsBodyReader reader(settings, result, limited, connection, received, verbose, log, monitor,
                         budget);
    return reader.Run();
}
