/*
 * Holds one process-wide channel factory behind a mutex; installing swaps it in and returns the
 * old one.
 */
#include "net/SecureChannelFactory.h"

#include <mutex>

namespace {

std::mutex& FactoryLock() {
    static std::mutex lock;
    return lock;
}

SecureChannelFactory& Installed() {
    static SecureChannelFactory factory;
    return factory;
}

}  // namespace

std::unique_ptr<SecureChannel> MakeInstalledSecureChannel() {
    SecureChannelFactory factory;
    {
        std::lock_guard<std::mutex> hold(FactoryLock());
        factory = Installed();
    }
    // The copy is called after the lock is released, so a factory that itself installs another
    // does not deadlock on the non-recursive mutex.
    return factory ? factory() : nullptr;
}

SecureChannelFactory InstallSecureChannelFactory(SecureChannelFactory factory) {
    std::lock_guard<std::mutex> hold(FactoryLock());
    SecureChannelFactory previous = std::move(Installed());
    Installed() = std::move(factory);
    return previous;
}
