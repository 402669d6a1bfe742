/*
 * Verifies RSA signatures over an already computed digest, under PKCS #1 v1.5 or PSS. Both start
 * from OpenSignature, which requires a k-byte signature and turns it into the k-byte block s^e mod
 * n through RsaRaw. The v1.5 check builds the whole expected block and compares it byte for byte.
 * The PSS check unmasks DB with XorMgf1, checks its zero padding and 0x01 separator, and
 * recomputes H from the salt.
 */
#include "net/crypto/RsaSignatureVerify.h"

#include <cstring>
#include <vector>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "net/crypto/RsaKey.h"
#include "net/crypto/RsaRaw.h"

namespace {

// The DER prefix of DigestInfo ::= SEQUENCE { AlgorithmIdentifier { hash OID, NULL }, OCTET
// STRING digest }, up to the digest bytes.
struct DigestInfoPrefix {
    const unsigned char* bytes;
    size_t length;
};

// Maps each supported hash to its static prefix and size; any other value gives a null prefix of
// length 0.
DigestInfoPrefix PrefixFor(HashAlgorithm hash) {
    static const unsigned char kSha1[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e,
                                          0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14};
    static const unsigned char kSha256[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60,
                                            0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02,
                                            0x01, 0x05, 0x00, 0x04, 0x20};
    static const unsigned char kSha384[] = {0x30, 0x41, 0x30, 0x0d, 0x06, 0x09, 0x60,
                                            0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02,
                                            0x02, 0x05, 0x00, 0x04, 0x30};
    static const unsigned char kSha512[] = {0x30, 0x51, 0x30, 0x0d, 0x06, 0x09, 0x60,
                                            0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02,
                                            0x03, 0x05, 0x00, 0x04, 0x40};
    switch (hash) {
        case HashAlgorithm::Sha1:
            return {kSha1, sizeof(kSha1)};
        case HashAlgorithm::Sha256:
            return {kSha256, sizeof(kSha256)};
        case HashAlgorithm::Sha384:
            return {kSha384, sizeof(kSha384)};
        case HashAlgorithm::Sha512:
            return {kSha512, sizeof(kSha512)};
    }
    return {nullptr, 0};
}

// s^e mod n as exactly k bytes; false (logged) when the signature is not k bytes or not below n.
bool OpenSignature(const RsaKey& key, const unsigned char* signature, size_t signatureLength,
                   DataBuffer& block, LogBase& log) {
    const uint32_t k = key.ModulusBytes();
    // A key with no modulus is refused here, even when the signature is zero bytes long.
    if (k == 0 || signatureLength != k) {
        log.AddError("RSA signature length is not the modulus length");
        return false;
    }
    // The input is k bytes, so zero-extension puts back leading zero bytes until the result is k
    // bytes.
    if (!RsaRaw(signature, static_cast<uint32_t>(signatureLength), RsaKeyUse::Public, key, true,
                block, log)) {
        return false;
    }
    if (block.GetSize() != k) {
        log.AddError("RSA signature block has the wrong size");
        return false;
    }
    return true;
}

// MGF1 (RFC 8017, B.2.1): XORs the mask generated from `seed` over `out`.
void XorMgf1(HashAlgorithm hash, const unsigned char* seed, size_t seedLength, unsigned char* out,
             size_t length) {
    const size_t hashLength = HashDigestSize(hash);
    std::vector<unsigned char> input(seed, seed + seedLength);
    input.resize(seedLength + 4);
    unsigned char block[kMaxHashDigestSize];
    // Each round hashes seed || counter and XORs up to one digest into out; with 32-byte digests
    // and a length of 223, counters 0 to 6 run and the last round uses 31 bytes.
    for (uint32_t counter = 0, done = 0; done < length; ++counter) {
        input[seedLength] = static_cast<unsigned char>(counter >> 24);
        input[seedLength + 1] = static_cast<unsigned char>(counter >> 16);
        input[seedLength + 2] = static_cast<unsigned char>(counter >> 8);
        input[seedLength + 3] = static_cast<unsigned char>(counter);
        HashDigest(hash, input.data(), input.size(), block);
        for (size_t i = 0; i < hashLength && done < length; ++i, ++done) {
            out[done] ^= block[i];
        }
    }
}

}  // namespace

