// The authentication layer (HttpClient::GetWithAuthentication) between the connection's step
// and the retry loop: it runs the request and decides what a 401 answer leads to.
//
//   Basic      the credentials travel with every request already (HttpBasicAuth.h); a 401
//              means they were refused
//   Digest     the request is sent once more with the answer to the challenge
//              (HttpDigestAuth.h)
//   NTLM       with a login, the library's own NTLM messages (NtlmClient.h); without one, the
//              security package "NTLM" with the logged-on user's credentials
//   Negotiate  the security package "Negotiate" (MsSspi.h), with the login when one is set
//
// NTLM and Negotiate run a token exchange on the pooled connection (HttpAuthHandshake.h) into an
// output of their own, which the caller's output receives at the end.

#include "core/LogBase.h"
#include "core/ProgressMonitor.h"
#include "encoding/XString.h"
#include "http/AuthTokenSource.h"
#include "http/HttpAuthHandshake.h"
#include "http/HttpClient.h"
#include "http/HttpControl.h"
#include "http/HttpDigestAuth.h"
#include "http/HttpResult.h"
#include "http/LoginIdentity.h"
#include "http/MsSspi.h"
#include "http/NtlmClient.h"
#include "http/message/MimeField.h"
#include "http/message/UrlParse.h"
#include "net/OutputSink.h"
#include "platform/SystemInfo.h"

namespace {

enum class Scheme { Ntlm, Negotiate };

const char* SchemeName(Scheme scheme) {
    return scheme == Scheme::Ntlm ? "NTLM" : "Negotiate";
}

// While a handshake runs without credentials, the login and password read "default" (the
// logged-on user); the placeholders are taken out again afterwards.
class DefaultCredentials {
public:
    explicit DefaultCredentials(HttpControl& settings) : settings_(settings) {
        if (settings_.login.IsEmpty() && settings_.password.IsEmpty()) {
            settings_.login.SetFromUtf8("default");
            settings_.password.SetFromUtf8("default");
            placed_ = true;
        }
    }
    ~DefaultCredentials() {
        if (placed_) {
            settings_.login.Clear();
            settings_.password.Clear();
        }
    }
    DefaultCredentials(const DefaultCredentials&) = delete;
    DefaultCredentials& operator=(const DefaultCredentials&) = delete;
    bool Placed() const { return placed_; }

private:
    HttpControl& settings_;
    bool placed_ = false;
};

// The library's own NTLM messages as the tokens of a handshake: the type 1 message first, then
// the type 3 message that answers the server's type 2 message, as the last token.
class NtlmMessageTokens : public AuthTokenSource {
public:
    explicit NtlmMessageTokens(NtlmClient& ntlm) : ntlm_(ntlm) {}
    Step FirstToken(std::vector<uint8_t>& token, LogBase&) override {
        token = ntlm_.NegotiateMessage();
        return Step::Continue;
    }
    Step NextToken(const uint8_t* serverToken, size_t size, std::vector<uint8_t>& token,
                   LogBase& log) override {
        return ntlm_.AuthenticateMessage(serverToken, size, token, log) ? Step::Complete
                                                                        : Step::Failed;
    }

private:
    NtlmClient& ntlm_;
};

// What every handshake shares: the layer's inputs, and the scheme switched on in the settings
// and named on the connection (both stay so afterwards, as for an exchange that goes on).
struct Handshake {
    HttpClient& client;
    const char* url;
    const AttemptFlags& flags;
    HttpCall& call;

    void Begin(Scheme scheme) const {
        if (scheme == Scheme::Ntlm) {
            call.settings.useNtlm = true;
        } else {
            call.settings.useNegotiate = true;
        }
        client.SetAuthSchemeName(SchemeName(scheme));
    }

    void Event(const char* text) const {
        if (call.monitor) {
            call.monitor->Info("HttpAuth", text);
        }
    }

