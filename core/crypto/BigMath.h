// BigMath: TBigint, the signed arbitrary-precision integer behind every RSA operation of the core,
// and the unit's read-only tables.
//
// A value is a sign flag and a base-65536 magnitude (16-bit digits, least significant first),
// always normalised: no most-significant zero digit unless the value is zero, and zero is one digit
// 0 with sign 0 (the zero-filled quotient buffer of CreateZeroed is the one exception).
// Arithmetic works in place on the receiver; DivMod, DivModDigit, Gcd and ModInverse return new
// values. Failures raise EBigint (division by zero: EBigintDivByZero) and leave the receiver as it
// was. Random draws come from the platform's cryptographic source (platform/random.h).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zerda {

using TDynamicDigitArray = std::vector<uint16_t>;

// Every failure of the unit; what() is the message ("Negative exponent", "Invalid Char: #", ...).
class EBigint : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Division or reduction by zero ("Division by zero"; ModInverse: "Zero modulus").
class EBigintDivByZero : public EBigint {
  public:
    using EBigint::EBigint;
};

class TBigint {
  public:
    // Zero.
    TBigint();

    // --- Constructors ---
    // count zero digits, sign 0, not normalised (the quotient buffer of division). count < 1
    // gives 1.
    static TBigint CreateZeroed(int32_t count);
    // Parses text in base 2..36: optional leading "-", digits 0-9, A-Z, a-z (values 0..35, each
    // below the base). Raises "Zero-length string" for "" and "-", "Invalid Char: %s" for any other
    // character or a digit not below the base.
    static TBigint CreateFromString(std::string_view text, int base);
    static TBigint CreateCopy(const TBigint& source);
    static TBigint CreateFromInt64(int64_t value);
    // The digits as a magnitude (least significant first), sign 0; normalised.
    static TBigint CreateFromDigits(std::span<const uint16_t> digits);
    // Random value in 0..max inclusive. Raises "Invalid Max: %s" when max <= 0.
    static TBigint CreateRandom(const TBigint& max);
    // Random probable prime of bits div 16 digits whose top digit has its two high bits set, so
    // the product of two such primes of b/2 bits has exactly b bits.
    static TBigint CreateRandomPrime(int bits);

    // Copies sign and digits of source into the receiver.
    void Assign(const TBigint& source);

    // --- Queries ---
    int32_t DigitCount() const { return static_cast<int32_t>(digits_.size()); }
    uint16_t Digit(int32_t index) const;  // 0 outside 0..DigitCount()-1
    std::span<const uint16_t> Digits() const { return digits_; }
    bool IsNegative() const { return negative_; }
    int32_t BitLength() const;     // 0 for zero
    int32_t LowestSetBit() const;  // 0 for zero
    bool IsZero() const;
    bool IsOne() const;
    bool IsEven() const { return (digits_[0] & 1) == 0; }
    bool IsOdd() const { return (digits_[0] & 1) != 0; }
    int Compare(const TBigint& other) const;  // -1, 0, +1 by signed value
    bool Equals(const TBigint& other) const { return Compare(other) == 0; }
    // Text in base 2..36 from DigitAlphabet, "-" first when negative, "0" for zero.
    std::string ToBase(int base) const;
    std::string ToDecimal() const { return ToBase(10); }

    // --- In-place arithmetic (each returns the receiver) ---
    TBigint& Abs();
    TBigint& Add(const TBigint& other);
    TBigint& AddDigit(uint16_t d);
    TBigint& Subtract(const TBigint& other);
    TBigint& SubtractDigit(uint16_t d);
    TBigint& Multiply(const TBigint& other);
    TBigint& MultiplyDigit(uint16_t d, bool negative);  // by d, then flips the sign if negative
    TBigint& ShiftDigitsLeft(int32_t n);                // negative n shifts the other way
    TBigint& ShiftDigitsRight(int32_t n);
    TBigint& ShiftBitsLeft(int32_t n);
    TBigint& ShiftBitsRight(int32_t n);  // on the magnitude; the sign stays
    TBigint& Modulo(const TBigint& m);   // Euclidean remainder, 0..|m|-1
    TBigint& ModuloDigit(uint16_t d);
    TBigint& MulMod(const TBigint& factor, const TBigint& m);
    // receiver^exponent mod m, in 0..|m|-1 (exponent 0 gives 1 unreduced). Raises "Negative
    // exponent", "Zero to the zeroth power is not defined", EBigintDivByZero for m = 0.
    TBigint& PowMod(const TBigint& exponent, const TBigint& m);

