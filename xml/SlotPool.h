#pragma once
// SlotPool: storage for many objects of one size, in chunks of equal slots. An object in a slot
// costs its own bytes and no allocator header; a freed slot is reused by the next object; every
// chunk goes with the pool, after all its objects were destroyed. Freeing a document's many small
// objects then costs a few chunk frees instead of one allocator call each. One pool can take
// over the chunks of another (when one document is appended under another).
//
// Chunks come from the library's allocator, growing from a few slots (a small document stays
// small) to a fixed largest chunk.

#include <cstddef>
#include <cstdint>

class SlotPool {
public:
    explicit SlotPool(size_t slotBytes);
    ~SlotPool();
    SlotPool(const SlotPool&) = delete;
    SlotPool& operator=(const SlotPool&) = delete;

    void* Take();                    // a slot of slotBytes; null when memory is exhausted
    void Give(void* slot);           // a slot of this pool back, for reuse
    void TakeOver(SlotPool& other);  // other's chunks (and free slots) become this pool's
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