    std::string TargetHost() const {
        ParsedUrl parts;
        ParseUrl(url, parts);
        return std::string(parts.host.GetString(), parts.host.GetSize());
    }
};

void LogIdentity(const char* prefix, const LoginIdentity& identity, LogBase& log) {
    log.AddData((std::string(prefix) + "Login").c_str(), identity.user.c_str());
    log.AddData((std::string(prefix) + "Domain").c_str(), identity.domain.c_str());
}

// The handshake through the security package.
bool SspiHandshake(Scheme scheme, const Handshake& h) {
    LogBase& log = h.call.log;
    h.Begin(scheme);
    LoginIdentity identity;
    SplitLogin(h.call.settings, identity);
    LogIdentity(SchemeName(scheme), identity, log);

    MsSspi sspi(SchemeName(scheme), h.TargetHost().c_str());
    if (!sspi.LoadPackage(log) || !sspi.AcquireCredentials(identity, log)) {
        return false;
    }
    AuthHandshake exchange(h.client, h.url, h.flags, SchemeName(scheme), h.call);
    const bool authenticated = exchange.Run(sspi);
    if (!authenticated && !sspi.ContextFailureLogged()) {
        log.AddError("Finished and NOT authenticated");
    }
    return authenticated;
}

// The handshake with the library's own NTLM messages, for an explicit login.
bool OwnNtlmHandshake(const Handshake& h) {
    LogBase& log = h.call.log;
    h.Begin(Scheme::Ntlm);
    LoginIdentity identity;
    SplitLogin(h.call.settings, identity);
    LogIdentity("Ntlm", identity, log);

    NtlmClient ntlm;
    XString password(h.call.settings.password);
    ntlm.SetCredentials(identity.domain.c_str(), identity.user.c_str(), password.GetUtf8());
    password.SecureClear();
    ntlm.SetWorkstation(platform::ComputerName().c_str());
    NtlmMessageTokens tokens(ntlm);
    AuthHandshake exchange(h.client, h.url, h.flags, "NTLM", h.call);
    const bool authenticated = exchange.Run(tokens);
    if (!authenticated) {
        log.AddError("Finished and NOT authenticated");
    }
    return authenticated;
}

bool NtlmHandshake(const Handshake& h) {
    LogContext context(h.call.log, "NtlmAuthenticateGet");
    h.Event("Starting NTLM Authentication");
    XString login(h.call.settings.login);
    if (!login.IsEmpty() && !login.EqualsUtf8("default")) {
        return OwnNtlmHandshake(h);
    }
    h.call.log.AddInfo("Using Microsoft SSPI for NTLM...");
    return SspiHandshake(Scheme::Ntlm, h);
}

bool NegotiateHandshake(const Handshake& h) {
    h.call.log.AddInfo("Doing Negotiate Authentication for GET...");
    h.Event("Starting Negotiate Authentication");
    return SspiHandshake(Scheme::Negotiate, h);
}

// Runs a handshake into an output of its own; the caller's output then holds what the last
// exchange of the handshake received.
bool RunHandshake(Scheme scheme, HttpClient& client, const char* url, const AttemptFlags& flags,
                  HttpCall& call) {
    MemoryOutput handshakeOutput;
    HttpCall handshakeCall = call.WithOutput(handshakeOutput);
    const Handshake handshake{client, url, flags, handshakeCall};
    const bool succeeded =
        scheme == Scheme::Ntlm ? NtlmHandshake(handshake) : NegotiateHandshake(handshake);
    call.output.Clear();
    const DataBuffer& bytes = handshakeOutput.Buffer();
    if (bytes.GetSize() != 0) {
        call.output.Write(bytes.GetData(), bytes.GetSize(), call.log);
    }
    return succeeded;
}

// The Digest challenge among the WWW-Authenticate fields: the first that names the scheme, else
// the first of all (a server that lists Basic before Digest is answered all the same).
StringBuffer DigestChallenge(const HttpResponseHeader& header) {
    StringBuffer challenge;
    const MimeHeader& fields = header.Fields();
    bool first = true;
    for (uint32_t i = 0; i < fields.Count(); ++i) {
        const MimeField* field = fields.FieldAt(i);
        if (!field->NameIs("WWW-Authenticate")) {
            continue;
        }
        if (field->Value().BeginsWithNoCase("Digest")) {
            challenge.SetString(field->Value());
            break;
        }
        if (first) {
            challenge.SetString(field->Value());
            first = false;
        }
    }
    return challenge;
}

}  // namespace

bool HttpClient::ResendWithDigest(const char* url, const AttemptFlags& flags, HttpCall& call) {
    HttpControl& settings = call.settings;
    XString login(settings.login);
    XString password(settings.password);
    StringBuffer line;
    const bool built = DigestAuthorizationLine(
        login.GetAnsi(), password.GetUtf8(), call.result.requestVerb.GetString(),
        settings.lastRequestTarget.GetString(),
        DigestChallenge(call.result.responseHeader).GetString(), line, call.log);
    password.SecureClear();
    if (!built) {
        return false;
    }
    if (!line.EndsWith("\r\n")) {
        line.Append("\r\n");
    }
    call.log.AddInfo("Re-sending request with Authorization header.");
    AttemptFlags again = flags;
    again.persistent = true;
    return SimpleHttpRequest(url, again, line.GetString(), call);
}

bool HttpClient::GetWithAuthentication(const char* url, const AttemptFlags& flags, HttpCall& call) {
    const bool succeeded = SimpleHttpRequest(url, flags, nullptr, call);
    const HttpResponseHeader& header = call.result.responseHeader;
    if (header.StatusCode() != 401) {
        return succeeded;
    }
    LogBase& log = call.log;
    HttpControl& settings = call.settings;
    log.AddInfo("Received 401 response.");
    if (!call.CredentialsGoTo(url)) {
        // A redirect led to another server: the credentials are not for it.
        log.AddError("Cannot authenticate.  The credentials are for another server.");
        return false;
    }

    if (settings.useNtlm && header.OffersAuthScheme("NTLM")) {
        log.AddInfo("Using NTLM Authentication...");
        DefaultCredentials defaults(settings);
        if (defaults.Placed()) {
            log.AddInfo("Using logged-on user defaults for login/password.");
        }
        return RunHandshake(Scheme::Ntlm, *this, url, flags, call);
    }
    if (!header.OffersAuthScheme("Negotiate")) {
        const bool haveCredentials = !settings.login.IsEmpty() && !settings.password.IsEmpty();
        if (haveCredentials && settings.useDigest) {
            return ResendWithDigest(url, flags, call);
        }
        if (haveCredentials) {
            // The Basic credentials went with the request and were refused.
            log.AddError("Try Basic authentication?");
            return false;
        }
        log.AddError("Cannot authenticate.  Login and/or password not provided.");
        return false;
    }
    DefaultCredentials defaults(settings);
    log.AddInfo("Using Microsoft SSPI for Negotiate/NTLM...");
    return RunHandshake(Scheme::Negotiate, *this, url, flags, call);
}
