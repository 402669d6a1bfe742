// Every HTTP case of tests/http/cases, each a test of its own, played by the entry point its
// file names. The case format: tests/support/HttpCases.md.

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/http/HttpCaseClients.h"
#include "tests/support/HttpCaseRunner.h"

namespace {

// Every NTLM and Negotiate handshake of these tests talks to the scripted security package
// (tests/support/FakeGssapi.cpp), never to the machine's Kerberos or NTLM set-up; a case scripts
// it with `env QV_FAKE_GSSAPI ...`.
[[maybe_unused]] const bool kScriptedSecurityPackage = [] {
    setenv("QV_GSSAPI_LIBRARY", QV_FAKE_GSSAPI_LIBRARY, 1);
    return true;
}();

const httpcase::ClientFactories kClients = {
    {"request", httpcase::MakeRequestClient},
    {"get", httpcase::MakeQuickGetClient},
    {"plain-body", httpcase::MakePlainBodyClient},
};

class HttpCase : public ::testing::TestWithParam<httpcase::HttpCase> {};

TEST_P(HttpCase, Plays) {
    httpcase::RunCase(GetParam(), kClients);
}

INSTANTIATE_TEST_SUITE_P(Http, HttpCase, ::testing::ValuesIn(httpcase::CaseFilesIn(QV_CASE_FOLDER)),
                         httpcase::CaseTestName);

}  // namespace
