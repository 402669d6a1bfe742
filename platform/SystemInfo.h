#pragma once
// The running process's user, computer name, code pages and error texts.

#include <string>

namespace platform {

// The name of the effective user; empty when unknown.
const std::string& UserName();

// The computer's name (gethostname), as NTLM names the workstation; empty when unknown.
std::string ComputerName();

// The ANSI and OEM code page numbers: 1252 and 437, or $QV_ANSI_CODEPAGE / $QV_OEM_CODEPAGE.
// Read once and kept until the environment changes through SetEnvironmentValue.
int AnsiCodePage();
int OemCodePage();

// The calling thread's last error number (errno) and the system's message text for a number.
int LastErrorCode();
std::string SystemErrorText(int code);

}  // namespace platform
