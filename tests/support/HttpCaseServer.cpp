/*
 * Serves prepared answers over a loopback server. Each connection gets a stream from a named
 * layer, and "plain" writes straight to the socket. The stream reads requests one at a time,
 * records each one, and sends the next answer from a queue shared by all connections. After an
 * answer the connection is kept, stalled, or left waiting for the client to close, and then
 * closed. requests_, answers_ and next_ are shared across connection threads under mutex_, and an
 * answer goes to whichever connection asks first. answering_ counts answers under way so that the
 * runner can wait between fetches.
 */
#include "tests/support/HttpCaseServer.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

#include "tests/support/CaseText.h"

namespace httpcase {
namespace {

constexpr int kRequestWaitMs = 5000;  // how long a kept connection waits for its next request
constexpr int kMaxConnections = 64;
// An endless piece sends for at most this long.
constexpr int kEndlessLimitMs = 60000;  // an endless answer gives up on a client this slow

// Bytes straight to the socket.
class PlainStream : public ServerStream {
public:
    explicit PlainStream(testsupport::ServerConnection& connection) : connection_(connection) {}
    bool Send(const std::string& bytes) override { return connection_.Send(bytes); }
    std::string ReceiveUntil(const std::string& end, int timeoutMs) override {
        return connection_.ReceiveUntil(end, timeoutMs);
    }
    std::string Receive(size_t count, int timeoutMs) override {
        return connection_.Receive(count, timeoutMs);
    }
    bool WaitForClose(int timeoutMs) override { return connection_.WaitForClose(timeoutMs); }
    void Close() override { connection_.Close(); }

private:
    testsupport::ServerConnection& connection_;
};

std::mutex& LayersMutex() {
    static std::mutex mutex;
    return mutex;
}

// The registry is a function-local static created on first use. It always holds "plain", and
// RegisterLayer can add layers or replace one.
std::map<std::string, LayerFactory>& Layers() {
    static std::map<std::string, LayerFactory> layers = {
        {"plain", [](testsupport::ServerConnection& connection) {
             return std::make_unique<PlainStream>(connection);
         }}};
    return layers;
}

// The value of a Content-Length field of a request head, or 0.
size_t ContentLength(const std::string& head) {
    // Only lines after a CRLF are examined, so the request line never matches. The name is matched
    // without regard to case, and strtoul skips the spaces after the colon: "Content-Length: 12"
    // gives 12. The scan stops once fewer bytes remain than the name needs.
    size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string::npos) {
        at += 2;
        static const std::string kName = "content-length:";
        if (head.size() - at < kName.size()) {
            break;
        }
        bool same = true;
        for (size_t i = 0; i < kName.size() && same; ++i) {
            same = std::tolower(static_cast<unsigned char>(head[at + i])) == kName[i];
        }
        if (same) {
            return std::strtoul(head.c_str() + at + kName.size(), nullptr, 10);
        }
    }
    return 0;
}

// Counts an answer under way for as long as it lives.
class Answering {
public:
    // Raises the count while the object exists, so the count covers the sending and the close that
    // follows.
    explicit Answering(std::atomic<int>& count) : count_(count) { ++count_; }
    ~Answering() { --count_; }
    Answering(const Answering&) = delete;
    Answering& operator=(const Answering&) = delete;

private:
    std::atomic<int>& count_;
};

}  // namespace

void RegisterLayer(const std::string& name, LayerFactory factory) {
    std::lock_guard<std::mutex> lock(LayersMutex());
    Layers()[name] = std::move(factory);
}

LayerFactory FindLayer(const std::string& name) {
    std::lock_guard<std::mutex> lock(LayersMutex());
    const auto found = Layers().find(name);
    if (found == Layers().end()) {
        throw CaseError("no server layer named \"" + name + "\" is available");
    }
    return found->second;
}

HttpCaseServer::HttpCaseServer(const std::string& layer,
                               testsupport::LoopbackServer::Address address) {
    // The layer is looked up before the server starts, so an unknown layer throws before any
    // connection thread exists.
    layer_ = FindLayer(layer);
    server_ = std::make_unique<testsupport::LoopbackServer>(
        [this](testsupport::ServerConnection& connection) { Serve(connection); }, kMaxConnections,
        address);
}

