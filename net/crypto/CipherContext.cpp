/*
 * Holds one direction's cipher settings and drives a CipherEngine with them. SetAlgorithm picks
 * and creates the engine. SetKeyLength, SetKey and SetIv only store values, and nothing reaches
 * the engine until the first Encrypt or Decrypt. At that point Ready logs warnings and, when the
 * new-stream flag is set or no stream is running, StartStream builds the effective key and IV and
 * calls Start. Process and ProcessBuffer then hand whole blocks to the engine, and the buffer form
 * appends to its output.
 */
#include "net/crypto/CipherContext.h"

#include <cstring>
#include <new>
#include <string>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "core/SecureWipe.h"
#include "net/crypto/QuorvelAes.h"
#include "net/crypto/QuorvelArc4.h"
#include "net/crypto/QuorvelDes.h"

namespace {

// "  AES " and "Triple-DES"-style spellings: trimmed, lower-cased, without '-'.
std::string NormalisedName(const char* name) {
    // A null name becomes the empty string and so matches no algorithm. Example: " 3-DES " trims
    // to "3-DES", then loses the '-' and is lower-cased to "3des".
    std::string text = name ? name : "";
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    std::string result;
    for (char c : text) {
        if (c == '-') {
            continue;
        }
        result += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return result;
}

}  // namespace

CipherContext::CipherContext() = default;

// Only key_ and iv_ are wiped here; the engine is released by engine_ after this body and wipes
// its own state under its contract.
CipherContext::~CipherContext() {
    SecureWipeObject(key_);
    SecureWipeObject(iv_);
}

bool CipherContext::SetAlgorithm(const char* name) {
    const std::string normalised = NormalisedName(name);
    Algorithm algorithm = Algorithm::None;
    if (normalised == "rc4") {
        algorithm = Algorithm::Rc4;
    } else if (normalised == "3des") {
        algorithm = Algorithm::TripleDes;
    } else if (normalised == "aes") {
        algorithm = Algorithm::Aes;
    }
    algorithm_ = algorithm;
    // The old engine and its keyed state go before the new one is made, and streamRunning_ is
    // cleared so the next call starts a fresh stream. A failed nothrow allocation leaves engine_
    // null with algorithm_ set, which Ready reports as out of memory; the return value still says
    // the name was known.
    engine_.reset();
    streamRunning_ = false;
    switch (algorithm) {
        case Algorithm::Rc4:
            engine_.reset(new (std::nothrow) QuorvelArc4);
            break;
        case Algorithm::TripleDes:
            engine_.reset(new (std::nothrow) QuorvelDes);
            break;
        case Algorithm::Aes:
            engine_.reset(new (std::nothrow) QuorvelAes);
            break;
        case Algorithm::None:
            break;
    }
    return algorithm != Algorithm::None;
}

void CipherContext::SetKeyLength(int bits) {
    keyLengthBits_ = bits;
}

void CipherContext::SetKey(const void* key, size_t keyBytes) {
    SecureWipeObject(key_);
    // Longer keys are cut to kMaxKeyBytes, and keyBytes_ records the stored length, unlike
    // ivBytes_ below.
    keyBytes_ = keyBytes < kMaxKeyBytes ? keyBytes : kMaxKeyBytes;
    if (keyBytes_ > 0) {
        std::memcpy(key_, key, keyBytes_);
    }
}

void CipherContext::SetKey(const DataBuffer& key) {
    SetKey(key.GetData(), key.GetSize());
}

void CipherContext::SetIv(const void* iv, size_t ivBytes) {
    SecureWipeObject(iv_);
    // ivBytes_ keeps the length as given, even past the 16 stored bytes, so LogWarnings compares
    // the caller's real IV length with the block size.
    ivBytes_ = ivBytes;
    if (ivBytes > 0) {
        std::memcpy(iv_, iv, ivBytes < kMaxIvBytes ? ivBytes : kMaxIvBytes);
    }
}

void CipherContext::SetIv(const DataBuffer& iv) {
    SetIv(iv.GetData(), iv.GetSize());
}

size_t CipherContext::BlockSize() const {
    return engine_ ? engine_->BlockSize() : 0;
}

void CipherContext::LogWarnings(LogBase& log) const {
    // Reached only through Ready, after engine_ has been checked.
    const size_t blockSize = engine_->BlockSize();
    if (blockSize > 1 && ivBytes_ != blockSize) {
        log.AddInfo("Warning: IV length is not equal to the algorithm's block size");
        log.AddDataInt("blockSize", static_cast<int32_t>(blockSize));
        log.AddDataInt("IV_len", static_cast<int32_t>(ivBytes_));
    }
    // Only a key shorter than the key length warns. Example: 128 bits with a 10-byte key logs,
    // since 80 < 128.
    if (keyLengthBits_ > 0 && keyBytes_ * 8 < static_cast<size_t>(keyLengthBits_)) {
        log.AddInfo("Warning: Secret key size not equal to specified key length");
        log.AddDataInt("keyLengthInBits", keyLengthBits_);
        log.AddDataInt("secretKeyLengthInBytes", static_cast<int32_t>(keyBytes_));
    }
}

bool CipherContext::StartStream(LogBase& log) {
    // The key is the key length's worth of bytes: cut, or extended with zeros.
    size_t useBytes = keyBytes_;
    if (keyLengthBits_ > 0) {
        // Rounded up to whole bytes, so 129 bits gives 17. With keyLengthBits_ at 0 the stored key
        // length is used as it is.
        useBytes = (static_cast<size_t>(keyLengthBits_) + 7) / 8;
    }
    if (useBytes > kMaxKeyBytes) {
        useBytes = kMaxKeyBytes;
    }
    // The zero-filled locals provide the extension: a 128-bit length over a 10-byte key passes 10
    // key bytes and then 6 zeros. Both locals are wiped right after Start, whether it succeeds or
    // not.
    unsigned char key[kMaxKeyBytes] = {};
    std::memcpy(key, key_, keyBytes_ < useBytes ? keyBytes_ : useBytes);
    unsigned char iv[kMaxIvBytes] = {};
    std::memcpy(iv, iv_, ivBytes_ < kMaxIvBytes ? ivBytes_ : kMaxIvBytes);
    const bool started = engine_->Start(key, useBytes, iv);
    SecureWipeObject(key);
    SecureWipeObject(iv);
    if (!started) {
        log.AddError("The key length is not one the algorithm takes");
        log.AddDataInt("keyLengthInBits", static_cast<int32_t>(useBytes * 8));
    }
    // A failed start leaves streamRunning_ false, so the next call tries again.
    streamRunning_ = started;
    return started;
}

bool CipherContext::Ready(size_t count, LogBase& log) {
    if (!engine_) {
        log.AddError(algorithm_ == Algorithm::None ? "No cipher algorithm" : "Out of memory");
        return false;
    }
    LogWarnings(log);
    // newStream_ is not cleared here, so while it stays set every call restarts from the key and
    // IV. With it clear, the first call after SetAlgorithm still starts a stream because
    // streamRunning_ is false.
    if ((newStream_ || !streamRunning_) && !StartStream(log)) {
        return false;
    }
    const size_t blockSize = engine_->BlockSize();
    // Checked after the stream is started. A block size of 1 (RC4) accepts any count.
    if (count % blockSize != 0) {
        log.AddError("Input is not a whole number of cipher blocks");
        log.AddDataInt("blockSize", static_cast<int32_t>(blockSize));
        log.AddDataInt64("inputLen", static_cast<int64_t>(count));
        return false;
    }
    return true;
}

bool CipherContext::Process(bool encrypt, const unsigned char* in, unsigned char* out, size_t count,
                            LogBase& log) {
    if (!Ready(count, log)) {
        log.AddError(encrypt ? "Failed to encrypt data" : "Failed to decrypt data");
        return false;
    }
    // Zero bytes succeed without touching the engine, though Ready may already have started a
    // stream.
    if (count == 0) {
        return true;
    }
    if (encrypt) {
        engine_->Encrypt(in, out, count);
    } else {
        engine_->Decrypt(in, out, count);
    }
    return true;
}

bool CipherContext::ProcessBuffer(bool encrypt, const DataBuffer& in, DataBuffer& out,
                                  LogBase& log) {
    const uint32_t count = in.GetSize();
    const uint32_t before = out.GetSize();
    if (!Ready(count, log)) {
        log.AddError(encrypt ? "Failed to encrypt data" : "Failed to decrypt data");
        return false;
    }
    if (count == 0) {
        return true;
    }
    // The 64-bit sum catches an append past DataBuffer's 32-bit size before EnsureCapacity is
    // asked for a wrapped size. Example: 0xFFFFFFF0 bytes already in out plus 32 new ones fails
    // here.
    if (static_cast<uint64_t>(before) + count > UINT32_MAX || !out.EnsureCapacity(before + count)) {
        log.AddError("Out of memory");
        log.AddError(encrypt ? "Failed to encrypt data" : "Failed to decrypt data");
        return false;
    }
    // Read `in` only now: it may be `out` itself, whose bytes may just have moved.
    const unsigned char* source = in.GetData();
    unsigned char* target = out.GetMutableData() + before;
    if (encrypt) {
        engine_->Encrypt(source, target, count);
    } else {
        engine_->Decrypt(source, target, count);
    }
    // The size grows only after the engine has written, so every earlier failure leaves the length
    // of out unchanged.
    out.SetSize(before + count);
    return true;
}

bool CipherContext::Encrypt(const DataBuffer& in, DataBuffer& out, LogBase& log) {
    return ProcessBuffer(true, in, out, log);
}

bool CipherContext::Decrypt(const DataBuffer& in, DataBuffer& out, LogBase& log) {
    return ProcessBuffer(false, in, out, log);
}

bool CipherContext::EncryptInPlace(unsigned char* bytes, size_t count, LogBase& log) {
    // Input and output are the same pointer, which the engine contract allows.
    return Process(true, bytes, bytes, count, log);
}

bool CipherContext::DecryptInPlace(unsigned char* bytes, size_t count, LogBase& log) {
    return Process(false, bytes, bytes, count, log);
}
