#pragma once
// CipherEngine: one symmetric cipher in the mode the cipher context runs it (CBC for block
// ciphers, the plain key stream for RC4), with its running state.
//
// Contract:
// - Start keys the engine and begins a stream at `iv` (BlockSize() bytes; stream ciphers ignore
//   it). It returns false, leaving the engine unkeyed, for a key size the cipher does not take.
// - Encrypt and Decrypt continue the stream over `count` bytes, a whole number of blocks, and
//   leave the state ready for the next call: the CBC chaining block is the last ciphertext block,
//   the RC4 key stream goes on. `in` and `out` may be the same buffer (not partly overlapping).
// - Keys, schedules and chaining state are wiped when the engine is destroyed or started again.

#include <cstddef>

class CipherEngine {
public:
    CipherEngine() = default;
    virtual ~CipherEngine();
    CipherEngine(const CipherEngine&) = delete;
    CipherEngine& operator=(const CipherEngine&) = delete;

    // Bytes per block: 1 for a stream cipher.
    virtual size_t BlockSize() const = 0;
    virtual bool Start(const unsigned char* key, size_t keyBytes, const unsigned char* iv) = 0;
    virtual void Encrypt(const unsigned char* in, unsigned char* out, size_t count) = 0;
    virtual void Decrypt(const unsigned char* in, unsigned char* out, size_t count) = 0;
};
