/*
 * The list takes one of three shapes by capacity_: 0 before the first child, 1 with the child held
 * in only_, and 2 or more with the children in a heap block at slots_. Grow copies the single
 * child into the new block at the second append, so the union is read as the right member.
 */
#include "xml/NodeChildren.h"

#include <cstring>

#include "core/Memory.h"

namespace {
// The smallest heap block holds three pointers (the allocator rounds smaller ones up to it).
constexpr uint32_t kFirstBlockSlots = 3;
}  // namespace

// With capacity_ 1 the union holds a node, not a block, so nothing is freed.
NodeChildren::~NodeChildren() {
    if (capacity_ > 1) {
        qvmem::Free(slots_);
    }
}

bool NodeChildren::Grow(uint32_t slotsHint) {
    if (capacity_ == 0) {
        capacity_ = 1;
        return true;
    }
    // For the second child a hint of 10 gives 10 slots and a hint of 0 gives 3; from there the
    // count doubles, 3, 6, 12.
    uint64_t wanted = capacity_ == 1 ? (slotsHint > kFirstBlockSlots ? slotsHint : kFirstBlockSlots)
                                     : uint64_t{capacity_} * 2;
    if (wanted > UINT32_MAX / sizeof(TreeNode*)) {
        wanted = UINT32_MAX / sizeof(TreeNode*);
        if (wanted <= capacity_) {
            return false;
        }
    }
    const size_t bytes = sizeof(TreeNode*) * wanted;
    if (capacity_ == 1) {
        auto** block = static_cast<TreeNode**>(qvmem::Allocate(bytes));
        if (!block) {
            return false;
        }
        block[0] = only_;
        slots_ = block;
    } else {
        auto** block = static_cast<TreeNode**>(qvmem::Reallocate(slots_, bytes));
        if (!block) {
            return false;
        }
        slots_ = block;
    }
    capacity_ = static_cast<uint32_t>(wanted);
    return true;
}

bool NodeChildren::Append(TreeNode* child, uint32_t slotsHint) {
    if (count_ == capacity_ && !Grow(slotsHint)) {
        return false;
    }
    if (capacity_ == 1) {
        only_ = child;
    } else {
        slots_[count_] = child;
    }
    ++count_;
    return true;
}

TreeNode* NodeChildren::RemoveAt(uint32_t index) {
    if (index >= count_) {
        return nullptr;
    }
    TreeNode* removed = At(index);
    if (capacity_ == 1) {
        only_ = nullptr;
    } else {
        std::memmove(slots_ + index, slots_ + index + 1, sizeof(TreeNode*) * (count_ - index - 1));
    }
    --count_;
    return removed;
}
