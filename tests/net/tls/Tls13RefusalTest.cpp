// The modern client's TLS 1.3 side against servers played in memory: what it refuses in the
// server's first answer (scripted bytes), in its encrypted flight and after the handshake (a
// server built from the library's own TLS 1.3 pieces), the alert it answers with, and what it
// accepts: tickets, KeyUpdates both ways, padded records, the close_notify.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/DataBuffer.h"
#include "core/Logger.h"
#include "core/StringBuffer.h"
#include "net/SocketReadParams.h"
#include "net/tls/TlsModernClient.h"
#include "net/tls/TlsRandomSource.h"
#include "tests/net/tls/MemoryTransport.h"
#include "tests/net/tls/Tls13TestServer.h"
#include "tests/net/tls/WireBytes.h"

namespace {

using tlstest::Bytes;
using tlstest::Length;
using tlstest::Message;
using tlstest::Record;

using Fault = Tls13TestServer::Fault;
using Then = Tls13TestServer::Then;

// The hello's random and session id are 0x5A bytes.
class FixedRandom : public TlsRandomSource {
public:
    // Fills every requested byte with 0x5A, so each hello the client builds carries a known random
    // and session id.
    bool RandomBytes(uint32_t count, DataBuffer& out) override {
        return out.AppendByteN(0x5A, count);
    }
    // Reports time zero whenever the client asks.
    uint32_t UnixTime() override { return 0; }
};

// The 32-byte session id a ServerHello must echo; the "not echoed" case sends an empty one
// instead.
const std::string kOurSessionId = std::string(32, '\x5a');
// A ServerHello built with this random is a HelloRetryRequest; the in-memory server uses the same
// value.
const std::string kRetryRandom =
    Bytes("cf21ad74e59a6111be1d8c021e65b891c2a211167abb8c5e079e09e2c8a8339c");
// A supported_versions extension selecting 0x0304, put first in every scripted TLS 1.3 answer.
const char kTls13[] = "002b00020304";

// A ServerHello message (not yet in a record).
std::string Hello(const std::string& random, const std::string& sessionId, const std::string& suite,
                  const std::string& extensionsHex) {
    // Body layout: legacy version 0303, the 32-byte random, one length byte and the session id,
    // the two-byte suite, a zero compression byte, then a two-byte extensions length and the
    // extensions.
    const std::string extensions = Bytes(extensionsHex);
    return Message(2, Bytes("0303") + random + static_cast<char>(sessionId.size()) + sessionId +
                          Bytes(suite) + std::string(1, '\0') + Length(extensions.size(), 2) +
                          extensions);
}

// A random of 0x42 bytes (not the retry random), suite 1301 and our session id by default; a case
// overrides the suite or the id to make the answer wrong.
std::string ServerHello13(const std::string& extensionsHex, const std::string& suite = "1301",
                          const std::string& sessionId = kOurSessionId) {
    return Hello(std::string(32, '\x42'), sessionId, suite, extensionsHex);
}

// Suite and session id always match the offer, so only the extensions decide what the retry asks
// for.
std::string RetryRequest(const std::string& extensionsHex) {
    return Hello(kRetryRandom, kOurSessionId, "1301", extensionsHex);
}

// Four lowercase hex digits, zero-padded: 36 gives "0024". Values above 0xffff produce more digits
// and break the layout.
std::string Hex16(size_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%04zx", value);
    return text;
}

// key_share with one entry of `group` holding `key` (hex).
std::string KeyShare(const std::string& group, const std::string& key) {
    // Two hex characters per byte: a 64-character key gives length 32, so the result is "0033"
    // "0024" group "0020" key. The 4 covers the group and key-length fields of the single server
    // entry.
    const size_t length = key.size() / 2;
    return "0033" + Hex16(4 + length) + group + Hex16(length) + key;
}

// alertSeen is the alert the client received (-1 if none); sent is every byte the client wrote to
// the transport.
struct Outcome {
    bool handshake = false;
    std::string log;
    int alertSeen = -1;
    std::string sent;
};

Outcome RunScripted(const std::string& server) {
    // Kept static so that it outlives every client that uses it across the runs.
    static FixedRandom random;
    MemoryTransport transport(server);
    TlsModernClient tls;
    tls.SetRandomSource(random);
    SocketReadParams params;
    Logger log;
    Outcome outcome;
    outcome.handshake = tls.Handshake(transport, "feeds.example.org", params, log);
    StringBuffer text;
    log.GetAsText(text);
    outcome.log = text.GetString();
    // Read after the handshake ends: in the case with a warning and then a fatal alert, 70 is
    // expected, the fatal one.
    outcome.alertSeen = tls.LastAlertDescription();
    outcome.sent = transport.Sent();
    return outcome;
}

// The fatal alert that ends what the client sent, or -1.
int LastAlertSent(const std::string& sent) {
    // A plain alert record is 7 bytes: type 21 at n-7, level at n-2 (2 is fatal), description
    // last. A warning, or bytes of any other form, give -1.
    const size_t n = sent.size();
    if (n >= 7 && sent[n - 7] == 21 && sent[n - 2] == 2) {
        return static_cast<unsigned char>(sent[n - 1]);
    }
    return -1;
}

TEST(Tls13Refusal, TheServersFirstAnswerIsCheckedBeforeAnyKeyIsMade) {
    // A 32-byte share of group 001d, so that cases using it fail on some other field of the
    // answer.
    const std::string x25519 = KeyShare("001d", std::string(62, '9') + "09");
    // A key_share holding only a group, the form a retry uses to ask for P-256 (0017).
    const std::string p256Retry = "003300020017";
    const struct {
        const char* label;
        std::string server;
        const char* logged;
        int alertSent;
        int alertSeen;
    } cases[] = {
        {"a warning, then a fatal alert instead of the hello",
         Record(21, Bytes("0170")) + Record(21, Bytes("0246")), "protocol version", -1, 70},
        {"application data instead of the hello", Record(23, "data"), "Expected ServerHello.", 10,
         -1},
        {"the session id not echoed", Record(22, ServerHello13(kTls13 + x25519, "1301", "")),
         "The server chose what was not offered.", 47, -1},
        {"a TLS 1.3 suite not offered", Record(22, ServerHello13(kTls13 + x25519, "1304")),
         "The server chose what was not offered.", 47, -1},
        {"a TLS 1.2 suite under TLS 1.3", Record(22, ServerHello13(kTls13 + x25519, "c02f")),
         "The server chose what was not offered.", 47, -1},
        {"a pre_shared_key never offered",
         Record(22, ServerHello13(kTls13 + x25519 + "002900020000")),
         "The server chose what was not offered.", 47, -1},
        {"a share of a group not offered",
         Record(22, ServerHello13(kTls13 + KeyShare("0018", std::string(194, '4')))),
         "The server's share is of a group not offered.", 47, -1},
        {"an X25519 share of small order",
         Record(22, ServerHello13(kTls13 + KeyShare("001d", std::string(64, '0')))),
         "Key exchange failed.", 47, -1},
        {"a retry asking for the group already shared",
         Record(22, RetryRequest(kTls13 + std::string("00330002001d"))),
         "The HelloRetryRequest asks for no usable group.", 47, -1},
        {"a retry with neither another group nor a cookie", Record(22, RetryRequest(kTls13)),
         "The HelloRetryRequest asks for no change.", 47, -1},
        {"after a retry with only a cookie, a P-256 share",
         Record(22, RetryRequest(kTls13 + std::string("002c0008000663303068316b"))) +
             Record(22, ServerHello13(kTls13 + KeyShare("0017", "04" + std::string(128, '5')))),
         "The server's share is not of the group it asked for.", 47, -1},
        {"a second HelloRetryRequest",
         Record(22, RetryRequest(kTls13 + p256Retry)) + Record(20, Bytes("01")) +
             Record(22, RetryRequest(kTls13 + p256Retry)),
         "A second HelloRetryRequest.", 10, -1},
        {"after a retry for P-256, an X25519 share",
         Record(22, RetryRequest(kTls13 + p256Retry)) + Record(22, ServerHello13(kTls13 + x25519)),
         "The server's share is not of the group it asked for.", 47, -1},
        {"the ServerHello shares its record with the encrypted flight",
         Record(22, ServerHello13(kTls13 + x25519) + Message(8, Bytes("0000"))),
         "Handshake message spans a key change.", 10, -1},
        {"a TLS 1.2 answer carrying the downgrade marker",
         Record(22, Hello(std::string(24, '\x42') + Bytes("444f574e47524401"), "", "c02f",
                          "ff0100010000170000")),
         "A TLS 1.3 server answered with TLS 1.2.", 47, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome outcome = RunScripted(c.server);
        EXPECT_FALSE(outcome.handshake);
        EXPECT_NE(outcome.log.find(c.logged), std::string::npos) << outcome.log;
        EXPECT_EQ(outcome.alertSeen, c.alertSeen);
        // At least one full record header was sent.
        ASSERT_GE(outcome.sent.size(), 5u);
        EXPECT_EQ(outcome.sent[0], 22) << "the hello comes first";
        // -1 where the client sends no alert, as after the server's own fatal alert.
        EXPECT_EQ(LastAlertSent(outcome.sent), c.alertSent);
    }
}

TEST(Tls13Refusal, TheSecondHelloAnswersTheRetryRequest) {
    // A retry for P-256 with a cookie; the server's next answer is refused, the hellos are kept.
    const Outcome outcome =
        RunScripted(Record(22, RetryRequest(kTls13 + std::string("003300020017") +
                                            "002c0008000663303068316b")) +
                    Record(22, ServerHello13(kTls13 + KeyShare("001d", std::string(64, '9')))));
    ASSERT_FALSE(outcome.handshake);
    const std::string& sent = outcome.sent;
    // The first record's size: its 16-bit length from header bytes 3 and 4, plus the 5 header
    // bytes.
    const size_t firstSize =
        5 + ((static_cast<unsigned char>(sent[3]) << 8) | static_cast<unsigned char>(sent[4]));
    ASSERT_GT(sent.size(), firstSize + 6);
    // Exactly one plain ChangeCipherSpec record sits between the two hellos.
    EXPECT_EQ(sent.substr(firstSize, 6), Bytes("140303000101")) << "one ChangeCipherSpec";
    const std::string first = sent.substr(5, firstSize - 5);
    // Runs to the end of what was sent, including the trailing alert, so only searches and the
    // fixed-offset random are checked in it.
    const std::string second = sent.substr(firstSize + 6 + 5);
    // Offset 6 skips the 4-byte handshake header and the 2-byte legacy version, landing on the
    // 32-byte random.
    EXPECT_EQ(second.substr(6, 32), first.substr(6, 32)) << "the same random";
    EXPECT_NE(second.find(Bytes("002c0008000663303068316b")), std::string::npos) << "the cookie";
    // A 65-byte key (0x41), one entry of 65 + 4 = 69 (0x45), and an extension of 69 + 2 = 71
    // (0x47): the P-256 share alone in the list.
    EXPECT_NE(second.find(Bytes("00330047004500170041")), std::string::npos) << "a P-256 share";
    EXPECT_EQ(second.find(Bytes("001d0020")), std::string::npos) << "no X25519 share";
    // The X25519 ServerHello that follows a P-256 retry is refused with 47.
    EXPECT_EQ(LastAlertSent(sent), 47);
}

// received keeps each successful read as a separate entry; closedCleanly comes from
// CloseNotifyReceived.
struct Session {
    bool handshake = false;
    std::vector<std::string> received;
    bool closedCleanly = false;
    std::string log;
};

// Reads until ReadApplicationData fails. With sendAfter it then sends "ping" and a close_notify,
// so the server's ClientRecords shows them under whatever keys the client holds at that point.
Session RunWithServer(Tls13TestServer& server, bool sendAfter, bool refuseCertificate = false) {
    TlsModernClient tls;
    if (refuseCertificate) {
        // Refuses any certificate, so the handshake must fail after the server's flight.
        tls.SetCertificateCheck([](const TlsCertificates&, LogBase&) { return false; });
    }
    SocketReadParams params;
    Logger log;
    Session session;
    session.handshake = tls.Handshake(server, "feeds.example.org", params, log);
    if (session.handshake) {
        DataBuffer piece;
        while (tls.ReadApplicationData(piece, params, log)) {
            session.received.emplace_back(piece.View());
            // Cleared so that each entry holds one read, not everything read so far.
            piece.Clear();
        }
        session.closedCleanly = tls.CloseNotifyReceived();
        if (sendAfter) {
            const std::string ping = "ping";
            EXPECT_TRUE(tls.SendApplicationData(reinterpret_cast<const unsigned char*>(ping.data()),
                                                4, params, log));
            EXPECT_TRUE(tls.SendCloseNotify(params, log));
        }
    }
    StringBuffer text;
    log.GetAsText(text);
    session.log = text.GetString();
    return session;
}

TEST(Tls13Refusal, TicketsKeyUpdatesAndPaddingAreTakenInStride) {
    // A ticket, a plain KeyUpdate, data, padded data, a KeyUpdate asking for one back, another
    // ticket, data, then close_notify.
    Tls13TestServer server(Fault::None,
                           {Then::Ticket, Then::KeyUpdate, Then::Data, Then::PaddedData,
                            Then::KeyUpdateAsking, Then::Ticket, Then::Data, Then::CloseNotify});
    const Session session = RunWithServer(server, true);
    ASSERT_TRUE(session.handshake) << session.log;
    // Tickets and KeyUpdates carry no data and padding is stripped, so three pieces arrive.
    EXPECT_EQ(session.received, (std::vector<std::string>{"hello", "padded", "hello"}))
        << session.log;
    EXPECT_TRUE(session.closedCleanly);
    // The client's side, each record opened with the keys it should have used.
    const auto records = server.ClientRecords();
    // ChangeCipherSpec, Finished, one KeyUpdate answering the asking one (the plain one needs no
    // answer), ping, and close_notify.
    ASSERT_EQ(records.size(), 5u) << session.log;
    EXPECT_EQ(records[0].type, 20) << "the compatibility ChangeCipherSpec";
    EXPECT_EQ(records[1].type, 22);
    EXPECT_EQ(records[1].plain.substr(0, 4), Bytes("14000020")) << "Finished";
    // Type 24, length 1, request 0: the answer does not ask the server for another.
    EXPECT_EQ(records[2].plain, Bytes("1800000100")) << "its own KeyUpdate, asking nothing";
    EXPECT_EQ(records[3].type, 23);
    // The ping follows the client's KeyUpdate, so ClientRecords opens it only after moving the
    // client's secret on.
    EXPECT_EQ(records[3].plain, "ping") << "under the next keys";
    EXPECT_EQ(records[4].plain, Bytes("0100")) << "close_notify";
}

// A retry that carries only a cookie: the second hello echoes it with the X25519 share of the
// first (the server checks both and derives its keys from that share), and the handshake ends.
TEST(Tls13Refusal, ARetryWithOnlyACookieGetsTheSameShareAgain) {
    // The third argument makes the server answer the first hello with a retry holding only a
    // cookie.
    Tls13TestServer server(Fault::None, {Then::Data, Then::CloseNotify}, true);
    const Session session = RunWithServer(server, false);
    ASSERT_TRUE(session.handshake) << session.log;
    EXPECT_NE(session.log.find("Sending a second ClientHello"), std::string::npos);
    EXPECT_EQ(session.received, std::vector<std::string>{"hello"}) << session.log;
    EXPECT_TRUE(session.closedCleanly);
    const auto records = server.ClientRecords();
    ASSERT_FALSE(records.empty());
    // ClientRecords starts after the second hello, so a Finished at the front shows that no
    // ChangeCipherSpec came between that hello and the Finished.
    EXPECT_EQ(records[0].plain.substr(0, 4), Bytes("14000020")) << "Finished, no second CCS";
}

TEST(Tls13Refusal, TheEncryptedFlightAndWhatFollowsAreChecked) {
    const struct {
        const char* label;
        Fault fault;
        std::vector<Then> then;
        bool handshake;
        const char* logged;
        int alertSent;
        // Defaults to false, so only the first case sets it.
        bool refuseCertificate = false;
    } cases[] = {
        {"the certificate check says no",
         Fault::None,
         {},
         false,
         "The server certificate was refused.",
         42,
         true},
        {"a changed Finished",
         Fault::FinishedChanged,
         {},
         false,
         "The server's Finished does not match.",
         51},
        {"a changed signature",
         Fault::SignatureChanged,
         {},
         false,
         "The CertificateVerify signature is not valid.",
         51},
        {"a PKCS #1 scheme in CertificateVerify",
         Fault::PkcsSignatureScheme,
         {},
         false,
         "Signature scheme not offered",
         51},
        {"no EncryptedExtensions",
         Fault::CertificateFirst,
         {},
         false,
         "Unexpected message in the server's flight.",
         10},
        {"a ChangeCipherSpec under protection",
         Fault::ProtectedChangeCipherSpec,
         {},
         false,
         "ChangeCipherSpec inside a protected record.",
         -1},
        {"a ticket in the record of the Finished",
         Fault::TicketInFinishedRecord,
         {},
         false,
         "Handshake message spans a key change.",
         10},
        {"a KeyUpdate asking for 2",
         Fault::None,
         {Then::KeyUpdateInvalid, Then::Data},
         true,
         "Invalid KeyUpdate message.",
         47},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Tls13TestServer server(c.fault, c.then);
        const Session session = RunWithServer(server, false, c.refuseCertificate);
        // Only the invalid KeyUpdate case completes the handshake; the client stops there before
        // the Data record, so received stays empty too.
        EXPECT_EQ(session.handshake, c.handshake) << session.log;
        EXPECT_TRUE(session.received.empty());
        EXPECT_FALSE(session.closedCleanly);
        EXPECT_NE(session.log.find(c.logged), std::string::npos) << session.log;
        // Read from the client's decrypted records; -1 in the protected ChangeCipherSpec case
        // means no alert was found among them.
        EXPECT_EQ(server.ClientAlert(), c.alertSent);
    }
}

}  // namespace
