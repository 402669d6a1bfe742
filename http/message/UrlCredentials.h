#pragma once
// Keeping the credentials a URL carries where they belong.
//
// API summary:
//   HideUrlPassword(url, shown)   the URL as logs show it: a password in its user information
//       ("scheme://login:password@host/...") is written as "****"; everything else stays.
//       The user information is what stands before the last "@" of the authority (the text
//       after "://", or from the start without a scheme, up to the first "/", "\", "?" or
//       "#"); its password is what follows its first ":". A URL without one is unchanged.
//   FindUrlUserInfo(url)          the login and the password of that user information (views
//       into `url`); both empty without one, the password empty without a ":".
//   LogUrl(log, tag, url)         AddData of the URL as HideUrlPassword shows it.
//   SameOrigin(a, b)              whether two URLs go to the same server the same way: the same
//       host (in any letter case), the same port and the same scheme ("https:" or not). The
//       credentials of a request go only to the origin they were given for.

#include <string_view>

class LogBase;
class StringBuffer;

struct UrlUserInfo {
    std::string_view login;
    std::string_view password;
};

UrlUserInfo FindUrlUserInfo(std::string_view url);
void HideUrlPassword(const char* url, StringBuffer& shown);
void LogUrl(LogBase& log, const char* tag, const char* url);
bool SameOrigin(const char* a, const char* b);
