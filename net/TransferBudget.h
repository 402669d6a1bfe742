#pragma once
// TransferBudget: the bounds of one whole transfer made of many connects, waits and reads (an
// HTTP request with its redirects and retries). The idle time-out of each wait cannot catch a
// peer that sends a byte now and then, nor one that answers each request just in time; these
// bounds can:
//   - a deadline for the whole transfer;
//   - a minimum rate: from the start on, time is cut into windows of windowMs, and a window in
//     which fewer than minBytes arrived breaks the budget.
//
//   TransferBudget budget;
//   budget.Start(600000, 100, 60000);   // 0 for a part: no such bound
//   params.budget = &budget;            // SocketReadParams: every wait of the socket ends at
//                                       // the next moment a bound may break, and every received
//                                       // byte counts
//   if (!budget.Allows(log)) ...        // between the steps of the transfer
//
// Once broken it stays broken: Allows is false from then on, and the socket's waits and reads
// fail at once with the timed-out flag. The reason is logged once, by the first Allows that
// finds it: "The transfer did not end within its time limit." with "timeLimitMs", or "The
// transfer is too slow: too few bytes arrived in the time allowed." with "minBytes",
// "withinMs" and "receivedInWindow". A budget that was never started bounds nothing.

#include <cstdint>

class LogBase;

class TransferBudget {
public:
    enum class State { Open, PastDeadline, TooSlow };

    void Start(uint32_t totalMs, uint32_t minBytes, uint32_t windowMs);

    // Received bytes count towards the window they arrive in.
    void Account(uint64_t bytes) { windowBytes_ += bytes; }
    // Looks at the clock; false (the reason logged the first time) once a bound is broken.
    bool Allows(LogBase& log);
    // How long a wait may last from now before the budget must be looked at again (UINT32_MAX
    // when nothing is bounded, 0 when a bound is due now).
    uint32_t WaitLimitMs() const;
    State GetState() const { return state_; }

private:
    uint32_t Elapsed() const;
    State Judge();

    bool started_ = false;
    uint32_t startTick_ = 0;
    uint32_t totalMs_ = 0;
    uint32_t minBytes_ = 0;
    uint32_t windowMs_ = 0;
    uint32_t windowStart_ = 0;  // ms after the start
    uint64_t windowBytes_ = 0;
    State state_ = State::Open;
    bool told_ = false;
};
