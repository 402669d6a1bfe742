/*
 * Builds the Authorization line of HTTP Digest authentication from a WWW-Authenticate challenge.
 * DigestAuthorizationLine rewrites the challenge with NormaliseDigestChallenge into a MIME field
 * so MimeHeader can pick out realm, nonce, algorithm, qop and opaque, picks the qop with
 * ChooseQop, makes a random cnonce, and hashes through DigestResponse and HexMd5. Values go into
 * the line through AppendQuoted, which drops line breaks and NUL bytes.
 */
#include "http/HttpDigestAuth.h"

#include <initializer_list>
#include <string_view>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "core/SecureWipe.h"
#include "core/StringBuffer.h"
#include "http/message/MimeHeader.h"
#include "net/crypto/Md5.h"
#include "net/crypto/QuorvelRand.h"

namespace {

constexpr const char* kFieldName = "WWW-Authenticate";
// The nonce count is fixed, so every line claims the first use of the nonce, in the hash and after
// nc=.
constexpr const char* kNonceCount = "00000001";

// Each byte becomes two digits, high nibble first, e.g. 0x3A gives "3a".
void AppendLowerHex(const unsigned char* bytes, size_t count, StringBuffer& out) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < count; ++i) {
        out.AppendChar(kDigits[bytes[i] >> 4]);
        out.AppendChar(kDigits[bytes[i] & 0x0F]);
    }
}

// MD5 of the pieces joined by ":", as 32 lower-case hexadecimal digits (RFC 2617's H and KD).
StringBuffer HexMd5(std::initializer_list<std::string_view> pieces) {
    // e.g. pieces "a" and "b" hash the bytes "a:b"; the raw digest is wiped once converted.
    Md5 md5;
    bool first = true;
    for (std::string_view piece : pieces) {
        if (!first) {
            md5.Update(":", 1);
        }
        md5.Update(piece.data(), piece.size());
        first = false;
    }
    unsigned char digest[Md5::kDigestSize];
    md5.Final(digest);
    StringBuffer hex;
    AppendLowerHex(digest, sizeof(digest), hex);
    SecureWipeObject(digest);
    return hex;
}

std::string_view View(const StringBuffer& text) {
    return std::string_view(text.GetString(), text.GetSize());
}

// The qop to answer with: "" when none was offered, "auth" when offered (also within a list,
// and in whatever letter case the server wrote it); false when only others were offered.
bool ChooseQop(const StringBuffer& offered, StringBuffer& qop) {
    qop.Clear();
    std::string_view rest = View(offered);
    // An empty or blank qop means the server offered none, answered by the form without cnonce and
    // qop in the hash.
    if (rest.find_first_not_of(" \t") == std::string_view::npos) {
        return true;
    }
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        // Each comma-separated option is trimmed and compared without case, e.g. " auth-int, AUTH
        // " skips "auth-int" and returns "AUTH" as written.
        StringBuffer option(rest.data(), static_cast<uint32_t>(rest.substr(0, comma).size()));
        option.Trim();
        if (option.EqualsNoCase("auth")) {
            qop.SetString(option);
            return true;
        }
        // The last option has no comma after it, so the rest becomes empty and the loop ends.
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return false;
}

// name="value"; line breaks and NUL bytes of a value are left out, so that nothing a server
// puts into its challenge can end the line and start a header field of its own.
void AppendQuoted(StringBuffer& line, const char* name, const StringBuffer& value, bool first) {
    if (!first) {
        line.Append(", ");
    }
    line.Append(name);
    line.Append("=\"");
    for (char c : View(value)) {
        if (c != '\r' && c != '\n' && c != '\0') {
            line.AppendChar(c);
        }
    }
    line.AppendChar('"');
}

}  // namespace

void DigestResponse(const DigestInputs& in, StringBuffer& hex) {
    // Null inputs count as empty strings.
    auto text = [](const char* value) { return std::string_view(value ? value : ""); };
    // HA1 = MD5(login:realm:password) and HA2 = MD5(method:uri).
    StringBuffer ha1 = HexMd5({text(in.login), text(in.realm), text(in.password)});
    const StringBuffer ha2 = HexMd5({text(in.method), text(in.uri)});
    // With a qop the response is MD5(HA1:nonce:00000001:cnonce:qop:HA2), without one
    // MD5(HA1:nonce:HA2).
    hex.SetString(text(in.qop).empty() ? HexMd5({View(ha1), text(in.nonce), View(ha2)})
                                       : HexMd5({View(ha1), text(in.nonce), kNonceCount,
                                                 text(in.cnonce), text(in.qop), View(ha2)}));
    // HA1 is derived from the password, so it is wiped; HA2 is not.
    ha1.SecureClear();
}

