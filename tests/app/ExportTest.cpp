/*
 * Checks the export step in process: ExportFeed turning a loaded QvRss into the UTF-16 export file
 * and its application log lines, and the text helpers behind it. The ExportTest fixture gives each
 * test a temporary data folder holding the export folder, code page 1252 in the environment and
 * the log pointed at that data folder, so log lines are read back with ReadApplicationLog. The
 * FeedExportText tests drive CdataTextWriter through a memory output, compare CdataPlainRun with
 * CdataPlainRunPortable on random text, and check the no-break-space filter and UrlForLog's cut.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/ApplicationLog.h"
#include "app/CdataTextWriter.h"
#include "app/ExportRun.h"
#include "app/FeedExport.h"
#include "app/RunFolders.h"
#include "platform/Utf16Text.h"
#include "rss/QvRss.h"
#include "tests/support/TestSupport.h"

using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::Utf16LeBytes;

namespace {

// Fixtures come from the folder QV_TEST_FIXTURES names and are read as raw bytes, so the expected
// export compares byte for byte.
std::string Fixture(const std::string& name) {
    return testsupport::ReadFileBytes(std::string(QV_TEST_FIXTURES) + "/" + name);
}

// A data folder with the export folders in place, and the ANSI code page 1252.
class ExportTest : public ::testing::Test {
protected:
    // The ScopedEnv member holds the code page variable for the fixture's lifetime. The log base
    // is set to the data folder so ExportFeed's lines land where Data() reads them; a test that
    // moves dataFolder must call SetLogBaseFolder again.
    ExportTest() : ansi_("QV_ANSI_CODEPAGE", "1252") {
        folders_.dataFolder = platform::Utf8ToUtf16(dir_ / "TALVEX");
        testsupport::MakeFolders(dir_ / "TALVEX/vQTS/DuCor/RssLinks");
        SetLogBaseFolder(folders_.dataFolder);
    }

    // EXPECT rather than ASSERT: a feed that fails to load is still returned, and the test goes on
    // to show what ExportFeed does with it.
    std::unique_ptr<QvRss> Loaded(const std::string& text) {
        auto feed = std::make_unique<QvRss>();
        EXPECT_TRUE(feed->Impl().LoadFeedText(text.c_str()));
        return feed;
    }

    std::string ExportPath() const { return platform::Utf16ToUtf8(folders_.ExportPath()); }
    std::string Data() const { return dir_ / "TALVEX"; }

    TempFolder dir_;
    ScopedEnv ansi_;
    RunFolders folders_;
};

}  // namespace

TEST_F(ExportTest, AFeedBecomesTheExpectedDocument) {
    auto feed = Loaded(Fixture("export-feed.xml"));
    EXPECT_EQ(ExportFeed(*feed, folders_, u"http://example.com/feed"), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(ExportPath()), Fixture("export-expected.xml"));

    const auto log = testsupport::ReadApplicationLog(Data());
    // A good export logs three lines: the open, the item count with a trailing period (two items
    // give "2."), and the INFO success line carrying the URL passed in.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].val2, "open file from ..\\DuCor\\RSSLinks\\Temp_RSS.xml :");
    EXPECT_EQ(log[0].val3, "");
    EXPECT_EQ(log[1].val2, "Number of Items in XML is ");
    EXPECT_EQ(log[1].val3, "2.");
    EXPECT_EQ(log[2].type, "INFO");
    EXPECT_EQ(log[2].val2, "XML Created. Application Successfully Ends");
    EXPECT_EQ(log[2].val3, "http://example.com/feed");
}

TEST_F(ExportTest, AChannelWithoutItems) {
    auto feed =
        Loaded("<rss><channel><title>T</title><description>D</description></channel></rss>");
    EXPECT_EQ(ExportFeed(*feed, folders_, u"u"), 0);
    // With no items and no line feed in the text, the document is the byte-order mark plus the
    // root with its three main fields; the missing link gives an empty CDATA section.
    EXPECT_EQ(
        testsupport::ReadFileBytes(ExportPath()),
        "\xFF\xFE" + Utf16LeBytes(u"<rootrss><maintitle><![CDATA[T]]></maintitle>"
                                  u"<mainlink><![CDATA[]]></mainlink>"
                                  u"<maindescription><![CDATA[D]]></maindescription></rootrss>"));
    const auto log = testsupport::ReadApplicationLog(Data());
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].val3, "0.");
}

TEST_F(ExportTest, NoChannelMeansNoDocument) {
    auto atom = Loaded("<feed><entry><title>x</title></entry></feed>");
    // An Atom feed has no channel, so ExportFeed returns -1 before writing: no file exists and the
    // single log line is the ERROR naming the URL.
    EXPECT_EQ(ExportFeed(*atom, folders_, u"http://example.com/atom"), -1);
    EXPECT_FALSE(testsupport::FileExists(ExportPath()));
    const auto log = testsupport::ReadApplicationLog(Data());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].type, "ERROR");
    EXPECT_EQ(log[0].val2, "Unable to locate a Channel");
    EXPECT_EQ(log[0].val3, "http://example.com/atom");
}

TEST_F(ExportTest, AnExportFolderThatCannotBeWrittenEndsTheRun) {
    // The new data folder has no vQTS/DuCor/RssLinks below it, so creating the file fails; the log
    // base moves along so the lines are read from the new folder.
    folders_.dataFolder = platform::Utf8ToUtf16(dir_ / "elsewhere");
    testsupport::MakeFolders(dir_ / "elsewhere");
    SetLogBaseFolder(folders_.dataFolder);
    auto feed = Loaded("<rss><channel><title>T</title></channel></rss>");
    EXPECT_EQ(ExportFeed(*feed, folders_, u"u"), -1);
    const auto log = testsupport::ReadApplicationLog(dir_ / "elsewhere");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].type, "ERROR");
    EXPECT_EQ(log[1].val2, "Create file fail ..\\DuCor\\RSSLinks\\Temp_RSS.xml :");
    EXPECT_EQ(log[1].val3, "");
}

// Somewhere the rename to Temp_RSS.xml cannot go (a folder of that name): the document written
// so far must not stay behind, and the run ends on the "Create file fail" road.
TEST_F(ExportTest, AnExportThatCannotBeCompletedLeavesNothing) {
    // A folder at the export path makes the final rename fail after the items were already written
    // to the partial file.
    testsupport::MakeFolders(ExportPath());
    auto feed =
        Loaded("<rss><channel><title>T</title><item><title>x</title></item></channel></rss>");
    EXPECT_EQ(ExportFeed(*feed, folders_, u"u"), -1);
    // The partial file is removed too, so the failed run leaves no partial document behind.
    EXPECT_FALSE(testsupport::FileExists(platform::Utf16ToUtf8(folders_.PartialExportPath())));
    const auto log = testsupport::ReadApplicationLog(Data());
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2].type, "ERROR");
    EXPECT_EQ(log[2].val2, "Create file fail ..\\DuCor\\RSSLinks\\Temp_RSS.xml :");
}

namespace {

// Collects everything CdataTextWriter writes, so the tests compare the whole UTF-16 result at
// once.
class MemoryOutput : public platform::Utf16Output {
public:
    void Write(std::u16string_view text) override { text_.append(text); }
    std::u16string text_;
};

}  // namespace

// The pieces of one field go through one writer, so a "]]>" split over them is found as well.
TEST(FeedExportText, CdataSectionsCannotBeEndedByTheText) {
    struct Case {
        std::vector<std::string> pieces;
        std::u16string out;
    };
    // Each "]]>" becomes "]]]]><![CDATA[>": the section closes after the two brackets and reopens
    // before '>'. Bytes below 0x20 other than tab, LF and CR become blanks, 0x7F stays, and 0xE9
    // widens to U+00E9; in "]]\x0B>" the 0x0B turns to a blank that breaks the bracket run, so
    // nothing is split.
    const Case cases[] = {
        {{"a]]>b"}, u"a]]]]><![CDATA[>b"},       {{"]]>]]>"}, u"]]]]><![CDATA[>]]]]><![CDATA[>"},
        {{"]]]]>"}, u"]]]]]]><![CDATA[>"},       {{"a]", "]>b"}, u"a]]]]><![CDATA[>b"},
        {{"]]", ">"}, u"]]]]><![CDATA[>"},       {{"]", "", "]", ">"}, u"]]]]><![CDATA[>"},
        {{"]>", "]] >", "]x]>"}, u"]>]] >]x]>"}, {{"\x01\x1F\x7F\t\n\r"}, u"  \x7F\t\n\r"},
        {{std::string("x\0y", 3)}, u"x y"},      {{"\xE9]]\x0B>"}, u"\u00e9]] >"},
    };
    for (const Case& c : cases) {
        MemoryOutput out;
        CdataTextWriter writer(out);
        for (const std::string& piece : c.pieces) {
            writer.Write(piece);
        }
        EXPECT_EQ(out.text_, c.out) << testing::PrintToString(c.pieces);
    }
}

// The writer looks at 16 bytes at a time where it can: on texts of every length, with the
// special bytes anywhere in or across the blocks, both forms of the run search agree, and the
// writer gives what a byte-by-byte reading of the rules gives.
TEST(FeedExportText, TheFastRunSearchAgreesWithTheRules) {
    // The reference reading: brackets counts the ']' just before, capped at 2, so "]]]]>" splits
    // only once, before its '>', and any other byte resets the count.
    const auto byByte = [](std::string_view text) {
        std::u16string out;
        int brackets = 0;
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte == '>' && brackets == 2) {
                out += u"]]><![CDATA[";
            }
            brackets = byte == ']' ? std::min(brackets + 1, 2) : 0;
            const bool forbidden = byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
            out += forbidden ? u' ' : static_cast<char16_t>(byte);
        }
        return out;
    };
    // A fixed seed gives the same 2000 texts on every run, so a failure repeats.
    std::mt19937 random(25);
    const char special[] = {']',  '>',    '\0', '\x01', '\t',   '\n',
                            '\r', '\x1F', ' ',  '\x7F', '\x80', '\xFF'};
    for (int round = 0; round < 2000; ++round) {
        // Lengths 0 to 69 cover empty text, text shorter than one 16-byte block and text spanning
        // several blocks.
        std::string text(random() % 70, 'a');
        for (char& c : text) {
            const unsigned pick = random() % 16;
            c = pick < 12 ? special[pick] : static_cast<char>('a' + pick);
            if (random() % 16) {  // mostly plain, so that whole blocks are too
                c = static_cast<char>(0x20 + random() % 0xE0);
            }
        }
        // Checking every suffix shifts each special byte through every offset within a block, down
        // to a rest shorter than one block.
        for (size_t from = 0; from <= text.size(); ++from) {
            const std::string_view rest = std::string_view(text).substr(from);
            ASSERT_EQ(CdataPlainRun(rest), CdataPlainRunPortable(rest))
                << testing::PrintToString(text);
        }
        MemoryOutput out;
        CdataTextWriter writer(out);
        writer.Write(text);
        ASSERT_EQ(out.text_, byByte(text)) << testing::PrintToString(text);
    }
}

// A no-break space (0xA0) followed by a blank is dropped as a pair in one scan: "a\xA0  b" loses
// "\xA0 " and keeps the second blank, while a lone 0xA0, or one with the blank before it, stays.
TEST(FeedExportText, NoBreakSpacePairsGoInOnePass) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"link\xA0 ", "link"},
        {"a\xA0  b", "a b"},
        {"\xA0\xA0 x", "\xA0x"},  // the pair a removal
                                  // forms stays
        {"\xA0", "\xA0"},
        {" \xA0", " \xA0"},
        {"\xA0 \xA0 ", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string kept;
        ForEachPieceWithoutNoBreakSpacePairs(c.in,
                                             [&kept](std::string_view piece) { kept += piece; });
        EXPECT_EQ(kept, c.out) << c.in;
    }
}

TEST(FeedExportText, TheLoggedUrlIsCutAt255Characters) {
    // The URL is 19 + 300 + 1 = 320 bytes; the cut keeps the first 255, the prefix and 236 'a's,
    // so the final 0xE9 is gone, and each kept byte widens to one UTF-16 unit.
    const std::string url = "http://example.com/" + std::string(300, 'a') + "\xE9";
    const std::u16string logged = UrlForLog(url);
    EXPECT_EQ(logged.size(), 255u);
    EXPECT_EQ(logged, platform::WidenBytes(url.substr(0, 255)));
    EXPECT_EQ(UrlForLog("\"http://x/\xE9\""), u"\"http://x/\u00e9\"") << "bytes widen one by one";
}
