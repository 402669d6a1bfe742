#pragma once
// AuthTokenSource: where the client's tokens of an NTLM or Negotiate handshake come from. The
// handshake (HttpAuthHandshake.h) carries them to the server in Authorization lines and brings
// the server's tokens back; a source turns each server token into the next client token.
// Two sources exist: the security package (MsSspi) and the library's own NTLM messages.

#include <cstddef>
#include <cstdint>
#include <vector>

class LogBase;

class AuthTokenSource {
public:
    enum class Step {
        Continue,  // send the token; the server's answer is needed
        Complete,  // send the token as the last one
        Failed,    // logged
    };

    virtual ~AuthTokenSource();
    virtual Step FirstToken(std::vector<uint8_t>& token, LogBase& log) = 0;
    virtual Step NextToken(const uint8_t* serverToken, size_t size, std::vector<uint8_t>& token,
                           LogBase& log) = 0;
};
