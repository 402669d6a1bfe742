// The ASCII letter-case helpers every protocol and markup comparison uses: only A-Z fold, so
// that bytes of other charsets (Latin-1 capitals, UTF-8 sequences) never match by accident.

#include <gtest/gtest.h>

#include <string_view>

#include "core/AsciiText.h"
#include "core/DataBuffer.h"

TEST(AsciiText, ComparesIgnoringTheCaseOfAsciiLettersOnly) {
    struct Case {
        std::string_view a, b;
        bool equal;
    };
    const Case cases[] = {
        {"Content-Length", "content-LENGTH", true},
        {"", "", true},
        {"chunked", "chunke", false},
        {"[", "{", false},  // 0x5B and 0x7B differ by 0x20 but are not letters
        {"@", "`", false},
        {"\xC0", "\xE0", false},          // Latin-1 A-grave and a-grave stay apart
        {"\xC3\x84", "\xC3\xA4", false},  // UTF-8 A-umlaut and a-umlaut too
        {std::string_view("a\0b", 3), std::string_view("A\0B", 3), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
        EXPECT_EQ(AsciiEqualsNoCase(c.a, c.b), c.equal);
        EXPECT_EQ(AsciiEqualsNoCase(c.b, c.a), c.equal);
    }
    EXPECT_EQ(AsciiLowerCopy("HTTP/1.1 \xC0K"), "http/1.1 \xC0k");
}

TEST(AsciiText, FindsAndMatchesPrefixes) {
    EXPECT_TRUE(AsciiBeginsWithNoCase("HTTPS://host", "https:"));
    EXPECT_FALSE(AsciiBeginsWithNoCase("http", "https"));  // longer prefix than text
    EXPECT_TRUE(AsciiBeginsWithNoCase("x", ""));

    EXPECT_EQ(AsciiFindNoCase("<HEAD><Meta charset=x>", "<meta"), 6u);
    EXPECT_EQ(AsciiFindNoCase("meta META", "meta", 1), 5u);
    EXPECT_EQ(AsciiFindNoCase("abc", "abcd"), std::string_view::npos);
    EXPECT_EQ(AsciiFindNoCase("abc", "", 3), 3u);
    EXPECT_EQ(AsciiFindNoCase("abc", "", 4), std::string_view::npos);
}

TEST(AsciiText, ADataBufferReadsAsText) {
    DataBuffer empty;
    EXPECT_TRUE(empty.View().empty());
    DataBuffer bytes;
    bytes.Append("HTTP/1.1 200\0x", 14);
    EXPECT_EQ(bytes.View(), std::string_view("HTTP/1.1 200\0x", 14));
    const char borrowed[] = "borrowed";
    EXPECT_EQ(DataBuffer::Borrowing(borrowed, 4).View(), "borr");
}
