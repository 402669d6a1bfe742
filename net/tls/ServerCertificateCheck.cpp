/*
 * Implements the optional check of a server's certificates and the factory that wraps it as a
 * TlsCertificateCheck closure for the TLS clients.
 */
#include "net/tls/ServerCertificateCheck.h"

#include <ctime>
#include <memory>

#include "core/LogBase.h"
#include "net/crypto/CertificateVerifier.h"
#include "net/crypto/TrustStore.h"
#include "net/tls/TlsCertificates.h"

bool VerifyServerCertificate(const std::vector<DataBuffer>& chainAsSent, const std::string& host,
                             const CertificateVerification& settings, LogBase& log) {
    if (!settings.enabled) {
        return true;
    }
    // An empty trustStore setting falls back to the system store path.
    const std::string path = settings.trustStore.empty()
                                 ? CertificateVerification::kSystemTrustStore
                                 : settings.trustStore;
    const std::shared_ptr<const TrustStore> store = TrustStore::LoadShared(path, log);
    CertificateCheckOptions options;
    options.host = host;
    // Dates are checked against the wall clock at the moment of each verification, not when the
    // hook was created.
    options.now = static_cast<int64_t>(std::time(nullptr));
    options.allowSha1 = settings.allowSha1;
    if (!store || !VerifyServerCertificates(chainAsSent, *store, options, log)) {
        log.AddError("Server certificate not verified.");
        return false;
    }
    return true;
}

TlsCertificateCheck ServerCertificateCheckFor(const CertificateVerification& settings,
                                              const std::string& host) {
    if (!settings.enabled) {
        return nullptr;
    }
    // settings and host are captured by copy, so the hook stays valid after the caller's own
    // strings and settings are gone.
    return [settings, host](const TlsCertificates& certificates, LogBase& log) {
        return VerifyServerCertificate(certificates.ders, host, settings, log);
    };
}
