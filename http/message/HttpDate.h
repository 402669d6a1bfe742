#pragma once
// Dates in HTTP header form: written as RFC 1123 ("Sun, 06 Nov 1994 08:49:37 GMT"); read in the
// three forms servers send (RFC 1123, RFC 850 "Sunday, 06-Nov-94 08:49:37 GMT" and the C
// library's asctime "Sun Nov  6 08:49:37 1994"), and in the mixed forms cookies often carry
// ("Sun, 06-Nov-1994 08:49:37 GMT").

#include <cstdint>

class StringBuffer;

// Appends the UTC time `secondsSince1970` (seconds since 1970-01-01 00:00:00 UTC; earlier times
// are negative). Years outside 0..9999 are written with as many digits as they need.
bool AppendRfc1123Date(StringBuffer& out, int64_t secondsSince1970);

// Reads a date in any of the forms above as seconds since 1970 (UTC). The fields are found by
// what they look like, in any order: the time as hh:mm:ss, the month by its English name (the
// first three letters count, any letter case), the day of the month as the first number of one
// or two digits, the year as the next number (two digits: 70 to 99 are 1970 to 1999, 00 to 69
// are 2000 to 2069). Day names and "GMT" are passed over. False, with `secondsSince1970`
// untouched, when a field is missing or out of range, or the year is before 1601.
bool ParseHttpDate(const char* text, int64_t& secondsSince1970);
