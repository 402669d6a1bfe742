#pragma once
// TreeNode: one element of a parsed XML document. Every node of a tree lives in its document's
// NodeTable (see there) and reaches the document record (TreeInfo) through it; the root owns
// the TreeInfo, which owns the table. Deleting a root destroys the whole tree; deleting a node
// made with CreateDetached destroys it with its subtree; any other node is destroyed by its tree
// (RemoveChild, or the destruction of the tree).
//
// Nothing here recurses: building, walking and destroying a tree use the parent and sibling
// links, so a tree nested a million levels deep (built node by node: the parser refuses more
// than 10,000 open elements) is handled in constant stack space.
//
// A node is live while its marker is NodeMagic::kLive; operations that are handed a node check
// that first and treat anything else as absent.
//
// Text is UTF-8 (the parser's input); tags and attribute names pass the name filter: a byte stays
// when it is an ASCII letter or digit, ".", "-", "_", ":", "!", or any byte of 0x80 and above.
//
// A hostile document may hold millions of elements, so a node is 24 bytes: the numbers of its
// parent, its next sibling and its last child (the last child's "next" is the first child, so
// one link serves both ends of the list), the number of its tag in the document's name store,
// the number of its side record (content, attributes, child count, handles; only nodes that have
// any of them get one), its place in its chunk and two bytes of marks. Finding the n-th child or
// the previous sibling walks the list; the table remembers where the last walks stopped, so
// visiting the children in order costs one step each.

#include <cstddef>
#include <cstdint>
#include <new>

#include "core/StringBuffer.h"
#include "xml/AttributeSet.h"
#include "xml/NodeTable.h"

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

    ~TreeNode() = default;  // trivial: `delete` below does the work
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;

    // `delete` of a root destroys its tree; of a detached node, it and its subtree; of a node
    // inside a tree, it and its subtree after taking it out of its parent's children.
    static void operator delete(TreeNode* node, std::destroying_delete_t) noexcept;

    static bool IsLive(const TreeNode* node) { return node && node->magic_ == NodeMagic::kLive; }

    // --- the document
    TreeInfo* Info() const { return Table()->Info(); }
    bool IsRoot() const;  // the root of a live TreeInfo

    // --- tag ("" when the node has none)
    const char* TagText() const { return Table()->Names().Text(tag_); }
    uint32_t TagLength() const { return Table()->Names().Length(tag_); }
    bool HasTag(const char* tag, uint32_t tagLength) const;
    bool SetTag(const char* tag, uint32_t tagLength);  // name filter applied; false on exhaustion

    // --- attributes
    AttributeSet* Attributes() const { return HasExtra() ? Extra().attributes : nullptr; }
    // Applies the name filter; a name that began with a digit, "-" or "." gets "A" put before
    // it. A name the filter empties is not stored (true: nothing went wrong). False only when
    // memory is exhausted.
    bool AddAttribute(const char* name, uint32_t nameLength, const char* value,
                      uint32_t valueLength);
    bool AddAttribute(const char* name, const char* value);

    // --- content
    StringBuffer* Content() const { return HasExtra() ? Extra().content : nullptr; }
    const char* ContentText() const {
        const StringBuffer* content = Content();
        return content ? content->GetString() : "";
    }
    // The content buffer, made empty with `capacity` when there is none; null on exhaustion.
    StringBuffer* EnsureContent(uint32_t capacity);
    // Makes the content buffer hold the bytes; false on exhaustion (nothing changed).
    bool CreateContent(const char* bytes, uint32_t count);
    // Makes the content buffer one around `block` (see StringBuffer::Adopting), which it then
    // owns; false on exhaustion (the block is freed, nothing changed).
    bool AdoptContent(char* block, uint32_t length, uint32_t capacity);
    bool IsCdata() const { return (flags_ & kCdata) != 0; }
    void MarkCdata() { flags_ |= kCdata; }

    // --- structure
    TreeNode* Parent() const { return NodeAt(parent_); }
    TreeNode* FirstChild() const;
    TreeNode* LastChild() const { return NodeAt(lastChild_); }
    TreeNode* NextSibling() const;
    TreeNode* PrevSibling() const;  // walks the parent's list
    // Whether a child was ever appended (the serializer writes such a node as a parent even
    // once its children are removed).
    bool HasChildArray() const { return (flags_ & kHadChildren) != 0; }
    uint32_t ChildCount() const { return HasExtra() ? Extra().childCount : 0; }
    TreeNode* ChildAt(uint32_t index) const;
    // The index-th direct child (0-based, counting matching children only) whose tag equals
    // `tag` byte for byte; null when there is none.
    TreeNode* ChildByTag(const char* tag, uint32_t tagLength, int64_t index) const;
    int32_t CountChildrenByTag(const char* tag, uint32_t tagLength) const;

    // A new node with the tag, appended as the last child; null on exhaustion.
    TreeNode* AppendNewChild(const char* tag, uint32_t tagLength);
    // Appends a node that has no parent and is not of this tree as the last child: a root, whose
    // TreeInfo is then destroyed, or a detached node. It and its subtree join this tree (the
    // nodes keep their addresses), bringing their handle count along. False when the node is
    // not such a node, or memory is exhausted (nothing changed).
    bool AppendChild(TreeNode* child);
    // Takes a direct child out of the tree and destroys it with its subtree. Refused (false) when
    // the node is not a live child of this one, or when a ClsXml handle stands in the subtree.
    bool RemoveChild(TreeNode* child);

    // --- handles (ClsXml): each counts on the node and on its tree
    int32_t HandleCount() const { return HasExtra() ? Extra().handleCount : 0; }
    // False when memory is exhausted: no handle was taken.
    bool TakeHandle();
    // Drops one handle; when the tree has none left, the whole tree is destroyed (the node is
    // then gone).
    void ReleaseHandle();

