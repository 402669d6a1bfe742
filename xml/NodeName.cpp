#include "xml/NodeName.h"

#include <cstring>

#include "core/Memory.h"
#include "core/NameBytes.h"

const char* NodeName::Text() const {
    return IsInline() ? reinterpret_cast<const char*>(bytes_) : HeapText();
}

char* NodeName::HeapText() const {
    char* text = nullptr;
    std::memcpy(&text, bytes_, sizeof text);
    return text;
}

void NodeName::Release() {
    if (!IsInline()) {
        qvmem::Free(HeapText());
    }
    length_ = 0;
    bytes_[0] = 0;
}

bool NodeName::SetFiltered(const char* name, uint32_t nameLength) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < nameLength; ++i) {
        kept += qvtext::IsNameByte(static_cast<unsigned char>(name[i]));
    }
    char* block = nullptr;
    if (kept > kInlineLength) {
        block = static_cast<char*>(qvmem::Allocate(size_t{kept} + 1));
        if (!block) {
            return false;
        }
    }
    // The old block is freed last: `name` may be the present text (a filter pass in place is
    // safe, as it only ever moves bytes towards the front).
    char* const oldBlock = IsInline() ? nullptr : HeapText();
    char* out = block ? block : reinterpret_cast<char*>(bytes_);
    uint32_t at = 0;
    for (uint32_t i = 0; i < nameLength; ++i) {
        if (qvtext::IsNameByte(static_cast<unsigned char>(name[i]))) {
            out[at++] = name[i];
        }
    }
    out[at] = '\0';
    if (block) {
        std::memcpy(bytes_, &block, sizeof block);
    }
    length_ = kept;
    qvmem::Free(oldBlock);
    return true;
}
