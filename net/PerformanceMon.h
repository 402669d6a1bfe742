#pragma once
// PerformanceMon: the transfer rate of one direction of a socket, reported to the application.
// Each chunk adds its bytes; at most every 100 ms, when the bytes or the rate changed since the
// last report, the sink's SendRate or ReceiveRate is called with the bytes so far and the rate
// in bytes per second. The rate counts only the time inside transfers: Finish, called when a
// transfer ends, reports at once (whatever the interval) and closes the current window, so
// that the pause before the next transfer does not lower the rate. A tick counter that went
// backwards restarts the measurement.

#include <cstdint>

class ProgressMonitor;

class PerformanceMon {
public:
    enum class Kind { Send, Receive };

    explicit PerformanceMon(Kind kind);

    void Reset();
    void AddBytes(uint32_t byteCount, ProgressMonitor* monitor);
    void Finish(ProgressMonitor* monitor);

private:
    static constexpr uint32_t kReportIntervalMs = 100;

    // Restarts the measurement when the tick counter went backwards; false then.
    bool ClockMovedOn(uint32_t now);
    // Tells the sink the bytes and the rate when either changed since the last report.
    void Report(uint32_t now, ProgressMonitor& monitor);

    Kind kind_;
    uint32_t windowStartTick_ = 0;
    uint64_t windowBytes_ = 0;
    uint64_t closedBytes_ = 0;  // of the windows already closed
    uint64_t closedMs_ = 0;
    uint32_t lastReportTick_ = 0;
    uint64_t lastReportedBytes_ = 0;
    uint64_t lastReportedRate_ = 0;
};
