/*
 * Holds one X25519 private scalar and its public key. Generate or SetPrivateKey fills both at
 * once, and SharedSecret combines the scalar with a peer key but refuses until a key has been set.
 */
#include "net/crypto/X25519KeyPair.h"

#include <cstring>

#include "core/DataBuffer.h"
#include "core/SecureWipe.h"
#include "net/crypto/QuorvelRand.h"

X25519KeyPair::~X25519KeyPair() {
    SecureWipeObject(private_);
}

bool X25519KeyPair::Generate() {
    DataBuffer random;
    // A short read counts as a failure, so a partly filled buffer never becomes a key.
    if (!QuorvelRand::RandomBytes(kKeySize, random) || random.GetSize() != kKeySize) {
        random.SecureClear();
        return false;
    }
    SetPrivateKey(random.GetData());
    random.SecureClear();
    return true;
}

void X25519KeyPair::SetPrivateKey(const unsigned char key[kKeySize]) {
    std::memcpy(private_, key, kKeySize);
    X25519PublicKey(public_, private_);
    hasKey_ = true;
}

bool X25519KeyPair::SharedSecret(const unsigned char* peer, size_t peerLength,
                                 unsigned char out[kKeySize]) const {
    if (!hasKey_ || peer == nullptr || peerLength != kKeySize) {
        return false;
    }
    return X25519(out, private_, peer);
}