void NormaliseDigestChallenge(const char* challenge, StringBuffer& headerText) {
    StringBuffer text(challenge);
    // Only the first "Digest " is rewritten, so the scheme becomes the field value and the
    // parameters its ';'-separated attributes, e.g. 'Digest realm="a,b", nonce="n"' becomes
    // 'Digest; realm="a,b"; nonce="n"'.
    text.ReplaceFirst("Digest ", "Digest; ");
    // Parameters are separated by commas; a comma inside a quoted value belongs to the value.
    bool quoted = false;
    // Without a writable buffer the commas stay as they are.
    if (char* bytes = text.MutableText()) {
        for (uint32_t i = 0; i < text.GetSize(); ++i) {
            if (bytes[i] == '"') {
                quoted = !quoted;
            } else if (bytes[i] == ',' && !quoted) {
                bytes[i] = ';';
            }
        }
    }
    text.Trim();
    headerText.Clear();
    // The field name is added only when missing, so a challenge passed with its header name is not
    // doubled.
    if (!text.BeginsWith("WWW-Authenticate:")) {
        headerText.Append("WWW-Authenticate: ");
    }
    headerText.Append(text);
}

bool DigestAuthorizationLine(const char* login, const char* password, const char* method,
                             const char* uri, const char* challenge, StringBuffer& line,
                             LogBase& log) {
    // The line is cleared first, so a false return leaves it empty.
    line.Clear();
    LogContext context(log, "HttpDigestAuth");
    log.AddData("login", login);
    log.AddData("httpMethod", method);
    log.AddData("httpUri", uri);
    log.AddData("WwwAuthenticate", challenge);

    StringBuffer headerText;
    NormaliseDigestChallenge(challenge, headerText);
    MimeHeader header;
    header.LoadFromText(headerText.GetString(), headerText.GetSize(), log);
    log.AddDataInt("NumMimeFields", static_cast<int32_t>(header.Count()));

    StringBuffer realm, nonce, algorithm, offeredQop, opaque;
    header.GetFieldAttribute(kFieldName, "realm", realm);
    header.GetFieldAttribute(kFieldName, "nonce", nonce);
    header.GetFieldAttribute(kFieldName, "algorithm", algorithm);
    header.GetFieldAttribute(kFieldName, "qop", offeredQop);
    header.GetFieldAttribute(kFieldName, "opaque", opaque);
    log.AddData("realm", realm.GetString());
    log.AddData("nonce", nonce.GetString());
    log.AddData("algorithm", algorithm.GetString());
    log.AddData("qop", offeredQop.GetString());
    // A missing algorithm is echoed in the line as "MD5".
    if (algorithm.IsEmpty()) {
        algorithm.SetString("MD5");
    }
    StringBuffer qop;
    if (!ChooseQop(offeredQop, qop)) {
        log.AddError("Unsupported qop for HTTP digest authentication.");
        return false;
    }

    DataBuffer random;
    // Eight random bytes make a cnonce of 16 hex digits; getting fewer bytes than asked counts as
    // failure.
    if (!QuorvelRand::RandomBytes(8, random) || random.GetSize() != 8) {
        log.AddError("No random bytes for the digest cnonce.");
        return false;
    }
    StringBuffer cnonce;
    AppendLowerHex(random.GetData(), random.GetSize(), cnonce);

    DigestInputs inputs;
    inputs.login = login;
    inputs.password = password;
    inputs.realm = realm.GetString();
    inputs.nonce = nonce.GetString();
    inputs.method = method;
    inputs.uri = uri;
    inputs.qop = qop.GetString();
    inputs.cnonce = cnonce.GetString();
    StringBuffer response;
    DigestResponse(inputs, response);

    // Fields are appended in a fixed order; nc is the one unquoted value, and opaque is echoed
    // only when the server sent one.
    line.Append("Authorization: Digest ");
    AppendQuoted(line, "username", StringBuffer(login), true);
    AppendQuoted(line, "realm", realm, false);
    AppendQuoted(line, "nonce", nonce, false);
    AppendQuoted(line, "uri", StringBuffer(uri), false);
    AppendQuoted(line, "algorithm", algorithm, false);
    AppendQuoted(line, "response", response, false);
    AppendQuoted(line, "qop", qop, false);
    line.Append(", nc=");
    line.Append(kNonceCount);
    AppendQuoted(line, "cnonce", cnonce, false);
    if (!opaque.IsEmpty()) {
        AppendQuoted(line, "opaque", opaque, false);
    }
    log.AddData("AuthorizationHdr", line.GetString());
    return true;
}
