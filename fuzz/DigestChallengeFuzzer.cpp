// Drives the Digest challenge reader with arbitrary text: the normalised challenge must be one
// header field, and every answer must be one well-formed Authorization line that no byte of the
// challenge can break (no line end, the parameters in their fixed order).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/LogBase.h"
#include "core/StringBuffer.h"
#include "fuzz/FuzzSupport.h"
#include "http/HttpDigestAuth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string challenge(reinterpret_cast<const char*>(data), size);
    challenge.erase(std::find(challenge.begin(), challenge.end(), '\0'), challenge.end());

    StringBuffer header;
    NormaliseDigestChallenge(challenge.c_str(), header);
    Require(header.BeginsWith("WWW-Authenticate:"));
    Require(std::strlen(header.GetString()) == header.GetSize());

    StringBuffer line;
    LogNull log;
    if (!DigestAuthorizationLine("user", "password", "GET", "/feed.xml", challenge.c_str(), line,
                                 log)) {
        Require(line.IsEmpty());
        return 0;
    }
    Require(line.BeginsWith("Authorization: Digest username=\"user\", realm=\""));
    Require(!line.Contains("\r") && !line.Contains("\n"));
    Require(line.Contains("\", uri=\"/feed.xml\", algorithm=\""));
    Require(line.Contains(", nc=00000001, cnonce=\""));
    const int64_t response = line.IndexOf(", response=\"");
    Require(response > 0);
    const char* digest = line.GetString() + response + 12;
    Require(std::strspn(digest, "0123456789abcdef") == 32 && digest[32] == '"');
    return 0;
}
