/*
 * Holds, in file-level state, the outcome and reason of one EnterPrivateNetwork call; before Enter
 * runs, Entered returns false.
 */
#include "tests/net/tls/PeerNetwork.h"

#include "tests/support/ServerProcess.h"

namespace tlstest {
namespace {

bool entered = false;
std::string whyNot;

}  // namespace

void PrivateNetwork::Enter() {
    entered = testsupport::EnterPrivateNetwork(whyNot);
}

bool PrivateNetwork::Entered() {
    return entered;
}

const std::string& PrivateNetwork::WhyNot() {
    return whyNot;
}

}  // namespace tlstest
