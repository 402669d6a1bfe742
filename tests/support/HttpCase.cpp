/*
 * Reads a case file into HttpCase values, and gathers many files into one list of uniquely named
 * tests. ReadLines turns the file into logical lines, dropping comments and blank lines and
 * joining "|" continuations. CaseFileReader then sends each indented line to the reply it last
 * opened, and each other line to the current case, or to the prelude before the first "===". Each
 * "===" starts from a copy of the prelude, so the settings, defines and steps written before it
 * begin every case. LoadCaseFiles turns a file's CaseError into one failing case and renames
 * repeated test names.
 */
#include "tests/support/HttpCase.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

#include "tests/support/CaseText.h"

namespace httpcase {
namespace {

// One logical line: its text, the text of the "|" lines that continue its value, whether it
// was indented, and where it started.
struct Line {
    std::string text;
    // The "|" lines are joined with no separator, so "| a" and "| b" give "ab"; a line break in a
    // value has to be written as an escape.
    std::string continuation;
    // Set even when the "|" text is empty, so that the reader can reject continuations under a
    // line that takes none.
    bool continued = false;
    // Only whether there was indentation is kept, so every depth means the same: a line under a
    // reply.
    bool indented = false;
    int number = 0;
};

// Only spaces and tabs count, both for indentation and for a blank line.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Reads the file into logical lines: comments and empty lines dropped, "| text" lines appended
// to the line before them.
std::vector<Line> ReadLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw CaseError(path + ": cannot be read");
    }
    std::vector<Line> lines;
    std::string text;
    // number counts every physical line, dropped ones included, so error places match the file.
    for (int number = 1; std::getline(in, text); ++number) {
        size_t start = 0;
        while (start < text.size() && IsBlank(text[start])) {
            ++start;
        }
        // "#" starts a comment only as the first non-blank character; a "#" later in a line is
        // kept as text.
        if (start == text.size() || text[start] == '#') {
            continue;
        }
        if (text[start] == '|') {
            if (lines.empty()) {
                throw CaseError(path + ":" + std::to_string(number) +
                                ": a \"|\" line continues nothing");
            }
            // One space after "|" is dropped and any further ones are kept: "|  x" adds " x".
            const size_t content =
                start + 1 < text.size() && text[start + 1] == ' ' ? start + 2 : start + 1;
            lines.back().continuation += text.substr(content);
            lines.back().continued = true;
            continue;
        }
        lines.push_back({text.substr(start), "", false, start > 0, number});
    }
    return lines;
}

// The first word of a text and the rest after one blank.
std::pair<std::string, std::string> Split(const std::string& text) {
    // Only a space separates, and only the first one: "a  b" gives "a" and " b", keeping the
    // second space.
    const size_t blank = text.find(' ');
    if (blank == std::string::npos) {
        return {text, ""};
    }
    return {text.substr(0, blank), text.substr(blank + 1)};
}

int Number(const std::string& text, const std::string& where) {
    // Only plain digits pass, so a sign, a space or empty text is an error.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        throw CaseError(where + ": \"" + text + "\" is not a number");
    }
    return std::stoi(text);
}

const std::set<std::string> kOps = {"=",  "!=", "has", "lacks",  "count",       "<",
                                    "<=", ">",  ">=",  "absent", "matches-file"};

// Example: "field(Location)@other has x" gives server "other" (cut first), arg "Location", key
// "field", op "has" and value "x".
Expectation ParseExpectation(const std::string& text, const std::string& where) {
    Expectation expectation;
    auto [spec, rest] = Split(text);
    const size_t at = spec.find('@');
    if (at != std::string::npos) {
        expectation.server = spec.substr(at + 1);
        spec.erase(at);
    }
    const size_t open = spec.find('(');
    if (open != std::string::npos) {
        // spec cannot be empty here because "(" was found in it.
        if (spec.back() != ')') {
            throw CaseError(where + ": \"" + spec + "\" lacks its \")\"");
        }
        expectation.arg = spec.substr(open + 1, spec.size() - open - 2);
        spec.erase(open);
    }
    expectation.key = spec;
    auto [op, value] = Split(rest);
    if (!kOps.count(op)) {
        throw CaseError(where + ": \"" + op + "\" is not a comparison (" +
                        "= != has lacks count < <= > >= absent matches-file)");
    }
    expectation.op = op;
    // "count 2 x" gives count 2 and value "x".
    if (op == "count") {
        auto [count, counted] = Split(value);
        expectation.count = Number(count, where);
        value = counted;
    }
    if (op == "absent" && !value.empty()) {
        throw CaseError(where + ": \"absent\" takes no value");
    }
    if (op == "matches-file" && value.empty()) {
        throw CaseError(where + ": \"matches-file\" needs the fixture's path");
    }
    expectation.value = value;
    return expectation;
}

