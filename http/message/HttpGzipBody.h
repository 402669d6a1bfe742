#pragma once
// Expanding a response body that the server sent gzip-coded ("Content-Encoding: gzip").
//
//   if (IsGzipBody(body, header)) ExpandGzipBody(body, maxExpanded, log, monitor);
//
// IsGzipBody: more than 10 bytes that begin with 1F 8B, and the header's content-encoding is
// "gzip" in any letter case. ExpandGzipBody sends the event "HttpInfo" "UnGzipping response
// data" and replaces the bytes by the expanded ones ("UnGzippedLength" with their count): the
// result is Expanded. When the member cannot be read it logs "Failed to ungzip response data."
// and leaves the bytes as they were: Kept. A member that would expand to more than maxExpanded
// bytes (0: no limit) is given up on as soon as it gets there, without ever holding more: the
// result is TooLarge, the bytes are left as they were, and the caller fails the request.

#include <cstdint>

class DataBuffer;
class HttpResponseHeader;
class LogBase;
class ProgressMonitor;

enum class GzipExpansion { Expanded, Kept, TooLarge };

bool IsGzipBody(const DataBuffer& body, const HttpResponseHeader& header);
GzipExpansion ExpandGzipBody(DataBuffer& body, uint64_t maxExpanded, LogBase& log,
                             ProgressMonitor* monitor);
