/*
 * Tests the XML parser from the input text to the tree it builds. Each ParseCase pairs an input
 * and a whitespace choice with the string Describe writes for the tree, and the ParsesTo suites
 * run every case through Parse. Separate tests cover the texts kept in the TreeInfo before the
 * root (declaration, stylesheets, doctype, other instructions), the entries sent to a Logger, the
 * engine entry point ParseXmlTree with a root slot, a borrowed buffer and a progress monitor, and
 * the limit on nesting depth.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "XmlTestSupport.h"
#include "core/DataBuffer.h"
#include "core/ProgressMonitor.h"
#include "xml/TreeInfo.h"
#include "xml/XmlParser.h"

using xmltest::Describe;
using xmltest::LogText;
using xmltest::Parse;

namespace {

// One table row: the raw input, whether whitespace is trimmed, and the Describe string the tree
// must give; PrintTo below makes gtest print the row readably.
struct ParseCase {
    const char* input;
    bool trim;
    // In the notation the cases use, a tag is followed by 'content', then * where CDATA was read,
    // then {name=value,...} for attributes and (children) separated by commas; "-" stands for no
    // element at all.
    const char* tree;  // as Describe writes it
};

// The input as a C string literal and the whitespace choice, so that a case reads well in test
// names and failure messages.
void PrintTo(const ParseCase& c, std::ostream* out) {
    // Digits for \xHH escapes: byte >> 4 picks the high digit and byte & 0xF the low one, so the
    // byte 0xC3 prints as \xC3.
    static const char kHex[] = "0123456789ABCDEF";
    *out << '"';
    for (const char* p = c.input; *p; ++p) {
        // The byte is taken as unsigned so that bytes of 0x80 and up, such as UTF-8 or a
        // byte-order mark, reach the hex branch instead of comparing as negative numbers.
        const auto byte = static_cast<unsigned char>(*p);
        // \r, \n and \t are tested first because they are below 0x20 and would otherwise print as
        // hex.
        if (*p == '\r') {
            *out << "\\r";
        } else if (*p == '\n') {
            *out << "\\n";
        } else if (*p == '\t') {
            *out << "\\t";
        } else if (*p == '"' || *p == '\\') {
            *out << '\\' << *p;
        } else if (byte < 0x20 || byte >= 0x7F) {
            *out << "\\x" << kHex[byte >> 4] << kHex[byte & 0xF];
        } else {
            *out << *p;
        }
    }
    *out << (c.trim ? "\" trimmed" : "\" as is");
}

// The parameterised fixture: gtest runs the Tree test once for each ParseCase of every
// INSTANTIATE_TEST_SUITE_P below.
class ParsesTo : public testing::TestWithParam<ParseCase> {};

TEST_P(ParsesTo, Tree) {
    const ParseCase& c = GetParam();
    // Parse takes the trim choice as its second argument; the raw input follows the failure
    // message so that a mismatch also shows the unescaped text.
    EXPECT_EQ(Describe(Parse(c.input, c.trim).get()), c.tree) << c.input;
}

// Text pieces, whitespace, entities and CDATA.
INSTANTIATE_TEST_SUITE_P(
    Text, ParsesTo,
    testing::Values(ParseCase{"<a>x<b/>y</a>", true, "a'x y'(b)"},
                    ParseCase{"<a>x<b/> y</a>", false, "a'x  y'(b)"},
                    ParseCase{"<a>  </a>", true, "a"}, ParseCase{"<a>  </a>", false, "a"},
                    ParseCase{"<a> x </a>", true, "a'x'"}, ParseCase{"<a> x </a>", false, "a' x '"},
                    ParseCase{"<a>\r\n x \t y\n</a>", true, "a'x \t y'"},
                    ParseCase{"<a>&lt;b&gt; &amp;amp;</a>", true, "a'<b> &amp;'"},
                    ParseCase{"<a>&apos;&quot;&#39;&nbsp;&amp</a>", true, "a''\"&#39;&nbsp;&amp'"},
                    // The replacement runs over the whole content each time a piece is added.
                    ParseCase{"<a>&amp;lt;<b/>x</a>", true, "a'< x'(b)"},
                    ParseCase{"<a>&amp;amp;lt;<b/>x<b/>y</a>", true, "a'< x y'(b,b)"},
                    ParseCase{"<a><![CDATA[<b>&amp;</b>]]></a>", true, "a'<b>&amp;</b>'*"},
                    ParseCase{"<a><![CDATA[x]]>tail</a>", true, "a'x'*"},
                    ParseCase{"<a>t<![CDATA[c]]></a>", true, "a'tc'*"},
                    ParseCase{"<a><![CDATA[x]]> \n <![CDATA[y]]></a>", true, "a'xy'*"},
                    ParseCase{"<a><![CDATA[a]]]]]>b</a>", true, "a'a]]]'*"},
                    ParseCase{"<a><![CDATA[xyz", true, "a'xyz'*"},
                    ParseCase{"<a><![CDATA[]]></a>", true, "a''*"},
                    // A CDATA section is replaced over too once a later piece is added.
                    ParseCase{"<a><![CDATA[&lt;]]><b/>x</a>", true, "a'< x'*(b)"},
                    ParseCase{"<a>&am<![CDATA[p;]]><b/>y</a>", true, "a'& y'*(b)"},
                    ParseCase{"\xEF\xBB\xBFjunk<r>x</r>junk", true, "r'x'"},
                    ParseCase{"<r>caf\xC3\xA9</r>", true, "r'caf\xC3\xA9'"}));

// Structure: closing tags, top-level elements, cut-off input.
INSTANTIATE_TEST_SUITE_P(
    Structure, ParsesTo,
    testing::Values(ParseCase{"<rss><channel><title>x", true, "rss(channel(title'x'))"},
                    ParseCase{"<a></b><c/></a>", true, "c"},
                    ParseCase{"<a><b></a>x</z>", true, "a'x'(b)"}, ParseCase{"<a/><b/>", true, "b"},
                    ParseCase{"<a/><b><c>", true, "a"}, ParseCase{"<a>x</a", true, "a'x'"},
                    ParseCase{"<a><b", true, "a"}, ParseCase{"< a >x</>", true, "a'x'"},
                    ParseCase{"<a<b>x</a>", true, "ab'x'"}, ParseCase{"<x%y/>", true, "xy"},
                    ParseCase{"<a>x<!-- c --></a><!-- end -->", true, "a'x'"},
                    ParseCase{"<a>x<!weird>y</a>", true, "a'x y'"}, ParseCase{"", true, "-"},
                    ParseCase{"no markup at all", true, "-"},
                    ParseCase{"<!-- only a comment -->", true, "-"}));

// Attributes in every quoting form, the name filter and entities.
INSTANTIATE_TEST_SUITE_P(
    Attributes, ParsesTo,
    testing::Values(ParseCase{"<a p=\"x'y\" q='x\"y' r = \"1\" s t=u\"v\" w=&lt;\"/>", true,
                              "a{p=x'y,q=x\"y,r=1,s=,t=u,v=,w=<}"},
                    ParseCase{"<a x=1>text</a>", true, "a{x=1>text</a>}"},
                    ParseCase{"<a 1b='v' -c='w' .d='x'/>", true, "a{A1b=v,A-c=w,A.d=x}"},
                    ParseCase{"<a b@c=\"1\" \xC3\xA4=\"2\" %=\"3\"/>", true, "a{bc=1,\xC3\xA4=2}"},
                    ParseCase{"<a x=\"1\" x=\"2\"/>", true, "a{x=1,x=2}"},
                    ParseCase{"<a x=\"&amp;lt;&quot;\"/>", true, "a{x=&lt;\"}"},
                    ParseCase{"<a x=\"1\"/ y=\"2\">z</a>", true, "a{x=1,y=2}"},
                    ParseCase{"<a/ x='1'>z</a>", true, "a{x=1}"}));

// Everything before the root lands in the TreeInfo and not in the tree. The declaration and the
// stylesheet are kept as attribute nodes, while the doctype and other instructions are kept as raw
// text with a newline after each. An instruction with no closing "?>" is not kept, and the root
// after it is still found.
TEST(Parser, DeclarationStylesheetsDoctypeAndInstructions) {
    const auto tree = Parse(
        "<?xml version='1.0' encoding='ISO-8859-1'?>\n"
        "<?xml-stylesheet type=\"text/xsl\" href=\"s.xsl\"?>\n"
        "<!DOCTYPE r [<!ENTITY e \"x\">]>\n"
        "<?php echo 1 ?><?unterminated <r/>");
    ASSERT_TRUE(tree);
    EXPECT_EQ(Describe(tree.get()), "r");
    // Declaration and Stylesheet give nodes, so Describe prints them the way it prints elements
    // with attributes.
    const TreeInfo* info = tree->Info();
    EXPECT_EQ(Describe(info->Declaration()), "xml{version=1.0,encoding=ISO-8859-1}");
    ASSERT_EQ(info->StylesheetCount(), 1u);
    EXPECT_EQ(Describe(info->Stylesheet(0)), "xml-stylesheet{type=text/xsl,href=s.xsl}");
    ASSERT_TRUE(info->DoctypeText());
    EXPECT_EQ(xmltest::Text(*info->DoctypeText()), "<!DOCTYPE r [<!ENTITY e \"x\">]>\n");
    ASSERT_TRUE(info->PiText());
    EXPECT_EQ(xmltest::Text(*info->PiText()), "<?php echo 1 ?>\n");
}

// Attribute parsing in the declaration: blanks around "=", either kind of quote, unquoted values,
// decoded entities, the A prefix on names that do not start with a letter, and no attributes at
// all. The target keeps its case, as in XML.
TEST(Parser, DeclarationAttributeForms) {
    struct Case {
        const char* input;
        const char* declaration;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\" encoding = \"UTF-8\" standalone='yes' ?><r/>",
         "xml{version=1.0,encoding=UTF-8,standalone=yes}"},
        {"<?XML version=1.0 encoding=ascii ?><r/>", "XML{version=1.0,encoding=ascii}"},
        {"<?xml a=\"&lt;&amp;\" 1x=\"y\"?><r/>", "xml{a=<&,A1x=y}"},
        {"<?xml ?><r/>", "xml"},
    };
    for (const Case& c : cases) {
        const auto tree = Parse(c.input);
        ASSERT_TRUE(tree) << c.input;
        EXPECT_EQ(Describe(tree->Info()->Declaration()), c.declaration) << c.input;
    }
}

// An unquoted value ends only at a blank and not at "?>", so here it takes the rest of the input
// and leaves no root.
TEST(Parser, AnUnquotedDeclarationValueRunsToTheNextBlank) {
    EXPECT_FALSE(Parse("<?xml encoding=ascii?><r/>")) << "the value swallows \"?><r/>\"";
}

// Each completed top-level element replaces the one before. The instruction text that ends up kept
// is what had been seen when the last root closed: <?a?> and <?b?>, but not <?c?>, which comes
// after it.
TEST(Parser, OnlyTheRootCompletedLastKeepsTheTextsSeenUntilThen) {
    const auto tree = Parse("<?a?><x/><?b?><y/><?c?>");
    ASSERT_TRUE(tree);
    EXPECT_EQ(Describe(tree.get()), "y");
    EXPECT_EQ(xmltest::Text(*tree->Info()->PiText()), "<?a?>\n<?b?>\n");
}

// Each case checks the tree that is still built as well as the log. The cases are an unclosed
// comment; a closing tag cut off by "<", which names the open tag b when one is open and nothing
// at the top level; and a doctype that lacks its ">", which loses the whole document.
TEST(Parser, LogsTheThreeKindsOfTrouble) {
    struct Case {
        const char* input;
        const char* tree;
        const char* log;
    };
    const Case cases[] = {
        {"<a><!-- c", "a", "Unclosed comment\r\n"},
        {"<a><b></b<c/></a>", "a(b,c)", "Error in closing tag\r\n  error_tag: b\r\n"},
        {"</<r/>", "r", "Error in closing tag\r\n"},
        {"<!DOCTYPE r [<!ENTITY e 'x'>]<r/>", "-", "Failed to parse DTD\r\n"},
    };
    for (const Case& c : cases) {
        // A fresh Logger for each case, so each log holds only that case's entry after the header
        // line.
        Logger log;
        const auto tree = Parse(c.input, true, &log);
        EXPECT_EQ(Describe(tree.get()), c.tree) << c.input;
        EXPECT_EQ(LogText(log), std::string("QuorvelLog:\r\n  ") + c.log) << c.input;
    }
    // A clean parse leaves only the header: entities and attributes on their own log nothing.
    Logger quiet;
    Parse("<a>fine &amp; <b x='1'/></a>", true, &quiet);
    EXPECT_EQ(LogText(quiet), "QuorvelLog:\r\n");
}

// 250 broken closing tags. The first 100 are logged one by one, and the other 150 are summed up in
// one entry with their count. Each "</b" still ends its a and leaves a sibling, so the tree starts
// with r(a,a,.
TEST(Parser, LogsAHundredBrokenClosingTagsAndCountsTheRest) {
    std::string input = "<r>";
    for (int i = 0; i < 250; ++i) {
        input += "<a></b";
    }
    input += "</r>";
    Logger log;
    const auto tree = Parse(input, true, &log);
    EXPECT_EQ(Describe(tree.get()).substr(0, 6), "r(a,a,");
    const std::string text = LogText(log);
    size_t entries = 0;
    // Searching again from at + 1 finds each later entry once, so entries counts the logged
    // errors.
    for (size_t at = text.find("Error in closing tag"); at != std::string::npos;
         at = text.find("Error in closing tag", at + 1)) {
        ++entries;
    }
    EXPECT_EQ(entries, 100u);
    EXPECT_NE(text.find("More errors in closing tags were left out.\r\n  leftOut: 150\r\n"),
              std::string::npos)
        << text.substr(text.size() > 300 ? text.size() - 300 : 0);
}

// ParseXmlTree needs a slot to put the root in; with a null slot it fails.
TEST(Parser, NeedsARootSlot) {
    ParseEngine engine;
    EXPECT_FALSE(ParseXmlTree(engine, nullptr, nullptr, nullptr, true));
}

// The buffer is lent with its full length, the nul included, yet parsing ends at the nul. So <b/>
// is never read and a stays the root. The caller owns the root it gets back and deletes it.
TEST(Parser, StopsAtTheFirstNulOfABuffer) {
    const char bytes[] = "<a>x</a>\0<b/>";
    ParseEngine engine(DataBuffer::Borrowing(bytes, sizeof bytes - 1));
    TreeNode* root = nullptr;
    ASSERT_TRUE(ParseXmlTree(engine, nullptr, nullptr, &root, true));
    EXPECT_EQ(Describe(root), "a'x'");
    delete root;
}

// The monitor hears one percentage for each closing tag. The "/" of </b> is byte 17 of 34, and 17
// * 100 / 34 = 50. The "/" of </a> is byte 31, and 3100 / 34 = 91.2, which truncates to 91. The
// last call reports 100.
TEST(Parser, TellsTheProgressMonitorAtClosingTags) {
    class Recorder : public ProgressEvent {
    public:
        void PercentDone(int32_t percent, bool&) override { seen += std::to_string(percent) + " "; }
        std::string seen;
    } recorder;
    ProgressMonitor progress(&recorder, 0);
    TreeNode* root = nullptr;
    // This overload takes the text directly. Its result is not checked; only what the monitor
    // recorded matters here.
    ParseXmlTree("<a><b>0123456789</b>0123456789</a>", nullptr, &progress, &root, true);
    delete root;
    EXPECT_EQ(progress.Total(), 34u);
    EXPECT_EQ(recorder.seen, "50 91 100 ");  // the cursor on the "/" of 17 and 31 of 34 bytes
}

// Writes depth opening <a> tags, the inner text, then as many closing tags, so Chain(2, "x") is
// "<a><a>x</a></a>". The reserve counts 3 + 4 = 7 bytes for each level.
std::string Chain(int depth, const std::string& inner = "") {
    std::string text;
    text.reserve(static_cast<size_t>(depth) * 7 + inner.size());
    for (int i = 0; i < depth; ++i) {
        text += "<a>";
    }
    text += inner;
    for (int i = 0; i < depth; ++i) {
        text += "</a>";
    }
    return text;
}

// Follows the last child at each level down to a leaf, counting the start node as level 1, and
// hands that leaf back through deepest. For the second input of the test below, r counts 1 and its
// last chain adds 9999, giving 10000.
int DepthOf(const TreeNode* node, const TreeNode** deepest) {
    int depth = 1;
    for (; node->ChildCount() > 0; node = node->ChildAt(node->ChildCount() - 1)) {
        ++depth;
    }
    *deepest = node;
    return depth;
}

// Ten thousand elements may be open at once, closed or cut off, and the count goes down as they
// close (two such chains side by side are fine); one more, or a million left open, gives no tree
// at all and says why.
TEST(Parser, NestingDepthIsLimited) {
    // The same limit the refused inputs report as maxDepth in the log.
    constexpr int kMostDepth = 10000;
    const std::string deepest = Chain(kMostDepth, "x");
    // The cut-off input keeps 10000 * 3 = 30000 bytes of opening tags plus the single x. The third
    // input places a closed chain of 9999 before a second chain of 9999, so the open count must
    // fall as tags close for the second chain to be accepted.
    const std::string accepted[] = {
        deepest,
        deepest.substr(0, kMostDepth * 3 + 1),  // cut off after the text
        "<r>" + Chain(kMostDepth - 1) + Chain(kMostDepth - 1, "x") + "</r>",
    };
    for (const std::string& input : accepted) {
        Logger log;
        auto tree = Parse(input, true, &log);
        ASSERT_TRUE(tree) << input.substr(0, 40);
        const TreeNode* node = nullptr;
        EXPECT_EQ(DepthOf(tree.get(), &node), kMostDepth);
        EXPECT_STREQ(node->ContentText(), "x");
        // The deepest node shares the root's TreeInfo, and the log holds only its header: a depth
        // of exactly 10000 is no trouble.
        EXPECT_EQ(node->Info(), tree->Info());
        EXPECT_EQ(LogText(log), "QuorvelLog:\r\n");
    }
    std::string unclosed;
    for (int i = 0; i < 1000000; ++i) {
        unclosed += "<a>";
    }
    // 10001 levels are refused even after a complete <r/> that would otherwise have been the root,
    // and so are a million unclosed opening tags. Each of the three gives no tree and the same
    // single log entry.
    const std::string refused[] = {
        Chain(kMostDepth + 1, "x"),
        "<r/>" + Chain(kMostDepth + 1),  // an earlier complete root goes too
        unclosed,
    };
    for (const std::string& input : refused) {
        Logger log;
        EXPECT_FALSE(Parse(input, true, &log)) << input.substr(0, 40);
        EXPECT_EQ(LogText(log),
                  "QuorvelLog:\r\n  Elements nested too deeply\r\n  maxDepth: 10000\r\n");
    }
}

}  // namespace
