#pragma once
// CipherContext: one direction of a secure channel's symmetric encryption, with its settings
// and its running state. The record layer keeps one for writing and one for reading.
//
// Settings: the algorithm ("rc4", "3des" or "aes"; the name is trimmed, lower-cased and
// stripped of '-' first), the key length in bits (128 for RC4, 192 for triple DES, 128 or 256
// for AES), the secret key, the IV (up to 16 bytes kept), the mode (CBC; RC4 is a stream cipher
// and has none) and the new-stream flag. Callers pass whole blocks: there is no padding.
//
// Encrypt and Decrypt process the whole input in one call. With the new-stream flag set, a call
// starts a new stream from the key and IV (the CBC chaining value is the IV, RC4 is keyed
// afresh); with it clear, a call continues the previous stream (chaining from the last
// ciphertext block, RC4's key stream going on), so consecutive calls equal one call over the
// concatenation. The TLS layer sets the flag when it installs a key and clears it after every
// record. A call with no stream running starts one whatever the flag says.
//
// Before processing, an IV whose length is not the block size logs "Warning: IV length is not
// equal to the algorithm's block size" ("blockSize", "IV_len"; missing bytes count as zero,
// extra bytes are not used), and a key shorter than the key length logs "Warning: Secret key size
// not equal to specified key length" ("keyLengthInBits", "secretKeyLengthInBytes"; it is
// extended with zero bytes). Processing goes on after both. An unknown algorithm, a key length
// the algorithm does not take, or input that is not a whole number of blocks fail with "Failed
// to encrypt data" or "Failed to decrypt data", output unchanged; so does an output buffer that
// cannot grow ("Out of memory"; the buffer follows DataBuffer's rule for exhausted memory).
//
// Key, IV and cipher state are wiped when the context is destroyed or re-keyed.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "net/crypto/CipherEngine.h"

class DataBuffer;
class LogBase;

enum class CipherMode { Cbc };

class CipherContext {
public:
    CipherContext();
    ~CipherContext();
    CipherContext(const CipherContext&) = delete;
    CipherContext& operator=(const CipherContext&) = delete;

    // False for a name that is none of the algorithms (the context then fails every operation).
    bool SetAlgorithm(const char* name);
    void SetKeyLength(int bits);
    void SetKey(const void* key, size_t keyBytes);
    void SetKey(const DataBuffer& key);
    void SetIv(const void* iv, size_t ivBytes);
    void SetIv(const DataBuffer& iv);
    void SetMode(CipherMode mode) { mode_ = mode; }
    void SetNewStream(bool newStream) { newStream_ = newStream; }

    // Appends the output for all of `in` to `out`.
    bool Encrypt(const DataBuffer& in, DataBuffer& out, LogBase& log);
    bool Decrypt(const DataBuffer& in, DataBuffer& out, LogBase& log);
    // The same over `count` bytes in place (a record fragment inside a larger buffer).
    bool EncryptInPlace(unsigned char* bytes, size_t count, LogBase& log);
    bool DecryptInPlace(unsigned char* bytes, size_t count, LogBase& log);

    // The algorithm's block size (1 for RC4, 8 for triple DES, 16 for AES); 0 with no algorithm.
    size_t BlockSize() const;
    CipherMode Mode() const { return mode_; }
    bool NewStream() const { return newStream_; }

private:
    enum class Algorithm { None, Rc4, TripleDes, Aes };

    bool Process(bool encrypt, const unsigned char* in, unsigned char* out, size_t count,
                 LogBase& log);
    bool ProcessBuffer(bool encrypt, const DataBuffer& in, DataBuffer& out, LogBase& log);
    bool Ready(size_t count, LogBase& log);
    void LogWarnings(LogBase& log) const;
    bool StartStream(LogBase& log);

    static constexpr size_t kMaxKeyBytes = 256;
    static constexpr size_t kMaxIvBytes = 16;

    Algorithm algorithm_ = Algorithm::None;
    std::unique_ptr<CipherEngine> engine_;
    int keyLengthBits_ = 0;  // 0: the key as given
    unsigned char key_[kMaxKeyBytes] = {};
    size_t keyBytes_ = 0;
    unsigned char iv_[kMaxIvBytes] = {};
    size_t ivBytes_ = 0;  // as given (only the first 16 bytes are kept)
    CipherMode mode_ = CipherMode::Cbc;
    bool newStream_ = true;
    bool streamRunning_ = false;
};
