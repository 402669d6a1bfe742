#include "platform/SystemInfo.h"

#include <pwd.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Environment.h"

namespace platform {
namespace {

int CodePageSetting(const char* variable, int fallback) {
    auto text = EnvironmentValue(variable);
    if (!text) {
        return fallback;
    }
    char* end = nullptr;
    long value = std::strtol(text->c_str(), &end, 10);
    return (end && *end == '\0' && value > 0 && value < 65536) ? static_cast<int>(value) : fallback;
}

// A code page setting read once per change of the environment (it is asked for at every text
// conversion): the value in the low 16 bits, the environment generation it was read under
// above them, in one word so that a reader never sees the value of one reading with the
// number of another.
class KeptCodePage {
public:
    KeptCodePage(const char* variable, int fallback) : variable_(variable), fallback_(fallback) {}

    int Get() {
        const uint64_t generation = EnvironmentGeneration();
        const uint64_t kept = kept_.load(std::memory_order_acquire);
        if (kept >> 16 == generation) {
            return static_cast<int>(kept & 0xFFFF);
        }
        const int value = CodePageSetting(variable_, fallback_);
        kept_.store(generation << 16 | static_cast<uint64_t>(value), std::memory_order_release);
        return value;
    }

private:
    const char* variable_;
    int fallback_;
    std::atomic<uint64_t> kept_{0};  // generation 0 is never current
};

// strerror_r comes in two flavours; these overloads accept whichever the C library provides.
[[maybe_unused]] const char* ErrorTextResult(int result, const char* buffer) {
    return result == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] const char* ErrorTextResult(const char* result, const char*) {
    return result;
}

}  // namespace

const std::string& UserName() {
    // Read once: every public method logs it, and the effective user does not change.
    static const std::string name = [] {
        std::vector<char> buffer(4096);
        struct passwd entry {};
        struct passwd* found = nullptr;
        if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
            !found->pw_name) {
            return std::string();
        }
        return std::string(found->pw_name);
    }();
    return name;
}

std::string ComputerName() {
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0) {
        return std::string();
    }
    return std::string(name);
}

int AnsiCodePage() {
    static KeptCodePage setting("QV_ANSI_CODEPAGE", 1252);
    return setting.Get();
}
int OemCodePage() {
    static KeptCodePage setting("QV_OEM_CODEPAGE", 437);
    return setting.Get();
}

int LastErrorCode() {
    return errno;
}

std::string SystemErrorText(int code) {
    char buffer[256] = {};
    return ErrorTextResult(strerror_r(code, buffer, sizeof buffer), buffer);
}

}  // namespace platform
