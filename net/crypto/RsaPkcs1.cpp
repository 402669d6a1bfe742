/*
 * Wraps RsaRaw with PKCS #1 v1.5 padding from Pkcs1Pad. RsaEncrypt pads for encryption and applies
 * the public key; SignSslSig pads for a signature and applies the private key. The padded block
 * lives in a PaddedBlock, whose destructor wipes it on every return path.
 */
#include "net/crypto/RsaPkcs1.h"

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "net/crypto/Pkcs1Padding.h"
#include "net/crypto/RsaKey.h"
#include "net/crypto/RsaRaw.h"

namespace {

// A padded block that is wiped when it goes (it holds the message).
class PaddedBlock {
public:
    PaddedBlock() = default;
    // Runs on early returns too, so a failed pad or RSA step still wipes the message.
    ~PaddedBlock() { bytes_.SecureClear(); }
    PaddedBlock(const PaddedBlock&) = delete;
    PaddedBlock& operator=(const PaddedBlock&) = delete;

    DataBuffer& Bytes() { return bytes_; }

private:
    DataBuffer bytes_;
};

}  // namespace

bool RsaEncrypt(const unsigned char* message, uint32_t length, const RsaKey& key, bool bigEndian,
                DataBuffer& out, LogBase& log, bool verbose) {
    const uint32_t bits = key.ModulusBits();
    const uint32_t k = key.ModulusBytes();
    if (verbose) {
        log.AddDataInt64("modulus_bitlen", bits);
        log.AddDataInt("littleEndian", bigEndian ? 0 : 1);
        log.AddData("padding", "PKCS 1.5");
    }
    PaddedBlock block;
    if (!Pkcs1Pad(message, length, Pkcs1BlockType::kEncryption, bits, block.Bytes(), log)) {
        return false;
    }
    if (verbose) {
        log.AddDataInt64("paddedDataLen", block.Bytes().GetSize());
    }
    DataBuffer encrypted;
    // Zero-extension keeps a result that has leading zero bytes at the full k bytes when the
    // padded block is k bytes long.
    if (!RsaRaw(block.Bytes().GetData(), block.Bytes().GetSize(), RsaKeyUse::Public, key, true,
                encrypted, log)) {
        return false;
    }
    // The result must be exactly k bytes before anything reaches out; with k = 256, a 255-byte
    // result is refused here.
    if (encrypted.GetSize() != k) {
        log.AddError("Output of RSA encryption not equal to modulus size.");
        log.AddDataInt64("modulus_bytelen", k);
        log.AddDataInt64("InLength", length);
        log.AddDataInt64("OutputLength", encrypted.GetSize());
        return false;
    }
    if (!bigEndian) {
        encrypted.Reverse();
    }
    // Nothing is appended before this point, so out is untouched on every earlier failure.
    return out.Append(encrypted);
}

bool SignSslSig(const unsigned char* data, uint32_t length, const RsaKey& key, DataBuffer& out,
                LogBase& log) {
    LogContext context(log, "SignSslSig");
    if (!data || length == 0) {
        log.AddError("Null or zero-length input");
        return false;
    }
    PaddedBlock block;
    if (!Pkcs1Pad(data, length, Pkcs1BlockType::kSignature, key.ModulusBits(), block.Bytes(),
                  log)) {
        return false;
    }
    return RsaRaw(block.Bytes().GetData(), block.Bytes().GetSize(), RsaKeyUse::Private, key, true,
                  out, log);
}
