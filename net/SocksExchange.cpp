/*
 * Carries one SOCKS exchange from start to end for the version 4 and version 5 connects.
 * CheckSettings refuses missing proxy settings or an unsendable port before anything happens,
 * ConnectToProxy opens the socket, and Send and Read move each message with a fresh set of read
 * parameters. Every failing Send or Read goes through Fail, which logs the caller's text and
 * closes the socket through Abandon, so the caller only has to return false. The socket, settings
 * and log are held by reference and must outlive the exchange.
 */
#include "net/SocksExchange.h"

#include "core/LogBase.h"
#include "core/ProgressMonitor.h"
#include "core/StringBuffer.h"
#include "net/ClsSocksClient.h"
#include "net/QuorvelSocket.h"
#include "net/SocketReadParams.h"

namespace {

// Every message to a SOCKS proxy is a few hundred bytes at most: one chunk.
constexpr uint32_t kSendChunk = 2048;

// "SOCKS4 " + text or "SOCKS5 " + text, for the texts that differ only in the version.
StringBuffer VersionText(const char* before, int version, const char* after) {
    // VersionText("Failed to connect to SOCKS", 4, " server.") gives "Failed to connect to SOCKS4
    // server.".
    StringBuffer text(before);
    text.AppendInt(version);
    text.Append(after);
    return text;
}

}  // namespace

SocksExchange::SocksExchange(int version, QuorvelSocket& socket, const ClsSocksClient& settings,
                             uint32_t heartbeatMs, LogBase& log, ProgressMonitor* monitor)
    : version_(version),
      socket_(socket),
      settings_(settings),
      heartbeatMs_(heartbeatMs),
      log_(log),
      monitor_(monitor) {}

bool SocksExchange::CheckSettings(int targetPort) {
    // The trimmed copy serves only the empty check and the monitor text; the connect and the log
    // use the setting as it stands.
    StringBuffer proxyHost(settings_.socksHostname);
    proxyHost.Trim();
    if (proxyHost.IsEmpty() || settings_.socksPort <= 0) {
        log_.AddError(VersionText("No SOCKS", version_, " hostname and/or port").GetString());
        return false;
    }
    if (targetPort < 1 || targetPort > 65535) {
        log_.AddError("The target port cannot be sent to a SOCKS proxy.");
        log_.AddDataInt("port", targetPort);
        return false;
    }
    if (monitor_) {
        StringBuffer where(proxyHost);
        where.AppendChar(':');
        where.AppendInt(targetPort);
        monitor_->Info(VersionText("Socks", version_, "Connect").GetString(), where.GetString());
    }
    log_.AddData("socksHostname", settings_.socksHostname.GetString());
    log_.AddDataInt("socksPort", settings_.socksPort);
    log_.AddData("socksUsername", settings_.socksUsername.GetString());
    return true;
}

bool SocksExchange::ConnectToProxy(const char* bindAddress, uint32_t connectTimeoutMs,
                                   bool& dnsFailed, int& connectFailReason) {
    // A null bind address becomes an empty one, with port 0.
    socket_.SetBindAddress(bindAddress ? bindAddress : "", 0);
    socket_.SetConnectTimeoutMs(connectTimeoutMs);
    const bool connected =
        socket_.SocketConnect(settings_.socksHostname.GetString(), settings_.socksPort,
                              heartbeatMs_, log_, dnsFailed, monitor_);
    // Copied whether or not the connect succeeded.
    connectFailReason = socket_.ConnectFailReason();
    if (!connected) {
        log_.AddError(VersionText("Failed to connect to SOCKS", version_, " server.").GetString());
        log_.AddData("socksHostname", settings_.socksHostname.GetString());
        log_.AddDataInt("socksPort", settings_.socksPort);
        return false;
    }
    // Set only once connected, so every later wait of the exchange is bounded by the connect
    // time-out.
    socket_.SetIdleTimeoutMs(connectTimeoutMs);
    return true;
}

bool SocksExchange::Send(const unsigned char* bytes, uint32_t count, const char* failText) {
    // Fresh parameters each time, with no budget; the flags they collect are dropped and only the
    // result counts.
    SocketReadParams params(heartbeatMs_, monitor_);
    if (socket_.SendBytes2(bytes, count, kSendChunk, params, log_)) {
        return true;
    }
    return Fail(failText);
}

bool SocksExchange::Read(unsigned char* bytes, uint32_t count, const char* failText) {
    SocketReadParams params(heartbeatMs_, monitor_);
    uint32_t received = 0;
    if (socket_.ReadExact(bytes, count, received, params, log_)) {
        return true;
    }
    return Fail(failText);
}

bool SocksExchange::Fail(const char* text) {
    log_.AddError(text);
    return Abandon();
}

bool SocksExchange::Abandon() {
    socket_.CloseSocket(log_);
    return false;
}