class CaseFileReader {
public:
    // Server 0 is the main server from the start, so every case copied from the prelude has it at
    // index 0.
    explicit CaseFileReader(const std::string& path) : path_(path) {
        prelude_.file = path;
        prelude_.group = std::filesystem::path(path).stem().string();
        prelude_.servers.push_back({});
    }

    // where_ and the continuation are reset for each line; the check after the dispatch rejects
    // "|" lines under a line whose handler never called Value.
    std::vector<HttpCase> Read() {
        for (const Line& line : ReadLines(path_)) {
            where_ = path_ + ":" + std::to_string(line.number);
            continuation_ = line.continuation;
            continuationTaken_ = false;
            if (line.indented) {
                AnswerLine(line.text);
            } else {
                TopLine(line);
            }
            if (line.continued && !continuationTaken_) {
                throw CaseError(where_ + ": this line takes no \"|\" lines");
            }
        }
        Finish();
        return cases_;
    }

private:
    // A value with the "|" lines that continue it.
    std::string Value(const std::string& first) {
        // Calling Value marks the continuation as used; a continued line whose handler never calls
        // it fails in Read.
        continuationTaken_ = true;
        return first + continuation_;
    }

    // Before the first "===" every line goes to the prelude; after it, only to the latest case.
    HttpCase& Current() { return cases_.empty() ? prelude_ : cases_.back(); }

    // Only the latest case is checked, and Finish runs at each "===" and at the end, so each case
    // is checked once, when it closes. A file with no "===" yields no cases and no error.
    void Finish() {
        if (cases_.empty()) {
            return;
        }
        HttpCase& c = cases_.back();
        if (c.via.empty()) {
            throw CaseError(c.Where(c.line) +
                            ": no `via` line says which entry point plays the case");
        }
        bool fetches = false;
        for (const Step& step : c.steps) {
            fetches = fetches || step.kind == Step::Kind::Fetch;
        }
        if (!fetches) {
            throw CaseError(c.Where(c.line) + ": the case fetches nothing");
        }
    }

    void TopLine(const Line& line) {
        // Any top-level line closes the open reply, so an indented line after one that is not
        // `reply` fails.
        answer_ = nullptr;
        const auto [keyword, rest] = Split(line.text);
        if (keyword == "===") {
            Finish();
            // Copied before the name check; the prelude stops changing once a case exists, so
            // every case gets the same prelude.
            HttpCase next = prelude_;
            next.name = rest;
            next.line = line.number;
            if (rest.empty()) {
                throw CaseError(where_ + ": a case needs a name");
            }
            cases_.push_back(next);
            // A new case starts with the main server selected.
            server_ = 0;
            return;
        }
        HttpCase& c = Current();
        if (keyword == "via") {
            c.via = rest;
        } else if (keyword == "define") {
            const auto [name, value] = Split(rest);
            c.defines[name] = Value(value);
        } else if (keyword == "server") {
            ServerLine(rest);
        } else if (keyword == "slow" && rest.empty()) {
            c.slow = true;
        } else if (keyword == "layer") {
            // layer and listen apply to the server named by the last `server` line of the case, or
            // to the main server.
            c.servers[server_].layer = rest;
        } else if (keyword == "listen") {
            if (rest != "::1" && rest != "127.0.0.1") {
                throw CaseError(where_ + ": a server listens on 127.0.0.1 or ::1");
            }
            c.servers[server_].ipv6 = rest == "::1";
        } else if (keyword == "reply") {
            ReplyLine(rest, line.number);
        } else {
            // Every other keyword goes to StepLine, which rejects the ones it does not know.
            c.steps.push_back(StepLine(keyword, rest, line.number));
        }
    }

