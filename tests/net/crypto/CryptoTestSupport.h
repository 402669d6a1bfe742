#pragma once
// Helpers of the crypto tests: hex and file bytes, the log as text, PEM bodies, and running the
// OpenSSL tool as the reference.

#include <optional>
#include <string>

#include "core/DataBuffer.h"
#include "core/Logger.h"

namespace cryptotest {

// "30 03 02 01 05" or "3003020105" as bytes (blanks ignored).
std::string Hex(const std::string& hex);
std::string ToHex(const std::string& bytes);  // upper-case, no blanks
std::string ToHex(const DataBuffer& bytes);
std::string Bytes(const DataBuffer& bytes);

// The path of a committed fixture.
std::string Fixture(const std::string& name);
std::string FixtureBytes(const std::string& name);  // fails the test when it cannot be read

// The DER inside the first PEM block of a text ("-----BEGIN ...").
std::string PemBody(const std::string& pem);

std::string LogText(Logger& log);

// The standard output of a shell command, or nothing when it could not run or failed.
std::optional<std::string> CommandOutput(const std::string& command);
// Whether the OpenSSL command-line tool can be run.
bool HaveOpenssl();

}  // namespace cryptotest
