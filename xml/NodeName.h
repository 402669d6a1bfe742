#pragma once
// NodeName: the tag of a TreeNode in 12 bytes, kept inside the node when it is short (as nearly
// every tag is) and in a block of its own otherwise. A document of a million elements then costs
// no allocation per tag.
//
// Inside the node, the last of the 12 bytes holds 11 minus the length, so that a name of 11
// bytes ends with it as its NUL. A longer name sets that byte to kInBlock and keeps the address
// of its block in the first bytes; the block holds the length, then the text and a NUL.
//
// The text always ends with a NUL byte; the empty name is "".

#include <cstdint>

class NodeName {
public:
    NodeName() : bytes_{} { bytes_[kLast] = kInlineLength; }
    ~NodeName() { Release(); }
    NodeName(const NodeName&) = delete;
    NodeName& operator=(const NodeName&) = delete;

    const char* Text() const;
    uint32_t Length() const;

    // Replaces the name with the bytes of `name` that pass the name filter (see
    // StringBuffer::KeepNameChars, whose rule NameBytes.h holds). False when memory is exhausted;
    // the name is then unchanged.
    bool SetFiltered(const char* name, uint32_t nameLength);

private:
    static constexpr uint32_t kLast = 11;
    static constexpr uint32_t kInlineLength = 11;  // with the last byte as its NUL
    static constexpr unsigned char kInBlock = 0xFF;

    bool IsInline() const { return bytes_[kLast] != kInBlock; }
    unsigned char* Block() const;
    void Release();

    // A byte array rather than a union with a pointer keeps the class 4-byte aligned, so the
    // node packs its next 32-bit field right after it.
    unsigned char bytes_[kLast + 1];
};