    void ServerLine(const std::string& name) {
        if (cases_.empty()) {
            throw CaseError(where_ + ": servers belong to a case, not to the file");
        }
        if (name.empty() || name.find_first_of(" ()@") != std::string::npos) {
            throw CaseError(where_ + ": \"" + name + "\" is no server name");
        }
        HttpCase& c = Current();
        for (size_t i = 0; i < c.servers.size(); ++i) {
            if (c.servers[i].name == name) {
                throw CaseError(where_ + ": a second server named \"" + name + "\"");
            }
        }
        c.servers.push_back({name, "plain", false, {}, 0});
        // Later layer, listen and reply lines go to this server until the next `server` line or
        // "===".
        server_ = c.servers.size() - 1;
    }

    // "reply 404 Not Found" gives the status "HTTP/1.1 404 Not Found"; "reply HTTP/1.0 200 OK" is
    // kept as written.
    void ReplyLine(const std::string& rest, int number) {
        if (cases_.empty()) {
            throw CaseError(where_ + ": answers belong to a case, not to the file");
        }
        AnswerSpec answer;
        answer.line = number;
        const auto [first, more] = Split(rest);
        if (first == "raw") {
            answer.raw = true;
            // Bytes on the reply line become a first Once piece with no pause; when there are
            // none, the first data line starts the piece.
            const std::string bytes = Value(more);
            if (!bytes.empty()) {
                answer.pieces.push_back({0, bytes});
            }
        } else if (rest.size() >= 3 && std::isdigit(static_cast<unsigned char>(rest[0]))) {
            answer.status = "HTTP/1.1 " + rest;
        } else if (rest.rfind("HTTP/", 0) == 0) {
            answer.status = rest;
        } else {
            throw CaseError(where_ + ": a reply is \"reply <status>\" or \"reply raw [bytes]\"");
        }
        auto& answers = Current().servers[server_].answers;
        answers.push_back(answer);
        // answer_ points into a vector; every top-level line clears it before anything that could
        // grow the vectors holding it.
        answer_ = &answers.back();
    }

    void AnswerLine(const std::string& text) {
        if (!answer_) {
            throw CaseError(where_ + ": an indented line belongs under a reply");
        }
        const auto [keyword, rest] = Split(text);
        AnswerSpec& a = *answer_;
        if (keyword == "then") {
            // "then stall 500" holds the connection for 500 ms; keep and close ignore any number
            // after them.
            const auto [what, ms] = Split(rest);
            if (what == "keep" || what == "close") {
                a.then = what == "keep" ? AnswerSpec::Then::Keep : AnswerSpec::Then::Close;
            } else if (what == "stall" || what == "wait-close") {
                a.then = what == "stall" ? AnswerSpec::Then::Stall : AnswerSpec::Then::WaitClose;
                a.thenMs = Number(ms, where_);
            } else {
                throw CaseError(where_ + ": then keep, close, stall MS or wait-close MS");
            }
        } else if (keyword == "times") {
            a.times = Number(rest, where_);
        } else if (a.raw && keyword == "data") {
            // data appends to the last piece while it is a Once piece, and a pause is a Once
            // piece, so "pause 100" then "data abc" gives one piece: "abc" after 100 ms.
            if (a.pieces.empty() || a.pieces.back().kind != AnswerSpec::Piece::Kind::Once) {
                a.pieces.push_back({0, ""});
            }
            a.pieces.back().text += Value(rest);
        } else if (a.raw && keyword == "pause") {
            a.pieces.push_back({Number(rest, where_), ""});
        } else if (a.raw && keyword == "trickle") {
            // "trickle 10 abc" sends the three bytes one at a time, each after 10 ms.
            const auto [ms, bytes] = Split(rest);
            a.pieces.push_back(
                {Number(ms, where_), Value(bytes), AnswerSpec::Piece::Kind::Trickle});
        } else if (a.raw && keyword == "endless") {
            if (rest.empty()) {
                throw CaseError(where_ + ": `endless` needs the bytes to repeat");
            }
            a.pieces.push_back({0, Value(rest), AnswerSpec::Piece::Kind::Endless});
        } else if (!a.raw && keyword == "field") {
            a.fields.push_back(Value(rest));
        } else if (!a.raw && keyword == "body") {
            // Body lines are joined with no separator, like continuations.
            a.body += Value(rest);
        } else if (!a.raw && keyword == "no-length" && rest.empty()) {
            a.noLength = true;
        } else {
            throw CaseError(where_ + ": \"" + keyword + "\" is not a line of a" +
                            (a.raw ? " raw reply (data, pause, trickle, endless, then, times)"
                                   : " status reply (field, body, no-length, then, times)"));
        }
    }

