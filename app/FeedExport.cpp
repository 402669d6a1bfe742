#include "app/FeedExport.h"

#include <cstdio>
#include <memory>

#include "app/CdataTextWriter.h"
#include "app/RunLog.h"
#include "platform/Clock.h"
#include "platform/Utf16Text.h"
#include "rss/QvRss.h"

namespace {

// The one place where a field's text goes into the document: the ANSI bytes, widened, kept
// inside their CDATA section.
void WriteFieldText(platform::Utf16Output& file, std::string_view text, PairRemoval removal) {
    CdataTextWriter writer(file);
    if (removal == PairRemoval::Keep) {
        writer.Write(text);
        return;
    }
    ForEachPieceWithoutNoBreakSpacePairs(
        text, [&writer](std::string_view piece) { writer.Write(piece); });
}

// A field whose text is the source's GetString text for `tag`, fetched just before it is written.
void WriteField(platform::Utf16Output& file, std::u16string_view element, QvRss& source,
                const char* tag, PairRemoval removal) {
    WriteExportField(file, element, source.GetString(tag), removal);
}

void WriteItem(platform::Utf16Output& file, QvRss& item) {
    file.Write(u"<item>");
    WriteField(file, u"title", item, "title", PairRemoval::Keep);
    WriteField(file, u"link", item, "link", PairRemoval::Remove);
    WriteField(file, u"pubdate", item, "pubDate", PairRemoval::Remove);
    WriteField(file, u"description", item, "description", PairRemoval::Keep);
    WriteField(file, u"author", item, "author", PairRemoval::Keep);
    WriteField(file, u"guid", item, "GUID", PairRemoval::Remove);
    // The status is a constant; the pair removal leaves it as it is.
    WriteExportField(file, u"status", "UnRead", PairRemoval::Remove);
    file.Write(u"</item>");
}

}  // namespace

void WriteExportField(platform::Utf16Output& file, std::u16string_view element,
                      std::string_view text, PairRemoval removal) {
    file.Write(u"<");
    file.Write(element);
    file.Write(u"><![CDATA[");
    WriteFieldText(file, text, removal);
    file.Write(u"]]></");
    file.Write(element);
    file.Write(u">");
}

void WriteFeedExport(QvRss& channel, platform::Utf16Output& file, uint32_t pauseBeforeItemMs) {
    file.Write(u"<rootrss>");
    WriteField(file, u"maintitle", channel, "title", PairRemoval::Keep);
    WriteField(file, u"mainlink", channel, "link", PairRemoval::Keep);
    WriteField(file, u"maindescription", channel, "description", PairRemoval::Keep);

    const int32_t count = channel.ItemCount();
    char countText[24];
    std::snprintf(countText, sizeof countText, "%ld.", static_cast<long>(count));
    LogInfo(u"Number of Items in XML is ", platform::WidenBytes(countText));

    for (int32_t index = 0; index < count; ++index) {
        if (pauseBeforeItemMs) {
            platform::SleepMs(pauseBeforeItemMs);
        }
        std::unique_ptr<QvRss> item(channel.GetItem(index));
        if (!item) {
            continue;  // only when memory ran out: leave the item out, keep the document whole
        }
        WriteItem(file, *item);
    }
    file.Write(u"</rootrss>");
}
