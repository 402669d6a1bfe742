// The diagnostic dump of a failed run: written only when KFEEDDOC_DIAGNOSTICS asks for it, beside
// the application log, without credentials, and without touching the files the program always
// writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/LogRedaction.h"
#include "tests/app/EndToEndSupport.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestSupport.h"

namespace {

// A run of the real program in a data folder of its own, with the variable as given (nullptr:
// unset).
struct DumpRun {
    testsupport::TempFolder dir;
    e2e::ProgramResult result;

    DumpRun(const std::string& url, const char* variable) {
        testsupport::MakeFolders(DataFolder() + "/vQTS");
        std::vector<std::pair<std::string, std::string>> env = {
            {"PROGRAMDATA", dir.Path()},
            {"QV_REGISTRY_ROOT", dir / "registry"},
            {"QV_ANSI_CODEPAGE", "1252"}};
        std::vector<std::string> argv = {e2e::ProgramPath(), url};
        if (variable) {
            env.emplace_back("KFEEDDOC_DIAGNOSTICS", variable);
        } else {
            // Unset even when the test itself runs with it.
            argv.insert(argv.begin(), {"/usr/bin/env", "-u", "KFEEDDOC_DIAGNOSTICS"});
        }
        result = e2e::RunProgram(argv, env, 40, dir / "output.txt");
    }

    std::string DataFolder() const { return dir / "TALVEX"; }
    // Every file below the data folder, as paths relative to it, sorted.
    std::vector<std::string> Files() const {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(DataFolder())) {
            if (entry.is_regular_file()) {
                files.push_back(std::filesystem::relative(entry.path(), DataFolder()).string());
            }
        }
        std::sort(files.begin(), files.end());
        return files;
    }
    // The dump files (".txt" and ".xml"), relative to the data folder.
    std::vector<std::string> DumpFiles() const {
        std::vector<std::string> dumps;
        for (const std::string& file : Files()) {
            if (file.find("_Diagnostic") != std::string::npos) {
                dumps.push_back(file);
            }
        }
        return dumps;
    }
    std::string Read(const std::string& relative) const {
        return testsupport::ReadFileBytes(DataFolder() + "/" + relative);
    }
};

// The log entries without their date and time, which differ from run to run, and with the run's
// own data folder written as "<data>".
std::vector<std::string> LogLines(const std::string& dataFolder) {
    std::vector<std::string> lines;
    for (const auto& entry : testsupport::ReadApplicationLog(dataFolder)) {
        std::string datum = entry.val3;
        if (datum.rfind(dataFolder, 0) == 0) {
            datum = "<data>" + datum.substr(dataFolder.size());
        }
        lines.push_back(entry.module + "\t" + entry.type + "\t" + entry.val1 + "\t" + entry.val2 +
                        "\t" + datum);
    }
    return lines;
}

// Answers each of its connections' first request with a 404 and closes it.
struct MissingFeedServer {
    testsupport::LoopbackServer server{[](testsupport::ServerConnection& connection) {
                                           connection.ReceiveUntil("\r\n\r\n", 3000);
                                           connection.Send(
                                               "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n"
                                               "Connection: close\r\n\r\ngone");
                                       },
                                       16};
    std::string Url() const {
        return "http://127.0.0.1:" + std::to_string(server.Port()) + "/feed.xml";
    }
};

// Answers every request with 401 and a Basic challenge, keeping what it was sent.
struct RefusingServer {
    std::string received;
    testsupport::LoopbackServer server{[this](testsupport::ServerConnection& connection) {
                                           for (int i = 0; i < 4; ++i) {
                                               const std::string request =
                                                   connection.ReceiveUntil("\r\n\r\n", 3000);
                                               if (request.empty()) {
                                                   return;
                                               }
                                               received += request;
                                               connection.Send(
                                                   "HTTP/1.1 401 Unauthorized\r\n"
                                                   "WWW-Authenticate: Basic realm=\"feeds\"\r\n"
                                                   "Content-Length: 6\r\n\r\ndenied");
                                           }
                                       },
                                       4};
};

TEST(DiagnosticDump, UnsetOrEmptyWritesNothingAndLeavesTheLogAsItWas) {
    MissingFeedServer missing;
    const std::string url = missing.Url();
    DumpRun unset(url, nullptr);
    DumpRun empty(url, "");
    DumpRun set(url, "1");
    for (const DumpRun* run : {&unset, &empty, &set}) {
        ASSERT_FALSE(run->result.killed);
        EXPECT_EQ(run->result.exitValue, 255) << run->result.output;
        EXPECT_EQ(run->result.output, "");
    }
    // Without the variable the data folder holds the day's log and nothing else.
    ASSERT_EQ(unset.Files().size(), 1u);
    EXPECT_EQ(unset.Files()[0].rfind("ApplicationLog/kFeedDoc_", 0), 0u);
    EXPECT_EQ(empty.Files(), unset.Files());
    // With it, the same log lines, and the dump beside them.
    EXPECT_EQ(set.DumpFiles().size(), 2u);
    EXPECT_EQ(LogLines(set.DataFolder()), LogLines(unset.DataFolder()));
    EXPECT_EQ(LogLines(empty.DataFolder()), LogLines(unset.DataFolder()));
    ASSERT_FALSE(LogLines(set.DataFolder()).empty());
    EXPECT_EQ(testsupport::ReadApplicationLog(set.DataFolder()).back().val2, e2e::kDownloadFailed);
}

