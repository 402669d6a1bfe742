/*
 * A growable array of QuorvelObject pointers that may own its objects. When ownsItems_ is set, the
 * destructor, DeleteAll and SetAt (on replacing a different pointer) delete objects. RemoveAt,
 * RemoveLast and Clear never delete: they hand the pointer back or forget it. Slots beyond the
 * count are kept zero by memset on growth and by nulling after removal, so SetAt past the end
 * exposes null items in between. Item and RemoveAt give null for indices out of range, while
 * InsertAt clamps them.
 */
#include "core/ExtPtrArray.h"

#include <cstring>

#include "core/Memory.h"

namespace {
constexpr uint32_t kInitialGrowBy = 5;
constexpr uint32_t kGrowByLimit = 100000;
}  // namespace

// Nothing is allocated here. The first Append grows from capacity 0 by the step of 5.
ExtPtrArray::ExtPtrArray()
    : growBy_(kInitialGrowBy), capacity_(0), count_(0), items_(nullptr), ownsItems_(false) {}

ExtPtrArray::ExtPtrArray(uint32_t capacity, uint32_t growBy) : ExtPtrArray() {
    // A zero step or zero capacity falls back to 5.
    growBy_ = growBy < 1 ? kInitialGrowBy : growBy;
    const uint32_t slots = capacity < 1 ? kInitialGrowBy : capacity;
    items_ = static_cast<QuorvelObject**>(qvmem::Allocate(sizeof(QuorvelObject*) * slots));
    if (items_) {
        // The fresh slots are zeroed so that unused slots start null.
        std::memset(items_, 0, sizeof(QuorvelObject*) * slots);
        capacity_ = slots;
    }
}

ExtPtrArray::~ExtPtrArray() {
    if (ownsItems_) {
        DeleteAll();
    }
    qvmem::Free(items_);
}

bool ExtPtrArray::GrowToHold(uint32_t newCount) {
    if (newCount <= capacity_) {
        return true;
    }
    uint64_t newCapacity = uint64_t{capacity_} + growBy_;
    if (newCapacity < newCount) {
        // When one step is not enough, the array gets one slot beyond the request. Example:
        // capacity 5, step 5 and SetAt(20) needs 21 slots, so the array grows to 22.
        newCapacity = uint64_t{newCount} + 1;
    }
    if (newCapacity > UINT32_MAX / sizeof(QuorvelObject*)) {
        return false;
    }
    const size_t bytes = sizeof(QuorvelObject*) * newCapacity;
    auto** slots = static_cast<QuorvelObject**>(qvmem::Allocate(bytes));
    if (!slots) {
        return false;
    }
    std::memset(slots, 0, bytes);
    if (count_) {
        std::memcpy(slots, items_, sizeof(QuorvelObject*) * count_);
    }
    qvmem::Free(items_);
    items_ = slots;
    capacity_ = static_cast<uint32_t>(newCapacity);
    // The step follows capacity until it reaches 100000 and then stays there. Growing from 5 to
    // 10, for example, makes the step 10.
    if (growBy_ < kGrowByLimit) {
        growBy_ = capacity_ < kGrowByLimit ? capacity_ : kGrowByLimit;
    }
    return true;
}

QuorvelObject* ExtPtrArray::Item(int64_t index) const {
    // The index is signed, so negative values are rejected rather than wrapping.
    return (index >= 0 && index < count_) ? items_[index] : nullptr;
}

QuorvelObject* ExtPtrArray::Last() const {
    return count_ ? items_[count_ - 1] : nullptr;
}

bool ExtPtrArray::Append(QuorvelObject* object) {
    if (count_ == UINT32_MAX || !GrowToHold(count_ + 1)) {
        return false;
    }
    items_[count_++] = object;
    return true;
}

bool ExtPtrArray::InsertAt(int64_t index, QuorvelObject* object) {
    if (count_ == UINT32_MAX || !GrowToHold(count_ + 1)) {
        return false;
    }
    // The insert position is clamped: index -3 inserts at the front, and an index past the end
    // appends. GrowToHold has already made room for the shifted tail.
    const uint32_t at = index < 0 ? 0 : (index > count_ ? count_ : static_cast<uint32_t>(index));
    std::memmove(items_ + at + 1, items_ + at, sizeof(QuorvelObject*) * (count_ - at));
    items_[at] = object;
    ++count_;
    return true;
}

bool ExtPtrArray::SetAt(uint32_t index, QuorvelObject* object) {
    if (index >= count_) {
        // Index UINT32_MAX would make index + 1 wrap to 0.
        if (index == UINT32_MAX || !GrowToHold(index + 1)) {
            return false;
        }
        count_ = index + 1;  // the new slots in between are already zero
    } else if (ownsItems_ && items_[index] != object) {
        delete items_[index];
    }
    items_[index] = object;
    return true;
}

QuorvelObject* ExtPtrArray::RemoveAt(int64_t index) {
    if (index < 0 || index >= count_) {
        return nullptr;
    }
    QuorvelObject* removed = items_[index];
    std::memmove(items_ + index, items_ + index + 1, sizeof(QuorvelObject*) * (count_ - index - 1));
    // The vacated last slot is nulled to keep unused slots zero. The removed object goes back to
    // the caller even when the array owns its items.
    items_[--count_] = nullptr;
    return removed;
}

QuorvelObject* ExtPtrArray::RemoveLast() {
    return count_ ? RemoveAt(count_ - 1) : nullptr;
}

void ExtPtrArray::Clear() {
    if (count_) {
        // The pointers are forgotten without deleting them, whatever ownsItems_ says.
        std::memset(items_, 0, sizeof(QuorvelObject*) * count_);
    }
    count_ = 0;
}

void ExtPtrArray::DeleteAll() {
    // Every item is deleted here whether or not ownsItems_ is set.
    for (uint32_t i = 0; i < count_; ++i) {
        delete items_[i];
        items_[i] = nullptr;
    }
    count_ = 0;
}
