/*
 * Builds and tears down the whole-tree record of a document: a serial number, owned texts, the
 * declaration node and the stylesheet nodes. The destructor marks the record destroyed before
 * deleting the table, so IsLive already answers false for it while the nodes go.
 */
#include "xml/TreeInfo.h"

#include <atomic>
#include <new>

namespace {
std::atomic<int32_t> g_treesMade{0};
}  // namespace

TreeInfo::TreeInfo(TreeNode* root, NodeTable* table)
    : magic_(NodeMagic::kLive),
      root_(root),
      declaration_(nullptr),
      piText_(nullptr),
      doctypeText_(nullptr),
      serial_(++g_treesMade),
      handleCount_(0),
      table_(table) {}

TreeInfo::~TreeInfo() {
    delete declaration_;
    for (uint32_t i = 0; i < stylesheets_.Count(); ++i) {
        delete stylesheets_.At(i);
    }
    delete piText_;
    delete doctypeText_;
    magic_ = NodeMagic::kDestroyed;
    delete table_;  // every node of the tree, the root too
}

void TreeInfo::SetDeclaration(TreeNode* declaration) {
    if (declaration != declaration_) {
        delete declaration_;
        declaration_ = declaration;
    }
}

namespace {
bool StoreCopy(StringBuffer*& field, const char* bytes, uint32_t count) {
    // An empty text leaves the field as it was, including any earlier text.
    if (count == 0) {
        return true;
    }
    auto* copy = new (std::nothrow) StringBuffer(bytes, count);
    // A size short of count means the buffer's block could not be made; the old text then stays.
    if (!copy || copy->GetSize() != count) {
        delete copy;
        return false;
    }
    delete field;
    field = copy;
    return true;
}
}  // namespace

bool TreeInfo::SetPiText(const char* bytes, uint32_t count) {
    return StoreCopy(piText_, bytes, count);
}
bool TreeInfo::SetDoctypeText(const char* bytes, uint32_t count) {
    return StoreCopy(doctypeText_, bytes, count);
}
