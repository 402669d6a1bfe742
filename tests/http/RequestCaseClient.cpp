// The `request` entry point of the HTTP cases: the HTTP object's request call (the pool's
// QuickReq) into a byte buffer, with a progress sink that can veto redirects and abort in the
// middle of a body. One HTTP object serves every fetch of a case, so its pool carries
// connections from one fetch to the next.

#include <algorithm>
#include <chrono>

#include "core/Logger.h"
#include "core/ProgressMonitor.h"
#include "core/StringBuffer.h"
#include "http/ClsHttp.h"
#include "http/HttpCall.h"
#include "http/HttpClient.h"
#include "net/OutputSink.h"
#include "tests/http/HttpCaseClients.h"
#include "tests/support/CaseText.h"

namespace httpcase {
namespace {

// Vetoes redirects and aborts once a body is under way when told to (the monitor restarts its
// count for the body, so the percentage drops for the first time there), and records the
// redirects it is asked about.
class RequestSink : public ProgressEvent {
public:
    bool vetoRedirects = false;
    bool abortInBody = false;
    std::vector<std::string> redirects;

    void PercentDone(int32_t percent, bool& abort) override {
        if (abortInBody && percent < highest_) {
            abort = true;
        }
        highest_ = std::max(highest_, percent);
    }
    void TwoValueCheck(const char* from, const char* to, bool& abort) override {
        redirects.push_back(std::string(from) + " -> " + to);
        abort = vetoRedirects;
    }
    void StartFetch() {
        highest_ = 0;
        redirects.clear();
    }

private:
    int32_t highest_ = 0;
};

class RequestClient : public CaseClient {
public:
    std::set<std::string> Keys() const override {
        return {"ok",        "status",     "body",      "log",        "log-shape",
                "seconds",   "redirected", "final-url", "pool-count", "pool-port",
                "redirects", "redirect",   "jars",      "jar"};
    }

    void Set(const std::string& name, const std::string& value) override {
        ApplyHttpSetting(http_.Settings(), name, value);
    }

    void Sink(const std::string& behaviour) override {
        if (behaviour == "veto-redirects") {
            sink_.vetoRedirects = true;
        } else if (behaviour == "abort-in-body") {
            sink_.abortInBody = true;
        } else {
            throw CaseError("the request sink can veto-redirects or abort-in-body, not \"" +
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
        out["redirects"] = std::to_string(sink_.redirects.size());
        for (size_t i = 0; i < sink_.redirects.size(); ++i) {
            out["redirect(" + std::to_string(i + 1) + ")"] = sink_.redirects[i];
        }
        AddCookieJarOutputs(http_.Settings(), out);
        return out;
    }

private:
    ClsHttp http_;
    RequestSink sink_;
};

}  // namespace

std::unique_ptr<CaseClient> MakeRequestClient(const CaseEnvironment&) {
    return std::make_unique<RequestClient>();
}

}  // namespace httpcase
