/*
 * Tests the daily application log writer by giving WriteApplicationLogAt a fixed folder and local
 * time, so each file name and its bytes can be predicted, then reading the file back raw and
 * comparing it with UTF-16LE text built by Utf16LeBytes. The first write of a day makes a file
 * that starts with the FF FE mark, then the four-line header, then the entry; later writes that
 * day add only their line. A new date starts a new file. The type mapping, the missing-folder case
 * and the path that uses the current time each have a test of their own.
 */
#include <gtest/gtest.h>

#include "app/ApplicationLog.h"
#include "platform/Utf16Text.h"
#include "tests/support/TestSupport.h"

using testsupport::TempFolder;
using testsupport::Utf16LeBytes;

namespace {

// Sets only the six fields these tests need, from plain numbers.
platform::LocalDateTime At(int year, int month, int day, int hour, int minute, int second) {
    platform::LocalDateTime t;
    t.year = year, t.month = month, t.day = day, t.hour = hour, t.minute = minute,
    t.second = second;
    return t;
}

// Fixes the software name, version, module and val1 ("WinMain"), so only the time, type, val2 and
// val3 change from one test to the next.
void Write(const TempFolder& dir, const platform::LocalDateTime& when, std::u16string_view type,
           std::u16string_view val2, std::u16string_view val3) {
    WriteApplicationLogAt(platform::Utf8ToUtf16(dir.Path()), when, u"kFeedDoc", u"1.0.0.0",
                          u"kFeedDoc", type, u"WinMain", val2, val3);
}

// The header of a file first written at 21:05:03 on 8 December 2026: the #Date line puts the day
// first and uses a 12-hour clock, so 21:05:03 becomes 09:05:03 PM.
const char16_t kHeader[] =
    u"#Software: kFeedDoc\r\n#Version: 1.0.0.0\r\n#Date: 08/12/2026 09:05:03 PM\r\n"
    u"#Fields:\tdtime\tmodule\ttype\tval1\tval2\tval3\r\n";

}  // namespace

TEST(ApplicationLog, NewFileGetsMarkHeaderAndEntry) {
    TempFolder dir;
    Write(dir, At(2026, 12, 8, 21, 5, 3), u"INFO", u"Module File Path is :", u"/opt/kfeeddoc");
    const std::string expected = "\xFF\xFE" + Utf16LeBytes(kHeader) +
                                 Utf16LeBytes(
                                     u"08/12/2026 09:05:03 PM\tkFeedDoc\tINFO\tWinMain\tModule "
                                     u"File Path is :\t/opt/kfeeddoc\r\n");
    // The file name also puts the day first: 8 December 2026 gives kFeedDoc_08122026.Log.
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "ApplicationLog/kFeedDoc_08122026.Log"), expected);
}

TEST(ApplicationLog, LaterCallsAppendOnlyTheirLine) {
    TempFolder dir;
    Write(dir, At(2026, 12, 8, 21, 5, 3), u"INFO", u"first", u"");
    // The second write of the same day adds no second mark or header, only its own line after the
    // first.
    Write(dir, At(2026, 12, 8, 21, 5, 4), u"ERROR", u"Downloading RSS Failed :", u"http://x/");
    const std::string expected =
        "\xFF\xFE" + Utf16LeBytes(kHeader) +
        Utf16LeBytes(
            u"08/12/2026 09:05:03 PM\tkFeedDoc\tINFO\tWinMain\tfirst\t\r\n"
            u"08/12/2026 09:05:04 PM\tkFeedDoc\tERROR\tWinMain\tDownloading RSS Failed "
            u":\thttp://x/\r\n");
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "ApplicationLog/kFeedDoc_08122026.Log"), expected);
}

TEST(ApplicationLog, TypeRule) {
    struct Case {
        const char16_t* given;
        const char16_t* written;
    };
    // "Information" becomes INFO, but lower-case "information" is only upper-cased, so that
    // mapping is case-sensitive; an already upper-case type stays as it is, and the non-ASCII é is
    // left alone while the other letters are upper-cased.
    const Case cases[] = {{u"Information", u"INFO"},
                          {u"information", u"INFORMATION"},
                          {u"Error", u"ERROR"},
                          {u"INFO", u"INFO"},
                          {u"warn\u00e9", u"WARN\u00e9"}};
    for (const Case& c : cases) {
        EXPECT_EQ(ApplicationLogType(c.given), c.written);
    }
}

TEST(ApplicationLog, MidnightStartsTheNextDaysFile) {
    TempFolder dir;
    // Writes one second before and at the moment the year changes; the second file must have its
    // own mark and header dated 12:00:00 AM and none of the earlier entry.
    Write(dir, At(2026, 12, 31, 23, 59, 59), u"INFO", u"before", u"");
    Write(dir, At(2027, 1, 1, 0, 0, 0), u"INFO", u"after", u"");
    const std::string second =
        testsupport::ReadFileBytes(dir / "ApplicationLog/kFeedDoc_01012027.Log");
    EXPECT_EQ(second.substr(0, 2), "\xFF\xFE");
    EXPECT_NE(second.find(Utf16LeBytes(u"#Date: 01/01/2027 12:00:00 AM\r\n")), std::string::npos);
    EXPECT_NE(second.find(Utf16LeBytes(u"\tafter\t\r\n")), std::string::npos);
    EXPECT_EQ(second.find(Utf16LeBytes(u"before")), std::string::npos);
}

TEST(ApplicationLog, MissingDataFolderWritesNothing) {
    TempFolder dir;
    const std::string missing = dir / "no-such-folder";
    WriteApplicationLogAt(platform::Utf8ToUtf16(missing), At(2026, 12, 8, 1, 2, 3), u"kFeedDoc",
                          u"1.0.0.0", u"kFeedDoc", u"INFO", u"WinMain", u"x", u"");
    // The writer does not create a missing data folder, so nothing appears at that path.
    EXPECT_FALSE(testsupport::FileExists(missing));
}

TEST(ApplicationLog, UsesTheLogBaseFolderAndTodaysDate) {
    TempFolder dir;
    SetLogBaseFolder(platform::Utf8ToUtf16(dir.Path()));
    // The expected name is built from the local date read just before the write, in the same day,
    // month, year order.
    const platform::LocalDateTime before = platform::LocalNow();
    WriteApplicationLog(u"kFeedDoc", u"1.0.0.0", u"kFeedDoc", u"INFO", u"WinMain", u"now", u"");
    char name[64];
    std::snprintf(name, sizeof name, "ApplicationLog/kFeedDoc_%02d%02d%04d.Log", before.day,
                  before.month, before.year);
    EXPECT_TRUE(testsupport::FileExists(dir / name));
}
