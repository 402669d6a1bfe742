/*
 * Test helpers. Parse runs ParseXmlTree on a string and wraps the resulting root, which may be
 * null, in a Tree. Describe renders a node in one line and recurses into its children: a node
 * tagged a with attribute x=1 and one child b with content hi gives a{x=1}(b'hi'), a CDATA node
 * gets a trailing "*", and a null node gives "-". Text and LogText copy by size, so embedded NUL
 * bytes survive.
 */
#include "XmlTestSupport.h"

#include "xml/XmlParser.h"

namespace xmltest {

Tree Parse(const std::string& text, bool trimWhitespace, LogBase* log) {
    TreeNode* root = nullptr;
    ParseXmlTree(text.c_str(), log, nullptr, &root, trimWhitespace);
    return Tree(root);
}

std::string Describe(const TreeNode* node) {
    if (!node) {
        return "-";
    }
    std::string out = node->TagText();
    if (const AttributeSet* attributes = node->Attributes(); attributes && attributes->Count()) {
        out += "{";
        bool first = true;
        attributes->ForEach([&](const AttributeView& pair) {
            // Names and values are copied by their lengths because the views point into shared
            // text with no terminators.
            out += (first ? "" : ",") + std::string(pair.name, pair.nameLength) + "=" +
                   std::string(pair.value, pair.valueLength);
            first = false;
        });
        out += "}";
    }
    if (node->Content()) {
        out += "'" + Text(*node->Content()) + "'";
    }
    if (node->IsCdata()) {
        out += "*";
    }
    if (node->ChildCount()) {
        out += "(";
        for (uint32_t i = 0; i < node->ChildCount(); ++i) {
            out += (i ? "," : "") + Describe(node->ChildAt(i));
        }
        out += ")";
    }
    return out;
}

std::string Text(const StringBuffer& text) {
    return std::string(text.GetString(), text.GetSize());
}

std::string LogText(Logger& log) {
    StringBuffer out;
    log.GetAsText(out);
    return Text(out);
}

}  // namespace xmltest
