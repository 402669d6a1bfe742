/*
 * Plays one HTTP case from start to finish. CaseRun builds the client named by the case's `via`,
 * starts one HttpCaseServer for each server spec and gives each its answers expanded to bytes,
 * then runs the steps in order. Fetch steps store the client's outputs. Expect steps compare those
 * outputs, or what a server recorded, against expanded text, and fixture files are one form of
 * that comparison. A missed expectation is reported with ADD_FAILURE_AT and the run goes on. A
 * CaseError from a step ends the run, and RunCase reports it with the step's location.
 */
#include "tests/support/HttpCaseRunner.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <thread>

#include "tests/support/CaseText.h"
#include "tests/support/HttpCaseServer.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestSupport.h"

namespace httpcase {
namespace {

// Keys every case has: what its servers saw. They take "@name" for a server other than the main.
const std::set<std::string> kServerKeys = {"requests", "request",     "request-line",
                                           "targets",  "connections", "closed-by-client"};

constexpr int kServerWaitMs = 2000;   // how long a server count may take to reach its value
constexpr int kSettleWaitMs = 40000;  // the longest an answer may keep a server busy

// This is the message thrown by every default CaseClient step that refuses, naming the step as the
// case file spells it.
std::string NotFor(const char* step) {
    return std::string("this entry point has no `") + step + "` step";
}

// Counts overlapping matches, because each search restarts one character after the last hit: "aa"
// occurs 3 times in "aaaa". An empty part would match at every position, so it is refused.
size_t Occurrences(const std::string& text, const std::string& part) {
    if (part.empty()) {
        throw CaseError("`count` needs a text to count");
    }
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// strtod must consume the whole text: "12" gives 12.0, while "12ms" and "" throw. Leading
// whitespace is accepted by strtod.
double NumberOf(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0') {
        throw CaseError("\"" + text + "\" is not a number");
    }
    return value;
}

// Takes the text between the first space and the next " HTTP/": "GET /a?b HTTP/1.1\r\n" gives
// "/a?b". When either mark is missing the result is "".
std::string RequestTarget(const std::string& request) {
    const size_t start = request.find(' ');
    const size_t end = request.find(" HTTP/", start + 1);
    if (start == std::string::npos || end == std::string::npos) {
        return "";
    }
    return request.substr(start + 1, end - start - 1);
}

// The first line in which the two texts differ, with its number, for a readable failure.
std::string FirstDifference(const std::string& actual, const std::string& expected) {
    size_t lineStart = 0;
    int line = 1;
    for (size_t i = 0; i < actual.size() && i < expected.size() && actual[i] == expected[i]; ++i) {
        if (actual[i] == '\n') {
            lineStart = i + 1;
            ++line;
        }
    }
    // Gives "(end)" when a text has nothing from lineStart on, meaning the text ended at the last
    // shared newline.
    auto lineAt = [lineStart](const std::string& text) {
        if (lineStart >= text.size()) {
            return std::string("(end)");
        }
        return Printable(text.substr(lineStart, text.find('\n', lineStart) - lineStart));
    };
    return "line " + std::to_string(line) + "\n  now:  " + lineAt(actual) +
           "\n  kept: " + lineAt(expected);
}

// What a fixture file keeps of an output: the case's ports as <port1>, <port2>... in the order
// in which the text first names them (as ":PORT" or "port: PORT"), the client's own port as
// <local> and elapsed times as <ms>, so that the file is the same from run to run.
std::string FixtureShape(std::string text, const std::vector<int>& casePorts) {
    // Pairs are sorted by position, so the numbering follows the order of first mention, not the
    // order of casePorts. A port never mentioned gets no number.
    std::vector<std::pair<size_t, int>> named;  // first place in the text, port
    for (const int port : casePorts) {
        std::smatch found;
        // The trailing \b keeps port 80 from matching the start of ":8080".
        const std::regex mention("(:|port: )" + std::to_string(port) + "\\b");
        if (std::regex_search(text, found, mention)) {
            named.push_back({static_cast<size_t>(found.position(0)), port});
        }
    }
    std::sort(named.begin(), named.end());
    for (size_t i = 0; i < named.size(); ++i) {
        // Every mention of the port is replaced, and $1 keeps the ":" or "port: " in front of it.
        text = std::regex_replace(
            text, std::regex("(:|port: )" + std::to_string(named[i].second) + "\\b"),
            "$1<port" + std::to_string(i + 1) + ">");
    }
    text = std::regex_replace(text, std::regex("(myPort_\\w*: )\\d+"), "$1<local>");
    return std::regex_replace(text, std::regex("Elapsed time: \\d+ millisec"),
                              "Elapsed time: <ms> millisec");
}

// Any non-empty value other than "0" turns updating on.
bool UpdatingFixtures() {
    const char* update = std::getenv("QV_UPDATE_FIXTURES");
    return update && *update && std::string(update) != "0";
}

// One run of one case.
class CaseRun {
public:
    // The factory lookup comes first, so an unknown `via` throws before any server starts. All
    // servers are created before any of them is given its answers, because expanding an answer
    // goes through Port(), which indexes servers_. An answer may name the port of a server listed
    // after its own.
    CaseRun(const HttpCase& c, const ClientFactories& clients) : c_(c) {
        const auto factory = clients.find(c.via);
        if (factory == clients.end()) {
            throw CaseError(c.Where(c.line) + ": no entry point \"" + c.via +
                            "\" in this test program");
        }
        // Picked once per run, so every expansion and the fixture shaping see the same number.
        unusedPort_ = testsupport::LoopbackServer::UnusedPort();
        client_ = factory->second(CaseEnvironment{temp_.Path()});
        for (const ServerSpec& spec : c.servers) {
            servers_.push_back(std::make_unique<HttpCaseServer>(
                spec.layer, spec.ipv6 ? testsupport::LoopbackServer::Address::Ipv6
                                      : testsupport::LoopbackServer::Address::Ipv4));
        }
        for (size_t i = 0; i < c.servers.size(); ++i) {
            servers_[i]->Play(Answers(c.servers[i]));
        }
    }

