#include "tests/app/ProgramCaseClient.h"

#include "tests/app/EndToEndSupport.h"
#include "tests/support/CaseText.h"

namespace httpcase {
namespace {

// The program is built as this test is. A sanitized program's memory is mostly the sanitizer's
// (shadow memory, guard zones around every block, a quarantine of freed blocks), so its peak
// says nothing about the program's own use and is checked in the plain build only.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedProgram = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizedProgram = true;
#else
constexpr bool kSanitizedProgram = false;
#endif
#else
constexpr bool kSanitizedProgram = false;
#endif

std::string Entry(const testsupport::AppLogEntry& entry) {
    return entry.type + "\t" + entry.val2 + "\t" + entry.val3;
}

// "a b" as the arguments "a" and "b"; the program joins its arguments with single blanks, so
// the command line it sees is the text itself.
std::vector<std::string> Arguments(const std::string& commandLine) {
    std::vector<std::string> arguments;
    size_t start = 0;
    for (size_t blank; (blank = commandLine.find(' ', start)) != std::string::npos;
         start = blank + 1) {
        arguments.push_back(commandLine.substr(start, blank - start));
    }
    arguments.push_back(commandLine.substr(start));
    return arguments;
}

class ProgramClient : public CaseClient {
public:
    std::set<std::string> Keys() const override {
        return {"exit",   "killed",       "seconds", "peak-memory", "output",       "applog-last",
                "applog", "applog-steps", "export",  "export-xml",  "export-folder"};
    }

    bool Checks(const std::string& key) const override {
        return key != "peak-memory" || !kSanitizedProgram;
    }
    void Cwd(const std::string& folder) override { run_.SetWorkingFolder(folder); }
    void Limit(int seconds) override { limitSeconds_ = seconds; }
    void Env(const std::string& name, const std::string& value) override {
        env_.emplace_back(name, value);
    }
    std::string DataFolder() const override { return run_.DataFolder(); }

    Outputs Fetch(const std::string& url) override {
        const e2e::ProgramResult result = run_.Run(Arguments(url), limitSeconds_, env_);
        Outputs out;
        out["exit"] = std::to_string(result.exitValue);
        out["killed"] = result.killed ? "yes" : "no";
        out["seconds"] = std::to_string(result.seconds);
        out["peak-memory"] = std::to_string(static_cast<double>(result.peakKb) / 1024);
        out["output"] = result.output;
        const std::vector<testsupport::AppLogEntry> log = run_.Log();
        out["applog-steps"] = "";
        for (size_t i = 0; i < log.size(); ++i) {
            out["applog(" + std::to_string(i + 1) + ")"] = Entry(log[i]);
            out["applog-steps"] += log[i].type + " " + log[i].val2 + "\n";
        }
        if (!log.empty()) {
            out["applog-last"] = Entry(log.back());
        }
        if (const auto exported = run_.ExportBytes()) {
            out["export"] = *exported;
            out["export-xml"] = e2e::StrictXmlReading(*exported);
        }
        out["export-folder"] = run_.ExportFolderListing();
        return out;
    }

    std::string Show(const std::string& key, const std::string& value) const override {
        if (key == "export") {
            return e2e::ExportText(value);
        }
        return key == "output" || key == "export-xml" ? "\n" + value : CaseClient::Show(key, value);
    }

private:
    e2e::FeedRun run_;
    double limitSeconds_ = 40;
    std::vector<std::pair<std::string, std::string>> env_;
};

}  // namespace

std::unique_ptr<CaseClient> MakeProgramClient(const CaseEnvironment&) {
    return std::make_unique<ProgramClient>();
}

}  // namespace httpcase
