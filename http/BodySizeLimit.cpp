/*
 * Refuses writes that would push a body past its limit and logs the limit, clamped to INT64_MAX.
 */
#include "http/BodySizeLimit.h"

#include <algorithm>

#include "core/LogBase.h"

namespace {

void LogLimit(uint64_t limit, LogBase& log) {
    log.AddDataInt64("maxContentLength",
                     static_cast<int64_t>(std::min<uint64_t>(limit, INT64_MAX)));
}

}  // namespace

bool LimitedOutput::Write(const unsigned char* bytes, uint32_t count, LogBase& log) {
    // A zero limit means no limit; with a limit of 10 and 8 bytes held, a 3-byte write fails, as
    // does every write after it.
    if (limit_ != 0 && (exceeded_ || target_.Size() + count > limit_)) {
        // The error is logged only on the first refusal.
        if (!exceeded_) {
            log.AddError("Response body is larger than the maximum allowed.");
            LogLimit(limit_, log);
        }
        exceeded_ = true;
        return false;
    }
    return target_.Write(bytes, count, log);
}

void LogBodyTooLarge(uint64_t limit, LogBase& log) {
    log.AddError("Content length more than the maximum allowed...");
    LogLimit(limit, log);
}