    // Missed expectations do not throw, so only a CaseError stops the remaining steps. It gains
    // the failing step's location on the way out.
    void Run() {
        for (const Step& step : c_.steps) {
            try {
                RunStep(step);
            } catch (const CaseError& error) {
                throw CaseError(c_.Where(step.line) + ": " + error.what());
            }
        }
    }

private:
    // Built fresh for each step and each answer list. The lambdas capture this, so a context must
    // not outlive the run. An unknown name gives -1 from port but throws from host. Requests are
    // numbered from 1 and read from the first server only.
    TextContext Context() const {
        TextContext context;
        context.port = [this](const std::string& name) { return Port(name); };
        context.host = [this](const std::string& name) {
            return c_.servers.at(ServerIndex(name)).ipv6 ? "[::1]" : "127.0.0.1";
        };
        context.request = [this](int number) {
            const auto requests = servers_.at(0)->Requests();
            if (number < 1 || static_cast<size_t>(number) > requests.size()) {
                throw CaseError("the server received no request " + std::to_string(number));
            }
            return requests[number - 1];
        };
        context.defines = c_.defines;
        context.temp = temp_.Path();
        context.data = client_->DataFolder();
        context.fixtures = std::filesystem::path(c_.file).parent_path().string();
        context.unusedPort = unusedPort_;
        return context;
    }

    // Names are compared exactly. An expectation written without @name looks up the empty name
    // here.
    size_t ServerIndex(const std::string& name) const {
        for (size_t i = 0; i < c_.servers.size(); ++i) {
            if (c_.servers[i].name == name) {
                return i;
            }
        }
        throw CaseError("no server named \"" + name + "\"");
    }

    // Unlike ServerIndex, this returns -1 for an unknown name instead of throwing.
    int Port(const std::string& name) const {
        for (size_t i = 0; i < c_.servers.size(); ++i) {
            if (c_.servers[i].name == name) {
                return servers_[i]->Port();
            }
        }
        return -1;
    }

    // The answers of a server as bytes: `times` repeats, status answers with their length.
    std::vector<PlayedAnswer> Answers(const ServerSpec& spec) const {
        TextContext context = Context();
        std::vector<PlayedAnswer> played;
        for (const AnswerSpec& answer : spec.answers) {
            for (int repetition = 1; repetition <= answer.times; ++repetition) {
                context.repetition = repetition;
                try {
                    played.push_back(Played(answer, context));
                } catch (const CaseError& error) {
                    throw CaseError(c_.Where(answer.line) + ": " + error.what());
                }
            }
        }
        return played;
    }

