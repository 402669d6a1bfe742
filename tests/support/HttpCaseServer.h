#pragma once
// The one server engine of the HTTP cases: a server on 127.0.0.1 (or ::1) that answers the requests
// it receives with the answers of its script, in arrival order across all its connections, byte for
// byte and with the pauses the script asks for, and records every request. After an answer it keeps
// the connection for the next request, closes it, holds it without a word, or waits for the client
// to close, as the answer says. A piece of an answer may also trickle (one byte at a time, with a
// pause before each) or be endless (sent again and again until the client goes, at most a minute).
// Connections are served one after another. Every wait is bounded, and destroying the server stops
// it.
//
// The bytes go through a ServerStream. The plain stream writes them to the socket; a layer
// registered under a name (RegisterLayer) can put something in front, such as a TLS server
// side, and a case chooses it with its server's `layer` line.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/HttpCase.h"
#include "tests/support/LoopbackServer.h"

namespace httpcase {

// What the engine talks through on one accepted connection.
class ServerStream {
public:
    virtual ~ServerStream() = default;
    virtual bool Send(const std::string& bytes) = 0;
    // Bytes until `end` has arrived (included), the client closes, or timeoutMs pass.
    virtual std::string ReceiveUntil(const std::string& end, int timeoutMs) = 0;
    // Up to `count` bytes, as many as arrive within timeoutMs.
    virtual std::string Receive(size_t count, int timeoutMs) = 0;
    // Waits until the client closes (true) or timeoutMs pass.
    virtual bool WaitForClose(int timeoutMs) = 0;
    virtual void Close() = 0;
};

// Makes the stream of one accepted connection; it may talk to the client first (a handshake).
using LayerFactory =
    std::function<std::unique_ptr<ServerStream>(testsupport::ServerConnection& connection)>;

// Makes a layer available to case files under `name` ("plain" is always there).
void RegisterLayer(const std::string& name, LayerFactory factory);
// The layer registered under `name`; throws CaseError when there is none. A layer can hand a
// connection on to another once it has done its part (a proxy's handshake before TLS, say).
LayerFactory FindLayer(const std::string& name);

// One answer as the engine plays it: bytes, each piece after its pause, then the connection's fate.
struct PlayedAnswer {
    std::vector<AnswerSpec::Piece> pieces;
    AnswerSpec::Then then = AnswerSpec::Then::Keep;
    int thenMs = 0;
};

class HttpCaseServer {
public:
    // Throws CaseError when no layer of that name is registered.
    explicit HttpCaseServer(
        const std::string& layer = "plain",
        testsupport::LoopbackServer::Address address = testsupport::LoopbackServer::Address::Ipv4);
    ~HttpCaseServer();
    HttpCaseServer(const HttpCaseServer&) = delete;
    HttpCaseServer& operator=(const HttpCaseServer&) = delete;

    int Port() const { return server_->Port(); }
    // The answers to give; set before the client runs.
    void Play(std::vector<PlayedAnswer> answers);

    int Connections() const { return server_->Accepted(); }
    std::vector<std::string> Requests() const;
    // Connections the client closed while the server waited for its next request.
    int ClosedByClient() const { return closedByClient_.load(); }
    // Waits (at most timeoutMs) until no answer is under way: every answer begun has been sent
    // and its connection kept, closed or released as the answer said.
    bool WaitUntilSettled(int timeoutMs) const;

private:
    void Serve(testsupport::ServerConnection& connection);
    // The request head and, when it announces one, its body; empty when none arrived.
    std::string ReceiveRequest(ServerStream& stream, bool& clientClosed);
    // One piece of an answer as its kind says; false when the client is gone.
    static bool SendPiece(const AnswerSpec::Piece& piece, testsupport::ServerConnection& connection,
                          ServerStream& stream);

    LayerFactory layer_;
    mutable std::mutex mutex_;
    std::vector<PlayedAnswer> answers_;
    size_t next_ = 0;
    std::vector<std::string> requests_;
    std::atomic<int> closedByClient_{0};
    std::atomic<int> answering_{0};
    std::unique_ptr<testsupport::LoopbackServer> server_;  // last: its thread uses the above
};

}  // namespace httpcase
