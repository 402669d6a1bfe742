#pragma once
// PodArray: a growable array of plain records (no constructors or destructors run) in one block
// from the library's allocator. Appends never throw: a block that cannot grow leaves the array as
// it was and the append answers false. Growth doubles, so a million appends move the block about
// twenty times (a large block usually grows where it is).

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
    bool Reserve(uint32_t count) {
        while (capacity_ < count) {
            if (!Grow()) {
                return false;
            }
        }
        return true;
    }

    bool Append(const T& item) {
        if (count_ == capacity_ && !Grow()) {
            return false;
        }
        std::memcpy(static_cast<void*>(items_ + count_), &item, sizeof(T));
        ++count_;
        return true;
    }

private:
    bool Grow() {
        const uint64_t wanted = capacity_ ? uint64_t{capacity_} * 2 : 8;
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