bool RsaVerifyPkcs1(const RsaKey& key, HashAlgorithm hash, const unsigned char* digest,
                    size_t digestLength, const unsigned char* signature, size_t signatureLength,
                    LogBase& log) {
    LogContext context(log, "RsaVerifyPkcs1");
    const DigestInfoPrefix prefix = PrefixFor(hash);
    const size_t k = key.ModulusBytes();
    // The 11 covers the leading 00 01, at least eight 0xFF bytes and the 00 before T.
    if (digestLength != HashDigestSize(hash) || k < prefix.length + digestLength + 11) {
        log.AddError("Digest does not fit the RSA key");
        return false;
    }
    DataBuffer block;
    if (!OpenSignature(key, signature, signatureLength, block, log)) {
        return false;
    }
    // The expected encoding is 00 01 FF..FF 00 prefix digest; a 51-byte T with k = 256 leaves 256
    // - 51 - 3 = 202 bytes of 0xFF.
    std::vector<unsigned char> expected(k, 0xFF);
    expected[0] = 0x00;
    expected[1] = 0x01;
    const size_t tLength = prefix.length + digestLength;
    expected[k - tLength - 1] = 0x00;
    std::memcpy(expected.data() + k - tLength, prefix.bytes, prefix.length);
    std::memcpy(expected.data() + k - digestLength, digest, digestLength);
    // Comparing the whole block leaves no padding or trailing byte unchecked.
    if (std::memcmp(expected.data(), block.GetData(), k) != 0) {
        log.AddError("PKCS #1 v1.5 signature does not match");
        return false;
    }
    return true;
}

bool RsaVerifyPss(const RsaKey& key, HashAlgorithm hash, HashAlgorithm mgfHash, int saltLength,
                  const unsigned char* digest, size_t digestLength, const unsigned char* signature,
                  size_t signatureLength, LogBase& log) {
    LogContext context(log, "RsaVerifyPss");
    const size_t hashLength = HashDigestSize(hash);
    // Salt lengths below kPssAnySaltLength are refused; a value equal to it accepts any salt
    // length.
    if (digestLength != hashLength || saltLength < kPssAnySaltLength) {
        log.AddError("Digest does not fit the PSS parameters");
        return false;
    }
    DataBuffer block;
    if (!OpenSignature(key, signature, signatureLength, block, log)) {
        return false;
    }
    // EM is the low emLen bytes of the block, emBits = modBits - 1.
    const size_t emBits = key.ModulusBits() - 1;
    // For a 2048-bit modulus, emBits is 2047 and emLength is 256, equal to k. For 2049 bits, k is
    // 257 while emLength is 256, so the block has one extra leading byte.
    const size_t emLength = (emBits + 7) / 8;
    const unsigned char* em = block.GetData() + (block.GetSize() - emLength);
    // That extra leading byte exists only when the modulus bit length is one more than a multiple
    // of 8, and it must be zero.
    if (block.GetSize() > emLength && block.GetData()[0] != 0) {
        log.AddError("PSS encoding is too long");
        return false;
    }
    const size_t minimumSalt = saltLength == kPssAnySaltLength ? 0 : size_t(saltLength);
    // Requires emLength >= hLen + sLen + 2, leaving room for the 0x01 separator and the 0xBC
    // trailer.
    if (emLength < hashLength + minimumSalt + 2 || em[emLength - 1] != 0xBC) {
        log.AddError("PSS encoding is inconsistent");
        return false;
    }
    const size_t dbLength = emLength - hashLength - 1;
    const unsigned char* h = em + dbLength;
    // The top 8 * emLength - emBits bits of EM lie outside emBits: one bit for a 2048-bit modulus,
    // giving mask 0x7F, and none for 2049 bits, giving 0xFF.
    const unsigned char topMask = static_cast<unsigned char>(0xFF >> (8 * emLength - emBits));
    if ((em[0] & ~topMask) != 0) {
        log.AddError("PSS encoding has its top bits set");
        return false;
    }
    std::vector<unsigned char> db(em, em + dbLength);
    XorMgf1(mgfHash, h, hashLength, db.data(), dbLength);
    // Clears the same top bits in the unmasked DB, because the mask also covered them.
    db[0] &= topMask;

    // DB = zeros || 01 || salt.
    size_t separator = 0;
    while (separator < dbLength && db[separator] == 0) {
        ++separator;
    }
    if (separator == dbLength || db[separator] != 0x01) {
        log.AddError("PSS padding is invalid");
        return false;
    }
    // Everything after the separator is the salt; with a dbLength of 223 and the 0x01 at index
    // 190, the salt is 32 bytes.
    const size_t salt = dbLength - separator - 1;
    if (saltLength != kPssAnySaltLength && salt != size_t(saltLength)) {
        log.AddError("PSS salt length is not the one expected");
        return false;
    }
    // H' = Hash(8 zero bytes || mHash || salt).
    std::vector<unsigned char> mPrime(8, 0);
    mPrime.insert(mPrime.end(), digest, digest + digestLength);
    mPrime.insert(mPrime.end(), db.begin() + static_cast<long>(separator + 1), db.end());
    unsigned char hPrime[kMaxHashDigestSize];
    // H' is computed with the signature hash, not mgfHash, and must equal the H taken from EM.
    HashDigest(hash, mPrime.data(), mPrime.size(), hPrime);
    if (std::memcmp(hPrime, h, hashLength) != 0) {
        log.AddError("PSS signature does not match");
        return false;
    }
    return true;
}
