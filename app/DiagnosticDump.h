#pragma once
// The library's diagnostic log of a failed call, kept for whoever asks why a run failed. The
// application log says only which step ended the run ("Downloading RSS Failed :"); with
// KFEEDDOC_DIAGNOSTICS set (to any non-empty value) a failed run also writes the story of the
// call that failed, as text and as XML, into the log folder:
//
//   <data>/ApplicationLog/kFeedDoc_DDMMYYYY_HHMMSS_Diagnostic.txt
//   <data>/ApplicationLog/kFeedDoc_DDMMYYYY_HHMMSS_Diagnostic.xml
//
// named after the date and time the run started. Credentials are taken out first (see
// LogRedaction.h). Without the variable nothing is written, and nothing is ever written to the
// application log: its last line stays the one the failure logged. A dump that cannot be written
// (no log folder) is skipped without a word; it never changes how the run ends.

#include <string>

#include "platform/Clock.h"

class LogBase;

inline constexpr const char* kDiagnosticsVariable = "KFEEDDOC_DIAGNOSTICS";

class DiagnosticDump {
public:
    // Reads the variable once; `runStart` names the files, `url` is the command line (for the
    // credentials to take out).
    DiagnosticDump(const std::u16string& dataFolder, const platform::LocalDateTime& runStart,
                   std::string url);

    bool Wanted() const { return wanted_; }

    // Writes both renderings of `log` when wanted. A second dump in the same second gets a
    // numbered name ("..._Diagnostic_2.txt") rather than replacing the first.
    void Write(LogBase& log) const;

    // The file name without its extension, as the run's start gives it.
    static std::string BaseName(const platform::LocalDateTime& runStart);

private:
    bool wanted_;
    std::string logFolder_;
    std::string baseName_;
    std::string url_;
};
