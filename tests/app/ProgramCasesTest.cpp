// Every HTTP case of tests/app/cases, each a test of its own: the real kFeedDoc program against
// the case's scripted servers. The case format: tests/support/HttpCases.md.

#include <gtest/gtest.h>

#include "tests/app/ProgramCaseClient.h"
#include "tests/support/HttpCaseRunner.h"

namespace {

const httpcase::ClientFactories kClients = {{"program", httpcase::MakeProgramClient}};

class ProgramCase : public ::testing::TestWithParam<httpcase::HttpCase> {};

TEST_P(ProgramCase, Plays) {
    httpcase::RunCase(GetParam(), kClients);
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramCase,
                         ::testing::ValuesIn(httpcase::CaseFilesIn(QV_CASE_FOLDER)),
                         httpcase::CaseTestName);

}  // namespace
