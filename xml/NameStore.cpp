/*
 * Keeps each distinct name once and gives it a number, its index in names_ plus one, leaving 0 to
 * the empty name, which is never stored. Intern hashes with FNV-1a and probes the buckets
 * linearly. On a miss it grows the buckets when needed, copies the text into the newest block and
 * appends the entry. GrowBuckets rebuilds the table from the stored hashes, and the half-full rule
 * keeps a free bucket to end each probe.
 */
#include "xml/NameStore.h"

#include <cstring>

#include "core/Memory.h"

namespace {
// Block sizes double from 64 each time a new block becomes the current one, and stop here: 64,
// 128, and so on up to 16384.
constexpr uint32_t kLargestBlock = 16384;
// A power of two, as every later count is, so that hash & bucketMask_ picks a bucket.
constexpr uint32_t kFirstBuckets = 16;
}  // namespace

NameStore::~NameStore() {
    qvmem::Free(buckets_);
    while (blocks_) {
        Block* next = blocks_->next;
        qvmem::Free(blocks_);
        blocks_ = next;
    }
}

uint32_t NameStore::Hash(const char* name, uint32_t length) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (uint32_t i = 0; i < length; ++i) {
        hash = (hash ^ static_cast<unsigned char>(name[i])) * 16777619u;
    }
    return hash;
}

uint32_t NameStore::Lookup(const char* name, uint32_t length, uint32_t hash) const {
    if (!buckets_) {
        return kAbsent;
    }
    // Linear probing from the hash's bucket. A kAbsent bucket ends it, and one always exists
    // because Intern grows the table before it passes half full.
    for (uint32_t at = hash & bucketMask_;; at = (at + 1) & bucketMask_) {
        const uint32_t held = buckets_[at];
        if (held == kAbsent) {
            return kAbsent;
        }
        const Name& candidate = names_[held];
        if (candidate.hash == hash && candidate.length == length &&
            std::memcmp(candidate.text, name, length) == 0) {
            return held + 1;
        }
    }
}

uint32_t NameStore::Find(const char* name, uint32_t length) const {
    return length == 0 ? kEmpty : Lookup(name, length, Hash(name, length));
}

const char* NameStore::Keep(const char* name, uint32_t length) {
    // Counted in 64 bits so that a length of UINT32_MAX does not wrap to zero.
    const uint64_t needed = uint64_t{length} + 1;
    if (!blocks_ || blocks_->size - blocks_->used < needed) {
        uint64_t size = needed > nextBlockSize_ ? needed : nextBlockSize_;
        if (size > UINT32_MAX - sizeof(Block)) {
            return nullptr;
        }
        auto* block = static_cast<Block*>(qvmem::Allocate(sizeof(Block) + size));
        if (!block) {
            return nullptr;
        }
        block->size = static_cast<uint32_t>(size);
        block->used = 0;
        // A name longer than a block gets a block of its own behind the current one, so that
        // the current one keeps taking the short names.
        if (blocks_ && needed > nextBlockSize_) {
            // With nextBlockSize_ at 64, a 100-byte name gets a 101-byte block linked second and
            // full at once; appends only ever go to the head block, so that block takes no more
            // names.
            block->next = blocks_->next;
            blocks_->next = block;
        } else {
            block->next = blocks_;
            blocks_ = block;
            if (nextBlockSize_ < kLargestBlock) {
                nextBlockSize_ *= 2;
            }
        }
        char* text = reinterpret_cast<char*>(block + 1);
        std::memcpy(text, name, length);
        text[length] = '\0';
        block->used = static_cast<uint32_t>(needed);
        return text;
    }
    char* text = reinterpret_cast<char*>(blocks_ + 1) + blocks_->used;
    std::memcpy(text, name, length);
    text[length] = '\0';
    blocks_->used += static_cast<uint32_t>(needed);
    return text;
}

bool NameStore::GrowBuckets() {
    const uint64_t count = buckets_ ? (uint64_t{bucketMask_} + 1) * 2 : kFirstBuckets;
    if (count > (uint64_t{1} << 31)) {
        return false;
    }
    auto* buckets = static_cast<uint32_t*>(qvmem::Allocate(sizeof(uint32_t) * count));
    if (!buckets) {
        return false;
    }
    std::memset(buckets, 0xFF, sizeof(uint32_t) * count);  // every bucket kAbsent
    const auto mask = static_cast<uint32_t>(count - 1);
    // Each entry goes back by its stored hash; the names are distinct, so no text is compared.
    for (uint32_t i = 0; i < names_.Count(); ++i) {
        uint32_t at = names_[i].hash & mask;
        while (buckets[at] != kAbsent) {
            at = (at + 1) & mask;
        }
        buckets[at] = i;
    }
    qvmem::Free(buckets_);
    buckets_ = buckets;
    bucketMask_ = mask;
    return true;
}

bool NameStore::Intern(const char* name, uint32_t length, uint32_t& number) {
    if (length == 0) {
        number = kEmpty;
        return true;
    }
    const uint32_t hash = Hash(name, length);
    const uint32_t found = Lookup(name, length, hash);
    if (found != kAbsent) {
        number = found;
        return true;
    }
    // Buckets at most half full keep the probes short.
    if ((!buckets_ || uint64_t{names_.Count() + 1} * 2 > uint64_t{bucketMask_} + 1) &&
        !GrowBuckets()) {
        // The 9th name in 16 buckets gives 18 > 16, so the table doubles to 32 before the name is
        // stored; a failure here leaves the store unchanged.
        return false;
    }
    const char* text = Keep(name, length);
    if (!text || !names_.Append(Name{text, length, hash})) {
        return false;  // a kept text without its entry only waits for the store's end
    }
    uint32_t at = hash & bucketMask_;
    while (buckets_[at] != kAbsent) {
        at = (at + 1) & bucketMask_;
    }
    buckets_[at] = names_.Count() - 1;
    // The number is the index plus one, so it never equals kEmpty.
    number = names_.Count();
    return true;
}

const char* NameStore::Text(uint32_t number) const {
    // kEmpty, kAbsent and any other number past Count() all read as the empty name.
    return number == kEmpty || number > names_.Count() ? "" : names_[number - 1].text;
}

uint32_t NameStore::Length(uint32_t number) const {
    return number == kEmpty || number > names_.Count() ? 0 : names_[number - 1].length;
}
