/*
 * Keeps a cookie jar as an XML tree owned by CookieJarDocument. Load or StartEmpty creates the
 * root. Store merges one Cookie into the `cookie` element keyed by its domain and path,
 * ReadCookies turns each live child of those elements back into a Cookie, and Serialize writes a
 * filtered copy of the tree as UTF-8 text. Each cookie's sending attributes are written twice:
 * merged onto the element and replaced on the child. Reading prefers a child's own set whenever it
 * has a "v". Store and Serialize return false until Load or StartEmpty has made a root.
 */
#include "http/CookieJarDocument.h"

#include <cstring>
#include <new>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "core/StringBuffer.h"
#include "http/message/Cookie.h"
#include "http/message/CookieJar.h"
#include "xml/AttributeSet.h"
#include "xml/ParseEngine.h"
#include "xml/TreeInfo.h"
#include "xml/TreeNode.h"
#include "xml/XmlDeclaration.h"
#include "xml/XmlEncodingDetection.h"
#include "xml/XmlParser.h"
#include "xml/XmlSerializer.h"

namespace {

constexpr const char* kRootTag = "cookies";
constexpr const char* kEntryTag = "cookie";

// The tree calls take explicit lengths, and strlen supplies them for these constant names.
uint32_t Length(const char* text) {
    return static_cast<uint32_t>(std::strlen(text));
}

bool IsTag(const TreeNode& node, const char* tag) {
    return node.HasTag(tag, Length(tag));
}

// The value of an attribute; false (value empty) when the node has none.
bool Attribute(const TreeNode& node, const char* name, StringBuffer& value) {
    // Cleared first, so a missing attribute leaves value empty rather than holding the previous
    // lookup. ReadSendingAttributes relies on this, since it reuses one buffer for every
    // attribute.
    value.Clear();
    return node.Attributes() && node.Attributes()->GetValue(name, value);
}

// Removes every attribute of that name before adding, so the node ends up with one value for it
// rather than duplicates.
bool SetAttribute(TreeNode& node, const char* name, const char* value) {
    if (node.Attributes()) {
        node.Attributes()->RemoveAll(name, Length(name));
    }
    return node.AddAttribute(name, value);
}

void RemoveAttribute(TreeNode& node, const char* name) {
    if (node.Attributes()) {
        node.Attributes()->RemoveAll(name, Length(name));
    }
}

bool SetNumberAttribute(TreeNode& node, const char* name, int64_t value) {
    StringBuffer text;
    // The attribute is added only when the number could be formatted; -1 is written as "-1".
    return text.AppendInt64(value) && SetAttribute(node, name, text.GetString());
}

// A whole number (an optional "-" and digits); false for anything else.
bool ReadNumber(const StringBuffer& text, int64_t& number) {
    int seconds = 0;
    // 11 bytes is enough for "-2147483648", so the length check turns away longer text before it
    // is parsed into an int.
    if (text.GetSize() > 11 || !ParseMaxAge(text.GetString(), seconds)) {
        return false;
    }
    number = seconds;
    return true;
}

// Bytes from 0x80 on pass one at a time, so UTF-8 sequences in a name are accepted without being
// decoded.
bool IsNameByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_' || c == ':' || c == '!' || c >= 0x80;
}

// Domain ".example.com" and path "/" give the key ".example.com,/".
StringBuffer EntryKey(const Cookie& cookie) {
    StringBuffer key(cookie.Domain());
    key.AppendChar(',');
    key.Append(cookie.Path());
    return key;
}

// Reads the attributes that say how a cookie is sent (version, expiry, flags) from an element:
// a `cookie` element, or one of its children that carries its own.
void ReadSendingAttributes(const TreeNode& node, Cookie& cookie) {
    StringBuffer value;
    int64_t number = 0;
    if (Attribute(node, "expire", value)) {
        cookie.SetExpire(value.GetString());
    }
    if (Attribute(node, "v", value) && ReadNumber(value, number)) {
        cookie.SetVersion(static_cast<int>(number));
    }
    // Anything other than "yes", or no attribute, counts as not secure.
    cookie.SetSecure(Attribute(node, "secure", value) && value.Equals("yes"));
    // discard is read only for version 1, so "v" must be read before it; a version-0 node's
    // discard is ignored.
    if (cookie.Version() == 1) {
        cookie.SetDiscard(Attribute(node, "discard", value) && value.Equals("yes"));
    }
    // A maxAge of 0 is skipped, as neither writer ever stores one. received is read only together
    // with a nonzero maxAge, which is how WriteSendingAttributes writes it.
    if (Attribute(node, "maxAge", value) && ReadNumber(value, number) && number != 0) {
        cookie.SetMaxAge(static_cast<int>(number));
        if (Attribute(node, "received", value) && ReadNumber(value, number)) {
            cookie.SetReceivedAt(number);
        }
    }
}

