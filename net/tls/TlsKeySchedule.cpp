/*
 * Only minor 0 gets the SSL 3.0 schedule; any other minor, unknown ones included, gets the TLS 1.0
 * one.
 */
#include "net/tls/TlsKeySchedule.h"

#include "net/tls/Ssl3KeySchedule.h"
#include "net/tls/Tls10KeySchedule.h"

const TlsKeySchedule& TlsKeySchedule::ForVersion(int minorVersion) {
    static const Ssl3KeySchedule ssl3;
    static const Tls10KeySchedule tls10;
    if (minorVersion == tls::kMinorSsl30) {
        return ssl3;
    }
    return tls10;
}
