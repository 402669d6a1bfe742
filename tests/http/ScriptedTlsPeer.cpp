/*
 * Gives tests a TLS channel that does plain TCP input and output and only pretends to handshake,
 * with every channel reading and updating one mutex-guarded State that the peer also holds. The
 * constructor installs a factory lambda that builds a PassThroughChannel around a copy of the
 * shared State pointer, so a channel keeps the State alive after the peer is gone. Tests set the
 * knobs (RefuseHandshakes, FailNextSends) before a request and read the counters afterwards.
 * Channels consume those knobs and bump the counters under the same lock.
 */
#include "tests/http/ScriptedTlsPeer.h"

#include <mutex>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "net/QuorvelSocket.h"
#include "net/SecureChannel.h"

namespace roadtest {

// Every field is read and written only while holding mutex. It is mutable so the const getters can
// lock it.
struct ScriptedTlsPeer::State {
    mutable std::mutex mutex;
    bool refuse = false;
    // Counts down by one for each send it fails. Sends go through normally once it reaches 0.
    int failSends = 0;
    int handshakes = 0;
    int closeNotifies = 0;
    std::vector<std::string> targets;
};

namespace {

// Caps one receive at this many bytes. ReceiveBytes puts a buffer of this size on the stack.
constexpr uint32_t kRecordBytes = 16384;

class PassThroughChannel : public SecureChannel {
public:
    explicit PassThroughChannel(std::shared_ptr<ScriptedTlsPeer::State> state)
        : state_(std::move(state)) {}

    QuorvelSocket& Socket() override { return socket_; }

    // Any earlier socket is closed first, so a reconnect on the same channel starts from a fresh
    // connection. The fail reason is reset so a previous failure is not reported for this attempt.
    bool EstablishChannel(bool& dnsFailed, SocketReadParams& params, LogBase& log) override {
        connectFailReason_ = 0;
        socket_.CloseSocket(log);
        if (!socket_.SocketConnect(Host().GetString(), Port(), params.heartbeatMs, log, dnsFailed,
                                   params.monitor)) {
            connectFailReason_ = socket_.ConnectFailReason();
            return false;
        }
        return Handshake(log);
    }

    // Same fake handshake as EstablishChannel, but over a socket already connected by the caller,
    // whose connection this channel takes over.
    bool EstablishChannel2(QuorvelSocket& connected, SocketReadParams& /*params*/,
                           LogBase& log) override {
        socket_.CloseSocket(log);
        socket_.TakeOverConnection(connected);
        return Handshake(log);
    }

    bool SendBytes(const unsigned char* data, uint32_t count, uint32_t idleTimeoutMs,
                   SocketReadParams& params, LogBase& log) override {
        // An empty send returns before the scripted-failure check, so it never uses up a count set
        // by FailNextSends.
        if (count == 0) {
            return true;
        }
        {
            std::lock_guard<std::mutex> hold(state_->mutex);
            if (state_->failSends > 0) {
                --state_->failSends;
                log.AddError("The scripted peer reset the connection during the send.");
                // Marking the error fatal and closing the socket makes the failure look like a
                // reset connection, not a retryable stall.
                params.fatalError = true;
                socket_.CloseSocket(log);
                return false;
            }
        }
        // The caller's idle time-out applies only to this send. The socket's own setting is
        // restored afterwards so later calls see it unchanged.
        const uint32_t savedIdleMs = socket_.IdleTimeoutMs();
        socket_.SetIdleTimeoutMs(idleTimeoutMs);
        const bool sent = socket_.SendBytes2(data, count, 0, params, log);
        socket_.SetIdleTimeoutMs(savedIdleMs);
        return sent;
    }

    bool ReceiveBytes(DataBuffer& target, uint32_t idleTimeoutMs, SocketReadParams& params,
                      bool& endOfData, LogBase& log) override {
        target.Clear();
        endOfData = false;
        const uint32_t savedIdleMs = socket_.IdleTimeoutMs();
        socket_.SetIdleTimeoutMs(idleTimeoutMs);
        unsigned char record[kRecordBytes];
        uint32_t size = sizeof record;
        // A single receive of at most kRecordBytes, so one call yields one record's worth of data,
        // however much is waiting.
        const bool received = socket_.ReceiveOnce(record, size, params, log);
        socket_.SetIdleTimeoutMs(savedIdleMs);
        if (received) {
            return target.Append(record, size);
        }
        endOfData = params.connectionClosed;  // the server's goodbye
        // connectionClosed is recomputed from the socket's live state after endOfData has taken
        // the receive's value.
        params.connectionClosed = !socket_.IsConnected();
        return false;
    }

    bool CloseChannel(bool closeSocket, uint32_t /*idleTimeoutMs*/, SocketReadParams& /*params*/,
                      LogBase& log) override {
        // Without a socket there is nothing to close, and no close-notify is counted.
        if (!socket_.HasSocket()) {
            return true;
        }
        {
            std::lock_guard<std::mutex> hold(state_->mutex);
            // Counted whether or not closeSocket is set.
            ++state_->closeNotifies;
        }
        if (closeSocket) {
            log.AddInfo("socket shutdown..");
            socket_.CloseSocket(log);
        }
        return true;
    }

    void CloseSocketAndReset(LogBase& log) override { socket_.CloseSocket(log); }

private:
    bool Handshake(LogBase& log) {
        std::lock_guard<std::mutex> hold(state_->mutex);
        // The target is recorded before the refuse check, so refused handshakes show up in
        // HandshakeTargets but not in Handshakes.
        state_->targets.push_back(std::string(Host().GetString()) + ":" + std::to_string(Port()));
        if (state_->refuse) {
            log.AddError("Client handshake failed.");
            return false;
        }
        ++state_->handshakes;
        log.AddInfo("Secure Channel Established.");
        return true;
    }

    std::shared_ptr<ScriptedTlsPeer::State> state_;
    QuorvelSocket socket_;
};

}  // namespace

// The lambda copies state_, which works because state_ is declared, and so initialised, before
// factory_.
ScriptedTlsPeer::ScriptedTlsPeer()
    : state_(std::make_shared<State>()),
      factory_([state = state_] { return std::make_unique<PassThroughChannel>(state); }) {}

ScriptedTlsPeer::~ScriptedTlsPeer() = default;

void ScriptedTlsPeer::RefuseHandshakes(bool refuse) {
    std::lock_guard<std::mutex> hold(state_->mutex);
    state_->refuse = refuse;
}

// Overwrites any remaining count rather than adding to it.
void ScriptedTlsPeer::FailNextSends(int count) {
    std::lock_guard<std::mutex> hold(state_->mutex);
    state_->failSends = count;
}

int ScriptedTlsPeer::Handshakes() const {
    std::lock_guard<std::mutex> hold(state_->mutex);
    return state_->handshakes;
}

std::vector<std::string> ScriptedTlsPeer::HandshakeTargets() const {
    std::lock_guard<std::mutex> hold(state_->mutex);
    return state_->targets;
}

int ScriptedTlsPeer::CloseNotifies() const {
    std::lock_guard<std::mutex> hold(state_->mutex);
    return state_->closeNotifies;
}

}  // namespace roadtest
