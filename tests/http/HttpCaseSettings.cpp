/*
 * Turns the textual settings and logs of an HTTP test case into values the tests can set or
 * compare. ApplyHttpSetting looks a setting name up in a table built once; the entry parses the
 * value with Switch or Whole, or passes it on as text, and writes one HttpControl field. An
 * unknown name or an unparsable value ends in a CaseError. LogShape masks the log parts that
 * change from run to run, and AddCookieJarOutputs copies each cookie jar, kept in memory or in the
 * cookie folder, into the case's outputs.
 */
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <vector>

#include "http/CookieMemoryTable.h"
#include "http/HttpControl.h"
#include "http/HttpCookieStore.h"
#include "tests/http/HttpCaseClients.h"
#include "tests/support/CaseText.h"
#include "tests/support/TestSupport.h"

namespace httpcase {
namespace {

// Accepts only the lowercase words yes and no; "Yes" or an empty value throws a CaseError that
// quotes the value.
bool Switch(const std::string& value) {
    if (value != "yes" && value != "no") {
        throw CaseError("a switch is yes or no, not \"" + value + "\"");
    }
    return value == "yes";
}

// The number must fill the whole text: "42" gives 42, while "42ms" stops at used 2 of 4 and is
// refused. std::stoll's own failures (no digits, beyond long long) are caught as used 0, so every
// refusal becomes the same CaseError. Leading white space passes, because std::stoll skips it.
long long Whole(const std::string& value) {
    size_t used = 0;
    long long number = 0;
    try {
        number = std::stoll(value, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != value.size()) {
        throw CaseError("\"" + value + "\" is not a whole number");
    }
    return number;
}

using Setter = std::function<void(HttpControl&, const std::string&)>;

// Built on the first call and kept afterwards. Names are case-sensitive, and each lambda parses
// its value before it assigns, so a bad value leaves the field unchanged.
const std::map<std::string, Setter>& Setters() {
    static const std::map<std::string, Setter> setters = {
        {"connectTimeout",
         [](HttpControl& s, const std::string& v) {
             s.connectTimeout = static_cast<int>(Whole(v));
         }},
        {"readTimeout",
         [](HttpControl& s, const std::string& v) { s.readTimeout = static_cast<int>(Whole(v)); }},
        {"heartbeatMs",
         [](HttpControl& s, const std::string& v) { s.heartbeatMs = static_cast<int>(Whole(v)); }},
        {"retryDelayMs",
         [](HttpControl& s, const std::string& v) { s.retryDelayMs = static_cast<int>(Whole(v)); }},
        {"retriesOn503",
         [](HttpControl& s, const std::string& v) { s.retriesOn503 = static_cast<int>(Whole(v)); }},
        {"maxContentLength",
         [](HttpControl& s, const std::string& v) {
             s.maxContentLength = static_cast<uint64_t>(Whole(v));
         }},
        {"socksVersion",
         [](HttpControl& s, const std::string& v) { s.socksVersion = static_cast<int>(Whole(v)); }},
        {"socksHostname",
         [](HttpControl& s, const std::string& v) { s.socksHostname.SetString(v.c_str()); }},
        {"socksPort",
         [](HttpControl& s, const std::string& v) { s.socksPort = static_cast<int>(Whole(v)); }},
        {"socksUsername",
         [](HttpControl& s, const std::string& v) { s.socksUsername.SetString(v.c_str()); }},
        {"socksPassword",
         [](HttpControl& s, const std::string& v) { s.socksPassword.SetString(v.c_str()); }},
        {"followRedirects",
         [](HttpControl& s, const std::string& v) { s.followRedirects = Switch(v); }},
        {"useNegotiate", [](HttpControl& s, const std::string& v) { s.useNegotiate = Switch(v); }},
        {"CookieDir",
         [](HttpControl& s, const std::string& v) { s.CookieDir.SetString(v.c_str()); }},
        {"sendCookies", [](HttpControl& s, const std::string& v) { s.sendCookies = Switch(v); }},
        {"saveCookies", [](HttpControl& s, const std::string& v) { s.saveCookies = Switch(v); }},
        {"useNtlm", [](HttpControl& s, const std::string& v) { s.useNtlm = Switch(v); }},
        {"useDigest", [](HttpControl& s, const std::string& v) { s.useDigest = Switch(v); }},
        {"login", [](HttpControl& s, const std::string& v) { s.login.SetFromUtf8(v.c_str()); }},
        {"password",
         [](HttpControl& s, const std::string& v) { s.password.SetFromUtf8(v.c_str()); }},
        {"loginDomain",
         [](HttpControl& s, const std::string& v) { s.loginDomain.SetFromUtf8(v.c_str()); }},
        {"proxyDomain",
         [](HttpControl& s, const std::string& v) { s.proxyDomain.SetString(v.c_str()); }},
        {"proxyLogin",
         [](HttpControl& s, const std::string& v) { s.proxyLogin.SetFromUtf8(v.c_str()); }},
        {"proxyPassword",
         [](HttpControl& s, const std::string& v) { s.proxyPassword.SetFromUtf8(v.c_str()); }},
        {"proxyPort",
         [](HttpControl& s, const std::string& v) { s.proxyPort = static_cast<int>(Whole(v)); }},
        {"proxyLogin",
         [](HttpControl& s, const std::string& v) { s.proxyLogin.SetFromUtf8(v.c_str()); }},
        {"proxyPassword",
         [](HttpControl& s, const std::string& v) { s.proxyPassword.SetFromUtf8(v.c_str()); }},
        {"buildRequestOnly",
         [](HttpControl& s, const std::string& v) { s.buildRequestOnly = Switch(v); }},
        {"firefoxStyleRequest",
         [](HttpControl& s, const std::string& v) {
             s.firefoxStyleRequest = Switch(v);
             // Turning this style on switches the other style off; "no" leaves ieStyleRequest as
             // it was.
             if (s.firefoxStyleRequest) {
                 s.ieStyleRequest = false;  // as the HTTP object switches them
             }
         }},
    };
    return setters;
}

}  // namespace

// Lets a log be compared with a stored one. "Elapsed time: 137 millisec" becomes "Elapsed time: #
// millisec", and "myPort_2: 50123" becomes "myPort_2: #"; the $1 group keeps the label with its
// own digits.
std::string LogShape(const std::string& log) {
    static const std::regex kElapsed("Elapsed time: [0-9]+ millisec");
    static const std::regex kOwnPort("(myPort_[0-9]+: )[0-9]+");
    return std::regex_replace(std::regex_replace(log, kElapsed, "Elapsed time: # millisec"),
                              kOwnPort, "$1#");
}

// The jars are gathered in a sorted map, so "jars" lists them in name order: jars b and a give "a
// b", with their texts under "jar(a)" and "jar(b)". The memory table is used when
// KeepsCookiesInMemory says so. Otherwise only an existing cookie folder is read, and a missing
// one yields no jars.
void AddCookieJarOutputs(const HttpControl& settings, Outputs& out) {
    std::map<std::string, std::string> jars;
    if (KeepsCookiesInMemory(settings.CookieDir.GetString(), &settings.cookieMemoryTable)) {
        settings.cookieMemoryTable.ForEach([&](const StringBuffer& name, const StringBuffer& text) {
            // Assigning with the explicit size keeps any bytes after an embedded zero.
            jars[name.GetString()].assign(text.GetString(), text.GetSize());
        });
    } else if (!settings.CookieDir.IsEmpty() &&
               std::filesystem::is_directory(settings.CookieDir.GetString())) {
        for (const auto& entry :
             std::filesystem::directory_iterator(settings.CookieDir.GetString())) {
            jars[entry.path().filename().string()] =
                testsupport::ReadFileBytes(entry.path().string());
        }
    }
    // Set before the loop, so the "jars" output exists, empty, even with no jars.
    out["jars"] = "";
    for (const auto& [name, text] : jars) {
        out["jars"] += (out["jars"].empty() ? "" : " ") + name;
        out["jar(" + name + ")"] = text;
    }
}

// Unknown names throw here. The chosen setter may still throw a CaseError for a bad value, and it
// does so before it changes anything.
void ApplyHttpSetting(HttpControl& settings, const std::string& name, const std::string& value) {
    const auto setter = Setters().find(name);
    if (setter == Setters().end()) {
        throw CaseError("no HTTP setting named \"" + name + "\"");
    }
    setter->second(settings, value);
}

}  // namespace httpcase
