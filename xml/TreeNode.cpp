#include "xml/TreeNode.h"

#include <cstring>
#include <new>

#include "core/Memory.h"
#include "core/NameBytes.h"
#include "xml/TreeInfo.h"

static_assert(sizeof(TreeNode) == NodeTable::kSlotBytes, "a node fills one slot of its table");

namespace {
bool StartsLikeNumber(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// An attribute name with the name filter applied (and "A" before it when asked); null when
// memory is exhausted. The result may be empty.
StringBuffer* FilteredName(const char* name, uint32_t nameLength, bool prefixWithA) {
    auto* filtered = new (std::nothrow) StringBuffer(StringBuffer::WithCapacity(nameLength + 2));
    if (!filtered) {
        return nullptr;
    }
    if ((prefixWithA && !filtered->AppendChar('A')) || !filtered->AppendN(name, nameLength)) {
        delete filtered;
        return nullptr;
    }
    filtered->KeepNameChars();
    return filtered;
}

// The bytes of `name` that pass the name filter, into `out` (room for nameLength bytes).
uint32_t FilterName(const char* name, uint32_t nameLength, char* out) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < nameLength; ++i) {
        if (qvtext::IsNameByte(static_cast<unsigned char>(name[i]))) {
            out[kept++] = name[i];
        }
    }
    return kept;
}

// The number of a filtered tag in `names`, stored when new; false on exhaustion.
bool InternTag(NameStore& names, const char* tag, uint32_t tagLength, uint32_t& number) {
    constexpr uint32_t kShortName = 64;
    char shortName[kShortName] = {};
    char* filtered = shortName;
    if (tagLength > kShortName) {
        filtered = static_cast<char*>(qvmem::Allocate(tagLength));
        if (!filtered) {
            return false;
        }
    }
    const uint32_t kept = FilterName(tag, tagLength, filtered);
    const bool stored = names.Intern(filtered, kept, number);
    if (filtered != shortName) {
        qvmem::Free(filtered);
    }
    return stored;
}
}  // namespace

TreeNode::TreeNode(uint16_t place)
    : parent_(kNone),
      next_(kNone),
      lastChild_(kNone),
      tag_(NameStore::kEmpty),
      extra_(kNone),
      place_(place),
      flags_(0),
      magic_(NodeMagic::kLive) {}

TreeNode* TreeNode::MakeIn(NodeTable& table) {
    uint32_t number = 0;
    uint16_t place = 0;
    void* slot = table.TakeSlot(number, place);
    return slot ? ::new (slot) TreeNode(place) : nullptr;
}

TreeNode* TreeNode::CreateDetached(const char* tag, uint32_t tagLength) {
    auto* table = new (std::nothrow) NodeTable(nullptr);
    if (!table) {
        return nullptr;
    }
    TreeNode* node = MakeIn(*table);
    if (!node || !node->SetTag(tag, tagLength)) {
        delete table;
        return nullptr;
    }
    return node;
}

TreeNode* TreeNode::CreateRoot(const char* tag, uint32_t tagLength) {
    TreeNode* node = CreateDetached(tag, tagLength);
    if (!node) {
        return nullptr;
    }
    NodeTable* table = node->Table();
    auto* info = new (std::nothrow) TreeInfo(node, table);
    if (!info) {
        delete table;
        return nullptr;
    }
    table->SetInfo(info);
    return node;
}

TreeNode* TreeNode::CreateRoot(const char* tag) {
    return CreateRoot(tag, tag ? static_cast<uint32_t>(std::strlen(tag)) : 0);
}

void TreeNode::operator delete(TreeNode* node, std::destroying_delete_t) noexcept {
    if (!IsLive(node)) {
        return;
    }
    if (TreeNode* parent = node->Parent()) {
        parent->Unlink(*node);
        node->DestroySubtree();
        return;
    }
    NodeTable* table = node->Table();
    TreeInfo* info = table->Info();
    if (TreeInfo::IsLive(info) && info->root_ == node) {
        delete info;  // with its table, and so every node of the tree
    } else if (!info) {
        delete table;  // a detached node: the table is its own
    } else {
        node->DestroySubtree();
    }
}

bool TreeNode::IsRoot() const {
    const TreeInfo* info = Info();
    return TreeInfo::IsLive(info) && info->root_ == this;
}

bool TreeNode::HasTag(const char* tag, uint32_t tagLength) const {
    return TagLength() == tagLength &&
           (tagLength == 0 || std::memcmp(TagText(), tag, tagLength) == 0);
}

