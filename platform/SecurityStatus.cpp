/*
 * Maps a GSSAPI major and minor status onto a SecurityStatus, and gives each status its provider
 * name. Supplementary bits alone mean success or continuation. Otherwise the routine-error byte
 * picks the status, and only a general failure consults the minor status, read as a Kerberos error
 * code.
 */
#include "platform/SecurityStatus.h"

#include <cerrno>

#include "platform/GssapiLibrary.h"

namespace platform {
namespace {

// Kerberos error codes (the krb5 error table starts at -1765328384).
constexpr int32_t kKrb5Base = -1765328384;
constexpr int32_t kClientUnknown = kKrb5Base + 6;
constexpr int32_t kServerUnknown = kKrb5Base + 7;
constexpr int32_t kClientRevoked = kKrb5Base + 18;
constexpr int32_t kPasswordExpired = kKrb5Base + 23;
constexpr int32_t kPreauthFailed = kKrb5Base + 24;
constexpr int32_t kBadIntegrity = kKrb5Base + 31;
constexpr int32_t kRealmUnknown = kKrb5Base + 154;       // cannot find KDC for realm
constexpr int32_t kKdcUnreachable = kKrb5Base + 156;     // cannot contact any KDC
constexpr int32_t kHostRealmUnknown = kKrb5Base + 217;   // cannot determine realm for host
constexpr int32_t kKdcAddressUnknown = kKrb5Base + 220;  // cannot resolve KDC's address

// The minor status arrives unsigned; the cast to int32_t lets it match the negative Kerberos
// codes, while ENOMEM is matched as a plain positive errno value.
SecurityStatus FromFailureDetail(uint32_t minor) {
    switch (static_cast<int32_t>(minor)) {
        case kServerUnknown:
            return SecurityStatus::TargetUnknown;
        case kClientUnknown:
        case kClientRevoked:
        case kPasswordExpired:
        case kPreauthFailed:
        case kBadIntegrity:
            return SecurityStatus::LogonDenied;
        case kRealmUnknown:
        case kKdcUnreachable:
        case kHostRealmUnknown:
        case kKdcAddressUnknown:
            return SecurityStatus::NoAuthenticatingAuthority;
        case ENOMEM:
            return SecurityStatus::InsufficientMemory;
        default:
            return SecurityStatus::InternalError;
    }
}

}  // namespace

SecurityStatus SecurityStatusFromGss(SecurityOperation operation, uint32_t major, uint32_t minor) {
    // Zero, with no supplementary bits at all, is plain success.
    if (major == gss::kComplete) {
        return SecurityStatus::Ok;
    }
    // With no error bits, only bit 0 matters: major 1 or 3 gives ContinueNeeded, and major 2 gives
    // Ok.
    if ((major & gss::kErrorMask) == 0) {
        return (major & gss::kContinueNeeded) != 0 ? SecurityStatus::ContinueNeeded
                                                   : SecurityStatus::Ok;
    }
    // Shifting by 16 and masking to a byte keeps bits 16-23 and drops the calling-error byte.
    // Major 0x000D0000 gives 13, which is kFailure; a major holding only calling-error bits gives
    // 0 and falls to Other.
    switch ((major >> gss::kRoutineErrorShift) & 0xFF) {
        case gss::kBadMech:
            return SecurityStatus::PackageNotFound;
        case gss::kBadName:
        case gss::kBadNameType:
            // A bad name means the user's name while acquiring credentials, and the target's name
            // while building the context.
            return operation == SecurityOperation::AcquireCredentials
                       ? SecurityStatus::UnknownCredentials
                       : SecurityStatus::TargetUnknown;
        case gss::kNoCred:
        case gss::kCredentialsExpired:
        case gss::kDefectiveCredential:
            return SecurityStatus::NoCredentials;
        case gss::kNoContext:
            return SecurityStatus::InvalidHandle;
        case gss::kDefectiveToken:
            return SecurityStatus::InvalidToken;
        case gss::kUnauthorized:
            return SecurityStatus::LogonDenied;
        case gss::kFailure:
            return FromFailureDetail(minor);
        default:
            return SecurityStatus::Other;
    }
}

const char* SecurityStatusName(SecurityStatus status) {
    switch (status) {
        case SecurityStatus::Ok:
            return "SEC_E_OK";
        case SecurityStatus::ContinueNeeded:
            return "SEC_I_CONTINUE_NEEDED";
        case SecurityStatus::InsufficientMemory:
            return "SEC_E_INSUFFICIENT_MEMORY";
        case SecurityStatus::InternalError:
            return "SEC_E_INTERNAL_ERROR";
        case SecurityStatus::PackageNotFound:
            return "SEC_E_SECPKG_NOT_FOUND";
        case SecurityStatus::UnknownCredentials:
            return "SEC_E_UNKNOWN_CREDENTIALS";
        case SecurityStatus::NoCredentials:
            return "SEC_E_NO_CREDENTIALS";
        case SecurityStatus::InvalidHandle:
            return "SEC_E_INVALID_HANDLE";
        case SecurityStatus::TargetUnknown:
            return "SEC_E_TARGET_UNKNOWN";
        case SecurityStatus::NoAuthenticatingAuthority:
            return "SEC_E_NO_AUTHENTICATING_AUTHORITY";
        case SecurityStatus::LogonDenied:
            return "SEC_E_LOGON_DENIED";
        case SecurityStatus::InvalidToken:
            return "SEC_E_INVALID_TOKEN";
        case SecurityStatus::Other:
            return nullptr;
    }
    // Reached only with a value outside the enumerators, such as one made by a cast; every named
    // status returns inside the switch.
    return nullptr;
}

}  // namespace platform
