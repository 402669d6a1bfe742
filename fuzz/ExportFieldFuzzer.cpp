// Writes arbitrary bytes as the field texts of an export document and reads it back with a strict
// XML reader: whatever a field holds, the document must be well-formed and every field must read
// back as its text (no-break-space pairs removed where asked, forbidden controls as blanks, line
// ends as XML reads them).

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "app/FeedExport.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/XmlReading.h"

namespace {

// What the export file holds: the code units, each line feed written as CR LF.
class FileLikeOutput : public platform::Utf16Output {
public:
    void Write(std::u16string_view text) override {
        for (char16_t unit : text) {
            if (unit == u'\n') {
                text_ += u'\r';
            }
            text_ += unit;
        }
    }
    const std::u16string& Text() const { return text_; }

private:
    std::u16string text_;
};

void AppendUtf8(char32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The text an XML reader must give back for a field.
std::string ExpectedReading(const std::string& text, PairRemoval removal) {
    std::string kept;
    if (removal == PairRemoval::Remove) {
        ForEachPieceWithoutNoBreakSpacePairs(text,
                                             [&kept](std::string_view piece) { kept += piece; });
    } else {
        kept = text;
    }
    std::string out;
    for (char c : kept) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\r') {
            // Written as it is, and never followed by a written line feed (a line feed goes out
            // as CR LF): the reader makes it a line feed of its own.
            out += '\n';
        } else if (byte < 0x20 && byte != '\t' && byte != '\n') {
            out += ' ';
        } else {
            AppendUtf8(byte, out);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    std::vector<std::pair<std::string, PairRemoval>> fields;
    while (input.remaining_bytes() > 0 && fields.size() < 8) {
        const PairRemoval removal = input.ConsumeBool() ? PairRemoval::Remove : PairRemoval::Keep;
        fields.emplace_back(input.ConsumeRandomLengthString(4096), removal);
    }

    FileLikeOutput out;
    out.Write(u"<rootrss>");
    for (const auto& [text, removal] : fields) {
        WriteExportField(out, u"field", text, removal);
    }
    out.Write(u"</rootrss>");

    fuzzxml::Texts texts;
    Require(fuzzxml::ReadXml(out.Text(), texts));
    size_t next = 0;
    for (const auto& [text, removal] : fields) {
        const std::string expected = ExpectedReading(text, removal);
        if (expected.empty()) {
            continue;  // an empty section leaves no character data
        }
        Require(next < texts.size());
        Require(texts[next].first == "field");
        Require(texts[next].second == expected);
        ++next;
    }
    Require(next == texts.size());
    return 0;
}
