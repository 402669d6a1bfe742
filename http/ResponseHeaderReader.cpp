/*
 * Reads one response header block, up to its first empty line, from a plain or a TLS connection
 * into received_. A plain connection is read by the socket's block reader. A TLS connection is
 * read piece by piece until the empty line arrives, with a 65536-byte limit in both cases. A
 * failed read closes the connection. A 100 Continue answer may be followed by bytes of the next
 * answer. KeepWhatFollowsTheHeader carries those bytes into carried_, and the next Read starts
 * from them. When the server ends the connection after a header-less HTML page, that page counts
 * as a complete read.
 */
#include "http/ResponseHeaderReader.h"

#include "core/LogBase.h"
#include "core/StringBuffer.h"
#include "http/HttpControl.h"
#include "net/LoggedSocket2.h"
#include "net/SocketReadParams.h"

namespace {

// A response header block that has not ended after this many bytes is refused, so that a
// server cannot make the client collect an endless header.
constexpr uint32_t kMaxResponseHeaderBytes = 65536;

// The empty line that ends a header block.
constexpr std::string_view kHeaderEnd = "\r\n\r\n";

}  // namespace

// Only the first kStatusSniffBytes are checked. The text passes when it starts with "<!---" or
// contains "<html" in any case.
bool LooksLikeHtmlPage(std::string_view received) {
    const std::string_view start = received.substr(0, ResponseHeaderReader::kStatusSniffBytes);
    StringBuffer text(start.data(), static_cast<uint32_t>(start.size()));
    // A NUL would end the text early; such bytes are not HTML anyway.
    return text.BeginsWith("<!---") || text.ContainsNoCase("<html");
}

ResponseHeaderReader::ResponseHeaderReader(LoggedSocket2& connection, bool tls,
                                           const HttpControl& settings, SocketReadParams& params,
                                           LogBase& log)
    : connection_(connection), tls_(tls), settings_(settings), params_(params), log_(log) {}

// Clearing received_ before the swap leaves carried_ empty afterwards, so carried bytes are used
// once. The flags are cleared so that each read's flags are its own.
bool ResponseHeaderReader::Read(bool& complete) {
    complete = false;
    received_.Clear();
    received_.Swap(carried_);
    params_.ClearFlags();
    const bool read = tls_ ? ReadTls(complete) : ReadPlain(complete);
    if (read) {
        return true;
    }
    connection_.Close(log_);
    log_.AddError("Failed to get response header");
    return false;
}

// This must be called before the next Read to take effect. When received_ holds no empty line,
// nothing is carried.
void ResponseHeaderReader::KeepWhatFollowsTheHeader() {
    carried_.Clear();
    const size_t end = received_.View().find(kHeaderEnd);
    if (end != std::string_view::npos) {
        const std::string_view rest = received_.View().substr(end + kHeaderEnd.size());
        carried_.Append(rest.data(), static_cast<uint32_t>(rest.size()));
    }
}

bool ResponseHeaderReader::HasWholeHeader() const {
    return received_.View().find(kHeaderEnd) != std::string_view::npos;
}

// A block that starts with "HTTP" is a real status line and is never taken as a page.
bool ResponseHeaderReader::EndedAfterHtmlPage() const {
    return received_.GetSize() != 0 && !received_.View().starts_with("HTTP") &&
           LooksLikeHtmlPage(received_.View());
}

bool ResponseHeaderReader::ReadPlain(bool& complete) {
    if (connection_.ReadHeaderBlock(received_, params_, log_, kMaxResponseHeaderBytes)) {
        return true;
    }
    // A page without a header counts only when the socket reports that the server closed the
    // connection.
    if (params_.connectionClosed && EndedAfterHtmlPage()) {
        complete = true;
        return true;
    }
    return false;  // the socket has told why
}

bool ResponseHeaderReader::ReadTls(bool& complete) {
    DataBuffer piece;
    // When carried bytes already hold a whole header, the loop never runs and nothing is read from
    // the connection.
    while (!HasWholeHeader()) {
        bool endOfData = false;
        const bool read =
            connection_.SecureReceive(piece, settings_.ReadTimeoutMs(), params_, endOfData, log_);
        if (read) {
            received_.Append(piece);
        }
        if (HasWholeHeader()) {
            return true;
        }
        if ((endOfData || params_.connectionClosed) && EndedAfterHtmlPage()) {
            complete = true;
            return true;
        }
        // Both end-of-data and a closed connection after a header-less page were checked just
        // above. So reaching here with a closed connection means a real failure.
        if (!read || params_.timedOut || params_.aborted || params_.fatalError ||
            params_.connectionClosed) {
            LogTlsFailure();
            return false;
        }
        if (endOfData) {
            return false;
        }
        // The size test follows the append, so the buffer may exceed the limit by one piece before
        // it is refused. For example, 65000 bytes plus a 1000-byte piece gives 66000, which is
        // refused.
        if (received_.GetSize() > kMaxResponseHeaderBytes) {
            log_.AddError("The block has not ended within the allowed size.");
            log_.AddDataInt("maxBytes", static_cast<int32_t>(kMaxResponseHeaderBytes));
            return false;
        }
    }
    return true;
}

// Only the first matching cause is logged. A fatal error, or a failed read with no flag set, logs
// nothing here.
void ResponseHeaderReader::LogTlsFailure() {
    if (params_.timedOut) {
        log_.AddError("Timeout trying to read HTTP response header");
        log_.AddDataInt("readTimeout", settings_.readTimeout);
    } else if (params_.connectionClosed) {
        log_.AddError("HTTP server closed the connection before the response head could be read.");
    } else if (params_.aborted) {
        log_.AddInfo("Application aborted prior to reading the response header.");
    }
}
