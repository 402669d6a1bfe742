#pragma once
// ResponseHeaderReader: reads the header block of each response that arrives on one
// connection, for one attempt.
//
//   ResponseHeaderReader reader(connection, tls, settings, params, log);
//   bool complete = false;
//   if (!reader.Read(complete)) ...        // "Failed to get response header" already logged
//   reader.Received();                      // every byte of this response read so far
//   reader.KeepWhatFollowsTheHeader();      // after an interim answer: see below
//
// Plain connections are read up to and including the first empty line, at most 65536 bytes, so
// that the body reader starts at the first body byte. TLS connections deliver whole records:
// application data is collected until it holds "\r\n\r\n", so Received() usually holds the
// start of the body (or all of it) as well.
//
// A server may send an HTML page without any header. When it ends the connection (or, over
// TLS, the session) after such a page before any empty line, the page is the whole answer:
// Read succeeds with `complete` set and Received() holding the page.
//
// On a TLS connection the bytes that followed an interim ("100 Continue") header belong to the
// next answer; KeepWhatFollowsTheHeader keeps them for the next Read. On a plain connection
// nothing follows the header block, and it does nothing.
//
// A failed read closes the connection and logs "Failed to get response header" after the
// reason. On a plain connection the reason is the socket's own story (a time-out, the server's
// close, an abort); a TLS connection tells it in words of its own: "Timeout trying to read HTTP
// response header" with "readTimeout", "HTTP server closed the connection before the response
// head could be read.", or "Application aborted prior to reading the response header.".

#include <string_view>

#include "core/DataBuffer.h"

class HttpControl;
class LogBase;
class LoggedSocket2;
struct SocketReadParams;

// Whether bytes that came instead of a status line are the start of an HTML page: the first
// 500 of them begin with "<!---" or contain "<html" in any letter case.
bool LooksLikeHtmlPage(std::string_view received);

class ResponseHeaderReader {
public:
    // How much of an answer without a status line is examined (and logged).
    static constexpr uint32_t kStatusSniffBytes = 500;

    ResponseHeaderReader(LoggedSocket2& connection, bool tls, const HttpControl& settings,
                         SocketReadParams& params, LogBase& log);
    ResponseHeaderReader(const ResponseHeaderReader&) = delete;
    ResponseHeaderReader& operator=(const ResponseHeaderReader&) = delete;

    bool Read(bool& complete);
    const DataBuffer& Received() const { return received_; }
    void KeepWhatFollowsTheHeader();

private:
    bool ReadPlain(bool& complete);
    bool ReadTls(bool& complete);
    bool HasWholeHeader() const;
    // The server ended the connection right after a header-less HTML page.
    bool EndedAfterHtmlPage() const;
    void LogTlsFailure();

    LoggedSocket2& connection_;
    const bool tls_;
    const HttpControl& settings_;
    SocketReadParams& params_;
    LogBase& log_;
    DataBuffer received_;
    DataBuffer carried_;  // TLS: what followed an interim header
};
