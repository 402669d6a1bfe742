#pragma once
// The wire side of a CONNECT request to an HTTP proxy, shared by the tunnels of ProxyTunnel.h:
// sending the request, reading the proxy's answer header, and skipping the body of an answer
// that comes before the next request on the same connection (a 407 challenge).
//
//   SendConnectRequest(socket, request, params, log)    "Failed to send CONNECT request."
//   ReadConnectResponse(socket, header, params, log)    "Failed to read CONNECT response."
//   SkipConnectResponseBody(socket, header, params, log)
//
// SkipConnectResponseBody reads a chunked body chunk by chunk (failures: "Failed to get chunked
// auth response data (a)", "(b)" and "(c)") or a Content-Length body, and keeps none of it; more
// than 1 MB of body is not a challenge's page, and fails. On any failure the caller closes the
// connection.

#include "core/StringBuffer.h"

class DataBuffer;
class LogBase;
class QuorvelSocket;
struct SocketReadParams;

bool SendConnectRequest(QuorvelSocket& socket, const StringBuffer& request,
                        SocketReadParams& params, LogBase& log);
bool ReadConnectResponse(QuorvelSocket& socket, DataBuffer& header, SocketReadParams& params,
                         LogBase& log);
bool SkipConnectResponseBody(QuorvelSocket& socket, const DataBuffer& header,
                             SocketReadParams& params, LogBase& log);

// The status line of an answer header: up to the first CR, then up to the first LF.
StringBuffer ConnectStatusLine(const DataBuffer& header);
// Logs `message` as an error and the trimmed header as "ConnectResponse"; false.
bool ConnectResponseError(const char* message, const DataBuffer& header, LogBase& log);
