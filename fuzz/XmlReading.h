#pragma once
// Reads a document the way any strict XML 1.0 reader would (expat), for harnesses whose output
// must always be one well-formed document. The document is handed over as UTF-16 code units and
// read as UTF-16LE bytes with a byte-order mark, the form the export file has.

#include <expat.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fuzzxml {

// The elements that hold text, in document order: tag and character data (UTF-8, line ends
// normalised as XML does).
using Texts = std::vector<std::pair<std::string, std::string>>;

// True when the document is well-formed; `texts` then holds what it reads as.
inline bool ReadXml(std::u16string_view document, Texts& texts) {
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : document) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    struct State {
        Texts* texts;
        std::vector<std::pair<std::string, std::string>> open;
    } state{&texts, {}};
    texts.clear();
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* name, const XML_Char**) {
            static_cast<State*>(data)->open.emplace_back(name, "");
        },
        [](void* data, const XML_Char*) {
            auto* s = static_cast<State*>(data);
            if (!s->open.back().second.empty()) {
                s->texts->push_back(s->open.back());
            }
            s->open.pop_back();
        });
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
        auto* s = static_cast<State*>(data);
        if (!s->open.empty()) {
            s->open.back().second.append(text, static_cast<size_t>(length));
        }
    });
    const bool parsed =
        XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return parsed;
}

}  // namespace fuzzxml
