#pragma once
// PodArray: a growable array of plain records (no constructors or destructors run) in one block
// from the library's allocator. Appends never throw: a block that cannot grow leaves the array as
// it was and the append answers false. Growth at least doubles, so a million appends move the
// block about twenty times (a large block usually grows where it is).

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/Memory.h"

template <class T>
class PodArray {
    static_assert(std::is_trivially_copyable_v<T>, "records are moved as bytes");

public:
    PodArray() = default;
    ~PodArray() { qvmem::Free(items_); }
    PodArray(const PodArray&) = delete;
    PodArray& operator=(const PodArray&) = delete;

    uint32_t Count() const { return count_; }
    void Clear() { count_ = 0; }  // the block stays for later records
    T& operator[](uint32_t index) { return items_[index]; }
    const T& operator[](uint32_t index) const { return items_[index]; }

    // Room for `count` records in all, so that that many appends cannot fail.
    bool Reserve(uint32_t count) { return count <= capacity_ || Grow(count); }

    bool Append(const T& item) {
        if (count_ == capacity_ && !Grow(count_ + 1)) {
            return false;
        }
        std::memcpy(static_cast<void*>(items_ + count_), &item, sizeof(T));
        ++count_;
        return true;
    }

    // Appends `count` records at once; false (nothing appended) when there is no room.
    bool AppendN(const T* items, uint32_t count) {
        if (count > UINT32_MAX - count_ || !Reserve(count_ + count)) {
            return false;
        }
        if (count) {
            std::memcpy(static_cast<void*>(items_ + count_), items, sizeof(T) * count);
        }
        count_ += count;
        return true;
    }

    // Removes `count` records from `index` on (within the array); later ones move up.
    void Erase(uint32_t index, uint32_t count) {
        std::memmove(static_cast<void*>(items_ + index), items_ + index + count,
                     sizeof(T) * (count_ - index - count));
        count_ -= count;
    }

    void Shorten(uint32_t count) { count_ = count; }  // to `count` records (no more than now)

private:
    // To room for at least `least` records: twice the present room, or more when asked.
    bool Grow(uint32_t least) {
        uint64_t wanted = capacity_ ? uint64_t{capacity_} * 2 : 8;
        if (wanted < least) {
            wanted = least;
        }
        if (wanted > UINT32_MAX || wanted * sizeof(T) > SIZE_MAX / 2) {
            return false;
        }
        void* block = qvmem::Reallocate(items_, static_cast<size_t>(wanted * sizeof(T)));
        if (!block) {
            return false;
        }
        items_ = static_cast<T*>(block);
        capacity_ = static_cast<uint32_t>(wanted);
        return true;
    }

    T* items_ = nullptr;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
};
