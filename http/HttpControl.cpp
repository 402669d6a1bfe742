/*
 * Sets the default header values of new settings, wipes the stored credentials when the settings
 * die, and turns stored values into the forms readers need: milliseconds and a request method.
 */
#include "http/HttpControl.h"

HttpControl::HttpControl()
    : userAgent("Quorvel/1.0.0 (+https://quorvel.example/http-agent.html)"),
      acceptHeader("*/*"),
      acceptCharset("ISO-8859-1,utf-8;q=0.7,*;q=0.7"),
      acceptLanguage("en-us,en;q=0.5"),
      connectionHeader("Keep-Alive"),
      tlsProtocol("default") {}

HttpControl::~HttpControl() {
    // Credentials do not outlive the settings that held them.
    login.SecureClear();
    password.SecureClear();
    proxyLogin.SecureClear();
    proxyPassword.SecureClear();
}

uint32_t HttpControl::ReadTimeoutMs() const {
    if (readTimeout <= 0) {
        return 0;
    }
    // Widened before multiplying so no overflow happens, e.g. 5,000,000 s gives 5,000,000,000 ms,
    // above UINT32_MAX, and saturates.
    const uint64_t ms = static_cast<uint64_t>(readTimeout) * 1000u;
    return ms > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ms);
}

const char* HttpControl::MethodOrGet() const {
    return httpMethod.IsEmpty() ? "GET" : httpMethod.GetString();
}
