#include "core/ClsBase.h"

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

// The entries' texts; every one of them lasts as long as the process.
template <class Add>
void AddStandardEntryData(Add add) {
    add("DllDate", kDllDate);
    const std::string& user = platform::UserName();
    // A name that does not fit the buffer makes the call fail, and the log shows it empty.
    add("Username", user.size() < kUserNameBufferSize ? user.c_str() : "");
    add("Architecture", "Little Endian; 32-bit");
    add("Language", EditionLanguageText(kEditionCode));
}

}  // namespace

void LogStandardEntryData(LogBase& log) {
    AddStandardEntryData([&log](const char* tag, const char* value) { log.AddData(tag, value); });
}

void LogStandardEntryData(Logger& log) {
    AddStandardEntryData(
        [&log](const char* tag, const char* value) { log.AddFixedData(tag, value); });
}

ClsBase::MethodScope::MethodScope(ClsBase& object, const char* methodName) : object_(object) {
    object_.log_.ResetLog();
    object_.log_.OpenContext(methodName);
    LogStandardEntryData(object_.log_);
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
