/*
 * Drives an NTLM or Negotiate token exchange. Run asks the token source for each client token,
 * NtlmExchangePackage sends one and turns the reply into an Answer, and NtlmFinal sends the last
 * one. Both go through SendToken, which places the Base64 token in settings.authToken for that
 * single attempt, so the request builder writes it as the Authorization line, and then clears it.
 * ServerToken takes the scheme's challenge from a 401 or 403 reply and decodes it for the next
 * NextToken call. Every attempt resets the call's result and output, so only the last response
 * remains.
 */
#include "http/HttpAuthHandshake.h"

#include <string_view>

#include "core/AsciiText.h"
#include "core/ExtPtrArray.h"
#include "core/LogBase.h"
#include "encoding/Base64.h"
#include "http/AuthTokenSource.h"
#include "http/HttpClient.h"
#include "http/HttpControl.h"
#include "http/HttpResult.h"
#include "http/message/MimeField.h"
#include "net/OutputSink.h"

namespace {

// Rounds are counted from zero and the check comes before each send, so at most 10 tokens go out
// through NtlmExchangePackage.
constexpr int kMaxRounds = 10;

// The response header as text (status line and fields), for the log.
StringBuffer HeaderText(const HttpResponseHeader& header) {
    // The status line and the fields are joined by CR LF with none at the end. This text is only
    // used for the log.
    StringBuffer text(header.StatusLine());
    const MimeHeader& fields = header.Fields();
    for (uint32_t i = 0; i < fields.Count(); ++i) {
        const MimeField* field = fields.FieldAt(i);
        text.Append("\r\n");
        text.Append(field->Name());
        text.Append(": ");
        text.Append(field->Value());
    }
    return text;
}

// Whether a challenge value names the scheme: the scheme name alone or followed by a blank.
bool NamesScheme(const StringBuffer& value, const StringBuffer& scheme) {
    const std::string_view text(value.GetString(), value.GetSize());
    const std::string_view name(scheme.GetString(), scheme.GetSize());
    // The comparison ignores case. With scheme "NTLM", "ntlm abc=" and "NTLM" match, but "NTLMX
    // abc=" does not.
    return text.size() >= name.size() && AsciiEqualsNoCase(text.substr(0, name.size()), name) &&
           (text.size() == name.size() || text[name.size()] == ' ');
}

}  // namespace

AuthHandshake::AuthHandshake(HttpClient& client, const char* url, const AttemptFlags& flags,
                             const char* schemeName, HttpCall& call)
    : client_(client), url_(url), flags_(flags), schemeName_(schemeName), call_(call) {
    // Every attempt must use the same pooled connection, because the exchange authenticates the
    // connection rather than the request.
    flags_.persistent = true;
}

bool AuthHandshake::Run(AuthTokenSource& source) {
    LogBase& log = call_.log;
    std::vector<uint8_t> token;
    AuthTokenSource::Step step = source.FirstToken(token, log);
    bool authenticated = false;
    // If the first token fails, the loop condition stops the loop before any request is sent, and
    // the result is false.
    if (step == AuthTokenSource::Step::Failed) {
        log.AddError("QuorvelSSPI.authenticate: failed to prepare 1st outbound package");
    }
    for (int round = 0; step != AuthTokenSource::Step::Failed; ++round) {
        if (round == kMaxRounds) {
            log.AddError("The authentication handshake takes too many rounds.");
            break;
        }
        DataBuffer serverToken;
        const Answer answer = NtlmExchangePackage(token, serverToken);
        if (answer == Answer::Accepted) {
            authenticated = true;
            break;
        }
        if (answer == Answer::Failed) {
            log.AddError("QuorvelSSPI.authenticate: exchange failed");
            break;
        }
        // A Continue step leaves the new token for the next round's NtlmExchangePackage. A Failed
        // step ends the loop through its condition.
        step = source.NextToken(serverToken.GetData(), serverToken.GetSize(), token, log);
        if (step == AuthTokenSource::Step::Failed) {
            log.AddError("QuorvelSSPI.authenticate: failed to prepare next package");
        } else if (step == AuthTokenSource::Step::Complete) {
            // A Complete step sends its token through NtlmFinal, where only a 200 response counts
            // as success.
            authenticated = NtlmFinal(token);
            break;
        }
    }
    log.AddDataInt("Authenticated", authenticated ? 1 : 0);
    return authenticated;
}

