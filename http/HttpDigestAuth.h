#pragma once
// HTTP Digest authentication (RFC 2617, MD5 with qop "auth" or none): the Authorization line
// that answers a server's challenge.
//
//   StringBuffer line;
//   if (DigestAuthorizationLine(login, password, "GET", "/feed.xml", challenge, line, log)) ...
//   // Authorization: Digest username="u", realm="r", nonce="n", uri="/feed.xml",
//   //     algorithm="MD5", response="...", qop="auth", nc=00000001, cnonce="...", opaque="o"
//
// The challenge (the WWW-Authenticate value) is read as a header field whose parameters are
// separated by ";" (NormaliseDigestChallenge), and realm, nonce, algorithm, qop and opaque are
// taken from it. Commas inside quoted values stay part of the value, so a realm such as
// "Feeds, Inc." keeps its comma; a quoted qop list such as "auth,auth-int" is answered with
// "auth". A qop that does not offer "auth" fails ("Unsupported qop for HTTP digest
// authentication."). The response is always computed the plain MD5 way, whatever algorithm the
// challenge names. The line gets no line end; the cnonce is 8 random bytes in hexadecimal.

class LogBase;
class StringBuffer;

// What the response of a Digest answer is computed from.
struct DigestInputs {
    const char* login = "";
    const char* password = "";
    const char* realm = "";
    const char* nonce = "";
    const char* method = "";
    const char* uri = "";
    const char* qop = "";  // "auth" or empty
    const char* cnonce = "";
};

// RFC 2617's request digest as 32 lower-case hexadecimal digits: HA1 = MD5(login ":" realm ":"
// password), HA2 = MD5(method ":" uri), then MD5(HA1 ":" nonce ":00000001:" cnonce ":" qop ":"
// HA2), or MD5(HA1 ":" nonce ":" HA2) without qop.
void DigestResponse(const DigestInputs& in, StringBuffer& hex);

// The challenge as a one-field header text: the first "Digest " becomes "Digest; ", every
// comma outside double quotes becomes ";", the text is trimmed, and "WWW-Authenticate: " is put
// in front unless it already begins with "WWW-Authenticate:".
void NormaliseDigestChallenge(const char* challenge, StringBuffer& headerText);

// Builds the line into `line` (emptied first); false (logged) when the challenge cannot be
// answered.
bool DigestAuthorizationLine(const char* login, const char* password, const char* method,
                             const char* uri, const char* challenge, StringBuffer& line,
                             LogBase& log);
