#pragma once
// TreeInfo: what belongs to a parsed document as a whole. The root node owns it; it owns the
// document's NodeTable, through which every node of the tree finds it. It holds the XML declaration
// (a detached node whose attributes are the declaration's pseudo-attributes as written), the
// <?xml-stylesheet?> nodes, the texts of the DOCTYPE and of the other processing instructions, and
// the number of ClsXml handles standing on nodes of the tree: when that number drops to 0 the tree
// is destroyed.

#include <cstdint>

#include "core/QuorvelObject.h"
#include "core/StringBuffer.h"
#include "xml/NodeChildren.h"
#include "xml/NodeTable.h"
#include "xml/TreeNode.h"

class TreeInfo : public QuorvelObject {
public:
    TreeInfo(TreeNode* root, NodeTable* table);  // takes ownership of the table
    ~TreeInfo() override;
    TreeInfo(const TreeInfo&) = delete;
    TreeInfo& operator=(const TreeInfo&) = delete;

    static bool IsLive(const TreeInfo* info) { return info && info->magic_ == NodeMagic::kLive; }

    TreeNode* Root() const { return root_; }
    TreeNode* Declaration() const { return declaration_; }
    void SetDeclaration(TreeNode* declaration);  // takes ownership; an earlier one is destroyed
    uint32_t StylesheetCount() const { return stylesheets_.Count(); }
    TreeNode* Stylesheet(uint32_t index) const { return stylesheets_.At(index); }
    // Takes ownership of a detached node; false on exhaustion (the caller keeps it).
    bool AddStylesheet(TreeNode* stylesheet) { return stylesheets_.Append(stylesheet, 0); }
    const StringBuffer* PiText() const { return piText_; }
    const StringBuffer* DoctypeText() const { return doctypeText_; }
    // Each stores a copy of the bytes; no bytes leave the field as it is. False on exhaustion.
    bool SetPiText(const char* bytes, uint32_t count);
    bool SetDoctypeText(const char* bytes, uint32_t count);

    int32_t Serial() const { return serial_; }
    int32_t HandleCount() const { return handleCount_; }

private:
    uint8_t magic_;
    TreeNode* root_;
    TreeNode* declaration_;
    NodeChildren stylesheets_;  // owns its nodes
    StringBuffer* piText_;
    StringBuffer* doctypeText_;
    int32_t serial_;
    int32_t handleCount_;
    NodeTable* table_;  // the nodes of the tree

    friend class TreeNode;
};
