#pragma once
// NodeTable: where the nodes of one document live, and what only some nodes have.
//
// Nodes are kept in chunks of node-sized slots (growing from a few slots, so a small document
// stays small, to 4096) whose addresses never change, so a TreeNode pointer stays valid for the
// node's life. Within its document a node is also known by a 32-bit number: the chunk's number
// in the high bits, the slot's place in its chunk in the low 12; the links between nodes are
// such numbers, which keeps a node at 24 bytes. Each chunk begins with a header naming its table,
// and each node knows its place in its chunk, so a node finds its table (and document) from its
// own address.
//
// A node's content, attributes, child count and handle count are kept in a side record
// (NodeExtra) that only nodes with any of them get, the content buffers and attribute sets
// themselves in pools of the table; the tags are numbers of the table's NameStore. A slot or record
// given back is reused by the next node or record.
//
// The table of a parsed or made document belongs to its TreeInfo; a node made on its own
// (CreateDetached) has a table of its own without one. When a document is appended under
// another, the receiving table takes over the other's chunks and renumbers their links.

#include <cstdint>

#include "xml/NameStore.h"
#include "xml/PodArray.h"
#include "xml/SlotPool.h"

class AttributeSet;
class StringBuffer;
class TreeInfo;
class TreeNode;

struct NodeExtra {
    StringBuffer* content;
    AttributeSet* attributes;
    uint32_t childCount;  // for a record given back: the number of the next free record
    int32_t handleCount;
};

class NodeTable {
public:
    static constexpr uint32_t kNone = UINT32_MAX;  // no node, no record
    static constexpr uint32_t kSlotBits = 12;
    static constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
    static constexpr uint32_t kSlotBytes = 24;  // sizeof(TreeNode)

    // Every chunk starts with this header; its slots follow.
    struct Chunk {
        NodeTable* table;
        uint32_t number;
        uint32_t slots;
        uint32_t used;  // slots handed out at least once
        uint32_t reserved;
    };

    explicit NodeTable(TreeInfo* info);
    // Frees the content and attributes of every node still in the table, then all storage.
    ~NodeTable();
    NodeTable(const NodeTable&) = delete;
    NodeTable& operator=(const NodeTable&) = delete;

    TreeInfo* Info() const { return info_; }
    void SetInfo(TreeInfo* info) { info_ = info; }
    NameStore& Names() { return names_; }
    const NameStore& Names() const { return names_; }

    // A slot for a new node (its memory uninitialized), with its number and its place in its
    // chunk; null when memory is exhausted.
    void* TakeSlot(uint32_t& number, uint16_t& place);
    // Gives a destroyed node's slot back for reuse; its first four bytes then hold the free list.
    void GiveSlot(uint32_t number);
    void* SlotAt(uint32_t number) const {
        return reinterpret_cast<unsigned char*>(chunks_[number >> kSlotBits] + 1) +
               size_t{kSlotBytes} * (number & kSlotMask);
    }
    static Chunk* ChunkOf(const void* slot, uint16_t place) {
        return reinterpret_cast<Chunk*>(const_cast<unsigned char*>(
                   static_cast<const unsigned char*>(slot) - size_t{kSlotBytes} * place)) -
               1;
    }

    // Side records: number kNone is none. NewExtra gives an empty record (false on exhaustion).
    bool NewExtra(uint32_t& number);
    NodeExtra& Extra(uint32_t number) { return extras_[number]; }
    const NodeExtra& Extra(uint32_t number) const { return extras_[number]; }
    // Frees the record's content and attributes and gives the record back.
    void FreeExtra(uint32_t number);
    // Content buffers live in the table's pool: a slot for one (null on exhaustion), and the
    // end of one made there.
    void* TakeContentSlot() { return contents_.Take(); }
    void DestroyContent(StringBuffer* content);
    SlotPool& Contents() { return contents_; }
    // The same for attribute sets: a new empty one (null on exhaustion), and the end of one.
    AttributeSet* NewAttributes();
    void DestroyAttributes(AttributeSet* attributes);
    SlotPool& AttributeSets() { return attributeSets_; }

    // A number that changes whenever children are removed, tags change or numbers are moved:
    // the lookup hints below hold only while it stays.
    uint32_t Version() const { return version_; }
    void Changed() { ++version_; }

    // The last answers of ChildAt, for two parents (a walk over one list inside a walk over
    // another), and of ChildByTag past the first match.
    struct ChildCursor {
        uint32_t parent = kNone;
        uint32_t index = 0;
        uint32_t child = kNone;
        uint32_t version = 0;
    };
    ChildCursor* Cursors() { return cursors_; }     // two
    uint32_t& LastCursor() { return lastCursor_; }  // the one set last
    struct TagCursor {
        uint32_t parent = kNone;
        uint32_t tag = 0;
        int64_t index = -1;
        uint32_t child = kNone;
        uint32_t version = 0;
    };
    TagCursor& LastTagLookup() { return tagCursor_; }

    // Moves the chunks of `other` behind this table's, with its free slots (links still in
    // other's numbering: the caller renumbers them with `chunkMap`, old chunk number -> new).
    // False when memory is exhausted: nothing moved.
    bool AdoptChunks(NodeTable& other, PodArray<uint32_t>& chunkMap);
    // A number of `other` in this table's numbering after AdoptChunks.
    static uint32_t Renumbered(uint32_t number, const PodArray<uint32_t>& chunkMap) {
        return number == kNone
                   ? kNone
                   : (chunkMap[number >> kSlotBits] << kSlotBits) | (number & kSlotMask);
    }
    // The slots of a chunk ever handed out.
    uint32_t UsedSlots(uint32_t chunk) const { return chunks_[chunk]->used; }
    PodArray<NodeExtra>& Extras() { return extras_; }

private:
    bool MakeChunk();

    TreeInfo* info_;
    PodArray<Chunk*> chunks_;
    Chunk* fresh_ = nullptr;  // the chunk with slots never used, if any
    uint32_t nextChunkSlots_ = 8;
    uint32_t freeSlot_ = kNone;
    PodArray<NodeExtra> extras_;
    uint32_t freeExtra_ = kNone;
    NameStore names_;
    SlotPool contents_;
    SlotPool attributeSets_;
    uint32_t version_ = 0;
    ChildCursor cursors_[2];
    uint32_t lastCursor_ = 0;
    TagCursor tagCursor_;
};
