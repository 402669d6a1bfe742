#pragma once
// The outcome of a call into the security package (SecurityPackage.h), in the terms of the
// Windows security support provider interface that the HTTP client was written against, with
// the GSSAPI status it came from beside it.
//
// GSSAPI reports a major status (the kind of failure) and a mechanism's minor status (the
// detail, for Kerberos a Kerberos error code). SecurityStatusFromGss maps them onto the
// provider's status where one corresponds:
//
//   major                               status
//   complete / continue needed          Ok / ContinueNeeded
//   bad mechanism                       PackageNotFound
//   bad name (type)                     UnknownCredentials (acquiring), TargetUnknown (context)
//   no, expired or defective credential NoCredentials
//   no context                          InvalidHandle
//   defective token                     InvalidToken
//   unauthorized                        LogonDenied
//   failure, by the Kerberos minor:     unknown server principal: TargetUnknown;
//                                       unknown or revoked client, expired password, failed
//                                       pre-authentication, bad integrity: LogonDenied;
//                                       no KDC found or reachable: NoAuthenticatingAuthority;
//                                       out of memory: InsufficientMemory;
//                                       anything else: InternalError
//   anything else                       Other (logged by its number)

#include <cstdint>
#include <string>

namespace platform {

enum class SecurityStatus {
    Ok,
    ContinueNeeded,
    InsufficientMemory,
    InternalError,
    PackageNotFound,
    UnknownCredentials,
    NoCredentials,
    InvalidHandle,
    TargetUnknown,
    NoAuthenticatingAuthority,
    LogonDenied,
    InvalidToken,
    Other,
};

enum class SecurityOperation { AcquireCredentials, InitializeContext };

struct SecurityResult {
    SecurityStatus status = SecurityStatus::Other;
    uint32_t major = 0;
    uint32_t minor = 0;
    std::string majorText;  // the GSSAPI library's texts for the two statuses
    std::string minorText;

    bool Succeeded() const {
        return status == SecurityStatus::Ok || status == SecurityStatus::ContinueNeeded;
    }
};

SecurityStatus SecurityStatusFromGss(SecurityOperation operation, uint32_t major, uint32_t minor);

// The provider's name of a status ("SEC_E_OK", "SEC_I_CONTINUE_NEEDED", "SEC_E_NO_CREDENTIALS",
// "SEC_E_LOGON_DENIED", ...); null for Other.
const char* SecurityStatusName(SecurityStatus status);

}  // namespace platform
