#pragma once
// BigInt: a LibTomMath integer that is set up when it is made and wiped and freed when it goes,
// so that private key material and intermediate values never outlive their owner in memory.
//
// LibTomMath reports exhausted memory through its results; a BigInt whose set-up failed says so
// through IsReady(), and every LibTomMath call on it then fails as well.

#include <cstddef>
#include <cstdint>

#include <tommath.h>

class DataBuffer;

class BigInt {
public:
    BigInt();
    // Reserves room for a value of `bits` bits at the start, so that a secret value does not
    // grow by reallocation, which would leave an unwiped copy behind in freed memory.
    explicit BigInt(uint32_t bits);
    ~BigInt();
    BigInt(const BigInt&) = delete;
    BigInt& operator=(const BigInt&) = delete;

    bool IsReady() const { return ready_; }
    mp_int* Get() { return &value_; }
    const mp_int* Get() const { return &value_; }

    // Unsigned big-endian bytes in and out (out: the shortest form, nothing for 0).
    bool FromBytes(const unsigned char* bytes, size_t count);
    bool AppendBytes(DataBuffer& out) const;
    size_t ByteCount() const;
    uint32_t BitCount() const;
    bool IsZero() const { return ready_ && mp_iszero(&value_); }

    // Zeroes every digit; the value becomes 0 and keeps its storage.
    void Wipe();

private:
    mp_int value_;
    bool ready_;
};
