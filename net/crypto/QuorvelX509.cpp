/*
 * Loads a certificate's DER, renders it as XML and parses that into a tree, keeping the tree's
 * root and a current node. Every answer is then a path query on that tree. Each public method
 * takes lock_ before touching any member. The query-based getters reset current_ to root_ first,
 * because a query ending in "$" moves the current node and would shift the next path. LoadDer sets
 * der_, xml_ and root_ together, and DropTree clears all of them on failure, so a non-null root_
 * implies both copies are held.
 */
#include "net/crypto/QuorvelX509.h"

#include <string>

#include "core/LogBase.h"
#include "encoding/Base64.h"
#include "encoding/EncodingConvert.h"
#include "net/crypto/DerToXml.h"
#include "net/crypto/XmlPathQuery.h"
#include "xml/AttributeSet.h"
#include "xml/TreeNode.h"
#include "xml/XmlParser.h"

namespace {

// Encoding identifiers passed to EncodingConvert as the source and target of the BMPString
// conversion.
constexpr int kUtf16BigEndian = 1201;
constexpr int kUtf8 = 65001;

// The string types a name value is looked for in, in order.
constexpr const char* kNameValueElements[] = {"printable", "utf8", "ia5", "t61"};

// Whether a <universal> element stands for a BMPString (tag 30).
bool IsBmpElement(const TreeNode* node) {
    // The tag attribute is read as text and compared with "30". A node with no attribute set or no
    // tag attribute counts as not a BMP element.
    StringBuffer tag;
    return node->Attributes() && node->Attributes()->GetValue("tag", tag) && tag.Equals("30");
}

}  // namespace

QuorvelX509::QuorvelX509() : root_(nullptr), current_(nullptr) {}

QuorvelX509::~QuorvelX509() {
    CritSecExitor hold(lock_);
    DropTree();
}

// Both pointers are cleared after deleting the tree, so current_, which points into it, cannot
// outlive it. Callers hold lock_.
void QuorvelX509::DropTree() {
    delete root_;
    root_ = nullptr;
    current_ = nullptr;
    xml_.Clear();
    der_.Clear();
}

bool QuorvelX509::LoadDer(const unsigned char* der, uint32_t length, LogBase& log) {
    CritSecExitor hold(lock_);
    DropTree();
    StringBuffer xml;
    if (!DerToXml(der, length, xml, log)) {
        return false;
    }
    TreeNode* root = nullptr;
    // The parse result is judged only by root: a null root means the XML did not yield a tree.
    ParseXmlTree(xml.GetString(), &log, nullptr, &root, false);
    // der_ and xml_ are filled only once a tree exists. If either copy fails, DropTree empties
    // whatever was already appended, so nothing of this load is kept.
    if (!root || !der_.Append(der, length) || !xml_.SetString(xml)) {
        delete root;
        DropTree();
        log.AddError("Failed to load the certificate's XML.");
        return false;
    }
    root_ = root;
    current_ = root;
    return true;
}

bool QuorvelX509::IsLoaded() {
    CritSecExitor hold(lock_);
    return root_ != nullptr;
}

bool QuorvelX509::GetDer(DataBuffer& out) {
    CritSecExitor hold(lock_);
    if (!root_) {
        return false;
    }
    // The copy's size is checked before the swap, so a failed copy returns false and leaves out
    // untouched. For example, a 1200-byte der_ copied to 0 bytes gives false.
    DataBuffer copy(der_);
    if (copy.GetSize() != der_.GetSize()) {
        return false;
    }
    out.Swap(copy);
    return true;
}

bool QuorvelX509::GetXml(StringBuffer& out) {
    CritSecExitor hold(lock_);
    return root_ && out.SetString(xml_);
}

bool QuorvelX509::QueryPath(const char* path, StringBuffer& out) {
    CritSecExitor hold(lock_);
    return root_ && XmlPathQuery::Evaluate(current_, path, out);
}

void QuorvelX509::ResetCurrentNode() {
    CritSecExitor hold(lock_);
    current_ = root_;
}

bool QuorvelX509::GetSerialHex(StringBuffer& out, LogBase& log) {
    CritSecExitor hold(lock_);
    // The walk starts from the root so that an earlier "$" query cannot change what
    // "sequence|int|*" finds.
    current_ = root_;
    StringBuffer hex;
    if (!QueryPath("sequence|int|*", hex)) {
        log.AddError("Cannot get certificate serial number");
        return false;
    }
    // An odd count of hex digits gets a leading zero so the digits form whole bytes; "3A1" becomes
    // "03A1".
    if (hex.GetSize() % 2 != 0) {
        StringBuffer even("0");
        if (!even.Append(hex)) {
            return false;
        }
        hex.SetString(even);
    }
    return out.SetString(hex);
}

