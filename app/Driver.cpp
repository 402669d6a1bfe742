#include "app/Driver.h"

#include <memory>

#include "app/CertificateSettings.h"
#include "app/DiagnosticDump.h"
#include "app/DownloadLimits.h"
#include "app/ExportRun.h"
#include "app/RunFolders.h"
#include "app/RunLog.h"
#include "app/StartUp.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Utf16Text.h"
#include "rss/QvRss.h"

namespace {

int DownloadAndExport(const std::string& commandLine, const RunFolders& folders,
                      const platform::LocalDateTime& runStart) {
    const DiagnosticDump dump(folders.dataFolder, runStart, commandLine);
    LogInfo(u"Creating QvRss object:");
    QvRss feed;
    feed.Impl().SetDownloadLimits(ProgramDownloadLimits());
    feed.Impl().SetCertificateVerification(ProgramCertificateVerification());
    const std::u16string urlForLog = UrlForLog(commandLine);
    LogInfo(u"Creating XML for Link:", urlForLog);
    // The download gets the whole command line; only the log copy is cut.
    if (!feed.DownloadRss(commandLine.c_str())) {
        LogError(u"Downloading RSS Failed :", urlForLog);
        dump.Write(feed.Impl().GetLog());
        return -1;
    }
    LogInfo(u"Downloading RSS Success :");
    return ExportFeed(feed, folders, urlForLog, &dump);
}

}  // namespace

int RunWithCatchAll(const std::function<int()>& job, const std::string& partialExportPath) {
    try {
        return job();
    } catch (...) {
        try {
            if (!partialExportPath.empty() && platform::PathExists(partialExportPath)) {
                platform::DeleteFilePath(partialExportPath);
            }
        } catch (...) {
        }
        return -1;
    }
}

int RunFeedDoc(const std::string& commandLine) {
    // Filled in by the job once the folders are known; the catch-all reads it through its
    // reference when the job throws.
    std::string partialExportPath;
    // The diagnostic dump is named after the moment the run started.
    const platform::LocalDateTime runStart = platform::LocalNow();
    return RunWithCatchAll(
        [&] {
            const RunFolders folders = DetermineRunFolders();
            partialExportPath = platform::Utf16ToUtf8(folders.PartialExportPath());
            StartRun(folders);
            return DownloadAndExport(commandLine, folders, runStart);
        },
        partialExportPath);
}
