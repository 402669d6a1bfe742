#include "app/CdataTextWriter.h"

#include <array>

namespace {

enum class ByteRole : uint8_t { Plain, Bracket, Greater, Forbidden };

constexpr std::array<ByteRole, 256> MakeRoles() {
    std::array<ByteRole, 256> roles{};
    for (int byte = 0; byte < 0x20; ++byte) {
        roles[byte] = ByteRole::Forbidden;
    }
    roles['\t'] = roles['\n'] = roles['\r'] = ByteRole::Plain;
    roles[']'] = ByteRole::Bracket;
    roles['>'] = ByteRole::Greater;
    return roles;
}

constexpr std::array<ByteRole, 256> kRoles = MakeRoles();

}  // namespace

void CdataTextWriter::Write(std::string_view bytes) {
    size_t runStart = 0;  // the bytes from here on are written as they are, in one piece
    for (size_t at = 0; at < bytes.size(); ++at) {
        switch (kRoles[static_cast<unsigned char>(bytes[at])]) {
            case ByteRole::Plain:
                closingBrackets_ = 0;
                break;
            case ByteRole::Bracket:
                if (closingBrackets_ < 2) {
                    ++closingBrackets_;
                }
                break;
            case ByteRole::Greater:
                if (closingBrackets_ == 2) {
                    out_.WriteWidened(bytes.substr(runStart, at - runStart));
                    out_.Write(u"]]><![CDATA[");
                    runStart = at;  // the ">" opens the new section
                }
                closingBrackets_ = 0;
                break;
            case ByteRole::Forbidden:
                out_.WriteWidened(bytes.substr(runStart, at - runStart));
                out_.Write(u" ");
                runStart = at + 1;
                closingBrackets_ = 0;
                break;
        }
    }
    out_.WriteWidened(bytes.substr(runStart));
}