bool QuorvelX509::GetSubjectPart(const char* oid, StringBuffer& out, LogBase& log) {
    return GetNamePart(NameRole::Subject, oid, out, log);
}

bool QuorvelX509::GetIssuerPart(const char* oid, StringBuffer& out, LogBase& log) {
    return GetNamePart(NameRole::Issuer, oid, out, log);
}

bool QuorvelX509::GetSubjectCN(StringBuffer& out, LogBase& log) {
    return GetSubjectPart(X509Oid::kCommonName, out, log);
}

bool QuorvelX509::GetIssuerCN(StringBuffer& out, LogBase& log) {
    return GetIssuerPart(X509Oid::kCommonName, out, log);
}

bool QuorvelX509::GetNamePart(NameRole role, const char* oid, StringBuffer& out, LogBase& log) {
    CritSecExitor hold(lock_);
    current_ = root_;
    const bool issuer = role == NameRole::Issuer;
    StringBuffer unused;
    // This query ends with "$", so it makes the issuer or subject sequence the current node. The
    // OID paths below then search only inside that name, and a missing or empty oid fails before
    // any query runs.
    if (!oid || !*oid ||
        !QueryPath(issuer ? "sequence|sequence[1]|$" : "sequence|sequence[3]|$", unused)) {
        log.AddError(issuer ? "Cannot get certificate issuer value (1)"
                            : "Cannot get certificate subject value (1)");
        return false;
    }
    bool found = false;
    StringBuffer value;
    for (const char* element : kNameValueElements) {
        const std::string path = std::string("/C/oid,") + oid + "|..|" + element + "|*";
        if (QueryPath(path.c_str(), value)) {
            found = true;
            break;
        }
    }
    // Only the subject falls back to a BMPString; an issuer name stored that way is reported as
    // not found.
    if (!found && !issuer) {
        found = ReadBmpValue(oid, value, log);
    }
    // The current node goes back to the root so that later QueryPath calls from outside start
    // there.
    current_ = root_;
    if (!found) {
        log.AddError(issuer ? "Cannot get certificate issuer value (2)"
                            : "Cannot get certificate subject value (2)");
        return false;
    }
    return out.SetString(value);
}

// The value as a BMPString (UTF-16 big-endian), stored as Base64 in a <universal> element.
bool QuorvelX509::ReadBmpValue(const char* oid, StringBuffer& out, LogBase& log) {
    // The query starts from current_, which GetNamePart left on the subject sequence.
    const std::string path = std::string("/C/oid,") + oid + "|..|universal";
    StringBuffer unused;
    TreeNode* node = nullptr;
    if (!XmlPathQuery::Evaluate(current_, path.c_str(), unused, &node) || !IsBmpElement(node)) {
        return false;
    }
    DataBuffer utf16;
    const StringBuffer* base64 = node->Content();
    // A node with no content skips decoding and goes on with zero bytes to convert.
    if (base64 && !DecodeBase64(base64->GetString(), base64->GetSize(), utf16)) {
        return false;
    }
    DataBuffer utf8;
    EncodingConvert converter;
    converter.Convert(kUtf16BigEndian, kUtf8, utf16.GetData(), utf16.GetSize(), utf8);
    StringBuffer text;
    if (!text.Append(utf8)) {
        return false;
    }
    log.AddData("bmpStr", text.GetString());
    // The value is appended, not set. GetNamePart passes an empty local buffer and then copies it
    // into the caller's out.
    return out.Append(text);
}

bool QuorvelX509::GetPublicKeyDer(DataBuffer& out, LogBase& log) {
    CritSecExitor hold(lock_);
    current_ = root_;
    StringBuffer hex;
    DataBuffer key;
    // The BIT STRING's content comes back as hex text. An empty result counts as missing, and out
    // changes only when decoding succeeds.
    if (!QueryPath("sequence|sequence[4]|bits|*", hex) || hex.IsEmpty() ||
        !hex.HexDecodeInto(key)) {
        log.AddError("Cannot get certificate public key");
        return false;
    }
    out.Swap(key);
    return true;
}
