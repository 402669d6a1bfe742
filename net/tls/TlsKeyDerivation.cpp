// The secrets of one handshake: the master secret from the pre-master secret and both randoms,
// the key block and its split into the pending protection of both directions, and the verify
// data of the Finished messages.

#include "core/LogBase.h"
#include "core/SecureWipe.h"
#include "net/tls/TlsCipherSuite.h"
#include "net/tls/TlsClientHello.h"
#include "net/tls/TlsKeySchedule.h"
#include "net/tls/TlsProtocol.h"
#include "net/tls/TlsSecurityParams.h"
#include "net/tls/TlsServerHello.h"

namespace {

constexpr size_t kKeyBlockSize = 256;

}  // namespace

bool TlsProtocol::ComputeMasterSecret(LogBase& log) {
    if (masterReady_) {
        return true;
    }
    if (!serverHello_) {
        log.AddError("Cannot derive keys without ServerHello.");
        return false;
    }
    if (!clientHello_) {
        log.AddError("No ClientHello when deriving keys.");
        return false;
    }
    if (!preMasterReady_) {
        log.AddError("The pre-master secret is not ready.");
        return false;
    }
    TlsKeySchedule::ForVersion(records_.Minor())
        .MasterSecret(preMasterSecret_, clientHello_->random, serverHello_->random, masterSecret_);
    masterReady_ = true;
    SecureWipeObject(preMasterSecret_);
    preMasterReady_ = false;
    return true;
}

// Key block order: client MAC secret, server MAC secret, client key, server key, client IV,
// server IV. The client writes with the client parts and reads with the server parts.
bool TlsProtocol::DeriveKeys(bool clientSide, LogBase& log) {
    if (!ComputeMasterSecret(log)) {
        return false;
    }
    const TlsCipherSuite* suite =
        TlsCipherSuite::Find(serverHello_->cipherSuite[0], serverHello_->cipherSuite[1]);
    if (!suite) {
        log.AddError("Unsupported cipher suite.");
        return false;
    }
    unsigned char block[kKeyBlockSize];
    TlsKeySchedule::ForVersion(records_.Minor())
        .KeyBlock(masterSecret_, clientHello_->random, serverHello_->random, block, sizeof block);
    const uint32_t mac = suite->macSecretBytes;
    const uint32_t key = suite->keyBytes;
    const uint32_t iv = suite->ivBytes;
    auto client = std::make_unique<TlsSecurityParams>();
    auto server = std::make_unique<TlsSecurityParams>();
    const bool keyed =
        client->SetKeys(*suite, block, block + 2 * mac, block + 2 * mac + 2 * key) &&
        server->SetKeys(*suite, block + mac, block + 2 * mac + key, block + 2 * mac + 2 * key + iv);
    SecureWipeObject(block);
    if (!keyed) {
        log.AddError("Failed to set the keys of the cipher suite.");
        return false;
    }
    if (clientSide) {
        records_.SetPending(std::move(server), std::move(client));
    } else {
        records_.SetPending(std::move(client), std::move(server));
    }
    return true;
}

bool TlsProtocol::ComputeFinished(bool clientSide, unsigned char* out, uint32_t& length,
                                  LogBase& log) {
    if (!masterReady_) {
        log.AddError("Master secret is not ready.");
        return false;
    }
    const TlsKeySchedule& schedule = TlsKeySchedule::ForVersion(records_.Minor());
    schedule.Finished(masterSecret_, clientSide, handshakeMd5_, handshakeSha1_, out);
    length = static_cast<uint32_t>(schedule.FinishedSize());
    return true;
}
