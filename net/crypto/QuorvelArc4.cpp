#include "net/crypto/QuorvelArc4.h"

#include <cstring>

#include "core/SecureWipe.h"

QuorvelArc4::~QuorvelArc4() {
    SecureWipeObject(s_);
    i_ = j_ = 0;
}

bool QuorvelArc4::Start(const unsigned char* key, size_t keyBytes, const unsigned char*) {
    if (keyBytes < 1 || keyBytes > 256) {
        SecureWipeObject(s_);
        return false;
    }
    for (uint32_t n = 0; n < 256; ++n) {
        s_[n] = n;
    }
    uint32_t j = 0;
    size_t k = 0;
    for (uint32_t n = 0; n < 256; ++n) {
        const uint32_t t = s_[n];
        j = (j + t + key[k]) & 0xFF;
        s_[n] = s_[j];
        s_[j] = t;
        if (++k == keyBytes) {
            k = 0;
        }
    }
    i_ = 0;
    j_ = 0;
    return true;
}

void QuorvelArc4::Encrypt(const unsigned char* in, unsigned char* out, size_t count) {
    uint32_t* s = s_;
    uint32_t i = i_, j = j_;
    // One byte per step, written at once: gathering eight key-stream bytes into a word first
    // adds a chain of shifts and ORs that costs more than the seven byte stores it saves.
#pragma GCC unroll 8
    for (size_t n = 0; n < count; ++n) {
        i = (i + 1) & 0xFF;
        const uint32_t x = s[i];
        j = (j + x) & 0xFF;
        const uint32_t y = s[j];
        s[i] = y;
        s[j] = x;
        out[n] = static_cast<unsigned char>(in[n] ^ s[(x + y) & 0xFF]);
    }
    i_ = i;
    j_ = j;
}

void QuorvelArc4::Decrypt(const unsigned char* in, unsigned char* out, size_t count) {
    Encrypt(in, out, count);
}
