// TBigint against GMP on seeded random operands of mixed sizes and signs.
#include <gmp.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/crypto/BigMath.h"

using namespace zerda;

namespace {

// Owns one GMP integer for the lifetime of a test step: copying is deleted so each mpz_t is
// cleared exactly once, and v stays public so the tests hand it straight to the mpz_ functions.
class Mpz {
  public:
    Mpz() { mpz_init(v); }
    // The operand crosses over as base-16 text, so this constructor and hex() both depend on
    // ToBase(16) and GMP reading and writing the same text form.
    explicit Mpz(const TBigint& x) { mpz_init_set_str(v, x.ToBase(16).c_str(), 16); }
    ~Mpz() { mpz_clear(v); }
    Mpz(const Mpz&) = delete;
    Mpz& operator=(const Mpz&) = delete;
    // GMP writes hex digits in lowercase; they are uppercased here so the assertions compare them
    // directly with ToBase(16) output.
    std::string hex() const {
        char* s = mpz_get_str(nullptr, 16, v);
        std::string out(s);
        void (*freeFn)(void*, size_t);
        // The string came from GMP's allocator, so it goes back through GMP's free function, whose
        // size argument counts the terminating NUL.
        mp_get_memory_functions(nullptr, nullptr, &freeFn);
        freeFn(s, out.size() + 1);
        for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return out;
    }
    mpz_t v;
};

// Random operands: digit counts 1..maxDigits, optional sign, occasional runs of 0x0000 / 0xFFFF
// digits that stress carries and the quotient estimate.
class Operands {
  public:
    explicit Operands(uint64_t seed) : rng_(seed) {}
    TBigint next(int maxDigits, bool allowNegative) {
        const int n = std::uniform_int_distribution<int>(1, maxDigits)(rng_);
        std::vector<uint16_t> d(static_cast<size_t>(n));
        // One operand in four has every digit either all zero bits or all one bits, e.g. {0xFFFF,
        // 0, 0xFFFF}, which gives long carry and borrow chains.
        const int style = std::uniform_int_distribution<int>(0, 3)(rng_);
        for (auto& x : d) {
            const uint16_t r = static_cast<uint16_t>(rng_());
            x = style == 0 ? static_cast<uint16_t>((r & 1) ? 0xFFFF : 0) : r;
        }
        // Forcing the last digit nonzero means no operand is ever zero, so b is always usable as a
        // divisor and a modulus.
        d.back() = static_cast<uint16_t>(d.back() | 1);
        TBigint v = TBigint::CreateFromDigits(d);
        if (allowNegative && (rng_() & 1)) v.MultiplyDigit(1, true);
        return v;
    }
    // Exposes the same seeded generator, so digits drawn outside next() stay in the reproducible
    // sequence.
    std::mt19937_64& rng() { return rng_; }

  private:
    std::mt19937_64 rng_;
};

}  // namespace

TEST(BigintVsGmp, MultiplyAddSubtract) {
    Operands ops(1);
    for (int i = 0; i < 2000; ++i) {
        // Up to 80 sixteen-bit digits, that is 1280 bits, with independent signs for a and b.
        const TBigint a = ops.next(80, true), b = ops.next(80, true);
        Mpz ga(a), gb(b), gp, gs, gd;
        mpz_mul(gp.v, ga.v, gb.v);
        mpz_add(gs.v, ga.v, gb.v);
        mpz_sub(gd.v, ga.v, gb.v);
        TBigint p = a, s = a, d = a;
        p.Multiply(b);
        s.Add(b);
        d.Subtract(b);
        ASSERT_EQ(p.ToBase(16), gp.hex()) << a.ToBase(16) << " * " << b.ToBase(16);
        ASSERT_EQ(s.ToBase(16), gs.hex());
        ASSERT_EQ(d.ToBase(16), gd.hex());
    }
}

TEST(BigintVsGmp, EuclideanDivMod) {
    Operands ops(2);
    for (int i = 0; i < 4000; ++i) {
        const TBigint a = ops.next(96, true), b = ops.next(48, true);
        Mpz ga(a), gb(b), gq, gr;
        mpz_fdiv_qr(gq.v, gr.v, ga.v, gb.v);  // floor division: remainder has the divisor's sign
        if (mpz_sgn(gr.v) < 0) {              // Euclidean: remainder in 0..|b|-1
            // This branch only fires for a negative divisor, since floor division already gives r
            // >= 0 when b > 0. Example a = -7, b = -2: floor gives q = 3, r = -1; then r = -1 -
            // (-2) = 1 and q = 4, and 4 * -2 + 1 = -7.
            mpz_sub(gr.v, gr.v, gb.v);
            mpz_add_ui(gq.v, gq.v, 1);
        }
        const auto [q, r] = a.DivMod(b);
        ASSERT_EQ(q.ToBase(16), gq.hex()) << a.ToBase(16) << " / " << b.ToBase(16);
        ASSERT_EQ(r.ToBase(16), gr.hex()) << a.ToBase(16) << " / " << b.ToBase(16);
    }
}

