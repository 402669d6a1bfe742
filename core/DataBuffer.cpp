/*
 * DataBuffer is a byte buffer of at most UINT32_MAX bytes that either owns a block from qvmem or
 * borrows a caller's bytes. Every write path first turns borrowed bytes into an own copy, through
 * MakeOwn or EnsureRoomFor. Appends that do not fit reserve the capacity GrowthCapacity picks. A
 * failed reservation empties the buffer, so callers see either the bytes they appended or nothing.
 * Each access begins with CheckAlive, which aborts on a buffer whose marker is gone.
 */
#include "core/DataBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/Memory.h"
#include "core/SecureWipe.h"
#include "platform/FileSystem.h"

namespace {

// The value every live buffer carries in marker_; the destructor zeroes it.
constexpr uint8_t kAliveMarker = 0xDB;

// The capacity an append of `count` bytes onto `length` bytes reserves when it does not fit.
uint64_t GrowthCapacity(uint64_t length, uint64_t count) {
    // The first step that `count` is below and `length` has reached is added. For example, length
    // 5,000,000 with count 100 skips 12M and 8M and gets 9,000,000. Length 1,000 with count 10
    // reaches no step and gets 21,000. Either way the result exceeds length + count.
    static const uint64_t kSteps[] = {12000000, 8000000, 4000000, 3000000,
                                      2000000,  1000000, 100000,  50000};
    for (uint64_t step : kSteps) {
        if (count < step && length >= step) {
            return length + step;
        }
    }
    return length + std::max<uint64_t>(count, 20000);
}

}  // namespace

DataBuffer::DataBuffer()
    : marker_(kAliveMarker), borrowed_(false), data_(nullptr), length_(0), capacity_(0) {}

// Only the capacity is zeroed; the size stays 0. If the reservation fails, the buffer stays empty.
DataBuffer::DataBuffer(uint32_t zeroFilledCapacity) : DataBuffer() {
    if (zeroFilledCapacity && ReserveExactly(zeroFilledCapacity)) {
        std::memset(data_, 0, capacity_);
    }
}

// Appending into an empty buffer allocates, so a copy of a borrowing buffer owns its bytes.
DataBuffer::DataBuffer(const DataBuffer& other) : DataBuffer() {
    Append(other);
}

DataBuffer& DataBuffer::operator=(const DataBuffer& other) {
    if (this != &other) {
        // Clear keeps the block, so an own block big enough is reused without reallocating.
        Clear();
        Append(other);
    }
    return *this;
}

DataBuffer::~DataBuffer() {
    CheckAlive();
    ReleaseBlock();
    // With the marker zeroed, CheckAlive no longer accepts this object.
    marker_ = 0;
}

// A null pointer gives length 0. Capacity equals length, so any growth reserves a new own block.
DataBuffer DataBuffer::Borrowing(const void* bytes, uint32_t count) {
    DataBuffer buffer;
    buffer.borrowed_ = true;
    buffer.data_ = static_cast<unsigned char*>(const_cast<void*>(bytes));
    buffer.length_ = bytes ? count : 0;
    buffer.capacity_ = buffer.length_;
    return buffer;
}

void DataBuffer::CheckAlive() const {
    if (marker_ != kAliveMarker) {
        std::abort();  // a destroyed or overwritten buffer: continuing would corrupt memory
    }
}

void DataBuffer::ReleaseBlock() {
    // Only an own block is freed; length and capacity are left for the caller to set.
    if (data_ && !borrowed_) {
        qvmem::Free(data_);
    }
    data_ = nullptr;
    borrowed_ = false;
}

bool DataBuffer::ReserveExactly(uint64_t capacity) {
    // Capacity is a uint32_t. A larger request fails without touching the bytes.
    if (capacity > UINT32_MAX) {
        return false;
    }
    // An own block is resized in place where the allocator can (large blocks usually can, which
    // spares both the copy and holding the old and the new block at once); borrowed bytes are
    // copied into a new block.
    const bool own = data_ && !borrowed_;
    auto* block =
        static_cast<unsigned char*>(own ? qvmem::Reallocate(data_, static_cast<size_t>(capacity))
                                        : qvmem::Allocate(static_cast<size_t>(capacity)));
    if (!block) {
        // The old block is dropped too, so a failed reservation leaves an empty buffer rather than
        // a short one.
        ReleaseBlock();
        length_ = 0;
        capacity_ = 0;
        return false;
    }
    if (!own) {
        // Borrowed bytes are copied into the new block; an own block was kept by Reallocate.
        if (length_) {
            std::memcpy(block, data_, length_);
        }
        ReleaseBlock();
    }
    data_ = block;
    borrowed_ = false;
    capacity_ = static_cast<uint32_t>(capacity);
    return true;
}