TEST(DiagnosticDump, AFailedDownloadWithCredentialsIsDumpedWithoutThem) {
    RefusingServer refusing;
    const std::string password = "s3cret%40pw";  // "s3cret@pw" once decoded
    const std::string url = "http://ann:" + password +
                            "@127.0.0.1:" + std::to_string(refusing.server.Port()) +
                            "/private/feed.xml";
    DumpRun run(url, "yes");
    ASSERT_FALSE(run.result.killed);
    EXPECT_EQ(run.result.exitValue, 255);
    // The credentials did travel: the dump has something to hide.
    EXPECT_NE(refusing.received.find("Authorization: Basic "), std::string::npos)
        << refusing.received;

    const auto dumps = run.DumpFiles();
    ASSERT_EQ(dumps.size(), 2u);
    const std::string stem = dumps[0].substr(0, dumps[0].size() - 4);
    EXPECT_EQ(dumps[0], stem + ".txt");
    EXPECT_EQ(dumps[1], stem + ".xml");
    // ApplicationLog/kFeedDoc_DDMMYYYY_HHMMSS_Diagnostic
    EXPECT_EQ(stem.size(),
              std::string("ApplicationLog/kFeedDoc_DDMMYYYY_HHMMSS_Diagnostic").size());
    const std::string logName = run.Files()[0];  // ApplicationLog/kFeedDoc_DDMMYYYY.Log
    EXPECT_EQ(stem.substr(0, logName.size() - 4), logName.substr(0, logName.size() - 4));

    for (const std::string& dump : dumps) {
        const std::string text = run.Read(dump);
        SCOPED_TRACE(dump + ":\n" + text);
        EXPECT_NE(text.find("DownloadRss"), std::string::npos);
        EXPECT_NE(text.find("Failed."), std::string::npos);
        EXPECT_NE(text.find("ann:****@127.0.0.1"), std::string::npos);
        for (const std::string secret : {"s3cret", "YW5uOnMzY3JldEBwdw", "YW5uOnMzY3JldCU0MHB3"}) {
            EXPECT_EQ(text.find(secret), std::string::npos) << secret;
        }
    }
    EXPECT_NE(run.Read(dumps[1]).find("<DownloadRss>"), std::string::npos);
    EXPECT_EQ(testsupport::ReadApplicationLog(run.DataFolder()).back().val2, e2e::kDownloadFailed);
}

TEST(DiagnosticDump, AFeedWithoutAChannelDumpsTheChannelLookup) {
    testsupport::LoopbackServer server([](testsupport::ServerConnection& connection) {
        connection.ReceiveUntil("\r\n\r\n", 3000);
        const std::string body = "<rss version=\"2.0\"><nochannel/></rss>";
        connection.Send("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    });
    DumpRun run("http://127.0.0.1:" + std::to_string(server.Port()) + "/feed.xml", "1");
    EXPECT_EQ(run.result.exitValue, 255);
    EXPECT_EQ(testsupport::ReadApplicationLog(run.DataFolder()).back().val2, e2e::kNoChannel);
    const auto dumps = run.DumpFiles();
    ASSERT_EQ(dumps.size(), 2u);
    EXPECT_NE(run.Read(dumps[0]).find("GetChannel"), std::string::npos) << run.Read(dumps[0]);
}

TEST(LogRedaction, TakesOutEveryFormOfTheUrlCredentials) {
    struct Case {
        const char* url;
        const char* rendered;
        const char* expected;
    };
    const Case cases[] = {
        {"http://ann:pw1@h/f", "url: http://ann:pw1@h/f", "url: http://ann:****@h/f"},
        // Percent-encoded in the URL, decoded in the log; a password may hold "@" and ":".
        {"http://ann:a%40b:c@h/f", "login ann password a@b:c", "login ann password ****"},
        // Basic credentials, alone and as a header line of a logged request.
        {"https://ann:pw1@h/", "auth YW5uOnB3MQ==", "auth ****"},
        {"http://h/", "GET / HTTP/1.1\r\nAuthorization: Basic eDp5\r\nHost: h\r\n",
         "GET / HTTP/1.1\r\nAuthorization: ****\r\nHost: h\r\n"},
        {"http://h/", "Proxy-Authorization: Basic eDp5", "Proxy-Authorization: ****"},
        // Nothing to hide: an "@" after the path is no user information.
        {"http://h/a@b:c", "url: http://h/a@b:c", "url: http://h/a@b:c"},
        {"http://ann@h/", "url: http://ann@h/", "url: http://ann@h/"},
        // Read the way the library reads it: without a scheme, the text starts with the host.
        {"ann:pw1@h/f", "url: ann:pw1@h/f", "url: ann:****@h/f"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RedactCredentials(c.rendered, c.url), c.expected) << c.url;
    }
}

}  // namespace
