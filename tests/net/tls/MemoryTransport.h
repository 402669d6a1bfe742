#pragma once
// MemoryTransport: a TlsTransport over bytes in memory, for tests and the fuzzing harness. What
// the client reads comes from `input` (the server's side of a connection); what it sends is
// collected in `sent`. When the input runs out the connection counts as closed by the server.

#include <cstdint>
#include <string>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "net/SocketReadParams.h"
#include "net/tls/TlsTransport.h"

class MemoryTransport : public TlsTransport {
public:
    explicit MemoryTransport(std::string input = "") : input_(std::move(input)) {}

    void AddInput(const std::string& bytes) { input_ += bytes; }
    const std::string& Sent() const { return sent_; }
    bool Closed() const { return closed_; }

    bool Send(const unsigned char* data, uint32_t count, SocketReadParams& params,
              LogBase& /*log*/) override {
        if (closed_) {
            params.fatalError = true;
            return false;
        }
        sent_.append(reinterpret_cast<const char*>(data), count);
        return true;
    }
    bool WaitReadable(SocketReadParams& params, LogBase& /*log*/) override {
        if (closed_ || offset_ >= input_.size()) {
            params.connectionClosed = true;
            return false;
        }
        return true;
    }
    bool ReadN(uint32_t count, DataBuffer& out, SocketReadParams& params, LogBase& log) override {
        if (closed_ || input_.size() - offset_ < count) {
            offset_ = input_.size();
            log.AddError("Connection closed by server.");
            params.connectionClosed = true;
            return false;
        }
        const bool appended = out.Append(input_.data() + offset_, count);
        offset_ += count;
        return appended;
    }
    bool IsConnected() override { return !closed_ && offset_ < input_.size(); }
    void Close(LogBase& /*log*/) override { closed_ = true; }
    uint32_t IdleTimeoutMs() override { return 1000; }

private:
    std::string input_;
    size_t offset_ = 0;
    std::string sent_;
    bool closed_ = false;
};
