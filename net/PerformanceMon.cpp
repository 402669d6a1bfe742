/*
 * Measures the throughput of one direction and reports it through a ProgressMonitor's sink.
 * AddBytes grows the current window and reports at most every kReportIntervalMs. Finish reports at
 * once and folds the window into the closed totals. Report divides all bytes by all elapsed
 * milliseconds, closed plus open. A tick count below either stored tick restarts everything
 * through Reset.
 */
#include "net/PerformanceMon.h"

#include "core/ProgressEvent.h"
#include "core/ProgressMonitor.h"
#include "platform/Clock.h"

PerformanceMon::PerformanceMon(Kind kind) : kind_(kind) {
    Reset();
}

void PerformanceMon::Reset() {
    windowStartTick_ = platform::TickCount();
    lastReportTick_ = windowStartTick_;
    windowBytes_ = 0;
    closedBytes_ = 0;
    closedMs_ = 0;
    lastReportedBytes_ = 0;
    lastReportedRate_ = 0;
}

bool PerformanceMon::ClockMovedOn(uint32_t now) {
    // Reset takes a fresh tick count, so the stored ticks may differ from `now`.
    if (now < windowStartTick_ || now < lastReportTick_) {
        Reset();
        return false;
    }
    return true;
}

void PerformanceMon::AddBytes(uint32_t byteCount, ProgressMonitor* monitor) {
    const uint32_t now = platform::TickCount();
    ClockMovedOn(now);
    windowBytes_ += byteCount;
    // The interval is checked against the last report, not the window start, so a report that
    // finds nothing changed still delays the next one.
    if (monitor && now - lastReportTick_ >= kReportIntervalMs) {
        Report(now, *monitor);
    }
}

void PerformanceMon::Finish(ProgressMonitor* monitor) {
    const uint32_t now = platform::TickCount();
    if (!ClockMovedOn(now)) {
        return;  // nothing measured since the restart
    }
    if (monitor) {
        Report(now, *monitor);
    }
    // The report above already counts this window. Folding it in here keeps the sums unchanged
    // while the new window starts at `now`.
    closedBytes_ += windowBytes_;
    closedMs_ += now - windowStartTick_;
    windowBytes_ = 0;
    windowStartTick_ = now;
}

void PerformanceMon::Report(uint32_t now, ProgressMonitor& monitor) {
    const uint64_t bytes = closedBytes_ + windowBytes_;
    const uint64_t elapsedMs = closedMs_ + (now - windowStartTick_);
    // Example: 50000 bytes over 250 ms gives 200000 bytes per second. A zero elapsed time divides
    // by 1 instead.
    const uint64_t rate = bytes * 1000 / (elapsedMs ? elapsedMs : 1);
    lastReportTick_ = now;
    // lastReportTick_ moves on even when the sink is not called.
    if (bytes == lastReportedBytes_ && rate == lastReportedRate_) {
        return;
    }
    lastReportedBytes_ = bytes;
    lastReportedRate_ = rate;
    const auto total = static_cast<uint32_t>(bytes);
    const auto perSecond = static_cast<uint32_t>(rate);
    if (kind_ == Kind::Send) {
        monitor.Sink()->SendRate(total, perSecond);
    } else {
        monitor.Sink()->ReceiveRate(total, perSecond);
    }
}
