#pragma once
// The times of a certificate's validity: UTCTime (YYMMDDHHMMSSZ, years 50-99 meaning 19xx and
// 00-49 meaning 20xx) and GeneralizedTime (YYYYMMDDHHMMSSZ), both in the DER form certificates
// must use (seconds present, no fraction, "Z" only). The result counts seconds since
// 1970-01-01T00:00:00Z (negative before it).

#include <cstdint>

struct DerElement;

bool ParseCertificateTime(const DerElement& time, int64_t& secondsSinceEpoch);
