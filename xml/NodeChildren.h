#pragma once
// NodeChildren: an ordered list of nodes that stand apart from the tree (a document's
// <?xml-stylesheet?> nodes), as compact as a short list allows: the first node is kept in the
// list itself; a block of slots is made only for the second, sized by a hint and then doubled.
// (The children of a node are linked inside its document's NodeTable instead.)
//
// The list does not own the nodes; its owner deletes them. It remembers whether a node was ever
// added.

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
