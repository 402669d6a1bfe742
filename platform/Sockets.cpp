/*
 * Wraps the POSIX socket and getaddrinfo calls so that callers see Windows Sockets numbers for
 * families, socket types and errors. Each public call first resets its SocketStatus. On failure it
 * fills the status through SetFromErrno, which keeps errno and its table translation side by side.
 * ToSystemAddress and FromSystemAddress convert between SocketAddress and the kernel's sockaddr
 * forms for bind, connect, getsockname and lookups. A non-blocking connect reports
 * kErrorWouldBlock from ConnectSocket and is finished by WaitOnSocket with SocketWait::Connect,
 * which reads and clears the socket's pending error.
 */
#include "platform/Sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "platform/Clock.h"

namespace platform {
namespace {

// One row of a translation table: a POSIX or getaddrinfo number and the Windows Sockets number
// reported for it.
struct ErrorPair {
    int system;
    int windows;
};

// errno values and the Windows Sockets numbers that stand for them.
constexpr ErrorPair kSocketErrors[] = {
    {EINTR, 10004},
    {EBADF, 10009},
    {EACCES, 10013},
    {EPERM, 10013},
    {EFAULT, 10014},
    {EINVAL, 10022},
    {EMFILE, 10024},
    {ENFILE, 10024},
    {EAGAIN, kErrorWouldBlock},
    {EINPROGRESS, kErrorWouldBlock},
    {EALREADY, 10037},
    {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},
    {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},
    {ENETUNREACH, 10051},
    {ENETRESET, 10052},
    {ECONNABORTED, 10053},
    {ECONNRESET, 10054},
    {EPIPE, 10054},
    {ENOBUFS, 10055},
    {ENOMEM, 10055},
    {EISCONN, 10056},
    {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},
    {ETIMEDOUT, 10060},
    {ECONNREFUSED, kErrorConnectionRefused},
    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},
};

// getaddrinfo's results and the Windows Sockets numbers that stand for them.
constexpr ErrorPair kLookupErrors[] = {
    {EAI_NONAME, kErrorHostNotFound},
    {EAI_AGAIN, 11002},  // WSATRY_AGAIN
    {EAI_FAIL, 11003},   // WSANO_RECOVERY
    {EAI_FAMILY, 10047},
    {EAI_SOCKTYPE, 10044},
    {EAI_SERVICE, 10109},  // WSATYPE_NOT_FOUND
    {EAI_MEMORY, 8},       // WSA_NOT_ENOUGH_MEMORY
    {EAI_BADFLAGS, 10022},
};

// Zero stays zero, and the table is searched in order, so several errno values can share one
// Windows number (EACCES and EPERM both give 10013). An errno with no row, say 200, comes back as
// 10200.
int WindowsSocketError(int error) {
    if (error == 0) {
        return 0;
    }
    for (const ErrorPair& pair : kSocketErrors) {
        if (pair.system == error) {
            return pair.windows;
        }
    }
    return 10000 + error;  // no Windows counterpart: still a distinct number
}

// EAI_SYSTEM means the real cause is in errno, so it goes through the socket table. Any result
// with no row is reported as host not found.
int WindowsLookupError(int result) {
    if (result == EAI_SYSTEM) {
        return WindowsSocketError(errno);
    }
    for (const ErrorPair& pair : kLookupErrors) {
        if (pair.system == result) {
            return pair.windows;
        }
    }
    return kErrorHostNotFound;
}

void SetFromErrno(SocketStatus& status) {
    // Both fields read errno before any other call runs, so they describe the same failure.
    status.systemCode = errno;
    status.code = WindowsSocketError(errno);
}

int SystemFamily(int family) {
    // Only 2 and 23 are recognised; 0 and any other number become AF_UNSPEC.
    switch (family) {
        case kFamilyIpv4:
            return AF_INET;
        case kFamilyIpv6:
            return AF_INET6;
        default:
            return AF_UNSPEC;
    }
}

int WindowsFamily(int family) {
    // Families other than IPv4 and IPv6 pass through with their system number unchanged.
    switch (family) {
        case AF_INET:
            return kFamilyIpv4;
        case AF_INET6:
            return kFamilyIpv6;
        default:
            return family;
    }
}

socklen_t ToSystemAddress(const SocketAddress& address, sockaddr_storage& out) {
    // Zeroing first leaves padding, sin6_flowinfo and unused bytes at 0. Any family other than
    // IPv6 is treated as IPv4, using only the first 4 bytes. The returned length is what bind and
    // connect need.
    std::memset(&out, 0, sizeof out);
    if (address.family == kFamilyIpv6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&out);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(address.port);
        in6->sin6_scope_id = address.scopeId;
        std::memcpy(&in6->sin6_addr, address.bytes, 16);
        return sizeof(sockaddr_in6);
    }
    auto* in4 = reinterpret_cast<sockaddr_in*>(&out);
    in4->sin_family = AF_INET;
    in4->sin_port = htons(address.port);
    std::memcpy(&in4->sin_addr, address.bytes, 4);
    return sizeof(sockaddr_in);
}

