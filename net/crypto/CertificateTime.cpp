/*
 * Turns a DER UTCTime or GeneralizedTime element into seconds since the Unix epoch.
 * ParseCertificateTime first checks the tag, the exact length and the trailing 'Z'. It then reads
 * the fixed-width digit fields with ReadDigits and range-checks them, using DaysInMonth for the
 * day. Finally it converts the date with DaysFromEpoch and adds the time of day. On any failure it
 * returns false without writing the output.
 */
#include "net/crypto/CertificateTime.h"

#include "net/crypto/DerCursor.h"

namespace {

bool ReadDigits(const unsigned char* text, int count, int& out) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
        // Any non-digit, including a sign or a space, fails the whole field, so "1+" is rejected
        // rather than read as 1.
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    out = value;
    return true;
}

bool IsLeapYear(int year) {
    // A century year is a leap year only when it divides by 400: 2000 is one, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the date (proleptic Gregorian calendar).
int64_t DaysFromEpoch(int year, int month, int day) {
    // Years are counted from March so that the leap day falls at the end of a year; January and
    // February belong to the year before, e.g. 2024-02-10 uses y = 2023.
    const int64_t y = month <= 2 ? year - 1 : year;
    // This floor-divides by 400 for negative years too: y = -1 gives -400 / 400 = -1, not 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    const int64_t monthFromMarch = month > 2 ? month - 3 : month + 9;
    // (153 m + 2) / 5 maps March..February to their day offsets; m = 1 (April) gives 155 / 5 = 31,
    // the length of March.
    const int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 is the day number of 1970-01-01 in this scheme: 1970-01-01 gives y = 1969, era 4,
    // yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

}  // namespace

bool ParseCertificateTime(const DerElement& time, int64_t& secondsSinceEpoch) {
    constexpr uint32_t kGeneralizedTime = 24;
    const bool utc = time.IsUniversal(AsnTag::kUtcTime);
    const bool generalized = time.IsUniversal(kGeneralizedTime);
    // UTCTime YYMMDDHHMMSSZ is 13 bytes and GeneralizedTime YYYYMMDDHHMMSSZ 15; requiring the
    // exact length rejects fractions and offsets, and it is checked before content[expected - 1]
    // is read.
    const uint32_t expected = utc ? 13 : 15;
    if ((!utc && !generalized) || time.constructed || time.contentLength != expected ||
        time.content[expected - 1] != 'Z') {
        return false;
    }
    const unsigned char* text = time.content;
    int year = 0;
    if (utc) {
        if (!ReadDigits(text, 2, year)) {
            return false;
        }
        // Two-digit years pivot at 50: "49" becomes 2049 and "50" becomes 1950.
        year += year < 50 ? 2000 : 1900;
        text += 2;
    } else {
        if (!ReadDigits(text, 4, year)) {
            return false;
        }
        text += 4;
    }
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!ReadDigits(text, 2, month) || !ReadDigits(text + 2, 2, day) ||
        !ReadDigits(text + 4, 2, hour) || !ReadDigits(text + 6, 2, minute) ||
        !ReadDigits(text + 8, 2, second)) {
        return false;
    }
    // The day bound depends on the resolved year, so 29 February passes for 2024 and fails for
    // 2023; the fields can't be negative because ReadDigits only yields digit values.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59) {
        return false;
    }
    // DaysFromEpoch returns int64_t, so the sum is 64-bit; 1970-01-02T00:00:01Z gives 86400 + 1 =
    // 86401.
    secondsSinceEpoch =
        DaysFromEpoch(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return true;
}
