#include "app/CertificateSettings.h"

#include <string_view>

#include "core/AsciiText.h"
#include "platform/Environment.h"

namespace {

bool SwitchedOn(const char* variable) {
    const auto text = platform::EnvironmentValue(variable);
    if (!text) {
        return false;
    }
    const std::string_view value(*text);
    return value == "1" || AsciiEqualsNoCase(value, "yes") || AsciiEqualsNoCase(value, "true") ||
           AsciiEqualsNoCase(value, "on");
}

}  // namespace

CertificateVerification ProgramCertificateVerification() {
    CertificateVerification verification;
    verification.enabled = SwitchedOn("KFEEDDOC_VERIFY_CERTIFICATE");
    verification.allowSha1 = SwitchedOn("KFEEDDOC_ALLOW_SHA1");
    if (const auto path = platform::EnvironmentValue("KFEEDDOC_TRUST_STORE")) {
        verification.trustStore = *path;
    }
    return verification;
}
