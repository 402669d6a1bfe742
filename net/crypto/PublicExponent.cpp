#include "net/crypto/PublicExponent.h"

#include <algorithm>
#include <vector>

#include "core/SecureWipe.h"

namespace {

using Word = unsigned __int128;

void WipeDigits(std::vector<mp_digit>& digits) {
    SecureWipe(digits.data(), digits.size() * sizeof(mp_digit));
}

bool Okay(mp_err result) {
    return result == MP_OKAY;
}

bool BitIsSet(const mp_int* value, int bit) {
    const int digit = bit / MP_DIGIT_BIT;
    return digit < value->used && ((value->dp[digit] >> (bit % MP_DIGIT_BIT)) & 1u) != 0;
}

// Montgomery multiplication modulo n over fixed-length digit arrays: t = a b / R mod n, with
// R = 2^(digit bits * s) for an n of s digits. The product and the reduction are done together,
// column by column (product scanning), with the running column sum in one 128-bit word: with
// digits of at most 60 bits, 2s products of two digits and the carry stay below 2^128 as long
// as s < 128. LibTomMath's own reduction (mp_montgomery_reduce) keeps its column sums in memory
// and spends about three times as long as the multiplication before it; this loop keeps them
// in registers.
class MontgomeryMultiplier {
public:
    static constexpr int kMaxDigits = 127;

    MontgomeryMultiplier(const mp_int* n, mp_digit rho)
        : size_(static_cast<size_t>(n->used)),
          rho_(rho),
          n_(n->dp, n->dp + n->used),
          m_(size_),
          t_(size_ + 1) {}

    size_t Size() const { return size_; }

    // out = a b / R mod n; a and b below n, of Size() digits each. out may be a or b.
    void Multiply(const mp_digit* a, const mp_digit* b, mp_digit* out) {
        Reduce([a, b](size_t from, size_t to, size_t column) {
            Word sum = 0;
            for (size_t j = from; j <= to; ++j) {
                sum += static_cast<Word>(a[j]) * b[column - j];
            }
            return sum;
        });
        CopyResult(out);
    }

    // out = a^2 / R mod n: each cross product a[j] a[k] (j < k) is taken once and doubled.
    void Square(const mp_digit* a, mp_digit* out) {
        Reduce([a](size_t from, size_t to, size_t column) {
            Word sum = 0;
            size_t j = from;
            size_t k = column - from;
            for (; j < k && j <= to; ++j, --k) {
                sum += static_cast<Word>(a[j]) * a[k];
            }
            sum <<= 1;
            if (j == k) {
                sum += static_cast<Word>(a[j]) * a[j];
            }
            return sum;
        });
        CopyResult(out);
    }

private:
    // The column sums of the product come from `products(from, to, column)`, the sum of
    // x[j] y[column - j] for j in [from, to]; the sums of the reduction's m n are kept in a
    // second word, so that the two chains of additions run side by side.
    template <class Products>
    void Reduce(Products products) {
        const size_t s = size_;
        Word carry = 0;
        for (size_t i = 0; i < s; ++i) {
            Word reduction = 0;
            for (size_t j = 0; j < i; ++j) {
                reduction += static_cast<Word>(m_[j]) * n_[i - j];
            }
            Word sum = carry + products(0, i, i) + reduction;
            m_[i] = (static_cast<mp_digit>(sum) * rho_) & MP_MASK;
            sum += static_cast<Word>(m_[i]) * n_[0];
            carry = sum >> MP_DIGIT_BIT;
        }
        for (size_t i = s; i < 2 * s - 1; ++i) {
            Word reduction = 0;
            for (size_t j = i - s + 1; j < s; ++j) {
                reduction += static_cast<Word>(m_[j]) * n_[i - j];
            }
            const Word sum = carry + products(i - s + 1, s - 1, i) + reduction;
            t_[i - s] = static_cast<mp_digit>(sum) & MP_MASK;
            carry = sum >> MP_DIGIT_BIT;
        }
        t_[s - 1] = static_cast<mp_digit>(carry) & MP_MASK;
        t_[s] = static_cast<mp_digit>(carry >> MP_DIGIT_BIT);
        SubtractModulusIfAbove();
    }

