#pragma once
// Whether the program verifies the certificate of an https feed's server, from the
// environment. Off unless asked for, since a feed that downloads today must keep downloading:
//
//   KFEEDDOC_VERIFY_CERTIFICATE  "1", "yes", "true" or "on" (any letter case): verify the
//                                chain, its dates and the host name; anything else: do not
//   KFEEDDOC_TRUST_STORE         the trust anchors: a PEM file or a folder of them
//                                (/etc/ssl/certs)
//   KFEEDDOC_ALLOW_SHA1          the same words: accept SHA-1 signatures on the chain

#include "net/SecureChannel.h"

CertificateVerification ProgramCertificateVerification();