bool FromSystemAddress(const sockaddr* in, SocketAddress& out) {
    // Reset first, so a false return leaves a default address. An IPv4 result keeps bytes 4 to 15
    // and scopeId at 0.
    out = SocketAddress{};
    if (in->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(in);
        out.family = kFamilyIpv6;
        out.port = ntohs(in6->sin6_port);
        out.scopeId = in6->sin6_scope_id;
        std::memcpy(out.bytes, &in6->sin6_addr, 16);
        return true;
    }
    if (in->sa_family == AF_INET) {
        const auto* in4 = reinterpret_cast<const sockaddr_in*>(in);
        out.family = kFamilyIpv4;
        out.port = ntohs(in4->sin_port);
        std::memcpy(out.bytes, &in4->sin_addr, 4);
        return true;
    }
    return false;
}

// The error a failed connect left on the socket (reading it clears it).
int PendingSocketError(SocketHandle handle) {
    int error = 0;
    socklen_t length = sizeof error;
    // If the option itself cannot be read, that call's errno is returned in place of the socket's
    // error.
    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        return errno;
    }
    return error;
}

}  // namespace

SocketHandle CreateSocket(int family, int socketType, int protocol, SocketStatus& status) {
    status = SocketStatus{};
    // Only kSocketStream is translated; other type numbers go to socket() as given. SOCK_CLOEXEC
    // keeps the handle out of programs started through exec.
    const int type = socketType == kSocketStream ? SOCK_STREAM : socketType;
    const SocketHandle handle = socket(SystemFamily(family), type | SOCK_CLOEXEC, protocol);
    if (handle < 0) {
        SetFromErrno(status);
        return kInvalidSocket;
    }
    return handle;
}

void CloseSocketHandle(SocketHandle handle) {
    if (handle == kInvalidSocket) {
        return;
    }
    // Shutting both directions down before close tells the peer the connection is ending. The
    // results of both calls are ignored.
    shutdown(handle, SHUT_RDWR);
    close(handle);
}

bool SetSocketBlocking(SocketHandle handle, bool blocking) {
    const int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0) {
        return false;
    }
    // Only O_NONBLOCK is changed. For example, flags O_RDWR|O_NONBLOCK with blocking true become
    // O_RDWR.
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    // When the flag already has the wanted state, no F_SETFL call is made.
    return wanted == flags || fcntl(handle, F_SETFL, wanted) == 0;
}