bool TreeNode::SetTag(const char* tag, uint32_t tagLength) {
    NodeTable* table = Table();
    uint32_t number = 0;
    if (!InternTag(table->Names(), tag, tag ? tagLength : 0, number)) {
        return false;
    }
    tag_ = number;
    table->Changed();  // earlier lookups may have counted this node under its old tag
    return true;
}

bool TreeNode::EnsureExtra() {
    return HasExtra() || Table()->NewExtra(extra_);
}

bool TreeNode::AddAttribute(const char* name, uint32_t nameLength, const char* value,
                            uint32_t valueLength) {
    if (!name || nameLength == 0) {
        return true;
    }
    StringBuffer* filtered = FilteredName(name, nameLength, StartsLikeNumber(name[0]));
    if (!filtered) {
        return false;
    }
    bool stored = true;
    if (!filtered->IsEmpty()) {
        stored = EnsureExtra();
        if (stored && !Extra().attributes) {
            Extra().attributes = Table()->NewAttributes();
        }
        stored =
            stored && Extra().attributes &&
            Extra().attributes->Add(filtered->GetString(), filtered->GetSize(), value, valueLength);
    }
    delete filtered;
    return stored;
}

bool TreeNode::AddAttribute(const char* name, const char* value) {
    return AddAttribute(name, name ? static_cast<uint32_t>(std::strlen(name)) : 0, value,
                        value ? static_cast<uint32_t>(std::strlen(value)) : 0);
}

// The content buffers come from the table's pool: `make` constructs one in the slot it is given.
template <class Make>
bool TreeNode::ReplaceContent(Make make) {
    if (!EnsureExtra()) {
        return false;
    }
    NodeTable* table = Table();
    void* slot = table->TakeContentSlot();
    if (!slot) {
        return false;
    }
    StringBuffer* content = make(slot);
    if (!content) {
        table->Contents().Give(slot);
        return false;
    }
    table->DestroyContent(Extra().content);
    Extra().content = content;
    return true;
}

StringBuffer* TreeNode::EnsureContent(uint32_t capacity) {
    if (!Content()) {
        ReplaceContent([capacity](void* slot) {
            return ::new (slot) StringBuffer(StringBuffer::WithCapacity(capacity));
        });
    }
    return Content();
}

bool TreeNode::CreateContent(const char* bytes, uint32_t count) {
    return ReplaceContent([bytes, count](void* slot) -> StringBuffer* {
        auto* content = ::new (slot) StringBuffer(bytes, count);
        if (content->GetSize() != count) {
            content->~StringBuffer();  // its block could not be made
            return nullptr;
        }
        return content;
    });
}

bool TreeNode::AdoptContent(char* block, uint32_t length, uint32_t capacity) {
    const bool adopted = ReplaceContent([&block, length, capacity](void* slot) {
        auto* content = ::new (slot) StringBuffer(StringBuffer::Adopting(block, length, capacity));
        block = nullptr;
        return content;
    });
    qvmem::Free(block);  // still ours when no buffer took it
    return adopted;
}

TreeNode* TreeNode::FirstChild() const {
    const TreeNode* last = LastChild();
    return last ? NodeAt(last->next_) : nullptr;
}

TreeNode* TreeNode::NextSibling() const {
    const TreeNode* parent = Parent();
    return parent && parent->lastChild_ != Number() ? NodeAt(next_) : nullptr;
}

TreeNode* TreeNode::PrevSibling() const {
    const TreeNode* parent = Parent();
    TreeNode* node = parent ? parent->FirstChild() : nullptr;
    if (node == this) {
        return nullptr;
    }
    while (node && node->NextSibling() != this) {
        node = node->NextSibling();
    }
    return node;
}

TreeNode* TreeNode::ChildAt(uint32_t index) const {
    const uint32_t count = ChildCount();
    if (index >= count) {
        return nullptr;
    }
    if (index == count - 1) {
        return LastChild();
    }
    NodeTable* table = Table();
    const uint32_t me = Number();
    // Go on from a cursor of this list at or before the index, or else from the first child.
    NodeTable::ChildCursor* cursor = nullptr;
    for (uint32_t i = 0; i < 2; ++i) {
        NodeTable::ChildCursor& candidate = table->Cursors()[i];
        if (candidate.parent == me && candidate.version == table->Version() &&
            candidate.index <= index) {
            cursor = &candidate;
        }
    }
    const TreeNode* node = cursor ? NodeAt(cursor->child) : FirstChild();
    for (uint32_t step = cursor ? cursor->index : 0; step < index; ++step) {
        node = NodeAt(node->next_);
    }
    if (!cursor) {
        cursor = &table->Cursors()[table->LastCursor() ^ 1];
    }
    table->LastCursor() = static_cast<uint32_t>(cursor - table->Cursors());
    *cursor = NodeTable::ChildCursor{me, index, node->Number(), table->Version()};
    return const_cast<TreeNode*>(node);
}

