#pragma once
// PKCS #1 v1.5 padding of a message into a block as long as the modulus (k bytes):
//   00 | block type | padding string (k - 3 - message length bytes) | 00 | message
// Block type 1 (signatures) pads with FF bytes; block type 2 (encryption) with random non-zero
// bytes from QuorvelRand. The padding string is at least 8 bytes, so a message may be at most
// k - 11 bytes long.

#include <cstdint>

class DataBuffer;
class LogBase;

namespace Pkcs1BlockType {
constexpr int kSignature = 1;
constexpr int kEncryption = 2;
}  // namespace Pkcs1BlockType

// Appends the k-byte block to `block` (which should start empty; callers holding secrets wipe
// it after use). Failures, with `block` as it was: "PKCS v1.5 message length too large" (with
// "MessageLen" and "ModulusLen"), "Invalid PKCS v1.5 block type", "Failed to generate random
// padding" and "Out of memory for PKCS v1.5 padding".
bool Pkcs1Pad(const unsigned char* message, uint32_t length, int blockType, uint32_t modulusBits,
              DataBuffer& block, LogBase& log);
