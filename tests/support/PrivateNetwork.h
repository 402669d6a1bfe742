#pragma once
// Whether this test program runs in a private network namespace (see PrivateNetworkMain.cpp,
// the main of the programs whose servers listen on every address).

#include <string>

namespace testsupport {

class PrivateNetwork {
public:
    static void Enter();
    static bool Entered();
    static const std::string& WhyNot();
};

// In a test: skips it, saying why, when servers that listen on every address may not run.
#define QV_REQUIRE_PRIVATE_NETWORK()                                 \
    do {                                                             \
        if (!::testsupport::PrivateNetwork::Entered()) {             \
            GTEST_SKIP() << "needs a private network namespace: "    \
                         << ::testsupport::PrivateNetwork::WhyNot(); \
        }                                                            \
    } while (0)

}  // namespace testsupport
