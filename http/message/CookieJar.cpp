/*
 * Builds a request's Cookie value from a jar. Applies tests each cookie by domain, path, secure
 * flag and expiry, and the pairs of the cookies that pass are written in jar order, one per name.
 * The jar owns its cookies and deletes any it cannot take.
 */
#include "http/message/CookieJar.h"

#include <set>
#include <string_view>

#include "core/AsciiText.h"
#include "core/StringBuffer.h"
#include "http/message/Cookie.h"
#include "http/message/RequestUrl.h"

namespace {

std::string_view ViewOf(const StringBuffer& text) {
    return {text.GetString(), text.GetSize()};
}

bool DomainMatches(std::string_view domain, std::string_view host) {
    std::string_view bare = domain;
    if (!bare.empty() && bare.front() == '.') {
        bare.remove_prefix(1);
    }
    if (!bare.empty() && AsciiEqualsNoCase(host, bare)) {
        return true;
    }
    if (domain.empty() || domain.size() > host.size() ||
        host.substr(host.size() - domain.size()) != domain) {
        return false;
    }
    // The domain must begin at a label of the host: it starts with a dot, or a dot comes before.
    return domain.front() == '.' ||
           (host.size() > domain.size() && host[host.size() - domain.size() - 1] == '.');
}

// A prefix test on bytes: "/shop" takes "/shop/cart" and "/shopping" alike.
bool PathMatches(std::string_view cookiePath, std::string_view requestPath) {
    return cookiePath.empty() || cookiePath == "/" ||
           requestPath.substr(0, cookiePath.size()) == cookiePath;
}

bool Applies(const Cookie& cookie, std::string_view host, std::string_view path,
             bool secureConnection, int64_t now) {
    return DomainMatches(ViewOf(cookie.Domain()), host) &&
           PathMatches(ViewOf(cookie.Path()), path) && (secureConnection || !cookie.Secure()) &&
           !cookie.IsExpiredAt(now);
}

}  // namespace

CookieJar::CookieJar() {
    cookies_.SetOwnsItems(true);
}

CookieJar::~CookieJar() = default;

bool CookieJar::Append(Cookie* cookie) {
    if (!cookie || !cookies_.Append(cookie)) {
        delete cookie;
        return false;
    }
    return true;
}

const Cookie* CookieJar::At(uint32_t index) const {
    return cookies_.ItemAs<Cookie>(index);
}

void CookieHeaderValue(const CookieJar& jar, const char* host, const char* path,
                       bool secureConnection, int64_t now, StringBuffer& value) {
    value.Clear();
    const std::string_view hostText = host ? host : "";
    const std::string_view pathText = path ? path : "";
    // Holds views of the names already written; they point into the jar's cookies, which live
    // through this call. Names compare in exact letters.
    std::set<std::string_view> written;
    for (uint32_t i = 0; i < jar.Count(); ++i) {
        const Cookie& cookie = *jar.At(i);
        if (!Applies(cookie, hostText, pathText, secureConnection, now)) {
            continue;
        }
        for (uint32_t pair = 0; pair < cookie.PairCount(); ++pair) {
            const StringBuffer& name = cookie.Name(pair);
            const StringBuffer& pairValue = cookie.Value(pair);
            // The control check comes before insertion, so a refused pair does not block a later
            // clean pair with the same name.
            if (HasControlCharacters(ViewOf(name)) || HasControlCharacters(ViewOf(pairValue)) ||
                !written.insert(ViewOf(name)).second) {
                continue;
            }
            const bool quoted = pairValue.Contains(" ");
            if (!value.IsEmpty()) {
                value.Append("; ");
            }
            value.Append(name);
            value.Append(quoted ? "=\"" : "=");
            value.Append(pairValue);
            if (quoted) {
                value.AppendChar('"');
            }
        }
    }
}
