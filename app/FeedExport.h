#pragma once
// The export document Temp_RSS.xml: a flat rendering of one feed's channel and items, in
// UTF-16LE with a byte-order mark, no declaration, no line breaks of its own:
//
//   <rootrss>
//     <maintitle><![CDATA[title]]></maintitle> <mainlink>..</mainlink> <maindescription>..
//     per item: <item><title> <link> <pubdate> <description> <author> <guid> <status></item>
//   </rootrss>
//
// Every field is the channel's or item's GetString text (in the ANSI code page), each byte
// widened to the UTF-16 code unit of the same value; a line feed inside it is written as CR LF.
// Link, pubdate, guid and status lose every no-break-space + space pair. The text cannot break
// the document (CdataTextWriter.h): a "]]>" in it is split over two CDATA sections, and the
// control characters XML forbids are written as blanks; every other byte is written as it is.
// The item's guid is asked for as "GUID" and its date as "pubDate".

#include <cstdint>
#include <string_view>

#include "platform/Utf16Output.h"

class QvRss;

constexpr uint32_t kPauseBeforeItemMs = 2;

enum class PairRemoval { Keep, Remove };

// One field: "<element><![CDATA[", the text (pairs removed when asked), "]]></element>".
void WriteExportField(platform::Utf16Output& out, std::u16string_view element,
                      std::string_view text, PairRemoval removal);

// Writes the whole document from the channel object. Logs "Number of Items in XML is " with the
// count after the channel fields, and pauses before each item (2 ms in the program).
void WriteFeedExport(QvRss& channel, platform::Utf16Output& out,
                     uint32_t pauseBeforeItemMs = kPauseBeforeItemMs);

// Calls `keep` with the pieces of an ANSI text that remain once every no-break space followed by
// a space is removed, in one left-to-right pass (pairs that only form through a removal stay).
// The pair is the bytes A0 20, which widen to U+00A0 U+0020.
template <class Keep>
void ForEachPieceWithoutNoBreakSpacePairs(std::string_view text, Keep keep) {
    size_t pieceStart = 0;
    for (size_t at = text.find('\xA0'); at != std::string_view::npos;
         at = text.find('\xA0', at + 1)) {
        if (at + 1 < text.size() && text[at + 1] == ' ') {
            keep(text.substr(pieceStart, at - pieceStart));
            pieceStart = at + 2;
            ++at;
        }
    }
    keep(text.substr(pieceStart));
}