    void CopyResult(mp_digit* out) const {
        std::copy(t_.begin(), t_.begin() + static_cast<std::ptrdiff_t>(size_), out);
    }

    // t < 2n here; brings it below n.
    void SubtractModulusIfAbove() {
        const size_t s = size_;
        bool above = t_[s] != 0;
        if (!above) {
            above = true;  // t = n counts as above
            for (size_t i = s; i-- > 0;) {
                if (t_[i] != n_[i]) {
                    above = t_[i] > n_[i];
                    break;
                }
            }
        }
        if (!above) {
            return;
        }
        mp_digit borrow = 0;
        for (size_t i = 0; i < s; ++i) {
            const mp_digit difference = t_[i] - n_[i] - borrow;
            borrow = difference >> (8 * sizeof(mp_digit) - 1);
            t_[i] = difference & MP_MASK;
        }
    }

    size_t size_;
    mp_digit rho_;
    std::vector<mp_digit> n_;
    std::vector<mp_digit> m_;
    std::vector<mp_digit> t_;
};

// The digits of v (below n) zero-extended to `size`.
std::vector<mp_digit> Digits(const mp_int* v, size_t size) {
    std::vector<mp_digit> digits(size, 0);
    std::copy(v->dp, v->dp + std::min<size_t>(static_cast<size_t>(v->used), size), digits.begin());
    return digits;
}

bool StoreDigits(const std::vector<mp_digit>& digits, mp_int* v) {
    if (!Okay(mp_grow(v, static_cast<int>(digits.size())))) {
        return false;
    }
    std::copy(digits.begin(), digits.end(), v->dp);
    v->used = static_cast<int>(digits.size());
    v->sign = MP_ZPOS;
    mp_clamp(v);
    return true;
}

}  // namespace

bool MontgomeryConstants::Prepare(const mp_int* n) {
    ready_ = false;
    if (!modulus_.IsReady() || !rSquared_.IsReady() || mp_iseven(n) || mp_cmp_d(n, 3) == MP_LT) {
        return false;
    }
    // R mod n, then R^2 mod n by one squaring and a division.
    if (!Okay(mp_montgomery_setup(n, &rho_)) ||
        !Okay(mp_montgomery_calc_normalization(rSquared_.Get(), n)) ||
        !Okay(mp_sqrmod(rSquared_.Get(), n, rSquared_.Get())) ||
        !Okay(mp_copy(n, modulus_.Get()))) {
        return false;
    }
    ready_ = true;
    return true;
}

bool PowerPublicExponent(const mp_int* m, const mp_int* e, const mp_int* n,
                         const MontgomeryConstants* constants, mp_int* c) {
    MontgomeryConstants local;
    if (mp_iszero(e) || n->used > MontgomeryMultiplier::kMaxDigits) {
        return Okay(mp_exptmod(m, e, n, c));
    }
    if (!constants || !constants->Matches(n)) {
        if (!local.Prepare(n)) {
            return Okay(mp_exptmod(m, e, n, c));
        }
        constants = &local;
    }
    MontgomeryMultiplier multiplier(n, constants->Rho());
    const size_t size = multiplier.Size();
    // base = m R mod n, the Montgomery form of m; x runs through the powers.
    std::vector<mp_digit> base = Digits(m, size);
    const std::vector<mp_digit> rSquared = Digits(constants->RSquared(), size);
    multiplier.Multiply(base.data(), rSquared.data(), base.data());
    std::vector<mp_digit> x = base;
    for (int bit = mp_count_bits(e) - 2; bit >= 0; --bit) {
        multiplier.Square(x.data(), x.data());
        if (BitIsSet(e, bit)) {
            multiplier.Multiply(x.data(), base.data(), x.data());
        }
    }
    // Out of Montgomery form: x / R mod n.
    std::vector<mp_digit> one(size, 0);
    one[0] = 1;
    multiplier.Multiply(x.data(), one.data(), x.data());
    const bool stored = StoreDigits(x, c);
    WipeDigits(base);
    WipeDigits(x);
    return stored;
}
