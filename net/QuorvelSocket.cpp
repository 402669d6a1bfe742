// QuorvelSocket: construction, settings, socket creation, closing and taking over a connection.

#include "net/QuorvelSocket.h"

#include <atomic>

#include "core/LogBase.h"
#include "net/IpAddressText.h"
#include "net/SocketErrorText.h"

namespace {

// Pre-incremented, so the first socket gets id 1. Being atomic, sockets built on different threads
// still get distinct ids.
std::atomic<int> instanceCounter{0};
std::atomic<bool> socketLibraryStarted{false};

constexpr uint32_t kSmallestBufferSize = 1000;
constexpr uint32_t kLargestBufferSize = 2000000;

// Example: 1000 is accepted and 2000000 is not. An unusable size is passed on as 0, which the
// header says leaves the system's size.
bool UsableBufferSize(uint32_t size) {
    return size >= kSmallestBufferSize && size < kLargestBufferSize;
}

}  // namespace

QuorvelSocket::QuorvelSocket() : instanceId_(++instanceCounter) {
    if (!socketLibraryStarted.load()) {
        LogNull quiet;
        // A LogNull log keeps construction silent.
        startupWSA(quiet);
    }
}

QuorvelSocket::~QuorvelSocket() {
    LogNull quiet;
    // The destructor closes the handle, so an open handle must not also be owned by another
    // object.
    CloseSocket(quiet);
}

bool QuorvelSocket::startupWSA(LogBase&) {
    // POSIX sockets are ready in every process; only the flag of a started library remains.
    socketLibraryStarted.store(true);
    return true;
}

void QuorvelSocket::SetBindAddress(const char* ip, int port) {
    bindIp_.SetString(ip);
    bindIp_.Trim();
    bindPort_ = port;
}

void QuorvelSocket::SetBufferSizes(uint32_t sendSize, uint32_t receiveSize) {
    // The sizes are only stored here. ApplyBufferSizes uses them for the next created or adopted
    // handle.
    sendBufferSize_ = sendSize;
    receiveBufferSize_ = receiveSize;
}

void QuorvelSocket::ResetPerfMonitors() {
    sendMonitor_.Reset();
    receiveMonitor_.Reset();
}

void QuorvelSocket::FinishPerfMonitors(ProgressMonitor* monitor) {
    if (perfMonitoring_) {
        sendMonitor_.Finish(monitor);
        receiveMonitor_.Finish(monitor);
    }
}

bool QuorvelSocket::IsConnected() {
    // The flag alone can say connected after the handle is gone. This check clears it in that
    // case.
    if (handle_ == platform::kInvalidSocket) {
        isConnected_ = false;
    }
    return isConnected_;
}

void QuorvelSocket::ApplyBufferSizes() {
    if (handle_ == platform::kInvalidSocket) {
        return;
    }
    platform::SetSocketBufferSizes(handle_, UsableBufferSize(sendBufferSize_) ? sendBufferSize_ : 0,
                                   UsableBufferSize(receiveBufferSize_) ? receiveBufferSize_ : 0);
}

bool QuorvelSocket::createSocket(LogBase& log, bool bindIfConfigured) {
    // Any previous handle is closed first, so it is not overwritten while still open.
    CloseSocket(log);
    platform::SocketStatus status;
    handle_ = platform::CreateSocket(platform::kFamilyIpv4, platform::kSocketStream,
                                     platform::kProtocolTcp, status);
    if (handle_ == platform::kInvalidSocket) {
        lastError_ = status.code;
        ExplainSocketError(status.code, log);
        log.AddError("Failed to create TCP socket (AF_INET / SOCK_STREAM)");
        return false;
    }
    addressFamily_ = platform::kFamilyIpv4;
    ApplyBufferSizes();
    // Binding runs only when the caller asks for it, and only after creation succeeded.
    return !bindIfConfigured || BindIfConfigured(log);
}

