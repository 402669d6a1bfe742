#pragma once
// CdataTextWriter: writes a field's text into an open CDATA section of the export document so
// that whatever the text holds, the document stays one well-formed XML 1.0 document whose
// section reads back as that text:
//   - "]]>" would end the section early (and let a feed add markup of its choosing): the
//     section is ended after "]]" and a new one opened before ">", so "a]]>b" is written as
//     "a]]]]><![CDATA[>b", which an XML reader gives back as "a]]>b";
//   - the C0 controls XML 1.0 forbids everywhere (all but tab, line feed and carriage return,
//     NUL included) are written as blanks.
// Every other byte is widened to the code unit of the same value, as before. A "]]" at the end
// of one piece and a ">" at the start of the next are recognised: the pieces of one field go
// through one writer.
//
//   CdataTextWriter text(out);
//   text.Write(piece1); text.Write(piece2);   // the section's opening and closing are the
//                                             // caller's

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/Utf16Output.h"

class CdataTextWriter {
public:
    explicit CdataTextWriter(platform::Utf16Output& out) : out_(out) {}

    void Write(std::string_view bytes);

private:
    platform::Utf16Output& out_;
    uint8_t closingBrackets_ = 0;  // "]" written last, counted up to two
};

// The length of the run at the start of `bytes` that holds no "]", no ">" and no byte below
// 0x20: the bytes the writer passes on without looking at each of them. The first form looks at
// 16 bytes at a time with the machine's SIMD instructions where the compiler targets them, the
// portable one at one byte at a time; both give the same result.
size_t CdataPlainRun(std::string_view bytes);
size_t CdataPlainRunPortable(std::string_view bytes);
