/*
 * Hands out fixed-size slots from chunks and names each by a 32-bit number: the chunk's index in
 * chunks_ shifted by kSlotBits, ORed with the slot's place inside the chunk. Chunks double in
 * slots up to kLargestChunkSlots. Only fresh_, the newest, has slots never used, and freed slots
 * form a list whose links are numbers written into the slots themselves. Node extras live in
 * extras_ with a free list linked through childCount, and their contents and attribute sets live
 * in two NodePools. AdoptChunks moves another table's chunks in and renumbers them.
 */
#include "xml/NodeTable.h"

#include <cstring>
#include <new>

#include "core/Memory.h"
#include "core/StringBuffer.h"
#include "xml/AttributeSet.h"

namespace {
// As many slots as the place bits can number.
constexpr uint32_t kLargestChunkSlots = NodeTable::kSlotMask + 1;
// Chunk numbers stop below the one whose last slot would be kNone.
constexpr uint32_t kMostChunks = NodeTable::kNone >> NodeTable::kSlotBits;
}  // namespace

NodeTable::NodeTable(TreeInfo* info)
    : info_(info), contents_(sizeof(StringBuffer)), attributeSets_(sizeof(AttributeSet)) {}

NodeTable::~NodeTable() {
    for (uint32_t i = 0; i < extras_.Count(); ++i) {
        DestroyContent(extras_[i].content);
        DestroyAttributes(extras_[i].attributes);
    }
    for (uint32_t i = 0; i < chunks_.Count(); ++i) {
        qvmem::Free(chunks_[i]);
    }
}

bool NodeTable::MakeChunk() {
    // The cap keeps every slot number below kNone.
    if (chunks_.Count() >= kMostChunks) {
        return false;
    }
    auto* chunk =
        static_cast<Chunk*>(qvmem::Allocate(sizeof(Chunk) + size_t{kSlotBytes} * nextChunkSlots_));
    if (!chunk) {
        return false;
    }
    chunk->table = this;
    chunk->number = chunks_.Count();
    chunk->slots = nextChunkSlots_;
    chunk->used = 0;
    chunk->reserved = 0;
    // On failure the chunk is freed and nothing else has changed.
    if (!chunks_.Append(chunk)) {
        qvmem::Free(chunk);
        return false;
    }
    fresh_ = chunk;
    if (nextChunkSlots_ < kLargestChunkSlots) {
        nextChunkSlots_ *= 2;
    }
    return true;
}

void* NodeTable::TakeSlot(uint32_t& number, uint16_t& place) {
    if (freeSlot_ != kNone) {
        number = freeSlot_;
        void* slot = SlotAt(number);
        // The free slot's first bytes hold the number of the next free slot.
        std::memcpy(&freeSlot_, slot, sizeof freeSlot_);
        place = static_cast<uint16_t>(number & kSlotMask);
        return slot;
    }
    if ((!fresh_ || fresh_->used == fresh_->slots) && !MakeChunk()) {
        return nullptr;
    }
    place = static_cast<uint16_t>(fresh_->used++);
    // Chunk 2, place 5 gives (2 << kSlotBits) | 5.
    number = (fresh_->number << kSlotBits) | place;
    return reinterpret_cast<unsigned char*>(fresh_ + 1) + size_t{kSlotBytes} * place;
}

void NodeTable::GiveSlot(uint32_t number) {
    // The slot's first bytes are overwritten with the old head of the free list.
    std::memcpy(SlotAt(number), &freeSlot_, sizeof freeSlot_);
    freeSlot_ = number;
}

bool NodeTable::NewExtra(uint32_t& number) {
    if (freeExtra_ != kNone) {
        number = freeExtra_;
        // Free extras are chained through their childCount field.
        freeExtra_ = extras_[number].childCount;
        extras_[number] = NodeExtra{nullptr, nullptr, 0, 0};
        return true;
    }
    // Indices stay below kNone, which ends the free list.
    if (extras_.Count() >= kNone || !extras_.Append(NodeExtra{nullptr, nullptr, 0, 0})) {
        return false;
    }
    number = extras_.Count() - 1;
    return true;
}

void NodeTable::FreeExtra(uint32_t number) {
    NodeExtra& extra = extras_[number];
    DestroyContent(extra.content);
    DestroyAttributes(extra.attributes);
    extra = NodeExtra{nullptr, nullptr, freeExtra_, 0};
    freeExtra_ = number;
}

void NodeTable::DestroyContent(StringBuffer* content) {
    if (content) {
        content->~StringBuffer();
        contents_.Give(content);
    }
}

AttributeSet* NodeTable::NewAttributes() {
    void* slot = attributeSets_.Take();
    return slot ? ::new (slot) AttributeSet() : nullptr;
}

void NodeTable::DestroyAttributes(AttributeSet* attributes) {
    if (attributes) {
        attributes->~AttributeSet();
        attributeSets_.Give(attributes);
    }
}

bool NodeTable::AdoptChunks(NodeTable& other, PodArray<uint32_t>& chunkMap) {
    const uint64_t total = uint64_t{chunks_.Count()} + other.chunks_.Count();
    // Both lists are reserved before any chunk moves, so a false return leaves both tables as they
    // were.
    if (total > kMostChunks || !chunks_.Reserve(static_cast<uint32_t>(total)) ||
        !chunkMap.Reserve(other.chunks_.Count())) {
        return false;
    }
    chunkMap.Clear();
    for (uint32_t i = 0; i < other.chunks_.Count(); ++i) {
        Chunk* chunk = other.chunks_[i];
        chunk->table = this;
        chunk->number = chunks_.Count();
        // chunkMap[i] becomes the new number of the other's chunk i.
        chunkMap.Append(chunk->number);
        chunks_.Append(chunk);
    }
    // The other's free slots join this table's list (the fresh chunk stays this table's own:
    // the never-used slots of the other's are left unused).
    for (uint32_t old = other.freeSlot_; old != kNone;) {
        const uint32_t number = Renumbered(old, chunkMap);
        void* slot = SlotAt(number);
        // The next link is read before GiveSlot writes this table's list head over it.
        std::memcpy(&old, slot, sizeof old);
        GiveSlot(number);
    }
    // The other table keeps none of the moved chunks, its fresh chunk or its free list.
    other.chunks_.Clear();
    other.fresh_ = nullptr;
    other.freeSlot_ = kNone;
    return true;
}