void SetSocketBufferSizes(SocketHandle handle, uint32_t sendSize, uint32_t receiveSize) {
    // Failures of setsockopt are not reported; there is no status to fill.
    if (sendSize != 0) {
        const int size = static_cast<int>(sendSize);
        setsockopt(handle, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    }
    if (receiveSize != 0) {
        const int size = static_cast<int>(receiveSize);
        setsockopt(handle, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
}

bool BindSocket(SocketHandle handle, const SocketAddress& address, SocketStatus& status) {
    status = SocketStatus{};
    sockaddr_storage system;
    const socklen_t length = ToSystemAddress(address, system);
    if (bind(handle, reinterpret_cast<sockaddr*>(&system), length) != 0) {
        SetFromErrno(status);
        return false;
    }
    return true;
}

bool ConnectSocket(SocketHandle handle, const SocketAddress& address, bool again,
                   SocketStatus& status) {
    status = SocketStatus{};
    if (again) {
        // After a failed attempt the kernel keeps the socket tied to it; connecting to an
        // unspecified address dissolves that, so the socket can connect afresh.
        sockaddr unspecified{};
        unspecified.sa_family = AF_UNSPEC;
        // The result of this dissolving connect is ignored; only the real connect below decides
        // success.
        connect(handle, &unspecified, sizeof unspecified);
    }
    sockaddr_storage system;
    const socklen_t length = ToSystemAddress(address, system);
    // On a non-blocking socket this fails with EINPROGRESS, which the table turns into
    // kErrorWouldBlock.
    if (connect(handle, reinterpret_cast<sockaddr*>(&system), length) != 0) {
        SetFromErrno(status);
        return false;
    }
    return true;
}

bool LocalSocketAddress(SocketHandle handle, SocketAddress& address, SocketStatus& status) {
    status = SocketStatus{};
    sockaddr_storage system{};
    socklen_t length = sizeof system;
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&system), &length) != 0) {
        SetFromErrno(status);
        return false;
    }
    // getsockname may return a family that FromSystemAddress cannot represent.
    if (!FromSystemAddress(reinterpret_cast<sockaddr*>(&system), address)) {
        // This failure is not from errno, so systemCode stays 0. 10047 is the number the table
        // gives EAFNOSUPPORT.
        status.code = 10047;
        return false;
    }
    return true;
}

WaitOutcome WaitOnSocket(SocketHandle handle, SocketWait what, uint32_t timeoutMs,
                         SocketStatus& status) {
    status = SocketStatus{};
    pollfd entry{};
    entry.fd = handle;
    // Write and Connect both wait for POLLOUT, because a socket becomes writable when its connect
    // finishes.
    entry.events = what == SocketWait::Read ? POLLIN : POLLOUT;
    const uint32_t start = TickCount();
    for (;;) {
        const uint32_t used = TickCount() - start;
        // The remaining time is recomputed on each pass. For example, timeoutMs 500 with 200 ms
        // used gives a poll of 300 ms. The unsigned subtraction stays correct when the tick
        // counter wraps.
        const uint32_t left = used >= timeoutMs ? 0 : timeoutMs - used;
        const int ready = poll(&entry, 1, static_cast<int>(left));
        // An interrupted poll is retried with only the time that is left, not the full timeout.
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            SetFromErrno(status);
            return WaitOutcome::Failed;
        }
        if (ready == 0) {
            return WaitOutcome::TimedOut;
        }
        break;
    }
    // POLLNVAL means the descriptor is not open.
    if (entry.revents & POLLNVAL) {
        status.code = 10038;  // not a socket
        return WaitOutcome::Failed;
    }
    if (what == SocketWait::Connect) {
        // Reading SO_ERROR clears it, so a second wait would no longer see this failure.
        const int pending = PendingSocketError(handle);
        if (pending != 0 || (entry.revents & (POLLERR | POLLHUP))) {
            status.systemCode = pending;
            // A hang-up or error flag with no pending error still counts as refused, with
            // systemCode 0.
            status.code = pending ? WindowsSocketError(pending) : kErrorConnectionRefused;
            return WaitOutcome::Refused;
        }
    }
    // Woken without room to write: a hang-up alone, say. (A TCP socket always reports room
    // along with its errors, so this is rare.)
    if (what != SocketWait::Read && !(entry.revents & POLLOUT)) {
        // Read waits never end here; only Write and Connect waits check for POLLOUT.
        return WaitOutcome::NotReady;
    }
    // A socket with an error or a closed peer counts as ready: the next transfer reports it.
    return WaitOutcome::Ready;
}

