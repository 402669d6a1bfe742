#pragma once
// Whether a failed TLS 1.0 handshake was the server refusing the TLS 1.0 hello, the answer of
// servers that speak only newer versions: a fatal protocol_version, handshake_failure or
// insufficient_security alert, or the connection closed (or reset), each before any
// ServerHello. Anything else (a time-out, an abort, a malformed answer, a failure after the
// ServerHello) is not a refusal: trying a modern hello would not help.

class TlsProtocol;

// The refusal in words for the log ("protocol_version alert", "connection closed before
// ServerHello", ...), or null when the failure was not one.
const char* TlsHelloRefusal(const TlsProtocol& failedHandshake);