private:
    static constexpr uint32_t kNone = NodeTable::kNone;
    static constexpr uint8_t kCdata = 1;
    static constexpr uint8_t kHadChildren = 2;

    explicit TreeNode(uint16_t place);
    // A new node of `table`, in no list yet, without a tag; null on exhaustion.
    static TreeNode* MakeIn(NodeTable& table);

    NodeTable* Table() const { return NodeTable::ChunkOf(this, place_)->table; }
    uint32_t Number() const {
        return (NodeTable::ChunkOf(this, place_)->number << NodeTable::kSlotBits) | place_;
    }
    TreeNode* NodeAt(uint32_t number) const {
        return number == kNone ? nullptr : static_cast<TreeNode*>(Table()->SlotAt(number));
    }
    bool HasExtra() const { return extra_ != kNone; }
    NodeExtra& Extra() const { return Table()->Extra(extra_); }
    bool EnsureExtra();
    // Puts a new buffer (made by make(slot), null when it could not be) in place of the
    // present one; false on exhaustion (nothing changed).
    template <class Make>
    bool ReplaceContent(Make make);

    // Links a node of this table as the last child; false on exhaustion.
    bool Link(TreeNode& child);
    void Unlink(TreeNode& child);
    // Destroys the node and everything below it; it is in no list.
    void DestroySubtree();
    void Release();  // this node alone: its record and slot go back to the table
    bool HoldsHandles() const;
    // Moves every node of `from` into `to`, renumbering their links; false on exhaustion.
    static bool MoveNodes(NodeTable& to, NodeTable& from);

    uint32_t parent_;
    uint32_t next_;  // the next sibling; for the last child, the first
    uint32_t lastChild_;
    uint32_t tag_;    // in the table's NameStore
    uint32_t extra_;  // the side record, or kNone
    uint16_t place_;  // in its chunk
    uint8_t flags_;
    uint8_t magic_;

    friend class TreeInfo;
};
