#include "net/tls/ServerCertificateCheck.h"

#include <ctime>

#include "core/LogBase.h"
#include "net/crypto/CertificateVerifier.h"
#include "net/crypto/TrustStore.h"
#include "net/tls/TlsCertificates.h"

ServerCertificateCheck::ServerCertificateCheck() = default;
ServerCertificateCheck::~ServerCertificateCheck() = default;

TlsCertificateCheck ServerCertificateCheck::For(const CertificateVerification& verification,
                                                const std::string& host) {
    if (!verification.enabled) {
        return nullptr;
    }
    verification_ = verification;
    host_ = host;
    return [this](const TlsCertificates& certificates, LogBase& log) {
        return Check(certificates, log);
    };
}

bool ServerCertificateCheck::LoadStore(LogBase& log) {
    const std::string path = verification_.trustStore.empty()
                                 ? CertificateVerification::kSystemTrustStore
                                 : verification_.trustStore;
    if (store_ && storePath_ == path) {
        return true;
    }
    auto store = std::make_unique<TrustStore>();
    if (!store->Load(path, log)) {
        return false;
    }
    store_ = std::move(store);
    storePath_ = path;
    return true;
}

bool ServerCertificateCheck::Check(const TlsCertificates& certificates, LogBase& log) {
    if (!LoadStore(log)) {
        log.AddError("Server certificate not verified.");
        return false;
    }
    CertificateCheckOptions options;
    options.host = host_;
    options.now = static_cast<int64_t>(std::time(nullptr));
    options.allowSha1 = verification_.allowSha1;
    if (!VerifyServerCertificates(certificates.ders, *store_, options, log)) {
        log.AddError("Server certificate not verified.");
        return false;
    }
    return true;
}
