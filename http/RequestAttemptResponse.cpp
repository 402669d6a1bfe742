// The response loop of one attempt. For each answer on the connection: read and log its header,
// parse it, keep its cookies, check its content type, read its body, then
//   - "100 Continue": an interim answer; the final one follows on the same connection, which
//     therefore stays open (at most 20 in a row are skipped);
//   - no parsable status line: an HTML page without a header is taken as a 200 answer whose
//     body starts with the bytes already read; anything else is asked for again on a new
//     connection ("simpleHttpRequest_2") while the redirect depth is at most 4;
//   - 301 or 302: handed to HttpRedirect, which runs the request for the new URL one level
//     deeper (back up through the authentication layer, see HttpClient.h);
//   - anything else (4xx and 5xx included) ends the attempt with success; the quick GET judges
//     the status.

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "core/LogBase.h"
#include "core/ProgressMonitor.h"
#include "http/BodySizeLimit.h"
#include "http/ConnectionOpener.h"
#include "http/HttpClient.h"
#include "http/HttpControl.h"
#include "http/HttpCookieStore.h"
#include "http/HttpResult.h"
#include "http/RequestAttempt.h"
#include "http/ResponseHeaderReader.h"
#include "http/message/HttpGzipBody.h"
#include "net/OutputSink.h"
#include "platform/Clock.h"

namespace {

// Answers without a parsable status line are requested again while the depth is at most this.
constexpr int kDeepestHeaderRepeat = 4;
// "100 Continue" answers skipped before a final one; a server that sends nothing else is given
// up on instead of being read forever.
constexpr int kMostInterimResponses = 20;

// The start of the body of a header-less HTML answer: what was read as its header. On a TLS
// connection that may run past the first empty line; the TLS body reader takes the bytes after
// it from the received block, so they are not kept twice.
void KeepPageStart(const DataBuffer& received, DataBuffer& kept) {
    const std::string_view bytes = received.View();
    const size_t blankLine = bytes.find("\r\n\r\n");
    const size_t count = blankLine == std::string_view::npos ? bytes.size() : blankLine + 4;
    kept.Append(bytes.data(), static_cast<uint32_t>(count));
}

// The header as text for the log and the event "ResponseHeader": up to its empty line, with a
// line end in front.
void ResponseHeaderText(const DataBuffer& received, StringBuffer& text) {
    const std::string_view all = received.View();
    const std::string_view head = all.substr(0, all.find("\r\n\r\n"));
    text.SetString("\r\n");
    text.AppendN(head.data(), static_cast<uint32_t>(head.size()));
}

}  // namespace

