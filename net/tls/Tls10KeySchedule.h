#pragma once
// The TLS 1.0 key schedule (RFC 2246 sections 6.3, 7.4.9, 8.1), built on TlsPrf:
//   master     = PRF(pre, "master secret", client random || server random)[0..47]
//   key block  = PRF(master, "key expansion", server random || client random)
//   Finished   = PRF(master, "client finished" / "server finished",
//                    MD5(handshake) || SHA-1(handshake))[0..11]

#include "net/tls/TlsKeySchedule.h"

class Tls10KeySchedule : public TlsKeySchedule {
public:
    void MasterSecret(const unsigned char preMaster[tls::kPreMasterSecretSize],
                      const unsigned char clientRandom[tls::kRandomSize],
                      const unsigned char serverRandom[tls::kRandomSize],
                      unsigned char master[tls::kMasterSecretSize]) const override;
    void KeyBlock(const unsigned char master[tls::kMasterSecretSize],
                  const unsigned char clientRandom[tls::kRandomSize],
                  const unsigned char serverRandom[tls::kRandomSize], unsigned char* out,
                  size_t length) const override;
    size_t FinishedSize() const override { return 12; }
    void Finished(const unsigned char master[tls::kMasterSecretSize], bool client,
                  const Md5& handshakeMd5, const Sha1& handshakeSha1,
                  unsigned char* out) const override;
    // MD5(handshake) || SHA-1(handshake).
    void CertificateVerifyDigest(const unsigned char master[tls::kMasterSecretSize],
                                 const Md5& handshakeMd5, const Sha1& handshakeSha1,
                                 unsigned char out[36]) const override;
};
