#pragma once
// The entry points that play the HTTP cases of tests/http/cases:
//   request     the HTTP object's request call (its pool's QuickReq) into a byte buffer: the
//               body exactly as the request driver leaves it
//   get         the HTTP object's quick GET (ClsHttp::HttpGet): the body as UTF-8 text
//   plain-body  the plain-connection body reader on a socket whose response header has just
//               been read, as the request driver reads it
// Their settings (`set NAME VALUE`) are the HTTP object's settings of the same names.

#include <memory>
#include <string>

#include "tests/support/HttpCaseRunner.h"

class HttpControl;

namespace httpcase {

std::unique_ptr<CaseClient> MakeRequestClient(const CaseEnvironment& environment);
std::unique_ptr<CaseClient> MakeQuickGetClient(const CaseEnvironment& environment);
std::unique_ptr<CaseClient> MakePlainBodyClient(const CaseEnvironment& environment);

// Sets one setting of the HTTP object by its name; yes/no for switches. Throws CaseError for a
// name it does not know.
void ApplyHttpSetting(HttpControl& settings, const std::string& name, const std::string& value);

// The cookie jars of the settings: "jars" (their names in name order, blank-separated: the
// memory table's keys, or the files of the cookie folder) and "jar(NAME)" (each one's text).
void AddCookieJarOutputs(const HttpControl& settings, Outputs& out);

// The diagnostic log with what differs from run to run (elapsed times, the client's own port)
// written as "#", so that a case can hold a whole log.
std::string LogShape(const std::string& log);

// "yes" or "no".
inline std::string YesNo(bool value) {
    return value ? "yes" : "no";
}

}  // namespace httpcase
