#pragma once
// Which ClientHello the program's https downloads send, from KFEEDDOC_TLS_HELLO:
//
//   fallback  the TLS 1.0 hello first; when the server refuses it, once more with the modern
//             hello (TLS 1.2, SNI, ECDHE), and the modern hello first for that server from
//             then on (the default)
//   modern    only the modern hello
//   tls1.0    only the TLS 1.0 hello
//
// Unset, or any other value, leaves the default.

#include "net/SecureChannel.h"

TlsHelloPolicy ProgramTlsHelloPolicy();
