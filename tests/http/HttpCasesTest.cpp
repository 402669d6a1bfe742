// Every HTTP case of tests/http/cases, each a test of its own, played by the entry point its
// file names. The case format: tests/support/HttpCases.md.

#include <gtest/gtest.h>

#include "tests/http/HttpCaseClients.h"
#include "tests/support/HttpCaseRunner.h"

namespace {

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
