#include "net/crypto/Pkcs1Padding.h"

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "net/crypto/QuorvelRand.h"

namespace {
constexpr uint32_t kOverhead = 11;  // 00, block type, 8 padding bytes at least, 00
}  // namespace

bool Pkcs1Pad(const unsigned char* message, uint32_t length, int blockType, uint32_t modulusBits,
              DataBuffer& block, LogBase& log) {
    const uint32_t k = (modulusBits + 7) / 8;
    if (k < kOverhead || length > k - kOverhead) {
        log.AddError("PKCS v1.5 message length too large");
        log.AddDataInt64("MessageLen", length);
        log.AddDataInt64("ModulusLen", k);
        return false;
    }
    if (blockType != Pkcs1BlockType::kSignature && blockType != Pkcs1BlockType::kEncryption) {
        log.AddError("Invalid PKCS v1.5 block type");
        log.AddDataInt("blockType", blockType);
        return false;
    }
    const uint32_t start = block.GetSize();
    const uint32_t paddingLength = k - 3 - length;
    // All the room at once: growing later would leave a copy of the message in freed memory.
    // (The random words come 4 bytes at a time, hence the 4 spare bytes.)
    if (!block.EnsureCapacity(start + k + 4)) {
        log.AddError("Out of memory for PKCS v1.5 padding");
        return false;
    }
    block.AppendByte(0);
    block.AppendByte(static_cast<unsigned char>(blockType));
    const bool padded = blockType == Pkcs1BlockType::kSignature
                            ? block.AppendByteN(0xFF, paddingLength)
                            : QuorvelRand::RandomNonZeroBytes(paddingLength, block);
    if (!padded) {
        log.AddError("Failed to generate random padding");
        block.Shorten(block.GetSize() - start);
        return false;
    }
    block.AppendByte(0);
    if (length > 0) {
        block.Append(message, length);
    }
    return true;
}
