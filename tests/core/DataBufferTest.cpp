/*
 * Exercises DataBuffer, a growable byte buffer. It covers the capacity steps taken when appends
 * outgrow it and what a failed allocation does to it. It covers borrowed outside storage, which is
 * copied before the first change, and in-place transforms on bytes and UTF-16 units. It also
 * covers size control, handing the storage to the caller and whole-file loading. Bytes copies the
 * contents into a std::string so that embedded zeros are compared.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/DataBuffer.h"
#include "core/Memory.h"
#include "tests/support/TestSupport.h"

namespace {
// GetData is not read when the size is zero, because an empty buffer may have no storage at all,
// with a null data pointer after a failed growth or TakeStorage.
std::string Bytes(const DataBuffer& db) {
    return db.GetSize() ? std::string(reinterpret_cast<const char*>(db.GetData()), db.GetSize())
                        : "";
}
}  // namespace

TEST(DataBufferGrowth, CapacityFollowsTheStepTable) {
    struct Case {
        uint32_t length, count;
        uint32_t capacity;
    };
    // Each case fills the buffer to exactly length bytes, then appends count more. For example,
    // 60000 + 10 grows to 110000. With 60000 + 60000 the step would not cover the request, so the
    // capacity is exactly the 120000 needed, as with 0 + 30000 and 100000 + 200000.
    const Case cases[] = {
        {0, 10, 20000},           {0, 30000, 30000},        {60000, 10, 110000},
        {100000, 10, 200000},     {1000000, 10, 2000000},   {2500000, 10, 4500000},
        {3000000, 10, 6000000},   {12000000, 10, 24000000}, {60000, 60000, 120000},
        {100000, 200000, 300000},
    };
    for (const Case& c : cases) {
        DataBuffer db;
        const std::string filler(c.length, 'a');
        if (c.length) {
            // Reserving first makes the capacity equal the length exactly, so every case grows
            // from a known starting point.
            ASSERT_TRUE(db.EnsureCapacity(c.length));
            ASSERT_TRUE(db.Append(filler.data(), c.length));
        }
        ASSERT_EQ(db.GetCapacity(), c.length);
        const std::string more(c.count, 'b');
        ASSERT_TRUE(db.Append(more.data(), c.count));
        EXPECT_EQ(db.GetCapacity(), c.capacity) << c.length << " + " << c.count;
        EXPECT_EQ(db.GetSize(), c.length + c.count);
    }
}

TEST(DataBufferGrowth, SingleBytesAndCharacters) {
    DataBuffer db;
    db.AppendByte(1);
    // Each append path sizes its first allocation its own way: one byte reserves 10000, five
    // repeated bytes 10005 and one UTF-8 character 20000.
    EXPECT_EQ(db.GetCapacity(), 10000u);
    DataBuffer repeated;
    repeated.AppendByteN('x', 5);
    EXPECT_EQ(repeated.GetCapacity(), 10005u);
    DataBuffer utf8;
    utf8.AppendUtf8Char(0x20AC);
    EXPECT_EQ(utf8.GetCapacity(), 20000u);
    // U+20AC takes three UTF-8 bytes. The loop below covers the one-, two- and four-byte forms.
    EXPECT_EQ(Bytes(utf8), "\xE2\x82\xAC");
    utf8.Clear();
    for (uint32_t cp : {0x41u, 0xE9u, 0x1F600u}) {
        utf8.AppendUtf8Char(cp);
    }
    EXPECT_EQ(Bytes(utf8), "A\xC3\xA9\xF0\x9F\x98\x80");
    // 0x110000 is one past the highest Unicode code point, so it is refused.
    EXPECT_FALSE(utf8.AppendUtf8Char(0x110000));
}

TEST(DataBufferMemory, ExhaustionWhileGrowingEmptiesTheBuffer) {
    DataBuffer db;
    db.Append("abc", 3);
    const std::string big(30000, 'x');
    {
        // While the guard lives, allocations fail. A failed growth discards the old "abc" as well,
        // leaving size, capacity and data empty, and the buffer grows normally afterwards.
        ScopedAllocationFailure fail;
        EXPECT_FALSE(db.Append(big.data(), 30000));
    }
    EXPECT_EQ(db.GetSize(), 0u);
    EXPECT_EQ(db.GetCapacity(), 0u);
    EXPECT_EQ(db.GetData(), nullptr);
    EXPECT_TRUE(db.Append("ok", 2));
}

TEST(DataBufferBorrow, BorrowedBytesAreNeverWrittenOrFreed) {
    char outside[] = "abcd";
    DataBuffer db = DataBuffer::Borrowing(outside, 4);
    EXPECT_TRUE(db.IsBorrowed());
    EXPECT_EQ(db.GetCapacity(), 4u);
    // The borrowed bytes are copied into owned storage before the first write, so the caller's
    // array keeps "abcd" and the buffer stops reporting itself as borrowed.
    db.ReplaceByte('a', 'z');
    EXPECT_STREQ(outside, "abcd");
    EXPECT_FALSE(db.IsBorrowed());
    EXPECT_EQ(Bytes(db), "zbcd");
    DataBuffer other = DataBuffer::Borrowing(outside, 4);
    // Appending to a borrowed buffer also copies first rather than writing past the outside array.
    other.Append("e", 1);
    EXPECT_EQ(Bytes(other), "abcde");
    EXPECT_STREQ(outside, "abcd");
}

TEST(DataBufferTransform, BytesUnitsAndXor) {
    DataBuffer db;
    db.Append("abc", 3);
    db.Reverse();
    EXPECT_EQ(Bytes(db), "cba");
    EXPECT_EQ(*db.ByteAt(0), 'c');
    // ByteAt returns a pointer, which is null one past the end.
    EXPECT_EQ(db.ByteAt(3), nullptr);
    EXPECT_EQ(db.FirstByte(), 'c');
    EXPECT_EQ(db.LastByte(), 'a');

    DataBuffer text;
    // Five UTF-16 units plus a terminating zero unit make 12 bytes. The terminator stays after the
    // replacement and after truncation.
    text.AppendUtf16String(u"a/b/c");
    EXPECT_EQ(text.GetSize(), 12u);
    text.ReplaceUtf16Unit(u'/', u'\\');
    EXPECT_EQ(Bytes(text), std::string("a\0\\\0b\0\\\0c\0\0\0", 12));
    // Truncating at the first backslash unit keeps "a" and the terminator, which makes 4 bytes.
    EXPECT_TRUE(text.TruncateUtf16AtUnit(u'\\'));
    EXPECT_EQ(Bytes(text), std::string("a\0\0\0", 4));
    EXPECT_FALSE(text.TruncateUtf16AtUnit(u'q'));

    DataBuffer a, b, c;
    a.Append("\x0F\xF0", 2);
    b.Append("\xFF\xFF", 2);
    c.Append("\x01", 1);
    // XorWith combines byte by byte and needs equal sizes, so the one-byte buffer is refused.
    EXPECT_TRUE(a.XorWith(b));
    EXPECT_EQ(Bytes(a), "\xF0\x0F");
    EXPECT_FALSE(a.XorWith(c));
}

TEST(DataBufferSet, LengthShortenTakeCompare) {
    // The constructor reserves 16 bytes. SetSize may expose reserved bytes, which read as zeros
    // here, but cannot go past the capacity.
    DataBuffer db(16);
    EXPECT_EQ(db.GetCapacity(), 16u);
    EXPECT_TRUE(db.SetSize(16));
    EXPECT_EQ(Bytes(db), std::string(16, '\0'));
    EXPECT_FALSE(db.SetSize(17));
    // Shorten removes the given count from the end: 16 − 10 leaves 6 bytes.
    db.Shorten(10);
    EXPECT_EQ(db.GetSize(), 6u);
    db.MinimizeMemory();
    EXPECT_EQ(db.GetCapacity(), 10u);
    EXPECT_TRUE(db.Equals(std::string(6, '\0').data(), 6));
    DataBuffer copy(db);
    EXPECT_TRUE(copy.Equals(db));
    copy.AppendByte(1);
    EXPECT_FALSE(copy.Equals(db));
    // TakeStorage hands the block to the caller, who must release it with qvmem::Free. The buffer
    // is left empty with a null data pointer.
    unsigned char* taken = db.TakeStorage();
    ASSERT_NE(taken, nullptr);
    qvmem::Free(taken);
    EXPECT_EQ(db.GetSize(), 0u);
    EXPECT_EQ(db.GetData(), nullptr);
}

TEST(DataBufferSet, SelfAppendDoublesTheContents) {
    DataBuffer db;
    db.Append("xyz", 3);
    // Appending the buffer to itself must read the three source bytes before any growth moves
    // them.
    EXPECT_TRUE(db.Append(db));
    EXPECT_EQ(Bytes(db), "xyzxyz");
}

TEST(DataBufferFiles, LoadFileReadsEveryByte) {
    testsupport::TempFolder dir;
    std::string content(100000, '\0');
    for (size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>(i * 7);
    }
    testsupport::WriteFileBytes(dir / "blob", content);
    DataBuffer db;
    ASSERT_TRUE(db.LoadFile(dir / "blob"));
    EXPECT_EQ(Bytes(db), content);
    // A failed load leaves the buffer empty rather than holding the previous file, and an empty
    // file still loads successfully.
    EXPECT_FALSE(db.LoadFile(dir / "missing"));
    EXPECT_EQ(db.GetSize(), 0u);
    testsupport::WriteFileBytes(dir / "empty", "");
    EXPECT_TRUE(db.LoadFile(dir / "empty"));
}
