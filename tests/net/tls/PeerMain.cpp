// The main of the tests against real TLS servers. Some of those servers (gnutls-serv, NSS
// selfserv) listen on every address; so that no test server is ever reachable from beyond this
// machine, the whole program (client and servers) first moves into a network namespace of its
// own with only the loopback interface. Where that is not allowed (not root), the tests that
// need it skip, saying why; the OpenSSL server binds 127.0.0.1 and runs anyway.

#include <gtest/gtest.h>

#include "tests/net/tls/PeerNetwork.h"

int main(int argc, char** argv) {
    tlstest::PrivateNetwork::Enter();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