// The cookie of one child of a `cookie` element (whose key has a domain before its ","): the
// element's domain and path, the child's own attributes when it has them (a "v"), else the
// element's. Null when memory is exhausted.
Cookie* CookieOfPair(const TreeNode& entry, const StringBuffer& key, const TreeNode& pair) {
    auto* cookie = new (std::nothrow) Cookie();
    if (!cookie) {
        return nullptr;
    }
    // Callers pass only keys with a comma at index 1 or later. For ".example.com,/" the comma is
    // at 12, the path "/" starts at 13 and the domain is the first 12 bytes.
    const int64_t comma = key.IndexOf(",");
    cookie->SetPath(key.GetString() + comma + 1);
    cookie->SetDomain(StringBuffer(key.GetString(), static_cast<uint32_t>(comma)).GetString());
    // Only the presence of "v" matters: a child that has one uses its own attributes entirely,
    // even where the element says secure.
    const bool ownAttributes = pair.Attributes() && pair.Attributes()->Has("v", 1);
    ReadSendingAttributes(ownAttributes ? pair : entry, *cookie);
    // A half-built cookie is deleted here, so a null result never leaves the caller anything to
    // free.
    if (!cookie->AddPair(pair.TagText(), pair.ContentText())) {
        delete cookie;
        return nullptr;
    }
    return cookie;
}

// Writes the cookie's attributes on a node, replacing those it had.
bool WriteSendingAttributes(TreeNode& node, const Cookie& cookie, int64_t now) {
    // Each attribute is removed first, so a flag or expiry the cookie no longer has does not
    // linger on the child, unlike on the element.
    for (const char* name : {"v", "expire", "maxAge", "received", "secure", "discard"}) {
        RemoveAttribute(node, name);
    }
    // The setter comes before `&& set`, so every attribute is still written after one fails, and
    // set ends false if any did.
    bool set = SetNumberAttribute(node, "v", cookie.Version());
    if (!cookie.Expire().IsEmpty()) {
        set = SetAttribute(node, "expire", cookie.Expire().GetString()) && set;
    }
    if (cookie.HasMaxAge() && cookie.MaxAge() != 0) {
        set = SetNumberAttribute(node, "maxAge", cookie.MaxAge()) && set;
        // received records `now`, the moment from which this Max-Age counts.
        set = SetNumberAttribute(node, "received", now) && set;
    }
    if (cookie.Secure()) {
        set = SetAttribute(node, "secure", "yes") && set;
    }
    if (cookie.Discard()) {
        set = SetAttribute(node, "discard", "yes") && set;
    }
    return set;
}

bool CopyAttributes(const TreeNode& from, TreeNode& to) {
    bool copied = true;
    if (from.Attributes()) {
        from.Attributes()->ForEach([&](const AttributeView& pair) {
            copied =
                to.AddAttribute(pair.name, pair.nameLength, pair.value, pair.valueLength) && copied;
        });
    }
    return copied;
}

