#pragma once
// Logger: the diagnostic log that keeps its tree. Every operation holds the logger's own lock,
// so several threads may write to one logger (their entries interleave in one tree).

#include <cstddef>

#include "core/ErrorLog.h"
#include "core/LogBase.h"
#include "core/QuorvelCritSec.h"

class Logger : public LogBase, public QuorvelCritSec {
public:
    Logger() = default;
    ~Logger() override;

    void GetAsXml(StringBuffer& out) override;
    void GetAsHtml(StringBuffer& out) override;
    void GetAsText(StringBuffer& out) override;
    bool AddError(const char* text) override;
    bool AddInfo(const char* text) override;
    bool AddRaw(const char* text) override;
    bool ResetLog() override;
    bool OpenContext(const char* name, bool flag = true) override;
    bool CloseContext() override;
    bool AddData(const char* tag, const char* value) override;
    bool AddDataInt(const char* tag, int32_t value) override;
    bool AddDataInt64(const char* tag, int64_t value) override;
    bool AddDataHex(const char* tag, uint32_t value) override;
    void AddTickCount(const char* tag) override;
    // Renders the tree as XML into the file at `path` (replacing it); the flag is not used.
    bool WriteLogFile(bool flag, const char* path) override;

    // A data entry that reads as AddData(tag, value) would, with the texts kept by reference:
    // both must outlive the log, and the tag must already be clean (see ErrorLog). For the
    // fixed entries every public method begins with.
    void AddFixedData(const char* tag, const char* value);

    // The start of a public method in one step under the lock: the log cleared, a context named
    // after the method entered, then the fixed entries (tag and value pairs, see AddFixedData).
    void StartMethod(const char* name, const char* const (*fixed)[2], size_t fixedCount);

    // For inspection by tests and tools.
    const ErrorLog& Tree() const { return log_; }

private:
    ErrorLog log_;
};
