#pragma once
// NodeName: the tag of a TreeNode, kept inside the node when it is short (as nearly every tag
// is) and in a block of its own otherwise. A document of a million elements then costs no
// allocation per tag, and the node carries 20 bytes for it instead of a whole StringBuffer.
//
// The text always ends with a NUL byte; the empty name is "".

#include <cstdint>

class NodeName {
public:
    NodeName() : bytes_{}, length_(0) {}
    ~NodeName() { Release(); }
    NodeName(const NodeName&) = delete;
    NodeName& operator=(const NodeName&) = delete;

    const char* Text() const;
    uint32_t Length() const { return length_; }

    // Replaces the name with the bytes of `name` that pass the name filter (see
    // StringBuffer::KeepNameChars, whose rule NameBytes.h holds). False when memory is exhausted;
    // the name is then unchanged.
    bool SetFiltered(const char* name, uint32_t nameLength);

private:
    static constexpr uint32_t kInlineLength = 15;  // with its NUL, fills bytes_

    bool IsInline() const { return length_ <= kInlineLength; }
    char* HeapText() const;
    void Release();

    // Either the text itself (up to kInlineLength bytes and a NUL) or, for a longer name, the
    // address of its block; a byte array rather than a union with a pointer keeps the class
    // 4-byte aligned, so the node packs its next 32-bit field right after it.
    unsigned char bytes_[kInlineLength + 1];
    uint32_t length_;
};
