#include "platform/Utf16TextFile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace platform {
namespace {

constexpr size_t kBufferSize = 64 * 1024;
constexpr size_t kMostBytesPerUnit = 4;  // a line feed becomes CR LF

// A run of bytes without line feeds, each widened to a little-endian code unit.
void WidenRun(const unsigned char* in, size_t count, unsigned char* out) {
    for (size_t i = 0; i < count; ++i) {
        out[2 * i] = in[i];
        out[2 * i + 1] = 0;
    }
}

// A run of code units without line feeds, little-endian: as they lie in memory on a
// little-endian machine, else a unit at a time.
unsigned char* PutRun(const char16_t* in, size_t count, unsigned char* out) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, in, count * 2);
        return out + count * 2;
    }
    for (size_t i = 0; i < count; ++i) {
        *out++ = static_cast<unsigned char>(in[i] & 0xFF);
        *out++ = static_cast<unsigned char>(in[i] >> 8);
    }
    return out;
}

// Code units, each line feed as CR LF; returns the end of what was written.
unsigned char* PutUnits(const char16_t* in, size_t count, unsigned char* out) {
    const char16_t* const end = in + count;
    while (in < end) {
        const char16_t* stop = std::find(in, end, u'\n');
        out = PutRun(in, static_cast<size_t>(stop - in), out);
        in = stop;
        if (stop < end) {
            std::memcpy(out, "\r\0\n\0", 4);
            out += 4;
            ++in;
        }
    }
    return out;
}

// The same for bytes: the runs between line feeds are widened without a test per byte.
unsigned char* PutUnits(const unsigned char* in, size_t count, unsigned char* out) {
    const unsigned char* const end = in + count;
    while (in < end) {
        const auto* lineFeed = static_cast<const unsigned char*>(std::memchr(in, '\n', end - in));
        const unsigned char* stop = lineFeed ? lineFeed : end;
        WidenRun(in, static_cast<size_t>(stop - in), out);
        out += 2 * (stop - in);
        in = stop;
        if (lineFeed) {
            std::memcpy(out, "\r\0\n\0", 4);
            out += 4;
            ++in;
        }
    }
    return out;
}

}  // namespace

Utf16TextFile::~Utf16TextFile() {
    Close();
}

size_t Utf16TextFile::BufferSize() const {
    return buffer_ ? kBufferSize : sizeof fallback_;
}

bool Utf16TextFile::Open(const std::string& path, Mode mode) {
    Close();
    failed_ = false;
    const bool existed = mode == Mode::Append && PathExists(path);
    const auto fileMode =
        mode == Mode::Create ? BinaryFile::Mode::WriteTruncate : BinaryFile::Mode::Append;
    if (!file_.Open(path, fileMode)) {
        return false;
    }
    if (!buffer_) {
        buffer_.reset(new (std::nothrow) unsigned char[kBufferSize]);
    }
    used_ = 0;
    if (!existed) {
        Write(u"\uFEFF");
    }
    return true;
}

template <class Unit>
void Utf16TextFile::Encode(const Unit* units, size_t count) {
    while (count) {
        const size_t room = (BufferSize() - used_) / kMostBytesPerUnit;
        if (room == 0) {
            Flush();
            continue;
        }
        const size_t take = std::min(count, room);
        unsigned char* const start = Buffer() + used_;
        used_ += static_cast<size_t>(PutUnits(units, take, start) - start);
        units += take;
        count -= take;
    }
}

void Utf16TextFile::Write(std::u16string_view text) {
    if (file_.IsOpen()) {
        Encode(text.data(), text.size());
    }
}

void Utf16TextFile::WriteWidened(std::string_view bytes) {
    if (file_.IsOpen()) {
        Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }
}

void Utf16TextFile::Flush() {
    if (used_ && !file_.Write(Buffer(), used_)) {
        failed_ = true;
    }
    used_ = 0;
}

bool Utf16TextFile::Close() {
    if (!file_.IsOpen()) {
        return !failed_;
    }
    Flush();
    file_.Close();
    return !failed_;
}

bool Utf16TextFile::CloseDurably() {
    if (file_.IsOpen()) {
        Flush();
        if (!file_.Sync()) {
            failed_ = true;
        }
    }
    return Close();
}

}  // namespace platform
