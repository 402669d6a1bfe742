#pragma once
// The values of HTTP case files: text with escapes and %-expansions that stands for bytes. One
// value is expanded when it is needed (when a server sends it, when a check compares with it),
// so it can name things that exist only once the case runs, such as a server's port.
//
// Escapes: \r \n \t \0 \\ \% \{ \} and \xHH (two hex digits).
// Expansions:
//   %PORT  %PORT(name)     the loopback port of the main server, or of a named one
//   %URL   %URL(name)      "http://127.0.0.1:<port>" ("http://[::1]:<port>" for a server on ::1)
//   %UNUSED_PORT           a loopback port on which nothing listens (one per case)
//   %TEMP  %DATA           the case's temporary folder; the program's data folder
//   %I                     inside an answer given `times N`: the repetition, 1 to N
//   %REQUEST(n)            request n (from 1) as the main server received it
//   %{name}                the text a `define` line gave that name
//   %gzip{text}            the text as one gzip member (zlib, best compression)
//   %gzip-zeros(n)         one gzip member of n zero bytes (made without holding them)
//   %chunked(n){text}      the text in chunks of at most n bytes, with the final empty chunk
//   %repeat(n){text}       the text n times
//   %first(n){text}        the first n bytes of the text
//   %len{text}             the number of bytes of the text, in decimal
//   %utf16le{text}         UTF-8 text as UTF-16LE bytes (no byte-order mark)
//   %base64{text}          the bytes of the text in Base64 (with "=" padding)
//   %file{name}            the bytes of a fixture file of the case file's folder
// A "%" followed by anything else is kept as it is when two hex digits follow (a URL escape such
// as %20); otherwise it is an error, so that a misspelt name never passes silently.

#include <functional>
#include <map>
#include <stdexcept>
#include <string>

namespace httpcase {

// A fault in a case file (a bad escape, an unknown name): the case fails with this text.
class CaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the expansions of one case refer to. A callback that is not set makes its expansion an
// error (a server script, for example, cannot name a request that has not arrived).
struct TextContext {
    std::function<int(const std::string& server)> port;  // -1 for an unknown server
    // The server's address as a URL writes it ("127.0.0.1" when not set, or "[::1]").
    std::function<std::string(const std::string& server)> host;
    std::function<std::string(int number)> request;  // request `number` of the main server
    std::map<std::string, std::string> defines;
    std::string temp;
    std::string data;
    std::string fixtures;  // the folder %file names are relative to
    int unusedPort = 0;
    int repetition = 0;  // %I; 0 outside a repeated answer
};

std::string Expand(const std::string& text, const TextContext& context);

// Bytes shown readably in a failure message: printable ASCII as it is, everything else escaped
// the way case files write it, so that the text can be pasted back into a case.
std::string Printable(const std::string& bytes);

}  // namespace httpcase
