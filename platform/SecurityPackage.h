#pragma once
// SecurityPackage: the client side of the Windows security support provider interface, as the
// HTTP client uses it for NTLM and Negotiate, on the system's GSSAPI library (GssapiLibrary.h,
// loaded at run time).
//
//   "Negotiate"  the SPNEGO mechanism: Kerberos when the user has a ticket or a password for
//                the realm, else NTLM when the NTLM mechanism is installed
//   "NTLM"       the NTLM mechanism of gss-ntlmssp, where it is installed
//
//   SecurityPackage package("Negotiate");
//   if (!package.Load(why)) ...                          // no library, or no such mechanism
//   SecurityResult r = package.AcquireCredentials(nullptr);   // the logged-on user's
//   r = package.InitializeContext("www.example.com", nullptr, 0, token);   // first token
//   ... send it, read the server's token ...
//   r = package.InitializeContext(host, serverToken, size, token);         // until Ok
//
// The operations map onto GSSAPI: loading and enumerating the packages onto dlopen and the
// mechanisms the library indicates; acquiring credentials onto gss_acquire_cred (the default
// credentials: a Kerberos ticket cache, gss-ntlmssp's user file) or, with an identity, onto
// gss_acquire_cred_with_password; initialising the context onto gss_init_sec_context with the
// requirement flags 4 (replay detection) and the target "HTTP@host", which Kerberos needs to
// find the service's key (the Windows interface managed without a target name for NTLM);
// releasing onto gss_delete_sec_context and gss_release_cred. Each result carries the status in
// the provider's terms and the GSSAPI texts (SecurityStatus.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/GssapiLibrary.h"
#include "platform/SecurityStatus.h"

namespace platform {

// An explicit identity. NTLM gets the user as "domain\user"; Negotiate, whose first choice is
// Kerberos, as "user@domain" (the realm). The password is wiped when the identity dies.
struct SecurityIdentity {
    std::string domain;
    std::string user;
    std::string password;
    SecurityIdentity() = default;
    ~SecurityIdentity();
    SecurityIdentity(const SecurityIdentity&) = delete;
    SecurityIdentity& operator=(const SecurityIdentity&) = delete;
};

class SecurityPackage {
public:
    explicit SecurityPackage(const char* packageName);
    ~SecurityPackage();  // releases the context and the credentials
    SecurityPackage(const SecurityPackage&) = delete;
    SecurityPackage& operator=(const SecurityPackage&) = delete;

    // Loads the library and finds the package's mechanism among those it offers; false with the
    // reason when the library, an entry point or the mechanism is missing.
    bool Load(std::string& why);

    // Outbound credentials: the logged-on user's (null identity) or the identity's.
    SecurityResult AcquireCredentials(const SecurityIdentity* identity);

    // One step of the security context: the first without input, then one per server token.
    // `token` receives what to send next (possibly nothing). Ok: the context is complete;
    // ContinueNeeded: the server's answer to `token` is needed.
    SecurityResult InitializeContext(const std::string& targetHost, const uint8_t* input,
                                     size_t inputSize, std::vector<uint8_t>& token);

    void Release();

private:
    SecurityResult Result(SecurityOperation operation, uint32_t major, uint32_t minor,
                          gss::Oid mech) const;

    std::string packageName_;
    gss::Library library_;
    gss::Oid mechanism_ = nullptr;  // the package's mechanism
    gss::Credential credential_ = nullptr;
    gss::Context context_ = nullptr;
};

}  // namespace platform
