#pragma once
// HttpConnection: the connection object of the HTTP client. It is a LoggedSocket2 whose secure
// channel is the library's TLS client (SChannelQuorvel), unless an installed secure channel
// factory supplied another one (tests install doubles that way). net/ cannot make a TLS
// channel (net/tls sits above it), so the HTTP client, which links net/tls, attaches it here.

#include "net/LoggedSocket2.h"

class HttpConnection : public LoggedSocket2 {
public:
    HttpConnection();
};
