/*
 * Tracks a job of a known number of units and passes progress and abort polls to a ProgressEvent
 * sink. When no sink is given, the monitor uses its own event. AddDone, AddDoneQuiet and SetDone
 * move done_, which is clamped to total_, and report a whole percentage only when it rises above
 * both the value before the call and the last value reported. Heartbeat, CheckAbort and Poll ask
 * the sink on a timer. Once aborted_ is set, the guarded checks return true without calling the
 * sink.
 */
#include "core/ProgressMonitor.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "platform/Clock.h"

namespace {
constexpr uint32_t kDefaultAbortCheckMs = 300;

// done + count, never above total (and never overflowing).
uint64_t AddClamped(uint64_t done, uint64_t count, uint64_t total) {
    // Comparing count with the remaining total - done avoids computing done + count, which could
    // wrap; this needs done <= total. Example: done 90, total 100, count 20 gives 100.
    return count >= total - done ? total : done + count;
}
}  // namespace

ProgressMonitor::ProgressMonitor(ProgressEvent* sink, uint64_t total) {
    Start(sink, total);
}

uint32_t ProgressMonitor::Percentage(uint64_t done, uint64_t total) {
    if (total == 0) {
        return 100;
    }
    // Scales both values down so done * 100 cannot overflow. Example: total 5,000,000 and done
    // 2,500,000 become 500,000 and 250,000, which gives 50.
    while (total > 1000000) {
        total /= 10;
        done /= 10;
    }
    return static_cast<uint32_t>(done * 100 / total);
}

void ProgressMonitor::Start(ProgressEvent* sink, uint64_t total) {
    // A null sink is replaced here, so later calls use sink_ without a null check.
    sink_ = sink ? sink : &ownEvent_;
    total_ = total;
    done_ = 0;
    lastPercent_ = 0;
    aborted_ = false;
    noAbortPolling_ = false;
    noPercent_ = false;
    holdHundred_ = false;
    lastCallbackTick_ = platform::TickCount();
}

// Unlike Start, Restart keeps the sink, the noAbortPolling_, noPercent_ and holdHundred_ flags,
// and the heartbeat interval.
void ProgressMonitor::Restart(uint64_t total) {
    total_ = total;
    done_ = 0;
    lastPercent_ = 0;
    aborted_ = false;
    lastCallbackTick_ = platform::TickCount();
}

bool ProgressMonitor::ReportPercent(uint32_t before, bool& abort) {
    const uint32_t now = Percentage(done_, total_);
    // lastPercent_ stops a value from being reported twice after SetDone moves done_ backwards and
    // progress climbs again.
    if (now <= before || now <= lastPercent_) {
        return false;
    }
    lastCallbackTick_ = platform::TickCount();
    // With holdHundred_, 100 is not sent and lastPercent_ is left as it is, so Finish can send it
    // later. Returning true still skips the timed abort poll.
    if (now == 100 && holdHundred_) {
        return true;
    }
    lastPercent_ = now;
    sink_->PercentDone(static_cast<int32_t>(now), abort);
    return true;
}

bool ProgressMonitor::AddDone(uint64_t count, bool& abort) {
    abort = false;
    if (!noPercent_) {
        const uint32_t before = Percentage(done_, total_);
        done_ = AddClamped(done_, count, total_);
        // When a percentage went to the sink, the sink already had its chance to abort, so the
        // timed AbortCheck below is skipped.
        if (ReportPercent(before, abort)) {
            aborted_ = aborted_ || abort;
            return abort;
        }
    }
    if (noAbortPolling_) {
        return abort;
    }
    const uint32_t now = platform::TickCount();
    const uint32_t interval = heartbeatMs_ ? heartbeatMs_ : kDefaultAbortCheckMs;
    // Unsigned subtraction keeps the elapsed time right across a tick-counter wrap.
    if (now - lastCallbackTick_ > interval) {
        lastCallbackTick_ = now;
        lastHeartbeatTick_ = now;
        sink_->AbortCheck(abort);
        aborted_ = aborted_ || abort;
    }
    return abort;
}

void ProgressMonitor::AddDoneQuiet(uint64_t count) {
    if (noPercent_) {
        return;
    }
    const uint32_t before = Percentage(done_, total_);
    done_ = AddClamped(done_, count, total_);
    bool ignored = false;
    ReportPercent(before, ignored);
}

bool ProgressMonitor::SetDone(uint64_t count, bool& abort) {
    abort = false;
    const uint32_t before = Percentage(done_, total_);
    done_ = std::min(count, total_);
    ReportPercent(before, abort);
    aborted_ = aborted_ || abort;
    return abort;
}

void ProgressMonitor::Finish() {
    // Moves done_ to total_ so the last percentage is reported once, unless noPercent_ is set.
    AddDoneQuiet(total_ - done_);
    if (holdHundred_) {
        bool ignored = false;
        sink_->PercentDone(100, ignored);
    }
}

// A nonzero heartbeatMs hands the check to Heartbeat with that interval. Zero polls at the default
// 300 ms spacing.
bool ProgressMonitor::CheckAbort(uint32_t heartbeatMs) {
    if (aborted_) {
        return true;
    }
    if (heartbeatMs != 0) {
        return Heartbeat(heartbeatMs);
    }
    const uint32_t now = platform::TickCount();
    if (now - lastCallbackTick_ > kDefaultAbortCheckMs) {
        lastCallbackTick_ = now;
        lastHeartbeatTick_ = now;
        bool abort = false;
        sink_->AbortCheck(abort);
        aborted_ = abort;
    }
    return aborted_;
}

bool ProgressMonitor::Heartbeat(uint32_t intervalMs) {
    if (aborted_) {
        return true;
    }
    heartbeatMs_ = intervalMs;
    if (intervalMs == 0) {
        return false;
    }
    const uint32_t now = platform::TickCount();
    if (lastHeartbeatTick_ >= now) {
        lastHeartbeatTick_ = now;  // the tick counter wrapped (or no time has passed)
    } else if (now - lastHeartbeatTick_ >= intervalMs) {
        lastHeartbeatTick_ = now;
        lastCallbackTick_ = now;
        sink_->TimedAbortCheck(0, aborted_);
    }
    return aborted_;
}

bool ProgressMonitor::Poll() {
    return pollMs_ ? Heartbeat(pollMs_) : false;
}

void ProgressMonitor::Info(const char* name, const char* value) {
    sink_->InfoEvent(name, value);
}

void ProgressMonitor::Info(const char* name, int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    sink_->InfoEvent(name, text);
}

void ProgressMonitor::Info(const char* name, int64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%" PRId64, value);
    sink_->InfoEvent(name, text);
}
