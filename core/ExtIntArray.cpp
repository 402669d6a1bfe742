/*
 * A growable array of 32-bit integers kept in qvmem storage. Construction asks for at least one
 * slot, Append grows the block through GrowToHold, and RemoveRange closes a gap by shifting the
 * tail down. After each growth the step becomes the new capacity, capped at 100000, so capacity
 * roughly doubles. A failed allocation leaves the array as it was: the constructor then keeps
 * capacity 0, and Append returns false.
 */
#include "core/ExtIntArray.h"

#include <algorithm>
#include <cstring>

#include "core/Memory.h"

namespace {
constexpr uint32_t kGrowByLimit = 100000;
}  // namespace

ExtIntArray::ExtIntArray(uint32_t capacity, uint32_t growBy)
    : growBy_(growBy ? growBy : 1), capacity_(0), count_(0), items_(nullptr) {
    // A zero capacity still asks for one slot, so a successful construction always holds a block.
    const uint32_t slots = capacity ? capacity : 1;
    items_ = static_cast<int32_t*>(qvmem::Allocate(sizeof(int32_t) * slots));
    if (items_) {
        capacity_ = slots;
    }
}

ExtIntArray::~ExtIntArray() {
    qvmem::Free(items_);
}

bool ExtIntArray::GrowToHold(uint32_t newCount) {
    if (newCount <= capacity_) {
        return true;
    }
    // The sum is taken in 64 bits so that it cannot wrap. Example: capacity 4 and step 4 give 8,
    // but a request for 20 gives 20.
    uint64_t newCapacity = uint64_t{capacity_} + growBy_;
    if (newCapacity < newCount) {
        newCapacity = newCount;
    }
    // This keeps the byte count within 32 bits.
    if (newCapacity > UINT32_MAX / sizeof(int32_t)) {
        return false;
    }
    auto* slots = static_cast<int32_t*>(qvmem::Allocate(sizeof(int32_t) * newCapacity));
    if (!slots) {
        return false;
    }
    if (count_) {
        std::memcpy(slots, items_, sizeof(int32_t) * count_);
    }
    qvmem::Free(items_);
    items_ = slots;
    capacity_ = static_cast<uint32_t>(newCapacity);
    // The next step equals the new capacity: growing to 8 makes the next growth 16. The step never
    // exceeds 100000.
    growBy_ = std::min(capacity_, kGrowByLimit);
    return true;
}

bool ExtIntArray::Append(int32_t value) {
    // When count_ is UINT32_MAX, count_ + 1 would wrap to 0, so the call is refused first.
    if (count_ == UINT32_MAX || !GrowToHold(count_ + 1)) {
        return false;
    }
    items_[count_++] = value;
    return true;
}

void ExtIntArray::RemoveRange(uint32_t start, uint32_t count) {
    if (start >= count_ || count == 0) {
        return;
    }
    // The count is clamped to the items that exist: with 10 items, start 7 and count 5, only 3 are
    // removed and nothing needs moving.
    count = std::min(count, count_ - start);
    std::memmove(items_ + start, items_ + start + count,
                 sizeof(int32_t) * (count_ - start - count));
    count_ -= count;
}
