#pragma once
// HashAlgorithm: the digests a signature can be made over, named at run time (the signature
// schemes of TLS and the algorithm identifiers of certificates choose one by value).
//
// HashDigestSize gives the digest length; HashDigest hashes one whole message. Nothing here
// branches on data.

#include <cstddef>

enum class HashAlgorithm { Sha1, Sha256, Sha384, Sha512 };

// The longest digest any of them gives.
constexpr size_t kMaxHashDigestSize = 64;

size_t HashDigestSize(HashAlgorithm algorithm);
// Writes HashDigestSize(algorithm) bytes to `digest`.
void HashDigest(HashAlgorithm algorithm, const void* bytes, size_t count, unsigned char* digest);
// The name of the hash for log texts: "SHA-1", "SHA-256", "SHA-384", "SHA-512".
const char* HashName(HashAlgorithm algorithm);
