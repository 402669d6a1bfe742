#include "app/DiagnosticDump.h"

#include <cstdio>
#include <utility>

#include "app/LogRedaction.h"
#include "core/LogBase.h"
#include "core/StringBuffer.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/Utf16Text.h"

namespace {

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    platform::BinaryFile file;
    return file.Open(path, platform::BinaryFile::Mode::WriteTruncate) &&
           file.Write(bytes.data(), bytes.size());
}

std::string Rendered(void (LogBase::*render)(StringBuffer&), LogBase& log) {
    StringBuffer out;
    (log.*render)(out);
    return std::string(out.GetString(), out.GetSize());
}

}  // namespace

DiagnosticDump::DiagnosticDump(const std::u16string& dataFolder,
                               const platform::LocalDateTime& runStart, std::string url)
    : wanted_(platform::EnvironmentValue(kDiagnosticsVariable).has_value()),
      logFolder_(platform::Utf16ToUtf8(dataFolder) + "/ApplicationLog"),
      baseName_(BaseName(runStart)),
      url_(std::move(url)) {}

std::string DiagnosticDump::BaseName(const platform::LocalDateTime& runStart) {
    char text[64];
    std::snprintf(text, sizeof text, "kFeedDoc_%02d%02d%04d_%02d%02d%02d_Diagnostic", runStart.day,
                  runStart.month, runStart.year, runStart.hour, runStart.minute, runStart.second);
    return text;
}

void DiagnosticDump::Write(LogBase& log) const {
    if (!wanted_ || !platform::PathExists(logFolder_)) {
        return;
    }
    std::string stem = logFolder_ + "/" + baseName_;
    for (int number = 2; platform::PathExists(stem + ".txt") || platform::PathExists(stem + ".xml");
         ++number) {
        stem = logFolder_ + "/" + baseName_ + "_" + std::to_string(number);
    }
    WriteWholeFile(stem + ".txt", RedactCredentials(Rendered(&LogBase::GetAsText, log), url_));
    WriteWholeFile(stem + ".xml", RedactCredentials(Rendered(&LogBase::GetAsXml, log), url_));
}
