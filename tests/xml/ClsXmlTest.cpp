/*
 * Tests ClsXml handles over a small RSS-like feed. They cover child lookup and counting by tag,
 * content joining, and the log left by a failed load. They check handle counts on nodes and on
 * their shared tree: a tree lives as long as any handle stands on it, even after the handle that
 * loaded it is gone. TakeTree moves a handle's place and StandOn re-places one. The last test
 * checks that a load interrupted by allocation failure keeps the old tree intact.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "XmlTestSupport.h"
#include "core/Memory.h"
#include "xml/ClsXml.h"
#include "xml/TreeInfo.h"
#include "xml/TreeNode.h"

using xmltest::Describe;

namespace {

const char* const kFeed =
    "<?xml version=\"1.0\"?>\n"
    "<rss version=\"2.0\">\n"
    "  <channel>\n"
    "    <title>News &amp; views</title>\n"
    "    <item><title>one</title><guid>g1</guid><title>second title</title></item>\n"
    "    <link>http://example.test/</link>\n"
    "    <item><title>two</title><description><![CDATA[<p>two &amp; "
    "more</p>]]></description></item>\n"
    "    <item><title>three</title><description>part <b>bold</b> rest</description></item>\n"
    "  </channel>\n"
    "</rss>\n";

std::string Content(ClsXml& xml, const char* tag) {
    StringBuffer out;
    return xml.ChildContentByTag(tag, out) ? xmltest::Text(out)
                                           : "<none:" + xmltest::Text(out) + ">";
}

TEST(ClsXml, ANewHandleStandsOnAnUnnamedTreeOfItsOwn) {
    ClsXml xml;
    ASSERT_TRUE(xml.CurrentNode());
    EXPECT_STREQ(xml.CurrentNode()->TagText(), "unnamed");
    // A fresh handle is counted once both on its node and on the tree.
    EXPECT_EQ(xml.CurrentNode()->HandleCount(), 1);
    EXPECT_EQ(xml.CurrentNode()->Info()->HandleCount(), 1);
}

TEST(ClsXml, WalksAFeedTheWayTheRssObjectDoes) {
    ClsXml xml;
    ASSERT_TRUE(xml.LoadXml(kFeed, true));
    EXPECT_STREQ(xml.CurrentNode()->TagText(), "rss");
    // Counting looks at direct children only: rss holds just channel, so there are no items.
    EXPECT_EQ(xml.CountChildrenByTag("item"), 0);

    std::unique_ptr<ClsXml> channel(xml.ChildByTag("channel", 0));
    ASSERT_TRUE(channel);
    EXPECT_EQ(xml.ChildByTag("channel", 1), nullptr);
    EXPECT_EQ(Content(*channel, "title"), "News & views");
    EXPECT_EQ(channel->CountChildrenByTag("item"), 3);
    EXPECT_EQ(channel->CountChildrenByTag(" item\t"), 3) << "counting trims the tag";

    std::unique_ptr<ClsXml> third(channel->ChildByTag(" item ", 2));
    ASSERT_TRUE(third) << "the index counts matching children only, the tag is trimmed";
    EXPECT_EQ(Content(*third, "title"), "three");
    // The child <b> contributes nothing; "part " and " rest" are trimmed and joined with one
    // blank.
    EXPECT_EQ(Content(*third, "description"), "part rest")
        << "pieces around a child join with one blank";
    EXPECT_EQ(Content(*third, " title"), "<none:>") << "content lookup does not trim";

    std::unique_ptr<ClsXml> first(channel->ChildByTag("item", 0));
    EXPECT_EQ(Content(*first, "title"), "one") << "the first of several";
    // The lookup is case-sensitive: only a lowercase guid exists.
    EXPECT_EQ(Content(*first, "GUID"), "<none:>");
    EXPECT_EQ(Content(*first, "description"), "<none:>");
    std::unique_ptr<ClsXml> second(channel->ChildByTag("item", 1));
    // CDATA text stays raw, so &amp; is not decoded, unlike the channel title.
    EXPECT_EQ(Content(*second, "description"), "<p>two &amp; more</p>");
    EXPECT_EQ(channel->ChildByTag("item", 3), nullptr);
    EXPECT_EQ(channel->ChildByTag("item", -1), nullptr);

    std::unique_ptr<ClsXml> title(first->ChildByTag("title", 0));
    EXPECT_EQ(Content(*title, "x"), "<none:>") << "an element without children";
    // Six handles stand on the feed's tree: xml, channel, third, first, second and title.
    EXPECT_EQ(title->CurrentNode()->Info()->HandleCount(), 6);
}

TEST(ClsXml, AFailedLoadKeepsTheOldTree) {
    ClsXml xml;
    ASSERT_TRUE(xml.LoadXml(kFeed, true));
    std::unique_ptr<ClsXml> channel(xml.ChildByTag("channel", 0));
    Logger& log = xml.GetLog();
    for (const char* bad :
         {"", "just text", "<!-- nothing -->", static_cast<const char*>(nullptr)}) {
        EXPECT_FALSE(xml.LoadXml(bad, true));
        EXPECT_STREQ(xml.CurrentNode()->TagText(), "rss");
        EXPECT_EQ(channel->CountChildrenByTag("item"), 3);
    }
    // Only the last call's log remains, and for the null input it has no message line.
    EXPECT_EQ(xmltest::LogText(log), "QuorvelLog:\r\n  LoadXml:\r\n")
        << "the log of the latest call only";
    // An unclosed comment inside an element still loads, but leaves a log message.
    EXPECT_TRUE(xml.LoadXml("<r><!-- open", true));
    EXPECT_STREQ(xml.CurrentNode()->TagText(), "r");
    EXPECT_EQ(xmltest::LogText(log), "QuorvelLog:\r\n  LoadXml:\r\n    Unclosed comment\r\n");
}

TEST(ClsXml, HandlesOutliveTheHandleTheyCameFrom) {
    auto xml = std::make_unique<ClsXml>();
    ASSERT_TRUE(xml->LoadXml(kFeed, true));
    std::unique_ptr<ClsXml> channel(xml->ChildByTag("channel", 0));
    std::unique_ptr<ClsXml> item(channel->ChildByTag("item", 1));
    const TreeInfo* firstTree = channel->CurrentNode()->Info();
    // The handles are xml, channel and item.
    EXPECT_EQ(firstTree->HandleCount(), 3);

    ASSERT_TRUE(xml->LoadXml("<rss><channel><title>other</title></channel></rss>", true));
    EXPECT_EQ(firstTree->HandleCount(), 2) << "the loader left the first tree";
    EXPECT_EQ(Content(*channel, "title"), "News & views");
    std::unique_ptr<ClsXml> newChannel(xml->ChildByTag("channel", 0));
    EXPECT_EQ(Content(*newChannel, "title"), "other");

    xml.reset();
    channel.reset();
    // Only item remains on the first tree, and it still reads that tree.
    EXPECT_EQ(firstTree->HandleCount(), 1);
    EXPECT_EQ(Content(*item, "title"), "two");
    item.reset();  // the last handle: the first tree is destroyed (the sanitizers check it)
    EXPECT_EQ(Content(*newChannel, "title"), "other");
}

TEST(ClsXml, TakeTreeMovesTheNodeWithoutCounting) {
    ClsXml xml;
    ASSERT_TRUE(xml.LoadXml(kFeed, true));
    ClsXml* found = xml.ChildByTag("channel", 0);
    ASSERT_TRUE(found);
    TreeNode* node = found->CurrentNode();
    ClsXml mine;
    mine.TakeTree(*found);  // mine's "unnamed" tree goes
    delete found;
    EXPECT_EQ(mine.CurrentNode(), node);
    EXPECT_EQ(node->HandleCount(), 1);
    // The node's one count is mine's. The tree counts xml and mine, since deleting found after the
    // move removed nothing.
    EXPECT_EQ(node->Info()->HandleCount(), 2);

    mine.TakeTree(mine);
    EXPECT_EQ(mine.CurrentNode(), node) << "taking from itself changes nothing";

    ClsXml empty;
    empty.TakeTree(mine);
    // The handle that gave its tree stands on nothing; the lookups below give zero, null, or false
    // with an emptied buffer.
    EXPECT_EQ(mine.CurrentNode(), nullptr);
    EXPECT_EQ(mine.CountChildrenByTag("item"), 0);
    EXPECT_EQ(mine.ChildByTag("item", 0), nullptr);
    StringBuffer out("stale");
    EXPECT_FALSE(mine.ChildContentByTag("title", out));
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(empty.CountChildrenByTag("item"), 3);
    EXPECT_TRUE(mine.LoadXml("<r/>", true)) << "a handle on nothing can load again";
}

// A handle placed on a found node counts on it and keeps its tree when every other handle on
// that tree is gone; placing it elsewhere lets go of what it stood on.
TEST(ClsXml, StandOnKeepsTheFoundNodesTree) {
    auto xml = std::make_unique<ClsXml>();
    ASSERT_TRUE(xml->LoadXml(kFeed, true));
    TreeNode* channel = xml->ChildNodeByTag(" channel\t", 0);
    ASSERT_TRUE(channel) << "the tag is trimmed as for ChildByTag";
    EXPECT_EQ(xml->ChildNodeByTag("channel", 1), nullptr);

    ClsXml mine(ClsXml::StandingOnNothing{});
    ASSERT_TRUE(mine.StandOn(channel));
    EXPECT_EQ(channel->HandleCount(), 1);
    // The tree counts xml and mine.
    EXPECT_EQ(channel->Info()->HandleCount(), 2);
    xml.reset();  // mine alone keeps the tree
    EXPECT_EQ(Content(mine, "title"), "News & views");

    TreeNode* item = mine.ChildNodeByTag("item", 1);
    ASSERT_TRUE(item);
    ASSERT_TRUE(mine.StandOn(item));
    // Re-placing mine drops channel's count to 0; with xml gone, only mine counts on the tree.
    EXPECT_EQ(channel->HandleCount(), 0);
    EXPECT_EQ(item->Info()->HandleCount(), 1);
    EXPECT_EQ(Content(mine, "title"), "two");

    ClsXml other;
    ASSERT_TRUE(other.LoadXml("<r><a>x</a></r>", true));
    ASSERT_TRUE(mine.StandOn(other.ChildNodeByTag("a", 0)));  // the feed's tree is destroyed
    // other and mine now stand on the second tree.
    EXPECT_EQ(mine.CurrentNode()->Info()->HandleCount(), 2);
}

TEST(ClsXml, WhitespaceKeptWhenAsked) {
    ClsXml xml;
    ASSERT_TRUE(xml.LoadXml("<r><a> x </a></r>", false));
    EXPECT_EQ(Content(xml, "a"), " x ");
}

// Memory running out at any allocation of a load: the load gives the whole tree or fails and
// keeps the old tree; it never leaks or loses part of the document.
TEST(ClsXml, ExhaustedMemoryDuringALoad) {
    ClsXml xml;
    ASSERT_TRUE(xml.LoadXml(kFeed, true));
    // The reference description of a complete load, taken before switching to the small document.
    const std::string whole = Describe(xml.CurrentNode());
    ASSERT_TRUE(xml.LoadXml("<old><x>1</x></old>", true));
    int failures = 0;
    for (long allocation = 0; allocation < 400; ++allocation) {
        bool loaded = false;
        {
            // Allocation failure is armed with the loop's index only for this one LoadXml call.
            ScopedAllocationFailure fail(allocation, 1);
            loaded = xml.LoadXml(kFeed, true);
        }
        if (loaded) {
            ASSERT_EQ(Describe(xml.CurrentNode()), whole) << allocation;
            // Reloads the small document so every round starts from the same old tree.
            xml.LoadXml("<old><x>1</x></old>", true);
        } else {
            ++failures;
            ASSERT_STREQ(xml.CurrentNode()->TagText(), "old") << allocation;
            ASSERT_EQ(Content(xml, "x"), "1");
        }
    }
    // More than 10 of the 400 indexes must fail, so that failures really hit the parse.
    EXPECT_GT(failures, 10) << "the failures reached the parse";
}

}  // namespace
