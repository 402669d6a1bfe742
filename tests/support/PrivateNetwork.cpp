/*
 * PrivateNetwork::Enter records whether the private network namespace was entered and why not, for
 * Entered and WhyNot to report later.
 */
#include "tests/support/PrivateNetwork.h"

#include "tests/support/ServerProcess.h"

namespace testsupport {
namespace {

bool entered = false;
std::string whyNot;

}  // namespace

void PrivateNetwork::Enter() {
    entered = EnterPrivateNetwork(whyNot);
}

bool PrivateNetwork::Entered() {
    return entered;
}

const std::string& PrivateNetwork::WhyNot() {
    return whyNot;
}

}  // namespace testsupport
