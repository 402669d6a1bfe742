/*
 * Evaluates the '|'-separated paths of XmlPathQuery over a TreeNode tree. Evaluate splits off one
 * step at a time and hands it to TakeStep, which goes to the parent, runs a breadth-first search
 * (FindBelow) or looks up an indexed child (FindChild). The walk stops at the first step that
 * yields no node, and nodes that fail TreeNode::IsLive are treated as absent.
 */
#include "net/crypto/XmlPathQuery.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "xml/TreeNode.h"

namespace {

bool TagIs(const TreeNode* node, std::string_view tag) {
    return node->TagLength() == tag.size() &&
           std::memcmp(node->TagText(), tag.data(), tag.size()) == 0;
}

bool ContentIs(const TreeNode* node, std::string_view text) {
    const StringBuffer* content = node->Content();
    // A node with no content buffer counts as empty, so it matches only empty text: "/C/tag,"
    // finds an element that has no content.
    const uint32_t size = content ? content->GetSize() : 0;
    return size == text.size() &&
           (size == 0 || std::memcmp(content->GetString(), text.data(), size) == 0);
}

// "/C/tag,text": breadth-first below `from`.
TreeNode* FindBelow(const TreeNode* from, std::string_view tag, std::string_view text) {
    // Only descendants are searched, so `from` itself never matches. A non-live child is never
    // queued, so its whole subtree is skipped too.
    std::vector<const TreeNode*> level{from};
    std::vector<const TreeNode*> next;
    while (!level.empty()) {
        next.clear();
        for (const TreeNode* node : level) {
            for (uint32_t i = 0; i < node->ChildCount(); ++i) {
                TreeNode* child = node->ChildAt(i);
                if (!TreeNode::IsLive(child)) {
                    continue;
                }
                if (TagIs(child, tag) && ContentIs(child, text)) {
                    return child;
                }
                next.push_back(child);
            }
        }
        level.swap(next);
    }
    return nullptr;
}

// "tag" or "tag[n]".
TreeNode* FindChild(const TreeNode* from, std::string_view step) {
    uint64_t index = 0;
    std::string_view tag = step;
    if (!step.empty() && step.back() == ']') {
        const size_t open = step.find('[');
        // At least one digit must sit between the brackets: for "a[]" (size 3) open is 1 and 1 + 2
        // > 2 rejects it, while "a[0]" (size 4) passes because 3 > 3 is false.
        if (open == std::string_view::npos || open + 2 > step.size() - 1) {
            return nullptr;
        }
        for (size_t i = open + 1; i < step.size() - 1; ++i) {
            const char c = step[i];
            // The bound is checked before each multiplication, so the 64-bit accumulator cannot
            // wrap; values above 0x7FFFFFFF are then rejected below.
            if (c < '0' || c > '9' || index > 0xFFFFFFFFu) {
                return nullptr;
            }
            index = index * 10 + static_cast<uint64_t>(c - '0');
        }
        tag = step.substr(0, open);
    }
    if (tag.empty() || index > 0x7FFFFFFF) {
        return nullptr;
    }
    return from->ChildByTag(tag.data(), static_cast<uint32_t>(tag.size()),
                            static_cast<int64_t>(index));
}

TreeNode* TakeStep(TreeNode* node, std::string_view step) {
    constexpr std::string_view kBreadthFirst = "/C/";
    if (step == "..") {
        TreeNode* parent = node->Parent();
        return TreeNode::IsLive(parent) ? parent : nullptr;
    }
    if (step.substr(0, kBreadthFirst.size()) == kBreadthFirst) {
        const std::string_view rest = step.substr(kBreadthFirst.size());
        const size_t comma = rest.find(',');
        // An empty tag ("/C/,x") is refused, while the text after the comma may be empty or may
        // itself contain commas.
        if (comma == std::string_view::npos || comma == 0) {
            return nullptr;
        }
        return FindBelow(node, rest.substr(0, comma), rest.substr(comma + 1));
    }
    return FindChild(node, step);
}

}  // namespace

bool XmlPathQuery::Evaluate(TreeNode*& current, const char* path, StringBuffer& out,
                            TreeNode** reached) {
    if (!path || !*path || !TreeNode::IsLive(current)) {
        return false;
    }
    std::string_view rest(path);
    TreeNode* node = current;
    while (true) {
        const size_t bar = rest.find('|');
        const std::string_view step = rest.substr(0, bar);
        const bool last = bar == std::string_view::npos;
        // A lone "*" or "$" as the whole path acts on `current` itself, because `node` starts
        // there.
        if (step == "*" || step == "$") {
            if (!last) {
                return false;
            }
            if (step == "*") {
                const StringBuffer* content = node->Content();
                if (content && !out.Append(*content)) {
                    return false;
                }
            } else {
                current = node;
            }
            break;
        }
        // An empty step, as in "a||b" or a trailing "|", reaches FindChild with an empty tag and
        // fails the query.
        node = TakeStep(node, step);
        if (!node) {
            return false;
        }
        if (last) {
            break;
        }
        rest.remove_prefix(bar + 1);
    }
    if (reached) {
        *reached = node;
    }
    return true;
}
