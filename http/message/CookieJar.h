#pragma once
// CookieJar: the cookies of one site in the order its jar keeps them, and the Cookie line of a
// request made from them.
//
// CookieHeaderValue picks the cookies that apply to a request and writes their pairs as the
// value of a Cookie line: "a=1; b=2". A cookie applies when
//   - its domain, without a leading ".", is the host (any letter case), or the host ends with
//     the domain as stored (exact letters) where a label starts: "www.example.com" takes the
//     cookies of ".example.com" and of "example.com", "badexample.com" takes neither, and
//     "shop.example.com" does not take those of "p.example.com";
//   - its path is empty or "/", or the request path begins with it (exact letters);
//   - it is alive at `now` (Cookie::IsExpiredAt);
//   - it is not marked secure, or the request goes over an https connection (a secure cookie
//     sent in clear text would hand the site's session to anyone on the way).
// Pairs are taken in jar order; a name already written is skipped, so of two cookies with one
// name only the first in the jar is sent. A value with a blank is sent between double quotes.
// A pair whose name or value holds a control character (a lone CR or LF survives a response
// header and a jar file) is never sent: it would end the Cookie line and add lines of the
// server's choosing to the request, also to the other hosts that share the site's jar.

#include <cstdint>

#include "core/ExtPtrArray.h"

class Cookie;
class StringBuffer;

class CookieJar {
public:
    CookieJar();
    ~CookieJar();
    CookieJar(const CookieJar&) = delete;
    CookieJar& operator=(const CookieJar&) = delete;

    // Takes the cookie; false (and the cookie deleted) when memory is exhausted.
    bool Append(Cookie* cookie);
    uint32_t Count() const { return cookies_.Count(); }
    const Cookie* At(uint32_t index) const;  // null outside the jar
    void Clear() { cookies_.DeleteAll(); }

private:
    ExtPtrArray cookies_;  // owned
};

// Sets `value` to the Cookie line's value for a request to `host` with `path` (empty when no
// cookie applies).
void CookieHeaderValue(const CookieJar& jar, const char* host, const char* path,
                       bool secureConnection, int64_t now, StringBuffer& value);
