#include "http/message/RegistrableDomain.h"

#include <initializer_list>
#include <string_view>
#include <vector>

#include "core/StringBuffer.h"

namespace {

bool IsOneOf(std::string_view label, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
        if (label == name) {
            return true;
        }
    }
    return false;
}

bool IsGenericTopLevel(std::string_view label) {
    return IsOneOf(label, {"com", "org", "edu", "net", "mil", "biz", "info", "coop", "name", "aero",
                           "museum"});
}

// Hosts under com or net where each next label is a site of its own.
bool IsBlogHost(std::string_view label) {
    return IsOneOf(label, {"blogspot", "typepad", "blogs", "weblogs", "tripod", "f2s", "geocities",
                           "wordpress", "lockergnome"});
}

std::vector<std::string_view> Labels(std::string_view host) {
    std::vector<std::string_view> labels;
    size_t start = 0;
    // Splits at every dot and keeps empty labels: "a..b" gives "a", "", "b".
    for (size_t dot = host.find('.'); dot != std::string_view::npos; dot = host.find('.', start)) {
        labels.push_back(host.substr(start, dot - start));
        start = dot + 1;
    }
    labels.push_back(host.substr(start));
    return labels;
}

// Four numbers of at most three digits, each at most 255.
bool IsIpv4Address(const std::vector<std::string_view>& labels) {
    if (labels.size() != 4) {
        return false;
    }
    for (std::string_view label : labels) {
        if (label.empty() || label.size() > 3) {
            return false;
        }
        int value = 0;
        for (char c : label) {
            if (c < '0' || c > '9') {
                return false;
            }
            value = value * 10 + (c - '0');
        }
        if (value > 255) {
            return false;
        }
    }
    return true;
}

void Join(std::initializer_list<std::string_view> labels, StringBuffer& out) {
    out.Clear();
    bool first = true;
    for (std::string_view label : labels) {
        if (!first) {
            out.AppendChar('.');
        }
        out.AppendN(label.data(), static_cast<uint32_t>(label.size()));
        first = false;
    }
}

}  // namespace

void RegistrableDomain(const char* hostText, StringBuffer& domain) {
    StringBuffer host(hostText);
    host.Trim();
    // The host is chopped at the first of each of these characters, so "example.com:8080" becomes
    // "example.com".
    for (char cut : {':', '%', '&', '?', '=', ' '}) {
        host.ChopAtFirstChar(cut);
    }
    host.Trim();
    domain.SetString(host);

    const std::string_view whole(host.GetString(), host.GetSize());
    if (whole.find('.') == std::string_view::npos) {
        return;
    }
    const std::vector<std::string_view> labels = Labels(whole);
    if (IsIpv4Address(labels)) {
        return;
    }
    const size_t count = labels.size();
    // At least two labels exist here, since the host has a dot.
    const std::string_view top = labels[count - 1];
    const std::string_view second = labels[count - 2];
    const bool hasThird = count >= 3;
    const std::string_view third = hasThird ? labels[count - 3] : std::string_view();

    if (count == 2 || IsGenericTopLevel(top)) {
        if (count == 3 && (top == "com" || top == "net") && IsBlogHost(second)) {
            Join({third, second, top}, domain);
        } else {
            Join({second, top}, domain);
        }
    } else if (top != "us") {
        const bool underRegistry = IsOneOf(second, {"co", "com", "edu", "org", "net"}) ||
                                   (second == "gov" && top.size() == 2 && hasThird);
        if (underRegistry) {
            Join({third, second, top}, domain);
        } else {
            Join({second, top}, domain);
        }
    } else if (second.size() == 2 || second == "dni" || second == "fed") {
        if (domain.BeginsWith("www.")) {
            domain.RemoveRange(0, 4);
        }
    } else {
        Join({second, top}, domain);
    }
}