TEST(BigintVsGmp, TextFormsRoundTrip) {
    Operands ops(3);
    for (int i = 0; i < 300; ++i) {
        const TBigint a = ops.next(70, true);
        Mpz ga(a);
        // GMP writes the letters of base 36 in lowercase, so CreateFromString must accept them.
        for (int base : {2, 10, 36}) {
            char* s = mpz_get_str(nullptr, base, ga.v);
            std::string g(s);
            void (*freeFn)(void*, size_t);
            mp_get_memory_functions(nullptr, nullptr, &freeFn);
            freeFn(s, g.size() + 1);
            // Comparing values rather than text checks the parse without depending on how ToBase
            // formats.
            EXPECT_EQ(TBigint::CreateFromString(g, base).Compare(a), 0);
            if (base == 10) {
                EXPECT_EQ(a.ToDecimal(), g);
            }
        }
    }
}

TEST(BigintVsGmp, PowModOddAndEvenModuli) {
    Operands ops(4);
    for (int i = 0; i < 300; ++i) {
        const int size = (i % 3 == 0) ? 64 : 40;
        // The base may be negative and up to four digits longer than the modulus, so PowMod must
        // reduce it; mpz_powm always answers in 0..m-1.
        const TBigint base = ops.next(size + 4, true), exponent = ops.next(size, false);
        TBigint modulus = ops.next(size, false);
        if (i % 4 == 0) modulus.ShiftBitsLeft(1);  // even moduli take the plain path
        if (modulus.IsOne()) continue;
        Mpz gb(base), ge(exponent), gm(modulus), gr;
        mpz_powm(gr.v, gb.v, ge.v, gm.v);
        TBigint r = base;
        r.PowMod(exponent, modulus);
        ASSERT_EQ(r.ToBase(16), gr.hex())
            << base.ToBase(16) << " ^ " << exponent.ToBase(16) << " mod " << modulus.ToBase(16);
    }
}

TEST(BigintVsGmp, PowModFullSizeModuli) {
    Operands ops(5);
    for (int digits : {16, 32, 64, 65, 128}) {
        for (int i = 0; i < 6; ++i) {
            std::vector<uint16_t> md(static_cast<size_t>(digits)), ed(static_cast<size_t>(digits));
            for (auto& x : md) x = static_cast<uint16_t>(ops.rng()());
            for (auto& x : ed) x = static_cast<uint16_t>(ops.rng()());
            // An odd modulus with its top bit set, so it has exactly digits * 16 bits; the
            // exponent may keep leading zero digits.
            md[0] |= 1;
            md.back() |= 0x8000;
            const TBigint m = TBigint::CreateFromDigits(md), e = TBigint::CreateFromDigits(ed);
            const TBigint b = ops.next(digits, false);
            Mpz gb(b), ge(e), gm(m), gr;
            mpz_powm(gr.v, gb.v, ge.v, gm.v);
            TBigint r = b;
            ASSERT_EQ(r.PowMod(e, m).ToBase(16), gr.hex()) << digits;
        }
    }
}

TEST(BigintVsGmp, ModInverseAndGcd) {
    Operands ops(6);
    int inverses = 0;
    for (int i = 0; i < 1500; ++i) {
        const TBigint a = ops.next(40, true), m = ops.next(40, false);
        if (m.IsOne()) continue;
        Mpz ga(a), gm(m), gi, gg;
        TBigint absA = a;
        // mpz_gcd always returns a nonnegative value, and the gcd is compared on |a|.
        absA.Abs();
        Mpz gabs(absA);
        mpz_gcd(gg.v, gabs.v, gm.v);
        ASSERT_EQ(absA.Gcd(m).ToBase(16), gg.hex());
        // mpz_invert returns nonzero only when an inverse exists, so ModInverse is only checked
        // then; GMP's inverse lies in 0..m-1 even for negative a.
        if (mpz_invert(gi.v, ga.v, gm.v)) {
            ++inverses;
            ASSERT_EQ(a.ModInverse(m).ToBase(16), gi.hex())
                << a.ToBase(16) << " mod " << m.ToBase(16);
        }
    }
    // Guards against the loop passing with almost no inverses compared.
    EXPECT_GT(inverses, 300);
}

TEST(BigintVsGmp, PrimalityAgreesOnRandomOddValues) {
    Operands ops(7);
    int primes = 0;
    for (int i = 0; i < 3000; ++i) {
        TBigint v = ops.next(6, false);
        // Adds one only to even values, so every value tested is odd.
        v.AddDigit(v.IsEven() ? 1 : 0);
        Mpz gv(v);
        // GMP runs 30 rounds and TBigint 20; a disagreement means one of them accepted a composite
        // or rejected a prime.
        const bool expected = mpz_probab_prime_p(gv.v, 30) != 0;
        primes += expected ? 1 : 0;
        ASSERT_EQ(v.IsProbablePrime(20), expected) << v.ToDecimal();
    }
    // Six digits are at most 96 bits; at least 50 primes ensures both outcomes are exercised.
    EXPECT_GT(primes, 50);
}
