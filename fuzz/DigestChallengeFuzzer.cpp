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
    // The values come from the challenge and may hold anything but line ends, so the response
    // is looked for at every place its name occurs.
    bool digestFound = false;
    for (int64_t at = line.IndexOf(", response=\""); at >= 0 && !digestFound;
         at = line.IndexOf(", response=\"", static_cast<uint32_t>(at + 1))) {
        const char* digest = line.GetString() + at + 12;
        digestFound = std::strspn(digest, "0123456789abcdef") == 32 &&
                      std::strncmp(digest + 32, "\", qop=\"", 8) == 0;
    }
    Require(digestFound);
    return 0;
}
