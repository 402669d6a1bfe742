// The `plain-body` entry point of the HTTP cases: the plain-connection body reader
// (ReadBodyPlain) on a socket connection whose response header has just been read, the way the
// request driver reads it. It sends "GET / HTTP/1.1" with an empty line, reads the header block,
// then the body; with `set readNextLine yes` it then reads the next line still waiting on the
// connection.

#include <chrono>

#include "core/DataBuffer.h"
#include "core/Logger.h"
#include "core/ProgressMonitor.h"
#include "core/StringBuffer.h"
#include "http/HttpBodyReaders.h"
#include "http/HttpControl.h"
#include "http/HttpResult.h"
#include "net/LoggedSocket2.h"
#include "net/OutputSink.h"
#include "net/SocketReadParams.h"
#include "tests/http/HttpCaseClients.h"
#include "tests/http/RecordedEvents.h"
#include "tests/support/CaseText.h"

namespace httpcase {
namespace {

// Runs one plain-body case against the case's loopback server. Fetch connects, sends a bare GET,
// reads and parses the header block, then times ReadBodyPlain. It turns the read result, the
// socket state, the log, the read flags and the recorded progress events into the named outputs
// that Keys lists. Set handles readNextLine itself and passes every other name to
// ApplyHttpSetting, so settings must be given before Fetch to affect the read. Each Fetch opens
// its own connection; only settings_ and readNextLine_ persist between calls.
std::string Text(const DataBuffer& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize());
}

// The port of "http://127.0.0.1:<port>/...".
int LoopbackPort(const std::string& url) {
    const std::string prefix = "http://127.0.0.1:";
    // rfind from position 0 only matches at the start, so this checks that the url begins with the
    // prefix.
    if (url.rfind(prefix, 0) != 0) {
        throw CaseError("the plain-body reader fetches from http://127.0.0.1:<port> only");
    }
    return std::stoi(url.substr(prefix.size()));
}

class PlainBodyClient : public CaseClient {
public:
    // next-line is only filled when readNextLine_ is set and the socket is still connected after
    // the body read.
    std::set<std::string> Keys() const override {
        return {"ok",
                "body",
                "log",
                "connected",
                "next-line",
                "timed-out",
                "connection-closed",
                "events",
                "chunked-notifications",
                "seconds"};
    }

    void Set(const std::string& name, const std::string& value) override {
        if (name == "readNextLine") {
            if (value != "yes" && value != "no") {
                throw CaseError("readNextLine is yes or no");
            }
            readNextLine_ = value == "yes";
            return;
        }
        ApplyHttpSetting(settings_, name, value);
    }

    Outputs Fetch(const std::string& url) override {
        LoggedSocket2 connection;
        Logger log;
        bool dnsFailed = false;
        if (!connection.Socket().SocketConnect("127.0.0.1", LoopbackPort(url), 0, log, dnsFailed,
                                               nullptr)) {
            throw CaseError("cannot connect to the case's server");
        }
        // Set before the first read, so the header read already uses the configured read timeout.
        connection.Socket().SetIdleTimeoutMs(settings_.ReadTimeoutMs());
        SocketReadParams params;
        StringBuffer request("GET / HTTP/1.1\r\n\r\n");
        DataBuffer headerBlock;
        // Any failure in the request or header exchange ends the case before the body reader runs.
        if (!connection.SendText(request, 0, params, log) ||
            !connection.ReadHeaderBlock(headerBlock, params, log)) {
            throw CaseError("the server's response header did not arrive");
        }
        HttpResult result;
        // ReadBodyPlain decides from this parsed header whether a body exists and how it is
        // framed.
        result.responseHeader.ParseResponseHeader(
            reinterpret_cast<const char*>(headerBlock.GetData()), headerBlock.GetSize());

        RecordedEvents events;
        ProgressMonitor monitor(&events, 0);
        MemoryOutput output;
        // The timer covers only ReadBodyPlain, not the connect or the header read.
        const auto start = std::chrono::steady_clock::now();
        const bool read = ReadBodyPlain(settings_, result, output, connection, log, &monitor);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        Outputs out;
        out["ok"] = YesNo(read);
        out["seconds"] = std::to_string(seconds);
        out["body"] = Text(output.Buffer());
        out["connected"] = YesNo(connection.Socket().IsConnected());
        // Read after the body, so it shows what ReadBodyPlain left unread on the connection.
        if (readNextLine_ && connection.Socket().IsConnected()) {
            DataBuffer line;
            connection.ReadCrlfLine(line, params, log);
            out["next-line"] = Text(line);
        }
        StringBuffer text;
        log.GetAsText(text);
        out["log"] = text.GetString();
        out["timed-out"] = YesNo(result.readFlags.timedOut);
        out["connection-closed"] = YesNo(result.readFlags.connectionClosed);
        out["events"] = "";
        // Each event is followed by a newline, so no events gives an empty string.
        for (const std::string& event : events.events) {
            out["events"] += event + "\n";
        }
        out["chunked-notifications"] = std::to_string(events.chunkedNotifications);
        return out;
    }

private:
    HttpControl settings_;
    bool readNextLine_ = false;
};

}  // namespace

// The environment is unused; each call makes a fresh client with default settings.
std::unique_ptr<CaseClient> MakePlainBodyClient(const CaseEnvironment&) {
    return std::make_unique<PlainBodyClient>();
}

}  // namespace httpcase
