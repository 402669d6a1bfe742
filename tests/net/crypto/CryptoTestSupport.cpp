/*
 * Test utilities for the crypto suites, all carrying bytes in std::string. They convert hex to
 * bytes and back, turn a DataBuffer into a string, and locate and read fixtures. They also extract
 * the DER body of a PEM block, read back a Logger's text, and run shell commands so results can be
 * compared against the OpenSSL tool.
 */
#include "tests/net/crypto/CryptoTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "core/StringBuffer.h"
#include "encoding/Base64.h"
#include "tests/support/TestSupport.h"

namespace cryptotest {

std::string Hex(const std::string& hex) {
    std::string digits;
    for (char c : hex) {
        if (c != ' ' && c != '\n') {
            digits.push_back(c);
        }
    }
    std::string bytes;
    // Only spaces and newlines are skipped. An odd trailing digit is dropped because a pair is
    // read only while two digits remain.
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::string ToHex(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char b : bytes) {
        hex.push_back(kDigits[b >> 4]);
        hex.push_back(kDigits[b & 15]);
    }
    return hex;
}

std::string Bytes(const DataBuffer& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize());
}

std::string ToHex(const DataBuffer& bytes) {
    return ToHex(Bytes(bytes));
}

std::string Fixture(const std::string& name) {
    // QV_CRYPTO_FIXTURES must be defined as the fixture directory when this file compiles.
    return std::string(QV_CRYPTO_FIXTURES) + "/" + name;
}

std::string FixtureBytes(const std::string& name) {
    const std::string bytes = testsupport::ReadFileBytes(Fixture(name));
    // An empty file is also reported as missing, since only emptiness is checked.
    EXPECT_FALSE(bytes.empty()) << "missing fixture " << name;
    return bytes;
}

std::string PemBody(const std::string& pem) {
    const size_t begin = pem.find("-----BEGIN ");
    // The body starts at the newline ending the BEGIN line and runs to the first END marker after
    // it. CR and LF are dropped before base64 decoding. A missing marker or bad base64 gives an
    // empty string.
    const size_t bodyStart = begin == std::string::npos ? begin : pem.find('\n', begin);
    const size_t end = pem.find("-----END ", bodyStart == std::string::npos ? 0 : bodyStart);
    if (bodyStart == std::string::npos || end == std::string::npos) {
        return {};
    }
    std::string base64;
    for (size_t i = bodyStart; i < end; ++i) {
        if (pem[i] != '\n' && pem[i] != '\r') {
            base64.push_back(pem[i]);
        }
    }
    DataBuffer der;
    if (!DecodeBase64(base64.data(), base64.size(), der)) {
        return {};
    }
    return Bytes(der);
}

std::string LogText(Logger& log) {
    StringBuffer text;
    log.GetAsText(text);
    return text.GetString();
}

std::optional<std::string> CommandOutput(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return std::nullopt;
    }
    std::string output;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        output.append(chunk, got);
    }
    const int status = pclose(pipe);
    // Any nonzero exit status counts as failure, and whatever was read is discarded.
    if (status != 0) {
        return std::nullopt;
    }
    return output;
}

bool HaveOpenssl() {
    // The static local runs the check once per process and keeps the answer.
    static const bool have = testsupport::RunShellCommand("openssl version >/dev/null 2>&1") == 0;
    return have;
}

}  // namespace cryptotest
