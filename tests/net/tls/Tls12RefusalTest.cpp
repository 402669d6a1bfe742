// The TLS 1.2 client against servers played from memory: what it refuses in the server's first
// flight, the alert it answers with, and what a warning or the server's own alert leaves for the
// caller (the alert a fallback decides on).

#include <gtest/gtest.h>

#include <string>

#include "core/Logger.h"
#include "core/StringBuffer.h"
#include "net/SocketReadParams.h"
#include "net/tls/Tls12Connection.h"
#include "tests/net/tls/MemoryTransport.h"
#include "tests/net/tls/WireBytes.h"

namespace {

using tlstest::Bytes;
using tlstest::Length;
using tlstest::Message;
using tlstest::Record;

// A ServerHello of `version` choosing `suite`, with the extensions given (hex, list included).
std::string ServerHello(const std::string& version, const std::string& suite,
                        const std::string& extensions) {
    const std::string list = Bytes(extensions);
    return Record(22, Message(2, Bytes(version) + std::string(32, '\x42') + Bytes("00") +
                                     Bytes(suite) + Bytes("00") + Length(list.size(), 2) + list));
}

const char kSecureRenegotiation[] = "ff01000100";

TEST(Tls12Refusal, TheServersFirstFlightIsCheckedBeforeAnyKeyIsMade) {
    const struct {
        const char* label;
        std::string server;
        const char* logged;
        int alertSent;  // the fatal alert the client answers with; -1: none
        int alertSeen;  // LastAlertDescription() afterwards
    } cases[] = {
        {"the server refuses with handshake_failure", Record(21, Bytes("0228")),
         "handshake failure", -1, 40},
        {"the server closes before its hello", "", "Connection closed by server.", -1, -1},
        {"a warning before the hello is passed over; TLS 1.1 is refused",
         Record(21, Bytes("0170")) + ServerHello("0302", "c02f", kSecureRenegotiation),
         "The server did not choose TLS 1.2.", 70, 112},
        {"a suite that was not offered", ServerHello("0303", "002f", kSecureRenegotiation),
         "The server chose what was not offered.", 47, -1},
        {"no renegotiation_info", ServerHello("0303", "c02f", "00170000"),
         "The server does not support secure renegotiation.", 40, -1},
        {"renegotiation_info with data in a first handshake",
         ServerHello("0303", "c02f", "ff0100020100"),
         "The server does not support secure renegotiation.", 40, -1},
        {"ServerHelloDone without a certificate",
         ServerHello("0303", "c02f", kSecureRenegotiation) + Record(22, Message(14, "")),
         "Unexpected message in the server's flight.", 10, -1},
        {"application data before the handshake", Record(23, "data"),
         "Unexpected record during the handshake.", 10, -1},
        {"a message longer than any certificate chain", Record(22, Bytes("02100000")),
         "Handshake message too large.", 10, -1},
        {"an empty handshake record", Record(22, ""), "Empty handshake record.", 10, -1},
        {"a ChangeCipherSpec before the hello", Record(20, Bytes("01")),
         "Unexpected ChangeCipherSpec.", 10, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        MemoryTransport transport(c.server);
        Tls12Connection tls;
        SocketReadParams params;
        Logger log;
        EXPECT_FALSE(tls.Handshake(transport, "feeds.example.org", params, log));
        StringBuffer text;
        log.GetAsText(text);
        EXPECT_NE(std::string(text.GetString()).find(c.logged), std::string::npos)
            << text.GetString();
        EXPECT_EQ(tls.LastAlertDescription(), c.alertSeen);
        // The client's hello record comes first; a fatal alert, when sent, is the last record.
        const std::string& sent = transport.Sent();
        ASSERT_GE(sent.size(), 5u);
        EXPECT_EQ(sent[0], 22);
        const size_t n = sent.size();
        const bool fatalAlertLast = n >= 7 && sent[n - 7] == 21 && sent[n - 2] == 2;
        EXPECT_EQ(fatalAlertLast, c.alertSent >= 0);
        if (fatalAlertLast) {
            EXPECT_EQ(static_cast<unsigned char>(sent[n - 1]), c.alertSent);
        }
        EXPECT_FALSE(tls.HandshakeComplete());
    }
}

}  // namespace
