#pragma once
// RegistrableDomain: the part of a host name under which a site registers, which groups the
// cookies of all the hosts of one site into one jar ("shop.example.com" and "www.example.com"
// both give "example.com"; "shop.example.co.uk" gives "example.co.uk").
//
// The rules, on the host trimmed and cut at the first ":", "%", "&", "?", "=" and blank, with its
// labels T (last), S (the one before) and R (the one before that, when there is one):
//   - two labels, or T a generic top-level domain (com, org, edu, net, mil, biz, info, coop,
//     name, aero, museum): S.T; but R.S.T for exactly three labels under com or net whose S is a
//     blog host (blogspot, typepad, blogs, weblogs, tripod, f2s, geocities, wordpress,
//     lockergnome), where every R is a site of its own;
//   - T a country other than us: R.S.T when S is co, com, edu, org or net, or S is gov under a
//     two-letter T; else S.T;
//   - T us: the whole host (without a leading "www.") when S has two letters or is dni or fed
//     (the state and federal names), else S.T.
// A host without a dot is its own registrable domain, and so is an IPv4 address written with
// four numbers: every address is a server of its own ("10.0.0.1" and "192.168.0.1" share no
// cookies). Labels compare with their exact letters: callers lower-case host names first.

class StringBuffer;

// Sets `domain` to the registrable part of `host` (empty for an empty host).
void RegistrableDomain(const char* host, StringBuffer& domain);
