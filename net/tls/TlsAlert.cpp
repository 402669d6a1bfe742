/*
 * Turns a received alert's level and description into log entries. TlsAlertName maps a description
 * number to its name. LogTlsAlert writes both fields under a "TlsAlert" context and falls back to
 * the raw number for any level or description that has no name.
 */
#include "net/tls/TlsAlert.h"

#include "core/LogBase.h"

// A null result tells the caller to log the number instead; description 41 or 255, for example,
// reaches the default and yields null.
const char* TlsAlertName(int description) {
    switch (description) {
        case 0:
            return "close notify";
        case 10:
            return "unexpected message";
        case 20:
            return "bad record mac";
        case 21:
            return "decryption failed";
        case 22:
            return "record overflow";
        case 30:
            return "decompression failure";
        case 40:
            return "handshake failure";
        case 42:
            return "bad certificate";
        case 43:
            return "unsupported certificate";
        case 44:
            return "certificate revoked";
        case 45:
            return "certificate expired";
        case 46:
            return "certificate unknown";
        case 47:
            return "illegal parameter";
        case 48:
            return "unknown certificate authority";
        case 49:
            return "access denied";
        case 50:
            return "decode error";
        case 51:
            return "decrypt error";
        case 60:
            return "export restriction";
        case 70:
            return "protocol version";
        case 71:
            return "insufficient security";
        case 80:
            return "internal error";
        case 90:
            return "user canceled";
        case 100:
            return "no renegotiation";
        default:
            return nullptr;
    }
}

void LogTlsAlert(int level, int description, LogBase& log) {
    LogContext context(log, "TlsAlert");
    // Only levels 1 and 2 get names; any other value, such as 0 or 3, is logged as its number, so
    // an unusual alert still shows up.
    if (level == 1) {
        log.AddData("level", "warning");
    } else if (level == 2) {
        log.AddData("level", "fatal");
    } else {
        log.AddDataInt("level", level);
    }
    if (const char* name = TlsAlertName(description)) {
        log.AddData("descrip", name);
    } else {
        log.AddDataInt("descrip", description);
    }
}