// Copies what a jar keeps into an empty jar: the `cookie` elements with their attributes and,
// in each, the pairs whose names a tag holds as they are, as plain text with their attributes.
// Whatever else a jar changed by hand holds (comments, other elements, markup inside a value)
// carries no cookie, and written back as it stands it might not read again as the same jar.
bool CopyCookies(const TreeNode& from, TreeNode& to) {
    // Only `cookie` children of the root are copied; anything else at that level is dropped.
    for (uint32_t i = 0; i < from.ChildCount(); ++i) {
        const TreeNode* entry = from.ChildAt(i);
        if (!TreeNode::IsLive(entry) || !IsTag(*entry, kEntryTag)) {
            continue;
        }
        TreeNode* entryCopy = to.AppendNewChild(kEntryTag, Length(kEntryTag));
        if (!entryCopy || !CopyAttributes(*entry, *entryCopy)) {
            return false;
        }
        for (uint32_t j = 0; j < entry->ChildCount(); ++j) {
            const TreeNode* pair = entry->ChildAt(j);
            // Names are checked again here, because a jar edited by hand may hold tags that Store
            // would have refused.
            if (!TreeNode::IsLive(pair) ||
                !IsStorableCookieName(StringBuffer(pair->TagText(), pair->TagLength()))) {
                continue;
            }
            TreeNode* pairCopy = entryCopy->AppendNewChild(pair->TagText(), pair->TagLength());
            // The content is copied by its text and size; a child with no content gets empty
            // content.
            if (!pairCopy || !CopyAttributes(*pair, *pairCopy) ||
                !pairCopy->CreateContent(pair->ContentText(),
                                         pair->Content() ? pair->Content()->GetSize() : 0)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool IsStorableCookieName(const StringBuffer& name) {
    // An empty name or one beginning with "!" fails at once. "sid" passes, while "a b" fails at
    // the space.
    if (name.IsEmpty() || name.CharAt(0) == '!') {
        return false;
    }
    for (uint32_t i = 0; i < name.GetSize(); ++i) {
        if (!IsNameByte(static_cast<unsigned char>(name.CharAt(i)))) {
            return false;
        }
    }
    return true;
}

CookieJarDocument::CookieJarDocument() = default;

CookieJarDocument::~CookieJarDocument() {
    // root_ is owned, and deleting null before StartEmpty or Load does nothing.
    delete root_;
}

bool CookieJarDocument::StartEmpty() {
    // The previous tree is freed; if the allocation fails, root_ stays null and Store and
    // Serialize return false.
    delete root_;
    root_ = TreeNode::CreateRoot(kRootTag);
    return root_ != nullptr;
}

bool CookieJarDocument::Load(DataBuffer& bytes, LogBase& log) {
    delete root_;
    // Reset to null before conversion, so a failed load never leaves the old tree in place.
    root_ = nullptr;
    if (!ConvertToUtf8ForParse(bytes, log)) {
        return false;
    }
    ParseEngine engine(bytes);
    // Success is judged only by whether the parser produced a root in root_.
    ParseXmlTree(engine, &log, nullptr, &root_, false);
    return root_ != nullptr;
}

bool CookieJarDocument::IsJar() const {
    return root_ && IsTag(*root_, kRootTag);
}

bool CookieJarDocument::HasEntries() const {
    // Counts every child, without checking IsLive or the tag.
    return root_ && root_->ChildCount() > 0;
}

TreeNode* CookieJarDocument::FindEntry(const StringBuffer& key) const {
    StringBuffer value;
    // A linear scan in which the first matching element wins, so a duplicated key hides any later
    // element with it.
    for (uint32_t i = 0; root_ && i < root_->ChildCount(); ++i) {
        TreeNode* entry = root_->ChildAt(i);
        if (TreeNode::IsLive(entry) && IsTag(*entry, kEntryTag) &&
            Attribute(*entry, "key", value) && value.Equals(key)) {
            return entry;
        }
    }
    return nullptr;
}

TreeNode* CookieJarDocument::FindOrAddEntry(const StringBuffer& key) {
    if (TreeNode* entry = FindEntry(key)) {
        return entry;
    }
    // Needs root_ to be non-null; Store checks this before calling.
    TreeNode* entry = root_->AppendNewChild(kEntryTag, Length(kEntryTag));
    if (entry && !entry->AddAttribute("key", key.GetString())) {
        // An element without its key could never be found again, so it is removed rather than left
        // without one.
        root_->RemoveChild(entry);
        return nullptr;
    }
    return entry;
}

// The element's own attributes: set as the cookie has them, never taken away.
bool CookieJarDocument::SetAttributes(TreeNode& entry, const Cookie& cookie) {
    // Unlike WriteSendingAttributes, nothing is removed and no received is written, so once any
    // cookie sets secure the element keeps it.
    bool set = SetNumberAttribute(entry, "v", cookie.Version());
    if (!cookie.Expire().IsEmpty()) {
        set = SetAttribute(entry, "expire", cookie.Expire().GetString()) && set;
    }
    if (cookie.HasMaxAge() && cookie.MaxAge() != 0) {
        set = SetNumberAttribute(entry, "maxAge", cookie.MaxAge()) && set;
    }
    if (cookie.Secure()) {
        set = SetAttribute(entry, "secure", "yes") && set;
    }
    if (cookie.Discard()) {
        set = SetAttribute(entry, "discard", "yes") && set;
    }
    return set;
}

void CookieJarDocument::RemoveNames(const Cookie& cookie, const StringBuffer& key) {
    TreeNode* entry = FindEntry(key);
    if (!entry) {
        return;
    }
    for (uint32_t pair = 0; pair < cookie.PairCount(); ++pair) {
        const StringBuffer& name = cookie.Name(pair);
        // Loops because a hand-edited element may hold the same name more than once; a failed
        // removal breaks out instead of finding the same child again.
        while (TreeNode* child = entry->ChildByTag(name.GetString(), name.GetSize(), 0)) {
            if (!entry->RemoveChild(child)) {
                break;
            }
        }
    }
    // An element left without children is removed, as the header's rule asks.
    if (entry->ChildCount() == 0) {
        root_->RemoveChild(entry);
    }
}

bool CookieJarDocument::Store(const Cookie& cookie, int64_t now, LogBase& log) {
    if (!root_) {
        return false;
    }
    const StringBuffer key = EntryKey(cookie);
    Cookie alive;  // the cookie as it stands from now on: its Max-Age counted from `now`
    // Without a Max-Age the copy has none, so only the expiry text decides whether the cookie is
    // dead.
    if (cookie.HasMaxAge()) {
        alive.SetMaxAge(cookie.MaxAge());
        alive.SetReceivedAt(now);
    }
    alive.SetExpire(cookie.Expire().GetString());
    if (alive.IsExpiredAt(now)) {
        // A dead cookie never creates an element and counts as stored.
        RemoveNames(cookie, key);
        return true;
    }

    TreeNode* entry = FindOrAddEntry(key);
    // The element's attributes are set before any pair, even if every pair is later refused.
    if (!entry || !SetAttributes(*entry, cookie)) {
        return false;
    }
    bool stored = true;
    for (uint32_t pair = 0; pair < cookie.PairCount(); ++pair) {
        const StringBuffer& name = cookie.Name(pair);
        const StringBuffer& value = cookie.Value(pair);
        // An unstorable name is logged and skipped, and the other pairs are still stored, but the
        // result becomes false.
        if (!IsStorableCookieName(name)) {
            log.AddError(
                "This cookie name cannot be kept in a cookie jar; the cookie is not saved.");
            log.AddData("CookieName", name.GetString());
            stored = false;
            continue;
        }
        // An existing child of that name is reused, so setting a cookie again replaces its value
        // rather than adding a second tag.
        TreeNode* child = entry->ChildByTag(name.GetString(), name.GetSize(), 0);
        if (!child) {
            child = entry->AppendNewChild(name.GetString(), name.GetSize());
        }
        if (!child || !child->CreateContent(value.GetString(), value.GetSize()) ||
            !WriteSendingAttributes(*child, cookie, now)) {
            stored = false;
        }
    }
    if (entry->ChildCount() == 0 && cookie.PairCount() > 0) {
        root_->RemoveChild(entry);  // none of its names could be kept
    }
    return stored;
}

bool CookieJarDocument::ReadCookies(CookieJar& jar) const {
    StringBuffer key;
    for (uint32_t i = 0; root_ && i < root_->ChildCount(); ++i) {
        const TreeNode* entry = root_->ChildAt(i);
        if (!TreeNode::IsLive(entry) || !IsTag(*entry, kEntryTag) ||
            !Attribute(*entry, "key", key) || key.IndexOf(",") <= 0) {
            continue;
        }
        // A domain is cut at its first ":"; one left empty would match every host.
        StringBuffer domain(key.GetString(), static_cast<uint32_t>(key.IndexOf(",")));
        // Key "example.com:8080,/" gives domain "example.com"; key ":80,/" leaves it empty, so
        // that element is skipped.
        domain.ChopAtFirstChar(':');
        if (domain.IsEmpty()) {
            continue;
        }
        for (uint32_t j = 0; j < entry->ChildCount(); ++j) {
            const TreeNode* pair = entry->ChildAt(j);
            // The chopped domain only decides whether the element is read; CookieOfPair splits the
            // whole key again for each child with a non-empty tag.
            if (TreeNode::IsLive(pair) && pair->TagLength() > 0 &&
                !jar.Append(CookieOfPair(*entry, key, *pair))) {
                return false;
            }
        }
    }
    return true;
}

bool CookieJarDocument::Serialize(StringBuffer& text) {
    text.Clear();
    if (!root_) {
        return false;
    }
    // The filtered copy goes into a fresh tree, so writing never changes root_, and that tree is
    // deleted on every path.
    TreeNode* jar = TreeNode::CreateRoot(kRootTag);
    const bool written = jar && CopyCookies(*root_, *jar) &&
                         SetDeclEncoding(*jar->Info(), "utf-8") &&
                         SerializeNode(*jar, text, 0, 0, false);
    delete jar;
    return written;
}
