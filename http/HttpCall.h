#pragma once
// HttpCall: what every layer of one request works with, from the pool's QuickReq down to one
// attempt: the settings, the output the body goes to, the record of the result, the diagnostic
// log, the progress monitor (may be null) and the verbose flag. The layers hand it on unchanged,
// except that the authentication handshakes swap in a temporary output.
//
// AttemptFlags: how one attempt of the request driver is to run.
//   followUp        set for redirect targets and repeats (it changes nothing else)
//   redirectDepth   0 for the first request, one more for each redirect or repeat
//   persistent      use the pooled connection of the HttpClient rather than a temporary one
//   firstTry        the pooled connection has not yet been found dead in this request
//
// credentialsUrl: the URL whose server the request's credentials are for (the login and
// password of the settings or of the URL, and the Authorization lines): the pool's QuickReq sets
// it to the URL the request begins with. A request to another origin (host, port or scheme),
// which only a redirect can lead to, goes without them, the way browsers and curl do it; null
// means no such limit.

class HttpControl;
class HttpResult;
class LogBase;
class OutputSink;
class ProgressMonitor;
class TransferBudget;

struct HttpCall {
    HttpControl& settings;
    OutputSink& output;
    HttpResult& result;
    LogBase& log;
    ProgressMonitor* monitor = nullptr;
    bool verbose = false;
    const char* credentialsUrl = nullptr;
    // The bounds of the whole request (the pool's QuickReq starts it from the settings); every
    // read of every layer counts towards it and ends when it breaks. Null: no such bounds.
    TransferBudget* budget = nullptr;

    // The same call with another output (the authentication handshakes read into their own).
    HttpCall WithOutput(OutputSink& other) const {
        HttpCall copy{settings, other, result, log, monitor, verbose, credentialsUrl, budget};
        return copy;
    }
    // Whether the credentials go with a request for this URL.
    bool CredentialsGoTo(const char* url) const;
    // False, with the reason logged once, when the budget is broken (always true without one).
    bool WithinBudget() const;
};

struct AttemptFlags {
    bool followUp = false;
    int redirectDepth = 0;
    bool persistent = true;
    bool firstTry = true;
};
