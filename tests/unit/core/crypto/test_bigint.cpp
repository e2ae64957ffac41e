// TBigint: text forms, signs of division, modular operations and their failures.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/crypto/BigMath.h"
#include "tests/unit/core/crypto/BigintMessage.h"

using namespace zerda;

namespace {

// dec parses base-10 text and raises EBigint on bad input.
TBigint dec(const std::string& text) {
    return TBigint::CreateFromString(text, 10);
}

using zerda::testing::messageOf;

}  // namespace

// ChunkPower(b) equals b raised to ChunkDigits[b]: 2^62 is 0x4000000000000000 and 10^18 has
// eighteen zeros.
TEST(BigintTables, ChunkDigitsPowersAlphabetAndPrimes) {
    EXPECT_EQ(ChunkDigits[2], 62);
    EXPECT_EQ(ChunkDigits[3], 39);
    EXPECT_EQ(ChunkDigits[4], 31);
    EXPECT_EQ(ChunkDigits[10], 18);
    EXPECT_EQ(ChunkDigits[16], 15);
    EXPECT_EQ(ChunkDigits[36], 12);
    EXPECT_EQ(ChunkPower(2).ToBase(16), "4000000000000000");
    EXPECT_EQ(ChunkPower(10).ToDecimal(), "1000000000000000000");
    // The alphabet is uppercase up to F and lowercase from g on. That is why base 16 prints "FF"
    // and base 36 prints "z" for 35.
    EXPECT_EQ(DigitAlphabet, "0123456789ABCDEFghijklmnopqrstuvwxyz");
    // The small-prime table starts at 13, so 2 to 11 are not in it, and it ends at 9973 with 1224
    // entries.
    EXPECT_EQ(SmallPrimes.size(), 1224u);
    EXPECT_EQ(SmallPrimes.front(), 13u);
    EXPECT_EQ(SmallPrimes[1], 17u);
    EXPECT_EQ(SmallPrimes.back(), 9973u);
    EXPECT_EQ(BigMinusOne().ToDecimal(), "-1");
    EXPECT_EQ(BigEight().ToDecimal(), "8");
    EXPECT_TRUE(BigZero().IsZero());
}

struct ParseCase {
    const char* text;
    int base;
    const char* decimal;  // expected ToDecimal
};

