/*
 * Checks a response body for the gzip magic bytes together with a gzip content-encoding, and
 * expands such a body in place through Gzip::unGzipWithin.
 */
#include "http/message/HttpGzipBody.h"

#include "compress/Gzip.h"
#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "core/ProgressMonitor.h"
#include "http/message/HttpResponseHeader.h"

bool IsGzipBody(const DataBuffer& body, const HttpResponseHeader& header) {
    return body.GetSize() > 10 && body.GetData()[0] == 0x1F && body.GetData()[1] == 0x8B &&
           header.IsGzipCoded();
}

GzipExpansion ExpandGzipBody(DataBuffer& body, uint64_t maxExpanded, LogBase& log,
                             ProgressMonitor* monitor) {
    if (monitor) {
        monitor->Info("HttpInfo", "UnGzipping response data");
    }
    DataBuffer expanded;
    switch (Gzip::unGzipWithin(body, expanded, maxExpanded, log)) {
        case Gzip::Outcome::Expanded:
            break;
        // No error is logged here; failing the request is left to the caller.
        case Gzip::Outcome::TooLarge:
            return GzipExpansion::TooLarge;
        case Gzip::Outcome::Failed:
            log.AddError("Failed to ungzip response data.");
            return GzipExpansion::Kept;
    }
    if (monitor) {
        monitor->Info("UnGzippedLength", static_cast<int64_t>(expanded.GetSize()));
    }
    // Swapping puts the expanded bytes into the caller's buffer. On the TooLarge and Failed paths
    // the caller's bytes are never touched.
    body.Swap(expanded);
    return GzipExpansion::Expanded;
}
