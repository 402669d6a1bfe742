#include "app/DownloadLimits.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Environment.h"

namespace {

constexpr uint64_t kDefaultMaxBodyBytes = 256ull * 1024 * 1024;
constexpr uint32_t kDefaultTimeLimitSeconds = 600;
constexpr uint32_t kDefaultMinRateBytes = 100;
constexpr uint32_t kDefaultMinRateSeconds = 60;
constexpr uint32_t kMostSeconds = UINT32_MAX / 1000;

template <typename Number>
std::optional<Number> WholeNumber(std::string_view text, Number most) {
    Number value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > most) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

FeedDownloadLimits ProgramDownloadLimits() {
    FeedDownloadLimits limits;
    limits.maxBodyBytes = kDefaultMaxBodyBytes;
    limits.timeLimitMs = kDefaultTimeLimitSeconds * 1000;
    limits.minRateBytes = kDefaultMinRateBytes;
    limits.minRateWindowMs = kDefaultMinRateSeconds * 1000;

    if (const auto text = platform::EnvironmentValue("KFEEDDOC_MAX_BODY_BYTES")) {
        if (const auto bytes = WholeNumber<uint64_t>(*text, UINT64_MAX)) {
            limits.maxBodyBytes = *bytes;
        }
    }
    if (const auto text = platform::EnvironmentValue("KFEEDDOC_TIME_LIMIT")) {
        if (const auto seconds = WholeNumber<uint32_t>(*text, kMostSeconds)) {
            limits.timeLimitMs = *seconds * 1000;
        }
    }
    if (const auto text = platform::EnvironmentValue("KFEEDDOC_MIN_RATE")) {
        const std::string_view rate(*text);
        const size_t slash = rate.find('/');
        const auto bytes = WholeNumber<uint32_t>(rate.substr(0, slash), UINT32_MAX);
        const auto seconds = slash == std::string_view::npos
                                 ? std::nullopt
                                 : WholeNumber<uint32_t>(rate.substr(slash + 1), kMostSeconds);
        if (bytes && seconds) {
            limits.minRateBytes = *bytes;
            limits.minRateWindowMs = *seconds * 1000;
        }
    }
    return limits;
}
