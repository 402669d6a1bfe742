// Cookie domain rules with real host names: runs http_cookie_names_helper (CookieNamesHelper.cpp)
// inside a private mount and network namespace whose /etc/hosts puts shop.example.com and the
// other names of the test on 127.0.0.1. The machine's own /etc/hosts and network are never
// touched. Needs root and the unshare tool; without them the test is skipped, saying why.

#include <gtest/gtest.h>

#include <unistd.h>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

const char* const kHosts =
    "127.0.0.1 localhost\n"
    "127.0.0.1 shop.example.com web.example.com example.com p.example.com www.p.example.com\n"
    "127.0.0.1 badexample.com\n"
    "127.0.0.1 shop.example.co.uk www.example.co.uk other.example.co.uk other.co.uk\n"
    "127.0.0.1 a.tracker.test\n";

}  // namespace

TEST(CookieNames, RunInAPrivateNamespace) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root for a private mount and network namespace (unshare -m -n)";
    }
    if (testsupport::RunShellCommand("unshare -m -n true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "unshare -m -n is not available here (no unshare tool, or the system "
                        "refuses new namespaces)";
    }
    testsupport::TempFolder folder;
    testsupport::WriteFileBytes(folder / "hosts", kHosts);
    const std::string output = folder / "output.txt";
    const int status = testsupport::RunShellCommand(
        std::string("unshare -m -n '") + QV_COOKIE_NAMES_HELPER + "' '" + (folder / "hosts") +
        "' --gtest_color=no > '" + output + "' 2>&1");
    EXPECT_EQ(status, 0) << testsupport::ReadFileBytes(output);
    EXPECT_NE(testsupport::ReadFileBytes(output).find("[  PASSED  ]"), std::string::npos);
}
