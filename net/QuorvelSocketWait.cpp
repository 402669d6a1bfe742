// QuorvelSocket: waiting until the socket can be written or read. The heartbeat forms cut a wait
// into slices, fire the caller's heartbeat between them and stop when the application asks to
// abort. Elapsed time adds up the nominal slice lengths, so a wait never ends before its time-out.

#include <algorithm>

#include "core/LogBase.h"
#include "core/ProgressMonitor.h"
#include "net/QuorvelSocket.h"
#include "net/TransferBudget.h"
#include "platform/Clock.h"

namespace {
// Heartbeat slices are never shorter than this: a heartbeatMs of 10 is raised to 50, so a monitor
// is called at most about twenty times a second.
constexpr uint32_t kShortestHeartbeatMs = 50;

// A time-out of 0 means no limit of the caller's own and becomes kSixHoursMs; any other value
// passes unchanged.
uint32_t EffectiveTimeout(uint32_t timeoutMs) {
    return timeoutMs == 0 ? QuorvelSocket::kSixHoursMs : timeoutMs;
}
}  // namespace

bool QuorvelSocket::WaitWritableSeconds(uint32_t seconds, LogBase& log) {
    if (handle_ == platform::kInvalidSocket) {
        log.AddError("invalid socket, not ready for writing.");
        return false;
    }
    // Seconds are clamped before the multiplication, so the product cannot overflow: the longest,
    // 2160000 s, gives 2,160,000,000 ms, within the uint32_t range.
    constexpr uint32_t kLongestSeconds = 2160000;  // 0 means this long
    const uint32_t timeoutMs =
        (seconds == 0 ? kLongestSeconds : std::min(seconds, kLongestSeconds)) * 1000u;
    platform::SocketStatus status;
    // Every outcome other than Ready and Failed (a time-out, NotReady, Refused) logs the not-ready
    // text and leaves lastError_ untouched.
    switch (platform::WaitOnSocket(handle_, platform::SocketWait::Write, timeoutMs, status)) {
        case platform::WaitOutcome::Ready:
            return true;
        case platform::WaitOutcome::Failed:
            lastError_ = status.code;
            log.AddError("select returned a socket error");
            return false;
        default:
            log.AddError("socket is not ready for writing.");
            return false;
    }
}

// Without a handle this is false without asking the platform.
bool QuorvelSocket::PeerHasClosed() const {
    return handle_ != platform::kInvalidSocket && platform::PeerHasClosed(handle_);
}

bool QuorvelSocket::HasInputWaiting() const {
    if (handle_ == platform::kInvalidSocket) {
        return false;
    }
    platform::SocketStatus status;
    // A zero time-out only polls: true when data or the peer's close is already waiting.
    return platform::WaitOnSocket(handle_, platform::SocketWait::Read, 0, status) ==
           platform::WaitOutcome::Ready;
}

// One wait with no heartbeat. The three flags are reset first, so they only ever tell this call's
// outcome; connectMode waits for a pending connect to complete instead of for room to write.
bool QuorvelSocket::WaitWritable(uint32_t timeoutMs, bool connectMode, LogBase& log, bool& refused,
                                 bool& timedOut, bool& fatal) {
    refused = timedOut = fatal = false;
    if (handle_ == platform::kInvalidSocket) {
        log.AddError("invalid socket, not ready for writing.");
        return false;
    }
    platform::SocketStatus status;
    const auto what = connectMode ? platform::SocketWait::Connect : platform::SocketWait::Write;
    const platform::WaitOutcome outcome =
        platform::WaitOnSocket(handle_, what, EffectiveTimeout(timeoutMs), status);
    if (outcome == platform::WaitOutcome::Ready) {
        return true;
    }
    // Outcomes that WriteWaitEnded has not handled and that are not time-outs return false with no
    // flag set.
    if (WriteWaitEnded(outcome, status, refused, fatal, log)) {
        return false;
    }
    if (outcome == platform::WaitOutcome::TimedOut) {
        log.AddError(connectMode ? "timeout waiting for connect to complete"
                                 : "socket is not ready for writing");
        timedOut = true;
    }
    return false;
}

// True when it has dealt with the outcome: Refused and Failed keep the status code in lastError_
// and set refused or fatal, while NotReady is only logged and sets neither.
bool QuorvelSocket::WriteWaitEnded(platform::WaitOutcome outcome,
                                   const platform::SocketStatus& status, bool& refused, bool& fatal,
                                   LogBase& log) {
    if (outcome == platform::WaitOutcome::NotReady) {
        log.AddInfo("Socket select after connect returned 0");
        return true;
    }
    if (outcome == platform::WaitOutcome::Refused) {
        lastError_ = status.code;
        refused = true;
        return true;
    }
    if (outcome == platform::WaitOutcome::Failed) {
        lastError_ = status.code;
        log.AddError("select returned a socket error");
        fatal = true;
        return true;
    }
    return false;
}

