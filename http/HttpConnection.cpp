/*
 * Attaches the library's TLS channel to each new connection that lacks one.
 */
#include "http/HttpConnection.h"

#include <memory>

#include "net/tls/SChannelQuorvel.h"

HttpConnection::HttpConnection() {
    if (!HasAttachedChannel()) {
        AttachSecureChannel(std::make_unique<SChannelQuorvel>());
    }
}