    // Raw answers keep their pieces, pauses and kinds. Any other answer becomes one piece: the
    // status line, the fields, a Content-Length measured on the expanded body unless noLength is
    // set, a blank line and the body. A body "hi" gets "Content-Length: 2".
    static PlayedAnswer Played(const AnswerSpec& answer, const TextContext& context) {
        PlayedAnswer played{{}, answer.then, answer.thenMs};
        if (answer.raw) {
            for (const AnswerSpec::Piece& piece : answer.pieces) {
                played.pieces.push_back({piece.pauseMs, Expand(piece.text, context), piece.kind});
            }
            return played;
        }
        std::string bytes = Expand(answer.status, context) + "\r\n";
        for (const std::string& field : answer.fields) {
            bytes += Expand(field, context) + "\r\n";
        }
        const std::string body = Expand(answer.body, context);
        if (!answer.noLength) {
            bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        }
        played.pieces.push_back({0, bytes + "\r\n" + body});
        return played;
    }

    // The context is rebuilt for each step, so port numbers and request texts reflect the moment
    // the step runs.
    void RunStep(const Step& step) {
        const TextContext context = Context();
        switch (step.kind) {
            case Step::Kind::Set:
                client_->Set(step.name, Expand(step.value, context));
                break;
            case Step::Kind::Sink:
                client_->Sink(step.name);
                break;
            case Step::Kind::File: {
                const std::string path = Expand(step.name, context);
                // Parent folders are made first, so a path into a new subfolder can be written.
                testsupport::MakeFolders(std::filesystem::path(path).parent_path().string());
                testsupport::WriteFileBytes(path, Expand(step.value, context));
                break;
            }
            case Step::Kind::Cwd:
                client_->Cwd(Expand(step.value, context));
                break;
            case Step::Kind::Limit:
                // The limit is read as written, with no expansion.
                client_->Limit(std::stoi(step.value));
                break;
            case Step::Kind::Env:
                client_->Env(step.name, Expand(step.value, context));
                break;
            case Step::Kind::InitialText:
                client_->InitialText(Expand(step.value, context));
                break;
            case Step::Kind::Channel:
                client_->Channel(step.name, Expand(step.value, context));
                break;
            case Step::Kind::Fetch:
                // Before each fetch after the first, the servers get up to 40 s to finish the
                // answers already under way. The result of the wait is not checked, and outputs_
                // is replaced as a whole.
                if (fetched_) {
                    for (const auto& server : servers_) {
                        server->WaitUntilSettled(kSettleWaitMs);
                    }
                }
                outputs_ = client_->Fetch(Expand(step.value, context));
                fetched_ = true;
                break;
            case Step::Kind::Expect:
                if (!fetched_) {
                    throw CaseError("a check before the first fetch");
                }
                Check(step.expectation, step.line, context);
                break;
        }
    }

    // Counts come back as decimal text. "targets" joins each request's target with single spaces
    // and is "" when there are no requests. "request" and "request-line" take a 1-based number in
    // arg, truncated ("2.7" gives 2). A number out of range gives nullopt, so "absent" holds.
    // "request-line" is the text up to the first CRLF.
    std::optional<std::string> ServerValue(const Expectation& e) const {
        const HttpCaseServer& server = *servers_[ServerIndex(e.server)];
        const std::vector<std::string> requests = server.Requests();
        if (e.key == "requests") {
            return std::to_string(requests.size());
        }
        if (e.key == "connections") {
            return std::to_string(server.Connections());
        }
        if (e.key == "closed-by-client") {
            return std::to_string(server.ClosedByClient());
        }
        if (e.key == "targets") {
            std::string targets;
            for (const std::string& request : requests) {
                targets += (targets.empty() ? "" : " ") + RequestTarget(request);
            }
            return targets;
        }
        const int number = static_cast<int>(NumberOf(e.arg));
        if (number < 1 || static_cast<size_t>(number) > requests.size()) {
            return std::nullopt;
        }
        const std::string& request = requests[number - 1];
        return e.key == "request" ? request : request.substr(0, request.find("\r\n"));
    }

    std::optional<std::string> Value(const Expectation& e) const {
        if (kServerKeys.count(e.key)) {
            return ServerValue(e);
        }
        // Outputs with an argument are stored under "key(arg)": key pool-port with arg 0 looks up
        // "pool-port(0)".
        const auto found = outputs_.find(e.arg.empty() ? e.key : e.key + "(" + e.arg + ")");
        if (found == outputs_.end()) {
            return std::nullopt;
        }
        return found->second;
    }

