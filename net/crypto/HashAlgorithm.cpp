/*
 * Maps a HashAlgorithm value to its digest length, a one-shot digest and a display name, each
 * through a switch over the four enumerators. A value outside the enum falls through each switch.
 */
#include "net/crypto/HashAlgorithm.h"

#include "net/crypto/Sha1.h"
#include "net/crypto/Sha256.h"
#include "net/crypto/Sha512.h"

size_t HashDigestSize(HashAlgorithm algorithm) {
    switch (algorithm) {
        case HashAlgorithm::Sha1:
            return Sha1::kDigestSize;
        case HashAlgorithm::Sha256:
            return Sha256::kDigestSize;
        case HashAlgorithm::Sha384:
            return Sha384::kDigestSize;
        case HashAlgorithm::Sha512:
            return Sha512::kDigestSize;
    }
    // Reached only for a value outside the enum, which then reports a zero-length digest.
    return 0;
}

// For a value outside the enum, nothing is written to `digest`.
void HashDigest(HashAlgorithm algorithm, const void* bytes, size_t count, unsigned char* digest) {
    switch (algorithm) {
        case HashAlgorithm::Sha1:
            Sha1::Digest(bytes, count, digest);
            return;
        case HashAlgorithm::Sha256:
            Sha256::Digest(bytes, count, digest);
            return;
        case HashAlgorithm::Sha384:
            Sha384::Digest(bytes, count, digest);
            return;
        case HashAlgorithm::Sha512:
            Sha512::Digest(bytes, count, digest);
            return;
    }
}

const char* HashName(HashAlgorithm algorithm) {
    switch (algorithm) {
        case HashAlgorithm::Sha1:
            return "SHA-1";
        case HashAlgorithm::Sha256:
            return "SHA-256";
        case HashAlgorithm::Sha384:
            return "SHA-384";
        case HashAlgorithm::Sha512:
            return "SHA-512";
    }
    // An out-of-range value gets an empty name rather than a null pointer.
    return "";
}
