#pragma once
// Where the HTTP client keeps cookies: one jar per site (the registrable domain of the host,
// RegistrableDomain.h), an XML document (CookieJarDocument.h) kept
//   - in the memory table of the settings when CookieDir is "memory" (any letter case), under
//     the jar's name;
//   - otherwise in the file of that name in the folder CookieDir.
// The jar of "shop.example.com" is named "example_com.xml": the host trimmed and lower-cased,
// one leading "." dropped, its registrable domain with every "." made "_", and ".xml".
//
// Receiving (the request driver for every response, and the redirect step):
//   SaveResponseCookies(header, host, settings, log, monitor)
// keeps the cookies of a response when CookieDir is set, saveCookies is on and the response has
// a Set-Cookie field. Each cookie is logged and stored with the "SaveCookie" steps; a cookie
// without a domain belongs to "." and the registrable domain of the host that set it. The jar
// is read once and written once for all the cookies of one response.
//
// Sending (request building):
//   LoadCookieJar(cookieDir, table, host, path, jar, log)  then  CookieHeaderValue (CookieJar.h)
//
// A jar file is replaced whole (a new file renamed over the old one), so a crash or a full
// disk leaves the jar as it was. A jar file that does not read as a cookie jar is reported and
// left as it is: the cookies that would have gone into it are lost, not the file. Every failure
// is logged and leaves the request going on: a cookie that cannot be saved is lost, a jar that
// cannot be loaded gives no Cookie line.

#include <cstdint>

class Cookie;
class CookieJar;
class CookieMemoryTable;
class HttpControl;
class HttpResponseHeader;
class LogBase;
class ProgressMonitor;
class StringBuffer;

// The jar's name for a host; false when the host has no registrable domain (or it would not
// make a plain file name).
bool CookieJarName(const char* host, StringBuffer& name);

// Whether the settings keep jars in memory: CookieDir "memory" (any letter case) with a table.
bool KeepsCookiesInMemory(const char* cookieDir, const CookieMemoryTable* table);

// Stores one cookie in the jar of `host` (log context "SaveCookie"). When a monitor is present
// it receives the event "SavingCookie" with the cookie as XML. `now` is the time Max-Age counts
// from, in seconds since 1970. True when the jar holds the cookie afterwards (or no longer holds
// a cookie that arrived already expired).
bool SaveCookie(const char* cookieDir, CookieMemoryTable* table, const char* host,
                const Cookie& cookie, LogBase& log, ProgressMonitor* monitor, int64_t now);

// The cookies of the jar of `host` (log context "LoadCookieJar"); false when there is no jar,
// it cannot be read, or it holds no cookie.
bool LoadCookieJar(const char* cookieDir, const CookieMemoryTable* table, const char* host,
                   const char* path, CookieJar& jar, LogBase& log);

// Keeps the cookies of a response (see above). True when cookies were stored.
bool SaveResponseCookies(const HttpResponseHeader& header, const char* host, HttpControl& settings,
                         LogBase& log, ProgressMonitor* monitor);