long SendOnSocket(SocketHandle handle, const void* data, size_t count, SocketStatus& status) {
    status = SocketStatus{};
    ssize_t sent;
    do {
        // MSG_NOSIGNAL turns a send to a closed peer into EPIPE, reported as 10054, instead of a
        // SIGPIPE signal. A short count can be returned, and the caller sends the rest.
        sent = send(handle, data, count, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        SetFromErrno(status);
        return -1;
    }
    return static_cast<long>(sent);
}

long ReceiveFromSocket(SocketHandle handle, void* buffer, size_t count, bool dontWait,
                       SocketStatus& status) {
    status = SocketStatus{};
    ssize_t received;
    do {
        // MSG_DONTWAIT makes only this call non-blocking, whatever the socket's mode. An empty
        // socket then gives EAGAIN, reported as kErrorWouldBlock.
        received = recv(handle, buffer, count, dontWait ? MSG_DONTWAIT : 0);
    } while (received < 0 && errno == EINTR);
    if (received < 0) {
        SetFromErrno(status);
        return -1;
    }
    return static_cast<long>(received);
}

bool PeerHasClosed(SocketHandle handle) {
    pollfd entry{};
    entry.fd = handle;
    entry.events = POLLIN;
    int ready;
    do {
        // A zero timeout only samples the socket's state.
        ready = poll(&entry, 1, 0);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) {
        return false;  // nothing to read: the connection is quiet, not closed
    }
    unsigned char byte = 0;
    ssize_t peeked;
    do {
        // MSG_PEEK leaves the byte in the socket for the next real receive.
        peeked = recv(handle, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (peeked < 0 && errno == EINTR);
    // A peek of 0 bytes is the peer's orderly close. Any error other than "would block", such as a
    // reset, also counts as closed; "would block" means nothing was there after all.
    return peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

bool LookupIpv4Address(const std::string& name, unsigned char address[4]) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // The hints ask for AF_INET only, so each result holds a sockaddr_in.
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) {
        return false;
    }
    const auto* in4 = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    // Only the first result is used, and it is copied before the list is freed.
    std::memcpy(address, &in4->sin_addr, 4);
    freeaddrinfo(found);
    return true;
}

int LookupAddressInfo(const std::string& host, const std::string& port, const AddressHints& hints,
                      std::vector<AddressRecord>& records) {
    // The records are cleared up front, so a failure returns an empty vector.
    records.clear();
    addrinfo request{};
    request.ai_family = SystemFamily(hints.family);
    request.ai_socktype = hints.socketType == kSocketStream ? SOCK_STREAM : hints.socketType;
    request.ai_flags = hints.numericHost ? AI_NUMERICHOST : 0;
    addrinfo* found = nullptr;
    const int result = getaddrinfo(host.c_str(), port.c_str(), &request, &found);
    if (result != 0) {
        return WindowsLookupError(result);
    }
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        AddressRecord record;
        // Entries without an address, or of a family other than IPv4 and IPv6, are skipped.
        if (!entry->ai_addr || !FromSystemAddress(entry->ai_addr, record.address)) {
            continue;
        }
        record.family = WindowsFamily(entry->ai_family);
        record.socketType = entry->ai_socktype == SOCK_STREAM ? kSocketStream : entry->ai_socktype;
        record.protocol = entry->ai_protocol;
        records.push_back(record);
    }
    freeaddrinfo(found);
    // If every entry was skipped, the lookup reports host not found even though getaddrinfo
    // succeeded.
    return records.empty() ? kErrorHostNotFound : 0;
}

}  // namespace platform
