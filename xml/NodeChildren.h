#pragma once
// NodeChildren: the ordered children of a TreeNode, as compact as a node with few children
// allows. The first child is kept in the list itself; a block of slots is made only for the
// second, sized by a hint (the previous sibling's count, as siblings tend to look alike) and then
// doubled. A chain of a million nested elements thus costs no allocation for its children.
//
// The list does not own the nodes; TreeNode deletes them. It remembers whether a child was ever
// added (the serializer writes a node that once had children differently from a leaf).

#include <cstdint>

class TreeNode;

class NodeChildren {
public:
    NodeChildren() : only_(nullptr), count_(0), capacity_(0) {}
    ~NodeChildren();
    NodeChildren(const NodeChildren&) = delete;
    NodeChildren& operator=(const NodeChildren&) = delete;

    bool EverHadChildren() const { return capacity_ != 0; }
    uint32_t Count() const { return count_; }
    TreeNode* At(uint32_t index) const {
        return index >= count_ ? nullptr : (capacity_ == 1 ? only_ : slots_[index]);
    }
    TreeNode* Last() const { return count_ ? At(count_ - 1) : nullptr; }

    // False when memory is exhausted (nothing changed). `slotsHint` sizes the first block.
    bool Append(TreeNode* child, uint32_t slotsHint);
    TreeNode* RemoveAt(uint32_t index);  // later children move up; null outside
    TreeNode* RemoveLast() { return count_ ? RemoveAt(count_ - 1) : nullptr; }
    void Clear() { count_ = 0; }  // the slots stay for later children

private:
    bool Grow(uint32_t slotsHint);

    union {
        TreeNode* only_;    // capacity_ 1: the one slot
        TreeNode** slots_;  // capacity_ 2 or more: the block
    };
    uint32_t count_;
    uint32_t capacity_;  // 0 until the first child
};
