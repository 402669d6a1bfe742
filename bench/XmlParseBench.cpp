// The XML parser on a generated 20 MB RSS feed, beside pugixml and beside libxml2 on the same
// bytes in the same process (taking turns, see SideBySide.h), and on one element of many text
// pieces with "&" in each (the case where entities are replaced over the whole content after every
// piece).
//
// Counters: <parser>_GBps and ratio_<peer> (our time / the peer's); <parser>_peak_x_input = the
// most heap in use during one load, above what was in use before it, per input byte;
// <parser>_tree_x_input = heap still in use by the loaded document, per input byte.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/HeapCounter.h"
#include "bench/RssFeedGenerator.h"
#include "bench/SideBySide.h"
#include "core/StringBuffer.h"
#include "xml/ClsXml.h"

namespace {

constexpr size_t kFeedItems = 5000;
constexpr size_t kItemBytes = 4000;  // 5000 items of about 4 KB: about 20 MB
constexpr size_t kPieceBytes = 100;

const std::string& Feed() {
    static const std::string feed = benchfeed::MakeRssFeed(kFeedItems, kItemBytes);
    return feed;
}

// Measures one load: heap peak and heap kept, above what was in use before.
// Counting is on for the life of the object only (timed runs go uncounted).
struct HeapUse {
    size_t before;
    HeapUse() : before((heapcounter::Count(true), heapcounter::InUse())) {
        heapcounter::ResetPeak();
    }
    ~HeapUse() { heapcounter::Count(false); }
    size_t Peak() const { return heapcounter::Peak() - before; }
    size_t Kept() const { return heapcounter::InUse() - before; }
};

void Report(benchmark::State& state, size_t inputBytes, size_t peak, size_t kept) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * inputBytes));
    state.counters["input_MB"] = static_cast<double>(inputBytes) / 1e6;
    state.counters["peak_x_input"] = static_cast<double>(peak) / static_cast<double>(inputBytes);
    state.counters["kept_x_input"] = static_cast<double>(kept) / static_cast<double>(inputBytes);
}

// The three parsers on the feed. Each load builds the parser's whole tree from the bytes (ours:
// LoadXml with trimming, as the RSS object does; pugixml: load_buffer, which copies the input
// as ours does; libxml2: xmlReadMemory); the tree is let go before the next turn. The check
// counts the items under the channel and compares the last item's title text.
struct Trees {
    std::unique_ptr<ClsXml> ours;
    pugi::xml_document pugi;
    xmlDocPtr libxml2 = nullptr;
    ~Trees() { FreeLibxml2(); }
    void FreeLibxml2() {
        if (libxml2) {
            xmlFreeDoc(libxml2);
            libxml2 = nullptr;
        }
    }
};

void LoadOurs(Trees& trees) {
    trees.ours = std::make_unique<ClsXml>();
    trees.ours->LoadXml(Feed().c_str(), true);
}

void LoadPugi(Trees& trees) {
    trees.pugi.load_buffer(Feed().data(), Feed().size(), pugi::parse_default, pugi::encoding_utf8);
}

void LoadLibxml2(Trees& trees) {
    trees.FreeLibxml2();
    trees.libxml2 =
        xmlReadMemory(Feed().data(), static_cast<int>(Feed().size()), "feed.xml", nullptr, 0);
}

// The last item's title, as each tree holds it.
std::string OursLastTitle(ClsXml& root, size_t& items) {
    std::unique_ptr<ClsXml> channel(root.ChildByTag("channel", 0));
    if (!channel) {
        return {};
    }
    items = static_cast<size_t>(channel->CountChildrenByTag("item"));
    std::unique_ptr<ClsXml> item(channel->ChildByTag("item", static_cast<int32_t>(items) - 1));
    StringBuffer title;
    if (item) {
        item->ChildContentByTag("title", title);
    }
    return title.GetString();
}

std::string PugiLastTitle(const pugi::xml_document& doc, size_t& items) {
    items = 0;
    std::string title;
    for (pugi::xml_node item : doc.child("rss").child("channel").children("item")) {
        ++items;
        title = item.child_value("title");
    }
    return title;
}

std::string Libxml2LastTitle(xmlDocPtr doc, size_t& items) {
    items = 0;
    std::string title;
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
    for (xmlNodePtr channel = root ? root->children : nullptr; channel; channel = channel->next) {
        if (channel->type != XML_ELEMENT_NODE || xmlStrcmp(channel->name, BAD_CAST "channel")) {
            continue;
        }
        for (xmlNodePtr item = channel->children; item; item = item->next) {
            if (item->type != XML_ELEMENT_NODE || xmlStrcmp(item->name, BAD_CAST "item")) {
                continue;
            }
            ++items;
            for (xmlNodePtr field = item->children; field; field = field->next) {
                if (field->type == XML_ELEMENT_NODE && !xmlStrcmp(field->name, BAD_CAST "title")) {
                    xmlChar* text = xmlNodeGetContent(field);
                    title = reinterpret_cast<const char*>(text);
                    xmlFree(text);
                }
            }
        }
        break;
    }
    return title;
}

// Heap of one load, beside the tree of the last: peak during the load and what the tree keeps.
template <class Load>
void MeasureHeap(benchmark::State& state, const char* name, Trees& trees, Load load) {
    HeapUse use;
    load(trees);
    state.counters[std::string(name) + "_peak_x_input"] =
        static_cast<double>(use.Peak()) / static_cast<double>(Feed().size());
    state.counters[std::string(name) + "_tree_x_input"] =
        static_cast<double>(use.Kept()) / static_cast<double>(Feed().size());
}

