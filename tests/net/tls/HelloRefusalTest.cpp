// When a failed TLS 1.0 handshake counts as the server refusing the TLS 1.0 hello (and so calls
// for the modern one): the TLS 1.0 client against answers played from memory. And the
// process's memory of servers that took the modern hello.

#include <gtest/gtest.h>

#include <string>

#include "core/Logger.h"
#include "net/SocketReadParams.h"
#include "net/tls/TlsHelloRefusal.h"
#include "net/tls/TlsModernHosts.h"
#include "net/tls/TlsProtocol.h"
#include "tests/net/tls/MemoryTransport.h"

namespace {

// Each int becomes one char, so only its low byte survives; every caller here passes values from 0
// to 255.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (const int value : values) {
        bytes += static_cast<char>(value);
    }
    return bytes;
}

// Builds one 7-byte alert record: type 21, version 3.1, a two-byte length of 2, then the level (1
// warning, 2 fatal) and the description.
std::string Alert(int level, int description) {
    return Bytes({21, 3, 1, 0, 2, level, description});
}

// A TLS 1.0 ServerHello choosing AES128-SHA, in its record.
std::string ServerHello() {
    // The body is 38 bytes: the version, 32 bytes of 0x42 as the random, an empty session id,
    // suite 0x002f and null compression; single length bytes are enough below because 38 and the
    // 42-byte message both stay under 256.
    std::string body = Bytes({3, 1}) + std::string(32, '\x42') + Bytes({0, 0, 0x2f, 0});
    std::string message = Bytes({2, 0, 0, static_cast<int>(body.size())}) + body;
    return Bytes({22, 3, 1, 0, static_cast<int>(message.size())}) + message;
}

// Every scripted server ends the handshake in failure; the table pins which endings count as
// refusing the hello, and that a ServerHello or an unknown record before the alert takes the
// failure out of that class.
TEST(TlsHelloRefusal, OnlyARefusalOfTheHelloCallsForTheModernOne) {
    const struct {
        const char* label;
        std::string server;
        const char* refusal;  // null: not a refusal
    } cases[] = {
        {"protocol_version", Alert(2, 70), "protocol_version alert"},
        {"handshake_failure", Alert(2, 40), "handshake_failure alert"},
        {"insufficient_security", Alert(2, 71), "insufficient_security alert"},
        {"closed at once", "", "connection closed before ServerHello"},
        {"closed after a warning", Alert(1, 112), "connection closed before ServerHello"},
        {"another fatal alert", Alert(2, 20), nullptr},
        {"a ServerHello, then protocol_version", ServerHello() + Alert(2, 70), nullptr},
        {"a ServerHello, then closed", ServerHello(), nullptr},
        {"a record of no known type", Bytes({99, 3, 1, 0, 2, 0, 0}) + Alert(2, 70), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        MemoryTransport transport(c.server);
        TlsProtocol protocol;
        SocketReadParams params;
        Logger log;
        // Each transport runs out of input, so the handshake must fail before TlsHelloRefusal is
        // asked about it.
        ASSERT_FALSE(protocol.ClientHandshake(transport, params, nullptr, log, false));
        const char* refusal = TlsHelloRefusal(protocol);
        EXPECT_STREQ(refusal, c.refusal);
    }
}

// The hosts live in process-wide state, so the first check holds only while nothing else in the
// program has remembered this name; the name matches in any letter case, while the port and the
// exact name must both agree.
TEST(TlsModernHosts, RemembersServersByNameAndPortUntilForgotten) {
    EXPECT_FALSE(TlsModernHosts::Knows("modern-hosts.example", 443));
    TlsModernHosts::Remember("Modern-Hosts.Example", 443);
    EXPECT_TRUE(TlsModernHosts::Knows("modern-hosts.example", 443));
    EXPECT_FALSE(TlsModernHosts::Knows("modern-hosts.example", 8443));
    EXPECT_FALSE(TlsModernHosts::Knows("other.modern-hosts.example", 443));
    TlsModernHosts::Forget("MODERN-HOSTS.example", 443);
    EXPECT_FALSE(TlsModernHosts::Knows("modern-hosts.example", 443));
}

}  // namespace