bool QuorvelSocket::WaitWritableHb(uint32_t heartbeatMs, uint32_t initialDelayMs,
                                   uint32_t timeoutMs, bool connectMode, LogBase& log,
                                   ProgressMonitor* monitor, bool& refused, bool& aborted,
                                   bool& timedOut, bool& fatal) {
    refused = aborted = timedOut = fatal = false;
    // Without a heartbeat or a monitor the plain wait is used, and aborted then stays false.
    if (heartbeatMs == 0 || !monitor) {
        return WaitWritable(timeoutMs, connectMode, log, refused, timedOut, fatal);
    }
    if (handle_ == platform::kInvalidSocket) {
        log.AddError("invalid socket, not ready for writing.");
        return false;
    }
    const uint32_t heartbeat = std::max(heartbeatMs, kShortestHeartbeatMs);
    const uint32_t timeout = EffectiveTimeout(timeoutMs);
    // The initial delay is slept in heartbeat-sized slices with a heartbeat after each; with a
    // heartbeat of 200 and a delay of 450 the slices are 200, 200 and 50.
    for (uint32_t delayed = 0; delayed < initialDelayMs;) {
        const uint32_t slice = std::min(heartbeat, initialDelayMs - delayed);
        platform::SleepMs(slice);
        delayed += slice;
        if (monitor->Heartbeat(heartbeat)) {
            log.AddError("socket operation aborted by application callback..");
            aborted = true;
            return false;
        }
    }
    const auto what = connectMode ? platform::SocketWait::Connect : platform::SocketWait::Write;
    for (uint32_t elapsed = 0;;) {
        // timeout - elapsed cannot underflow because the loop returns once elapsed reaches
        // timeout; with a heartbeat of 200 and a time-out of 500 the slices are 200, 200 and 100.
        const uint32_t slice = std::min(heartbeat, timeout - elapsed);
        platform::SocketStatus status;
        const platform::WaitOutcome outcome = platform::WaitOnSocket(handle_, what, slice, status);
        if (outcome == platform::WaitOutcome::Ready) {
            return true;
        }
        if (WriteWaitEnded(outcome, status, refused, fatal, log)) {
            return false;
        }
        log.AddInfo("Socket select after connect returned 0.");
        elapsed += slice;
        if (elapsed >= timeout) {
            log.AddError(connectMode ? "timeout waiting for connect to complete;"
                                     : "socket is not ready for writing;");
            timedOut = true;
            return false;
        }
        // The heartbeat comes after the time-out test, so none is fired after the last slice.
        if (monitor->Heartbeat(heartbeat)) {
            log.AddError("socket operation aborted by application callback");
            aborted = true;
            return false;
        }
    }
}

// Unlike the write waits, a wait that fails here closes the socket. A transfer budget that stops
// allowing the wait counts as a time-out.
bool QuorvelSocket::WaitReadable(uint32_t timeoutMs, SocketReadParams& params, LogBase& log) {
    if (handle_ == platform::kInvalidSocket) {
        log.AddError("Invalid socket.");
        params.fatalError = true;
        return false;
    }
    // A heartbeatMs of 0 stays 0, and each slice then covers all the remaining time.
    const uint32_t heartbeat =
        params.heartbeatMs == 0 ? 0 : std::max(params.heartbeatMs, kShortestHeartbeatMs);
    const uint32_t timeout = EffectiveTimeout(timeoutMs);
    const bool beating = heartbeat != 0 && params.monitor;
    for (uint32_t elapsed = 0;;) {
        if (params.budget && !params.budget->Allows(log)) {
            params.timedOut = true;
            return false;
        }
        uint32_t slice = heartbeat ? std::min(heartbeat, timeout - elapsed) : timeout - elapsed;
        if (elapsed == 0) {
            // With a time-out of 30000 and no heartbeat the slices are 15000 and 15000. When less
            // than 100 ms remains, the first slice is 50 ms even if the time-out is shorter; a
            // time-out of 30 then ends after one 50 ms slice.
            slice = slice >= 100 ? slice / 2 : 50;  // the first look comes early
        }
        if (params.budget) {
            // Wake up when a bound of the whole transfer may break, to look at it.
            slice = std::min(slice, std::max<uint32_t>(params.budget->WaitLimitMs(), 1));
        }
        platform::SocketStatus status;
        const platform::WaitOutcome outcome =
            platform::WaitOnSocket(handle_, platform::SocketWait::Read, slice, status);
        if (outcome == platform::WaitOutcome::Ready) {
            return true;
        }
        if (outcome != platform::WaitOutcome::TimedOut) {
            lastError_ = status.code;
            log.AddError("Error waiting for socket to become ready for reading.");
            CloseSocket(log);
            params.fatalError = true;
            return false;
        }
        // The slice as shortened by the budget is what is added here, so shortened slices count
        // only their own length toward the time-out.
        elapsed += slice;
        if (elapsed >= timeout) {
            log.AddError("Timeout waiting to read socket or accept connection");
            log.AddDataInt("timeoutMs", static_cast<int32_t>(timeout));
            params.timedOut = true;
            return false;
        }
        // Both a heartbeat and a monitor are needed for this check.
        if (beating && params.monitor->Heartbeat(heartbeat)) {
            log.AddError("socket operation aborted by application callback");
            params.aborted = true;
            return false;
        }
    }
}
