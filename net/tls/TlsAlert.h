#pragma once
// Alerts in the log: a context "TlsAlert" with "level" ("warning", "fatal", or the number) and
// "descrip" (the description's name from RFC 2246, "close notify", "handshake failure", ...,
// or the number).

class LogBase;

// The name of an alert description; null for a number without one.
const char* TlsAlertName(int description);
void LogTlsAlert(int level, int description, LogBase& log);
