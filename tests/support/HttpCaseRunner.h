#pragma once
// Plays HTTP cases: starts the case's servers (HttpCaseServer), hands them their answers, runs
// the client's script through the entry point the case names (`via`), and checks every
// `expect` line, reporting each miss as a GoogleTest failure at the line of the case file.
//
// The client side is a CaseClient: one per entry point (the HTTP object's request call, its
// quick GET, the kFeedDoc program, ...), supplied by the test program that runs the cases of
// its folder:
//
//   const httpcase::ClientFactories kClients = {{"get", MakeGetClient}, ...};
//   class HttpCases : public ::testing::TestWithParam<httpcase::HttpCase> {};
//   TEST_P(HttpCases, Plays) { httpcase::RunCase(GetParam(), kClients); }
//   INSTANTIATE_TEST_SUITE_P(Cases, HttpCases,
//       ::testing::ValuesIn(httpcase::CaseFilesIn(QV_CASE_FOLDER)), httpcase::CaseTestName);

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/HttpCase.h"
#include "tests/support/TestSupport.h"

namespace httpcase {

// What one fetch gave: values by key ("status", "body", "pool-port(0)", ...).
using Outputs = std::map<std::string, std::string>;

// What a client may need from the running case.
struct CaseEnvironment {
    std::string temp;  // the case's temporary folder (removed afterwards)
};

class CaseClient {
public:
    virtual ~CaseClient() = default;

    // The keys of its outputs; a key that takes an argument ("pool-port(0)") by its name.
    virtual std::set<std::string> Keys() const = 0;
    // Runs the entry point once. Throws CaseError for a fault of the case.
    virtual Outputs Fetch(const std::string& url) = 0;

    // The script's other steps; an entry point without the step throws CaseError.
    virtual void Set(const std::string& name, const std::string& value);
    virtual void Sink(const std::string& behaviour);
    virtual void Cwd(const std::string& folder);
    virtual void Limit(int seconds);
    virtual void Env(const std::string& name, const std::string& value);
    virtual void InitialText(const std::string& text);
    // `channel WHAT [VALUE]`: what the secure channel of the connections made from here on does.
    virtual void Channel(const std::string& what, const std::string& value);

    // Whether this build can check the output (an expectation on one it cannot is skipped).
    virtual bool Checks(const std::string& /*key*/) const { return true; }
    // The folder %DATA stands for ("" when the entry point has none).
    virtual std::string DataFolder() const { return ""; }
    // An output value as a failure message shows it (readably escaped by default).
    virtual std::string Show(const std::string& key, const std::string& value) const;

private:
    // The case's `env` variables, set in the test process by default and restored when the
    // client goes (a client that runs a program of its own gives them to that run instead).
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> environment_;
};

using ClientFactories =
    std::map<std::string, std::function<std::unique_ptr<CaseClient>(const CaseEnvironment&)>>;

// Plays one case; its failures are GoogleTest failures.
void RunCase(const HttpCase& c, const ClientFactories& clients);

// Every case of the "*.cases" files of a folder, the files in name order.
std::vector<HttpCase> CaseFilesIn(const std::string& folder);

// The GoogleTest name of a case parameter.
std::string CaseTestName(const ::testing::TestParamInfo<HttpCase>& info);

// Prints "<file name>:<line>" (the name CTest shows after the test name).
void PrintTo(const HttpCase& c, std::ostream* out);

}  // namespace httpcase