TreeNode* TreeNode::ChildByTag(const char* tag, uint32_t tagLength, int64_t index) const {
    if (index < 0 || ChildCount() == 0) {
        return nullptr;
    }
    NodeTable* table = Table();
    // Tags are numbers of the document's name store: a tag it does not hold is no child's.
    const uint32_t wanted = table->Names().Find(tag, tag ? tagLength : 0);
    if (wanted == NameStore::kAbsent) {
        return nullptr;
    }
    const uint32_t me = Number();
    // First-child lookups (a field of an item) neither need the cursor nor overwrite it, so
    // that the walk over the items survives the reading of each item's fields.
    NodeTable::TagCursor& cursor = table->LastTagLookup();
    const bool resume = index > 0 && cursor.parent == me && cursor.tag == wanted &&
                        cursor.version == table->Version() && cursor.index <= index;
    const TreeNode* node = resume ? NodeAt(cursor.child) : FirstChild();
    int64_t remaining = resume ? index - cursor.index : index;
    for (;;) {
        if (node->tag_ == wanted && remaining-- == 0) {
            break;
        }
        if (node->Number() == lastChild_) {
            return nullptr;
        }
        node = NodeAt(node->next_);
    }
    if (index > 0) {
        cursor = NodeTable::TagCursor{me, wanted, index, node->Number(), table->Version()};
    }
    return const_cast<TreeNode*>(node);
}

int32_t TreeNode::CountChildrenByTag(const char* tag, uint32_t tagLength) const {
    const uint32_t wanted = Table()->Names().Find(tag, tag ? tagLength : 0);
    int32_t count = 0;
    if (wanted == NameStore::kAbsent) {
        return 0;
    }
    for (const TreeNode* child = FirstChild(); child; child = child->NextSibling()) {
        count += child->tag_ == wanted;
    }
    return count;
}

bool TreeNode::Link(TreeNode& child) {
    if (!EnsureExtra()) {
        return false;
    }
    const uint32_t number = child.Number();
    if (lastChild_ == kNone) {
        child.next_ = number;
    } else {
        TreeNode* last = NodeAt(lastChild_);
        child.next_ = last->next_;
        last->next_ = number;
    }
    lastChild_ = number;
    child.parent_ = Number();
    flags_ |= kHadChildren;
    ++Extra().childCount;
    return true;
}

void TreeNode::Unlink(TreeNode& child) {
    TreeNode* last = NodeAt(lastChild_);
    if (last == &child && NodeAt(child.next_) == &child) {
        lastChild_ = kNone;  // the only child
    } else {
        TreeNode* previous = last;
        while (NodeAt(previous->next_) != &child) {
            previous = NodeAt(previous->next_);
        }
        previous->next_ = child.next_;
        if (last == &child) {
            lastChild_ = previous->Number();
        }
    }
    --Extra().childCount;
    child.parent_ = kNone;
    child.next_ = kNone;
    Table()->Changed();  // later children moved up: earlier lookups' positions are stale
}

void TreeNode::Release() {
    NodeTable* table = Table();
    const uint32_t number = Number();
    if (HasExtra()) {
        table->FreeExtra(extra_);
    }
    magic_ = NodeMagic::kDestroyed;
    table->GiveSlot(number);
}

// Takes the subtree apart from the top: it detaches the first child of the node it stands on and
// descends into it, and releases a node only once it has no children left, climbing back to its
// parent, so no call ever descends.
void TreeNode::DestroySubtree() {
    TreeNode* node = this;
    for (;;) {
        if (node->lastChild_ != kNone) {
            TreeNode* last = node->NodeAt(node->lastChild_);
            TreeNode* first = node->NodeAt(last->next_);
            if (first == last) {
                node->lastChild_ = kNone;
            } else {
                last->next_ = first->next_;
            }
            node = first;  // its parent link still leads back
            continue;
        }
        TreeNode* parent = node == this ? nullptr : node->Parent();
        node->Release();
        if (!parent) {
            return;
        }
        node = parent;
    }
}

TreeNode* TreeNode::AppendNewChild(const char* tag, uint32_t tagLength) {
    NodeTable* table = Table();
    TreeNode* child = MakeIn(*table);
    if (!child) {
        return nullptr;
    }
    if (!child->SetTag(tag, tagLength) || !Link(*child)) {
        child->Release();
        return nullptr;
    }
    return child;
}

