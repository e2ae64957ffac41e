// TBigint::PowMod. Odd moduli run a sliding-window exponentiation on Montgomery products over
// machine-word limbs (the 16-bit digits packed four or two to a limb); even moduli keep the plain
// right-to-left square-and-multiply with full reductions. Both give the same value.
#include <algorithm>
#include <vector>

#include "core/crypto/BigMath.h"

namespace zerda {

namespace {

#if defined(__SIZEOF_INT128__)
using Limb = uint64_t;
__extension__ typedef unsigned __int128 DLimb;
#else
using Limb = uint32_t;
using DLimb = uint64_t;
#endif
constexpr int LimbBits = static_cast<int>(sizeof(Limb) * 8);
constexpr int DigitsPerLimb = LimbBits / 16;

std::vector<Limb> toLimbs(const TBigint& x, size_t k) {
    std::vector<Limb> out(k, 0);
    const auto d = x.Digits();
    for (size_t i = 0; i < d.size() && i / DigitsPerLimb < k; ++i)
        out[i / DigitsPerLimb] |= static_cast<Limb>(d[i]) << (16 * (i % DigitsPerLimb));
    return out;
}

TBigint fromLimbs(const Limb* limbs, size_t k) {
    std::vector<uint16_t> d(k * DigitsPerLimb);
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = static_cast<uint16_t>(limbs[i / DigitsPerLimb] >> (16 * (i % DigitsPerLimb)));
    return TBigint::CreateFromDigits(d);
}

// -m^-1 mod 2^LimbBits for odd m0 (Newton iteration; each step doubles the correct bits).
Limb negInverse(Limb m0) {
    Limb x = m0;  // correct to 3 bits for odd m0
    for (int i = 0; i < 6; ++i) x *= 2 - m0 * x;
    return static_cast<Limb>(0) - x;
}

// r = a b R^-1 mod m for a, b < m, with R = 2^(LimbBits k). K > 0 fixes k at compile time.
// t is scratch of k + 1 limbs. The multiplication and the reduction run interleaved, each with its
// own carry chain (coarsely integrated operand scanning).
template <int K>
void montMul(Limb* r, const Limb* a, const Limb* b, const Limb* m, Limb minv, int kRun, Limb* t) {
    const int k = K > 0 ? K : kRun;
    for (int j = 0; j <= k; ++j) t[j] = 0;
    for (int i = 0; i < k; ++i) {
        const Limb bi = b[i];
        DLimb p1 = static_cast<DLimb>(a[0]) * bi + t[0];
        const Limb u = static_cast<Limb>(p1) * minv;
        DLimb p2 = static_cast<DLimb>(u) * m[0] + static_cast<Limb>(p1);
        Limb c1 = static_cast<Limb>(p1 >> LimbBits);
        Limb c2 = static_cast<Limb>(p2 >> LimbBits);
        for (int j = 1; j < k; ++j) {
            p1 = static_cast<DLimb>(a[j]) * bi + t[j] + c1;
            p2 = static_cast<DLimb>(u) * m[j] + static_cast<Limb>(p1) + c2;
            c1 = static_cast<Limb>(p1 >> LimbBits);
            c2 = static_cast<Limb>(p2 >> LimbBits);
            t[j - 1] = static_cast<Limb>(p2);
        }
        const DLimb top = static_cast<DLimb>(t[k]) + c1 + c2;
        t[k - 1] = static_cast<Limb>(top);
        t[k] = static_cast<Limb>(top >> LimbBits);
    }
    // t < 2m: one conditional subtraction.
    bool geq = t[k] != 0;
    if (!geq) {
        geq = true;
        for (int j = k - 1; j >= 0; --j) {
            if (t[j] != m[j]) {
                geq = t[j] > m[j];
                break;
            }
        }
    }
    if (geq) {
        Limb borrow = 0;
        for (int j = 0; j < k; ++j) {
            const Limb x = t[j], y = m[j];
            const Limb d = x - y - borrow;
            borrow = (x < y) || (x == y && borrow) ? 1 : 0;
            r[j] = d;
        }
    } else {
        for (int j = 0; j < k; ++j) r[j] = t[j];
    }
}

// r = a^2 R^-1 mod m for a < m: the square with each cross product formed once, then a separate
// Montgomery reduction. t is scratch of 2k + 1 limbs.
template <int K>
void montSqr(Limb* r, const Limb* a, const Limb* m, Limb minv, int kRun, Limb* t) {
    const int k = K > 0 ? K : kRun;
    for (int j = 0; j <= 2 * k; ++j) t[j] = 0;
    for (int i = 0; i < k; ++i) {
        Limb c = 0;
        for (int j = i + 1; j < k; ++j) {
            const DLimb p = static_cast<DLimb>(a[i]) * a[j] + t[i + j] + c;
            t[i + j] = static_cast<Limb>(p);
            c = static_cast<Limb>(p >> LimbBits);
        }
        t[i + k] = c;
    }
    for (int j = 2 * k - 1; j > 0; --j) t[j] = (t[j] << 1) | (t[j - 1] >> (LimbBits - 1));
    t[0] <<= 1;
    Limb c = 0;
    for (int i = 0; i < k; ++i) {
        const DLimb p = static_cast<DLimb>(a[i]) * a[i] + t[2 * i] + c;
        t[2 * i] = static_cast<Limb>(p);
        const DLimb q = static_cast<DLimb>(t[2 * i + 1]) + static_cast<Limb>(p >> LimbBits);
        t[2 * i + 1] = static_cast<Limb>(q);
        c = static_cast<Limb>(q >> LimbBits);
    }
    // Reduction: add u m 2^(LimbBits i) to clear each low limb in turn.
    Limb top = 0;
    for (int i = 0; i < k; ++i) {
        const Limb u = t[i] * minv;
        Limb carry = 0;
        for (int j = 0; j < k; ++j) {
            const DLimb p = static_cast<DLimb>(u) * m[j] + t[i + j] + carry;
            t[i + j] = static_cast<Limb>(p);
            carry = static_cast<Limb>(p >> LimbBits);
        }
        const DLimb s = static_cast<DLimb>(t[i + k]) + carry + top;
        t[i + k] = static_cast<Limb>(s);
        top = static_cast<Limb>(s >> LimbBits);
    }
    Limb* hi = t + k;
    hi[k] = top;
    bool geq = top != 0;
    if (!geq) {
        geq = true;
        for (int j = k - 1; j >= 0; --j) {
            if (hi[j] != m[j]) {
                geq = hi[j] > m[j];
                break;
            }
        }
    }
    if (geq) {
        Limb borrow = 0;
        for (int j = 0; j < k; ++j) {
            const Limb x = hi[j], y = m[j];
            r[j] = x - y - borrow;
            borrow = (x < y) || (x == y && borrow) ? 1 : 0;
        }
    } else {
        for (int j = 0; j < k; ++j) r[j] = hi[j];
    }
}

using MontMulFn = void (*)(Limb*, const Limb*, const Limb*, const Limb*, Limb, int, Limb*);
using MontSqrFn = void (*)(Limb*, const Limb*, const Limb*, Limb, int, Limb*);

MontSqrFn pickMontSqr(size_t k) {
    switch (k) {
        case 4:
            return &montSqr<4>;
        case 8:
            return &montSqr<8>;
        case 16:
            return &montSqr<16>;
        case 32:
            return &montSqr<32>;
        default:
            return &montSqr<0>;
    }
}

MontMulFn pickMontMul(size_t k) {
    switch (k) {
        case 4:
            return &montMul<4>;
        case 8:
            return &montMul<8>;
        case 16:
            return &montMul<16>;
        case 32:
            return &montMul<32>;
        default:
            return &montMul<0>;
    }
}

int windowBits(int32_t exponentBits) {
    if (exponentBits > 768) return 5;
    if (exponentBits > 192) return 4;
    if (exponentBits > 48) return 3;
    return 1;
}

// base^exponent mod m for odd m > 1, base already in 0..m-1, exponent > 0.
TBigint montgomeryPowMod(const TBigint& base, const TBigint& exponent, const TBigint& m) {
    const size_t k = (static_cast<size_t>(m.DigitCount()) + DigitsPerLimb - 1) / DigitsPerLimb;
    const int kRun = static_cast<int>(k);
    const MontMulFn mul = pickMontMul(k);
    const MontSqrFn sqr = pickMontSqr(k);
    const std::vector<Limb> mod = toLimbs(m, k);
    const Limb minv = negInverse(mod[0]);
    std::vector<Limb> scratch(2 * k + 1);

    // R^2 mod m brings values into Montgomery form.
    TBigint r2 = TBigint::CreateFromInt64(1);
    r2.ShiftBitsLeft(static_cast<int32_t>(2 * k * LimbBits)).Modulo(m);
    const std::vector<Limb> r2Limbs = toLimbs(r2, k);

    const int w = windowBits(exponent.BitLength());
    const size_t tableSize = size_t{1} << (w - 1);
    std::vector<Limb> table(tableSize * k);  // base^1, base^3, ..., base^(2^w - 1)
    std::vector<Limb> b = toLimbs(base, k);
    mul(&table[0], b.data(), r2Limbs.data(), mod.data(), minv, kRun, scratch.data());
    std::vector<Limb> sq(k), acc(k);
    if (tableSize > 1) {
        sqr(sq.data(), &table[0], mod.data(), minv, kRun, scratch.data());
        for (size_t i = 1; i < tableSize; ++i)
            mul(&table[i * k], &table[(i - 1) * k], sq.data(), mod.data(), minv, kRun,
                scratch.data());
    }

    auto bit = [&exponent](int32_t i) { return (exponent.Digit(i / 16) >> (i % 16)) & 1; };
    bool started = false;
    for (int32_t i = exponent.BitLength() - 1; i >= 0;) {
        if (!bit(i)) {
            sqr(acc.data(), acc.data(), mod.data(), minv, kRun, scratch.data());
            --i;
            continue;
        }
        // Longest window of at most w bits starting at bit i and ending in a 1 bit.
        int32_t low = std::max(i - w + 1, 0);
        while (!bit(low)) ++low;
        uint32_t value = 0;
        for (int32_t j = i; j >= low; --j) value = (value << 1) | static_cast<uint32_t>(bit(j));
        const Limb* entry = &table[(value >> 1) * k];
        if (!started) {
            std::copy(entry, entry + k, acc.begin());
            started = true;
        } else {
            for (int32_t j = i; j >= low; --j)
                sqr(acc.data(), acc.data(), mod.data(), minv, kRun, scratch.data());
            mul(acc.data(), acc.data(), entry, mod.data(), minv, kRun, scratch.data());
        }
        i = low - 1;
    }
    // Out of Montgomery form: multiply by 1.
    std::vector<Limb> one(k, 0);
    one[0] = 1;
    mul(acc.data(), acc.data(), one.data(), mod.data(), minv, kRun, scratch.data());
    return fromLimbs(acc.data(), k);
}

}  // namespace

TBigint& TBigint::PowMod(const TBigint& exponent, const TBigint& m) {
    if (exponent.IsNegative()) throw EBigint("Negative exponent");
    if (IsZero() && exponent.IsZero()) throw EBigint("Zero to the zeroth power is not defined");
    if (exponent.IsZero()) {
        *this = CreateFromInt64(1);
        return *this;
    }
    if (m.IsZero()) throw EBigintDivByZero("Division by zero");

    TBigint modulus = m;
    modulus.Abs();
    if (modulus.IsOne()) {
        *this = TBigint();
        return *this;
    }
    TBigint base = *this;
    base.Modulo(modulus);
    if (modulus.IsOdd()) {
        *this = montgomeryPowMod(base, exponent, modulus);
        return *this;
    }

    // Even modulus: right-to-left square and multiply.
    TBigint result = CreateFromInt64(1);
    TBigint e = exponent;
    while (!e.IsZero()) {
        if (e.IsOdd()) result.MulMod(base, modulus);
        e.ShiftBitsRight(1);
        if (!e.IsZero()) base.MulMod(base, modulus);
    }
    *this = std::move(result);
    return *this;
}

}  // namespace zerda
