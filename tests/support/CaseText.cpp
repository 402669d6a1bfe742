/*
 * Expands the values of HTTP case files into the exact bytes a test sends or expects, and renders
 * bytes back as readable text for messages. Expand runs an Expander that walks the text once with
 * a cursor. It copies plain bytes, decodes backslash escapes and replaces %-expansions: defined
 * names, ports and URLs of named servers, request texts, the temp folder, program data, the
 * repetition number, and functions such as gzip, chunked, repeat, first, len, utf16le, base64 and
 * file. A function reads an optional count in parentheses, then a braced argument. A nested
 * Expander over the same context expands that argument before the function is applied, so
 * functions nest. Every malformed value throws CaseError with a message naming the problem.
 */
#include "tests/support/CaseText.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "tests/support/TestSupport.h"

namespace httpcase {
namespace {

// The cast keeps bytes above 0x7F from reaching the <cctype> call as negative values, which it
// does not accept.
bool IsHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Expects a character that IsHex accepts. Letters of either case map through lowercasing, so 'B'
// gives 'b' - 'a' + 10 = 11.
int HexValue(char c) {
    return std::isdigit(static_cast<unsigned char>(c))
               ? c - '0'
               : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

// Window bits of 15 + 16 ask zlib for a gzip header and trailer instead of a zlib stream. The
// output is sized from deflateBound with extra room, so one deflate call with Z_FINISH compresses
// everything; the string is then cut to total_out.
std::string Gzip(const std::string& data) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        throw CaseError("zlib cannot start a gzip member");
    }
    std::string out(deflateBound(&stream, data.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    // Checked after deflateEnd so that the stream is released on both paths.
    if (status != Z_STREAM_END) {
        throw CaseError("zlib cannot finish a gzip member");
    }
    return out;
}

// A gzip member of `count` zero bytes, made a megabyte at a time so that the zeros themselves
// are never held: the kind of body that expands a thousandfold.
std::string GzipZeros(size_t count) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        throw CaseError("zlib cannot start a gzip member");
    }
    // One shared megabyte of zeros is fed again and again, at most a megabyte per round.
    static const std::vector<unsigned char> zeros(1 << 20);
    std::vector<unsigned char> buffer(1 << 16);
    std::string out;
    size_t left = count;
    int flush = Z_NO_FLUSH;
    // Each round takes up to a megabyte of what remains, and the round that empties the count uses
    // Z_FINISH. A count of 2.5 MiB makes rounds of 1 MiB, 1 MiB and 0.5 MiB. A count of 0 makes a
    // single finishing round with no input, which gives an empty gzip member.
    while (flush != Z_FINISH) {
        const size_t take = std::min(left, zeros.size());
        left -= take;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = const_cast<Bytef*>(zeros.data());
        stream.avail_in = static_cast<uInt>(take);
        // Output is drained 64 KiB at a time. A full buffer means deflate may have more to give,
        // so the loop repeats until it leaves room.
        do {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            if (deflate(&stream, flush) == Z_STREAM_ERROR) {
                deflateEnd(&stream);
                throw CaseError("zlib cannot make the gzip member");
            }
            out.append(reinterpret_cast<const char*>(buffer.data()),
                       buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

// Frames data for Transfer-Encoding: chunked. Each piece of up to chunkSize bytes gets its size in
// lowercase hex and CRLF, and a zero chunk ends the body. For example, "hello" with size 2 gives
// 2\r\nhe\r\n2\r\nll\r\n1\r\no\r\n0\r\n\r\n, and empty data gives only the final chunk.
std::string Chunked(const std::string& data, size_t chunkSize) {
    if (chunkSize == 0) {
        throw CaseError("%chunked needs a chunk size above 0");
    }
    std::string out;
    for (size_t at = 0; at < data.size(); at += chunkSize) {
        const std::string piece = data.substr(at, chunkSize);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        out += size + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// UTF-8 to UTF-16LE; the case files are ours, so malformed UTF-8 is a fault of the case.
// Base64 with "=" padding, no line breaks.
std::string Base64(const std::string& bytes) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each three input bytes form a 24-bit group, split into four 6-bit indexes; a short last
    // group pads with '='. For example, "M" (0x4D) gives group 0x4D0000 and indexes 19 and 16,
    // hence "TQ==".
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) {
            group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        if (i + 2 < bytes.size()) {
            group |= static_cast<unsigned char>(bytes[i + 2]);
        }
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
    }
    return out;
}

std::string Utf16Le(const std::string& text) {
    std::u16string units;
    for (size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The lead byte gives the sequence length. A continuation byte (0x80 to 0xBF) in lead
        // position gives 0 and is refused, as is a sequence cut short by the end of the text.
        const int length = lead < 0x80    ? 1
                           : lead >= 0xF0 ? 4
                           : lead >= 0xE0 ? 3
                           : lead >= 0xC0 ? 2
                                          : 0;
        if (length == 0 || at + length > text.size()) {
            throw CaseError("%utf16le needs UTF-8 text");
        }
        // Shifting 0x7F right by the length keeps the payload bits of the lead byte: 0x1F for two
        // bytes, 0x0F for three and 0x07 for four.
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (int i = 1; i < length; ++i) {
            code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
        }
        // Code points above 0xFFFF become a surrogate pair. U+1F600 gives 0xF600 after the
        // subtraction, which yields 0xD83D and then 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            units += static_cast<char16_t>(0xD800 + (code >> 10));
            units += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            units += static_cast<char16_t>(code);
        }
        at += length;
    }
    return testsupport::Utf16LeBytes(units);
}

// One pass over a value; `at` walks the text.
class Expander {
public:
    // Holds references to the text and the context, so both must outlive Run. Expand and Inner
    // each build and run an Expander within one expression.
    Expander(const std::string& text, const TextContext& context)
        : text_(text), context_(context) {}

    // Escape and Percent move at_ past whatever they consume, so every turn of the loop makes
    // progress.
    std::string Run() {
        std::string out;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '\\') {
                out += Escape();
            } else if (c == '%') {
                out += Percent();
            } else {
                out += c;
                ++at_;
            }
        }
        return out;
    }

private:
    std::string Escape() {
        if (at_ + 1 >= text_.size()) {
            throw CaseError("a value ends with a lone backslash");
        }
        const char c = text_[at_ + 1];
        at_ += 2;
        switch (c) {
            case 'r':
                return "\r";
            case 'n':
                return "\n";
            case 't':
                return "\t";
            case '0':
                // The NUL byte is kept inside the std::string, so values can carry binary zeros.
                return std::string(1, '\0');
            case '\\':
            case '%':
            // Escaped braces let a function argument contain a brace that Braced does not count.
            case '{':
            case '}':
                return std::string(1, c);
            case 'x':
                // For example, \x41 gives the byte 0x41. Fewer than two hex digits is an error,
                // not a shorter escape.
                if (at_ + 2 <= text_.size() && IsHex(text_[at_]) && IsHex(text_[at_ + 1])) {
                    const char byte =
                        static_cast<char>(HexValue(text_[at_]) * 16 + HexValue(text_[at_ + 1]));
                    at_ += 2;
                    return std::string(1, byte);
                }
                throw CaseError("\\x needs two hex digits");
            default:
                throw CaseError(std::string("unknown escape \\") + c);
        }
    }

    // A plain prefix match. at_ never passes the end of the text, so compare stays in range.
    bool Take(const std::string& word) {
        if (text_.compare(at_, word.size(), word) == 0) {
            at_ += word.size();
            return true;
        }
        return false;
    }

    // A whole name: the word, not followed by a further letter, digit or underscore.
    bool TakeName(const std::string& word) {
        const size_t end = at_ + word.size();
        if (text_.compare(at_, word.size(), word) != 0 ||
            (end < text_.size() &&
             (std::isalnum(static_cast<unsigned char>(text_[end])) || text_[end] == '_'))) {
            return false;
        }
        at_ = end;
        return true;
    }

    // Reads a count such as the 3 in %repeat(3){ab}, which gives ababab; missing parentheses are
    // an error.
    size_t RequiredCount(const char* function) {
        const auto count = Parenthesised();
        if (!count) {
            throw CaseError(std::string("%") + function + " needs its count in parentheses");
        }
        return Count(*count);
    }

    // The text between a "(" at the current place and its ")"; nothing when there is no "(".
    std::optional<std::string> Parenthesised() {
        if (at_ >= text_.size() || text_[at_] != '(') {
            return std::nullopt;
        }
        // The first ")" closes the group, so parentheses do not nest, and the inside is taken raw,
        // not expanded.
        const size_t close = text_.find(')', at_);
        if (close == std::string::npos) {
            throw CaseError("a \"(\" without its \")\"");
        }
        std::string inside = text_.substr(at_ + 1, close - at_ - 1);
        at_ = close + 1;
        return inside;
    }

    // The raw text between a "{" at the current place and its matching "}" (nested braces count,
    // escaped ones do not).
    std::string Braced() {
        if (at_ >= text_.size() || text_[at_] != '{') {
            throw CaseError("a function of a case value needs its argument in braces");
        }
        // Depth counts from the opening brace, so "{a{b}c}" returns a{b}c. A backslash skips the
        // byte after it, so an escaped brace leaves the depth alone. The returned text has still
        // to be expanded.
        int depth = 0;
        for (size_t i = at_; i < text_.size(); ++i) {
            if (text_[i] == '\\') {
                ++i;
            } else if (text_[i] == '{') {
                ++depth;
            } else if (text_[i] == '}' && --depth == 0) {
                std::string inside = text_.substr(at_ + 1, i - at_ - 1);
                at_ = i + 1;
                return inside;
            }
        }
        throw CaseError("a \"{\" without its \"}\"");
    }

    // Expands a function's raw argument with the same context, which is what lets expansions nest
    // inside functions and defines.
    std::string Inner(const std::string& raw) { return Expander(raw, context_).Run(); }

    // Accepts decimal digits only, with no sign; text without digits gives 0.
    size_t Count(const std::string& text) {
        size_t count = 0;
        for (char c : text) {
            if (!std::isdigit(static_cast<unsigned char>(c))) {
                throw CaseError("\"" + text + "\" is not a count");
            }
            count = count * 10 + static_cast<size_t>(c - '0');
        }
        return count;
    }

    int Port(const std::string& server) {
        // A missing callback and a negative port both mean the server is unknown.
        const int port = context_.port ? context_.port(server) : -1;
        if (port < 0) {
            throw CaseError("no server named \"" + server + "\"");
        }
        return port;
    }

    std::string Percent() {
        ++at_;  // the "%"
        // %{name} ends at the first "}", and its definition is itself expanded, so a define may
        // use other expansions.
        if (Take("{")) {
            const size_t close = text_.find('}', at_);
            if (close == std::string::npos) {
                throw CaseError("%{ without its }");
            }
            const std::string name = text_.substr(at_, close - at_);
            at_ = close + 1;
            const auto found = context_.defines.find(name);
            if (found == context_.defines.end()) {
                throw CaseError("nothing is defined as \"" + name + "\"");
            }
            return Inner(found->second);
        }
        if (TakeName("UNUSED_PORT")) {
            return std::to_string(context_.unusedPort);
        }
        if (TakeName("PORT")) {
            return std::to_string(Port(Parenthesised().value_or("")));
        }
        if (TakeName("URL")) {
            const std::string server = Parenthesised().value_or("");
            const int port = Port(server);
            // Without a host callback the URL uses loopback. There is no trailing slash, so the
            // case appends its own path, as in %URL(a)/feed.xml.
            const std::string host = context_.host ? context_.host(server) : "127.0.0.1";
            return "http://" + host + ":" + std::to_string(port);
        }
        if (TakeName("REQUEST")) {
            const auto number = Parenthesised();
            if (!number || !context_.request) {
                throw CaseError("%REQUEST(n) is known only in checks");
            }
            return context_.request(static_cast<int>(Count(*number)));
        }
        if (TakeName("TEMP")) {
            return context_.temp;
        }
        if (TakeName("DATA")) {
            // Empty data counts as no data, so this expansion works only where the caller filled
            // it in.
            if (context_.data.empty()) {
                throw CaseError("%DATA is known only in program cases");
            }
            return context_.data;
        }
        if (TakeName("I")) {
            // Repetition 0 marks a value outside a repeated answer.
            if (context_.repetition == 0) {
                throw CaseError("%I is known only in an answer given `times N`");
            }
            return std::to_string(context_.repetition);
        }
        // Take matches prefixes, so gzip-zeros must be tried before gzip. Otherwise gzip would
        // match its start and then fail to find a brace.
        if (Take("gzip-zeros")) {
            return GzipZeros(RequiredCount("gzip-zeros"));
        }
        if (Take("gzip")) {
            return Gzip(Inner(Braced()));
        }
        if (Take("chunked")) {
            const size_t size = RequiredCount("chunked");
            return Chunked(Inner(Braced()), size);
        }
        if (Take("repeat")) {
            const size_t times = RequiredCount("repeat");
            const std::string once = Inner(Braced());
            std::string out;
            // Reserving the full size up front avoids regrowth while the copies are appended.
            out.reserve(once.size() * times);
            for (size_t i = 0; i < times; ++i) {
                out += once;
            }
            return out;
        }
        if (Take("first")) {
            const size_t count = RequiredCount("first");
            // Keeps at most count bytes of the expanded argument; a count beyond its length
            // returns it whole.
            return Inner(Braced()).substr(0, count);
        }
        if (Take("len")) {
            return std::to_string(Inner(Braced()).size());
        }
        if (Take("utf16le")) {
            return Utf16Le(Inner(Braced()));
        }
        if (Take("base64")) {
            return Base64(Inner(Braced()));
        }
        if (Take("file")) {
            // The argument names a path under the fixtures folder and is expanded first, so it may
            // use defines.
            const std::string path = context_.fixtures + "/" + Inner(Braced());
            if (!testsupport::FileExists(path)) {
                throw CaseError("no fixture file " + path);
            }
            return testsupport::ReadFileBytes(path);
        }
        // Tried only after every name, because DATA and base64 begin with two hex digits and would
        // otherwise turn into URL escapes. Only the % is returned; the two digits stay for Run to
        // copy.
        if (at_ + 1 < text_.size() && IsHex(text_[at_]) && IsHex(text_[at_ + 1])) {
            return "%";  // a URL escape such as %20 stays as it is
        }
        // The message shows at most twelve bytes after the %.
        throw CaseError("unknown expansion %" + text_.substr(at_, 12));
    }

    const std::string& text_;
    const TextContext& context_;
    size_t at_ = 0;
};

}  // namespace

std::string Expand(const std::string& text, const TextContext& context) {
    return Expander(text, context).Run();
}

// Renders bytes for a test message with the escape spellings Escape reads: \r, \n, \t, \\, and
// uppercase \xHH for any other byte outside printable ASCII. A byte 0x01 followed by A and a
// newline prints as \x01A\n.
std::string Printable(const std::string& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                // The range test uses the unsigned byte, since char may be signed and bytes above
                // 0x7F would then compare as negative.
                if (byte >= 0x20 && byte < 0x7F) {
                    out += c;
                } else {
                    out += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 0xF];
                }
        }
    }
    return out;
}

}  // namespace httpcase
