// The big-number pieces under RSA, against LibTomMath's own functions: the byte conversions of
// BigInt and the public-exponent power.

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string>

#include "core/DataBuffer.h"
#include "net/crypto/BigInt.h"
#include "net/crypto/PublicExponent.h"

namespace {

// Takes one byte per call from the low 8 bits of the generator. With the fixed seeds used below,
// every run draws the same numbers.
std::string RandomBytes(std::mt19937& generator, size_t count) {
    std::string bytes;
    for (size_t i = 0; i < count; ++i) {
        bytes.push_back(static_cast<char>(generator() & 0xFF));
    }
    return bytes;
}

const unsigned char* Data(const std::string& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

// A random number of exactly `bits` bits (top bit set), odd when asked.
void RandomNumber(std::mt19937& generator, int bits, bool odd, BigInt& out) {
    // Worked example for bits = 59: 8 bytes, topBits = 3, so the first byte is masked to its low 3
    // bits and bit 2 is set, giving 7 * 8 + 3 = 59 bits. For bits = 1 the single byte becomes
    // exactly 1.
    std::string bytes = RandomBytes(generator, static_cast<size_t>((bits + 7) / 8));
    const int topBits = bits % 8 == 0 ? 8 : bits % 8;
    bytes[0] = static_cast<char>((static_cast<unsigned char>(bytes[0]) & ((1u << topBits) - 1)) |
                                 (1u << (topBits - 1)));
    if (odd) {
        bytes.back() = static_cast<char>(bytes.back() | 1);
    }
    // An ASSERT here returns only from this helper, so the caller carries on with out unchanged.
    ASSERT_TRUE(out.FromBytes(Data(bytes), bytes.size()));
}

}  // namespace

TEST(BigInt, ByteConversionsAgreeWithLibTomMath) {
    std::mt19937 generator(7);
    // Covers the empty input and values spanning several machine words.
    for (size_t length = 0; length <= 70; ++length) {
        std::string bytes = RandomBytes(generator, length);
        // A zero first byte checks that FromBytes accepts leading zeros and that AppendBytes
        // leaves them out, as mp_to_ubin does. For lengths up to 2 a zero first byte appears only
        // by chance.
        if (length > 2) {
            bytes[0] = 0;  // leading zeros are not part of the value
        }
        BigInt ours;
        mp_int reference;
        ASSERT_EQ(mp_init(&reference), MP_OKAY);
        ASSERT_TRUE(ours.FromBytes(Data(bytes), bytes.size()));
        ASSERT_EQ(mp_from_ubin(&reference, Data(bytes), bytes.size()), MP_OKAY);
        EXPECT_EQ(mp_cmp(ours.Get(), &reference), MP_EQ) << length;

        DataBuffer out;
        ASSERT_TRUE(ours.AppendBytes(out));
        // Sized by mp_ubin_size, then cut to the count mp_to_ubin reports, so only the bytes it
        // wrote are compared. ByteCount must equal that same count.
        std::string expected(mp_ubin_size(&reference), '\0');
        size_t written = 0;
        ASSERT_EQ(mp_to_ubin(&reference, reinterpret_cast<unsigned char*>(expected.data()),
                             expected.size(), &written),
                  MP_OKAY);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize()),
                  expected.substr(0, written))
            << length;
        EXPECT_EQ(ours.ByteCount(), written) << length;
        mp_clear(&reference);
    }
}

TEST(PublicExponent, PowersAgreeWithLibTomMath) {
    std::mt19937 generator(65537);
    // Widths near 60, 64 and 120 bits, near 512, 1024, 2048 and 4096, plus the smallest. With odd
    // set, 1 bit gives n = 1 and 2 bits give n = 3.
    for (int modulusBits : {1, 2, 7, 59, 60, 61, 64, 119, 120, 121, 512, 1023, 2048, 4095}) {
        BigInt n;
        RandomNumber(generator, modulusBits, true, n);
        MontgomeryConstants constants;
        const bool prepared = constants.Prepare(n.Get());
        EXPECT_EQ(prepared, modulusBits > 1) << modulusBits;  // n = 1 is left to LibTomMath
        for (int exponentBits : {1, 2, 5, 17, 64, 300}) {
            BigInt e, m, ours, reference;
            // One bit gives e = 1. Larger exponents are made odd, so they have both their top and
            // bottom bits set.
            RandomNumber(generator, exponentBits, exponentBits > 1, e);
            // Each exponent meets the edges 0 and n - 1 and one value in between.
            for (int which = 0; which < 3; ++which) {
                // m = 0, m = n - 1, and a random m below n.
                if (which == 0) {
                    mp_zero(m.Get());
                } else if (which == 1) {
                    ASSERT_EQ(mp_sub_d(n.Get(), 1, m.Get()), MP_OKAY);
                } else {
                    // m starts 8 bits wider than n, so reducing it mod n always does work and
                    // leaves it below n. For n = 1 it becomes 0.
                    RandomNumber(generator, modulusBits + 8, false, m);
                    ASSERT_EQ(mp_mod(m.Get(), n.Get(), m.Get()), MP_OKAY);
                }
                // The same constants object is passed whether Prepare succeeded or not; the result
                // must match mp_exptmod either way.
                ASSERT_TRUE(PowerPublicExponent(m.Get(), e.Get(), n.Get(), &constants, ours.Get()));
                ASSERT_EQ(mp_exptmod(m.Get(), e.Get(), n.Get(), reference.Get()), MP_OKAY);
                EXPECT_EQ(mp_cmp(ours.Get(), reference.Get()), MP_EQ)
                    << modulusBits << " bits, e of " << exponentBits << " bits, m " << which;
            }
        }
    }
}

// Constants prepared for n1 are handed in with n2. The result must still equal mp_exptmod, so
// PowerPublicExponent must not apply constants that fail Matches.
TEST(PublicExponent, ConstantsOfAnotherModulusAreNotUsed) {
    std::mt19937 generator(3);
    BigInt n1, n2, m, e, ours, reference;
    RandomNumber(generator, 1024, true, n1);
    RandomNumber(generator, 1024, true, n2);
    // m has 1000 bits, so it lies below both 1024-bit moduli.
    RandomNumber(generator, 1000, false, m);
    mp_set_u32(e.Get(), 65537);
    MontgomeryConstants constants;
    ASSERT_TRUE(constants.Prepare(n1.Get()));
    EXPECT_FALSE(constants.Matches(n2.Get()));
    ASSERT_TRUE(PowerPublicExponent(m.Get(), e.Get(), n2.Get(), &constants, ours.Get()));
    ASSERT_EQ(mp_exptmod(m.Get(), e.Get(), n2.Get(), reference.Get()), MP_OKAY);
    EXPECT_EQ(mp_cmp(ours.Get(), reference.Get()), MP_EQ);

    // An even modulus goes to LibTomMath.
    ASSERT_EQ(mp_add_d(n2.Get(), 1, n2.Get()), MP_OKAY);
    // n2 was made odd, so n2 + 1 is even and Prepare must refuse it; the power then runs with no
    // constants at all, through the nullptr argument.
    EXPECT_FALSE(constants.Prepare(n2.Get()));
    ASSERT_TRUE(PowerPublicExponent(m.Get(), e.Get(), n2.Get(), nullptr, ours.Get()));
    ASSERT_EQ(mp_exptmod(m.Get(), e.Get(), n2.Get(), reference.Get()), MP_OKAY);
    EXPECT_EQ(mp_cmp(ours.Get(), reference.Get()), MP_EQ);
}
