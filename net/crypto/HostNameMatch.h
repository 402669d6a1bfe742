#pragma once
// Whether a certificate names the host a client connected to.
// - A host written as an IP address (dotted IPv4, or IPv6 with or without brackets) matches
//   only an iPAddress subject alternative name with the same bytes.
// - Any other host matches a dNSName, compared without regard to ASCII letter case and with a
//   trailing dot ignored. A wildcard is a left-most label of exactly "*", standing for one
//   label that is not empty; it needs at least two labels after it ("*.com" never matches), and
//   never matches across dots.
// - The subject's common name is compared (as a dNSName) only when the certificate has no
//   dNSName at all.

#include <string>
#include <string_view>

class ParsedCertificate;

// The 4 or 16 bytes of an IP address literal; false when `text` is not one.
bool ParseIpAddressLiteral(std::string_view text, std::string& out);

bool DnsNameMatches(std::string_view pattern, std::string_view host);

bool HostMatchesCertificate(std::string_view host, const ParsedCertificate& certificate);
