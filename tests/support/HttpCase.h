#pragma once
// One HTTP case as a case file describes it (tests/support/HttpCases.md has the format): the
// servers with the answers they give, and the client's script (settings, fetches and the checks
// on what came out). Values are kept as written; they are expanded (CaseText.h) when the case
// runs, because they may name ports and requests that exist only then.

#include <map>
#include <string>
#include <vector>

namespace httpcase {

// One answer of a server to one request, and what the server does next.
struct AnswerSpec {
    enum class Then { Keep, Close, Stall, WaitClose };

    struct Piece {
        enum class Kind {
            Once,     // the text, after the pause
            Trickle,  // the text one byte at a time, each byte after the pause
            Endless,  // the text again and again until the client goes
        };
        int pauseMs = 0;
        std::string text;
        Kind kind = Kind::Once;
    };

    // A status answer ("reply 200 OK"): the status line, the fields, a Content-Length for the
    // body (unless noLength), an empty line and the body. A raw answer ("reply raw") is its
    // pieces, byte for byte.
    bool raw = false;
    std::string status;
    std::vector<std::string> fields;
    std::string body;
    bool noLength = false;
    std::vector<Piece> pieces;

    Then then = Then::Keep;
    int thenMs = 0;  // Stall: how long to hold the connection; WaitClose: the longest wait
    int times = 1;   // given to this many requests in a row
    int line = 0;
};

struct ServerSpec {
    std::string name;  // "" for the main server
    std::string layer = "plain";
    bool ipv6 = false;  // listens on ::1 instead of 127.0.0.1
    std::vector<AnswerSpec> answers;
    int line = 0;
};

// A check: `expect key(arg)@server op [count] value`.
struct Expectation {
    std::string key;
    std::string arg;     // "" when the key takes none
    std::string server;  // "" for the main server (server keys only)
    std::string op;      // = != has lacks count < <= > >= absent matches-file
    int count = 0;       // for "count"
    std::string value;
};

struct Step {
    enum class Kind { Set, Env, Sink, File, Cwd, Limit, InitialText, Channel, Fetch, Expect };
    Kind kind;
    // Set: the setting; Env: the variable; Sink: the behaviour; File: the path; Channel: what the
    // secure channel does
    std::string name;
    // Set, Env, File, Cwd, Limit, InitialText, Channel, Fetch: the value
    std::string value;
    Expectation expectation;
    int line = 0;
};

struct HttpCase {
    std::string file;                 // the case file's path
    std::string group;                // the file's name without its extension
    std::string name;                 // as written after "==="
    std::string via;                  // the entry point that plays the case: request, get, program
    std::vector<ServerSpec> servers;  // the main server first (it may have no answers)
    std::vector<Step> steps;          // the file's prelude first, then the case's own
    std::map<std::string, std::string> defines;
    int line = 0;
    bool slow = false;      // takes seconds: its test name ends in "__slow" (CTest label "slow")
    std::string loadError;  // set when the file could not be read as cases: the case fails

    // "<group>__<name>" with every character outside [A-Za-z0-9] as "_", and "__slow" after it
    // for a slow case.
    std::string TestName() const;
    std::string Where(int line) const { return file + ":" + std::to_string(line); }
};

// The cases of one file, in order. A fault in the file throws CaseError (CaseText.h) with its
// place.
std::vector<HttpCase> LoadCaseFile(const std::string& path);

// The cases of every "*.cases" file named, in order; a fault in any file is a fault of the run
// (it becomes one failing case named after the file, so that it cannot be overlooked).
std::vector<HttpCase> LoadCaseFiles(const std::vector<std::string>& paths);

}  // namespace httpcase
