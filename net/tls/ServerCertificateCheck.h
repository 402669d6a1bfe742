#pragma once
// ServerCertificateCheck: the TlsProtocol certificate check that verifies the server's chain
// (VerifyServerCertificates) for a channel whose CertificateVerification is enabled. The trust
// store is read when the first handshake needs it and kept for the channel's later handshakes
// while its path stays the same.
//
//   ServerCertificateCheck check;
//   protocol.SetCertificateCheck(check.For(verification, host));  // null when disabled
//
// A store that cannot be read fails the handshake ("Trust store not found", ...), as a chain
// that does not verify does; the log then names the reason and the certificate.

#include <memory>
#include <string>

#include "net/SecureChannel.h"
#include "net/tls/TlsProtocol.h"

class TrustStore;

class ServerCertificateCheck {
public:
    ServerCertificateCheck();
    ~ServerCertificateCheck();
    ServerCertificateCheck(const ServerCertificateCheck&) = delete;
    ServerCertificateCheck& operator=(const ServerCertificateCheck&) = delete;

    // The check for a handshake with `host`; empty (no check) when verification is off. It
    // refers to this object, which must outlive the handshake.
    TlsCertificateCheck For(const CertificateVerification& verification, const std::string& host);

private:
    bool Check(const TlsCertificates& certificates, LogBase& log);
    bool LoadStore(LogBase& log);

    CertificateVerification verification_;
    std::string host_;
    std::unique_ptr<TrustStore> store_;
    std::string storePath_;  // the path store_ was read from
};
