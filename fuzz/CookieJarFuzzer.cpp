// Reads arbitrary bytes as a cookie jar file, the way a request reads the jar of its host and a
// response stores a cookie in it. Whatever the file holds: reading gives well-formed cookies,
// the Cookie line of a request can be made from them, and storing one more cookie in a jar
// keeps every cookie the jar had (as this library writes the jar: text that XML cannot carry
// unchanged, such as a pair that holds elements of its own, is what it becomes once written).

#include <cstdint>
#include <string>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "core/StringBuffer.h"
#include "fuzz/FuzzSupport.h"
#include "http/CookieJarDocument.h"
#include "http/message/Cookie.h"
#include "http/message/CookieJar.h"

namespace {

constexpr int64_t kNow = 1700000000;

// A value the XML text of a jar carries unchanged: no control bytes, no blank at either end
// (element text keeps no text that is only blanks), and not the end of a CDATA section (which
// the writer takes out of CDATA text).
bool TravelsUnchanged(const StringBuffer& value) {
    for (uint32_t i = 0; i < value.GetSize(); ++i) {
        if (static_cast<unsigned char>(value.CharAt(i)) < 0x20) {
            return false;
        }
    }
    return !value.Contains("]]>") &&
           (value.IsEmpty() || (value.CharAt(0) != ' ' && value.LastChar() != ' '));
}

bool Holds(const CookieJar& jar, const Cookie& wanted) {
    for (uint32_t i = 0; i < jar.Count(); ++i) {
        const Cookie& cookie = *jar.At(i);
        if (cookie.Domain().Equals(wanted.Domain()) && cookie.Path().Equals(wanted.Path()) &&
            cookie.Name(0).Equals(wanted.Name(0)) && cookie.Value(0).Equals(wanted.Value(0))) {
            return true;
        }
    }
    return false;
}

// The jar written out and read in again.
bool WriteAndRead(CookieJarDocument& document, CookieJarDocument& reread, LogBase& log) {
    StringBuffer text;
    DataBuffer written;
    return document.Serialize(text) && written.Append(text.GetString(), text.GetSize()) &&
           reread.Load(written, log) && reread.IsJar();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) {
        return 0;
    }
    DataBuffer bytes;
    bytes.Append(data, static_cast<uint32_t>(size));
    LogNull log;
    CookieJarDocument file;
    if (!file.Load(bytes, log)) {
        return 0;
    }
    CookieJar cookies;
    Require(file.ReadCookies(cookies));
    for (uint32_t i = 0; i < cookies.Count(); ++i) {
        const Cookie& cookie = *cookies.At(i);
        Require(!cookie.Domain().IsEmpty() && !cookie.Domain().Contains(":"));
        Require(cookie.PairCount() == 1 && !cookie.Name(0).IsEmpty());
    }
    StringBuffer line;
    CookieHeaderValue(cookies, "www.example.com", "/a/b", true, kNow, line);
    CookieHeaderValue(cookies, "example.com", "/", false, kNow, line);
    if (!file.IsJar()) {
        return 0;
    }

    // From the jar as this library writes it, storing one more cookie loses none of the others.
    CookieJarDocument jar;
    Require(WriteAndRead(file, jar, log));
    CookieJar before;
    Require(jar.ReadCookies(before));
    Cookie extra;
    extra.ParseSetCookie("zzfuzz=1; Path=/fuzz; Max-Age=60", 0);
    extra.SetDomain(".fuzz.example");
    Require(jar.Store(extra, kNow, log));
    CookieJarDocument reread;
    Require(WriteAndRead(jar, reread, log));
    CookieJar after;
    Require(reread.ReadCookies(after));
    Require(Holds(after, extra));
    for (uint32_t i = 0; i < before.Count(); ++i) {
        const Cookie& cookie = *before.At(i);
        const bool replaced = cookie.Domain().Equals(".fuzz.example") &&
                              cookie.Path().Equals("/fuzz") && cookie.Name(0).Equals("zzfuzz");
        Require(replaced || !TravelsUnchanged(cookie.Value(0)) || Holds(after, cookie));
    }
    return 0;
}
