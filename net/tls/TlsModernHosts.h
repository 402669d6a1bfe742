#pragma once
// TlsModernHosts: the servers (host and port) that have completed a modern handshake in this
// process, so that later connections to them send the modern hello first instead of learning
// again, one refused connection each time, that the TLS 1.0 hello does not reach them.
// Shared by every channel of the process; safe to use from several threads. Host names are
// compared without regard to ASCII letter case. The memory is bounded: once it holds
// kMaxHosts servers, further ones are not remembered (they keep the TLS 1.0 hello first).

#include <cstddef>
#include <string>

class TlsModernHosts {
public:
    static constexpr size_t kMaxHosts = 4096;

    static void Remember(const std::string& host, int port);
    static void Forget(const std::string& host, int port);
    static bool Knows(const std::string& host, int port);
};
