#pragma once
// Whether this test program runs in a private network namespace (see PeerMain.cpp).

#include <string>

namespace tlstest {

class PrivateNetwork {
public:
    static void Enter();
    static bool Entered();
    static const std::string& WhyNot();
};

// In a test: skips it, saying why, when servers that listen on every address may not run.
#define QV_REQUIRE_PRIVATE_NETWORK()                              \
    do {                                                          \
        if (!::tlstest::PrivateNetwork::Entered()) {              \
            GTEST_SKIP() << "needs a private network namespace: " \
                         << ::tlstest::PrivateNetwork::WhyNot();  \
        }                                                         \
    } while (0)

}  // namespace tlstest
