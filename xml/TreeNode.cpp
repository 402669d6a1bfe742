#include "xml/TreeNode.h"

#include <cstring>
#include <new>

#include "core/Memory.h"
#include "xml/TreeInfo.h"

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
}  // namespace

TreeNode::TreeNode()
    : info_(nullptr),
      parent_(nullptr),
      attributes_(nullptr),
      content_(nullptr),
      handleCount_(0),
      position_(0),
      isCdata_(0),
      magic_(NodeMagic::kLive),
      pooled_(0) {}

void* TreeNode::operator new(size_t bytes, const std::nothrow_t&) noexcept {
    return qvmem::Allocate(bytes);
}

void TreeNode::operator delete(void* block) noexcept {
    qvmem::Free(block);
}

TreeNode* TreeNode::CreateDetached(const char* tag, uint32_t tagLength) {
    auto* node = new (std::nothrow) TreeNode();
    if (node && !node->SetTag(tag, tagLength)) {
        delete node;
        return nullptr;
    }
    return node;
}

TreeNode* TreeNode::CreateRoot(const char* tag, uint32_t tagLength) {
    TreeNode* node = CreateDetached(tag, tagLength);
    if (!node) {
        return nullptr;
    }
    node->info_ = new (std::nothrow) TreeInfo(node);
    if (!node->info_) {
        delete node;
        return nullptr;
    }
    return node;
}

TreeNode* TreeNode::CreateRoot(const char* tag) {
    return CreateRoot(tag, tag ? static_cast<uint32_t>(std::strlen(tag)) : 0);
}

TreeNode::~TreeNode() {
    DestroyChildren();
    delete attributes_;
    delete content_;
    if (IsRoot()) {
        delete info_;
    }
    info_ = nullptr;
    magic_ = NodeMagic::kDestroyed;
}

// Takes the subtree apart from the bottom: it always descends into the last remaining child and
// deletes nodes only once they have no children left, so no destructor ever descends.
void TreeNode::DestroyChildren() {
    TreeNode* node = this;
    for (;;) {
        if (node->children_.Count() > 0) {
            TreeNode* child = node->children_.RemoveLast();
            if (IsLive(child)) {
                node = child;
            }
            continue;
        }
        if (node == this) {
            return;
        }
        TreeNode* parent = node->parent_;
        Destroy(node);
        node = parent;
    }
}

bool TreeNode::IsRoot() const {
    return TreeInfo::IsLive(info_) && info_->root_ == this;
}

bool TreeNode::HasTag(const char* tag, uint32_t tagLength) const {
    return TagLength() == tagLength &&
           (tagLength == 0 || std::memcmp(TagText(), tag, tagLength) == 0);
}

bool TreeNode::SetTag(const char* tag, uint32_t tagLength) {
    if (!tag_.SetFiltered(tag, tag ? tagLength : 0)) {
        return false;
    }
    if (TreeInfo::IsLive(info_)) {
        ++info_->tagVersion_;  // earlier lookups may have counted this node under its old tag
    }
    return true;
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
        if (!attributes_) {
            attributes_ = new (std::nothrow) AttributeSet();
        }
        stored = attributes_ &&
                 attributes_->Add(filtered->GetString(), filtered->GetSize(), value, valueLength);
    }
    delete filtered;
    return stored;
}

bool TreeNode::AddAttribute(const char* name, const char* value) {
    return AddAttribute(name, name ? static_cast<uint32_t>(std::strlen(name)) : 0, value,
                        value ? static_cast<uint32_t>(std::strlen(value)) : 0);
}

bool TreeNode::ReplaceContent(StringBuffer* content) {
    if (!content) {
        return false;
    }
    delete content_;
    content_ = content;
    return true;
}

StringBuffer* TreeNode::EnsureContent(uint32_t capacity) {
    if (!content_) {
        ReplaceContent(new (std::nothrow) StringBuffer(StringBuffer::WithCapacity(capacity)));
    }
    return content_;
}

bool TreeNode::CreateContent(const char* bytes, uint32_t count) {
    auto* content = new (std::nothrow) StringBuffer(bytes, count);
    if (content && content->GetSize() != count) {
        delete content;  // its block could not be made
        content = nullptr;
    }
    return ReplaceContent(content);
}

bool TreeNode::AdoptContent(char* block, uint32_t length, uint32_t capacity) {
    auto* content =
        new (std::nothrow) StringBuffer(StringBuffer::Adopting(block, length, capacity));
    if (!content) {
        qvmem::Free(block);
    }
    return ReplaceContent(content);
}

TreeNode* TreeNode::ChildByTag(const char* tag, uint32_t tagLength, int64_t index) const {
    if (index < 0) {
        return nullptr;
    }
    // First-child lookups (a field of an item) neither need the hint nor overwrite it, so that
    // the walk over the items survives the reading of each item's fields.
    TreeInfo::ChildLookupHint* hint =
        index > 0 && TreeInfo::IsLive(info_) ? &info_->childLookupHint_ : nullptr;
    uint32_t from = 0;
    int64_t remaining = index;
    if (hint && hint->parent == this && hint->tagVersion == info_->tagVersion_ &&
        hint->index >= 0 && hint->index <= index && hint->position < ChildCount() &&
        hint->tag.GetSize() == tagLength &&
        std::memcmp(hint->tag.GetString(), tag, tagLength) == 0) {
        from = hint->position;
        remaining = index - hint->index;
    }
    for (uint32_t i = from; i < ChildCount(); ++i) {
        TreeNode* child = ChildAt(i);
        if (IsLive(child) && child->HasTag(tag, tagLength) && remaining-- == 0) {
            if (hint && hint->tag.SetBytes(tag, tagLength)) {
                hint->parent = this;
                hint->index = index;
                hint->position = i;
                hint->tagVersion = info_->tagVersion_;
            } else if (hint) {
                hint->parent = nullptr;
            }
            return child;
        }
    }
    return nullptr;
}

