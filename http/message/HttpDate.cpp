/*
 * Converts between HTTP date text and seconds since 1970 UTC by way of a day count. ParseHttpDate
 * splits the text at blanks, tabs, commas and hyphens, files each token into a DateFields through
 * ReadDateToken, checks the fields and converts them with DaysFromCivil. AppendRfc1123Date splits
 * the seconds into days and a second of the day, and names the date with CivilFromDays.
 */
#include "http/message/HttpDate.h"

#include <cstdio>
#include <string_view>

#include "core/AsciiText.h"

#include "core/StringBuffer.h"

namespace {

struct CivilDate {
    int64_t year;
    unsigned month;  // 1 to 12
    unsigned day;    // 1 to 31
};

// The proleptic Gregorian date of a day count since 1970-01-01 (H. Hinnant's days-to-civil).
CivilDate CivilFromDays(int64_t days) {
    // Example: day 0 becomes 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306 and
    // monthIndex 10. That gives day 1, month 1 and year 369 + 1600 + 1 = 1970; the 1 is added
    // because January and February end the March-based year.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const uint64_t dayOfEra = static_cast<uint64_t>(days - era * 146097);
    const uint64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const uint64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const uint64_t monthIndex = (5 * dayOfYear + 2) / 153;  // March = 0
    const unsigned day = static_cast<unsigned>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const unsigned month = static_cast<unsigned>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    const int64_t year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

// The day count since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days-from-civil).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
    // The reverse of CivilFromDays: 1970-01-01 becomes year 1969, yearOfEra 369, dayOfYear 306 and
    // dayOfEra 135080, and 4 * 146097 + 135080 - 719468 = 0.
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const uint64_t yearOfEra = static_cast<uint64_t>(year - era * 400);
    const uint64_t monthIndex = month > 2 ? month - 3 : month + 9;  // March = 0
    const uint64_t dayOfYear = (153 * monthIndex + 2) / 5 + day - 1;
    const uint64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

bool IsDateSeparator(char c) {
    return c == ' ' || c == '\t' || c == ',' || c == '-';
}

bool AllDigits(std::string_view token) {
    for (char c : token) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return !token.empty();
}

int DigitsValue(std::string_view token) {
    int value = 0;
    for (char c : token) {
        value = value * 10 + (c - '0');
    }
    return value;
}

// 1 to 12 for a token that begins with an English month name, else 0.
unsigned MonthOf(std::string_view token) {
    static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    if (token.size() < 3) {
        return 0;
    }
    for (unsigned i = 0; i < 12; ++i) {
        if (AsciiEqualsNoCase(token.substr(0, 3), kMonths[i])) {
            return i + 1;
        }
    }
    return 0;
}

// "hh:mm:ss" with one or two digits each.
bool ReadTimeOfDay(std::string_view token, int& seconds) {
    int parts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const size_t colon = token.find(':');
        const bool last = i == 2;
        // The first two parts must end at a colon and the last must not, so "8:49" and
        // "08:49:37:00" both fail.
        if (last != (colon == std::string_view::npos)) {
            return false;
        }
        const std::string_view digits = token.substr(0, colon);
        if (!AllDigits(digits) || digits.size() > 2) {
            return false;
        }
        parts[i] = DigitsValue(digits);
        if (!last) {
            token = token.substr(colon + 1);
        }
    }
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) {
        return false;
    }
    seconds = parts[0] * 3600 + parts[1] * 60 + parts[2];
    return true;
}

struct DateFields {
    int day = -1;
    unsigned month = 0;
    int year = -1;
    int secondOfDay = -1;
};

// Files one token of a date under the field it looks like; false for a number or time that
// fits no field.
bool ReadDateToken(std::string_view token, DateFields& fields) {
    // A second time token fails the whole date rather than replacing the first.
    if (token.find(':') != std::string_view::npos) {
        return fields.secondOfDay < 0 && ReadTimeOfDay(token, fields.secondOfDay);
    }
    if (AllDigits(token)) {
        // The order of these tests decides the fields: the first number of one or two digits is
        // the day and a later one of two or four digits is the year, so "06 Nov 1994" and "Nov 6
        // 1994" agree. Any other number fails the date.
        if (fields.day < 0 && token.size() <= 2) {
            fields.day = DigitsValue(token);
            return true;
        }
        if (fields.year < 0 && (token.size() == 2 || token.size() == 4)) {
            fields.year = DigitsValue(token);
            if (token.size() == 2) {
                fields.year += fields.year >= 70 ? 1900 : 2000;
            }
            return true;
        }
        return false;
    }
    // Only the first token naming a month counts; other words, including a later month name, are
    // passed over.
    const unsigned month = MonthOf(token);
    if (month != 0 && fields.month == 0) {
        fields.month = month;
    }
    return true;  // day names, the zone, and words nobody needs
}

}  // namespace

bool ParseHttpDate(const char* text, int64_t& secondsSince1970) {
    // A null text parses as empty, which lacks every field and so fails.
    const std::string_view all = text ? text : "";
    DateFields fields;
    for (size_t at = 0; at < all.size();) {
        if (IsDateSeparator(all[at])) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < all.size() && !IsDateSeparator(all[end])) {
            ++end;
        }
        if (!ReadDateToken(all.substr(at, end - at), fields)) {
            return false;
        }
        at = end;
    }
    // These range checks run only after all tokens are read; a field that was never set keeps its
    // -1 or 0 and fails here.
    if (fields.day < 1 || fields.day > 31 || fields.month == 0 || fields.year < 1601 ||
        fields.secondOfDay < 0) {
        return false;
    }
    // Example: "Sun, 06 Nov 1994 08:49:37 GMT" gives day 6, month 11, year 1994 and 31777 seconds
    // into the day; 9075 days * 86400 + 31777 = 784111777.
    secondsSince1970 =
        DaysFromCivil(fields.year, fields.month, static_cast<unsigned>(fields.day)) * 86400 +
        fields.secondOfDay;
    return true;
}

bool AppendRfc1123Date(StringBuffer& out, int64_t secondsSince1970) {
    static const char* const kDayNames[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
    static const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int64_t days = secondsSince1970 / 86400;
    int64_t secondOfDay = secondsSince1970 % 86400;
    // Division truncates toward zero, so a negative remainder is moved into the previous day. For
    // example, -1 gives day -1 and second 86399, written "Wed, 31 Dec 1969 23:59:59 GMT".
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    const CivilDate date = CivilFromDays(days);
    const int64_t weekday = ((days % 7) + 7) % 7;  // 1970-01-01 was a Thursday
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02u %s %04lld %02d:%02d:%02d GMT", kDayNames[weekday],
                  date.day, kMonthNames[date.month - 1], static_cast<long long>(date.year),
                  static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                  static_cast<int>(secondOfDay % 60));
    return out.Append(text);
}