    // --- New values ---
    // Euclidean division: (quotient, remainder) with 0 <= remainder < |divisor|.
    std::pair<TBigint, TBigint> DivMod(const TBigint& divisor) const;
    std::pair<TBigint, TBigint> DivModDigit(uint16_t d, bool negative) const;
    // Binary gcd; gcd(0, 0) = 1. Raises "Can't take gcd of negative number",
    // "Can't compute gcd: X or Y is zero".
    TBigint Gcd(const TBigint& other) const;
    // Inverse modulo |modulus| in 0..|modulus|-1. Raises "Zero modulus" (EBigintDivByZero) and
    // "%s does not have a multiplicative inverse modulo %s". Coprimality is not checked beyond
    // receiver mod modulus being non-zero; callers verify the inverse.
    TBigint ModInverse(const TBigint& modulus) const;

    // --- Primality ---
    // Trial division by 2, 3, 5, 7, 11 and SmallPrimes, then `rounds` Miller-Rabin rounds with
    // random witnesses (rounds <= 0: trial division only). Values below 65536 are decided exactly.
    bool IsProbablePrime(int rounds) const;
    // One Miller-Rabin round of the receiver n with the given witness.
    bool WitnessTest(const TBigint& witness) const;

  private:
    void normalise();
    void setMagnitude(TDynamicDigitArray&& digits, bool negative);
    int compareMagnitude(const TBigint& other) const;
    void divModMagnitude(const TBigint& divisor, TBigint* quotient, TBigint* remainder) const;
    void euclideanDivMod(const TBigint& divisor, TBigint* quotient, TBigint* remainder) const;
    uint16_t magnitudeModDigit(uint16_t d) const;

    bool negative_ = false;
    TDynamicDigitArray digits_;
};

// --- Unit tables ---

// Digit characters of ToBase: upper-case A-F, lower-case g-z.
inline constexpr std::string_view DigitAlphabet = "0123456789ABCDEFghijklmnopqrstuvwxyz";

namespace bigmath_detail {
constexpr std::array<int, 37> makeChunkDigits() {
    std::array<int, 37> t{};
    for (int base = 2; base <= 36; ++base) {
        // Largest k with base^k < 2^63.
        const uint64_t limit = ((uint64_t{1} << 63) - 1) / static_cast<uint64_t>(base);
        uint64_t v = 1;
        int k = 0;
        while (v <= limit) {
            v *= static_cast<uint64_t>(base);
            ++k;
        }
        t[base] = k;
    }
    return t;
}

constexpr std::array<uint32_t, 1224> makeSmallPrimes() {
    std::array<uint32_t, 1224> t{};
    std::array<bool, 10000> composite{};
    size_t n = 0;
    for (uint32_t i = 2; i < 10000; ++i) {
        if (composite[i]) continue;
        for (uint32_t j = i * i; j < 10000; j += i) composite[j] = true;
        if (i >= 13) t[n++] = i;
    }
    return t;
}
}  // namespace bigmath_detail

// Indexed by base 2..36: the largest k with base^k below 2^63 (62 for base 2, 18 for 10, 15 for
// 16).
inline constexpr std::array<int, 37> ChunkDigits = bigmath_detail::makeChunkDigits();

// The primes from 13 to 9973 (every prime below 10000 except 2, 3, 5, 7 and 11).
inline constexpr std::array<uint32_t, 1224> SmallPrimes = bigmath_detail::makeSmallPrimes();

// base^ChunkDigits[base], for base 2..36.
const TBigint& ChunkPower(int base);

const TBigint& BigZero();
const TBigint& BigOne();
const TBigint& BigMinusOne();
const TBigint& BigTwo();
const TBigint& BigThree();
const TBigint& BigFour();
const TBigint& BigEight();

}  // namespace zerda
