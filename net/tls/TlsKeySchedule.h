#pragma once
// TlsKeySchedule: how one protocol version turns the handshake's secrets into keys and Finished
// data. SSL 3.0 (minor version 0) builds everything from nested MD5 and SHA-1; TLS 1.0 (and, as
// this client reads a ServerHello, every other non-zero minor) from the pseudo-random function
// of TlsPrf.h. A later protocol version adds a schedule of its own beside these two.
//
//   const TlsKeySchedule& schedule = TlsKeySchedule::ForVersion(minor);
//   schedule.MasterSecret(preMaster, clientRandom, serverRandom, master);
//   schedule.KeyBlock(master, clientRandom, serverRandom, block, 256);
//   schedule.Finished(master, /*client=*/true, handshakeMd5, handshakeSha1, verifyData);
//
// The running handshake hashes are read from copies: they go on after every call. Secrets and
// scratch digests are wiped before a call returns; the caller wipes what it was given back.

#include <cstddef>

#include "net/tls/TlsConstants.h"

class Md5;
class Sha1;

class TlsKeySchedule {
public:
    virtual ~TlsKeySchedule() = default;

    static const TlsKeySchedule& ForVersion(int minorVersion);

    virtual void MasterSecret(const unsigned char preMaster[tls::kPreMasterSecretSize],
                              const unsigned char clientRandom[tls::kRandomSize],
                              const unsigned char serverRandom[tls::kRandomSize],
                              unsigned char master[tls::kMasterSecretSize]) const = 0;
    // `length` bytes of key material (SSL 3.0 makes at most 256).
    virtual void KeyBlock(const unsigned char master[tls::kMasterSecretSize],
                          const unsigned char clientRandom[tls::kRandomSize],
                          const unsigned char serverRandom[tls::kRandomSize], unsigned char* out,
                          size_t length) const = 0;
    // The verify data of the client's or the server's Finished over the handshake so far.
    virtual size_t FinishedSize() const = 0;
    virtual void Finished(const unsigned char master[tls::kMasterSecretSize], bool client,
                          const Md5& handshakeMd5, const Sha1& handshakeSha1,
                          unsigned char* out) const = 0;
    // The 36 bytes a client signs in its CertificateVerify: MD5 and SHA-1 of the handshake.
    virtual void CertificateVerifyDigest(const unsigned char master[tls::kMasterSecretSize],
                                         const Md5& handshakeMd5, const Sha1& handshakeSha1,
                                         unsigned char out[36]) const = 0;
};
