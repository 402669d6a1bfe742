/*
 * Keeps one process-wide set of "host:port" keys behind a mutex; Remember, Forget and Knows each
 * take the lock, build the key the same way and act on the set.
 */
#include "net/tls/TlsModernHosts.h"

#include <mutex>
#include <set>

#include "core/AsciiText.h"

namespace {

struct Memory {
    std::mutex lock;
    std::set<std::string> hosts;
};

Memory& TheMemory() {
    static Memory memory;
    return memory;
}

// Lowercasing the host makes "Feeds.Example.org" and "feeds.example.org" on port 443 one key,
// "feeds.example.org:443".
std::string Key(const std::string& host, int port) {
    return AsciiLowerCopy(host) + ":" + std::to_string(port);
}

}  // namespace

void TlsModernHosts::Remember(const std::string& host, int port) {
    Memory& memory = TheMemory();
    const std::lock_guard<std::mutex> hold(memory.lock);
    // At kMaxHosts keys nothing new is added, though keys already held stay known.
    if (memory.hosts.size() < kMaxHosts) {
        memory.hosts.insert(Key(host, port));
    }
}

void TlsModernHosts::Forget(const std::string& host, int port) {
    Memory& memory = TheMemory();
    const std::lock_guard<std::mutex> hold(memory.lock);
    memory.hosts.erase(Key(host, port));
}

bool TlsModernHosts::Knows(const std::string& host, int port) {
    Memory& memory = TheMemory();
    const std::lock_guard<std::mutex> hold(memory.lock);
    return memory.hosts.count(Key(host, port)) != 0;
}
