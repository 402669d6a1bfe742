/*
 * Binds the references one body read shares. On finishing, it copies the read parameters' four end
 * flags into the result. The chunked-body notice goes out only when a monitor is present.
 */
#include "http/BodyRead.h"

#include "core/ProgressMonitor.h"
#include "http/HttpControl.h"
#include "http/HttpResult.h"

// header_ refers to result.responseHeader, so it lives only as long as the result does.
BodyRead::BodyRead(const HttpControl& settings, HttpResult& result, OutputSink& output,
                   LoggedSocket2& connection, LogBase& log, ProgressMonitor* monitor,
                   TransferBudget* budget)
    : settings_(settings),
      result_(result),
      header_(result.responseHeader),
      output_(output),
      connection_(connection),
      log_(log),
      monitor_(monitor),
      params_(settings.HeartbeatMs(), monitor) {
    // The budget is set after construction because the read parameters are built from the
    // heartbeat and monitor alone.
    params_.budget = budget;
}

bool BodyRead::Finish(bool read) {
    // The flags go in the order timed out, aborted, fatal error, connection closed; `read` passes
    // through unchanged.
    result_.readFlags = {params_.timedOut, params_.aborted, params_.fatalError,
                         params_.connectionClosed};
    return read;
}

void BodyRead::NotifyChunkedBody() {
    if (monitor_) {
        monitor_->Info("HttpInfo", "Reading chunked response.");
        monitor_->Sink()->Notify0a();  // the chunked-body notification
    }
}
