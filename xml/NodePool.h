#pragma once
// NodePool: the storage of the nodes of one document below its root, in chunks of node-sized
// slots. A node taken from the pool costs its own bytes and no allocator header; a freed slot is
// reused by the next node; every chunk goes when the document's TreeInfo goes, after all its
// nodes were destroyed. When one document is appended under another, the receiving document's
// pool takes over the chunks of the other.
//
// Chunks come from the library's allocator, growing from a few slots (a small document stays
// small) to a fixed largest chunk.

#include <cstddef>
#include <cstdint>

class NodePool {
public:
    explicit NodePool(size_t slotBytes);
    ~NodePool();
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;

    void* Take();                    // a slot of slotBytes; null when memory is exhausted
    void Give(void* slot);           // a slot of this pool back, for reuse
    void TakeOver(NodePool& other);  // other's chunks (and free slots) become this pool's
    bool IsEmpty() const { return chunks_ == nullptr; }

private:
    struct Chunk {
        Chunk* next;
        uint32_t slots;
        uint32_t used;
        // the slots follow
    };
    unsigned char* SlotsOf(Chunk* chunk) const;

    size_t slotBytes_;
    Chunk* chunks_;  // the newest first; only it can have slots never used
    void* free_;     // freed slots, each holding the address of the next
    uint32_t nextChunkSlots_;
};
