#pragma once
// A text file written as UTF-16 little-endian, the way the C run-time's wide streams opened with
// "ccs=UTF-16LE" write it: a byte-order mark FF FE when the file is created (never when appending
// to a file that exists), and every line feed written as carriage return plus line feed.
//
// Text is encoded straight into one output buffer, which goes to the file whenever it is full
// and at Close; nothing is allocated per write.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"
#include "platform/Utf16Output.h"

namespace platform {

class Utf16TextFile : public Utf16Output {
public:
    enum class Mode {
        Create,  // "w": create or truncate; always starts with the byte-order mark
        Append,  // "a": append; the byte-order mark only when the file is new
    };

    Utf16TextFile() = default;
    ~Utf16TextFile() override;  // flushes and closes
    Utf16TextFile(const Utf16TextFile&) = delete;
    Utf16TextFile& operator=(const Utf16TextFile&) = delete;

    bool Open(const std::string& path, Mode mode);
    bool IsOpen() const { return file_.IsOpen(); }
    // Writes the code units, each line feed as CR LF. Output is buffered until Close.
    void Write(std::u16string_view text) override;
    // Writes each byte as the code unit of the same value, each line feed as CR LF.
    void WriteWidened(std::string_view bytes) override;
    // Flushes and closes; false when any byte could not be written.
    bool Close();
    // Flushes, asks the system to put the file on the disk, and closes; false when any byte
    // could not be written or kept.
    bool CloseDurably();

private:
    template <class Unit>
    void Encode(const Unit* units, size_t count);
    void Flush();
    unsigned char* Buffer() { return buffer_ ? buffer_.get() : fallback_; }
    size_t BufferSize() const;

    BinaryFile file_;
    std::unique_ptr<unsigned char[]> buffer_;  // made at Open
    unsigned char fallback_[512];              // the buffer when that could not be made
    size_t used_ = 0;                          // encoded bytes not yet written
    bool failed_ = false;
};

}  // namespace platform
