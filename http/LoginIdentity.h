#pragma once
// The identity an NTLM or Negotiate handshake authenticates as, from the login settings:
//
//   login      trimmed; every "/" becomes "\"; the text before the first "\" is the domain,
//              the rest the user; without "\" the whole login is the user; an empty user
//              becomes "default"
//   loginDomain  trimmed (the setting keeps the trimmed text); when not empty it replaces the
//              domain
//   password   as set, or "default" when empty
//
// An empty login gives the user "default" and an empty domain, whatever loginDomain holds. The
// user "default" with the password "default" stands for the logged-on user's own credentials.

#include <string>

class HttpControl;

struct LoginIdentity {
    std::string domain;  // UTF-8
    std::string user;
    std::string password;

    LoginIdentity() = default;
    ~LoginIdentity();  // wipes the password
    LoginIdentity(const LoginIdentity&) = delete;
    LoginIdentity& operator=(const LoginIdentity&) = delete;

    bool IsDefault() const { return user == "default" && password == "default"; }
};

// Fills `identity` from the settings (and trims settings.loginDomain).
void SplitLogin(HttpControl& settings, LoginIdentity& identity);
