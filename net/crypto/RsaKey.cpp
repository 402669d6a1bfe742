/*
 * Clear wipes all eight components, forgets the Montgomery constants and resets the key to public
 * with no bit count. IsReady needs every component to be ready, and ModulusBits counts n's bits
 * only when no length was set.
 */
#include "net/crypto/RsaKey.h"

#include <initializer_list>

RsaKey::RsaKey() : modulusBits_(0), isPrivate_(false) {}

RsaKey::~RsaKey() = default;  // each BigInt wipes itself

void RsaKey::Clear() {
    for (BigInt* component : {&e_, &d_, &n_, &p_, &q_, &dP_, &dQ_, &qInv_}) {
        component->Wipe();
    }
    montgomery_.Forget();
    modulusBits_ = 0;
    isPrivate_ = false;
}

bool RsaKey::IsReady() const {
    for (const BigInt* component : {&e_, &d_, &n_, &p_, &q_, &dP_, &dQ_, &qInv_}) {
        if (!component->IsReady()) {
            return false;
        }
    }
    return true;
}

uint32_t RsaKey::ModulusBits() const {
    return modulusBits_ != 0 ? modulusBits_ : n_.BitCount();
}
