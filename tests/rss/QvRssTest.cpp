/*
 * Tests how the feed object returns strings. By default it converts the feed's UTF-8 to the ANSI
 * code page named by QV_ANSI_CODEPAGE. SetUtf8 switches a single object to UTF-8, both for the
 * values it returns and for the tag names it is given. GetString's returned pointers come from a
 * ring of ten buffers per object. Each test builds its feed with Feed and owns the channel and
 * item objects it takes through unique_ptr. The last test checks that QvRssCb passes abort checks
 * to an application's QvRssProgress, or answers them itself when there is none.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/ProgressMonitor.h"
#include "platform/Clock.h"
#include "rss/QvRss.h"
#include "rss/QvRssCb.h"
#include "tests/support/TestSupport.h"

namespace {

// Loads the text into a fresh object. A failed load is recorded as a test failure, but the object
// is still returned so that the caller's own assertions report what follows.
std::unique_ptr<QvRss> Feed(const char* text) {
    auto feed = std::make_unique<QvRss>();
    EXPECT_TRUE(feed->Impl().LoadFeedText(text));
    return feed;
}

// A channel title made of multi-byte UTF-8 sequences, plus eleven items: one more than the result
// ring holds, so the ring test can see storage reused.
const char kFeed[] =
    "<rss><channel><title>Caf\xC3\xA9 \xE2\x82\xAC \xCE\xBB</title>"
    "<item><title>t0</title></item><item><title>t1</title></item>"
    "<item><title>t2</title></item><item><title>t3</title></item>"
    "<item><title>t4</title></item><item><title>t5</title></item>"
    "<item><title>t6</title></item><item><title>t7</title></item>"
    "<item><title>t8</title></item><item><title>t9</title></item>"
    "<item><title>t10</title></item></channel></rss>";

// An application progress sink that counts how often it is asked and requests an abort every time.
class AbortingProgress : public QvRssProgress {
public:
    void AbortCheck(bool& abort) override {
        ++asked;
        abort = true;
    }
    int asked = 0;
};

}  // namespace

TEST(QvRss, StringsComeOutInTheAnsiCodePageByDefault) {
    // Removing the variable for this test's scope makes the object fall back to its default code
    // page.
    testsupport::ScopedEnv ansi("QV_ANSI_CODEPAGE", std::nullopt);
    auto feed = Feed(kFeed);
    std::unique_ptr<QvRss> channel(feed->GetChannel(0));
    ASSERT_TRUE(channel);
    EXPECT_FALSE(channel->Utf8());
    EXPECT_STREQ(channel->GetString("title"), "Caf\xE9 \x80 ")
        << "lambda has no 1252 byte, not even a best fit";
    channel->SetUtf8(true);
    EXPECT_STREQ(channel->GetString("title"), "Caf\xC3\xA9 \xE2\x82\xAC \xCE\xBB");
    std::unique_ptr<QvRss> item(channel->GetItem(0));
    EXPECT_FALSE(item->Utf8()) << "a handed-out object starts with the defaults";
    QvString out;
    EXPECT_TRUE(item->GetString("title", out));
    EXPECT_STREQ(out.GetAnsi(), "t0");
    EXPECT_EQ(channel->ItemCount(), 11);
}

TEST(QvRss, TagsAreReadInTheObjectsEncoding) {
    // Pins the ANSI code page so that the ANSI cases convert their tag bytes with a known table.
    testsupport::ScopedEnv ansi("QV_ANSI_CODEPAGE", "1252");
    auto feed = Feed(
        "<rss><channel><title>plain</title><caf\xC3\xA9>accented</caf\xC3\xA9>"
        "<\xCE\xBB>greek</\xCE\xBB></channel></rss>");
    std::unique_ptr<QvRss> channel(feed->GetChannel(0));
    ASSERT_TRUE(channel);
    struct Case {
        bool utf8;
        const char* tag;
        const char* value;
    };
    const Case cases[] = {
        {false, "title", "plain"},
        {false, "caf\xE9", "accented"},  // the ANSI tag is converted to find the element
        {false, "caf\xC3\xA9", ""},      // read as ANSI, these bytes name another element
        {false, "\xEF\xBB\xBFtitle", ""},
        {false, "", ""},
        {true, "title", "plain"},
        {true, "caf\xC3\xA9", "accented"},
        {true, "\xCE\xBB", "greek"},
        {true, "\xEF\xBB\xBFtitle", "plain"},  // a UTF-8 byte-order mark is dropped
        {true, "caf\xE9", ""},
    };
    // SetUtf8 changes how the tag argument is read, not only how the result is written. Each
    // result is read back with GetUtf8, so every expected value is compared in UTF-8.
    for (const Case& c : cases) {
        channel->SetUtf8(c.utf8);
        QvString out;
        EXPECT_TRUE(channel->GetString(c.tag, out));
        EXPECT_STREQ(out.GetUtf8(), c.value) << c.tag << (c.utf8 ? " (UTF-8)" : " (ANSI)");
    }
    {
        // The expectation relies on the code page being looked up at call time: the same channel,
        // still in ANSI mode, now reads the tag byte through another table, and the old value
        // comes back when this scope ends.
        testsupport::ScopedEnv greek("QV_ANSI_CODEPAGE", "1253");
        channel->SetUtf8(false);
        EXPECT_STREQ(channel->GetString("\xEB"), "greek") << "lambda in windows-1253";
    }
}

TEST(QvRss, TheResultRingHoldsTenStrings) {
    auto feed = Feed(kFeed);
    std::unique_ptr<QvRss> channel(feed->GetChannel(0));
    // Raw pointers are kept to compare storage; string copies are kept to check contents after
    // later calls have run.
    std::vector<const char*> results;
    std::vector<std::string> copies;
    for (int i = 0; i < 11; ++i) {
        std::unique_ptr<QvRss> item(channel->GetItem(i));
        // Ask the channel, so the ring of one object is used.
        results.push_back(channel->GetString("title"));
        copies.push_back(results.back());
    }
    for (int i = 0; i < 10; ++i) {
        for (int j = i + 1; j < 10; ++j) {
            EXPECT_NE(results[i], results[j]);
        }
    }
    EXPECT_EQ(results[0], results[10]) << "the eleventh call reuses the first one's storage";
    EXPECT_STREQ(results[1], copies[1].c_str()) << "the second is still intact";
}

TEST(QvRssCb, ForwardsAbortChecksToTheApplication) {
    // With no application, AbortCheck clears the flag and TimedAbortCheck leaves it untouched.
    QvRssCb withoutApplication(nullptr);
    bool abort = false;
    withoutApplication.AbortCheck(abort);
    EXPECT_FALSE(abort);
    abort = true;
    withoutApplication.TimedAbortCheck(0, abort);
    EXPECT_TRUE(abort) << "left as the caller set it";

    AbortingProgress application;
    QvRssCb adapter(&application);
    // After the short sleep, Heartbeat's true result and a count of one show that the application
    // was asked once and that its abort came back through the adapter.
    ProgressMonitor monitor(&adapter, 0);
    platform::SleepMs(5);
    EXPECT_TRUE(monitor.Heartbeat(1));
    EXPECT_EQ(application.asked, 1);
}