bool DataBuffer::EnsureRoomFor(uint32_t count, uint64_t capacityIfShort) {
    // The fast path holds only for an own block; borrowed bytes always go through a copy.
    if (uint64_t{length_} + count <= capacity_ && !borrowed_) {
        return true;
    }
    if (uint64_t{length_} + count > UINT32_MAX) {
        return false;
    }
    if (uint64_t{length_} + count <= capacity_) {
        capacityIfShort = capacity_;  // borrowed and big enough: copy at the same size
    }
    return ReserveExactly(std::min<uint64_t>(capacityIfShort, UINT32_MAX));
}

bool DataBuffer::MakeOwn() {
    // An empty borrowed buffer reserves one byte so that it too ends with an own block.
    return !borrowed_ || ReserveExactly(capacity_ ? capacity_ : 1);
}

// ---------------------------------------------------------------- access

const unsigned char* DataBuffer::GetData() const {
    CheckAlive();
    return data_;
}

unsigned char* DataBuffer::GetMutableData() {
    CheckAlive();
    // Null when the copy of borrowed bytes fails, which also empties the buffer.
    return MakeOwn() ? data_ : nullptr;
}

uint32_t DataBuffer::GetSize() const {
    CheckAlive();
    return length_;
}

std::string_view DataBuffer::View() const {
    const unsigned char* bytes = GetData();
    // A buffer with no block gives an empty view rather than one from a null pointer.
    return bytes ? std::string_view(reinterpret_cast<const char*>(bytes), GetSize())
                 : std::string_view();
}

uint32_t DataBuffer::GetCapacity() const {
    CheckAlive();
    return capacity_;
}

bool DataBuffer::IsBorrowed() const {
    CheckAlive();
    return borrowed_;
}

const unsigned char* DataBuffer::ByteAt(uint32_t index) const {
    CheckAlive();
    return index < length_ ? data_ + index : nullptr;
}

unsigned char DataBuffer::FirstByte() const {
    CheckAlive();
    // An empty buffer gives 0, the same as a first byte of zero.
    return length_ ? data_[0] : 0;
}

unsigned char DataBuffer::LastByte() const {
    CheckAlive();
    return length_ ? data_[length_ - 1] : 0;
}

// ---------------------------------------------------------------- append

bool DataBuffer::Append(const void* bytes, uint32_t count) {
    CheckAlive();
    if (count == 0) {
        return true;
    }
    if (!bytes) {
        return false;
    }
    // The source may lie inside this buffer; keep it alive across a reallocation.
    const bool aliasing = data_ && bytes >= data_ && bytes < data_ + capacity_;
    if (aliasing && uint64_t{length_} + count > capacity_) {
        DataBuffer copy;
        return copy.Append(bytes, count) && Append(copy.data_, copy.length_);
    }
    if (!EnsureRoomFor(count, GrowthCapacity(length_, count))) {
        return false;
    }
    // memmove, because an aliasing source may overlap the bytes being written.
    std::memmove(data_ + length_, bytes, count);
    length_ += count;
    return true;
}

bool DataBuffer::AppendByte(unsigned char byte) {
    CheckAlive();
    // Single bytes grow the block by 10000 bytes past the length, not by GrowthCapacity.
    if (!EnsureRoomFor(1, uint64_t{length_} + 10000)) {
        return false;
    }
    data_[length_++] = byte;
    return true;
}

bool DataBuffer::AppendByteN(unsigned char byte, uint32_t count) {
    CheckAlive();
    if (count == 0) {
        return true;
    }
    if (!EnsureRoomFor(count, uint64_t{length_} + count + 10000)) {
        return false;
    }
    std::memset(data_ + length_, byte, count);
    length_ += count;
    return true;
}

