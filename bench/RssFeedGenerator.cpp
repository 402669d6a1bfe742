/*
 * Builds deterministic benchmark text: an RSS 2.0 feed whose items mix escaped HTML descriptions
 * with CDATA content, and one long element of repeated pieces. A small linear congruential
 * generator picks each word from a fixed list of 18. Each builder starts its own generator from
 * the same state, so equal arguments always give equal bytes. Items and pieces grow word by word
 * until a byte target is reached, so they slightly overshoot it.
 */
#include "bench/RssFeedGenerator.h"

#include <cstdint>
#include <string>

namespace benchfeed {
namespace {

// A small deterministic generator (the benchmark input must not change between runs).
class Words {
public:
    const char* Next() {
        static const char* kWords[] = {"market",  "report", "quarter", "growth",  "energy",
                                       "policy",  "update", "city",    "council", "budget",
                                       "science", "data",   "network", "school",  "weather",
                                       "season",  "review", "team"};
        // The multiply-add wraps modulo 2^64. The upper bits are taken, because the low bits of
        // such a generator repeat with short periods.
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return kWords[(state_ >> 33) % (sizeof kWords / sizeof kWords[0])];
    }

private:
    uint64_t state_ = 42;
};

// Appends count words separated by spaces, ending with a full stop. A count of 0 appends nothing.
void AppendSentence(std::string& out, Words& words, int count) {
    for (int i = 0; i < count; ++i) {
        out += words.Next();
        out += i + 1 < count ? " " : ".";
    }
}

// HTML as a feed carries it in a description: escaped once, with the HTML's own entities
// escaped twice.
void AppendEscapedHtml(std::string& out, Words& words, size_t bytes) {
    const size_t start = out.size();
    // The loop stops only after a whole paragraph is appended, so at least bytes are added,
    // overshooting by up to one paragraph. A bytes value of 0 adds nothing.
    while (out.size() - start < bytes) {
        out += "&lt;p&gt;&lt;a href=&quot;http://example.test/";
        out += words.Next();
        out += "?id=1&amp;amp;ref=rss&quot;&gt;";
        AppendSentence(out, words, 3);
        out += "&lt;/a&gt; ";
        AppendSentence(out, words, 12);
        out += " &amp;ldquo;";
        AppendSentence(out, words, 5);
        out += "&amp;rdquo; &amp;amp; ";
        AppendSentence(out, words, 8);
        out += "&lt;/p&gt;\n";
    }
}

}  // namespace

std::string MakeRssFeed(size_t items, size_t itemBytes) {
    Words words;
    std::string feed;
    // The reservation is only an estimate. Each item overshoots itemBytes a little, and the header
    // and footer add a few hundred bytes.
    feed.reserve(items * (itemBytes + 200) + 1000);
    feed +=
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<rss version=\"2.0\" xmlns:content=\"http://purl.org/rss/1.0/modules/content/\">\n"
        "<channel>\n"
        "  <title>Benchmark News &amp; Views</title>\n"
        "  <link>http://example.test/</link>\n"
        "  <description>Everything &lt;b&gt;new&lt;/b&gt; &#8211; daily</description>\n"
        "  <language>en-us</language>\n";
    for (size_t i = 0; i < items; ++i) {
        const size_t start = feed.size();
        feed += "  <item>\n    <title>";
        AppendSentence(feed, words, 6);
        feed += " &amp; more</title>\n    <link>http://example.test/item/" + std::to_string(i) +
                "</link>\n";
        // Minutes run from 10 to 59 as i goes around 50, so every date stays well formed.
        feed += "    <pubDate>Mon, 07 Feb 2011 10:" + std::to_string(10 + i % 50) +
                ":00 GMT</pubDate>\n";
        feed += "    <guid isPermaLink=\"false\">item-" + std::to_string(i) + "</guid>\n";
        feed += "    <author>editor@example.test (The Editor)</author>\n";
        feed += "    <category>";
        feed += words.Next();
        feed += "</category>\n    <description>";
        // With itemBytes 4000, the description takes at least 2400 bytes. The CDATA body then
        // fills the item up to 3960 bytes from its start, and the closing tags bring it to roughly
        // 4000.
        AppendEscapedHtml(feed, words, itemBytes * 3 / 5);
        feed += "</description>\n    <content:encoded><![CDATA[<div class=\"body\">";
        // If the description has already passed the target, no paragraph is added.
        while (feed.size() - start < itemBytes - 40) {
            feed += "<p>";
            AppendSentence(feed, words, 14);
            feed += " &amp; &#8217;quoted&#8217;</p>";
        }
        feed += "</div>]]></content:encoded>\n  </item>\n";
    }
    feed += "</channel>\n</rss>\n";
    return feed;
}

// Produces one <e> element holding pieces runs of text. Each starts with an entity and is padded
// with words until it reaches at least pieceBytes, then ends in <br/>.
std::string MakeManyPieceElement(size_t pieces, size_t pieceBytes) {
    Words words;
    std::string text = "<e>";
    text.reserve(pieces * (pieceBytes + 5) + 10);
    for (size_t i = 0; i < pieces; ++i) {
        const size_t start = text.size();
        text += "Tom &amp; Jerry";
        while (text.size() - start < pieceBytes) {
            text += ' ';
            text += words.Next();
        }
        text += "<br/>";
    }
    text += "</e>";
    return text;
}

}  // namespace benchfeed
