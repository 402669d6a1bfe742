// Sending for one attempt: the request text in the chosen flavour (GetRequestBuilder.h), sent
// whole: in chunks of 4000 bytes on a plain connection, as application data on a TLS one. A
// failed send marks the result (sendFailed) so that the retry loop reconnects.

#include "core/LogBase.h"
#include "http/GetRequestBuilder.h"
#include "http/HttpBasicAuth.h"
#include "http/HttpClient.h"
#include "http/HttpControl.h"
#include "http/HttpResult.h"
#include "http/RequestAttempt.h"
#include "platform/Clock.h"

namespace {
constexpr uint32_t kPlainSendChunk = 4000;
}  // namespace

bool RequestAttempt::SendRequest() {
    GetRequestInputs in;
    in.url = url_.GetString();
    in.host = parts_.host.GetString();
    in.port = parts_.port;
    in.path = parts_.path.IsEmpty() ? "/" : parts_.path.GetString();
    in.query = parts_.query.GetString();
    in.extraLines = extraLines_;
    in.authSchemeName = client_.AuthSchemeName().GetString();
    in.secureConnection = tls_;
    HttpBasicCredentials credentials;
    in.credentials = &credentials;
    in.withServerCredentials = call_.CredentialsGoTo(url_.GetString());
    StringBuffer request;
    if (!BuildChosenGetRequest(in, settings_, result_, request, log_, monitor_)) {
        return false;
    }
    if (settings_.buildRequestOnly) {
        settings_.builtRequest.SetString(request);
        return true;
    }

    // What is shown of the request never holds a Basic password.
    const StringBuffer shown = RequestTextForLog(request);
    if (call_.verbose) {
        log_.AddInfo("--------- HTTP Request -----------");
        log_.AddData("HttpRequest", shown.GetString());
        log_.AddInfo("----------------------------------");
    }
    Event("RequestHeader", shown.GetString());

    const uint32_t start = platform::TickCount();
    const auto* bytes = reinterpret_cast<const unsigned char*>(request.GetString());
    const bool sent =
        tls_ ? connection_->SecureSend(bytes, request.GetSize(), settings_.ReadTimeoutMs(), params_,
                                       log_)
             : connection_->SendBytes(bytes, request.GetSize(), kPlainSendChunk, params_, log_);
    log_.LogElapsedMs("sendElapsedMs", start);
    if (!sent) {
        log_.AddError("Failed to send HTTP GET");
        result_.sendFailed = true;
        connection_->Close(log_);
        return false;
    }
    return true;
}
