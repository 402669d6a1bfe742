// feed-reader: downloads one RSS feed with the library's public classes and prints its channel
// and items.
//
//   feed-reader http://example.com/news/rss.xml
//
// Build it against an installed library with CMake (see CMakeLists.txt beside this file) or with
// pkg-config:
//
//   c++ feed-reader.cpp $(pkg-config --cflags --libs quorvel) -o feed-reader

#include <cstdio>
#include <memory>

#include "rss/QvRss.h"

namespace {

// Text fields come back in UTF-8 because the objects' utf8 flag is on; a missing element gives
// an empty text.
void PrintField(QvRss& object, const char* label, const char* tag) {
    const char* text = object.GetString(tag);
    std::printf("  %-12s %s\n", label, text ? text : "");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s URL\n", argv[0]);
        return 2;
    }
    QvRss feed;
    feed.SetUtf8(true);
    if (!feed.DownloadRss(argv[1])) {
        std::fprintf(stderr, "download failed: %s\n", argv[1]);
        return 1;
    }
    // The objects GetChannel and GetItem return belong to the caller.
    std::unique_ptr<QvRss> channel(feed.GetChannel(0));
    if (!channel) {
        std::fprintf(stderr, "no channel in the feed\n");
        return 1;
    }
    channel->SetUtf8(true);
    std::printf("Channel\n");
    PrintField(*channel, "title", "title");
    PrintField(*channel, "link", "link");
    PrintField(*channel, "description", "description");

    const int count = channel->ItemCount();
    std::printf("%d items\n", count);
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<QvRss> item(channel->GetItem(i));
        if (!item) {
            continue;
        }
        item->SetUtf8(true);
        std::printf("Item %d\n", i + 1);
        PrintField(*item, "title", "title");
        PrintField(*item, "link", "link");
        PrintField(*item, "date", "pubDate");
        PrintField(*item, "author", "author");
    }
    return 0;
}
