#pragma once
// VerifyServerCertificates: whether the certificates a TLS server sent prove that it is the
// host the client meant to reach.
//
// The chain is built from the leaf (the first certificate sent) upwards: each certificate's
// issuer is looked for by name first among the trust anchors, then among the other certificates
// sent (in any order; those that name no link are ignored), preferring one whose key verifies
// the signature. The chain must end at a trust anchor. Then, for every certificate on it:
// - it is within its validity dates at `now`, and has no critical extension this reader does
//   not know;
// - its signature verifies with its issuer's key (SHA-1 only when `allowSha1`; the anchor's own
//   signature is not checked, it is trusted as it stands);
// - its issuer is a CA (basic constraints cA; a version 1 certificate only as the anchor), whose
//   key usage, when present, allows signing certificates and whose path length constraint, when
//   present, is not exceeded;
// and the leaf's extended key usage, when present, allows server authentication, its key usage,
// when present, allows a TLS server's key, and it names `host` (HostMatchesCertificate).
//
// A failure logs a fixed text naming the reason and the certificate's subject as "certificate"
// (see CertificateVerifier.cpp for the texts) and returns false.

#include <cstdint>
#include <string>
#include <vector>

#include "core/DataBuffer.h"

class LogBase;
class TrustStore;

struct CertificateCheckOptions {
    std::string host;
    int64_t now = 0;  // seconds since 1970-01-01T00:00:00Z
    bool allowSha1 = false;
};

bool VerifyServerCertificates(const std::vector<DataBuffer>& chain, const TrustStore& store,
                              const CertificateCheckOptions& options, LogBase& log);
