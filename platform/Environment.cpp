/*
 * Reads and changes environment variables and keeps a generation number, which each change made
 * here raises, so that kept settings can tell when to read again.
 */
#include "platform/Environment.h"

#include <atomic>
#include <cstdlib>

namespace platform {
namespace {
// Shared by all threads; atomic, so readers need no lock.
std::atomic<uint64_t> g_generation{1};
}

std::optional<std::string> EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    // An empty value is treated like an unset one.
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

void SetEnvironmentValue(const char* name, const std::optional<std::string>& value) {
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
    // Raised after the change with release order, so a reader that sees the new number through the
    // acquire load also sees the changed environment.
    g_generation.fetch_add(1, std::memory_order_release);
}

uint64_t EnvironmentGeneration() {
    return g_generation.load(std::memory_order_acquire);
}

}  // namespace platform
