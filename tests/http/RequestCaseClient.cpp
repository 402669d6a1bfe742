// The `request` entry point of the HTTP cases: the HTTP object's request call (the pool's
// QuickReq) into a byte buffer, with a progress sink that can veto redirects and abort in the
// middle of a body. One HTTP object serves every fetch of a case, so its pool carries
// connections from one fetch to the next.
//
// `channel scripted-tls` gives every connection made from then on the scripted TLS peer as its
// secure channel (tests/http/ScriptedTlsPeer.h: the handshake is recorded, application data
// travels unchanged, so the case server answers the https requests in plain); `channel
// refuse-handshakes` and `channel fail-next-sends N` script it. Its outputs `tls-handshakes`
// (completed ones) and `tls-handshake-targets` ("host:port" of each begun, blank-separated).

#include <chrono>
#include <optional>
#include <string_view>

#include "core/Logger.h"
#include "core/ProgressMonitor.h"
#include "core/StringBuffer.h"
#include "http/ClsHttp.h"
#include "http/HttpCall.h"
#include "http/HttpClient.h"
#include "net/OutputSink.h"
#include "tests/http/HttpCaseClients.h"
#include "tests/http/ScriptedTlsPeer.h"
#include "tests/support/CaseText.h"

namespace httpcase {
namespace {

// Vetoes redirects and, when told to, aborts at the first callback that can ask for it once
// the driver has announced a stage with the event "HttpInfo": "Begin reading response" (the
// header is awaited) or "Begin reading response body..." (whether the body has a length or
// runs to the close). Records the redirects it is asked about and the byte count of the last
// receive-rate report.
class RequestSink : public ProgressEvent {
public:
    bool vetoRedirects = false;
    std::string abortAfter;  // the "HttpInfo" text after which to abort; empty: never
    std::vector<std::string> redirects;
    std::optional<uint32_t> receiveRateBytes;

    void PercentDone(int32_t, bool& abort) override { abort = reached_; }
    void AbortCheck(bool& abort) override { abort = reached_; }
    void TimedAbortCheck(int32_t, bool& abort) override { abort = reached_; }
    void InfoEvent(const char* name, const char* value) override {
        if (!abortAfter.empty() && std::string_view(name) == "HttpInfo" && value == abortAfter) {
            reached_ = true;
        }
    }
    void ReceiveRate(uint32_t bytesSoFar, uint32_t) override { receiveRateBytes = bytesSoFar; }
    void TwoValueCheck(const char* from, const char* to, bool& abort) override {
        redirects.push_back(std::string(from) + " -> " + to);
        abort = vetoRedirects;
    }
    void StartFetch() {
        reached_ = false;
        redirects.clear();
        receiveRateBytes.reset();
    }

private:
    bool reached_ = false;
};

class RequestClient : public CaseClient {
public:
    std::set<std::string> Keys() const override {
        return {"ok",
                "status",
                "body",
                "log",
                "log-shape",
                "seconds",
                "redirected",
                "final-url",
                "pool-count",
                "pool-port",
                "redirects",
                "redirect",
                "receive-rate-bytes",
                "jars",
                "jar",
                "tls-handshakes",
                "tls-handshake-targets"};
    }

    void Channel(const std::string& what, const std::string& value) override {
        if (what == "scripted-tls" && value.empty()) {
            tls_ = std::make_unique<roadtest::ScriptedTlsPeer>();
            return;
        }
        if (!tls_) {
            throw CaseError("`channel scripted-tls` comes before `channel " + what + "`");
        }
        if (what == "refuse-handshakes" && value.empty()) {
            tls_->RefuseHandshakes(true);
        } else if (what == "fail-next-sends" && !value.empty() && value.size() < 6 &&
                   value.find_first_not_of("0123456789") == std::string::npos) {
            tls_->FailNextSends(std::stoi(value));
        } else {
            throw CaseError(
                "a channel is scripted-tls, refuse-handshakes or fail-next-sends N, not \"" + what +
                "\"");
        }
    }

    void Set(const std::string& name, const std::string& value) override {
        ApplyHttpSetting(http_.Settings(), name, value);
    }

    void Sink(const std::string& behaviour) override {
        if (behaviour == "veto-redirects") {
            sink_.vetoRedirects = true;
        } else if (behaviour == "abort-in-header") {
            sink_.abortAfter = "Begin reading response";
        } else if (behaviour == "abort-in-body") {
            sink_.abortAfter = "Begin reading response body...";
        } else {
            throw CaseError(
                "the request sink can veto-redirects, abort-in-header or abort-in-body, not \"" +
                behaviour + "\"");
        }
    }

    Outputs Fetch(const std::string& url) override {
        Logger log;
        MemoryOutput output;
        sink_.StartFetch();
        ProgressMonitor monitor(&sink_, 100);
        HttpResult& result = http_.LastResult();
        HttpCall call{http_.Settings(), output, result, log, &monitor, false};
        result.ResetForGet();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = http_.Pool().QuickReq(url.c_str(), call);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        Outputs out;
        out["ok"] = YesNo(ok);
        out["seconds"] = std::to_string(seconds);
        const DataBuffer& bytes = output.Buffer();
        out["body"].assign(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize());
        out["status"] = std::to_string(result.responseHeader.StatusCode());
        out["redirected"] = YesNo(result.wasRedirected);
        out["final-url"] = result.finalUrl.GetString();
        StringBuffer text;
        log.GetAsText(text);
        out["log"] = text.GetString();
        out["log-shape"] = LogShape(out["log"]);
        const HttpConnPool& pool = http_.Pool();
        out["pool-count"] = std::to_string(pool.Count());
        for (uint32_t i = 0; i < pool.Count(); ++i) {
            out["pool-port(" + std::to_string(i) + ")"] =
                std::to_string(pool.Client(i)->ConnectionPort());
        }
        if (sink_.receiveRateBytes) {
            out["receive-rate-bytes"] = std::to_string(*sink_.receiveRateBytes);
        }
        out["redirects"] = std::to_string(sink_.redirects.size());
        for (size_t i = 0; i < sink_.redirects.size(); ++i) {
            out["redirect(" + std::to_string(i + 1) + ")"] = sink_.redirects[i];
        }
        AddCookieJarOutputs(http_.Settings(), out);
        if (tls_) {
            out["tls-handshakes"] = std::to_string(tls_->Handshakes());
            std::string targets;
            for (const std::string& target : tls_->HandshakeTargets()) {
                targets += (targets.empty() ? "" : " ") + target;
            }
            out["tls-handshake-targets"] = targets;
        }
        return out;
    }

private:
    std::unique_ptr<roadtest::ScriptedTlsPeer> tls_;  // with `channel scripted-tls`
    ClsHttp http_;
    RequestSink sink_;
};

}  // namespace

std::unique_ptr<CaseClient> MakeRequestClient(const CaseEnvironment&) {
    return std::make_unique<RequestClient>();
}

}  // namespace httpcase