bool DataBuffer::Append(const DataBuffer& other) {
    if (&other == this) {
        // Self-append copies first, so the source is not the block being grown.
        const DataBuffer copy(other);
        return Append(copy.data_, copy.length_);
    }
    return Append(other.GetData(), other.GetSize());
}

bool DataBuffer::AppendUtf16String(const char16_t* text) {
    size_t units = 0;
    while (text && text[units] != 0) {
        ++units;
    }
    if ((units + 1) * 2 > UINT32_MAX) {
        return false;
    }
    const char16_t terminator = 0;
    // The units are appended as they lie in memory, followed by two zero bytes. A null text
    // appends only the terminator, since the first Append has count 0.
    return Append(text ? static_cast<const void*>(text) : &terminator,
                  static_cast<uint32_t>(units * 2)) &&
           Append(&terminator, 2);
}

bool DataBuffer::AppendUtf8Char(uint32_t codePoint) {
    CheckAlive();
    unsigned char bytes[4];
    uint32_t count;
    // For example, U+00E9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
    if (codePoint < 0x80) {
        bytes[0] = static_cast<unsigned char>(codePoint);
        count = 1;
    } else if (codePoint < 0x800) {
        bytes[0] = static_cast<unsigned char>(0xC0 | (codePoint >> 6));
        bytes[1] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
        count = 2;
    } else if (codePoint < 0x10000) {
        bytes[0] = static_cast<unsigned char>(0xE0 | (codePoint >> 12));
        bytes[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
        count = 3;
    } else if (codePoint <= 0x10FFFF) {
        bytes[0] = static_cast<unsigned char>(0xF0 | (codePoint >> 18));
        bytes[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 12) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes[3] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
        count = 4;
    } else {
        return false;
    }
    if (!EnsureRoomFor(count, uint64_t{length_} + 20000)) {
        return false;
    }
    std::memcpy(data_ + length_, bytes, count);
    length_ += count;
    return true;
}

// ---------------------------------------------------------------- set

void DataBuffer::Clear() {
    CheckAlive();
    length_ = 0;
}

void DataBuffer::SecureClear() {
    CheckAlive();
    if (data_ && !borrowed_) {
        // The whole capacity is wiped, not just the length. Borrowed bytes are left as they are.
        SecureWipe(data_, capacity_);
    }
    length_ = 0;
}

bool DataBuffer::SetSize(uint32_t length) {
    CheckAlive();
    // Growth only reaches into the capacity already reserved. The bytes between the old and new
    // length are whatever the block holds, which is how MemoryDataSink::Keep takes bytes written
    // through FreeRoom.
    if (length > capacity_) {
        return false;
    }
    if (length > length_ && !MakeOwn()) {
        return false;
    }
    length_ = length;
    return true;
}

void DataBuffer::Shorten(uint32_t count) {
    CheckAlive();
    // Shortening by more than the length leaves an empty buffer.
    length_ -= std::min(count, length_);
}

unsigned char* DataBuffer::TakeStorage() {
    CheckAlive();
    // An empty or failing buffer gives null. Otherwise the caller holds the block and the buffer
    // is left empty with no block.
    if (!data_ || !MakeOwn()) {
        return nullptr;
    }
    unsigned char* taken = data_;
    data_ = nullptr;
    length_ = 0;
    capacity_ = 0;
    return taken;
}

void DataBuffer::Swap(DataBuffer& other) {
    CheckAlive();
    other.CheckAlive();
    // The markers stay with their objects; only the contents change places.
    std::swap(borrowed_, other.borrowed_);
    std::swap(data_, other.data_);
    std::swap(length_, other.length_);
    std::swap(capacity_, other.capacity_);
}

// ---------------------------------------------------------------- capacity

bool DataBuffer::EnsureCapacity(uint32_t capacity) {
    CheckAlive();
    // Never shrinks; a smaller request succeeds without change.
    return capacity <= capacity_ || ReserveExactly(capacity);
}

void DataBuffer::MinimizeMemory() {
    CheckAlive();
    // Shrinks only when more than 4 spare bytes would be freed, and keeps 4 spare after.
    if (!data_ || borrowed_ || capacity_ <= uint64_t{length_} + 4) {
        return;
    }
    auto* block = static_cast<unsigned char*>(qvmem::Allocate(length_ + 4));
    if (!block) {
        return;  // keep the larger block rather than lose the bytes
    }
    std::memcpy(block, data_, length_);
    ReleaseBlock();
    data_ = block;
    capacity_ = length_ + 4;
}

// ---------------------------------------------------------------- transform

void DataBuffer::ReplaceByte(unsigned char from, unsigned char to) {
    CheckAlive();
    if (!length_ || !MakeOwn()) {
        return;
    }
    // The byte is usually rare (a NUL in a text body): jump from one to the next.
    unsigned char* const end = data_ + length_;
    // memchr jumps straight to each occurrence; `++at` resumes just past the byte replaced.
    for (unsigned char* at = data_;
         (at = static_cast<unsigned char*>(std::memchr(at, from, static_cast<size_t>(end - at))));
         ++at) {
        *at = to;
    }
}

void DataBuffer::Reverse() {
    CheckAlive();
    if (!length_ || !MakeOwn()) {
        return;
    }
    std::reverse(data_, data_ + length_);
}

void DataBuffer::ReplaceUtf16Unit(char16_t from, char16_t to) {
    CheckAlive();
    if (length_ < 2 || !MakeOwn()) {
        return;
    }
    // Units are read low byte first, so 'A' is 0x41 0x00. An odd trailing byte is left alone.
    for (uint32_t i = 0; i + 1 < length_; i += 2) {
        const auto unit = static_cast<char16_t>(data_[i] | (data_[i + 1] << 8));
        if (unit == from) {
            data_[i] = static_cast<unsigned char>(to & 0xFF);
            data_[i + 1] = static_cast<unsigned char>(to >> 8);
        }
    }
}

bool DataBuffer::TruncateUtf16AtUnit(char16_t unit) {
    CheckAlive();
    for (uint32_t i = 0; i + 1 < length_; i += 2) {
        const auto current = static_cast<char16_t>(data_[i] | (data_[i + 1] << 8));
        // A zero unit ends the search even when `unit` is 0, so asking to truncate at 0 always
        // gives false.
        if (current == 0) {
            return false;  // reached the terminator
        }
        if (current == unit) {
            if (!MakeOwn()) {
                return false;
            }
            data_[i] = 0;
            data_[i + 1] = 0;
            // For example, "a,b;c" truncated at ';' turns that unit into the terminator at i = 6,
            // leaving length 8.
            length_ = i + 2;
            return true;
        }
    }
    return false;
}

bool DataBuffer::XorWith(const DataBuffer& other) {
    CheckAlive();
    // Lengths must match exactly; nothing is changed otherwise.
    if (other.GetSize() != length_ || !MakeOwn()) {
        return false;
    }
    const unsigned char* in = other.GetData();
    for (uint32_t i = 0; i < length_; ++i) {
        data_[i] ^= in[i];
    }
    return true;
}

// ---------------------------------------------------------------- compare

bool DataBuffer::Equals(const DataBuffer& other) const {
    return Equals(other.GetData(), other.GetSize());
}

bool DataBuffer::Equals(const void* bytes, uint32_t count) const {
    CheckAlive();
    // A zero count compares no bytes, so null `bytes` is accepted then.
    return count == length_ && (count == 0 || std::memcmp(data_, bytes, count) == 0);
}

// ---------------------------------------------------------------- files

bool DataBuffer::LoadFile(const std::string& path) {
    CheckAlive();
    // The buffer is emptied first, so each failure below leaves it empty.
    Clear();
    platform::BinaryFile file;
    if (!file.Open(path, platform::BinaryFile::Mode::Read)) {
        return false;
    }
    const auto size = file.Size();
    // Files of UINT32_MAX bytes or more do not fit a uint32_t size and are refused.
    if (!size || *size >= UINT32_MAX) {
        return false;
    }
    const auto count = static_cast<uint32_t>(*size);
    if (count == 0) {
        return true;
    }
    if (!EnsureCapacity(count) || !MakeOwn()) {
        return false;
    }
    if (file.Read(data_, count) != count) {
        // A short read drops everything rather than keeping part of the file.
        length_ = 0;
        return false;
    }
    length_ = count;
    return true;
}
