/*
 * Decides whether a certificate's subject alternative names, or failing those its common name,
 * cover the host a client connected to. ParseIpAddressLiteral turns dotted IPv4 or colon-separated
 * IPv6 text into 4 or 16 raw bytes, and HostMatchesCertificate compares those bytes with the
 * certificate's iPAddress entries. Any other host goes through DnsNameMatches against each
 * dNSName. The parsers build their result in a local string and assign `out` only when the whole
 * text parses.
 */
#include "net/crypto/HostNameMatch.h"

#include <vector>

#include "core/AsciiText.h"
#include "net/crypto/ParsedCertificate.h"

namespace {

bool ParseIpv4(std::string_view text, std::string& out) {
    std::string bytes;
    size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.') {
                return false;
            }
            ++at;
        }
        const size_t start = at;
        unsigned value = 0;
        // The three-digit cap keeps `value` small; "1234.0.0.0" reads 123 and then fails the dot
        // check because the next character is '4'.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 3) {
            value = value * 10 + static_cast<unsigned>(text[at] - '0');
            ++at;
        }
        // No digit, a value over 255, or a zero followed by more digits rejects the part, so "010"
        // is never read as 10.
        if (at == start || value > 255 || (at - start > 1 && text[start] == '0')) {
            return false;
        }
        bytes.push_back(static_cast<char>(value));
    }
    // Anything after the fourth part, such as a trailing dot or a port, rejects the whole text.
    if (at != text.size()) {
        return false;
    }
    out = bytes;
    return true;
}

// Groups of up to four hex digits separated by ":", possibly ending in a dotted IPv4 address.
bool ParseGroups(std::string_view text, std::vector<unsigned>& groups) {
    // Empty text gives no groups and succeeds; ParseIpv6 relies on this for the empty halves
    // around "::", as in "::1".
    if (text.empty()) {
        return true;
    }
    size_t at = 0;
    while (true) {
        const size_t colon = text.find(':', at);
        const std::string_view group =
            text.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at);
        if (colon == std::string_view::npos && group.find('.') != std::string_view::npos) {
            std::string v4;
            if (!ParseIpv4(group, v4)) {
                return false;
            }
            groups.push_back((static_cast<unsigned char>(v4[0]) << 8) |
                             static_cast<unsigned char>(v4[1]));
            groups.push_back((static_cast<unsigned char>(v4[2]) << 8) |
                             static_cast<unsigned char>(v4[3]));
            return true;
        }
        // An empty group, from a leading, trailing or doubled single colon, or one of more than
        // four digits, fails.
        if (group.empty() || group.size() > 4) {
            return false;
        }
        unsigned value = 0;
        for (const char c : group) {
            const int digit = HexDigitValue(c);
            if (digit < 0) {
                return false;
            }
            value = value * 16 + static_cast<unsigned>(digit);
        }
        groups.push_back(value);
        if (colon == std::string_view::npos) {
            return true;
        }
        at = colon + 1;
    }
}

bool ParseIpv6(std::string_view text, std::string& out) {
    // Brackets, as in the host "[::1]", are stripped only as a matching pair.
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        text = text.substr(1, text.size() - 2);
    }
    std::vector<unsigned> head, tail;
    // Without "::" exactly eight groups are needed; with it at most seven may be written, so "::"
    // always stands for at least one zero group.
    const size_t gap = text.find("::");
    if (gap == std::string_view::npos) {
        if (!ParseGroups(text, head) || head.size() != 8) {
            return false;
        }
    } else {
        // A second "::", including the overlapping one in ":::", rejects the text.
        if (text.find("::", gap + 1) != std::string_view::npos ||
            !ParseGroups(text.substr(0, gap), head) || !ParseGroups(text.substr(gap + 2), tail) ||
            head.size() + tail.size() > 7) {
            return false;
        }
        // Example "1::2": head [1] and tail [2]; head grows to seven groups with six zeros, and
        // the tail is appended, giving eight.
        head.resize(8 - tail.size(), 0);
        head.insert(head.end(), tail.begin(), tail.end());
    }
    std::string bytes;
    // Each group becomes two bytes, high byte first, so the result is 16 bytes in network order.
    for (const unsigned group : head) {
        bytes.push_back(static_cast<char>(group >> 8));
        bytes.push_back(static_cast<char>(group & 0xFF));
    }
    out = bytes;
    return true;
}

std::string_view WithoutTrailingDot(std::string_view name) {
    if (!name.empty() && name.back() == '.') {
        name.remove_suffix(1);
    }
    return name;
}

}  // namespace

bool ParseIpAddressLiteral(std::string_view text, std::string& out) {
    if (text.find(':') != std::string_view::npos) {
        return ParseIpv6(text, out);
    }
    return ParseIpv4(text, out);
}

bool DnsNameMatches(std::string_view pattern, std::string_view host) {
    // Trailing dots are dropped from both sides first, so "example.com." and "example.com" compare
    // equal.
    pattern = WithoutTrailingDot(pattern);
    host = WithoutTrailingDot(host);
    if (pattern.empty() || host.empty()) {
        return false;
    }
    if (pattern.size() > 2 && pattern[0] == '*' && pattern[1] == '.') {
        const std::string_view suffix = pattern.substr(1);  // ".example.com"
        if (suffix.find('.', 1) == std::string_view::npos ||
            suffix.find('*') != std::string_view::npos) {
            return false;  // "*.com", or a second wildcard
        }
        const size_t firstDot = host.find('.');
        return firstDot != std::string_view::npos && firstDot > 0 &&
               AsciiEqualsNoCase(host.substr(firstDot), suffix);
    }
    if (pattern.find('*') != std::string_view::npos) {
        return false;  // a wildcard anywhere else matches nothing
    }
    return AsciiEqualsNoCase(pattern, host);
}

bool HostMatchesCertificate(std::string_view host, const ParsedCertificate& certificate) {
    const CertificateExtensions& extensions = certificate.Extensions();
    std::string address;
    // A host that parses as an address is never compared with dNSName entries or the common name;
    // bytes are compared, so "::1" and "0:0:0:0:0:0:0:1" match the same entry.
    if (ParseIpAddressLiteral(host, address)) {
        for (const std::string& candidate : extensions.ipAddresses) {
            if (candidate == address) {
                return true;
            }
        }
        return false;
    }
    // A bracketed host that did not parse as an address is rejected rather than treated as a name.
    if (host.size() >= 2 && host.front() == '[') {
        return false;
    }
    for (const std::string& name : extensions.dnsNames) {
        if (DnsNameMatches(name, host)) {
            return true;
        }
    }
    // The common name counts only when there are no dNSName entries at all, and an empty common
    // name never matches.
    return extensions.dnsNames.empty() && !certificate.CommonName().empty() &&
           DnsNameMatches(certificate.CommonName(), host);
}
