#include "app/ExportRun.h"

#include <memory>

#include "app/DiagnosticDump.h"
#include "app/FeedExport.h"
#include "app/RunLog.h"
#include "core/StringBuffer.h"
#include "http/message/UrlCredentials.h"
#include "platform/FileSystem.h"
#include "platform/Utf16Text.h"
#include "platform/Utf16TextFile.h"
#include "rss/QvRss.h"

namespace {
constexpr size_t kLoggedUrlLimit = 255;
constexpr const char16_t* kCreateFileFailed =
    u"Create file fail ..\\DuCor\\RSSLinks\\Temp_RSS.xml :";
}  // namespace

std::u16string UrlForLog(const std::string& commandLine) {
    StringBuffer shown;
    HideUrlPassword(commandLine.c_str(), shown);
    const std::string_view text(shown.GetString(), shown.GetSize());
    return platform::WidenBytes(text.substr(0, kLoggedUrlLimit));
}

int ExportFeed(QvRss& feed, const RunFolders& folders, const std::u16string& urlForLog,
               const DiagnosticDump* dump) {
    std::unique_ptr<QvRss> channel(feed.GetChannel(0));
    if (!channel) {
        LogError(u"Unable to locate a Channel", urlForLog);
        if (dump) {
            dump->Write(feed.Impl().GetLog());
        }
        return -1;
    }
    LogInfo(u"open file from ..\\DuCor\\RSSLinks\\Temp_RSS.xml :");
    const std::string partialPath = platform::Utf16ToUtf8(folders.PartialExportPath());
    platform::Utf16TextFile file;
    if (!file.Open(partialPath, platform::Utf16TextFile::Mode::Create)) {
        LogError(kCreateFileFailed);
        return -1;
    }
    WriteFeedExport(*channel, file);
    const bool written = file.CloseDurably();
    if (!written ||
        !platform::RenameFile(partialPath, platform::Utf16ToUtf8(folders.ExportPath()))) {
        platform::DeleteFilePath(partialPath);
        LogError(kCreateFileFailed);
        return -1;
    }
    channel.reset();
    LogInfo(u"XML Created. Application Successfully Ends", urlForLog);
    return 0;
}