    // "absent" is the only op that holds on a missing value, and every other op fails on one. For
    // "count", expected is the text being counted and e.count is the wanted number. Any op not
    // handled above compares as numbers, and both sides must parse or a CaseError ends the run.
    static bool Holds(const Expectation& e, const std::optional<std::string>& actual,
                      const std::string& expected) {
        if (e.op == "absent") {
            return !actual;
        }
        if (!actual) {
            return false;
        }
        if (e.op == "=") {
            return *actual == expected;
        }
        if (e.op == "!=") {
            return *actual != expected;
        }
        if (e.op == "has") {
            return actual->find(expected) != std::string::npos;
        }
        if (e.op == "lacks") {
            return actual->find(expected) == std::string::npos;
        }
        if (e.op == "count") {
            return Occurrences(*actual, expected) == static_cast<size_t>(e.count);
        }
        const double have = NumberOf(*actual);
        const double want = NumberOf(expected);
        return e.op == "<"    ? have < want
               : e.op == "<=" ? have <= want
               : e.op == ">"  ? have > want
                              : have >= want;
    }

    // The checks run in this order: @server is allowed only on server keys, the key must be one
    // the client lists, and a key the client cannot check in this build is skipped without a
    // report. matches-file branches off before any expansion.
    void Check(const Expectation& e, int line, const TextContext& context) {
        const bool serverKey = kServerKeys.count(e.key) > 0;
        if (!serverKey && !e.server.empty()) {
            throw CaseError("only what a server saw takes \"@" + e.server + "\"");
        }
        if (!serverKey && !client_->Keys().count(e.key)) {
            throw CaseError("\"" + e.key + "\" is not an output of the entry point \"" + c_.via +
                            "\"");
        }
        if (!serverKey && !client_->Checks(e.key)) {
            return;
        }
        if (e.op == "matches-file") {
            CheckFixture(e, line, context);
            return;
        }
        const std::string expected = Expand(e.value, context);
        std::optional<std::string> actual = Value(e);
        // A server's counts may trail the client by a moment (a close still on its way).
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kServerWaitMs);
        // Only "=" on a server key is retried, every 10 ms for up to 2 s, for instance
        // "connections = 2" while a close is still being counted.
        while (serverKey && e.op == "=" && !Holds(e, actual, expected) &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            actual = Value(e);
        }
        if (Holds(e, actual, expected)) {
            return;
        }
        // Rebuilds the key as the case file writes it, for example "request(2)@backup".
        const std::string key = e.key + (e.arg.empty() ? "" : "(" + e.arg + ")") +
                                (e.server.empty() ? "" : "@" + e.server);
        std::string message =
            "expect " + key + " " + e.op + (e.op == "count" ? " " + std::to_string(e.count) : "");
        if (e.op != "absent") {
            // A text looked for in the log is one line; the log itself is shown as it stands.
            message +=
                "\n  wanted: " + (e.key == "log" && e.op != "=" ? Printable(expected)
                                                                : client_->Show(e.key, expected));
        }
        if (!actual) {
            message += "\n  but there is no " + key;
        } else if (e.op == "count") {
            message += "\n  found " + std::to_string(Occurrences(*actual, expected)) +
                       " times in:\n" + client_->Show(e.key, *actual);
        } else {
            message += "\n  actual: " + client_->Show(e.key, *actual);
        }
        // ADD_FAILURE_AT does not throw, so the later steps still run.
        ADD_FAILURE_AT(c_.file.c_str(), line) << c_.name << ": " << message;
    }

