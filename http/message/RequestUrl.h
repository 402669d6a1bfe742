#pragma once
// Getting a URL ready for a request.
//
// API summary:
//   PrepareRequestUrl(url, prepared, parts, log)   the quick GET's first step: trims the URL,
//       writes every blank as "%20" and parses it. When the URL carries both a login and a
//       password, "//login:password@" is taken out of `prepared` (the caller moves the two from
//       `parts` into its settings), so the credentials never travel in the URL. A null URL fails
//       with "Failed to parse URL".
//   CheckUrlBeforeRequest(url, maxUrlLen, log)     the checks at the start of every request, in
//       order: a URL containing "about:blank" (any letter case) is skipped with success and no
//       network activity; a URL longer than maxUrlLen bytes fails. Parsing follows separately.
//   HasControlCharacters(text)     whether the text holds a byte below 0x20 or DEL (0x7F). In a
//       request line or a Host field such a byte (a CR or LF above all) would end the line and
//       start lines of the sender's choosing, so no such text goes into a request.

#include <cstdint>
#include <string_view>

#include "http/message/UrlParse.h"

class LogBase;
class StringBuffer;

bool PrepareRequestUrl(const char* url, StringBuffer& prepared, ParsedUrl& parts, LogBase& log);

enum class UrlCheck {
    Proceed,         // go on with the request
    SkipAboutBlank,  // end the request with success and an empty output
    Fail,            // the URL is too long
};

constexpr int32_t kDefaultMaxUrlLen = 2000;

UrlCheck CheckUrlBeforeRequest(const StringBuffer& url, int32_t maxUrlLen, LogBase& log);

bool HasControlCharacters(std::string_view text);
