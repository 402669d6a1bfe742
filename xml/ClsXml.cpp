/*
 * ClsXml handles stand on nodes of a tree. TakeHandle and ReleaseHandle are called on the node
 * each time a handle starts or stops standing on it. Text is parsed directly. A file is first
 * read, turned into UTF-8, parsed, and has any UTF-16 declaration rewritten before the handle
 * moves to the new root. Every failed load leaves the old node in place. Saving reads or sets the
 * declared encoding, serializes the node, converts the UTF-8 output if needed, and writes the file
 * only when there are bytes to write.
 */
#include "xml/ClsXml.h"

#include <cstring>
#include <new>
#include <string>

#include "core/DataBuffer.h"
#include "encoding/EncodingConvert.h"
#include "platform/FileSystem.h"

#include "xml/TreeInfo.h"
#include "xml/TreeNode.h"
#include "xml/XmlDeclaration.h"
#include "xml/XmlEncodingDetection.h"
#include "xml/XmlParser.h"
#include "xml/XmlSerializer.h"

namespace {

// The trimmed text must be shorter than this to count as a file name.
constexpr uint32_t kFileNameLimit = 100;
// The serializer's output is UTF-8, and this is the source code page given to EncodingConvert.
constexpr int kUtf8 = 65001;

StringBuffer TrimmedTag(const char* tag) {
    StringBuffer trimmed(tag);
    trimmed.Trim();
    return trimmed;
}

// A text without markup that reads as the name of an XML file.
bool LooksLikeFileName(const char* text) {
    // Any "<" means markup, so the text is parsed as a document.
    if (!text || std::strchr(text, '<')) {
        return false;
    }
    StringBuffer name(text);
    name.Trim();
    // " /tmp/feed.XML " trims to 13 bytes and lowercases to end in ".xml", so it counts as a file
    // name.
    if (name.GetSize() >= kFileNameLimit) {
        return false;
    }
    name.ToLowerCase();
    return name.EndsWith(".xml");
}

// A document in memory declared in one of the UTF-16 names is UTF-8 once loaded.
bool DeclaresUtf16(const TreeInfo& tree) {
    StringBuffer encoding;
    return DeclaredEncoding(tree, encoding) &&
           (encoding.EqualsNoCase("utf-16") || encoding.EqualsNoCase("ucs-2") ||
            encoding.EqualsNoCase("unicode"));
}

bool WriteWholeFile(const char* path, const void* bytes, uint32_t count) {
    platform::BinaryFile file;
    // Opening in WriteTruncate mode empties an existing file, so callers must have their bytes
    // ready before calling.
    return file.Open(path, platform::BinaryFile::Mode::WriteTruncate) && file.Write(bytes, count);
}

}  // namespace

// If the new root cannot take a handle, it is deleted and the handle stands on nothing.
ClsXml::ClsXml() : currentNode_(TreeNode::CreateRoot("unnamed")) {
    if (currentNode_ && !currentNode_->TakeHandle()) {
        delete currentNode_;
        currentNode_ = nullptr;
    }
}

ClsXml::ClsXml(StandingOnNothing) : currentNode_(nullptr) {}

ClsXml::~ClsXml() {
    CritSecExitor hold(*this);
    ReleaseNode();
}

TreeNode* ClsXml::CurrentNode() const {
    // A stored pointer that TreeNode::IsLive rejects is reported as null.
    return TreeNode::IsLive(currentNode_) ? currentNode_ : nullptr;
}

void ClsXml::ReleaseNode() {
    if (TreeNode::IsLive(currentNode_)) {
        currentNode_->ReleaseHandle();
    }
    currentNode_ = nullptr;
}

bool ClsXml::StandOnNewRoot(TreeNode* root) {
    // The handle on the new root is taken before the old one is released. On failure the new root
    // is deleted and the old node stays untouched.
    if (!root->TakeHandle()) {
        delete root;
        return false;
    }
    ReleaseNode();
    currentNode_ = root;
    return true;
}

bool ClsXml::LoadXml(const char* text, bool trimWhitespace) {
    if (LooksLikeFileName(text)) {
        return LoadXmlFile(text, trimWhitespace);
    }
    return LoadXmlText(text, trimWhitespace);
}

bool ClsXml::LoadXmlText(const char* text, bool trimWhitespace) {
    CritSecExitor hold(*this);
    log_.ResetLog();
    LogContext context(log_, "LoadXml");
    TreeNode* root = nullptr;
    // A null text parses as empty, which gives no root, so the call fails and keeps the old tree.
    ParseXmlTree(text ? text : "", &log_, nullptr, &root, trimWhitespace);
    if (!root) {
        return false;
    }
    return StandOnNewRoot(root);
}

int32_t ClsXml::CountChildrenByTag(const char* tag) {
    CritSecExitor hold(*this);
    const TreeNode* node = CurrentNode();
    if (!node) {
        return 0;
    }
    const StringBuffer trimmed = TrimmedTag(tag);
    return node->CountChildrenByTag(trimmed.GetString(), trimmed.GetSize());
}

