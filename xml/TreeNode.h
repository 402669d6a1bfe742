#pragma once
// TreeNode: one element of a parsed XML document. Every node of a tree points at the same
// TreeInfo (the document record), which the root owns. Nodes own their children; deleting a node
// deletes its whole subtree, and deleting a root also deletes the tree's TreeInfo.
//
// Nothing here recurses: building, walking and destroying a tree use the parent links and the
// child slots, so a tree nested a million levels deep (built node by node: the parser refuses
// more than 10,000 open elements) is handled in constant stack space.
//
// A node is live while its marker is NodeMagic::kLive; operations that are handed a node check
// that first and treat anything else as absent.
//
// Text is UTF-8 (the parser's input); tags and attribute names pass the name filter: a byte stays
// when it is an ASCII letter or digit, ".", "-", "_", ":", "!", or any byte of 0x80 and above.
//
// A hostile document may hold millions of elements, so a node is kept small (72 bytes): its tag
// and its first child live inside it, a content buffer, an attribute set or a block of child
// slots is made only when the node has them, and siblings are found through the parent's
// child slots and the node's position among them rather than through links of their own. The
// node has no virtual functions (and so no table pointer). The nodes below the root of a tree
// come from their document's NodePool, with no allocator header each; they are destroyed only by
// their tree (RemoveChild, or the destruction of an ancestor), never by `delete`. A root, and a
// node made with CreateDetached, comes from the allocator and is deleted.

#include <cstddef>
#include <cstdint>
#include <new>

#include "core/StringBuffer.h"
#include "xml/AttributeSet.h"
#include "xml/NodeChildren.h"
#include "xml/NodeName.h"

class TreeInfo;

namespace NodeMagic {
constexpr uint8_t kLive = 0xCE;
constexpr uint8_t kDestroyed = 0x31;
}  // namespace NodeMagic

class TreeNode {
public:
    // A root with a TreeInfo of its own; null when memory is exhausted.
    static TreeNode* CreateRoot(const char* tag, uint32_t tagLength);
    static TreeNode* CreateRoot(const char* tag);
    // A node that belongs to no tree (a declaration or a node awaiting insertion).
    static TreeNode* CreateDetached(const char* tag, uint32_t tagLength);

    ~TreeNode();
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;

    // Nodes come from the library's allocator, like every other block it makes (so a test can
    // make their allocation fail); a failed allocation gives null.
    static void* operator new(size_t bytes, const std::nothrow_t&) noexcept;
    static void operator delete(void* block) noexcept;

    static bool IsLive(const TreeNode* node) { return node && node->magic_ == NodeMagic::kLive; }

    // --- the document
    TreeInfo* Info() const { return info_; }
    bool IsRoot() const;  // the root of a live TreeInfo

    // --- tag ("" when the node has none)
    const char* TagText() const { return tag_.Text(); }
    uint32_t TagLength() const { return tag_.Length(); }
    bool HasTag(const char* tag, uint32_t tagLength) const;
    bool SetTag(const char* tag, uint32_t tagLength);  // name filter applied; false on exhaustion

    // --- attributes
    AttributeSet* Attributes() const { return attributes_; }
    // Applies the name filter; a name that began with a digit, "-" or "." gets "A" put before
    // it. A name the filter empties is not stored (true: nothing went wrong). False only when
    // memory is exhausted.
    bool AddAttribute(const char* name, uint32_t nameLength, const char* value,
                      uint32_t valueLength);
    bool AddAttribute(const char* name, const char* value);

    // --- content
    StringBuffer* Content() const { return content_; }
    const char* ContentText() const { return content_ ? content_->GetString() : ""; }
    // The content buffer, made empty with `capacity` when there is none; null on exhaustion.
    StringBuffer* EnsureContent(uint32_t capacity);
    // Makes the content buffer hold the bytes; false on exhaustion (nothing changed).
    bool CreateContent(const char* bytes, uint32_t count);
    // Makes the content buffer one around `block` (see StringBuffer::Adopting), which it then
    // owns; false on exhaustion (the block is freed, nothing changed).
    bool AdoptContent(char* block, uint32_t length, uint32_t capacity);
    bool IsCdata() const { return isCdata_ != 0; }
    void MarkCdata() { isCdata_ = 1; }

    // --- structure
    TreeNode* Parent() const { return parent_; }
    TreeNode* NextSibling() const { return parent_ ? parent_->ChildAt(position_ + 1) : nullptr; }
    TreeNode* PrevSibling() const {
        return parent_ && position_ > 0 ? parent_->ChildAt(position_ - 1) : nullptr;
    }
    // Whether a child was ever appended (the serializer writes such a node as a parent even
    // once its children are removed).
    bool HasChildArray() const { return children_.EverHadChildren(); }
    uint32_t ChildCount() const { return children_.Count(); }
    TreeNode* ChildAt(uint32_t index) const { return children_.At(index); }
    // The index-th direct child (0-based, counting matching children only) whose tag equals
    // `tag` byte for byte; null when there is none.
    TreeNode* ChildByTag(const char* tag, uint32_t tagLength, int64_t index) const;
    int32_t CountChildrenByTag(const char* tag, uint32_t tagLength) const;

    // A new node with the tag, appended as the last child; null on exhaustion.
    TreeNode* AppendNewChild(const char* tag, uint32_t tagLength);
    // Appends a node that has no parent and is not of this tree as the last child. Its own
    // TreeInfo (if any) is destroyed, and it and its subtree join this tree, bringing their
    // handle count and the storage of their nodes along. Refused (false) when this node belongs
    // to no tree and the child's tree has nodes in its pool: nothing could keep them.
    bool AppendChild(TreeNode* child);
    // Takes a direct child out of the tree and destroys it with its subtree. Refused (false) when
    // the node is not a live child of this one, or when a ClsXml handle stands in the subtree.
    bool RemoveChild(TreeNode* child);

    // --- handles (ClsXml): each counts on the node and on its tree
    int32_t HandleCount() const { return handleCount_; }
    void TakeHandle();
    // Drops one handle; when the tree has none left, the whole tree is destroyed (the node is
    // then gone).
    void ReleaseHandle();

private:
    TreeNode();
    // A node for this node's tree: from its pool when it has a tree, else from the allocator.
    TreeNode* MakeChildNode();
    // Deletes a node of the allocator, or destroys a pooled one and gives its slot back.
    static void Destroy(TreeNode* node);
    void DestroyChildren();
    void SetInfoThroughSubtree(TreeInfo* info);
    bool HoldsHandles() const;
    // Puts `content` (null when it could not be made) in place of the present buffer.
    bool ReplaceContent(StringBuffer* content);

    TreeInfo* info_;
    TreeNode* parent_;
    AttributeSet* attributes_;
    StringBuffer* content_;
    NodeChildren children_;
    NodeName tag_;
    int32_t handleCount_;
    uint32_t position_;  // among the parent's children
    uint8_t isCdata_;
    uint8_t magic_;
    uint8_t pooled_;  // in its TreeInfo's pool

    friend class TreeInfo;
};