sidebyside::Contestant Ours(Trees& trees) {
    return {"ours",
            [&trees] {
                trees.ours.reset();
                LoadOurs(trees);
            },
            [&trees] {
                size_t items = 0;
                const std::string title = OursLastTitle(*trees.ours, items);
                return items == kFeedItems && title.ends_with(" & more");
            }};
}

// Each peer takes turns with ours in a rotation of its own: in one rotation of all three, the
// parser after libxml2 would pay for the allocator merging the hundreds of thousands of small
// blocks libxml2 frees in its turn (the first large allocation after them does it), which is
// no part of its own work. Every parser still frees its previous tree in its own turn.
void BM_RssFeed_BesidePugixml(benchmark::State& state) {
    Trees trees;
    // The heap first, each parser alone, with nothing of the other's tree in use.
    MeasureHeap(state, "ours", trees, LoadOurs);
    trees.ours.reset();
    MeasureHeap(state, "pugixml", trees, LoadPugi);
    trees.pugi.reset();

    sidebyside::Run(state, static_cast<double>(Feed().size()),
                    {Ours(trees),
                     {"pugixml", [&] { LoadPugi(trees); },
                      [&] {
                          size_t items = 0;
                          const std::string title = PugiLastTitle(trees.pugi, items);
                          size_t ourItems = 0;
                          return items == kFeedItems &&
                                 title == OursLastTitle(*trees.ours, ourItems);
                      }}});
}
BENCHMARK(BM_RssFeed_BesidePugixml)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_RssFeed_BesideLibxml2(benchmark::State& state) {
    Trees trees;
    MeasureHeap(state, "ours", trees, LoadOurs);
    trees.ours.reset();
    MeasureHeap(state, "libxml2", trees, LoadLibxml2);
    trees.FreeLibxml2();

    sidebyside::Run(state, static_cast<double>(Feed().size()),
                    {Ours(trees),
                     {"libxml2", [&] { LoadLibxml2(trees); },
                      [&] {
                          size_t items = 0;
                          const std::string title = Libxml2LastTitle(trees.libxml2, items);
                          size_t ourItems = 0;
                          return items == kFeedItems &&
                                 title == OursLastTitle(*trees.ours, ourItems);
                      }}});
}
BENCHMARK(BM_RssFeed_BesideLibxml2)->Unit(benchmark::kMillisecond)->UseManualTime();

// One element of 100,000 pieces of 100 bytes (10 MB), each holding "&amp;".
void BM_LoadXml_ManyPieceElement(benchmark::State& state) {
    const std::string text =
        benchfeed::MakeManyPieceElement(static_cast<size_t>(state.range(0)), kPieceBytes);
    size_t peak = 0;
    size_t kept = 0;
    for (auto _ : state) {
        ClsXml xml;
        const HeapUse use;
        if (!xml.LoadXml(text.c_str(), true)) {
            state.SkipWithError("the element did not parse");
            return;
        }
        peak = use.Peak();
        kept = use.Kept();
    }
    Report(state, text.size(), peak, kept);
}
BENCHMARK(BM_LoadXml_ManyPieceElement)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The content of "<e>piece<br/>piece<br/>...</e>" built the plain way: after each piece, five
// replace-every-occurrence passes over the whole content.
void BuildPlainContent(const std::string& text, StringBuffer& content) {
    for (size_t at = 3; at < text.size();) {  // after "<e>"
        const size_t end = text.find('<', at);
        if (end == std::string::npos || end == at) {
            break;
        }
        if (!content.IsEmpty()) {
            content.AppendChar(' ');
        }
        content.AppendN(text.data() + at, static_cast<uint32_t>(end - at));
        if (content.Contains("&")) {
            content.ReplaceAll("&lt;", "<");
            content.ReplaceAll("&apos;", "'");
            content.ReplaceAll("&gt;", ">");
            content.ReplaceAll("&quot;", "\"");
            content.ReplaceAll("&amp;", "&");
        }
        at = end + 5;  // past "<br/>"
    }
}

// Quadratic; measured on fewer pieces to show the growth.
void BM_PlainWholeContentReplacement(benchmark::State& state) {
    const std::string text =
        benchfeed::MakeManyPieceElement(static_cast<size_t>(state.range(0)), kPieceBytes);
    for (auto _ : state) {
        StringBuffer content;
        BuildPlainContent(text, content);
        benchmark::DoNotOptimize(content.GetSize());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PlainWholeContentReplacement)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

// The parser and the plain way must agree on the benchmark's own input.
bool SameContentBothWays() {
    const std::string text = benchfeed::MakeManyPieceElement(2000, kPieceBytes);
    ClsXml xml;
    if (!xml.LoadXml(("<r>" + text + "</r>").c_str(), true)) {
        return false;
    }
    StringBuffer parsed;
    xml.ChildContentByTag("e", parsed);
    StringBuffer plain;
    BuildPlainContent(text, plain);
    return parsed.Equals(plain);
}

}  // namespace

int main(int argc, char** argv) {
    xmlInitParser();
    ClsXml check;
    if (!check.LoadXml(Feed().c_str(), true)) {
        std::fprintf(stderr, "the generated feed does not parse\n");
        return 1;
    }
    std::unique_ptr<ClsXml> channel(check.ChildByTag("channel", 0));
    if (!channel || channel->CountChildrenByTag("item") != static_cast<int32_t>(kFeedItems) ||
        !SameContentBothWays()) {
        std::fprintf(stderr, "the generated inputs do not parse as expected\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    xmlCleanupParser();
    return 0;
}