ClsXml* ClsXml::ChildByTag(const char* tag, int32_t index) {
    const TreeNode* node = CurrentNode();
    if (!node) {
        return nullptr;
    }
    const StringBuffer trimmed = TrimmedTag(tag);
    TreeNode* child = node->ChildByTag(trimmed.GetString(), trimmed.GetSize(), index);
    if (!child) {
        return nullptr;
    }
    // The nothrow new turns exhausted memory into a null result. The new handle stands on nothing
    // until the child's handle is taken.
    auto* handle = new (std::nothrow) ClsXml(StandingOnNothing{});
    if (!handle) {
        return nullptr;
    }
    if (!child->TakeHandle()) {
        delete handle;
        return nullptr;
    }
    handle->currentNode_ = child;
    return handle;
}

bool ClsXml::ChildContentByTag(const char* tag, StringBuffer& out) {
    out.Clear();
    const TreeNode* node = CurrentNode();
    if (!node) {
        return false;
    }
    // Unlike CountChildrenByTag and ChildByTag, this compares the tag untrimmed; a null tag
    // searches for an empty tag.
    const TreeNode* child =
        node->ChildByTag(tag ? tag : "", tag ? static_cast<uint32_t>(std::strlen(tag)) : 0, 0);
    if (!child) {
        return false;
    }
    // A matching child without content still returns true, with `out` left empty.
    if (child->Content()) {
        out.Append(*child->Content());
    }
    return true;
}

void ClsXml::TakeTree(ClsXml& other) {
    if (&other == this) {
        return;  // giving a handle its own node would release it first and lose it
    }
    CritSecExitor hold(*this);
    // This handle's old node is released, and the other handle's reference moves across unchanged,
    // so the other handle stands on nothing.
    ReleaseNode();
    currentNode_ = other.currentNode_;
    other.currentNode_ = nullptr;
}

bool ClsXml::GetXml(StringBuffer& out) {
    out.Clear();
    CritSecExitor hold(*this);
    TreeNode* node = CurrentNode();
    return node && SerializeNode(*node, out, 0, 0, false);
}

bool ClsXml::LoadXmlFile(const char* path, bool trimWhitespace) {
    CritSecExitor hold(*this);
    log_.ResetLog();
    LogContext context(log_, "LoadXmlFile");
    // The name is logged before trimming, so the log shows the path as it was given.
    log_.AddData("filename", path ? path : "");
    StringBuffer trimmedPath(path);
    trimmedPath.Trim();
    DataBuffer bytes;
    TreeNode* root = nullptr;
    // An unreadable file or a failed conversion skips parsing, so root stays null and the old tree
    // is kept.
    if (bytes.LoadFile(trimmedPath.GetString()) && ConvertToUtf8ForParse(bytes, log_)) {
        ParseEngine engine(bytes);
        ParseXmlTree(engine, &log_, nullptr, &root, trimWhitespace);
    }
    if (root) {
        // If the declaration cannot be rewritten, the tree would claim UTF-16 over UTF-8 content,
        // so the root is dropped.
        if (DeclaresUtf16(*root->Info()) && !SetDeclEncoding(*root->Info(), "utf-8")) {
            delete root;
            root = nullptr;
        } else if (!StandOnNewRoot(root)) {
            root = nullptr;
        }
    }
    LogOutcome(root != nullptr);
    return root != nullptr;
}

bool ClsXml::SaveXml(const char* path) {
    CritSecExitor hold(*this);
    log_.ResetLog();
    LogContext context(log_, "SaveXml");
    // A handle that stands on nothing is logged apart from a pointer that TreeNode::IsLive or
    // TreeInfo::IsLive rejects.
    if (!currentNode_) {
        log_.AddError("null tree");
        return false;
    }
    if (!TreeNode::IsLive(currentNode_) || !TreeInfo::IsLive(currentNode_->Info())) {
        log_.AddError("invalid tree");
        return false;
    }
    TreeInfo& tree = *currentNode_->Info();
    StringBuffer encoding;
    if (!DeclaredEncoding(tree, encoding)) {
        // The "utf-8" declaration is written into the tree itself, so the serialized prolog names
        // it and the tree keeps it afterwards.
        if (!SetDeclEncoding(tree, "utf-8") || !encoding.SetString("utf-8")) {
            return false;
        }
    }
    StringBuffer text;
    if (!SerializeNode(*currentNode_, text, 0, 0, false)) {
        return false;
    }
    // The name is compared without regard to case, and UTF-8 output is written as serialized, with
    // no conversion.
    if (encoding.EqualsNoCase("utf-8")) {
        return WriteWholeFile(path, text.GetString(), text.GetSize());
    }
    DataBuffer converted;
    EncodingConvert().ConvertToName(kUtf8, encoding.GetString(), text.GetString(), text.GetSize(),
                                    converted);
    // An empty text legitimately converts to nothing, so only non-empty text with an empty result
    // is refused.
    if (converted.GetSize() == 0 && !text.IsEmpty()) {
        // Writing the empty result would replace the file by nothing and call it a success.
        log_.AddError("Cannot convert to the declared encoding");
        log_.AddData("encoding", encoding.GetString());
        return false;
    }
    return WriteWholeFile(path, converted.GetData(), converted.GetSize());
}
