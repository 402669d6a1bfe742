#include "net/crypto/BigInt.h"

#include "core/DataBuffer.h"
#include "core/SecureWipe.h"

BigInt::BigInt() : ready_(mp_init(&value_) == MP_OKAY) {}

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
    SecureWipe(value_.dp, static_cast<size_t>(value_.alloc) * sizeof(mp_digit));
    value_.used = 0;
    value_.sign = MP_ZPOS;
}

bool BigInt::FromBytes(const unsigned char* bytes, size_t count) {
    if (!ready_) {
        return false;
    }
    Wipe();
    if (count == 0) {
        return true;
    }
    // Room for the whole value first: growing while the bytes are read in would leave partial
    // copies of them in freed memory.
    const size_t digits = count * 8 / MP_DIGIT_BIT + 2;
    if (digits > 0x7FFFFFFF || mp_grow(&value_, static_cast<int>(digits)) != MP_OKAY) {
        return false;
    }
    return mp_from_ubin(&value_, bytes, count) == MP_OKAY;
}

size_t BigInt::ByteCount() const {
    return ready_ ? mp_ubin_size(&value_) : 0;
}

uint32_t BigInt::BitCount() const {
    return ready_ ? static_cast<uint32_t>(mp_count_bits(&value_)) : 0;
}

bool BigInt::AppendBytes(DataBuffer& out) const {
    if (!ready_) {
        return false;
    }
    const size_t count = mp_ubin_size(&value_);
    if (count == 0) {
        return true;
    }
    const uint32_t before = out.GetSize();
    if (count > 0xFFFFFFFFu - before ||
        !out.EnsureCapacity(before + static_cast<uint32_t>(count)) ||
        !out.AppendByteN(0, static_cast<uint32_t>(count))) {
        return false;
    }
    size_t written = 0;
    if (mp_to_ubin(&value_, out.GetMutableData() + before, count, &written) != MP_OKAY ||
        written != count) {
        out.Shorten(static_cast<uint32_t>(count));
        return false;
    }
    return true;
}
