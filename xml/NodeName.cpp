#include "xml/NodeName.h"

#include <cstring>

#include "core/Memory.h"
#include "core/NameBytes.h"

namespace {
constexpr size_t kLengthBytes = sizeof(uint32_t);  // the length before the text of a block
}  // namespace

unsigned char* NodeName::Block() const {
    unsigned char* block = nullptr;
    std::memcpy(&block, bytes_, sizeof block);
    return block;
}

const char* NodeName::Text() const {
    return reinterpret_cast<const char*>(IsInline() ? bytes_ : Block() + kLengthBytes);
}

uint32_t NodeName::Length() const {
    if (IsInline()) {
        return kInlineLength - bytes_[kLast];
    }
    uint32_t length = 0;
    std::memcpy(&length, Block(), sizeof length);
    return length;
}

void NodeName::Release() {
    if (!IsInline()) {
        qvmem::Free(Block());
    }
    bytes_[0] = 0;
    bytes_[kLast] = kInlineLength;
}

bool NodeName::SetFiltered(const char* name, uint32_t nameLength) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < nameLength; ++i) {
        kept += qvtext::IsNameByte(static_cast<unsigned char>(name[i]));
    }
    unsigned char* block = nullptr;
    if (kept > kInlineLength) {
        block = static_cast<unsigned char*>(qvmem::Allocate(kLengthBytes + kept + 1));
        if (!block) {
            return false;
        }
        std::memcpy(block, &kept, sizeof kept);
    }
    // The old block is freed last: `name` may be the present text (a filter pass in place is
    // safe, as it only ever moves bytes towards the front).
    unsigned char* const oldBlock = IsInline() ? nullptr : Block();
    char* out = reinterpret_cast<char*>(block ? block + kLengthBytes : bytes_);
    uint32_t at = 0;
    for (uint32_t i = 0; i < nameLength; ++i) {
        if (qvtext::IsNameByte(static_cast<unsigned char>(name[i]))) {
            out[at++] = name[i];
        }
    }
    out[at] = '\0';
    if (block) {
        std::memcpy(bytes_, &block, sizeof block);
        bytes_[kLast] = kInBlock;
    } else {
        bytes_[kLast] = static_cast<unsigned char>(kInlineLength - kept);
    }
    qvmem::Free(oldBlock);
    return true;
}
