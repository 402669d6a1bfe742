// The main of the test programs against real servers that listen on every address (TLS
// servers such as gnutls-serv and NSS selfserv): so that no test server is ever reachable from
// beyond this machine, the whole program (client and servers) first moves into a network namespace
// of its own with only the loopback interface. Where that is not allowed (not root), the tests that
// need it skip, saying why; servers that bind 127.0.0.1 run anyway.

#include <gtest/gtest.h>

#include "tests/support/PrivateNetwork.h"

int main(int argc, char** argv) {
    testsupport::PrivateNetwork::Enter();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
