/*
 * Runs a loopback TCP server whose single thread accepts connections and hands each one, in turn,
 * to the test's handler as a ServerConnection. The server and its connections share one stopping
 * flag: every wait on a connection polls in kStepMs steps and checks that flag between steps, so
 * the destructor can set it and join the thread within about one step. Connections close when
 * their ServerConnection goes out of scope after the handler returns.
 */
#include "tests/support/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace testsupport {
namespace {

// The length of one wait step, which roughly bounds how late a wait notices that the server is
// stopping or that its time is up.
constexpr int kStepMs = 20;

// A socket bound to a free port of the loopback address; -1 when that cannot be done.
int BindLoopback(bool ipv6, int& port) {
    const int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    // The zeroed storage leaves the port at 0, so bind picks a free one, and getsockname reads
    // back which; sockaddr_storage is large enough for both address families.
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (ipv6) {
        auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
        address->sin6_family = AF_INET6;
        address->sin6_addr = in6addr_loopback;
        length = sizeof *address;
    } else {
        auto* address = reinterpret_cast<sockaddr_in*>(&storage);
        address->sin_family = AF_INET;
        address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof *address;
    }
    auto* address = reinterpret_cast<sockaddr*>(&storage);
    if (bind(fd, address, length) != 0 || getsockname(fd, address, &length) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                      : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    return fd;
}

// Only binds; the constructor calls listen, while UnusedPort closes the socket right away, so the
// port it reports was merely free at that moment.
int ListenOnLoopback(int& port, bool ipv6 = false) {
    const int fd = BindLoopback(ipv6, port);
    if (fd < 0) {
        throw std::runtime_error(ipv6 ? "bind to ::1 failed" : "bind failed");
    }
    return fd;
}

// True only when poll reports the descriptor ready; a time-out or an error both give false. A
// hang-up or error on the socket also counts as ready, and the caller's next recv then sees it.
bool PollFor(int fd, short events, int timeoutMs) {
    pollfd entry{fd, events, 0};
    return poll(&entry, 1, timeoutMs) > 0;
}

}  // namespace

ServerConnection::~ServerConnection() {
    Close();
}

void ServerConnection::Close() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

bool ServerConnection::Send(const std::string& bytes) {
    size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE, and MSG_DONTWAIT
        // keeps a full send buffer from blocking the thread past a stop.
        const ssize_t n =
            send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A client that takes nothing more must not hold the server: wait in steps, so that
            // stopping the server ends the wait.
            if (Stopping()) {
                return false;
            }
            PollFor(fd_, POLLOUT, kStepMs);
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return fd_ >= 0;
}

bool ServerConnection::WaitReadable(int timeoutMs) {
    // The deadline is checked only after each poll step, so a wait can overrun timeoutMs by up to
    // one step, and a zero timeout still polls once.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (fd_ >= 0 && !Stopping()) {
        if (PollFor(fd_, POLLIN, kStepMs)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
    }
    return false;
}

std::string ServerConnection::Receive(size_t count, int timeoutMs) {
    std::string out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (out.size() < count) {
        // The time left is recomputed before every read, so the whole call stays within timeoutMs
        // however the bytes are split; each recv asks for at most the missing count, capped at the
        // 64 KiB buffer, so with count 10 and 4 bytes already read it asks for 6.
        const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              end - std::chrono::steady_clock::now())
                                              .count());
        if (left <= 0 || !WaitReadable(left)) {
            break;
        }
        char buffer[65536];
        const ssize_t n = recv(fd_, buffer, std::min(sizeof buffer, count - out.size()), 0);
        if (n <= 0) {
            break;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

std::string ServerConnection::ReceiveUntil(const std::string& endText, int timeoutMs) {
    std::string out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (out.find(endText) == std::string::npos) {
        const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              end - std::chrono::steady_clock::now())
                                              .count());
        if (left <= 0 || !WaitReadable(left)) {
            break;
        }
        char c;
        // Reads one byte at a time so that nothing after endText is taken off the socket, leaving
        // the next request's bytes for the next call.
        if (recv(fd_, &c, 1, 0) != 1) {
            break;
        }
        out.push_back(c);
    }
    return out;
}

bool ServerConnection::WaitForClose(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (fd_ >= 0 && !Stopping() && std::chrono::steady_clock::now() < end) {
        if (!PollFor(fd_, POLLIN, kStepMs)) {
            continue;
        }
        char buffer[4096];
        // Arriving data is read and thrown away; recv returning 0 (orderly close) or an error
        // counts as the client being gone.
        if (recv(fd_, buffer, sizeof buffer, 0) <= 0) {
            return true;
        }
    }
    return false;
}

void ServerConnection::Pause(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!Stopping() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
    }
}

LoopbackServer::LoopbackServer(Handler handler, int maxConnections, Address address)
    : handler_(std::move(handler)) {
    listenFd_ = ListenOnLoopback(port_, address == Address::Ipv6);
    // The backlog of 8 lets clients connect and wait while an earlier connection is still being
    // handled.
    if (listen(listenFd_, 8) != 0) {
        close(listenFd_);
        throw std::runtime_error("listen failed");
    }
    // Started last, so every member is set before Serve reads it.
    thread_ = std::thread([this, maxConnections] { Serve(maxConnections); });
}

LoopbackServer::~LoopbackServer() {
    // Setting the flag ends the accept loop and every wait of a running handler; the listening
    // socket is closed only after the join, so the thread never polls a closed descriptor.
    stopping_.store(true);
    thread_.join();
    close(listenFd_);
}

void LoopbackServer::Serve(int maxConnections) {
    // The limit counts accepted connections, so with maxConnections 1 the thread ends after its
    // first handler returns.
    while (!stopping_.load() && accepted_.load() < maxConnections) {
        if (!PollFor(listenFd_, POLLIN, kStepMs)) {
            continue;
        }
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        ++accepted_;
        ServerConnection connection(fd, stopping_);
        // The handler runs on this thread, so the next accept waits until it returns, and the
        // connection's socket closes when it leaves scope.
        handler_(connection);
    }
}

int LoopbackServer::UnusedPort() {
    int port = 0;
    close(ListenOnLoopback(port));
    return port;
}

bool LoopbackServer::Ipv6Available() {
    int port = 0;
    // Binding ::1 on a free port is the whole test; the socket is closed at once.
    const int fd = BindLoopback(true, port);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

}  // namespace testsupport
