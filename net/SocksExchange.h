#pragma once
// SocksExchange: what the SOCKS 4 and SOCKS 5 connects share. It checks the proxy settings,
// records them in the log, connects the socket to the proxy, and then sends and reads the
// exchange's messages, each failure logged with the caller's text. Once the proxy is reached,
// every failure closes the socket, so a caller can simply return false.

#include <cstdint>

class ClsSocksClient;
class LogBase;
class ProgressMonitor;
class QuorvelSocket;

class SocksExchange {
public:
    // `version` is 4 or 5: it picks the texts ("SOCKS4 ...", "SOCKS5 ...").
    SocksExchange(int version, QuorvelSocket& socket, const ClsSocksClient& settings,
                  uint32_t heartbeatMs, LogBase& log, ProgressMonitor* monitor);

    // "No SOCKSn hostname and/or port" when the settings lack either, a target port outside
    // 1 to 65535 refused; then the settings in the log and the monitor's event "SocksnConnect" with
    // the proxy host and the target port.
    bool CheckSettings(int targetPort);
    // Connects to the proxy; the connect time-out also becomes the idle time-out of the exchange.
    bool ConnectToProxy(const char* bindAddress, uint32_t connectTimeoutMs, bool& dnsFailed,
                        int& connectFailReason);
    bool Send(const unsigned char* bytes, uint32_t count, const char* failText);
    bool Read(unsigned char* bytes, uint32_t count, const char* failText);
    // Logs `text` as an error, closes the socket and returns false.
    bool Fail(const char* text);
    // Closes the socket and returns false (the caller has logged why).
    bool Abandon();

private:
    int version_;
    QuorvelSocket& socket_;
    const ClsSocksClient& settings_;
    uint32_t heartbeatMs_;
    LogBase& log_;
    ProgressMonitor* monitor_;
};
