/*
 * Exercises Logger, which builds a tree of contexts and entries under a root context and renders
 * it as XML, indented text or HTML. Entries go to the innermost open context. CloseContext removes
 * an inner context that received nothing and never closes the root. The three helpers render into
 * a new StringBuffer. The XML one starts with text in the buffer, so the tests also show that
 * rendering replaces the output rather than appending to it. LogNull is a LogBase that keeps
 * nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/LogEntry2.h"
#include "core/Logger.h"
#include "core/StringBuffer.h"
#include "platform/Clock.h"
#include "tests/support/TestSupport.h"

namespace {

std::string Xml(Logger& log) {
    StringBuffer out("stale text that must be cleared");
    log.GetAsXml(out);
    return out.GetString();
}
std::string Text(Logger& log) {
    StringBuffer out;
    log.GetAsText(out);
    return out.GetString();
}
std::string Html(Logger& log) {
    StringBuffer out;
    log.GetAsHtml(out);
    return out.GetString();
}

}  // namespace

TEST(Logger, StartsWithTheRootContextOnly) {
    Logger log;
    EXPECT_EQ(Xml(log), "<QuorvelLog>\r\n</QuorvelLog>\r\n");
    EXPECT_EQ(Text(log), "QuorvelLog:\r\n");
}

TEST(Logger, DataTagsAreCleanedAndAbsentValuesShown) {
    Logger log;
    // Tags are trimmed and inner blanks become underscores. A tag that is blank or null is
    // refused, while a null value is kept and shown as (NULL).
    EXPECT_TRUE(log.AddData("  read timeout value ", "20"));
    EXPECT_FALSE(log.AddData(" \t ", "x"));
    EXPECT_FALSE(log.AddData(nullptr, "x"));
    EXPECT_TRUE(log.AddData("host", nullptr));
    log.AddDataInt("n", -5);
    log.AddDataInt64("big", 9000000000LL);
    // Hex values are written in lower case with a 0x prefix.
    log.AddDataHex("flags", 0xBEEF);
    log.AddError(nullptr);  // writes nothing
    EXPECT_EQ(Xml(log),
              "<QuorvelLog>\r\n"
              "<read_timeout_value>20</read_timeout_value>\r\n"
              "<host>(NULL)</host>\r\n"
              "<n>-5</n>\r\n"
              "<big>9000000000</big>\r\n"
              "<flags>0xbeef</flags>\r\n"
              "</QuorvelLog>\r\n");
}

TEST(Logger, XmlWrapsSpecialTextsInCdata) {
    struct Case {
        const char* value;
        const char* rendered;
    };
    // A value holding '<', '&', a newline or a tab is wrapped in CDATA. A value that already is a
    // complete CDATA section is written as it is. One that only opens a section is wrapped again.
    const Case cases[] = {
        {"a<b", "<![CDATA[a<b]]>"},
        {"a&b", "<![CDATA[a&b]]>"},
        {"line\nbreak", "<![CDATA[line\nbreak]]>"},
        {"tab\there", "<![CDATA[tab\there]]>"},
        {"plain \"quoted\"", "plain \"quoted\""},
        {"<![CDATA[<x>]]>", "<![CDATA[<x>]]>"},
        {"<![CDATA[ only opened <", "<![CDATA[<![CDATA[ only opened <]]>"},
    };
    for (const Case& c : cases) {
        Logger log;
        log.AddData("v", c.value);
        EXPECT_EQ(Xml(log),
                  std::string("<QuorvelLog>\r\n<v>") + c.rendered + "</v>\r\n</QuorvelLog>\r\n")
            << c.value;
    }
    Logger log;
    log.AddError("bad <thing>");
    log.AddInfo("fine");
    // A raw entry is inserted unescaped, an error is wrapped like a special data value, and plain
    // info is written as it is.
    log.AddRaw("<raw/>");
    EXPECT_EQ(Xml(log),
              "<QuorvelLog>\r\n<error><![CDATA[bad <thing>]]></error>\r\n<info>fine</info>\r\n"
              "<raw/>\r\n</QuorvelLog>\r\n");
}

TEST(Logger, EmptyInnerContextsVanishButTheMethodContextStays) {
    Logger log;
    log.OpenContext("Method");
    log.OpenContext("QuietStep");
    // Inner contexts that end with no entries are removed on close. The outermost method context
    // is kept even when empty, as the second log shows.
    log.CloseContext();
    log.OpenContext("Step");
    log.AddInfo("did something");
    log.OpenContext("Inner");
    log.CloseContext();
    log.CloseContext();
    log.CloseContext();
    EXPECT_EQ(Xml(log),
              "<QuorvelLog>\r\n<Method>\r\n<Step>\r\n<info>did something</info>\r\n</Step>\r\n"
              "</Method>\r\n</QuorvelLog>\r\n");

    Logger empty;
    empty.OpenContext("Method");
    empty.CloseContext();
    EXPECT_EQ(Xml(empty), "<QuorvelLog>\r\n<Method>\r\n</Method>\r\n</QuorvelLog>\r\n");
}

TEST(Logger, ExtraClosesKeepTheRoot) {
    Logger log;
    // Closes beyond the root are ignored, so later entries still land in the root.
    log.CloseContext();
    log.CloseContext();
    log.AddInfo("still here");
    EXPECT_EQ(log.Tree().OpenContextCount(), 1u);
    EXPECT_EQ(Xml(log), "<QuorvelLog>\r\n<info>still here</info>\r\n</QuorvelLog>\r\n");
}

TEST(Logger, TextRenderingOfANestedCall) {
    Logger log;
    log.OpenContext("DownloadRss");
    log.AddData("url", "http://example.com/feed.xml");
    log.OpenContext("HttpGet");
    log.AddData("status", "404");
    log.CloseContext();
    log.AddError("Failed.");
    log.CloseContext();
    // The text form indents two spaces per level, writes data as "tag: value" and error text
    // alone. The empty-looking HttpGet stays because it holds an entry.
    EXPECT_EQ(Text(log),
              "QuorvelLog:\r\n"
              "  DownloadRss:\r\n"
              "    url: http://example.com/feed.xml\r\n"
              "    HttpGet:\r\n"
              "      status: 404\r\n"
              "    Failed.\r\n");
}

TEST(Logger, HtmlRenderingEscapesValuesNotTags) {
    Logger log;
    log.OpenContext("Get");
    log.AddData("q", "a<b & \"c\">");
    log.AddError("x>y");
    log.CloseContext();
    // HTML nests each context in a blockquote and escapes values and error text but not the
    // context names. Each line ends with <br>.
    EXPECT_EQ(Html(log),
              "QuorvelLog:<blockquote>\r\n"
              "Get:<blockquote>\r\n"
              "q: a&lt;b &amp; &quot;c&quot;&gt;<br>\r\n"
              "x&gt;y<br>\r\n"
              "</blockquote>\r\n<br>\r\n"
              "</blockquote>\r\n<br>\r\n");
}

TEST(Logger, ResetStartsAFreshTree) {
    Logger log;
    log.OpenContext("A");
    log.AddInfo("x");
    // ResetLog discards the whole tree, open contexts included, leaving only the root open.
    log.ResetLog();
    EXPECT_EQ(Xml(log), "<QuorvelLog>\r\n</QuorvelLog>\r\n");
    EXPECT_EQ(log.Tree().OpenContextCount(), 1u);
}

TEST(Logger, DeepNestingRendersAndDiesWithoutRecursion) {
    Logger log;
    // 200000 levels is deep enough that a recursive walk could exhaust the stack. Both rendering
    // and ResetLog are expected to finish.
    for (int i = 0; i < 200000; ++i) {
        log.OpenContext("c");
    }
    log.AddInfo("bottom");
    StringBuffer out;
    log.GetAsXml(out);
    EXPECT_TRUE(out.Contains("<c>\r\n<info>bottom</info>\r\n</c>\r\n"));
    EXPECT_TRUE(out.EndsWith("</c>\r\n</QuorvelLog>\r\n"));
    log.ResetLog();
}

TEST(Logger, ExtraOperationsOnTopOfTheVirtualOnes) {
    Logger log;
    const unsigned char bytes[3] = {0xDE, 0xAD, 0x01};
    // Bytes are written as upper-case pairs grouped two bytes at a time, so three bytes read "DEAD
    // 01". Null data logs an error entry instead.
    log.LogDataHex("key", bytes, 3);
    log.LogDataHex("none", nullptr, 0);
    log.LogSystemErrorCode(0);
    // Code 2 is logged as its system message under a WindowsError tag.
    log.LogSystemErrorCode(2);
    log.LogElapsedMs("t", platform::TickCount());
    // A start tick in the future logs nothing at all.
    log.LogElapsedMs("future", platform::TickCount() + 100000);
    const std::string xml = Xml(log);
    EXPECT_NE(xml.find("<key>DEAD 01</key>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<error>No binary data to log</error>"), std::string::npos);
    EXPECT_NE(xml.find("<WindowsError>No such file or directory</WindowsError>"),
              std::string::npos);
    EXPECT_NE(xml.find("<t>Elapsed time: 0 millisec</t>"), std::string::npos);
    EXPECT_EQ(xml.find("future"), std::string::npos);
}

TEST(Logger, WriteLogFileWritesTheXml) {
    testsupport::TempFolder dir;
    Logger log;
    log.AddInfo("saved");
    ASSERT_TRUE(log.WriteLogFile(false, (dir / "log.xml").c_str()));
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "log.xml"),
              "<QuorvelLog>\r\n<info>saved</info>\r\n</QuorvelLog>\r\n");
    // A path whose folder does not exist makes the write fail.
    EXPECT_FALSE(log.WriteLogFile(false, (dir / "no/such/folder.xml").c_str()));
}

TEST(Logger, SeveralThreadsWriteToOneLog) {
    Logger log;
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // Four threads each append 1000 entries to the root. All 4000 arrive only if AddDataInt
        // serializes its changes to the tree.
        writers.emplace_back([&log] {
            for (int i = 0; i < 1000; ++i) {
                log.AddDataInt("i", i);
            }
        });
    }
    for (auto& w : writers) {
        w.join();
    }
    EXPECT_EQ(log.Tree().Root()->ChildCount(), 4000u);
}

TEST(LogNull, KeepsNothingAndReportsSuccess) {
    LogNull log;
    LogBase& base = log;
    // Every LogNull call reports success, and rendering leaves the output buffer untouched.
    EXPECT_TRUE(base.AddError("x"));
    EXPECT_TRUE(base.OpenContext("c"));
    EXPECT_TRUE(base.AddData("t", "v"));
    StringBuffer out("unchanged");
    base.GetAsXml(out);
    EXPECT_STREQ(out.GetString(), "unchanged");
}

// Entries kept by reference read exactly as copied ones, in every rendering and in the tree.
TEST(Logger, FixedDataReadsAsCopiedData) {
    Logger fixed;
    Logger copied;
    for (Logger* log : {&fixed, &copied}) {
        log->OpenContext("Method");
        if (log == &fixed) {
            // The fixed values are string literals, so they outlive the log that keeps them by
            // reference.
            log->AddFixedData("DllDate", "Feb 28 2011");
            log->AddFixedData("Value", "a<b");
            log->AddFixedData("Nothing", nullptr);
        } else {
            log->AddData("DllDate", "Feb 28 2011");
            log->AddData("Value", "a<b");
            log->AddData("Nothing", nullptr);
        }
        log->OpenContext("Step");
        log->CloseContext();  // empty: dropped after fixed entries as after copied ones
        log->CloseContext();
    }
    EXPECT_EQ(Xml(fixed), Xml(copied));
    EXPECT_EQ(Text(fixed), Text(copied));
    EXPECT_EQ(Html(fixed), Html(copied));
    EXPECT_EQ(Xml(fixed),
              "<QuorvelLog>\r\n<Method>\r\n<DllDate>Feb 28 2011</DllDate>\r\n"
              "<Value><![CDATA[a<b]]></Value>\r\n<Nothing>(NULL)</Nothing>\r\n</Method>\r\n"
              "</QuorvelLog>\r\n");
}

// The log keeps its storage from one call to the next: what a later call writes must read
// right, whether the earlier one wrote more or less, and a log once read stays right as it
// goes on.
TEST(Logger, ClearedLogReadsRightCallAfterCall) {
    // Entry counts follow (call * 7) % 23, so calls both grow and shrink. Call 3 writes 21 entries
    // and call 4 only 5, which tests reused storage after a longer call. Values vary in length as
    // entry * 13 % 300.
    Logger log;
    for (int call = 0; call < 50; ++call) {
        log.ResetLog();
        log.OpenContext("Call");
        std::string expected = "QuorvelLog:\r\n  Call:\r\n";
        for (int entry = 0; entry < (call * 7) % 23; ++entry) {
            const std::string value(static_cast<size_t>(entry * 13 % 300), 'v');
            log.AddData("n", value.c_str());
            expected += "    n: " + value + "\r\n";
            if (entry == 3) {
                // Rendering midway, then adding more entries, checks that a log already read still
                // renders correctly afterwards.
                EXPECT_EQ(Text(log).substr(0, 30), expected.substr(0, 30));  // read midway
            }
        }
        log.CloseContext();
        ASSERT_EQ(Text(log), expected) << "call " << call;
    }
}
