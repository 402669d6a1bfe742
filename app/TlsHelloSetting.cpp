/*
 * Maps KFEEDDOC_TLS_HELLO to a hello policy: exactly "modern" or "tls1.0" picks one hello, and
 * anything else gives ClassicFirst.
 */
#include "app/TlsHelloSetting.h"

#include "platform/Environment.h"

TlsHelloPolicy ProgramTlsHelloPolicy() {
    const auto text = platform::EnvironmentValue("KFEEDDOC_TLS_HELLO");
    if (text && *text == "modern") {
        return TlsHelloPolicy::ModernOnly;
    }
    if (text && *text == "tls1.0") {
        return TlsHelloPolicy::ClassicOnly;
    }
    return TlsHelloPolicy::ClassicFirst;
}
