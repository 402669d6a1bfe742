/*
 * A LibTomMath integer that wipes its digits before freeing them. ready_ records whether mp_init
 * succeeded, and every method checks it before touching value_. Wipe zeroes every allocated digit,
 * not just the used ones. FromBytes and AppendBytes convert between unsigned big-endian bytes and
 * digits by placing each byte at its bit position directly.
 */
#include "net/crypto/BigInt.h"

#include "core/DataBuffer.h"
#include "core/SecureWipe.h"

BigInt::BigInt() : ready_(mp_init(&value_) == MP_OKAY) {}

// Two digits beyond bits / MP_DIGIT_BIT cover the rounding down. With 60-bit digits, 2048 bits
// gives 34 + 2 = 36 digits.
BigInt::BigInt(uint32_t bits)
    : ready_(mp_init_size(&value_, static_cast<int>(bits / MP_DIGIT_BIT + 2)) == MP_OKAY) {}

BigInt::~BigInt() {
    if (ready_) {
        Wipe();
        mp_clear(&value_);
    }
}

void BigInt::Wipe() {
    if (!ready_) {
        return;
    }
    // Clearing `alloc` digits rather than `used` also erases higher digits left over from an
    // earlier, larger value.
    SecureWipe(value_.dp, static_cast<size_t>(value_.alloc) * sizeof(mp_digit));
    value_.used = 0;
    value_.sign = MP_ZPOS;
}

// The byte conversions fill and read the digits directly: LibTomMath's own mp_from_ubin and
// mp_to_ubin shift the whole number once per byte, which costs more than the 17 modular
// multiplications of a public-key operation.
bool BigInt::FromBytes(const unsigned char* bytes, size_t count) {
    if (!ready_) {
        return false;
    }
    // Wiping first means a false result, or an input of only zero bytes, leaves the value at 0.
    Wipe();
    while (count > 0 && *bytes == 0) {
        ++bytes;
        --count;
    }
    if (count == 0) {
        return true;
    }
    // Room for the whole value at once, so that no partial copy is left in freed memory.
    const size_t digits = (count * 8 + MP_DIGIT_BIT - 1) / MP_DIGIT_BIT;
    // The limit keeps the digit count representable as the int that mp_grow takes.
    if (digits > 0x3FFFFFFF || mp_grow(&value_, static_cast<int>(digits)) != MP_OKAY) {
        return false;
    }
    // The bytes are ORed into the digits below, so every digit must start at 0.
    for (size_t i = 0; i < digits; ++i) {
        value_.dp[i] = 0;
    }
    size_t bit = 0;
    // Walks from the last, least significant byte upward; `bit` is that byte's position in the
    // number.
    for (size_t i = count; i-- > 0; bit += 8) {
        const mp_digit byte = bytes[i];
        const size_t digit = bit / MP_DIGIT_BIT;
        const size_t shift = bit % MP_DIGIT_BIT;
        value_.dp[digit] |= (byte << shift) & MP_MASK;
        // A byte can straddle two digits. With 60-bit digits, the byte at bit 56 puts its low 4
        // bits into digit 0 (masked by MP_MASK) and its high 4 bits into digit 1.
        if (shift + 8 > MP_DIGIT_BIT) {
            value_.dp[digit + 1] |= byte >> (MP_DIGIT_BIT - shift);
        }
    }
    value_.used = static_cast<int>(digits);
    // Clamping drops high zero digits so that `used` matches the real length.
    mp_clamp(&value_);
    return true;
}

size_t BigInt::ByteCount() const {
    return ready_ ? (static_cast<size_t>(mp_count_bits(&value_)) + 7) / 8 : 0;
}

uint32_t BigInt::BitCount() const {
    return ready_ ? static_cast<uint32_t>(mp_count_bits(&value_)) : 0;
}

bool BigInt::AppendBytes(DataBuffer& out) const {
    // A negative value has no unsigned byte form, so it is refused.
    if (!ready_ || value_.sign == MP_NEG) {
        return false;
    }
    const size_t count = ByteCount();
    if (count == 0) {
        return true;
    }
    const uint32_t before = out.GetSize();
    // The test guards the uint32 size sum against overflow. The appended zero bytes are then
    // filled in place through the mutable pointer.
    if (count > 0xFFFFFFFFu - before ||
        !out.EnsureCapacity(before + static_cast<uint32_t>(count)) ||
        !out.AppendByteN(0, static_cast<uint32_t>(count))) {
        return false;
    }
    unsigned char* bytes = out.GetMutableData() + before;
    size_t bit = 0;
    for (size_t i = count; i-- > 0; bit += 8) {
        const size_t digit = bit / MP_DIGIT_BIT;
        const size_t shift = bit % MP_DIGIT_BIT;
        mp_digit byte = value_.dp[digit] >> shift;
        // The `used` bound keeps the read from going past the top digit of the value.
        if (shift + 8 > MP_DIGIT_BIT && static_cast<int>(digit + 1) < value_.used) {
            byte |= value_.dp[digit + 1] << (MP_DIGIT_BIT - shift);
        }
        bytes[i] = static_cast<unsigned char>(byte & 0xFF);
    }
    return true;
}