    // `matches-file PATH`: the output, in its fixture shape, is the file's bytes. With
    // QV_UPDATE_FIXTURES=1 the file is written anew instead (review the difference).
    void CheckFixture(const Expectation& e, int line, const TextContext& context) {
        // Fixture paths are relative to the folder of the case file.
        const std::string path = context.fixtures + "/" + Expand(e.value, context);
        const std::optional<std::string> actual = Value(e);
        if (!actual) {
            ADD_FAILURE_AT(c_.file.c_str(), line) << c_.name << ": there is no " << e.key;
            return;
        }
        // Every server's port and the unused port are passed. FixtureShape numbers them by first
        // mention, not by this order.
        std::vector<int> ports;
        for (const auto& server : servers_) {
            ports.push_back(server->Port());
        }
        ports.push_back(unusedPort_);
        const std::string shaped = FixtureShape(*actual, ports);
        // When updating, nothing is compared and the file is rewritten on every run.
        if (UpdatingFixtures()) {
            testsupport::WriteFileBytes(path, shaped);
            return;
        }
        const std::string kept = testsupport::ReadFileBytes(path);
        // A file that reads as empty counts as no fixture.
        if (kept.empty()) {
            ADD_FAILURE_AT(c_.file.c_str(), line) << c_.name << ": no fixture " << path;
        } else if (shaped != kept) {
            ADD_FAILURE_AT(c_.file.c_str(), line)
                << c_.name << ": " << e.key << " differs from " << path << " at "
                << FirstDifference(shaped, kept);
        }
    }

    // This is a reference, so the case must outlive the run. Members are destroyed in reverse
    // order: servers_ goes before client_, and temp_ is removed last.
    const HttpCase& c_;
    testsupport::TempFolder temp_;
    int unusedPort_ = 0;
    std::unique_ptr<CaseClient> client_;
    std::vector<std::unique_ptr<HttpCaseServer>> servers_;
    Outputs outputs_;
    bool fetched_ = false;
};

}  // namespace

// Each default step throws a CaseError built with NotFor, so an entry point refuses any step it
// does not override. Set also names the variable.
void CaseClient::Set(const std::string& name, const std::string&) {
    throw CaseError(NotFor("set") + " (" + name + ")");
}
void CaseClient::Sink(const std::string&) {
    throw CaseError(NotFor("sink"));
}
void CaseClient::Cwd(const std::string&) {
    throw CaseError(NotFor("cwd"));
}
void CaseClient::Limit(int) {
    throw CaseError(NotFor("limit"));
}
void CaseClient::Env(const std::string& name, const std::string& value) {
    // Each variable stays set while its ScopedEnv lives in environment_, which is for as long as
    // the client lives.
    environment_.push_back(std::make_unique<testsupport::ScopedEnv>(name.c_str(), value));
}
void CaseClient::InitialText(const std::string&) {
    throw CaseError(NotFor("initial-text"));
}
void CaseClient::Channel(const std::string&, const std::string&) {
    throw CaseError(NotFor("channel"));
}

// Log values start on a new line after the label, and every other value is escaped onto one line.
std::string CaseClient::Show(const std::string& key, const std::string& value) const {
    // The log is many lines: shown as it is, it reads best.
    return key == "log" || key == "log-shape" ? "\n" + value : Printable(value);
}

// A case that failed to load fails at its own line without running. Any IPv6 server skips the test
// when the machine has no ::1. A CaseError from setup or from a step fails at the case's line, and
// its message already carries the step's location.
void RunCase(const HttpCase& c, const ClientFactories& clients) {
    if (!c.loadError.empty()) {
        ADD_FAILURE_AT(c.file.c_str(), c.line) << c.loadError;
        return;
    }
    for (const ServerSpec& server : c.servers) {
        if (server.ipv6 && !testsupport::LoopbackServer::Ipv6Available()) {
            GTEST_SKIP() << "this machine has no IPv6 loopback address (::1)";
        }
    }
    try {
        CaseRun(c, clients).Run();
    } catch (const CaseError& error) {
        ADD_FAILURE_AT(c.file.c_str(), c.line) << error.what();
    }
}

// An unreadable folder, or one without ".cases" files, yields one failing case instead of an empty
// suite. Sorting makes the order of cases independent of the directory listing.
std::vector<HttpCase> CaseFilesIn(const std::string& folder) {
    std::vector<std::string> paths;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".cases") {
            paths.push_back(entry.path().string());
        }
    }
    if (error || paths.empty()) {
        HttpCase missing;  // a test that fails, rather than a program without tests
        missing.file = folder;
        missing.group = "cases";
        missing.name = "folder";
        missing.loadError = folder + ": no case files";
        return {missing};
    }
    std::sort(paths.begin(), paths.end());
    return LoadCaseFiles(paths);
}

std::string CaseTestName(const ::testing::TestParamInfo<HttpCase>& info) {
    return info.param.TestName();
}

void PrintTo(const HttpCase& c, std::ostream* out) {
    *out << std::filesystem::path(c.file).filename().string() << ":" << c.line;
}

}  // namespace httpcase
