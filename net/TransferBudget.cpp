/*
 * Tracks one transfer's deadline and minimum rate against the tick clock. Start sets the bounds
 * and Account adds received bytes. Judge moves the state from Open to a broken state that never
 * changes after that, Allows reports it once in the log, and WaitLimitMs tells how long a wait may
 * last.
 */
#include "net/TransferBudget.h"

#include <algorithm>

#include "core/LogBase.h"
#include "platform/Clock.h"

void TransferBudget::Start(uint32_t totalMs, uint32_t minBytes, uint32_t windowMs) {
    started_ = true;
    startTick_ = platform::TickCount();
    totalMs_ = totalMs;
    // A rate bound needs both a byte count and a window: if either is 0, both are.
    minBytes_ = windowMs == 0 ? 0 : minBytes;
    windowMs_ = minBytes == 0 ? 0 : windowMs;
    windowStart_ = 0;
    windowBytes_ = 0;
    state_ = State::Open;
    told_ = false;
}

uint32_t TransferBudget::Elapsed() const {
    return platform::TickCount() - startTick_;  // wraps correctly for spans below 49 days
}

TransferBudget::State TransferBudget::Judge() {
    if (!started_ || state_ != State::Open) {
        return state_;
    }
    const uint32_t now = Elapsed();
    if (totalMs_ != 0 && now >= totalMs_) {
        return state_ = State::PastDeadline;
    }
    // Every window that has ended is judged, and the next one begins where it ended.
    while (windowMs_ != 0 && now - windowStart_ >= windowMs_) {
        if (windowBytes_ < minBytes_) {
            return state_ = State::TooSlow;
        }
        windowStart_ += windowMs_;
        windowBytes_ = 0;
    }
    return state_;
}

bool TransferBudget::Allows(LogBase& log) {
    const State state = Judge();
    if (state == State::Open) {
        return true;
    }
    if (!told_) {
        told_ = true;
        if (state == State::PastDeadline) {
            log.AddError("The transfer did not end within its time limit.");
            log.AddDataInt64("timeLimitMs", totalMs_);
        } else {
            log.AddError("The transfer is too slow: too few bytes arrived in the time allowed.");
            log.AddDataInt64("minBytes", minBytes_);
            log.AddDataInt64("withinMs", windowMs_);
            log.AddDataInt64("receivedInWindow", static_cast<int64_t>(windowBytes_));
        }
    }
    return false;
}

uint32_t TransferBudget::WaitLimitMs() const {
    if (!started_) {
        return UINT32_MAX;
    }
    if (state_ != State::Open) {
        return 0;
    }
    const uint32_t now = Elapsed();
    uint32_t limit = UINT32_MAX;
    if (totalMs_ != 0) {
        // With a 600000 ms deadline and 590000 ms elapsed, 10000 ms remain; the rest of the
        // current window may lower that.
        limit = totalMs_ > now ? totalMs_ - now : 0;
    }
    if (windowMs_ != 0) {
        const uint32_t inWindow = now - windowStart_;
        limit = std::min(limit, inWindow < windowMs_ ? windowMs_ - inWindow : 0);
    }
    return limit;
}
