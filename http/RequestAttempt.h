#pragma once
// RequestAttempt: one attempt of a request (HttpClient::SendAndReadResponse), from the URL to a
// filled output and result. Private to the request driver. Its steps live in one file each:
//
//   RequestAttempt.cpp          the sequence: URL checks, connect, send, read the response
//   RequestAttemptConnect.cpp   choosing the pooled or a temporary connection, opening it
//                               (ConnectionOpener.h), and the check that a plain connection
//                               still takes data, which repeats the attempt on a new connection
//                               ("simpleHttpRequest_1")
//   RequestAttemptSend.cpp      building the request text and sending it
//   RequestAttemptResponse.cpp  the response loop: header, status, a "100 Continue" answer and
//                               the next one, header-less HTML, repeats after an unparsable
//                               status line ("simpleHttpRequest_2"), gzip, the end of the
//                               connection, and a 301/302 handed to HttpRedirect
//   ResponseHeaderReader.cpp    reading one header block, plain or TLS
//   RequestAttemptBody.cpp      making room for the body and reading it with the reader for the
//                               connection kind (HttpBodyReaders.h)
//
// The repeats inside an attempt call HttpClient::SendAndReadResponse again, in a log context
// of their own, so their stories nest under the attempt that started them.

#include <cstdint>

#include "core/DataBuffer.h"
#include "core/StringBuffer.h"
#include "http/HttpCall.h"
#include "http/HttpConnection.h"
#include "http/HttpProxySelection.h"
#include "http/message/UrlParse.h"
#include "net/LoggedSocket2.h"
#include "net/SocketReadParams.h"

class HttpClient;
class HttpControl;
class HttpResponseHeader;
class HttpResult;
class LogBase;
class ProgressMonitor;
class ResponseHeaderReader;

class RequestAttempt {
public:
    RequestAttempt(HttpClient& client, const char* url, const AttemptFlags& flags,
                   const char* extraLines, HttpCall& call);
    RequestAttempt(const RequestAttempt&) = delete;
    RequestAttempt& operator=(const RequestAttempt&) = delete;

    bool Run();

private:
    void Event(const char* name, const char* value);
    bool Aborted();  // the heartbeat check; true when the application asked to abort
    // The same request once more, as a new attempt with other flags, in its own log context.
    bool Repeat(const char* contextName, const AttemptFlags& flags);

    // --- connecting (RequestAttemptConnect.cpp)
    bool TakeConnection();
    bool Connect(bool persistent);
    bool CheckWritable(bool& repeated);

    // --- sending (RequestAttemptSend.cpp)
    bool SendRequest();

    // --- the response loop (RequestAttemptResponse.cpp)
    bool ReadResponse();
    bool CheckContentType();
    bool RepeatAfterInvalidHeader(const DataBuffer& received);
    bool FinishBody();
    void EndConnection();

    // --- the body (RequestAttemptBody.cpp)
    bool ReserveForBody();
    bool ReadBody(const ResponseHeaderReader& reader, const DataBuffer& keptBytes, bool complete,
                  bool discardBody);

    HttpClient& client_;
    StringBuffer url_;
    AttemptFlags flags_;
    const char* extraLines_;
    HttpCall& call_;
    HttpControl& settings_;
    HttpResult& result_;
    HttpResponseHeader& header_;
    LogBase& log_;
    ProgressMonitor* monitor_;
    SocketReadParams params_;

    ParsedUrl parts_;
    bool tls_ = false;
    HttpProxy proxy_;
    HttpConnection temporary_;
    LoggedSocket2* connection_ = nullptr;
    bool reused_ = false;  // the pooled connection was already open
};
