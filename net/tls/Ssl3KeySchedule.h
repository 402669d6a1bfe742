#pragma once
// The SSL 3.0 key schedule: everything is built from MD5 and SHA-1 with the fixed pads 0x36 and
// 0x5C (48 bytes of each for MD5, 40 for SHA-1) and the salts "A", "BB", "CCC", ...

#include "net/tls/TlsKeySchedule.h"

class Ssl3KeySchedule : public TlsKeySchedule {
public:
    // master = MD5(pre || SHA-1("A" || pre || client random || server random)) || the same with
    // "BB" || the same with "CCC".
    void MasterSecret(const unsigned char preMaster[tls::kPreMasterSecretSize],
                      const unsigned char clientRandom[tls::kRandomSize],
                      const unsigned char serverRandom[tls::kRandomSize],
                      unsigned char master[tls::kMasterSecretSize]) const override;
    // Block i (1 to 16) = MD5(master || SHA-1(salt_i || master || server random || client
    // random)), salt_i the i-th capital letter i times.
    void KeyBlock(const unsigned char master[tls::kMasterSecretSize],
                  const unsigned char clientRandom[tls::kRandomSize],
                  const unsigned char serverRandom[tls::kRandomSize], unsigned char* out,
                  size_t length) const override;
    // 36 bytes: MD5(master || pad2 || MD5(handshake || sender || master || pad1)) || the same
    // with SHA-1; sender "CLNT" or "SRVR".
    size_t FinishedSize() const override { return 36; }
    void Finished(const unsigned char master[tls::kMasterSecretSize], bool client,
                  const Md5& handshakeMd5, const Sha1& handshakeSha1,
                  unsigned char* out) const override;
    // As Finished, without a sender.
    void CertificateVerifyDigest(const unsigned char master[tls::kMasterSecretSize],
                                 const Md5& handshakeMd5, const Sha1& handshakeSha1,
                                 unsigned char out[36]) const override;
};
