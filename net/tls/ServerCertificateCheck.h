#pragma once
// VerifyServerCertificate: the one check of a server's certificates that every TLS client of
// this library runs (whatever version it speaks), once the server's Certificate message is read
// and before the client answers it:
//
//   if (!VerifyServerCertificate(certificates.ders, host, channel.Verification(), log)) ...fail
//
// `chainAsSent` is the certificate list of the Certificate message as it came (the server's own
// first), `host` the name or address literal the client connected to, and `settings` the
// channel's CertificateVerification. Off (the default), it returns true at once and logs
// nothing, so that a handshake runs byte for byte as it always has. On, it reads the trust
// store (TrustStore::LoadShared: once per path for the whole process, again when the path's
// modification time changes), and verifies the chain, its dates and the host name at the
// current time (VerifyServerCertificates). A failure logs the reason and the certificate and
// then "Server certificate not verified.".
//
// ServerCertificateCheckFor(settings, host) wraps it as the TlsCertificateCheck hook of a
// TlsProtocol: empty when verification is off, so no check runs at all.

#include <string>
#include <vector>

#include "core/DataBuffer.h"
#include "net/SecureChannel.h"
#include "net/tls/TlsProtocol.h"

class LogBase;

bool VerifyServerCertificate(const std::vector<DataBuffer>& chainAsSent, const std::string& host,
                             const CertificateVerification& settings, LogBase& log);

TlsCertificateCheck ServerCertificateCheckFor(const CertificateVerification& settings,
                                              const std::string& host);
