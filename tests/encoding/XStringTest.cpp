/*
 * Exercises XString, which holds ANSI, UTF-8 and UTF-16 forms of one text and converts between
 * them when a form is read. Each test sets the text through one form and reads the others back.
 * The checks cover three rules: the form last set or edited is the authority, a lossy ANSI
 * conversion is reported through AnsiState and IsAnsiExact, and a leading byte order mark is
 * dropped from UTF-8 input. The fixture sets the ANSI code page, so the expected ANSI bytes do not
 * depend on the machine.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/DataBuffer.h"
#include "encoding/XString.h"
#include "tests/support/TestSupport.h"

namespace {

// The member is built before each test body, so every test starts with code page 1252. A test that
// needs another code page nests its own ScopedEnv, as the Greek case below does.
class XStringTest : public ::testing::Test {
protected:
    testsupport::ScopedEnv ansi_{"QV_ANSI_CODEPAGE", "1252"};
};

// Copies the UTF-16 form into a std::u16string so that EXPECT_EQ compares and prints whole strings
// rather than pointers. The parameter is non-const because reading a form may convert it and cache
// it.
std::u16string Utf16Of(XString& s) {
    return s.GetUtf16();
}

}  // namespace

// AnsiState 0 means no ANSI form has been built yet, as the next test shows.
TEST_F(XStringTest, NewStringHasEveryFormEmpty) {
    XString s;
    EXPECT_STREQ(s.GetAnsi(), "");
    EXPECT_STREQ(s.GetUtf8(), "");
    EXPECT_EQ(s.GetUtf16()[0], 0);
    EXPECT_EQ(s.GetSizeUtf16(), 0u);
    EXPECT_EQ(s.AnsiState(), 0);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_TRUE(s.IsAnsiExact());
}

// Setting one form builds no other. AnsiState stays 0 until GetAnsi converts, then becomes 1 for
// an exact conversion, and a second read returns the same cached buffer. The sizes show that
// GetSizeUtf8 counts bytes, GetSizeUtf16 counts UTF-16 bytes (one unit is two bytes) and GetLength
// counts units.
TEST_F(XStringTest, FormsAreConvertedOnDemandAndCached) {
    XString s;
    s.SetFromUtf8("\xC3\xA9");
    EXPECT_EQ(s.AnsiState(), 0);
    const char* ansi = s.GetAnsi();
    EXPECT_STREQ(ansi, "\xE9");
    EXPECT_EQ(s.AnsiState(), 1);
    EXPECT_EQ(s.GetAnsi(), ansi) << "a second read does not convert again";
    EXPECT_EQ(Utf16Of(s), u"\u00E9");
    EXPECT_EQ(s.GetLength(), 1u);
    EXPECT_EQ(s.GetSizeUtf8(), 2u);
    EXPECT_EQ(s.GetSizeUtf16(), 2u);

    XString fromAnsi;
    // When ANSI is the authority, the ANSI form is already exact, so AnsiState is 1 straight after
    // the set.
    fromAnsi.SetFromAnsi("\x80 5");
    EXPECT_EQ(fromAnsi.AnsiState(), 1);
    EXPECT_STREQ(fromAnsi.GetUtf8(), "\xE2\x82\xAC 5");
    EXPECT_EQ(Utf16Of(fromAnsi), u"\u20AC 5");
}

// A character with no ANSI form is dropped from the ANSI bytes, AnsiState becomes 2 and
// IsAnsiExact turns false, while the UTF-8 form keeps the full text. ANSI text appended afterwards
// joins the full text, and the string stays marked as lossy.
TEST_F(XStringTest, LossyAnsiFormIsReported) {
    XString s;
    s.SetFromUtf8("a\xD0\xBBz");  // Cyrillic el has no place (and no best fit) in windows-1252
    EXPECT_STREQ(s.GetAnsi(), "az");
    EXPECT_EQ(s.AnsiState(), 2);
    EXPECT_FALSE(s.IsAnsiExact());
    EXPECT_STREQ(s.GetUtf8(), "a\xD0\xBBz") << "the UTF-8 form is still the authority";
    s.AppendAnsi("\xE9");
    EXPECT_STREQ(s.GetUtf8(), "a\xD0\xBBz\xC3\xA9") << "appending ANSI text loses nothing";
    EXPECT_FALSE(s.IsAnsiExact());

    XString wide;
    // Set through UTF-16, the UTF-8 form is converted from UTF-16, even after the lossy ANSI form
    // exists.
    wide.SetFromUtf16(u"a\u043Bz");
    EXPECT_STREQ(wide.GetAnsi(), "az");
    EXPECT_STREQ(wide.GetUtf8(), "a\xD0\xBBz") << "not taken from the lossy ANSI form";

    XString bestFit;
    bestFit.SetFromUtf8("\xCE\xA9");  // omega has a best fit: O
    EXPECT_STREQ(bestFit.GetAnsi(), "O");
    EXPECT_TRUE(bestFit.IsAnsiExact()) << "a best fit is a conversion, not a loss";

    // A character outside the basic plane takes a surrogate pair in UTF-16 and has no ANSI form,
    // so it is dropped and counted as a loss.
    XString emoji;
    emoji.SetFromUtf8("\xF0\x9F\x98\x80!");
    EXPECT_EQ(Utf16Of(emoji), u"\U0001F600!");
    EXPECT_FALSE(emoji.IsAnsiExact());
    EXPECT_STREQ(emoji.GetAnsi(), "!");

    // From here on, strings convert with code page 1253, where the same character that became a
    // best fit in 1252 is an exact single byte.
    testsupport::ScopedEnv greek("QV_ANSI_CODEPAGE", "1253");
    XString omega;
    omega.SetFromUtf8("\xCE\xA9");
    EXPECT_STREQ(omega.GetAnsi(), "\xD9");
    EXPECT_TRUE(omega.IsAnsiExact());
}

// Only a complete mark at the very start of UTF-8 input is removed, whether the text is set, set
// with a length or appended. Two bytes of a mark stay as text.
TEST_F(XStringTest, ByteOrderMarksAreDroppedFromUtf8Input) {
    XString s;
    s.SetFromUtf8(
        "\xEF\xBB\xBF"
        "abc");
    EXPECT_STREQ(s.GetUtf8(), "abc");
    EXPECT_STREQ(s.GetAnsi(), "abc");
    EXPECT_EQ(Utf16Of(s), u"abc");
    s.SetFromUtf8N("\xEF\xBB\xBF", 3);
    EXPECT_TRUE(s.IsEmpty());
    s.SetFromUtf8N("\xEF\xBB", 2);
    EXPECT_EQ(s.GetSizeUtf8(), 2u) << "a partial mark is text";
    s.SetFromUtf8("x");
    s.AppendUtf8("\xEF\xBB\xBFy");
    EXPECT_STREQ(s.GetUtf8(), "xy");
    // EqualsUtf8 drops a leading mark from its argument too, so the marked and unmarked spellings
    // compare equal.
    EXPECT_TRUE(s.EqualsUtf8("\xEF\xBB\xBFxy"));

    // Only the first mark goes: a second one is part of the text.
    s.SetFromUtf8(
        "\xEF\xBB\xBF\xEF\xBB\xBF"
        "a");
    EXPECT_STREQ(s.GetUtf8(),
                 "\xEF\xBB\xBF"
                 "a");
    // The second mark is three bytes, plus one for the letter.
    EXPECT_EQ(s.GetSizeUtf8(), 4u);
    s.SetFromUtf8("x");
    s.AppendUtf8(
        "\xEF\xBB\xBF\xEF\xBB\xBF"
        "y");
    EXPECT_STREQ(s.GetUtf8(),
                 "x\xEF\xBB\xBF"
                 "y");
}

// Taking a buffer's storage gives the string SetFromUtf8N gives for the same bytes, whatever
// forms the string held before.
TEST_F(XStringTest, TakingUtf8StorageEqualsSettingFromUtf8) {
    // The inputs are empty text, one and two marks, a partial mark, multibyte text, a byte that is
    // not valid UTF-8 on its own, and 5000 bytes followed by a two-byte character.
    const std::string inputs[] = {"",
                                  "plain",
                                  "\xEF\xBB\xBF",
                                  "\xEF\xBB\xBF\xEF\xBB\xBF"
                                  "a",
                                  "\xEF\xBB",
                                  "caf\xC3\xA9 \xE2\x82\xAC \xCE\xBB",
                                  "single \x92 byte",
                                  std::string(5000, 'x') + "\xC3\xA9"};
    for (const std::string& input : inputs) {
        XString copied;
        XString taken;
        // The target first holds UTF-16 and a built ANSI form, so the take has to replace both
        // stale forms.
        taken.SetFromUtf16(u"older value");
        taken.GetAnsi();
        copied.SetFromUtf8N(input.data(), static_cast<uint32_t>(input.size()));
        StringBuffer text(input.data(), static_cast<uint32_t>(input.size()));
        taken.TakeUtf8(text);
        EXPECT_EQ(text.GetSize(), 0u);
        EXPECT_STREQ(taken.GetUtf8(), copied.GetUtf8()) << input;
        EXPECT_STREQ(taken.GetAnsi(), copied.GetAnsi()) << input;
        EXPECT_EQ(Utf16Of(taken), Utf16Of(copied)) << input;
        EXPECT_EQ(taken.IsAnsiExact(), copied.IsAnsiExact()) << input;
        EXPECT_EQ(taken.IsEmpty(), copied.IsEmpty()) << input;
    }
}

// After each edit, only the form the edit was written in is current, and reading any other form
// converts from it. Trim removes spaces, tabs, CR and LF at both ends, and ChopAtFirstChar cuts
// from the first match onward.
TEST_F(XStringTest, EditsMakeTheirFormTheAuthority) {
    XString s;
    s.SetFromAnsi("caf\xE9");
    EXPECT_STREQ(s.GetUtf8(), "caf\xC3\xA9");
    s.AppendUtf8(" \xE2\x82\xAC");
    EXPECT_STREQ(s.GetAnsi(), "caf\xE9 \x80") << "recomputed from UTF-8 after the append";
    s.AppendAnsi("!");
    EXPECT_STREQ(s.GetUtf8(), "caf\xC3\xA9 \xE2\x82\xAC!");
    s.AppendUtf16(u"\u00DF");
    EXPECT_STREQ(s.GetUtf8(), "caf\xC3\xA9 \xE2\x82\xAC!\xC3\x9F");
    s.PrependUtf8("\xC2\xBB");
    EXPECT_STREQ(s.GetAnsi(),
                 "\xBB"
                 "caf\xE9 \x80!\xDF");
    s.SetFromUtf8("  padded \t\r\n");
    s.Trim();
    EXPECT_STREQ(s.GetAnsi(), "padded");
    s.SetFromUtf8("a/b/c");
    s.ReplaceChar('/', '\\');
    EXPECT_STREQ(s.GetUtf8(), "a\\b\\c");
    s.ChopAtFirstChar('\\');
    EXPECT_STREQ(s.GetUtf8(), "a");
    // One UTF-16 unit of two bytes, which shows the UTF-16 form was rebuilt after the chop.
    EXPECT_EQ(s.GetSizeUtf16(), 2u);
    s.SetFromUtf8("x\xC3\xA9y");
    s.ReplaceChar('\xE9', 'e');  // the character is given in the ANSI code page
    EXPECT_STREQ(s.GetUtf8(), "xey");
}

// AppendX reads each source in the form it holds, so UTF-8, UTF-16 and ANSI sources all reach the
// joined text without loss.
TEST_F(XStringTest, AppendXTakesTheBestForm) {
    XString a, b, c;
    a.SetFromUtf8("A\xC3\xA9");
    b.SetFromUtf16(u"\u0416");
    c.SetFromAnsi("\xE8");
    XString joined;
    joined.AppendX(a);
    joined.AppendX(b);
    joined.AppendX(c);
    EXPECT_EQ(Utf16Of(joined), u"A\u00E9\u0416\u00E8");
}

// EqualsUtf8NoCase folds case beyond ASCII, including Cyrillic in the last check, but a prefix
// does not count as equal. BeginsWithUtf8 is case-sensitive. IndexOfUtf8 returns a position in
// UTF-16 units, or -1 when the text is absent.
TEST_F(XStringTest, ComparingAndSearching) {
    XString s;
    s.SetFromUtf8(
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x82\xAC and \xF0\x9F\x98\x80 end");
    EXPECT_TRUE(
        s.EqualsUtf8("Gr\xC3\xBC\xC3\x9F"
                     "e \xE2\x82\xAC and \xF0\x9F\x98\x80 end"));
    EXPECT_FALSE(s.EqualsUtf8("Gr"));
    EXPECT_TRUE(
        s.EqualsUtf8NoCase("GR\xC3\x9C\xC3\x9F"
                           "E \xE2\x82\xAC AND \xF0\x9F\x98\x80 END"));
    EXPECT_FALSE(
        s.EqualsUtf8NoCase("GR\xC3\x9C\xC3\x9F"
                           "E"));
    EXPECT_TRUE(s.BeginsWithUtf8("Gr\xC3\xBC"));
    EXPECT_FALSE(s.BeginsWithUtf8("gr"));
    // Six units come first (G, r, two letters, e and a space). Counting on, the emoji takes units
    // 12 and 13, so " end" starts at 14.
    EXPECT_EQ(s.IndexOfUtf8("\xE2\x82\xAC"), 6);
    EXPECT_EQ(s.IndexOfUtf8(" end"), 14) << "the emoji counts two UTF-16 units";
    EXPECT_EQ(s.IndexOfUtf8("absent"), -1);
    XString cyrillic;
    cyrillic.SetFromUtf16(u"\u0416\u0401");
    EXPECT_TRUE(cyrillic.EqualsUtf8NoCase("\xD0\xB6\xD1\x91"));
}

// GetLength counts UTF-16 units while ANSI is not current and ANSI bytes once it is. Here both
// counts give 2.
TEST_F(XStringTest, LengthFollowsTheCurrentForm) {
    XString s;
    s.SetFromUtf8("\xE2\x82\xAC\xE2\x82\xAC");
    EXPECT_EQ(s.GetLength(), 2u) << "UTF-16 units while the ANSI form is not current";
    s.GetAnsi();
    EXPECT_EQ(s.GetLength(), 2u);
    s.SetFromAnsi("abc");
    EXPECT_EQ(s.GetLength(), 3u);
    EXPECT_EQ(s.GetSizeAnsi(), 3u);
}

// Copies and assignments are independent. GetConverted writes the text in a code page given by
// number and reports success. SetFromEither reads UTF-8 when its flag is true and ANSI otherwise,
// so the same two bytes read as ANSI give four UTF-8 bytes. A null ANSI pointer and an empty
// UTF-16 string both give an empty string.
TEST_F(XStringTest, CopiesAndConversions) {
    XString s;
    s.SetFromUtf8("\xD0\x96");
    XString copy(s);
    EXPECT_STREQ(copy.GetUtf8(), "\xD0\x96");
    XString assigned;
    assigned = s;
    EXPECT_EQ(Utf16Of(assigned), u"\u0416");
    s.SetFromAnsi("changed");
    EXPECT_STREQ(copy.GetUtf8(), "\xD0\x96") << "copies are independent";
    DataBuffer koi8;
    EXPECT_TRUE(copy.GetConverted(20866, koi8));
    ASSERT_EQ(koi8.GetSize(), 1u);
    EXPECT_EQ(koi8.GetData()[0], 0xF6);
    XString either;
    either.SetFromEither("\xC3\xA9", true);
    EXPECT_STREQ(either.GetAnsi(), "\xE9");
    either.SetFromEither("\xC3\xA9", false);
    EXPECT_STREQ(either.GetUtf8(), "\xC3\x83\xC2\xA9");
    either.SetFromAnsi(nullptr);
    EXPECT_TRUE(either.IsEmpty());
    either.SetFromUtf16(u"");
    EXPECT_TRUE(either.IsEmpty());
}
