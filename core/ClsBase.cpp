#include "core/ClsBase.h"

#include <iterator>
#include <string>

#include "platform/SystemInfo.h"

namespace {
constexpr const char* kDllDate = "Feb 28 2011";
constexpr int kEditionCode = 0;  // the native C++ edition
constexpr size_t kUserNameBufferSize = 400;
}  // namespace

ClsBase::~ClsBase() = default;

const char* EditionLanguageText(int editionCode) {
    switch (editionCode) {
        case 1:
            return ".NET 1.*";
        case 2:
            return ".NET 2.0";
        case 3:
            return "ActiveX";
        case 4:
            return ".NET 4.0";
        case 264:
            return ".NET 2.0 / x64";
        case 464:
            return ".NET 4.0 / x64";
        default:
            return "C++ / Linux native";
    }
}

namespace {

// The entries' tags and values; every text lasts as long as the process.
struct StandardEntry {
    const char* pairs[4][2];
};

StandardEntry MakeStandardEntry() {
    const std::string& user = platform::UserName();
    // A name that does not fit the buffer makes the call fail, and the log shows it empty.
    return StandardEntry{{{"DllDate", kDllDate},
                          {"Username", user.size() < kUserNameBufferSize ? user.c_str() : ""},
                          {"Architecture", "Little Endian; 32-bit"},
                          {"Language", EditionLanguageText(kEditionCode)}}};
}

const StandardEntry& TheStandardEntry() {
    static const StandardEntry entry = MakeStandardEntry();  // the user does not change
    return entry;
}

}  // namespace

void LogStandardEntryData(LogBase& log) {
    for (const auto& [tag, value] : TheStandardEntry().pairs) {
        log.AddData(tag, value);
    }
}

void LogStandardEntryData(Logger& log) {
    for (const auto& [tag, value] : TheStandardEntry().pairs) {
        log.AddFixedData(tag, value);
    }
}

ClsBase::MethodScope::MethodScope(ClsBase& object, const char* methodName) : object_(object) {
    const auto& pairs = TheStandardEntry().pairs;
    object_.log_.StartMethod(methodName, pairs, std::size(pairs));
}

ClsBase::MethodScope::~MethodScope() {
    object_.log_.CloseContext();
}

void ClsBase::LogOutcome(bool success) {
    if (success) {
        log_.AddInfo("Success.");
    } else {
        log_.AddError("Failed.");
    }
}
