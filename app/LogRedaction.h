#pragma once
// Takes credentials out of a rendered diagnostic log before it leaves the process. The library's
// log tells the story of a call in full, and a feed URL may carry "user:password@" before its
// host: the password (as written and percent-decoded), the Basic credentials made from it, and
// the value of every Authorization or Proxy-Authorization header line become "****".
//
//   RedactCredentials("url: http://ann:pw@host/", "http://ann:pw@host/")
//       -> "url: http://ann:****@host/"

#include <string>

std::string RedactCredentials(std::string rendered, const std::string& url);
