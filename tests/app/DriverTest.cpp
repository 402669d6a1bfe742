// The program's catch-all around its job. Runs of the job itself against scripted servers are
// HTTP cases (cases/program-run.cases).

#include "app/Driver.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "tests/support/TestSupport.h"

using testsupport::TempFolder;

TEST(RunWithCatchAll, PassesTheJobsExitValueOn) {
    EXPECT_EQ(RunWithCatchAll([] { return 0; }, ""), 0);
    EXPECT_EQ(RunWithCatchAll([] { return -1; }, ""), -1);
}

// Running out of memory half-way through the export must not leave a truncated document that
// a reader would take for a finished one, nor report success.
TEST(RunWithCatchAll, AJobThatThrowsFailsAndLeavesNoHalfWrittenExport) {
    TempFolder dir;
    const std::string exportPath = dir / "Temp_RSS.xml.partial";
    std::string knownPath;
    const int exitValue = RunWithCatchAll(
        [&]() -> int {
            knownPath = exportPath;
            testsupport::WriteFileBytes(exportPath, "\xFF\xFE<");
            throw std::bad_alloc();
        },
        knownPath);
    EXPECT_EQ(exitValue, -1);
    EXPECT_FALSE(testsupport::FileExists(exportPath));
}
