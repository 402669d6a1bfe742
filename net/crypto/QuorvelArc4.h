#pragma once
// QuorvelArc4: the RC4 stream cipher, as a cipher engine. Encryption and decryption are the
// same XOR with the key stream, which runs on from call to call (a TLS connection keys it once
// and never restarts it).
//
// The key scheduling runs 256 steps over the key, reusing its bytes cyclically; keys of 1 to
// 256 bytes are taken. RC4's state is read at data-dependent positions by its very design; it
// is offered only for old servers, and the suites with AES come first.

#include <cstddef>
#include <cstdint>

#include "net/crypto/CipherEngine.h"

class QuorvelArc4 : public CipherEngine {
public:
    QuorvelArc4() = default;
    ~QuorvelArc4() override;

    size_t BlockSize() const override { return 1; }
    // 1- to 256-byte keys; the IV is not used.
    bool Start(const unsigned char* key, size_t keyBytes, const unsigned char* iv) override;
    void Encrypt(const unsigned char* in, unsigned char* out, size_t count) override;
    void Decrypt(const unsigned char* in, unsigned char* out, size_t count) override;

private:
    // The permutation, one entry per word: byte-sized entries make the stores and loads of
    // neighbouring steps collide in the processor's store forwarding.
    uint32_t s_[256] = {};
    uint32_t i_ = 0;
    uint32_t j_ = 0;
};