// Every row is parsed in its base and compared in decimal. Sign and leading zeros are normalised,
// so "-000" is a non-negative zero with a single digit.
TEST(BigintText, ParsesAndFormats) {
    const ParseCase cases[] = {
        {"0", 10, "0"},
        {"-0", 10, "0"},
        {"0000", 10, "0"},
        {"-000", 10, "0"},
        {"ff", 16, "255"},
        {"-42", 10, "-42"},
        {"0042", 10, "42"},
        {"z", 36, "35"},
        {"1111111111111111111111111111111111111111111111111111111111111111", 2,
         "18446744073709551615"},
        {"123456789012345678901234567890123456789", 10, "123456789012345678901234567890123456789"},
        {"-FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", 16, "-340282366920938463463374607431768211455"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const TBigint v = TBigint::CreateFromString(c.text, c.base);
        EXPECT_EQ(v.ToDecimal(), c.decimal);
        if (std::string(c.decimal) == "0") {
            EXPECT_FALSE(v.IsNegative());
            EXPECT_EQ(v.DigitCount(), 1);
        }
    }
    EXPECT_EQ(dec("255").ToBase(16), "FF");
    EXPECT_EQ(dec("35").ToBase(36), "z");
    EXPECT_EQ(dec("0").ToDecimal(), "0");
    EXPECT_EQ(dec("-255").ToBase(2), "-11111111");
    // INT64_MIN converts exactly even though its magnitude does not fit in int64.
    EXPECT_EQ(TBigint::CreateFromInt64(INT64_MIN).ToDecimal(), "-9223372036854775808");
    // INT64_MAX needs 63 bits, which is four 16-bit digits.
    EXPECT_EQ(TBigint::CreateFromInt64(INT64_MAX).DigitCount(), 4);
}

// "-" gives the same message as "", so the sign is removed before the length check.
TEST(BigintText, ParseErrors) {
    EXPECT_EQ(messageOf([] { dec(""); }), "Zero-length string");
    EXPECT_EQ(messageOf([] { dec("-"); }), "Zero-length string");
    EXPECT_EQ(messageOf([] { dec("12#4"); }), "Invalid Char: #");
    // The message quotes the offending character, so a space yields two spaces after the colon.
    EXPECT_EQ(messageOf([] { TBigint::CreateFromString("AB CD", 16); }), "Invalid Char:  ");
    // A digit must be below its base, in every base.
    struct AboveTheBase {
        const char* text;
        int base;
        const char* message;
    };
    // Each character must be a digit of the given base. Alphabet membership alone is not enough:
    // "g" is 16 in the alphabet but fails in base 16, and "8" fails in base 8.
    const AboveTheBase cases[] = {
        {"1G", 16, "Invalid Char: G"},  {"0R", 16, "Invalid Char: R"},
        {"-1g", 16, "Invalid Char: g"}, {"12", 2, "Invalid Char: 2"},
        {"78", 8, "Invalid Char: 8"},   {"9a", 10, "Invalid Char: a"},
        {"Z", 35, "Invalid Char: Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(messageOf([&] { TBigint::CreateFromString(c.text, c.base); }), c.message)
            << c.text << " in base " << c.base;
    }
}

TEST(BigintQueries, BitsCompareAndDigits) {
    // 2^16 is the digits [0, 1] in 16-bit digits, so it has bit length 17 and lowest set bit 16.
    const TBigint v = TBigint::CreateFromString("10000", 16);  // 2^16
    EXPECT_EQ(v.DigitCount(), 2);
    EXPECT_EQ(v.Digit(1), 1);
    // Reading a digit beyond the top returns 0 instead of failing.
    EXPECT_EQ(v.Digit(5), 0);
    EXPECT_EQ(v.BitLength(), 17);
    EXPECT_EQ(v.LowestSetBit(), 16);
    EXPECT_EQ(BigZero().BitLength(), 0);
    EXPECT_EQ(BigZero().LowestSetBit(), 0);
    EXPECT_TRUE(BigOne().IsOne());
    EXPECT_FALSE(BigMinusOne().IsOne());

    // All 49 ordered pairs are compared, including across signs and multi-digit magnitudes.
    // Compare returns exactly -1, 0 or 1.
    const char* ordered[] = {"-100000000000000000000", "-5", "-4", "0", "3", "70000",
                             "100000000000000000000"};
    for (size_t i = 0; i < std::size(ordered); ++i) {
        for (size_t j = 0; j < std::size(ordered); ++j) {
            SCOPED_TRACE(std::string(ordered[i]) + " vs " + ordered[j]);
            EXPECT_EQ(dec(ordered[i]).Compare(dec(ordered[j])), i < j ? -1 : (i == j ? 0 : 1));
        }
    }
    // CreateFromDigits trims high zero digits, so {5,0,0} becomes one digit. CreateZeroed(4) keeps
    // all four.
    const uint16_t digits[] = {5, 0, 0};
    EXPECT_EQ(TBigint::CreateFromDigits(digits).DigitCount(), 1);
    EXPECT_EQ(TBigint::CreateZeroed(4).DigitCount(), 4);
}

struct ArithCase {
    const char* a;
    const char* b;
    const char* sum;
    const char* difference;
    const char* product;
};

TEST(BigintArithmetic, AddSubtractMultiplyBySign) {
    const ArithCase cases[] = {
        {"7", "5", "12", "2", "35"},
        {"5", "7", "12", "-2", "35"},
        {"-7", "5", "-2", "-12", "-35"},
        {"7", "-7", "0", "14", "-49"},
        {"-7", "-7", "-14", "0", "49"},
        {"65535", "1", "65536", "65534", "65535"},
        {"4294967296", "-1", "4294967295", "4294967297", "-4294967296"},
        {"340282366920938463463374607431768211456", "18446744073709551616",
         "340282366920938463481821351505477763072", "340282366920938463444927863358058659840",
         "6277101735386680763835789423207666416102355444464034512896"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " , " + c.b);
        // Add, Subtract and Multiply change their receiver, so each result starts from its own
        // copy.
        TBigint s = dec(c.a), d = dec(c.a), p = dec(c.a);
        s.Add(dec(c.b));
        d.Subtract(dec(c.b));
        p.Multiply(dec(c.b));
        EXPECT_EQ(s.ToDecimal(), c.sum);
        EXPECT_EQ(d.ToDecimal(), c.difference);
        EXPECT_EQ(p.ToDecimal(), c.product);
        // A zero result, such as 7 + (-7) or -7 - (-7), must never carry a negative sign.
        EXPECT_FALSE(s.IsZero() && s.IsNegative());
        EXPECT_FALSE(d.IsZero() && d.IsNegative());
    }
}

TEST(BigintArithmetic, DigitOperationsAndShifts) {
    TBigint v = dec("65535");
    // The digit operations change v in place, so the chain runs 65535 → 65536 → 1 → -2 → 0 and
    // ends non-negative.
    EXPECT_EQ(v.AddDigit(1).ToDecimal(), "65536");
    EXPECT_EQ(v.SubtractDigit(65535).ToDecimal(), "1");
    EXPECT_EQ(v.SubtractDigit(3).ToDecimal(), "-2");
    EXPECT_EQ(v.AddDigit(2).ToDecimal(), "0");
    EXPECT_FALSE(v.IsNegative());
    EXPECT_EQ(dec("-5").AddDigit(7).ToDecimal(), "2");
    EXPECT_EQ(dec("-65536").AddDigit(1).ToDecimal(), "-65535");
    EXPECT_EQ(dec("-5").SubtractDigit(7).ToDecimal(), "-12");
    // A true second argument negates the product: 1000 * 3 gives -3000.
    EXPECT_EQ(dec("1000").MultiplyDigit(3, true).ToDecimal(), "-3000");
    EXPECT_EQ(dec("-1000").MultiplyDigit(0, false).ToDecimal(), "0");

    // A negative count reverses the direction of a shift: 5 shifted left by -1 gives 2, and 5
    // shifted right by -3 gives 40.
    EXPECT_EQ(dec("1").ShiftBitsLeft(100).ToBase(16), "10000000000000000000000000");
    EXPECT_EQ(dec("1").ShiftBitsLeft(100).ShiftBitsRight(99).ToDecimal(), "2");
    EXPECT_EQ(dec("5").ShiftBitsLeft(-1).ToDecimal(), "2");
    EXPECT_EQ(dec("5").ShiftBitsRight(-3).ToDecimal(), "40");
    // Right shifts act on the magnitude and keep the sign, so -40 >> 3 is -5 and -1 >> 1 is a
    // non-negative 0.
    EXPECT_EQ(dec("-40").ShiftBitsRight(3).ToDecimal(), "-5");
    // Digit shifts move whole 16-bit digits: 65536 shifted right one digit is 1, and 1 shifted
    // left two digits is 2^32.
    EXPECT_EQ(dec("65536").ShiftDigitsRight(1).ToDecimal(), "1");
    EXPECT_EQ(dec("65536").ShiftDigitsRight(5).ToDecimal(), "0");
    EXPECT_EQ(dec("1").ShiftDigitsLeft(2).ToBase(16), "100000000");
    EXPECT_EQ(dec("0").ShiftDigitsLeft(2).DigitCount(), 1);
    EXPECT_EQ(dec("1").ShiftDigitsRight(-1).ToDecimal(), "65536");
    EXPECT_EQ(dec("-1").ShiftBitsRight(1).ToDecimal(), "0");
    EXPECT_FALSE(dec("-1").ShiftBitsRight(1).IsNegative());
}

struct DivCase {
    const char* a;
    const char* b;
    const char* quotient;
    const char* remainder;
};

// The remainder is always between 0 and |b| - 1, and the quotient is adjusted to match: -7 = (-4)
// * 2 + 1 and 7 = (-3) * (-2) + 1.
TEST(BigintDivision, EuclideanSigns) {
    const DivCase cases[] = {
        {"-7", "2", "-4", "1"},
        {"-7", "-2", "4", "1"},
        {"-8", "2", "-4", "0"},
        {"7", "-2", "-3", "1"},
        {"7", "2", "3", "1"},
        {"3", "5", "0", "3"},
        {"-3", "5", "-1", "2"},
        {"-3", "-5", "1", "2"},
        {"-100000000000000000000", "7", "-14285714285714285715", "5"},
        {"-100000000000000000000", "-100000000000", "1000000000", "0"},
        {"-1", "100000000000000000000", "-1", "99999999999999999999"},
        {"340282366920938463463374607431768211455", "18446744073709551617", "18446744073709551615",
         "0"},
        {"340282366920938463463374607431768211456", "18446744073709551617", "18446744073709551615",
         "1"},
        {"123456789012345678901234567890", "-987654321987", "-124999998748520313", "645722545959"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        // Modulo must return the same remainder as DivMod.
        const auto [q, r] = dec(c.a).DivMod(dec(c.b));
        EXPECT_EQ(q.ToDecimal(), c.quotient);
        EXPECT_EQ(r.ToDecimal(), c.remainder);
        EXPECT_EQ(dec(c.a).Modulo(dec(c.b)).ToDecimal(), c.remainder);
    }
    // With true, the single digit divides as if negative, giving the same result as the -7 / -2
    // row.
    const auto [q, r] = dec("-7").DivModDigit(2, true);
    EXPECT_EQ(q.ToDecimal(), "4");
    EXPECT_EQ(r.ToDecimal(), "1");
    EXPECT_EQ(dec("-7").ModuloDigit(3).ToDecimal(), "2");
    // 10^20 mod 65535 = 11530.
    EXPECT_EQ(dec("100000000000000000000").ModuloDigit(65535).ToDecimal(), "11530");
}

// Every zero-divisor path raises EBigintDivByZero, and the receiver still reads 42 afterwards.
TEST(BigintDivision, ByZeroRaisesAndLeavesTheReceiver) {
    TBigint v = dec("42");
    EXPECT_THROW(v.Modulo(BigZero()), EBigintDivByZero);
    EXPECT_THROW(v.ModuloDigit(0), EBigintDivByZero);
    EXPECT_THROW(v.MulMod(dec("3"), BigZero()), EBigintDivByZero);
    EXPECT_THROW(v.DivMod(BigZero()), EBigintDivByZero);
    EXPECT_EQ(v.ToDecimal(), "42");
}

struct PowCase {
    const char* base;
    const char* exponent;
    const char* modulus;
    const char* result;
};

// A negative base is reduced first: (-4)^3 = -64 ≡ 6 mod 7. A negative modulus acts like its
// magnitude, so 4^3 mod -7 is 1.
TEST(BigintPowMod, ValuesForOddAndEvenModuli) {
    const PowCase cases[] = {
        {"5", "0", "7", "1"},
        {"5", "0", "1", "1"},  // exponent 0 gives 1 without reduction
        {"0", "5", "7", "0"},
        {"4", "13", "497", "445"},
        {"4", "13", "496", "64"},
        {"-4", "3", "7", "6"},
        {"4", "3", "-7", "1"},
        {"123", "456", "1", "0"},
        {"2", "100", "1000000007", "976371285"},
        {"2", "100", "1000000008", "505758976"},
        {"3", "1000", "340282366920938463463374607431768211297",
         "41607535425614603799440823781571772106"},
        {"1000000000000000000000", "1", "3", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + "^" + c.exponent + " mod " + c.modulus);
        EXPECT_EQ(dec(c.base).PowMod(dec(c.exponent), dec(c.modulus)).ToDecimal(), c.result);
    }
}

// A negative exponent and 0^0 raise their own messages. A zero modulus raises EBigintDivByZero,
// and none of these changes v.
TEST(BigintPowMod, Errors) {
    TBigint v = dec("3");
    EXPECT_EQ(messageOf([&] { v.PowMod(dec("-1"), dec("7")); }), "Negative exponent");
    EXPECT_EQ(messageOf([] { dec("0").PowMod(dec("0"), dec("7")); }),
              "Zero to the zeroth power is not defined");
    EXPECT_THROW(v.PowMod(dec("2"), BigZero()), EBigintDivByZero);
    EXPECT_EQ(v.ToDecimal(), "3");
}

TEST(BigintGcd, ValuesAndErrors) {
    // Gcd(0, 0) returns 1, while a single zero argument raises.
    EXPECT_EQ(dec("0").Gcd(dec("0")).ToDecimal(), "1");
    EXPECT_EQ(dec("12").Gcd(dec("18")).ToDecimal(), "6");
    EXPECT_EQ(dec("18").Gcd(dec("12")).ToDecimal(), "6");
    EXPECT_EQ(dec("17").Gcd(dec("65537")).ToDecimal(), "1");
    EXPECT_EQ(dec("1237940039285380274899124224").Gcd(dec("1180591620717411303424")).ToDecimal(),
              "1180591620717411303424");  // 2^90 and 2^70
    EXPECT_EQ(dec("123456789012345678901234567890").Gcd(dec("9876543210")).ToDecimal(), "90");
    EXPECT_EQ(messageOf([] { dec("0").Gcd(dec("4")); }), "Can't compute gcd: X or Y is zero");
    EXPECT_EQ(messageOf([] { dec("4").Gcd(dec("0")); }), "Can't compute gcd: X or Y is zero");
    EXPECT_EQ(messageOf([] { dec("-4").Gcd(dec("6")); }), "Can't take gcd of negative number");
}

// The inverse is always reduced into [0, m): -3 ≡ 4 and 4 * 2 = 8 ≡ 1 mod 7, so the result is 2. A
// modulus of -7 gives the same inverse as 7.
TEST(BigintModInverse, ValuesAreReducedAndErrors) {
    const PowCase cases[] = {
        // base, (unused), modulus, inverse
        {"3", "", "7", "5"},
        {"8", "", "7", "1"},
        {"-3", "", "7", "2"},
        {"65537", "", "3120", "2753"},  // classic toy key: inverse below the modulus
        {"3", "", "-7", "5"},
        {"7", "", "16", "7"},
        {"65537", "", "1000000000000000000000000000000", "665212017638891008132810473473"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " mod " + c.modulus);
        const TBigint inv = dec(c.base).ModInverse(dec(c.modulus));
        EXPECT_EQ(inv.ToDecimal(), c.result);
        EXPECT_FALSE(inv.IsNegative());
    }
    // The message names both operands in decimal.
    EXPECT_EQ(messageOf([] { dec("14").ModInverse(dec("7")); }),
              "14 does not have a multiplicative inverse modulo 7");
    // A zero modulus raises an exception that carries the "Zero modulus" message and is of type
    // EBigintDivByZero.
    EXPECT_EQ(messageOf([] { dec("3").ModInverse(dec("0")); }), "Zero modulus");
    EXPECT_THROW(dec("3").ModInverse(dec("0")), EBigintDivByZero);
}

// Every prime here passes both with 0 rounds and with 20, including 2 to 11, which are below the
// table's first entry.
TEST(BigintPrimality, SmallValuesAndTrialDivision) {
    // 65537 = 2^16 + 1: a random witness bounded by n is n itself one time in four.
    for (const char* p :
         {"2", "3", "5", "7", "11", "13", "9973", "65521", "10007", "65537", "65539"}) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(dec(p).IsProbablePrime(0));
        EXPECT_TRUE(dec(p).IsProbablePrime(20));
    }
    // 0 and 1 are rejected, as are squares of primes in the table, 9409 = 97^2 and 99460729 =
    // 9973^2, and 4294967297 = 641 * 6700417.
    for (const char* c : {"0", "1", "4", "9", "15", "49", "65535", "9409", "99460729",
                          "100000000000000000000", "4294967297",
                          // 2 (2^127 - 1): even, with no odd factor below 10000
                          "340282366920938463463374607431768211454"}) {
        SCOPED_TRACE(c);
        EXPECT_FALSE(dec(c).IsProbablePrime(0));
        EXPECT_FALSE(dec(c).IsProbablePrime(20));
    }
    // 1000003 * 1000033 survives trial division; only the Miller-Rabin rounds reject it.
    EXPECT_TRUE(dec("1000036000099").IsProbablePrime(0));
    // A round count of 0 leaves only trial division, which this product passes. Twenty rounds
    // catch it.
    EXPECT_FALSE(dec("1000036000099").IsProbablePrime(20));
    EXPECT_TRUE(dec("170141183460469231731687303715884105727").IsProbablePrime(20));  // 2^127 - 1
    // 2^127 + 1 is divisible by 3, because 2^127 ≡ -1 mod 3.
    EXPECT_FALSE(dec("170141183460469231731687303715884105729").IsProbablePrime(20));
}

// WitnessTest returns true when n passes the strong test for that base. 2047 passes for base 2 but
// not for base 3, and the prime 1000003 passes for 12345.
TEST(BigintPrimality, WitnessTest) {
    const TBigint n = dec("2047");  // 23 * 89, strong pseudoprime to base 2
    EXPECT_TRUE(n.WitnessTest(dec("2")));
    EXPECT_FALSE(n.WitnessTest(dec("3")));
    EXPECT_TRUE(dec("1000003").WitnessTest(dec("12345")));
}