int32_t TreeNode::CountChildrenByTag(const char* tag, uint32_t tagLength) const {
    int32_t count = 0;
    for (uint32_t i = 0; i < ChildCount(); ++i) {
        const TreeNode* child = ChildAt(i);
        count += IsLive(child) && child->HasTag(tag, tagLength);
    }
    return count;
}

TreeNode* TreeNode::MakeChildNode() {
    if (!TreeInfo::IsLive(info_)) {
        return new (std::nothrow) TreeNode();
    }
    void* slot = info_->Pool().Take();
    if (!slot) {
        return nullptr;
    }
    auto* node = ::new (slot) TreeNode();
    node->pooled_ = 1;
    node->info_ = info_;  // so that a failure below gives the slot back to this pool
    return node;
}

void TreeNode::Destroy(TreeNode* node) {
    if (!node->pooled_) {
        delete node;
        return;
    }
    NodePool& pool = node->info_->Pool();
    node->~TreeNode();
    pool.Give(node);
}

TreeNode* TreeNode::AppendNewChild(const char* tag, uint32_t tagLength) {
    TreeNode* child = MakeChildNode();
    if (!child) {
        return nullptr;
    }
    TreeInfo* const pooledIn = child->info_;
    child->info_ = nullptr;  // a fresh node belongs to no tree until appended
    if (!child->SetTag(tag, tagLength) || !AppendChild(child)) {
        child->info_ = pooledIn;
        Destroy(child);
        return nullptr;
    }
    return child;
}

bool TreeNode::AppendChild(TreeNode* child) {
    if (!IsLive(child) || child->parent_ || child == this || child->info_ == info_) {
        return false;
    }
    TreeInfo* const childTree =
        TreeInfo::IsLive(child->info_) && child->info_->root_ == child ? child->info_ : nullptr;
    if (childTree && !childTree->Pool().IsEmpty() && !TreeInfo::IsLive(info_)) {
        return false;
    }
    const TreeNode* previous = PrevSibling();
    const uint32_t position = children_.Count();
    // Siblings tend to look alike: a first block of slots as large as the previous sibling's.
    if (!children_.Append(child, previous ? previous->ChildCount() : 0)) {
        return false;
    }
    int32_t handles = 0;
    if (TreeInfo::IsLive(child->info_)) {
        handles = child->info_->handleCount_;
    }
    if (childTree) {
        if (TreeInfo::IsLive(info_)) {
            info_->Pool().TakeOver(childTree->Pool());
        }
        delete childTree;
    }
    child->info_ = nullptr;
    child->position_ = position;
    child->parent_ = this;
    child->SetInfoThroughSubtree(info_);
    if (TreeInfo::IsLive(info_)) {
        info_->handleCount_ += handles;
    }
    return true;
}

bool TreeNode::RemoveChild(TreeNode* child) {
    if (!IsLive(child) || child->parent_ != this) {
        return false;
    }
    const uint32_t index = child->position_;
    if (ChildAt(index) != child || child->HoldsHandles()) {
        return false;
    }
    children_.RemoveAt(index);
    for (uint32_t later = index; later < children_.Count(); ++later) {
        children_.At(later)->position_ = later;  // each moved up by one
    }
    child->parent_ = nullptr;
    child->position_ = 0;
    if (TreeInfo::IsLive(info_)) {
        ++info_->tagVersion_;  // the later children moved up: earlier lookups' positions are stale
    }
    Destroy(child);  // not the root of the tree, so it does not destroy the TreeInfo
    return true;
}

// Whether a ClsXml handle stands on this node or on one below it (the same walk as below).
bool TreeNode::HoldsHandles() const {
    const TreeNode* node = this;
    for (;;) {
        if (node->handleCount_ > 0) {
            return true;
        }
        if (node->ChildCount() > 0) {
            node = node->ChildAt(0);
            continue;
        }
        while (node != this && !node->NextSibling()) {
            node = node->parent_;
        }
        if (node == this) {
            return false;
        }
        node = node->NextSibling();
    }
}

// Pre-order walk over the subtree through the child, sibling and parent links.
void TreeNode::SetInfoThroughSubtree(TreeInfo* info) {
    TreeNode* node = this;
    for (;;) {
        node->info_ = info;
        if (node->ChildCount() > 0) {
            node = node->ChildAt(0);
            continue;
        }
        while (node != this && !node->NextSibling()) {
            node = node->parent_;
        }
        if (node == this) {
            return;
        }
        node = node->NextSibling();
    }
}

void TreeNode::TakeHandle() {
    ++handleCount_;
    if (TreeInfo::IsLive(info_)) {
        ++info_->handleCount_;
    }
}

void TreeNode::ReleaseHandle() {
    TreeInfo* info = TreeInfo::IsLive(info_) ? info_ : nullptr;
    if (info && info->handleCount_ > 0) {
        --info->handleCount_;
    }
    if (handleCount_ > 0) {
        --handleCount_;
    }
    if (info && info->handleCount_ == 0) {
        delete info->root_;
    }
}
