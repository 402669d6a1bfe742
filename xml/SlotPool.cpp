/*
 * Hands out fixed-size slots from a singly linked list of chunks, newest first, each one a header
 * followed by its slots. Take prefers the free list, which threads freed slots through their own
 * first bytes, then the unused tail of the newest chunk. Only after both does it allocate a chunk
 * twice the size of the last one, up to 4096 slots. TakeOver splices another pool's chunks and
 * free slots into this one.
 */
#include "xml/SlotPool.h"

#include <cstring>

#include "core/Memory.h"

namespace {
constexpr uint32_t kFirstChunkSlots = 8;
constexpr uint32_t kLargestChunkSlots = 4096;
constexpr size_t kAlignment = 8;  // of every slot (the chunk header is 16 bytes)
}  // namespace

SlotPool::SlotPool(size_t slotBytes)
    : slotBytes_((slotBytes + kAlignment - 1) / kAlignment * kAlignment),
      chunks_(nullptr),
      free_(nullptr),
      nextChunkSlots_(kFirstChunkSlots) {}

SlotPool::~SlotPool() {
    while (chunks_) {
        Chunk* next = chunks_->next;
        qvmem::Free(chunks_);
        chunks_ = next;
    }
}

unsigned char* SlotPool::SlotsOf(Chunk* chunk) const {
    return reinterpret_cast<unsigned char*>(chunk) + sizeof(Chunk);
}

void* SlotPool::Take() {
    if (free_) {
        void* slot = free_;
        std::memcpy(&free_, slot, sizeof free_);
        return slot;
    }
    // Only the newest chunk can have unused slots, so when it is full a new chunk is needed.
    if (!chunks_ || chunks_->used == chunks_->slots) {
        auto* chunk = static_cast<Chunk*>(
            qvmem::Allocate(sizeof(Chunk) + slotBytes_ * size_t{nextChunkSlots_}));
        if (!chunk) {
            return nullptr;
        }
        chunk->next = chunks_;
        chunk->slots = nextChunkSlots_;
        chunk->used = 0;
        chunks_ = chunk;
        if (nextChunkSlots_ < kLargestChunkSlots) {
            nextChunkSlots_ *= 2;
        }
    }
    return SlotsOf(chunks_) + slotBytes_ * chunks_->used++;
}

void SlotPool::Give(void* slot) {
    std::memcpy(slot, &free_, sizeof free_);
    free_ = slot;
}

void SlotPool::TakeOver(SlotPool& other) {
    if (!other.chunks_) {
        return;
    }
    // Behind this pool's newest chunk, so that it stays the one whose unused slots are handed
    // out (those of the other's newest chunk are left unused).
    Chunk* last = other.chunks_;
    while (last->next) {
        last = last->next;
    }
    if (chunks_) {
        last->next = chunks_->next;
        chunks_->next = other.chunks_;
    } else {
        chunks_ = other.chunks_;
    }
    // Free slots move one by one onto this pool's list, in reverse order.
    while (other.free_) {
        void* slot = other.free_;
        std::memcpy(&other.free_, slot, sizeof other.free_);
        Give(slot);
    }
    // other keeps no chunk, so its destructor will not free chunks that now belong here.
    other.chunks_ = nullptr;
}
