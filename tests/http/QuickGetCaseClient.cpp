// The `get` entry point of the HTTP cases: the HTTP object's quick GET (ClsHttp::HttpGet), which
// hands the body back as UTF-8 text, with a progress sink that records the named events. Its
// `transcript` is every fetch of the case so far, each as "=== GET <url> (succeeded)" (or
// "(failed)"), its diagnostic log, "--- events" and its events: the whole observable trace of a
// road through the driver, kept in fixture files (`matches-file`).

#include <chrono>

#include "core/Logger.h"
#include "core/StringBuffer.h"
#include "encoding/XString.h"
#include "http/ClsHttp.h"
#include "tests/http/HttpCaseClients.h"
#include "tests/http/RecordedEvents.h"
#include "tests/support/CaseText.h"

namespace httpcase {
namespace {

class QuickGetClient : public CaseClient {
public:
    std::set<std::string> Keys() const override {
        return {"ok",         "status",  "text", "log", "events",    "built-request",
                "pool-count", "seconds", "jars", "jar", "transcript"};
    }

    // verboseLogging is the HTTP object's own switch; the others are its settings.
    void Set(const std::string& name, const std::string& value) override {
        if (name == "verboseLogging") {
            if (value != "yes" && value != "no") {
                throw CaseError("a switch is yes or no, not \"" + value + "\"");
            }
            http_.SetVerboseLogging(value == "yes");
            return;
        }
        ApplyHttpSetting(http_.Settings(), name, value);
    }

    void InitialText(const std::string& text) override { initialText_ = text; }

    Outputs Fetch(const std::string& url) override {
        XString urlText;
        urlText.SetFromUtf8(url.c_str());
        StringBuffer text(initialText_.c_str());
        Logger log;
        RecordedEvents events;
        const auto start = std::chrono::steady_clock::now();
        const bool ok = http_.HttpGet(urlText, text, log, &events);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        Outputs out;
        out["ok"] = YesNo(ok);
        out["seconds"] = std::to_string(seconds);
        out["text"].assign(text.GetString(), text.GetSize());
        out["status"] = std::to_string(http_.LastResult().responseHeader.StatusCode());
        StringBuffer rendered;
        log.GetAsText(rendered);
        out["log"] = rendered.GetString();
        out["events"] = "";
        for (const std::string& event : events.events) {
            out["events"] += event + "\n";
        }
        out["built-request"] = http_.Settings().builtRequest.GetString();
        out["pool-count"] = std::to_string(http_.Pool().Count());
        AddCookieJarOutputs(http_.Settings(), out);
        transcript_ += "=== GET " + url + (ok ? " (succeeded)" : " (failed)") + "\n" + out["log"] +
                       "--- events\n" + out["events"];
        out["transcript"] = transcript_;
        return out;
    }

private:
    ClsHttp http_;
    std::string initialText_;
    std::string transcript_;
};

}  // namespace

std::unique_ptr<CaseClient> MakeQuickGetClient(const CaseEnvironment&) {
    return std::make_unique<QuickGetClient>();
}

}  // namespace httpcase