bool RequestAttempt::ReadResponse() {
    Event("HttpInfo", "Begin reading response");
    if (Aborted()) {
        return false;
    }
    StartRateMonitors(*connection_, tls_);

    ResponseHeaderReader reader(*connection_, tls_, settings_, params_, log_);
    for (int interim = 0;; ++interim) {
        const uint32_t readStart = platform::TickCount();
        bool complete = false;  // the server ended the connection right after a header-less page
        if (!reader.Read(complete)) {
            return false;
        }
        const DataBuffer& received = reader.Received();
        StringBuffer headerText;
        ResponseHeaderText(received, headerText);
        if (call_.verbose) {
            log_.AddData("responseHeader", headerText.GetString());
        }
        Event("ResponseHeader", headerText.GetString());
        header_.ParseResponseHeader(received.View().data(), received.GetSize());

        // Under the host that answered: on a temporary connection after a redirect to another
        // server, that is not the host of the pooled connection.
        SaveResponseCookies(header_, parts_.host.GetString(), settings_, log_, monitor_);
        if (!CheckContentType()) {
            return false;
        }

        const int status = header_.StatusCode();
        if (monitor_) {
            monitor_->Info("HttpStatusCode", status);
        }
        if (!(status == 401 && (settings_.useNtlm || settings_.useNegotiate))) {
            log_.AddDataInt("StatusCode", status);
            log_.AddData("StatusText", header_.StatusText().GetString());
        }
        if (settings_.useDigest && !call_.verbose) {
            log_.AddData("responseHeader", headerText.GetString());
        }

        DataBuffer keptBytes;  // the start of the body that came in place of a header
        if (status == 0) {
            if (!LooksLikeHtmlPage(received.View())) {
                return RepeatAfterInvalidHeader(received);
            }
            header_.MarkHeaderless();
            KeepPageStart(received, keptBytes);
        }

        if (!ReserveForBody()) {
            return false;
        }
        const bool discardBody = settings_.useDigest && status == 401;
        if (discardBody) {
            log_.AddInfo("Discarding response body for 401 digest authentication...");
            keptBytes.Clear();
        }
        const bool bodyRead = ReadBody(reader, keptBytes, complete, discardBody);
        FinishRateMonitors(*connection_, tls_, monitor_);
        if (!bodyRead) {
            return false;
        }
        Event("HttpInfo", "Finished reading response");
        log_.LogElapsedMs("readResponseElapsedMs", readStart);
        if (!FinishBody()) {
            return false;
        }

        if (status == 100) {
            if (interim + 1 >= kMostInterimResponses) {
                log_.AddError("Too many 100 Continue responses without a final response.");
                connection_->Close(log_);
                return false;
            }
            reader.KeepWhatFollowsTheHeader();
            continue;
        }
        EndConnection();
        if (status == 301 || status == 302) {
            if (!client_.HttpRedirect(url_.GetString(), flags_.redirectDepth, call_)) {
                return false;
            }
        }
        return true;
    }
}

bool RequestAttempt::CheckContentType() {
    if (settings_.requiredContentType.IsEmpty()) {
        return true;
    }
    StringBuffer mediaType;
    header_.GetMediaType(mediaType);
    if (mediaType.EqualsNoCase(settings_.requiredContentType.GetString())) {
        return true;
    }
    StringBuffer received;
    header_.GetField("content-type", received);
    log_.AddError("Content-Type does not match the required content type");
    log_.AddData("requiredContentType", settings_.requiredContentType.GetString());
    log_.AddData("receivedContentType", received.GetString());
    connection_->Close(log_);
    return false;
}

bool RequestAttempt::RepeatAfterInvalidHeader(const DataBuffer& received) {
    const std::string_view start =
        received.View().substr(0, ResponseHeaderReader::kStatusSniffBytes);
    log_.AddError("Invalid response header received");
    log_.AddData("received",
                 StringBuffer(start.data(), static_cast<uint32_t>(start.size())).GetString());
    connection_->Close(log_);
    if (flags_.redirectDepth > kDeepestHeaderRepeat) {
        return false;
    }
    AttemptFlags again = flags_;
    again.followUp = true;
    ++again.redirectDepth;
    again.persistent = false;
    again.firstTry = false;
    return Repeat("simpleHttpRequest_2", again);
}

// A gzip-coded body is expanded; the expanded body must still fit maxContentLength, and the
// expansion stops as soon as it would not.
bool RequestAttempt::FinishBody() {
    DataBuffer* body = call_.output.MemoryBuffer();
    if (body && IsGzipBody(*body, header_) &&
        ExpandGzipBody(*body, settings_.maxContentLength, log_, monitor_) ==
            GzipExpansion::TooLarge) {
        LogBodyTooLarge(settings_.maxContentLength, log_);
        call_.output.Clear();
        return false;
    }
    if (settings_.maxContentLength != 0 && call_.output.Size() > settings_.maxContentLength) {
        LogBodyTooLarge(settings_.maxContentLength, log_);
        return false;
    }
    return true;
}

// A temporary connection ends with its attempt; the pooled one when the server says so.
void RequestAttempt::EndConnection() {
    if (!flags_.persistent) {
        connection_->Close(log_);
        return;
    }
    if (!header_.ConnectionClose()) {
        return;
    }
    if (settings_.connectLog) {
        settings_.connectLog->AddInfo("Got connection:close header");
    }
    log_.AddInfo("Got connection:close header");
    Event("HttpInfo", "Connection:close header is present");
    connection_->Close(log_);
}