    Step StepLine(const std::string& keyword, const std::string& rest, int number) {
        // The Set kind is only a starting value; each branch below sets its own.
        Step step{Step::Kind::Set, "", "", {}, number};
        if (keyword == "set" || keyword == "file") {
            step.kind = keyword == "set" ? Step::Kind::Set : Step::Kind::File;
            const auto [name, value] = Split(rest);
            step.name = name;
            step.value = Value(value);
        } else if (keyword == "sink") {
            step.kind = Step::Kind::Sink;
            step.name = rest;
        } else if (keyword == "cwd") {
            step.kind = Step::Kind::Cwd;
            step.value = rest;
        } else if (keyword == "env") {
            step.kind = Step::Kind::Env;
            const auto [name, value] = Split(rest);
            if (name.empty()) {
                throw CaseError(where_ + ": `env` needs a variable name");
            }
            step.name = name;
            step.value = Value(value);
        } else if (keyword == "limit") {
            step.kind = Step::Kind::Limit;
            // Going through Number and back normalises the text: "007" becomes "7".
            step.value = std::to_string(Number(rest, where_));
        } else if (keyword == "initial-text") {
            step.kind = Step::Kind::InitialText;
            step.value = Value(rest);
        } else if (keyword == "channel") {
            step.kind = Step::Kind::Channel;
            const auto [name, value] = Split(rest);
            step.name = name;
            // The channel value, like those of sink and cwd, does not take "|" lines.
            step.value = value;
        } else if (keyword == "fetch") {
            step.kind = Step::Kind::Fetch;
            step.value = Value(rest);
        } else if (keyword == "expect") {
            step.kind = Step::Kind::Expect;
            step.expectation = ParseExpectation(rest, where_);
            // The continuation is joined after parsing, so "|" lines extend the compared value,
            // not the key or operator.
            step.expectation.value = Value(step.expectation.value);
        } else {
            throw CaseError(where_ + ": \"" + keyword + "\" is not a line of a case file");
        }
        // Settings may stand in the prelude and are shared by every case; fetches and checks may
        // not.
        if (cases_.empty() && (step.kind == Step::Kind::Fetch || step.kind == Step::Kind::Expect)) {
            throw CaseError(where_ + ": fetches and checks belong to a case, not to the file");
        }
        return step;
    }

    std::string path_;
    std::string where_;
    HttpCase prelude_;
    std::vector<HttpCase> cases_;
    // Index into the current case's servers; 0 is the main server.
    size_t server_ = 0;
    AnswerSpec* answer_ = nullptr;  // the reply that indented lines add to
    std::string continuation_;      // of the line being read
    bool continuationTaken_ = false;
};

}  // namespace

// Example: group "basic" and name "gets a page" give "basic__gets_a_page".
std::string HttpCase::TestName() const {
    std::string out = group + "__" + name;
    for (char& c : out) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return slow ? out + "__slow" : out;
}

std::vector<HttpCase> LoadCaseFile(const std::string& path) {
    return CaseFileReader(path).Read();
}

std::vector<HttpCase> LoadCaseFiles(const std::vector<std::string>& paths) {
    std::vector<HttpCase> all;
    std::set<std::string> names;
    for (const std::string& path : paths) {
        std::vector<HttpCase> cases;
        // Only CaseError becomes a failing case; any other exception leaves the whole load.
        try {
            cases = LoadCaseFile(path);
        } catch (const CaseError& error) {
            HttpCase broken;
            broken.file = path;
            broken.group = std::filesystem::path(path).stem().string();
            broken.name = "file";
            broken.loadError = error.what();
            cases = {broken};
        }
        for (HttpCase& c : cases) {
            if (!names.insert(c.TestName()).second) {
                c.loadError = c.Where(c.line) + ": a second case named \"" + c.TestName() + "\"";
                c.name += " " + std::to_string(c.line);
                names.insert(c.TestName());
            }
            all.push_back(std::move(c));
        }
    }
    return all;
}

}  // namespace httpcase