bool TreeNode::MoveNodes(NodeTable& to, NodeTable& from) {
    // Everything that can fail comes first: the names, room for the records, the chunk list.
    NameStore& names = from.Names();
    PodArray<uint32_t> nameMap;
    if (!nameMap.Reserve(names.Count() + 1) || !nameMap.Append(NameStore::kEmpty)) {
        return false;
    }
    for (uint32_t number = 1; number <= names.Count(); ++number) {
        uint32_t kept = 0;
        if (!to.Names().Intern(names.Text(number), names.Length(number), kept)) {
            return false;
        }
        nameMap.Append(kept);
    }
    PodArray<NodeExtra>& extras = to.Extras();
    PodArray<uint32_t> chunkMap;
    if (!extras.Reserve(extras.Count() + from.Extras().Count()) ||
        !to.AdoptChunks(from, chunkMap)) {
        return false;
    }
    // The buffers and attribute sets move with their records below.
    to.Contents().TakeOver(from.Contents());
    to.AttributeSets().TakeOver(from.AttributeSets());
    for (uint32_t i = 0; i < chunkMap.Count(); ++i) {
        const uint32_t chunk = chunkMap[i];
        for (uint32_t place = 0; place < to.UsedSlots(chunk); ++place) {
            auto* node = static_cast<TreeNode*>(to.SlotAt((chunk << NodeTable::kSlotBits) | place));
            if (node->magic_ != NodeMagic::kLive) {
                continue;  // a free slot, already on this table's list
            }
            node->parent_ = NodeTable::Renumbered(node->parent_, chunkMap);
            node->next_ = NodeTable::Renumbered(node->next_, chunkMap);
            node->lastChild_ = NodeTable::Renumbered(node->lastChild_, chunkMap);
            node->tag_ = nameMap[node->tag_];
            if (node->extra_ != kNone) {
                uint32_t record = 0;
                to.NewExtra(record);  // cannot fail: room was made above
                to.Extra(record) = from.Extra(node->extra_);
                node->extra_ = record;
            }
        }
    }
    from.Extras().Clear();  // their buffers now belong to `to`
    to.Changed();
    return true;
}

bool TreeNode::AppendChild(TreeNode* child) {
    if (!IsLive(child) || child->parent_ != kNone) {
        return false;
    }
    NodeTable* mine = Table();
    NodeTable* theirs = child->Table();
    TreeInfo* childTree = theirs->Info();
    if (theirs == mine ||
        (childTree && (!TreeInfo::IsLive(childTree) || childTree->root_ != child)) ||
        !EnsureExtra() || !MoveNodes(*mine, *theirs)) {
        return false;
    }
    // Moved nodes find this table through their chunks now; the other table is empty.
    if (childTree) {
        const int32_t handles = childTree->handleCount_;
        childTree->table_ = nullptr;
        delete childTree;
        if (TreeInfo::IsLive(Info())) {
            Info()->handleCount_ += handles;
        }
    }
    delete theirs;
    return Link(*child);  // cannot fail: the record exists
}

bool TreeNode::RemoveChild(TreeNode* child) {
    if (!IsLive(child) || child->Parent() != this || child->HoldsHandles()) {
        return false;
    }
    Unlink(*child);
    child->DestroySubtree();
    return true;
}

// Whether a ClsXml handle stands on this node or on one below it (a pre-order walk).
bool TreeNode::HoldsHandles() const {
    const TreeNode* node = this;
    for (;;) {
        if (node->HandleCount() > 0) {
            return true;
        }
        if (node->lastChild_ != kNone) {
            node = node->FirstChild();
            continue;
        }
        while (node != this && !node->NextSibling()) {
            node = node->Parent();
        }
        if (node == this) {
            return false;
        }
        node = node->NextSibling();
    }
}

bool TreeNode::TakeHandle() {
    if (!EnsureExtra()) {
        return false;
    }
    ++Extra().handleCount;
    if (TreeInfo::IsLive(Info())) {
        ++Info()->handleCount_;
    }
    return true;
}

void TreeNode::ReleaseHandle() {
    TreeInfo* info = TreeInfo::IsLive(Info()) ? Info() : nullptr;
    if (info && info->handleCount_ > 0) {
        --info->handleCount_;
    }
    if (HandleCount() > 0) {
        --Extra().handleCount;
    }
    if (info && info->handleCount_ == 0) {
        delete info->root_;
    }
}
