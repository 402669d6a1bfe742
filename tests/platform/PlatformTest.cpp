/*
 * Tests of the platform layer: UTF-16 text files, file and drive-letter paths, folders, a registry
 * kept as files, the clock, system information, text conversion and socket waits. Most tests steer
 * the layer through environment variables set with ScopedEnv, relying on it to restore the old
 * value when the scope ends, and through files made in a TempFolder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "platform/Registry.h"
#include "platform/Sockets.h"
#include "platform/SystemInfo.h"
#include "platform/Utf16Text.h"
#include "platform/Utf16TextFile.h"
#include "tests/support/TestSupport.h"

using testsupport::ScopedEnv;
using testsupport::TempFolder;

TEST(Utf16TextFile, CreateWritesByteOrderMarkAndCrLf) {
    TempFolder dir;
    platform::Utf16TextFile file;
    ASSERT_TRUE(file.Open(dir / "a.txt", platform::Utf16TextFile::Mode::Create));
    file.Write(u"A\nB\u00e9");
    ASSERT_TRUE(file.Close());
    // Two byte-order-mark bytes come first, then two bytes per unit, with a CR before the line
    // feed: A 00, 0D 00, 0A 00, B 00, E9 00, twelve bytes in all.
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "a.txt"), std::string("\xFF\xFE"
                                                                     "A\0\r\0\n\0B\0\xE9\0",
                                                                     12));
}

// Bytes widened straight into the file's buffer, and through the general road (each byte made
// a unit first), give the same file, line feeds and the buffer's 64 KB boundary included.
TEST(Utf16TextFile, WidenedBytesEqualTheirUnits) {
    TempFolder dir;
    std::string bytes;
    // Every seventh byte is a line feed and the others spread over all byte values. For example, i
    // = 1 gives 37 (0x25), the first unit after the leading CR LF checked below.
    for (int i = 0; i < 70000; ++i) {
        bytes += static_cast<char>(i % 7 == 0 ? '\n' : (i * 37) % 256);
    }
    class Units : public platform::Utf16Output {
    public:
        explicit Units(platform::Utf16TextFile& file) : file_(file) {}
        void Write(std::u16string_view text) override { file_.Write(text); }

    private:
        platform::Utf16TextFile& file_;
    };
    platform::Utf16TextFile widened;
    platform::Utf16TextFile general;
    ASSERT_TRUE(widened.Open(dir / "widened.txt", platform::Utf16TextFile::Mode::Create));
    ASSERT_TRUE(general.Open(dir / "general.txt", platform::Utf16TextFile::Mode::Create));
    Units generalRoad(general);  // the base class's WriteWidened, through Write
    for (size_t at = 0; at < bytes.size();) {
        // Piece sizes grow from 1 (at 0) to 2 (at 1) to 4 (at 3) and so on, up to 5000, so writes
        // end at many offsets, some of them across the 64 KB boundary.
        const size_t piece = std::min<size_t>(bytes.size() - at, 1 + at % 5000);
        widened.WriteWidened(std::string_view(bytes).substr(at, piece));
        generalRoad.WriteWidened(std::string_view(bytes).substr(at, piece));
        at += piece;
    }
    ASSERT_TRUE(widened.Close());
    ASSERT_TRUE(general.Close());
    const std::string written = testsupport::ReadFileBytes(dir / "widened.txt");
    EXPECT_EQ(written, testsupport::ReadFileBytes(dir / "general.txt"));
    const auto lineFeeds = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    // The size is two mark bytes, two bytes per input byte, and two more for the CR put before
    // each line feed.
    EXPECT_EQ(written.size(), 2 + 2 * bytes.size() + 2 * lineFeeds);
    EXPECT_EQ(written.substr(0, 8), std::string("\xFF\xFE\r\0\n\0\x25\0", 8));
}

// Code units go in as runs between line feeds; the file holds each unit little-endian, a line
// feed as CR LF, across pieces and the buffer's boundary.
TEST(Utf16TextFile, UnitsAreWrittenLittleEndianWithCrLf) {
    TempFolder dir;
    std::u16string units;
    std::string expected("\xFF\xFE", 2);
    for (int i = 0; i < 50000; ++i) {
        // Multiplying by 7919 modulo 0x10000 scatters units over the whole 16-bit range. Every
        // eleventh unit is a line feed, and any other unit that lands on 0x000A is also expected
        // with a CR before it.
        const auto unit = static_cast<char16_t>(i % 11 == 0 ? u'\n' : (i * 7919) % 0x10000);
        units += unit;
        if (unit == u'\n') {
            expected += std::string("\r\0", 2);
        }
        expected += static_cast<char>(unit & 0xFF);
        expected += static_cast<char>(unit >> 8);
    }
    platform::Utf16TextFile file;
    ASSERT_TRUE(file.Open(dir / "units.txt", platform::Utf16TextFile::Mode::Create));
    for (size_t at = 0; at < units.size();) {
        // Pieces of 1 + at % 3000 units split the runs between line feeds at varied places.
        const size_t piece = std::min<size_t>(units.size() - at, 1 + at % 3000);
        file.Write(std::u16string_view(units).substr(at, piece));
        at += piece;
    }
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "units.txt"), expected);
}

TEST(Utf16TextFile, AppendAddsByteOrderMarkOnlyToANewFile) {
    TempFolder dir;
    // The first round creates the file and gets the mark, and the second only appends its unit.
    // Neither round calls Close, so the expected bytes rely on each object writing its unit when
    // it is destroyed at the end of the round.
    for (int round = 0; round < 2; ++round) {
        platform::Utf16TextFile file;
        ASSERT_TRUE(file.Open(dir / "log.txt", platform::Utf16TextFile::Mode::Append));
        file.Write(u"x");
    }
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "log.txt"), std::string("\xFF\xFEx\0x\0", 6));
}

TEST(Utf16TextFile, CreateTruncatesAnExistingFile) {
    TempFolder dir;
    testsupport::WriteFileBytes(dir / "a.txt", "old contents");
    platform::Utf16TextFile file;
    ASSERT_TRUE(file.Open(dir / "a.txt", platform::Utf16TextFile::Mode::Create));
    file.Close();
    // Only the mark remains, because Create empties the old contents even when nothing is written.
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "a.txt"), "\xFF\xFE");
}

TEST(Utf16TextFile, OpenFailsInAMissingFolder) {
    TempFolder dir;
    platform::Utf16TextFile file;
    // Append fails when the folder is missing, and the failed open creates no folder.
    EXPECT_FALSE(file.Open(dir / "missing/a.txt", platform::Utf16TextFile::Mode::Append));
    EXPECT_FALSE(testsupport::FileExists(dir / "missing"));
}

TEST(FileSystem, ExistenceCreationAndDeletion) {
    TempFolder dir;
    EXPECT_TRUE(platform::PathExists(dir.Path()));
    EXPECT_FALSE(platform::PathExists(dir.Path() + "/"));  // a trailing separator never exists
    EXPECT_TRUE(platform::CreateOneDirectory(dir / "one"));
    EXPECT_FALSE(platform::CreateOneDirectory(dir / "one"));  // already there
    EXPECT_FALSE(platform::CreateOneDirectory(dir / "a/b"));  // parents are not made
    testsupport::WriteFileBytes(dir / "f", "x");
    EXPECT_TRUE(platform::DeleteFilePath(dir / "f"));
    EXPECT_FALSE(platform::PathExists(dir / "f"));
    EXPECT_FALSE(platform::DeleteFilePath(dir / "f"));
}

// Both ways of putting a new file in an old one's place (writing the bytes with
// ReplaceFileAtomically, or renaming a finished file with RenameFile) leave the new file whole,
// and a replacement that fails leaves the old file and no temporary file behind.
TEST(FileSystem, ReplacingAFileLeavesOneWholeFile) {
    TempFolder dir;
    // QV_DRIVE_D maps D: to the temporary folder, and QV_DRIVE_E is unset, so E: maps nowhere.
    ScopedEnv drive("QV_DRIVE_D", dir.Path());
    ScopedEnv noDrive("QV_DRIVE_E", std::nullopt);
    auto names = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    testsupport::WriteFileBytes(dir / "cookies.xml", "old bytes, longer than the new ones");
    ASSERT_TRUE(platform::ReplaceFileAtomically("D:\\cookies.xml", "new", 3));
    // The old contents were longer, so an exact match shows that none of the old bytes are left.
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "cookies.xml"), "new");
    struct stat info {};
    ASSERT_EQ(::stat((dir / "cookies.xml").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "readable by its owner only";

    testsupport::MakeFolders(dir / "folder");
    EXPECT_FALSE(platform::ReplaceFileAtomically(dir / "folder", "x", 1));  // a folder stays
    EXPECT_FALSE(platform::ReplaceFileAtomically(dir / "missing/file", "x", 1));
    EXPECT_FALSE(platform::ReplaceFileAtomically("E:\\file", "x", 1));  // no such drive
    // After the three failed replacements, only the two entries the test made remain, so no
    // temporary file is left behind.
    EXPECT_EQ(names(), (std::vector<std::string>{"cookies.xml", "folder"}));

    testsupport::WriteFileBytes(dir / "export.partial", "finished export");
    ASSERT_TRUE(platform::RenameFile("D:\\export.partial", dir / "cookies.xml"));
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "cookies.xml"), "finished export");
    // The rename moved export.partial away, so renaming it again fails.
    EXPECT_FALSE(platform::RenameFile(dir / "export.partial", dir / "other"));  // gone now
    EXPECT_EQ(names(), (std::vector<std::string>{"cookies.xml", "folder"}));
}

TEST(FileSystem, DriveLetterPathsMapThroughTheirVariable) {
    TempFolder dir;
    testsupport::MakeFolders(dir / "Program Files/TALVEX");
    ScopedEnv drive("QV_DRIVE_D", dir.Path());
    ScopedEnv noDrive("QV_DRIVE_E", std::nullopt);
    EXPECT_TRUE(platform::PathExists("D:\\Program Files\\TALVEX"));
    // The drive letter matches in either case.
    EXPECT_TRUE(platform::PathExists("d:\\Program Files\\TALVEX"));
    EXPECT_FALSE(platform::PathExists("D:\\Program Files(x86)\\TALVEX"));
    EXPECT_FALSE(platform::PathExists("E:\\Program Files\\TALVEX"));
    EXPECT_EQ(platform::ResolveDrivePath("D:\\a\\b"), dir.Path() + "/a/b");
}

TEST(Folders, CommonAppDataFolderFollowsProgramData) {
    {
        ScopedEnv set("PROGRAMDATA", "/srv/data");
        EXPECT_EQ(platform::CommonAppDataFolder(), "/srv/data");
    }
    {
        ScopedEnv empty("PROGRAMDATA", "");
        EXPECT_EQ(platform::CommonAppDataFolder(), "/var/lib");
    }
}

TEST(Folders, SystemDirectoryStartsWithTheSystemDrive) {
    ScopedEnv drive("SystemDrive", "D:");
    EXPECT_EQ(platform::SystemDirectory(), "D:\\Windows\\system32");
    EXPECT_FALSE(platform::ModuleFileName().empty());
}

TEST(Registry, ReadsValueFilesAndReportsWindowsErrors) {
    TempFolder dir;
    // QV_REGISTRY_ROOT points the registry at a folder: a hive is a subfolder with its name, each
    // part of a key path is a folder, and a value is a file holding its data.
    ScopedEnv root("QV_REGISTRY_ROOT", dir.Path());
    testsupport::MakeFolders(dir / "HKEY_LOCAL_MACHINE/SOFTWARE/TALVEX");
    testsupport::WriteFileBytes(dir / "HKEY_LOCAL_MACHINE/SOFTWARE/TALVEX/InstallationPath",
                                "C:\\Talvex\n\n");

    platform::RegistryKey key;
    ASSERT_EQ(key.Open(platform::RegistryHive::LocalMachine, "SOFTWARE\\TALVEX"), 0);
    std::string value;
    ASSERT_EQ(key.QueryValue("InstallationPath", value), 0);
    EXPECT_EQ(value, "C:\\Talvex\n");  // exactly one trailing line feed is dropped
    EXPECT_EQ(key.QueryValue("Missing", value), platform::kErrorFileNotFound);

    platform::RegistryKey missing;
    // A missing key, and a key that exists only under another hive, both fail to open with error
    // 2.
    EXPECT_EQ(missing.Open(platform::RegistryHive::LocalMachine, "SOFTWARE\\Nobody"), 2);
    EXPECT_EQ(missing.Open(platform::RegistryHive::CurrentUser, "SOFTWARE\\TALVEX"), 2);
    EXPECT_EQ(platform::WindowsErrorMessage(2), "The system cannot find the file specified.");
}

TEST(Clock, TwelveHourTimeText) {
    struct Case {
        int hour, minute, second;
        const char* text;
    };
    // Hour 0 shows as 12 AM, hour 12 as 12 PM and hour 13 as 01 PM, and every field has two
    // digits.
    const Case cases[] = {{0, 0, 0, "12:00:00 AM"},    {9, 5, 7, "09:05:07 AM"},
                          {11, 59, 59, "11:59:59 AM"}, {12, 0, 1, "12:00:01 PM"},
                          {13, 30, 0, "01:30:00 PM"},  {23, 9, 9, "11:09:09 PM"}};
    for (const Case& c : cases) {
        platform::LocalDateTime t;
        t.hour = c.hour, t.minute = c.minute, t.second = c.second;
        EXPECT_EQ(platform::TwelveHourTimeText(t), c.text);
    }
}

TEST(Clock, LocalTimeHonoursTimeZone) {
    // In a POSIX TZ value the offset counts west of UTC, so XYZ-14 is fourteen hours ahead. Since
    // 14 hours is not a multiple of 24, the minute of the day must differ from the UTC reading.
    ScopedEnv utc("TZ", "UTC");
    // tzset makes the C library read TZ again; without it, the changed value may not take effect.
    tzset();
    const platform::LocalDateTime a = platform::LocalNow();
    {
        ScopedEnv plus("TZ", "XYZ-14");
        tzset();
        const platform::LocalDateTime b = platform::LocalNow();
        EXPECT_NE(a.hour * 60 + a.minute, b.hour * 60 + b.minute);
    }
    // The inner ScopedEnv has already put TZ back to UTC, and tzset reloads it.
    tzset();
}

TEST(Clock, TickCountAdvancesAcrossASleep) {
    const uint32_t start = platform::TickCount();
    platform::SleepMs(30);
    // Unsigned subtraction gives the right span even if the counter wraps between the two reads.
    // The lower bound of 29 leaves a millisecond for tick rounding.
    const uint32_t elapsed = platform::TickCount() - start;
    EXPECT_GE(elapsed, 29u);
    EXPECT_LT(elapsed, 5000u);
}

TEST(SystemInfo, CodePagesComeFromTheEnvironment) {
    {
        ScopedEnv ansi("QV_ANSI_CODEPAGE", std::nullopt);
        ScopedEnv oem("QV_OEM_CODEPAGE", std::nullopt);
        // With both variables unset, the defaults are 1252 and 437.
        EXPECT_EQ(platform::AnsiCodePage(), 1252);
        EXPECT_EQ(platform::OemCodePage(), 437);
    }
    ScopedEnv ansi("QV_ANSI_CODEPAGE", "932");
    ScopedEnv oem("QV_OEM_CODEPAGE", "bogus");
    EXPECT_EQ(platform::AnsiCodePage(), 932);
    // A value that is not a number falls back to the default 437.
    EXPECT_EQ(platform::OemCodePage(), 437);
    // The numbers are kept between reads; every change of the setting is seen all the same.
    for (const char* page : {"1251", "1253", "1251"}) {
        ScopedEnv changed("QV_ANSI_CODEPAGE", page);
        EXPECT_EQ(platform::AnsiCodePage(), std::atoi(page));
        EXPECT_EQ(platform::AnsiCodePage(), std::atoi(page));
    }
    // Once the loop's ScopedEnv is gone, the earlier 932 is back and is read again.
    EXPECT_EQ(platform::AnsiCodePage(), 932);
}

TEST(SystemInfo, UserNameAndErrorTexts) {
    EXPECT_FALSE(platform::UserName().empty());
    // Error 2 here gives the C library's text for ENOENT, unlike the Windows message for the same
    // number in the registry test.
    EXPECT_EQ(platform::SystemErrorText(2), "No such file or directory");
}

TEST(Utf16Text, RoundTripAndIllFormedInput) {
    // a, é, € and the emoji take 1, 2, 3 and 4 bytes in UTF-8, and the 4-byte one becomes a
    // surrogate pair in UTF-16.
    const std::string utf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    const std::u16string utf16 = platform::Utf8ToUtf16(utf8);
    EXPECT_EQ(utf16, u"a\u00e9\u20ac\U0001F600");
    EXPECT_EQ(platform::Utf16ToUtf8(utf16), utf8);
    // Ill-formed input becomes U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(platform::Utf8ToUtf16("\xC3"), u"\uFFFD");            // cut short
    EXPECT_EQ(platform::Utf8ToUtf16("\xC0\xAF"), u"\uFFFD");        // overlong
    EXPECT_EQ(platform::Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");  // lone surrogate
    // Each byte becomes the unit of the same value, with no attempt to read the bytes as UTF-8.
    EXPECT_EQ(platform::WidenBytes("\x80\xFF"), u"\u0080\u00ff");
}

// A wait for room to write that wakes up without room (here a hang-up alone: the read end of a
// pipe whose writer is gone) is neither ready nor a failure of the wait.
TEST(Sockets, AWaitForRoomWokenWithoutRoomIsNotReady) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Closing the write end leaves the read end with a hang-up and an end of data, but no room to
    // write.
    close(ends[1]);
    platform::SocketStatus status;
    const uint32_t start = platform::TickCount();
    EXPECT_EQ(platform::WaitOnSocket(ends[0], platform::SocketWait::Write, 2000, status),
              platform::WaitOutcome::NotReady);
    EXPECT_LT(platform::TickCount() - start, 1000u) << "woken at once, not timed out";
    EXPECT_EQ(platform::WaitOnSocket(ends[0], platform::SocketWait::Read, 2000, status),
              platform::WaitOutcome::Ready);  // the end of the data can be read
    close(ends[0]);
}
