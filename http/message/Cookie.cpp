/*
 * Turns a Set-Cookie value into a Cookie and answers whether the cookie has expired.
 * ParseSetCookie splits and trims the parts and handles the flag words itself. It hands each key
 * and value to ReadAttribute, which fills the attribute fields or adds a pair through AddPair.
 * Names and values live in two owning arrays kept the same length, so pair i is item i of names_
 * with item i of values_. ParseMaxAge clamps large numbers instead of failing.
 */
#include "http/message/Cookie.h"

#include <climits>
#include <new>

#include "http/message/HttpDate.h"

namespace {

// One shared empty text, so Name and Value can return a reference even for an index outside the
// pairs.
const StringBuffer& EmptyText() {
    static const StringBuffer empty;
    return empty;
}

// Removes one opening and one closing double quote.
void Unquote(StringBuffer& value) {
    if (value.CharAt(0) == '"') {
        value.RemoveRange(0, 1);
    }
    if (value.LastChar() == '"') {
        value.Shorten(1);
    }
}

}  // namespace

bool ParseMaxAge(const char* text, int& seconds) {
    const char* at = text ? text : "";
    const bool negative = *at == '-';
    if (negative) {
        ++at;
    }
    // Empty text or a lone "-" is not a number, and null text counts as empty.
    if (*at == '\0') {
        return false;
    }
    int64_t value = 0;
    for (; *at; ++at) {
        if (*at < '0' || *at > '9') {
            return false;
        }
        // Digits stop adding once the value passes INT_MAX, so it stays below about 21.5 billion
        // and cannot overflow. "99999999999" becomes INT_MAX and "-99999999999" becomes INT_MIN.
        if (value <= INT_MAX) {
            value = value * 10 + (*at - '0');
        }
    }
    if (negative) {
        value = -value;
    }
    seconds = value > INT_MAX ? INT_MAX : (value < INT_MIN ? INT_MIN : static_cast<int>(value));
    return true;
}

Cookie::Cookie() {
    names_.SetOwnsItems(true);
    values_.SetOwnsItems(true);
}

Cookie::~Cookie() = default;

void Cookie::SetDomain(const char* domain) {
    domain_.SetString(domain);
    domain_.ChopAtFirstChar(':');
}

void Cookie::SetMaxAge(int seconds) {
    hasMaxAge_ = true;
    maxAge_ = seconds;
}

const StringBuffer& Cookie::Name(uint32_t index) const {
    const StringBuffer* name = names_.ItemAs<StringBuffer>(index);
    return name ? *name : EmptyText();
}

const StringBuffer& Cookie::Value(uint32_t index) const {
    const StringBuffer* value = values_.ItemAs<StringBuffer>(index);
    return value ? *value : EmptyText();
}

bool Cookie::AddPair(const char* name, const char* value) {
    auto* nameCopy = new (std::nothrow) StringBuffer(name);
    auto* valueCopy = new (std::nothrow) StringBuffer(value);
    if (!nameCopy || !valueCopy || !names_.Append(nameCopy)) {
        delete nameCopy;
        delete valueCopy;
        return false;
    }
    // A failed value append removes and deletes the name just added, which keeps names_ and
    // values_ the same length.
    if (!values_.Append(valueCopy)) {
        delete names_.RemoveLast();
        delete valueCopy;
        return false;
    }
    return true;
}

void Cookie::ParseSetCookie(const char* value, int version) {
    // Set before the parts are read, so a version attribute overrides the field's version. Pairs
    // are appended, so parsing a second value adds to the pairs already held.
    version_ = version;
    ExtPtrArray parts;
    parts.SetOwnsItems(true);
    StringBuffer(value).Split(parts, ';', false, false);
    for (uint32_t i = 0; i < parts.Count(); ++i) {
        StringBuffer& part = *parts.ItemAs<StringBuffer>(i);
        part.Trim();
        if (part.IsEmpty()) {
            continue;
        }
        const int64_t equals = part.IndexOf("=");
        if (equals < 0) {
            if (part.EqualsNoCase("secure")) {
                secure_ = true;
            } else if (part.EqualsNoCase("discard")) {
                discard_ = true;
            } else {
                AddPair(part.GetString(), "");
            }
            continue;
        }
        // Only the first "=" splits the part: "a=b=c" gives key a and value b=c.
        StringBuffer key(part.GetString(), static_cast<uint32_t>(equals));
        key.Trim();
        StringBuffer attributeValue(part.GetString() + equals + 1,
                                    part.GetSize() - static_cast<uint32_t>(equals) - 1);
        attributeValue.Trim();
        Unquote(attributeValue);
        ReadAttribute(key, attributeValue);
    }
}

void Cookie::ReadAttribute(const StringBuffer& key, const StringBuffer& value) {
    if (key.EqualsNoCase("domain")) {
        SetDomain(value.GetString());
    } else if (key.EqualsNoCase("path")) {
        path_.SetString(value);
    } else if (key.EqualsNoCase("expires")) {
        expire_.SetString(value);
    } else if (key.EqualsNoCase("port") || key.EqualsNoCase("comment") ||
               key.EqualsNoCase("commentUrl")) {
        // Not used for sending.
    } else if (key.EqualsNoCase("version")) {
        if (value.Equals("0") || value.Equals("1")) {
            version_ = value.CharAt(0) - '0';
        }
    } else if (key.EqualsNoCase("max-age")) {
        int seconds = 0;
        if (ParseMaxAge(value.GetString(), seconds)) {
            SetMaxAge(seconds);
        }
    } else if (!key.IsEmpty()) {
        AddPair(key.GetString(), value.GetString());
    }
}

// Max-Age comes first when it is set. A Max-Age of 0 or less is dead at once; with ReceivedAt 1000
// and Max-Age 3600, the cookie dies at now = 4600. Without a start time, an empty Expires or one
// that ParseHttpDate rejects never expires.
bool Cookie::IsExpiredAt(int64_t now) const {
    if (hasMaxAge_) {
        if (maxAge_ <= 0) {
            return true;
        }
        if (receivedAt_ > 0) {
            return receivedAt_ + maxAge_ <= now;
        }
    }
    int64_t expires = 0;
    return !expire_.IsEmpty() && ParseHttpDate(expire_.GetString(), expires) && expires <= now;
}
