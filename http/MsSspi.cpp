/*
 * Wraps the platform security package for an NTLM or Negotiate handshake: LoadPackage, then
 * AcquireCredentials, then FirstToken and one NextToken per server token, both through Initialize.
 * Failures are logged by status name for the statuses each step lists, otherwise by number or
 * without a line of their own, and followed by the GSSAPI texts. Initialize also records a denied
 * logon and whether a named context failure was logged, for the caller to read afterwards.
 */
#include "http/MsSspi.h"

#include "core/LogBase.h"
#include "http/LoginIdentity.h"

namespace {

using platform::SecurityStatus;

// The statuses a failed credential request is logged by name with; others by number.
bool NamedAtAcquire(SecurityStatus status) {
    // Statuses outside this list are logged as the hex major code instead.
    switch (status) {
        case SecurityStatus::InsufficientMemory:
        case SecurityStatus::InternalError:
        case SecurityStatus::PackageNotFound:
        case SecurityStatus::UnknownCredentials:
        case SecurityStatus::NoCredentials:
            return true;
        default:
            return false;
    }
}

// The statuses a failed context step is logged by name with.
bool NamedAtContext(SecurityStatus status) {
    // A context failure outside this list that is not LogonDenied gets no error line of its own,
    // only the GSSAPI texts.
    switch (status) {
        case SecurityStatus::InvalidHandle:
        case SecurityStatus::TargetUnknown:
        case SecurityStatus::InternalError:
        case SecurityStatus::NoCredentials:
        case SecurityStatus::NoAuthenticatingAuthority:
            return true;
        default:
            return false;
    }
}

}  // namespace

void LogGssapiTexts(const platform::SecurityResult& result, LogBase& log) {
    if (!result.majorText.empty()) {
        log.AddData("gssMajor", result.majorText.c_str());
    }
    if (!result.minorText.empty()) {
        log.AddData("gssMinor", result.minorText.c_str());
    }
}

MsSspi::MsSspi(const char* packageName, const char* targetHost)
    : packageName_(packageName), targetHost_(targetHost ? targetHost : ""), package_(packageName) {}

MsSspi::~MsSspi() = default;

bool MsSspi::LoadPackage(LogBase& log) {
    std::string why;
    if (package_.Load(why)) {
        return true;
    }
    // Any name other than "NTLM" is logged as the Negotiate package.
    log.AddError(packageName_ == "NTLM" ? "Failed to load NTLM security package"
                                        : "Failed to load Negotiate security package");
    log.AddData("reason", why.c_str());
    return false;
}

bool MsSspi::AcquireCredentials(const LoginIdentity& identity, LogBase& log) {
    platform::SecurityIdentity explicitIdentity;
    const platform::SecurityIdentity* chosen = nullptr;
    // The "default"/"default" identity passes a null identity, so the package uses the logged-on
    // user's credentials; any other identity is copied into a local that lives only for this call.
    if (identity.IsDefault()) {
        log.AddInfo("Using default NTLM credentials.");
    } else {
        explicitIdentity.domain = identity.domain;
        explicitIdentity.user = identity.user;
        explicitIdentity.password = identity.password;
        chosen = &explicitIdentity;
    }
    const platform::SecurityResult result = package_.AcquireCredentials(chosen);
    if (result.Succeeded()) {
        return true;
    }
    log.AddError("Failed to acquire credentials handle");
    // Only user and domain are logged, never the password.
    log.AddData("username", identity.user.c_str());
    log.AddData("domain", identity.domain.c_str());
    if (NamedAtAcquire(result.status)) {
        log.AddData("status_code", platform::SecurityStatusName(result.status));
    } else {
        log.AddDataHex("status_code", result.major);
    }
    LogGssapiTexts(result, log);
    log.AddError("QuorvelSSPI.authenticate: cannot acquire alternate credentials");
    return false;
}

AuthTokenSource::Step MsSspi::FirstToken(std::vector<uint8_t>& token, LogBase& log) {
    // The first token has no server input: a null pointer and size 0.
    return Initialize(nullptr, 0, token, log);
}

AuthTokenSource::Step MsSspi::NextToken(const uint8_t* serverToken, size_t size,
                                        std::vector<uint8_t>& token, LogBase& log) {
    return Initialize(serverToken, size, token, log);
}

AuthTokenSource::Step MsSspi::Initialize(const uint8_t* input, size_t size,
                                         std::vector<uint8_t>& token, LogBase& log) {
    const platform::SecurityResult result =
        package_.InitializeContext(targetHost_, input, size, token);
    // Ok ends the handshake with this token; ContinueNeeded asks for another server token.
    if (result.status == SecurityStatus::Ok) {
        return Step::Complete;
    }
    if (result.status == SecurityStatus::ContinueNeeded) {
        return Step::Continue;
    }
    if (NamedAtContext(result.status)) {
        log.AddError((std::string("QuorvelSSPI.prepareOutboundPackage: ") +
                      platform::SecurityStatusName(result.status))
                         .c_str());
        contextFailureLogged_ = true;
    } else if (result.status == SecurityStatus::LogonDenied) {
        log.AddError("LOGON_DENIED");
        logonDenied_ = true;
        contextFailureLogged_ = true;
    }
    LogGssapiTexts(result, log);
    return Step::Failed;
}
