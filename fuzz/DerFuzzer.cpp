// The DER reader and its XML rendering on arbitrary bytes, verbose logging included. Checks that
// the rendering exists exactly when something decoded, and that it is XML the library's parser
// reads back into one tree with a tag of the rendering's vocabulary at its root.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/ExtPtrArray.h"
#include "core/LogBase.h"
#include "core/StringBuffer.h"
#include "fuzz/FuzzSupport.h"
#include "net/crypto/Asn1.h"
#include "net/crypto/DerToXml.h"
#include "xml/TreeNode.h"
#include "xml/XmlParser.h"

namespace {

bool IsRenderingTag(const char* tag) {
    for (const char* name :
         {"sequence", "set", "bool", "int", "bits", "octets", "null", "oid", "utf8", "printable",
          "t61", "ia5", "utctime", "universal", "application", "contextSpecific", "private"}) {
        if (std::strcmp(tag, name) == 0) {
            return true;
        }
    }
    return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 100000) {
        return 0;
    }
    LogNull log;
    ExtPtrArray items;
    items.SetOwnsItems(true);
    Asn1::DecodeDer(data, static_cast<uint32_t>(size), log, size % 2 == 1, items);

    StringBuffer xml;
    ExtPtrArray external;
    external.SetOwnsItems(true);
    const bool rendered =
        DerToXml(data, static_cast<uint32_t>(size), xml, log, size % 3 == 0 ? &external : nullptr);
    Require(rendered == (items.Count() > 0));
    if (!rendered) {
        return 0;
    }
    Require(std::strlen(xml.GetString()) == xml.GetSize());
    TreeNode* root = nullptr;
    Require(ParseXmlTree(xml.GetString(), &log, nullptr, &root, false));
    Require(root != nullptr && IsRenderingTag(root->TagText()));
    delete root;
    return 0;
}