HttpCaseServer::~HttpCaseServer() {
    server_.reset();  // stops the thread before the members it uses go
}

// Replaces the queue and starts again from its first answer.
void HttpCaseServer::Play(std::vector<PlayedAnswer> answers) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_ = std::move(answers);
    next_ = 0;
}

std::vector<std::string> HttpCaseServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// Polls every 5 ms. Returns true once no answer is under way, and false when the timeout runs out
// first.
bool HttpCaseServer::WaitUntilSettled(int timeoutMs) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (answering_.load() > 0) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A head must end with a blank line, or the result is "". clientClosed is set only when nothing
// arrived before the wait ran out, and a partial head does not count as a close. The body is read
// by Content-Length and may be shorter if the wait ends.
std::string HttpCaseServer::ReceiveRequest(ServerStream& stream, bool& clientClosed) {
    const auto start = std::chrono::steady_clock::now();
    std::string request = stream.ReceiveUntil("\r\n\r\n", kRequestWaitMs);
    if (request.size() < 4 || request.compare(request.size() - 4, 4, "\r\n\r\n") != 0) {
        const bool quietTooLong =
            std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(kRequestWaitMs);
        clientClosed = request.empty() && !quietTooLong;
        return "";
    }
    const size_t bodyLength = ContentLength(request);
    if (bodyLength > 0) {
        request += stream.Receive(bodyLength, kRequestWaitMs);
    }
    return request;
}

bool HttpCaseServer::SendPiece(const AnswerSpec::Piece& piece,
                               testsupport::ServerConnection& connection, ServerStream& stream) {
    using Kind = AnswerSpec::Piece::Kind;
    // Once pauses and then sends everything. Trickle pauses before each byte, so "abc" with 100 ms
    // takes about 300 ms. Endless repeats its text until the server stops or the limit passes, and
    // it always reports false, so no later piece is sent and the connection closes.
    switch (piece.kind) {
        case Kind::Once:
            if (piece.pauseMs > 0) {
                connection.Pause(piece.pauseMs);
            }
            return stream.Send(piece.text);
        case Kind::Trickle:
            for (char byte : piece.text) {
                connection.Pause(piece.pauseMs);
                if (connection.Stopping() || !stream.Send(std::string(1, byte))) {
                    return false;
                }
            }
            return true;
        case Kind::Endless: {
            const auto end =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndlessLimitMs);
            while (!connection.Stopping() && std::chrono::steady_clock::now() < end) {
                if (!stream.Send(piece.text)) {
                    return false;
                }
            }
            return false;
        }
    }
    return false;
}

// A null stream means the layer refused the connection. An empty request ends the connection, and
// it counts as closed by the client unless the server is stopping. A request is recorded even when
// no answer is left. Keep loops for another request on the same connection. Stall and WaitClose
// hold the connection first, and the close happens while `answering` still counts it.
void HttpCaseServer::Serve(testsupport::ServerConnection& connection) {
    std::unique_ptr<ServerStream> stream = layer_(connection);
    if (!stream) {
        return;  // the layer refused the connection (a failed handshake, say)
    }
    for (;;) {
        bool clientClosed = false;
        const std::string request = ReceiveRequest(*stream, clientClosed);
        if (request.empty()) {
            if (clientClosed && !connection.Stopping()) {
                ++closedByClient_;
            }
            return;
        }
        Answering answering(answering_);
        PlayedAnswer answer;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request);
            if (next_ >= answers_.size()) {
                stream->Close();  // nothing more to say
                return;
            }
            answer = answers_[next_++];
        }
        for (const AnswerSpec::Piece& piece : answer.pieces) {
            if (!SendPiece(piece, connection, *stream)) {
                break;  // the client is gone: the rest would go nowhere
            }
        }
        if (answer.then == AnswerSpec::Then::Keep) {
            continue;
        }
        if (answer.then == AnswerSpec::Then::Stall) {
            connection.Pause(answer.thenMs);
        } else if (answer.then == AnswerSpec::Then::WaitClose) {
            stream->WaitForClose(answer.thenMs);
        }
        stream->Close();  // before the answer counts as done
        return;
    }
}

}  // namespace httpcase
