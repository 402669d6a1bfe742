#pragma once
// The end of a run once the feed is downloaded: find channel 0, create Temp_RSS.xml, write it,
// and log the end. Returns the program's exit value: 0 after a complete export, -1 when the feed
// has no channel or the export file cannot be created or written (then no document exists).
//
// The document is written to Temp_RSS.xml.partial in the same folder, put on the disk, and only
// then renamed to Temp_RSS.xml: a reader finds the whole document or none, even when the run is
// killed half-way or the disk fills up. A file that cannot be written whole ends the run on the
// "Create file fail" road, and the partial file is removed.

#include <string>

#include "app/RunFolders.h"

class DiagnosticDump;
class QvRss;

// `dump`, when given, receives the feed object's diagnostic log when no channel is found.
int ExportFeed(QvRss& feed, const RunFolders& folders, const std::u16string& urlForLog,
               const DiagnosticDump* dump = nullptr);

// The URL as the log shows it: a password in it as "****" (HideUrlPassword), each byte widened
// to a UTF-16 code unit, at most 255 of them.
std::u16string UrlForLog(const std::string& commandLine);
