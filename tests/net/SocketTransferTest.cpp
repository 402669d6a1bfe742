/*
 * Tests QuorvelSocket's reads and sends against an in-process loopback server whose handler plays
 * the peer's side. Each test builds a Connected, which starts the server and connects the socket
 * to it before the test body runs. The test then calls one transfer method and checks its result,
 * the flags it leaves in SocketReadParams (timedOut, aborted, connectionClosed, fatalError), the
 * elapsed time from platform::TickCount, and the texts in the Logger. The handler runs on the
 * server's side, so data it hands back to the test is published through an atomic flag that the
 * test polls with nettest::WaitUntil before reading it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/DataBuffer.h"
#include "core/Logger.h"
#include "core/ProgressMonitor.h"
#include "net/OutputSink.h"
#include "net/QuorvelSocket.h"
#include "platform/Clock.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/LoopbackServer.h"

using nettest::Contains;
using nettest::LogText;
using nettest::RecordingSink;
using testsupport::LoopbackServer;
using testsupport::ServerConnection;

namespace {

// Copies exactly GetSize() bytes, so zero bytes inside the data are kept and no terminator is
// assumed.
std::string Text(const DataBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

// The log's lines without their indentation.
std::vector<std::string> LogLines(Logger& log) {
    // Splits on '\n'. A text that ends in '\n' gives no trailing empty line, because the loop
    // stops once start reaches the size; for "a\n", start becomes 2 and the loop ends.
    std::vector<std::string> lines;
    const std::string text = LogText(log);
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        // A last line with no line feed runs to the end of the text.
        end = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(start, end - start);
        // Drops the '\r' of a CRLF ending, so lines compare the same whatever ending the logger
        // writes.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // find_first_not_of returns npos for an empty or all-space line; taking the min with
        // size() turns that into an empty substring instead of letting substr throw. For "   ",
        // npos becomes 3 and substr(3) is "".
        lines.push_back(line.substr(std::min(line.find_first_not_of(' '), line.size())));
        start = end + 1;
    }
    return lines;
}

// Fills the bytes with the cycle 'a'..'w' (period 23): i = 0 gives 'a', i = 22 gives 'w' and i =
// 23 gives 'a' again. A lost, repeated or shifted span therefore shows as a mismatch unless the
// shift is a multiple of 23.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>('a' + i % 23);
    }
    return bytes;
}

// A socket connected to a loopback server that runs `handler`.
class Connected {
public:
    // Members are built in declaration order, so log, socket and server_ all exist before the body
    // connects to the server's port.
    explicit Connected(LoopbackServer::Handler handler) : server_(std::move(handler)) {
        bool dnsFailed = false;
        // The numeric address needs no name lookup, so dnsFailed is only a required output and is
        // ignored. The timeout argument is 0 and no monitor is passed.
        connected_ = socket.SocketConnect("127.0.0.1", server_.Port(), 0, log, dnsFailed, nullptr);
    }
    bool ok() const { return connected_; }

    Logger log;
    QuorvelSocket socket;

private:
    LoopbackServer server_;
    // Stays false when the connect fails; tests ASSERT on ok() before they touch the socket.
    bool connected_ = false;
};

uint32_t Since(uint32_t start) {
    // Unsigned subtraction keeps the elapsed time right even if the tick count wraps between the
    // two readings.
    return platform::TickCount() - start;
}

}  // namespace

TEST(SocketTransfer, AReadFromASilentServerEndsAtTheIdleTimeOut) {
    Connected c([](ServerConnection& connection) { connection.WaitForClose(5000); });
    ASSERT_TRUE(c.ok());
    c.socket.SetIdleTimeoutMs(300);
    DataBuffer received;
    SocketReadParams params;
    const uint32_t start = platform::TickCount();
    // The server never sends, so the 10-byte read can only end at the 300 ms idle time-out.
    EXPECT_FALSE(c.socket.ReadN(10, received, params, c.log));
    // The lower bound shows the wait was not cut short; the upper bound of 1500 ms leaves slack
    // for a loaded machine.
    EXPECT_GE(Since(start), 300u);
    EXPECT_LT(Since(start), 1500u);
    EXPECT_TRUE(params.timedOut);
    EXPECT_FALSE(params.aborted);
    EXPECT_TRUE(c.socket.IsConnected());  // a time-out leaves the connection open
    const std::string text = LogText(c.log);
    EXPECT_TRUE(Contains(text, "Timeout waiting to read socket or accept connection"));
    EXPECT_TRUE(Contains(text, "timeoutMs: 300"));
}

TEST(SocketTransfer, AnAbortFromTheCallbackEndsTheWaitAtTheNextHeartbeat) {
    Connected c([](ServerConnection& connection) { connection.WaitForClose(5000); });
    ASSERT_TRUE(c.ok());
    // The idle time-out is set far above the expected abort time, so only the callback can end the
    // wait.
    c.socket.SetIdleTimeoutMs(5000);
    RecordingSink sink;
    sink.abortAfter = 2;  // the third heartbeat answers with an abort
    ProgressMonitor monitor(&sink);
    // The callback is asked at each heartbeat, so with abortAfter = 2 the wait should end around
    // 300 ms.
    SocketReadParams params(100, &monitor);
    DataBuffer received;
    const uint32_t start = platform::TickCount();
    EXPECT_FALSE(c.socket.ReadHeaderBlock(received, params, c.log));
    EXPECT_TRUE(params.aborted);
    EXPECT_FALSE(params.timedOut);
    // At least 200 ms shows that two heartbeats passed before the abort took effect.
    EXPECT_GE(Since(start), 200u);
    EXPECT_LT(Since(start), 1500u);
    EXPECT_TRUE(c.socket.IsConnected());
    EXPECT_TRUE(Contains(LogText(c.log), "socket operation aborted by application callback"));
}

TEST(SocketTransfer, ExactReadsCollectManySmallWrites) {
    const std::string payload = Pattern(1400);
    // Sends 1400 bytes as 200 pieces of 7 bytes and sleeps 2 ms every 20 pieces (each time at is a
    // multiple of 140). The client's exact reads must therefore gather many partial receives.
    Connected c([&](ServerConnection& connection) {
        for (size_t at = 0; at < payload.size(); at += 7) {
            connection.Send(payload.substr(at, 7));
            if (at % 140 == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        connection.WaitForClose(5000);
    });
    ASSERT_TRUE(c.ok());
    DataBuffer received;
    // The "x" already in the buffer checks that ReadN appends to it and does not overwrite it.
    received.Append("x", 1);
    SocketReadParams params;
    ASSERT_TRUE(c.socket.ReadN(1000, received, params, c.log));
    EXPECT_EQ(Text(received), "x" + payload.substr(0, 1000));
    unsigned char rest[400];
    uint32_t got = 0;
    // The same params carry over from ReadN; the remaining 400 bytes go into a caller-owned array,
    // and got reports how many were filled.
    ASSERT_TRUE(c.socket.ReadExact(rest, 400, got, params, c.log));
    EXPECT_EQ(got, 400u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rest), 400), payload.substr(1000));
    // A zero-byte read succeeds even though the server has nothing more to send.
    EXPECT_TRUE(c.socket.ReadN(0, received, params, c.log));
}

TEST(SocketTransfer, APeerThatClosesDuringAnExactReadLeavesNothingAppended) {
    // The handler sends 5 bytes and returns, so the peer goes away while 10 bytes are still
    // wanted.
    Connected c([](ServerConnection& connection) { connection.Send("12345"); });
    ASSERT_TRUE(c.ok());
    DataBuffer received;
    SocketReadParams params;
    EXPECT_FALSE(c.socket.ReadN(10, received, params, c.log));
    // The 5 bytes that did arrive are not appended when the exact read fails.
    EXPECT_EQ(received.GetSize(), 0u);
    EXPECT_TRUE(params.connectionClosed);
    EXPECT_FALSE(c.socket.IsConnected());
    // After a close by the peer, the socket is released as well as marked disconnected.
    EXPECT_FALSE(c.socket.HasSocket());
    EXPECT_TRUE(Contains(LogText(c.log), "Connection closed by server."));
}

// ReceiveOnce and WaitForData share their receive but tell a closed peer in their own words.
TEST(SocketTransfer, EachSingleReceiveReportsAClosedPeerInItsOwnWords) {
    struct Case {
        const char* name;
        bool waitForData;
        const char* text;
        // Only ReceiveOnce writes the requested count (the buffer's 16 bytes) into the log.
        bool logsRequestedCount;
    };
    const Case cases[] = {
        {"ReceiveOnce", false, "Connection closed by server.", true},
        {"WaitForData", true, "The peer has closed the socket (TCP) connection", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Connected c([](ServerConnection& connection) { connection.Send("ab"); });
        ASSERT_TRUE(c.ok());
        unsigned char buffer[16];
        SocketReadParams params;
        uint32_t size = sizeof buffer;
        // Each call overwrites size with the count it received, so it is reset to the buffer's
        // capacity before every call.
        auto receive = [&] {
            size = sizeof buffer;
            return k.waitForData ? c.socket.WaitForData(buffer, size, params, c.log)
                                 : c.socket.ReceiveOnce(buffer, size, params, c.log);
        };
        std::string got;
        // Loops until a receive fails; the data may arrive in one piece or more, and the loop ends
        // on the close that follows.
        while (receive()) {
            got.append(reinterpret_cast<char*>(buffer), size);
        }
        EXPECT_EQ(got, "ab");
        // The failing receive leaves size at 0.
        EXPECT_EQ(size, 0u);
        EXPECT_TRUE(params.connectionClosed);
        EXPECT_FALSE(params.fatalError);
        EXPECT_FALSE(c.socket.HasSocket());
        const std::string text = LogText(c.log);
        EXPECT_TRUE(Contains(text, k.text));
        EXPECT_EQ(Contains(text, "numBytesRequested: 16"), k.logsRequestedCount);
    }
}

TEST(SocketTransfer, ReadingToAnOutputKeepsWhatArrivedBeforeThePeerClosed) {
    Connected c([](ServerConnection& connection) { connection.Send("12345"); });
    ASSERT_TRUE(c.ok());
    MemoryOutput output;
    SocketReadParams params;
    // Unlike ReadN, ReadNToOutput keeps the 5 bytes that arrived before the peer closed, even
    // though it returns false.
    EXPECT_FALSE(c.socket.ReadNToOutput(10, output, params, c.log, nullptr));
    EXPECT_EQ(Text(output.Buffer()), "12345");
    EXPECT_TRUE(params.connectionClosed);
}

TEST(SocketTransfer, HeaderBlocksAndLinesEndWhereTheyShould) {
    Connected c([](ServerConnection& connection) {
        // The server stays open afterwards, so each read must end on its terminator rather than on
        // a close.
        connection.Send("A\r\n\r\nA\r\nB\nC\n\nrest");
        connection.WaitForClose(5000);
    });
    ASSERT_TRUE(c.ok());
    SocketReadParams params;
    DataBuffer block;
    // The block ends at the first "\r\n\r\n"; the bytes after it stay unread for the next call.
    ASSERT_TRUE(c.socket.ReadHeaderBlock(block, params, c.log));
    EXPECT_EQ(Text(block), "A\r\n\r\n");
    DataBuffer line;
    ASSERT_TRUE(c.socket.ReadCrlfLine(line, params, c.log));
    EXPECT_EQ(Text(line), "A\r\n");
    DataBuffer bare;
    ASSERT_TRUE(c.socket.ReadCrlfLine(bare, params, c.log));
    EXPECT_EQ(Text(bare), "B\nC\n\n");  // bare line feeds: the empty line ends it
    DataBuffer rest;
    ASSERT_TRUE(c.socket.ReadN(4, rest, params, c.log));
    EXPECT_EQ(Text(rest), "rest");
}

TEST(SocketTransfer, ReadUntilClosedTakesEverythingTheServerSends) {
    const std::string payload = Pattern(50000);
    Connected c([&](ServerConnection& connection) { connection.Send(payload); });
    ASSERT_TRUE(c.ok());
    MemoryOutput output;
    SocketReadParams params;
    // Reads in 4096-byte pieces; a close by the peer is this method's normal end, so it returns
    // true with all 50000 bytes.
    EXPECT_TRUE(c.socket.ReadUntilClosed(output, 4096, params, c.log, nullptr));
    EXPECT_EQ(Text(output.Buffer()), payload);
    EXPECT_TRUE(params.connectionClosed);
    EXPECT_FALSE(c.socket.IsConnected());

    // Nothing to read: the result of the failed receive.
    MemoryOutput empty;
    // On the now closed socket the first receive fails, and that failure is the result.
    EXPECT_FALSE(c.socket.ReadUntilClosed(empty, 4096, params, c.log, nullptr));
    EXPECT_TRUE(Contains(LogText(c.log), "This socket is not connected"));
}

TEST(SocketTransfer, ALargeSendToASlowReaderArrivesWhole) {
    const std::string payload = Pattern(3000000);
    std::string arrived;
    std::atomic<bool> done{false};
    Connected c([&](ServerConnection& connection) {
        // The server does not read for 100 ms, so its receive buffers fill and SendBytes2 has to
        // wait for room before it can finish.
        connection.Pause(100);  // let the send block for a while
        arrived = connection.Receive(payload.size(), 5000);
        done = true;
    });
    ASSERT_TRUE(c.ok());
    SocketReadParams params;
    EXPECT_TRUE(c.socket.SendBytes2(reinterpret_cast<const unsigned char*>(payload.data()),
                                    static_cast<uint32_t>(payload.size()), 0, params, c.log));
    EXPECT_EQ(c.socket.LastSendError(), 0);
    // arrived is written on the server's thread; it is read only after the atomic done is seen
    // set.
    ASSERT_TRUE(nettest::WaitUntil([&] { return done.load(); }, 6000));
    EXPECT_EQ(arrived.size(), payload.size());
    EXPECT_TRUE(arrived == payload);
}

TEST(SocketTransfer, ASendThatCannotProceedEndsAtTheIdleTimeOut) {
    // The server never reads, so once the buffers fill the send can make no progress.
    Connected c([](ServerConnection& connection) { connection.Pause(5000); });
    ASSERT_TRUE(c.ok());
    c.socket.SetIdleTimeoutMs(300);
    const std::string payload = Pattern(16000000);  // far more than the buffers hold
    SocketReadParams params;
    const uint32_t start = platform::TickCount();
    EXPECT_FALSE(c.socket.SendBytes2(reinterpret_cast<const unsigned char*>(payload.data()),
                                     static_cast<uint32_t>(payload.size()), 0, params, c.log));
    // The generous bound only shows that the send gave up rather than blocking for the server's
    // whole 5 s pause.
    EXPECT_LT(Since(start), 3000u);
    EXPECT_TRUE(params.timedOut);
    const std::string text = LogText(c.log);
    EXPECT_TRUE(Contains(text, "Socket send idle timeout"));
    EXPECT_TRUE(Contains(text, "idleTimeoutMs: 300"));

    // A socket that was never connected fails at once and logs its own text.
    QuorvelSocket unconnected;
    EXPECT_FALSE(
        unconnected.SendBytes2(reinterpret_cast<const unsigned char*>("x"), 1, 0, params, c.log));
    EXPECT_TRUE(Contains(LogText(c.log), "No socket exists for sending (2b)"));
}

// With a heartbeat the wait for room goes in slices; each slice that passes without room is
// logged, then the time-out.
TEST(SocketTransfer, EverySliceOfAWaitForRoomIsLogged) {
    Connected c([](ServerConnection& connection) { connection.Pause(5000); });
    ASSERT_TRUE(c.ok());
    c.socket.SetIdleTimeoutMs(300);
    const std::string payload = Pattern(16000000);  // far more than the buffers hold
    RecordingSink sink;
    ProgressMonitor monitor(&sink);
    // A heartbeat of 100 ms against a 300 ms idle time-out cuts the wait into three slices,
    // matching the three "returned 0" lines expected below.
    SocketReadParams params(100, &monitor);
    EXPECT_FALSE(c.socket.SendBytes2(reinterpret_cast<const unsigned char*>(payload.data()),
                                     static_cast<uint32_t>(payload.size()), 0, params, c.log));
    EXPECT_TRUE(params.timedOut);
    const std::vector<std::string> lines = LogLines(c.log);
    const std::vector<std::string> ending = {"Socket select after connect returned 0.",
                                             "Socket select after connect returned 0.",
                                             "Socket select after connect returned 0.",
                                             "socket is not ready for writing;",
                                             "idleTimeoutMs: 300",
                                             "Socket send idle timeout"};
    ASSERT_GE(lines.size(), ending.size());
    // Only the last six lines are compared, after indentation is stripped by LogLines, so earlier
    // log output does not matter.
    EXPECT_EQ(std::vector<std::string>(lines.end() - ending.size(), lines.end()), ending)
        << LogText(c.log);
}

TEST(SocketTransfer, AThrottledDownloadIsMeasurablySlower) {
    // The server paces its data over about 250 ms, longer than the throttle's first window.
    auto pacedServer = [](ServerConnection& connection) {
        // 10 pieces of 10000 bytes give exactly the 100000 bytes that timedRead asks for.
        const std::string piece = Pattern(10000);
        for (int i = 0; i < 10; ++i) {
            connection.Send(piece);
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        connection.WaitForClose(5000);
    };
    // Each call builds its own server and socket, so the two runs share no throttle or monitor
    // state.
    auto timedRead = [&](uint64_t limit, RecordingSink& sink) {
        Connected c(pacedServer);
        EXPECT_TRUE(c.ok());
        // The run with limit 0 serves as the unthrottled baseline for the comparison below.
        c.socket.DownloadThrottle().SetLimit(limit);
        c.socket.SetPerfMonitoring(true);
        c.socket.ResetPerfMonitors();
        ProgressMonitor monitor(&sink);
        SocketReadParams params(0, &monitor);
        DataBuffer received;
        const uint32_t start = platform::TickCount();
        EXPECT_TRUE(c.socket.ReadN(100000, received, params, c.log));
        return Since(start);
    };
    RecordingSink freeSink;
    RecordingSink throttledSink;
    const uint32_t unthrottled = timedRead(0, freeSink);
    // At 100000 bytes per second, 100000 bytes need about a second, against roughly 250 ms for the
    // paced data alone.
    const uint32_t throttled = timedRead(100000, throttledSink);  // 100 KB/s: about a second
    EXPECT_GT(throttled, 2 * unthrottled) << throttled << " ms against " << unthrottled << " ms";
    // The receive rate was reported while the data came in, with growing byte counts.
    ASSERT_FALSE(throttledSink.receiveRateBytes.empty());
    // Non-decreasing reports show that the counts grew during the transfer; the last report cannot
    // exceed the 100000 bytes read.
    EXPECT_TRUE(std::is_sorted(throttledSink.receiveRateBytes.begin(),
                               throttledSink.receiveRateBytes.end()));
    EXPECT_LE(throttledSink.receiveRateBytes.back(), 100000u);
}

// The end of a transfer gives the final report at once, however soon after the last one; the
// next transfer counts on from there.
TEST(SocketTransfer, FinishingATransferReportsItsWholeCount) {
    Connected c([](ServerConnection& connection) {
        connection.Send(Pattern(3000));
        connection.WaitForClose(5000);
    });
    ASSERT_TRUE(c.ok());
    c.socket.SetPerfMonitoring(true);
    // The monitors are reset only here, so the second transfer's count continues from the first.
    c.socket.ResetPerfMonitors();
    RecordingSink sink;
    ProgressMonitor monitor(&sink);
    SocketReadParams params(0, &monitor);
    DataBuffer received;
    ASSERT_TRUE(c.socket.ReadN(1000, received, params, c.log));
    // Gives the final report right after the read, however little time has passed since the last
    // one.
    c.socket.FinishPerfMonitors(&monitor);
    ASSERT_FALSE(sink.receiveRateBytes.empty());
    EXPECT_EQ(sink.receiveRateBytes.back(), 1000u);
    EXPECT_TRUE(sink.sendRateBytes.empty()) << "nothing was sent";
    ASSERT_TRUE(c.socket.ReadN(2000, received, params, c.log));
    c.socket.FinishPerfMonitors(&monitor);
    // 1000 from the first read plus 2000 from the second: the counting goes on across transfers.
    EXPECT_EQ(sink.receiveRateBytes.back(), 3000u);
}

TEST(SocketTransfer, ReadUntilIdleAndDrainTakeWhatHasArrived) {
    Connected c([](ServerConnection& connection) {
        connection.Send("hello");
        // The server answers with "abc" only after it receives "go", so nothing more can arrive
        // until the test sends it.
        connection.ReceiveUntil("go", 3000);
        connection.Send("abc");
        connection.WaitForClose(5000);
    });
    ASSERT_TRUE(c.ok());
    c.socket.SetIdleTimeoutMs(200);
    SocketReadParams params;
    DataBuffer idle;
    // The read ends when no data comes for 200 ms; that idle end counts as success, but timedOut
    // is still set.
    EXPECT_TRUE(c.socket.ReadUntilIdle(idle, params, c.log));
    EXPECT_EQ(Text(idle), "hello");
    EXPECT_TRUE(params.timedOut);
    EXPECT_TRUE(Contains(LogText(c.log), "WaitForData timed out."));

    DataBuffer drained;
    EXPECT_TRUE(c.socket.DrainAvailable(drained, params, c.log));  // nothing yet: no wait
    EXPECT_EQ(drained.GetSize(), 0u);
    ASSERT_TRUE(
        c.socket.SendBytes2(reinterpret_cast<const unsigned char*>("go"), 2, 0, params, c.log));
    // DrainAvailable appends to drained on each call, so polling it repeats until all 3 reply
    // bytes have gathered.
    EXPECT_TRUE(nettest::WaitUntil(
        [&] { return c.socket.DrainAvailable(drained, params, c.log) && drained.GetSize() == 3; },
        2000));
    EXPECT_EQ(Text(drained), "abc");
}

TEST(SocketTransfer, SendingWhileDrainingCollectsThePeersData) {
    const std::string payload = Pattern(100000);
    std::string arrived;
    std::atomic<bool> done{false};
    Connected c([&](ServerConnection& connection) {
        // The server replies before it reads anything, so data is already waiting while the client
        // is still sending.
        connection.Send("early reply");
        arrived = connection.Receive(payload.size(), 5000);
        done = true;
    });
    ASSERT_TRUE(c.ok());
    // Gives "early reply" time to arrive before the send starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    DataBuffer collected;
    SocketReadParams params;
    EXPECT_TRUE(c.socket.SendBytesDraining(reinterpret_cast<const unsigned char*>(payload.data()),
                                           static_cast<uint32_t>(payload.size()), 1000, 2, 8000,
                                           collected, params, c.log));
    // The data read while sending is collected into collected instead of being lost.
    EXPECT_EQ(Text(collected), "early reply");
    ASSERT_TRUE(nettest::WaitUntil([&] { return done.load(); }, 6000));
    EXPECT_TRUE(arrived == payload);
}
