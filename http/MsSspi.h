#pragma once
// MsSspi: the HTTP client's use of the security package (platform/SecurityPackage.h) for an
// NTLM or Negotiate handshake, with the texts of the diagnostic log. It loads the package,
// acquires the credentials (the logged-on user's, or an explicit identity) and then hands out
// the client's tokens, one per server token (AuthTokenSource).
//
//   MsSspi sspi("Negotiate", "www.example.com");
//   if (!sspi.LoadPackage(log)) ...          // "Failed to load Negotiate security package"
//   if (!sspi.AcquireCredentials(identity, log)) ...
//   ... the handshake asks FirstToken, then NextToken for each server token ...
//
// Every failure is logged with the provider's status name where one corresponds and, beside
// it, the GSSAPI library's own texts ("gssMajor", "gssMinor"). The identity (domain, user,
// password) is held only while the object lives, and wiped then.

#include <string>

#include "http/AuthTokenSource.h"
#include "platform/SecurityPackage.h"

struct LoginIdentity;

class MsSspi : public AuthTokenSource {
public:
    // The package ("NTLM" or "Negotiate") and the host the token is meant for.
    MsSspi(const char* packageName, const char* targetHost);
    ~MsSspi() override;

    bool LoadPackage(LogBase& log);
    bool AcquireCredentials(const LoginIdentity& identity, LogBase& log);

    Step FirstToken(std::vector<uint8_t>& token, LogBase& log) override;
    Step NextToken(const uint8_t* serverToken, size_t size, std::vector<uint8_t>& token,
                   LogBase& log) override;

    // Whether a context step failed because the logon was denied (wrong password, unknown
    // user), and whether some failure of a context step has been logged with its status name.
    bool LogonDenied() const { return logonDenied_; }
    bool ContextFailureLogged() const { return contextFailureLogged_; }

private:
    Step Initialize(const uint8_t* input, size_t size, std::vector<uint8_t>& token, LogBase& log);

    std::string packageName_;
    std::string targetHost_;
    platform::SecurityPackage package_;
    bool logonDenied_ = false;
    bool contextFailureLogged_ = false;
};

// Logs the GSSAPI texts of a result as "gssMajor" and "gssMinor" (when there are any).
void LogGssapiTexts(const platform::SecurityResult& result, LogBase& log);
