#pragma once
// Where connection objects get their secure channel. Every LoggedSocket2 asks the installed
// factory for its channel when it is made; with none installed (or when the factory gives
// none) it keeps its built-in channel. This build has no TLS client, so the built-in channel is
// UnavailableSecureChannel, whose handshake fails with "No secure channel is available for this
// connection.".
//
// A test (or the layer that links a TLS client) installs a factory for a while:
//
//   ScopedSecureChannelFactory tls([] { return std::make_unique<MyChannel>(); });
//   ... every connection object made in this scope gets a MyChannel ...
//
// Installing is process-wide and guarded by a lock; connection objects made earlier keep the
// channel they were given.

#include <functional>
#include <memory>

#include "net/SecureChannel.h"

using SecureChannelFactory = std::function<std::unique_ptr<SecureChannel>()>;

// A new channel from the installed factory; null when none is installed.
std::unique_ptr<SecureChannel> MakeInstalledSecureChannel();
// Installs `factory` (an empty one removes it) and returns the one it replaces.
SecureChannelFactory InstallSecureChannelFactory(SecureChannelFactory factory);

class ScopedSecureChannelFactory {
public:
    explicit ScopedSecureChannelFactory(SecureChannelFactory factory)
        : previous_(InstallSecureChannelFactory(std::move(factory))) {}
    ~ScopedSecureChannelFactory() { InstallSecureChannelFactory(std::move(previous_)); }
    ScopedSecureChannelFactory(const ScopedSecureChannelFactory&) = delete;
    ScopedSecureChannelFactory& operator=(const ScopedSecureChannelFactory&) = delete;

private:
    SecureChannelFactory previous_;
};
