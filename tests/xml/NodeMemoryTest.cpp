// What a tree costs per element, and the compact storage that keeps it small: 24-byte nodes
// linked by their numbers in the document's table, tags kept once per document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "XmlTestSupport.h"
#include "xml/TreeInfo.h"
#include "xml/TreeNode.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QV_TEST_ASAN 1
#endif

#ifdef QV_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

using xmltest::Describe;
using xmltest::Tree;

namespace {

// Heap bytes the process holds now (the sanitizer's allocator counts them itself).
size_t HeapInUse() {
#ifdef QV_TEST_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

std::string Repeat(const std::string& piece, int count) {
    std::string text;
    text.reserve(piece.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

struct HostileDocument {
    const char* name;
    std::string text;
};

// Documents a hostile feed may be: a million elements side by side, or closed by broken tags
// (each ends its element and leaves a sibling). Each costs a small, fixed amount per element,
// where it once took about 330 bytes (the program held 50 to 110 times the feed); a node is 24
// bytes of its document's table now, and the tag they share is kept once. A million elements
// nested or left open are refused while the parser reads them: they cost nothing once it is done.
TEST(NodeMemory, AMillionElementsCostABoundedAmountEach) {
    constexpr int kElements = 1000000;
    constexpr size_t kMostBytesPerElement = 28;
    const std::vector<HostileDocument> documents = {
        {"siblings", "<r>" + Repeat("<a/>", kElements) + "</r>"},
        {"broken closing tags", "<r>" + Repeat("<a></", kElements) + "</r>"},
    };
    for (const HostileDocument& document : documents) {
        SCOPED_TRACE(document.name);
        const size_t before = HeapInUse();
        Tree tree = xmltest::Parse(document.text);
        ASSERT_TRUE(tree);
        ASSERT_EQ(tree->ChildCount(), static_cast<uint32_t>(kElements));
        const size_t held = HeapInUse() - before;
        EXPECT_LE(held / kElements, kMostBytesPerElement) << held << " bytes held by the tree";
        tree.reset();
    }
    const std::vector<HostileDocument> refused = {
        {"nested", "<r>" + Repeat("<a>", kElements) + Repeat("</a>", kElements) + "</r>"},
        {"unclosed", "<r>" + Repeat("<a>", kElements)},
    };
    for (const HostileDocument& document : refused) {
        SCOPED_TRACE(document.name);
        const size_t before = HeapInUse();
        EXPECT_FALSE(xmltest::Parse(document.text));
        EXPECT_LE(HeapInUse(), before + 4096);
    }
}

// Children removed and made again, over and over: each new node takes a slot a removed one left,
// so the document holds no more than its largest size.
TEST(NodeMemory, RemovedNodesLeaveTheirSlotsToNewOnes) {
    Tree root(TreeNode::CreateRoot("r"));
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(root->AppendNewChild("a", 1));
    }
    const size_t before = HeapInUse();
    for (int round = 0; round < 20000; ++round) {
        TreeNode* gone = root->ChildAt(static_cast<uint32_t>(round % 1000));
        ASSERT_TRUE(root->RemoveChild(gone));
        TreeNode* made = root->AppendNewChild("b", 1);
        ASSERT_TRUE(made);
        ASSERT_EQ(made->PrevSibling(), root->ChildAt(998));
    }
    EXPECT_EQ(root->ChildCount(), 1000u);
    EXPECT_LE(HeapInUse(), before + 1024);
    EXPECT_EQ(root->CountChildrenByTag("b", 1), 1000);
}

// Tags of many lengths, set over each other, filtered, and set from the node's own text (which
// lives in the document's name store that the new tag is added to).
TEST(NodeMemory, TagsOfManyLengths) {
    const std::string lengths[] = {"",
                                   "a",
                                   std::string(11, 'b'),
                                   std::string(12, 'c'),
                                   std::string(40, 'd'),
                                   std::string(11, 'e'),
                                   std::string(10, 'f')};
    Tree node(TreeNode::CreateRoot("r"));
    for (const std::string& tag : lengths) {
        ASSERT_TRUE(node->SetTag(tag.data(), static_cast<uint32_t>(tag.size())));
        EXPECT_EQ(std::string(node->TagText()), tag);
        EXPECT_EQ(node->TagLength(), tag.size());
    }
    // 13 bytes of which the filter keeps 11.
    const std::string spaced = "abcde fghijk<";
    ASSERT_TRUE(node->SetTag(spaced.data(), static_cast<uint32_t>(spaced.size())));
    EXPECT_STREQ(node->TagText(), "abcdefghijk");
    EXPECT_EQ(node->TagLength(), 11u);
    for (const std::string& tag : {std::string(30, 'x') + " y", std::string("s t")}) {
        ASSERT_TRUE(node->SetTag(tag.data(), static_cast<uint32_t>(tag.size())));
        ASSERT_TRUE(node->SetTag(node->TagText(), node->TagLength()));  // its own text
        ASSERT_TRUE(node->SetTag(node->TagText() + 1, node->TagLength() - 1));
        std::string expected;
        for (char c : tag.substr(1)) {
            if (c != ' ')
                expected += c;
        }
        EXPECT_STREQ(node->TagText(), expected.c_str());
    }
}

// Children appended one by one across several chunks of the table, then taken out from the
// front, the middle and the end: the order, the sibling links and the parent's "had children"
// mark must hold throughout.
TEST(NodeMemory, ChildrenThroughEveryGrowthStep) {
    Tree root(TreeNode::CreateRoot("r"));
    std::string expected = "r(";
    std::vector<TreeNode*> children;
    for (int i = 0; i < 40; ++i) {
        const std::string tag = "c" + std::to_string(i);
        children.push_back(root->AppendNewChild(tag.data(), static_cast<uint32_t>(tag.size())));
        ASSERT_TRUE(children.back());
        ASSERT_EQ(root->ChildCount(), children.size());
        for (size_t k = 0; k < children.size(); ++k) {
            ASSERT_EQ(root->ChildAt(static_cast<uint32_t>(k)), children[k]);
        }
        EXPECT_EQ(children.back()->PrevSibling(), i ? children[i - 1] : nullptr);
        expected += (i ? "," : "") + tag;
    }
    EXPECT_EQ(Describe(root.get()), expected + ")");
    EXPECT_EQ(root->ChildAt(40), nullptr);

    for (size_t pick : {size_t{0}, size_t{19}, size_t{37}}) {  // front, middle, end
        ASSERT_TRUE(root->RemoveChild(children[pick]));
        children.erase(children.begin() + static_cast<std::ptrdiff_t>(pick));
    }
    for (size_t k = 0; k < children.size(); ++k) {
        EXPECT_EQ(root->ChildAt(static_cast<uint32_t>(k)), children[k]);
        EXPECT_EQ(children[k]->PrevSibling(), k ? children[k - 1] : nullptr);
        EXPECT_EQ(children[k]->NextSibling(), k + 1 < children.size() ? children[k + 1] : nullptr);
    }

    // A node whose only child went still counts as having had children.
    TreeNode* single = root->AppendNewChild("s", 1);
    TreeNode* inner = single->AppendNewChild("i", 1);
    EXPECT_FALSE(inner->HasChildArray());
    ASSERT_TRUE(single->RemoveChild(inner));
    EXPECT_EQ(single->ChildCount(), 0u);
    EXPECT_EQ(single->ChildAt(0), nullptr);
    EXPECT_TRUE(single->HasChildArray());
}

// Positional lookups remember where they stopped; walks over two lists at once, backwards, and
// after a removal must still find the right children.
TEST(NodeMemory, ChildAtAcrossInterleavedWalksAndRemovals) {
    Tree root(TreeNode::CreateRoot("r"));
    TreeNode* lists[2] = {root->AppendNewChild("p", 1), root->AppendNewChild("q", 1)};
    std::vector<TreeNode*> children[2];
    for (int i = 0; i < 30; ++i) {
        for (int list = 0; list < 2; ++list) {
            children[list].push_back(lists[list]->AppendNewChild("c", 1));
        }
    }
    for (uint32_t i = 0; i < 30; ++i) {
        for (int list = 0; list < 2; ++list) {
            ASSERT_EQ(lists[list]->ChildAt(i), children[list][i]);
            ASSERT_EQ(root->ChildAt(static_cast<uint32_t>(list)), lists[list]);
        }
    }
    for (uint32_t i = 30; i-- > 0;) {
        ASSERT_EQ(lists[0]->ChildAt(i), children[0][i]);
    }
    ASSERT_EQ(lists[0]->ChildAt(10), children[0][10]);
    ASSERT_TRUE(lists[0]->RemoveChild(children[0][5]));
    EXPECT_EQ(lists[0]->ChildAt(10), children[0][11]);
    EXPECT_EQ(lists[0]->ChildByTag("c", 1, 28), children[0][29]);
    EXPECT_EQ(lists[0]->ChildByTag("c", 1, 29), nullptr);
}

// A tree appended under another brings nodes from several chunks, free slots among them, and
// tags the receiving document did not know: links, tags, content and handles survive the move,
// and the freed slots serve later nodes.
TEST(NodeMemory, AppendedTreeKeepsItsNodes) {
    Tree receiver(TreeNode::CreateRoot("r"));
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(receiver->AppendNewChild("old", 3));
    }
    TreeNode* other = TreeNode::CreateRoot("o");
    std::string expected = "r(" + Repeat("old,", 50) + "o(";
    std::vector<TreeNode*> kept;
    for (int i = 0; i < 100; ++i) {
        const std::string tag = "t" + std::to_string(i);
        TreeNode* child = other->AppendNewChild(tag.data(), static_cast<uint32_t>(tag.size()));
        ASSERT_TRUE(child && child->CreateContent(tag.data(), static_cast<uint32_t>(tag.size())));
        ASSERT_TRUE(child->AppendNewChild("leaf", 4));
        if (i % 3 == 0) {
            kept.push_back(child);
            expected += (kept.size() > 1 ? "," : "") + tag + "'" + tag + "'(leaf)";
        }
    }
    for (uint32_t i = other->ChildCount(); i-- > 0;) {
        TreeNode* child = other->ChildAt(i);
        if (std::find(kept.begin(), kept.end(), child) == kept.end()) {
            ASSERT_TRUE(other->RemoveChild(child));
        }
    }
    ASSERT_TRUE(kept[4]->TakeHandle());
    ASSERT_TRUE(receiver->TakeHandle());
    ASSERT_TRUE(receiver->AppendChild(other));
    EXPECT_EQ(Describe(receiver.get()), expected + "))");
    EXPECT_EQ(receiver->Info()->HandleCount(), 2);
    EXPECT_EQ(kept[4]->Info(), receiver->Info());
    EXPECT_EQ(other->ChildByTag("t12", 3, 0), kept[4]);
    EXPECT_FALSE(other->RemoveChild(kept[4])) << "a handle stands on it";
    const size_t before = HeapInUse();
    for (int i = 0; i < 60; ++i) {
        ASSERT_TRUE(kept[0]->AppendNewChild("leaf", 4));
    }
    EXPECT_LE(HeapInUse(), before + 512) << "new nodes take the slots the removed ones left";
    kept[4]->ReleaseHandle();
    receiver.release()->ReleaseHandle();  // the last handle: the tree goes
}

}  // namespace
