#pragma once
// What the end-to-end tests share: running the real kFeedDoc program in a data folder of its
// own, and building and showing the bytes an export document must have.

#include <optional>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace e2e {

// The last log lines of the program's ends that the tests look for.
constexpr const char* kSuccess = "XML Created. Application Successfully Ends";
constexpr const char* kDownloadFailed = "Downloading RSS Failed :";
constexpr const char* kNoChannel = "Unable to locate a Channel";

struct ProgramResult {
    int exitValue = -1;   // the exit status; -1 when the program was killed or did not run
    bool killed = false;  // it outlived its time limit
    double seconds = 0;
    long peakKb = 0;     // the most memory it held at once (resident set, in kilobytes)
    std::string output;  // what it wrote to standard output and standard error
};

// Runs argv[0] with the arguments after it and `env` added to (or replacing in) this process's
// environment, in `workingFolder` (this process's when empty); a program still running after
// limitSeconds is killed.
ProgramResult RunProgram(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& env,
                         double limitSeconds, const std::string& outputFile,
                         const std::string& workingFolder = "");

// A fresh PROGRAMDATA for one run of kFeedDoc, with an empty registry stand-in.
class FeedRun {
public:
    // withVqts: make <data>/vQTS, the one folder the program expects to find.
    explicit FeedRun(bool withVqts = true);

    // kFeedDoc with these command-line arguments (the program joins them with blanks) and, in
    // its environment, the variables of `env` besides those of the data folder.
    ProgramResult Run(const std::vector<std::string>& arguments, double limitSeconds = 40,
                      const std::vector<std::pair<std::string, std::string>>& env = {});
    // Runs the program in this folder rather than in the test's own.
    void SetWorkingFolder(const std::string& folder) { workingFolder_ = folder; }
    ProgramResult Run(const std::string& url, double limitSeconds = 40) {
        return Run(std::vector<std::string>{url}, limitSeconds);
    }

    std::string DataFolder() const { return dir_ / "TALVEX"; }
    std::string ExportFolder() const { return DataFolder() + "/vQTS/DuCor/RssLinks"; }
    std::string ExportPath() const { return ExportFolder() + "/Temp_RSS.xml"; }
    // The names of the files in the export folder, in name order, separated by blanks.
    std::string ExportFolderListing() const;
    // The export document's bytes, or nullopt when there is none.
    std::optional<std::string> ExportBytes() const;
    std::vector<testsupport::AppLogEntry> Log() const {
        return testsupport::ReadApplicationLog(DataFolder());
    }
    // The last application log line, or an empty entry when there is none.
    testsupport::AppLogEntry LastLogLine() const;

private:
    testsupport::TempFolder dir_;
    std::string workingFolder_;
};

// The path of the kFeedDoc program under test.
std::string ProgramPath();

// An export document as the program writes it: byte-order mark, UTF-16LE, line feeds as CR LF.
struct ExportItem {
    std::u16string title, link, pubdate, description, author, guid;
};
std::string ExportDocument(const std::u16string& title, const std::u16string& link,
                           const std::u16string& description, const std::vector<ExportItem>& items);

// An export document's bytes as readable UTF-8 text for comparisons: the byte-order mark shows as
// "[FF FE]", every UTF-16LE unit as its character (CR LF kept), and an odd last byte as "[odd XX]".
// Two byte strings give the same text only when they are the same bytes.
std::string ExportText(const std::string& bytes);
std::string ExportText(const std::optional<std::string>& bytes);  // "(no document)" for none

// What a strict XML reader (Python's expat) makes of a document's bytes: "well-formed" and then
// one line "tag=text" for every element that holds text (the text with \r, \n, \t, \\ and
// anything beyond printable ASCII escaped), or "not well-formed: " and expat's reason.
std::string StrictXmlReading(const std::string& bytes);

// A small RSS 2.0 feed (UTF-8 text) whose items have a title, link, date, description and author.
struct FeedItem {
    std::string title, link, pubDate, description, author;
};
std::string RssFeed(const std::string& title, const std::vector<FeedItem>& items);

}  // namespace e2e