bool AuthHandshake::SendToken(const std::vector<uint8_t>& token, const char* contextName,
                              bool firstTry) {
    HttpControl& settings = call_.settings;
    settings.authToken.Clear();
    // The token is encoded before the settings are copied below, so the copy carries it into the
    // request builder.
    EncodeBase64(token.data(), token.size(), settings.authToken);
    // Resetting the result and output lets this attempt's response replace the previous one.
    call_.result.ResetForAttempt();
    call_.output.Clear();

    // A copy of the settings in which an exchange is switched on, so that no Basic line joins
    // the token.
    HttpControl exchangeSettings(settings);
    // Only the copy is changed; the call's own settings keep their exchange flags.
    if (!exchangeSettings.useNtlm && !exchangeSettings.useNegotiate) {
        exchangeSettings.useNtlm = true;
    }
    HttpCall exchangeCall{exchangeSettings, call_.output,  call_.result,         call_.log,
                          call_.monitor,    call_.verbose, call_.credentialsUrl, call_.budget};
    AttemptFlags flags = flags_;
    flags.firstTry = firstTry;
    bool sent;
    {
        LogContext context(call_.log, contextName);
        sent = client_.SendAndReadResponse(url_.GetString(), flags, nullptr, exchangeCall);
    }
    // Clearing the token afterwards keeps it out of any later request built from these settings.
    settings.authToken.Clear();
    return sent;
}

AuthHandshake::Answer AuthHandshake::NtlmExchangePackage(const std::vector<uint8_t>& token,
                                                         DataBuffer& serverToken) {
    LogBase& log = call_.log;
    LogContext context(log, "NtlmExchangePackage");
    log.AddInfo("--- exchangePacketGet ---");
    // The send outcome is not checked here; the status code alone decides the answer.
    SendToken(token, "simpleHttpRequest_6", true);
    const HttpResponseHeader& header = call_.result.responseHeader;
    const int status = header.StatusCode();
    if (status == 401 || status == 403) {
        log.AddInfo("OK, received 401/403 GET response as expected...");
        return ServerToken(serverToken) ? Answer::Challenge : Answer::Failed;
    }
    if (status == 200) {
        // The server took this token as the last one (Kerberos usually does with the first):
        // the client is authenticated and the response is the document.
        log.AddInfo("The server accepted the authentication token with a 200 response.");
        return Answer::Accepted;
    }
    log.AddDataInt("exchangePackageGetResponseStatus", status);
    log.AddData("exchangePackageResponseHeader", HeaderText(header).GetString());
    return Answer::Failed;
}

bool AuthHandshake::ServerToken(DataBuffer& serverToken) {
    // The challenge of this scheme, or the first WWW-Authenticate field when none names it.
    ExtPtrArray values;
    values.SetOwnsItems(true);
    // Every WWW-Authenticate value is collected, and the array owns and frees the collected
    // copies.
    call_.result.responseHeader.Fields().CollectValues("WWW-Authenticate", values);
    StringBuffer challenge;
    for (uint32_t i = 0; i < values.Count(); ++i) {
        StringBuffer value(*values.ItemAs<StringBuffer>(i));
        value.Trim();
        if (NamesScheme(value, schemeName_)) {
            challenge.SetString(value);
            break;
        }
        // The first value is kept as a fallback and is replaced only if a later value names the
        // scheme.
        if (i == 0) {
            challenge.SetString(value);
        }
    }
    // Only a value that names the scheme loses its prefix. The fallback is decoded whole after
    // trimming: "NTLM abc=" becomes "abc=".
    if (NamesScheme(challenge, schemeName_)) {
        challenge.RemoveRange(0, schemeName_.GetSize());
    }
    challenge.Trim();
    if (!DecodeBase64(challenge.GetString(), challenge.GetSize(), serverToken)) {
        call_.log.AddError("The server's authentication token is not Base64.");
        call_.log.AddData("WwwAuthenticate", challenge.GetString());
        return false;
    }
    return true;
}

bool AuthHandshake::NtlmFinal(const std::vector<uint8_t>& token) {
    LogBase& log = call_.log;
    LogContext context(log, "NtlmFinal");
    log.AddInfo("--- sendFinalGet ---");
    const bool sent = SendToken(token, "simpleHttpRequest_7", false);
    const HttpResponseHeader& header = call_.result.responseHeader;
    // A failed send counts as failure even when the last header read shows a 200.
    if (sent && header.StatusCode() == 200) {
        return true;
    }
    log.AddDataInt("SendFinalResponseStatus", header.StatusCode());
    log.AddData("SendFinalResponseHeader", HeaderText(header).GetString());
    return false;
}
