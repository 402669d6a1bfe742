// Reads arbitrary bytes as a Set-Cookie value (the first line), the host that sent it (the
// second) and a request path (the third), keeps the cookie in a jar and reads the jar back. The
// parsed cookie must be well-formed, the jar's name must stay a plain file name, and every name
// a jar can hold must come back with the last value the field gave it.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "core/StringBuffer.h"
#include "fuzz/FuzzSupport.h"
#include "http/CookieJarDocument.h"
#include "http/HttpCookieStore.h"
#include "http/message/Cookie.h"
#include "http/message/CookieJar.h"
#include "http/message/RegistrableDomain.h"

namespace {

constexpr int64_t kNow = 1700000000;

std::string Line(const std::string& input, size_t index) {
    size_t start = 0;
    for (size_t i = 0; i < index; ++i) {
        start = input.find('\n', start);
        if (start == std::string::npos) {
            return "";
        }
        ++start;
    }
    return input.substr(start, input.find('\n', start) - start);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A value the XML text of a jar carries unchanged: no control bytes, and no blank at either end
// (element text keeps no text that is only blanks; a cookie value holds no blank anyway, unless
// a server quotes one).
bool TravelsUnchanged(const StringBuffer& value) {
    for (uint32_t i = 0; i < value.GetSize(); ++i) {
        if (static_cast<unsigned char>(value.CharAt(i)) < 0x20) {
            return false;
        }
    }
    return value.IsEmpty() || (value.CharAt(0) != ' ' && value.LastChar() != ' ');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 14) {
        return 0;
    }
    std::string input(reinterpret_cast<const char*>(data), size);
    input.erase(std::find(input.begin(), input.end(), '\0'), input.end());
    const std::string value = Line(input, 0);
    const std::string host = Line(input, 1);
    const std::string path = Line(input, 2);

    Cookie cookie;
    cookie.ParseSetCookie(value.c_str(), 0);
    Require(!cookie.Domain().Contains(":"));
    Require(cookie.Version() == 0 || cookie.Version() == 1);
    for (uint32_t i = 0; i < cookie.PairCount(); ++i) {
        const StringBuffer& name = cookie.Name(i);
        Require(!name.IsEmpty() && !IsBlank(name.CharAt(0)) && !IsBlank(name.LastChar()));
        Require(!name.Contains(";"));
    }
    if (cookie.Domain().IsEmpty()) {
        StringBuffer site;
        RegistrableDomain(host.c_str(), site);
        StringBuffer domain(".");
        domain.Append(site);
        cookie.SetDomain(domain.GetString());
    }

    StringBuffer jarName;
    if (CookieJarName(host.c_str(), jarName)) {
        Require(!jarName.Contains("/") && !jarName.Contains("\\") && jarName.EndsWith(".xml"));
        Require(jarName.GetSize() > 4);
    }

    LogNull log;
    CookieJarDocument document;
    Require(document.StartEmpty());
    document.Store(cookie, kNow, log);
    StringBuffer text;
    Require(document.Serialize(text));
    DataBuffer bytes;
    bytes.Append(text.GetString(), text.GetSize());
    CookieJarDocument reread;
    Require(reread.Load(bytes, log) && reread.IsJar());
    CookieJar jar;
    Require(reread.ReadCookies(jar));

    Cookie arriving;  // dead on arrival: its names are taken out, not stored
    if (cookie.HasMaxAge()) {
        arriving.SetMaxAge(cookie.MaxAge());
        arriving.SetReceivedAt(kNow);
    }
    arriving.SetExpire(cookie.Expire().GetString());
    const bool dead = arriving.IsExpiredAt(kNow);
    for (uint32_t i = 0; i < cookie.PairCount(); ++i) {
        const StringBuffer& name = cookie.Name(i);
        const StringBuffer* last = &cookie.Value(i);
        for (uint32_t j = i + 1; j < cookie.PairCount(); ++j) {
            if (cookie.Name(j).Equals(name)) {
                last = &cookie.Value(j);
            }
        }
        bool found = false;
        for (uint32_t c = 0; c < jar.Count(); ++c) {
            if (jar.At(c)->Name(0).Equals(name)) {
                found = true;
                Require(!TravelsUnchanged(*last) || jar.At(c)->Value(0).Equals(*last));
                Require(jar.At(c)->Secure() == cookie.Secure());
            }
        }
        Require(found ==
                (!dead && IsStorableCookieName(name) && cookie.Domain().IndexOf(",") != 0));
    }

    StringBuffer line;
    CookieHeaderValue(jar, host.c_str(), path.c_str(), true, kNow, line);
    CookieHeaderValue(jar, host.c_str(), path.c_str(), false, kNow + 86400, line);
    return 0;
}