bool QuorvelSocket::createSocket_ipv6(const platform::AddressRecord* record, LogBase& log,
                                      bool bindIfConfigured) {
    // The null check comes before CloseSocket, so a bad call leaves an existing connection open.
    if (!record) {
        log.AddError("NULL pointer passed to createSocket_ipv6");
        return false;
    }
    CloseSocket(log);
    platform::SocketStatus status;
    handle_ = platform::CreateSocket(record->family, record->socketType, record->protocol, status);
    if (handle_ == platform::kInvalidSocket) {
        lastError_ = status.code;
        log.AddDataInt("ai_family", record->family);
        log.AddDataInt("ai_socktype", record->socketType);
        log.AddDataInt("ai_protocol", record->protocol);
        ExplainSocketError(status.code, log);
        return false;
    }
    addressFamily_ = record->family;
    ApplyBufferSizes();
    return !bindIfConfigured || BindIfConfigured(log);
}

bool QuorvelSocket::BindIfConfigured(LogBase& log) {
    // With neither an address nor a port set, the socket is not bound at all.
    if (bindIp_.IsEmpty() && bindPort_ == 0) {
        return true;
    }
    log.AddData("BindIpAddr", bindIp_.GetString());
    if (bindPort_ != 0) {
        log.AddDataInt("BindPort", bindPort_);
    }
    platform::SocketAddress local;
    local.family = platform::kFamilyIpv4;
    local.port = static_cast<uint16_t>(bindPort_);
    platform::SocketStatus status;
    bool bound = false;
    {
        LogContext context(log, "ClientBindIP");
        log.AddData("ipAddr", bindIp_.GetString());
        log.AddDataInt("port", bindPort_);
        // An empty address skips parsing, so only the port is fixed.
        const bool numeric = bindIp_.IsEmpty() || ParseIpv4Text(bindIp_.GetString(), local.bytes);
        // Example: port 70000, or text that ParseIpv4Text rejects, sets error 10049 without
        // calling BindSocket.
        if (!numeric || bindPort_ < 0 || bindPort_ > 65535) {
            status.code = 10049;  // WSAEADDRNOTAVAIL: not an address of this machine
        } else {
            bound = platform::BindSocket(handle_, local, status);
        }
    }
    if (!bound) {
        lastError_ = status.code;
        ExplainSocketError(status.code, log);
        log.AddError("Failed to bind to local IP address");
        // The socket is closed on a bind failure, so no caller goes on to connect from an unbound
        // socket.
        CloseSocket(log);
    }
    return bound;
}

void QuorvelSocket::CloseSocket(LogBase&) {
    if (handle_ != platform::kInvalidSocket) {
        platform::CloseSocketHandle(handle_);
        handle_ = platform::kInvalidSocket;
    }
    isConnected_ = false;
}

void QuorvelSocket::TakeOverConnection(QuorvelSocket& other) {
    // Without this check, CloseSocket would close the very handle that is about to be adopted.
    if (&other == this) {
        return;
    }
    LogNull quiet;
    CloseSocket(quiet);
    handle_ = other.handle_;
    addressFamily_ = other.addressFamily_;
    isConnected_ = other.isConnected_;
    lastSendError_ = other.lastSendError_;
    idleTimeoutMs_ = other.idleTimeoutMs_;
    connectTimeoutMs_ = other.connectTimeoutMs_;
    remoteIp_.SetString(other.remoteIp_);
    connectFailReason_ = other.connectFailReason_;
    // The other object loses the handle, so its destructor or CloseSocket will not close the
    // adopted connection.
    other.handle_ = platform::kInvalidSocket;
    other.isConnected_ = false;
    // The adopted handle gets this object's buffer sizes. The bind address, throttles and rate
    // monitors are not taken over.
    ApplyBufferSizes();
}

bool QuorvelSocket::GetLocalAddress(StringBuffer& ipText, int& port, LogBase& log) {
    // The outputs are cleared first, so every failure returns empty text and port 0.
    ipText.Clear();
    port = 0;
    if (handle_ == platform::kInvalidSocket) {
        log.AddError("Cannot get socket name: INVALID_SOCKET.");
        return false;
    }
    platform::SocketAddress local;
    platform::SocketStatus status;
    if (!platform::LocalSocketAddress(handle_, local, status)) {
        log.AddError(addressFamily_ == platform::kFamilyIpv6 ? "Failed to getsockname ipv6"
                                                             : "Failed to getsockname");
        ExplainSocketError(status.code, log);
        return false;
    }
    FormatAddress(local.family, local.bytes, ipText);
    port = local.port;
    return true;
}
