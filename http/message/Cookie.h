#pragma once
// Cookie: one cookie as a Set-Cookie (or Set-Cookie2) field sets it, or as a jar keeps it: the
// domain and path it belongs to, its expiry as received, its version and flags, and its
// name/value pairs (normally one).
//
//   Cookie c;
//   c.ParseSetCookie("sid=abc; Path=/; Max-Age=3600; Secure", 0);
//   c.PairCount();          // 1: "sid" = "abc"
//   c.IsExpiredAt(now);     // from Max-Age (counted from ReceivedAt) or else the Expires date
//
// Reading a Set-Cookie value: it is split at ";" into trimmed parts, empty ones skipped. A part
// without "=" is "secure" or "discard" (any letter case), or else a pair with that name and an
// empty value. A part with "=" is a key and a value, each without the blanks around it, the
// value also without an opening and a closing double quote: domain, path, expires, version (taken
// when 0 or 1) and max-age (taken when it is a whole number) are read; port, comment and commentUrl
// are passed over (keys in any letter case); every other key is a pair, so an attribute this reader
// does not know ("HttpOnly", "SameSite=Lax") is kept and sent back like a cookie.
//
// The expiry text is kept as received. IsExpiredAt reads it (HttpDate.h) only to tell whether
// the cookie is still alive; a text that is not a date never expires.

#include <cstdint>

#include "core/ExtPtrArray.h"
#include "core/QuorvelObject.h"
#include "core/StringBuffer.h"

class Cookie : public QuorvelObject {
public:
    Cookie();
    ~Cookie() override;
    Cookie(const Cookie&) = delete;
    Cookie& operator=(const Cookie&) = delete;

    // Reads one field value; `version` is that of the field (0 Set-Cookie, 1 Set-Cookie2), which
    // a "version" attribute may change.
    void ParseSetCookie(const char* value, int version);

    const StringBuffer& Domain() const { return domain_; }
    void SetDomain(const char* domain);  // cut at ":" (a port is no part of a domain)
    const StringBuffer& Path() const { return path_; }
    void SetPath(const char* path) { path_.SetString(path); }
    const StringBuffer& Expire() const { return expire_; }
    void SetExpire(const char* expire) { expire_.SetString(expire); }

    int Version() const { return version_; }
    void SetVersion(int version) { version_ = version; }
    // Max-Age in seconds; 0 when the cookie has none (HasMaxAge false).
    bool HasMaxAge() const { return hasMaxAge_; }
    int MaxAge() const { return maxAge_; }
    void SetMaxAge(int seconds);
    // When the Max-Age was received (seconds since 1970; 0 when not known).
    int64_t ReceivedAt() const { return receivedAt_; }
    void SetReceivedAt(int64_t seconds) { receivedAt_ = seconds; }
    bool Secure() const { return secure_; }
    void SetSecure(bool on) { secure_ = on; }
    bool Discard() const { return discard_; }
    void SetDiscard(bool on) { discard_ = on; }

    uint32_t PairCount() const { return names_.Count(); }
    const StringBuffer& Name(uint32_t index) const;     // empty outside the pairs
    const StringBuffer& Value(uint32_t index) const;    // empty outside the pairs
    bool AddPair(const char* name, const char* value);  // false when memory is exhausted

    // Whether the cookie is dead at `now` (seconds since 1970): a Max-Age of 0 or less, or one
    // that has run out since ReceivedAt; without a Max-Age (or without its start), an Expires
    // date at or before `now`.
    bool IsExpiredAt(int64_t now) const;

private:
    void ReadAttribute(const StringBuffer& key, const StringBuffer& value);

    StringBuffer domain_;
    StringBuffer path_;
    StringBuffer expire_;
    int version_ = 0;
    bool hasMaxAge_ = false;
    int maxAge_ = 0;
    int64_t receivedAt_ = 0;
    bool secure_ = false;
    bool discard_ = false;
    ExtPtrArray names_;   // owned StringBuffers
    ExtPtrArray values_;  // owned StringBuffers, one for each name
};

// Reads a Max-Age value: an optional "-" and digits, nothing else; values beyond the range of an
// int are held at its ends. False for anything else (the attribute is then passed over).
bool ParseMaxAge(const char* text, int& seconds);
