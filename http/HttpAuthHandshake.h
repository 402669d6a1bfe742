#pragma once
// AuthHandshake: the token exchange of an NTLM or Negotiate handshake on the pooled connection
// of an HttpClient. The client's tokens come from an AuthTokenSource (the security package, or
// the library's own NTLM messages); each travels in the Authorization line of a GET of the same
// URL ("Authorization: NTLM <Base64>", the scheme the connection remembers), and the server's
// answer decides what follows:
//
//   NtlmExchangePackage   a token that needs an answer: a 401 or 403 carries the server's next
//                         token in its WWW-Authenticate field; a 200 means the server has
//                         accepted the client already (Kerberos often accepts the first token),
//                         which ends the handshake successfully with that response
//   NtlmFinal             the last token: only a 200 counts as success
//
// The attempts run on the persistent connection, since NTLM authenticates the connection, not
// the request. The response of the last attempt (status, header, body) stays in the call's
// result and output. A handshake has at most 10 rounds.

#include <cstdint>
#include <vector>

#include "core/DataBuffer.h"
#include "core/StringBuffer.h"
#include "http/HttpCall.h"

class AuthTokenSource;
class HttpClient;

class AuthHandshake {
public:
    // The scheme name ("NTLM" or "Negotiate") must be the one the connection remembers.
    AuthHandshake(HttpClient& client, const char* url, const AttemptFlags& flags,
                  const char* schemeName, HttpCall& call);

    // Runs the exchange; true when the server accepted the client. Logs "Authenticated".
    bool Run(AuthTokenSource& source);

private:
    enum class Answer { Challenge, Accepted, Failed };

    Answer NtlmExchangePackage(const std::vector<uint8_t>& token, DataBuffer& serverToken);
    bool NtlmFinal(const std::vector<uint8_t>& token);
    // Sends the token in a GET of the URL and reads the answer; the attempt's own outcome.
    bool SendToken(const std::vector<uint8_t>& token, const char* contextName, bool firstTry);
    bool ServerToken(DataBuffer& serverToken);

    HttpClient& client_;
    StringBuffer url_;
    AttemptFlags flags_;
    StringBuffer schemeName_;
    HttpCall& call_;
};
