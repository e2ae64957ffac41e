// TBigint: construction, text forms, comparison, addition, multiplication, shifts and division.
// Modular exponentiation is in BigMathPowMod.cpp, primes and random values in BigMathPrime.cpp.
#include "core/crypto/BigMath.h"

#include <algorithm>
#include <bit>

namespace zerda {

namespace {

using DigitVec = TDynamicDigitArray;

// Removes high zero digits but keeps at least one, so zero is the single digit {0}. compareDigits
// relies on this trimmed form when it compares by length first.
void trim(DigitVec& d) {
    while (d.size() > 1 && d.back() == 0) d.pop_back();
}

// Digits are little-endian 16-bit values. With equal lengths the comparison runs from the top
// digit down, and the result is -1, 0 or 1.
int compareDigits(const DigitVec& a, const DigitVec& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

DigitVec addDigits(const DigitVec& a, const DigitVec& b) {
    const DigitVec& longer = a.size() >= b.size() ? a : b;
    const DigitVec& shorter = a.size() >= b.size() ? b : a;
    // One spare digit holds the final carry. For example, {0xFFFF} + {1} gives s = 0x10000, so
    // r[0] = 0, carry 1 and r[1] = 1; trim then drops nothing.
    DigitVec r(longer.size() + 1);
    uint32_t carry = 0;
    size_t i = 0;
    for (; i < shorter.size(); ++i) {
        const uint32_t s = uint32_t{longer[i]} + shorter[i] + carry;
        r[i] = static_cast<uint16_t>(s);
        carry = s >> 16;
    }
    for (; i < longer.size(); ++i) {
        const uint32_t s = uint32_t{longer[i]} + carry;
        r[i] = static_cast<uint16_t>(s);
        carry = s >> 16;
    }
    r[i] = static_cast<uint16_t>(carry);
    trim(r);
    return r;
}

// a -= b in place; requires a >= b.
void subtractDigitsInPlace(DigitVec& a, const DigitVec& b) {
    uint32_t borrow = 0;
    size_t i = 0;
    for (; i < b.size(); ++i) {
        // Unsigned wraparound signals the borrow. For example, 0 - 1 - 0 gives 0xFFFFFFFF, which
        // stores digit 0xFFFF with bit 16 set, so borrow becomes 1.
        const uint32_t s = uint32_t{a[i]} - b[i] - borrow;
        a[i] = static_cast<uint16_t>(s);
        borrow = (s >> 16) & 1;
    }
    // The borrow moves upward only as far as it is still set. The precondition a >= b guarantees
    // it is cleared before the top digit.
    for (; borrow && i < a.size(); ++i) {
        const uint32_t s = uint32_t{a[i]} - borrow;
        a[i] = static_cast<uint16_t>(s);
        borrow = (s >> 16) & 1;
    }
    trim(a);
}

DigitVec multiplyDigits(const DigitVec& a, const DigitVec& b) {
    // The product of an i-digit and a j-digit magnitude needs at most i + j digits.
    DigitVec r(a.size() + b.size(), 0);
    for (size_t i = 0; i < a.size(); ++i) {
        const uint32_t ai = a[i];
        // A zero digit's row would add only zeros. The slot r[i + b.size()] stays 0 for the next
        // row to accumulate into.
        if (ai == 0) continue;
        uint32_t carry = 0;
        for (size_t j = 0; j < b.size(); ++j) {
            // (2^16-1)^2 + 2 (2^16-1) fits in 32 bits.
            const uint32_t t = ai * b[j] + r[i + j] + carry;
            r[i + j] = static_cast<uint16_t>(t);
            carry = t >> 16;
        }
        // Earlier rows write no higher than r[i - 1 + b.size()], so this slot is still 0, and
        // assigning the carry is enough.
        r[i + b.size()] = static_cast<uint16_t>(carry);
    }
    trim(r);
    return r;
}

// Divides the magnitude in place by a single digit, returning the remainder.
uint16_t divideByDigitInPlace(DigitVec& d, uint16_t divisor) {
    uint32_t rem = 0;
    for (size_t i = d.size(); i-- > 0;) {
        // rem is always below divisor, so cur fits in 32 bits and cur / divisor fits in one digit.
        // For example, {1, 1} / 2 gives digits {0x8000, 0} and remainder 1.
        const uint32_t cur = (rem << 16) | d[i];
        d[i] = static_cast<uint16_t>(cur / divisor);
        rem = cur % divisor;
    }
    trim(d);
    return static_cast<uint16_t>(rem);
}

// Long division of magnitudes (Knuth, Algorithm D): u = q v + r, v has at least two digits.
void longDivide(const DigitVec& u, const DigitVec& v, DigitVec* q, DigitVec* r) {
    // The quotient has m + 1 digits. The caller guarantees u >= v in magnitude, so u.size() >= n.
    const size_t n = v.size();
    const size_t m = u.size() - n;
    // For example, a top digit of 0x0123 gives s = 7 and becomes 0x9180. With the high bit set,
    // the two-digit estimate below can exceed the true quotient digit only slightly.
    const int s = std::countl_zero(v.back());  // shift that sets the divisor's high bit
    // un gets one extra top digit to receive the bits shifted out of u's highest digit. When s is
    // 0, the digits are copied unchanged.
    DigitVec vn(n), un(u.size() + 1);
    for (size_t i = n - 1; i > 0; --i)
        vn[i] = static_cast<uint16_t>((v[i] << s) | (s ? v[i - 1] >> (16 - s) : 0));
    vn[0] = static_cast<uint16_t>(v[0] << s);
    un[u.size()] = static_cast<uint16_t>(s ? u.back() >> (16 - s) : 0);
    for (size_t i = u.size() - 1; i > 0; --i)
        un[i] = static_cast<uint16_t>((u[i] << s) | (s ? u[i - 1] >> (16 - s) : 0));
    un[0] = static_cast<uint16_t>(u[0] << s);

    DigitVec quot(m + 1, 0);
    const uint32_t vTop = vn[n - 1], vNext = vn[n - 2];
    for (size_t j = m + 1; j-- > 0;) {
        // The estimate divides the current remainder window's top two digits by the divisor's top
        // digit. When un[j + n] equals vTop, qhat can reach 0x10000, which the loop below reduces.
        const uint32_t top = (uint32_t{un[j + n]} << 16) | un[j + n - 1];
        uint32_t qhat = top / vTop;
        uint32_t rhat = top % vTop;
        // Each step lowers qhat while the second divisor digit shows it too large. Once rhat
        // reaches 2^16, the test can no longer hold, so the loop stops.
        while (qhat >= 0x10000 ||
               uint64_t{qhat} * vNext > ((uint64_t{rhat} << 16) | un[j + n - 2])) {
            --qhat;
            rhat += vTop;
            if (rhat >= 0x10000) break;
        }
        // un[j..j+n] -= qhat * vn
        int64_t borrow = 0;
        uint32_t carry = 0;
        // Subtracts qhat times vn from the window digit by digit. The carry holds the high half of
        // each product, and a negative t sets the borrow for the next digit.
        for (size_t i = 0; i < n; ++i) {
            const uint32_t p = qhat * vn[i] + carry;
            carry = p >> 16;
            const int64_t t = int64_t{un[i + j]} - (p & 0xFFFF) - borrow;
            un[i + j] = static_cast<uint16_t>(t);
            borrow = t < 0 ? 1 : 0;
        }
        const int64_t t = int64_t{un[j + n]} - carry - borrow;
        un[j + n] = static_cast<uint16_t>(t);
        // A negative top digit means qhat exceeded the true digit by one. Adding vn back restores
        // the window; the carry out of the top digit cancels the earlier borrow and is dropped.
        if (t < 0) {
            // The estimate was one too large: add the divisor back.
            --qhat;
            uint32_t c = 0;
            for (size_t i = 0; i < n; ++i) {
                const uint32_t sum = uint32_t{un[i + j]} + vn[i] + c;
                un[i + j] = static_cast<uint16_t>(sum);
                c = sum >> 16;
            }
            un[j + n] = static_cast<uint16_t>(un[j + n] + c);
        }
        quot[j] = static_cast<uint16_t>(qhat);
    }
    if (q) {
        trim(quot);
        *q = std::move(quot);
    }
    if (r) {
        // Undoes the normalisation by shifting the low n digits of un right by s bits. un[n]
        // exists because un has u.size() + 1 >= n + 1 digits.
        DigitVec rem(n);
        for (size_t i = 0; i < n; ++i)
            rem[i] = static_cast<uint16_t>((un[i] >> s) | (s ? un[i + 1] << (16 - s) : 0));
        trim(rem);
        *r = std::move(rem);
    }
}

[[noreturn]] void raiseDivByZero() {
    throw EBigintDivByZero("Division by zero");
}

// Splits v into four 16-bit digits, lowest first. CreateFromDigits trims them, so 5 becomes {5}.
TBigint fromUInt64(uint64_t v) {
    const uint16_t d[4] = {static_cast<uint16_t>(v), static_cast<uint16_t>(v >> 16),
                           static_cast<uint16_t>(v >> 32), static_cast<uint16_t>(v >> 48)};
    return TBigint::CreateFromDigits(d);
}

}  // namespace

// --- Construction ---

TBigint::TBigint() : digits_(1, 0) {}

TBigint TBigint::CreateZeroed(int32_t count) {
    TBigint r;
    // Gives at least one digit, even for a count of 0 or less. The digits are left untrimmed.
    r.digits_.assign(static_cast<size_t>(std::max(count, 1)), 0);
    return r;
}

TBigint TBigint::CreateFromString(std::string_view text, int base) {
    // An empty text and a lone "-" are rejected. A text of only zeros, with or without a sign,
    // returns non-negative zero.
    if (text.empty() || text == "-") throw EBigint("Zero-length string");
    if (base < 2 || base > 36) throw EBigint("Invalid Base: " + std::to_string(base));
    const bool negative = text[0] == '-';
    size_t pos = negative ? 1 : 0;
    while (pos < text.size() && text[pos] == '0') ++pos;
    const std::string_view rest = text.substr(pos);
    if (rest.empty()) return TBigint();

    // Digits are gathered into a uint64 per chunk of ChunkDigits[base] characters. The first chunk
    // takes the remainder, so with chunk length c, 2c + 1 digits split as 1, c and c.
    const size_t chunk = static_cast<size_t>(ChunkDigits[base]);
    size_t first = rest.size() % chunk;
    if (first == 0) first = chunk;
    TBigint result;
    for (size_t start = 0, len = first; start < rest.size(); start += len, len = chunk) {
        uint64_t value = 0;
        for (const char c : rest.substr(start, len)) {
            uint64_t digit;
            if (c >= '0' && c <= '9')
                digit = static_cast<uint64_t>(c - '0');
            else if (c >= 'A' && c <= 'Z')
                digit = static_cast<uint64_t>(c - 'A' + 10);
            else if (c >= 'a' && c <= 'z')
                digit = static_cast<uint64_t>(c - 'a' + 10);
            else
                throw EBigint(std::string("Invalid Char: ") + c);
            // A digit is below its base: "1G" is no hexadecimal number.
            if (digit >= static_cast<uint64_t>(base))
                throw EBigint(std::string("Invalid Char: ") + c);
            value = value * static_cast<uint64_t>(base) + digit;
        }
        // The first chunk sets the value. Each later chunk computes result = result * base^chunk +
        // value, using the shared power from ChunkPower.
        if (start == 0) {
            result = fromUInt64(value);
        } else {
            result.Multiply(ChunkPower(base));
            result.Add(fromUInt64(value));
        }
    }
    // Zero never carries a sign; normalise keeps the same rule for every other operation.
    result.negative_ = negative && !result.IsZero();
    return result;
}

TBigint TBigint::CreateCopy(const TBigint& source) {
    return source;
}

TBigint TBigint::CreateFromInt64(int64_t value) {
    const uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    TBigint r = fromUInt64(magnitude);
    r.negative_ = value < 0;
    return r;
}

TBigint TBigint::CreateFromDigits(std::span<const uint16_t> digits) {
    TBigint r;
    // An empty span leaves the default {0}.
    if (!digits.empty()) r.digits_.assign(digits.begin(), digits.end());
    r.normalise();
    return r;
}

void TBigint::Assign(const TBigint& source) {
    if (this != &source) *this = source;
}

void TBigint::normalise() {
    trim(digits_);
    if (IsZero()) negative_ = false;
}

// An empty vector becomes {0}, so digits_ is never empty after this call.
void TBigint::setMagnitude(TDynamicDigitArray&& digits, bool negative) {
    digits_ = std::move(digits);
    if (digits_.empty()) digits_.push_back(0);
    negative_ = negative;
    normalise();
}

// --- Queries ---

uint16_t TBigint::Digit(int32_t index) const {
    // An index outside 0..DigitCount()-1 reads as 0, so callers may ask for digits above the top
    // one.
    return index >= 0 && index < DigitCount() ? digits_[static_cast<size_t>(index)] : 0;
}

int32_t TBigint::BitLength() const {
    if (IsZero()) return 0;
    // For example, digits {0, 1} (0x10000) give 32 - 15 = 17.
    return 16 * DigitCount() - std::countl_zero(digits_.back());
}

int32_t TBigint::LowestSetBit() const {
    for (size_t i = 0; i < digits_.size(); ++i) {
        // For example, digits {0, 8} give 16 + 3 = 19. Zero returns 0.
        if (digits_[i] != 0) return static_cast<int32_t>(16 * i) + std::countr_zero(digits_[i]);
    }
    return 0;
}

bool TBigint::IsZero() const {
    // Checks every digit, so it also holds for untrimmed values such as those from CreateZeroed.
    return std::all_of(digits_.begin(), digits_.end(), [](uint16_t d) { return d == 0; });
}

bool TBigint::IsOne() const {
    return !negative_ && digits_.size() == 1 && digits_[0] == 1;
}

int TBigint::compareMagnitude(const TBigint& other) const {
    return compareDigits(digits_, other.digits_);
}

int TBigint::Compare(const TBigint& other) const {
    // Signs decide first. When both values are negative, the larger magnitude is the smaller
    // value, so the magnitude result is reversed.
    if (negative_ != other.negative_) return negative_ ? -1 : 1;
    const int c = compareMagnitude(other);
    return negative_ ? -c : c;
}

std::string TBigint::ToBase(int base) const {
    if (base < 2 || base > 36) throw EBigint("Invalid Base: " + std::to_string(base));
    if (IsZero()) return "0";
    std::string out;
    DigitVec work = digits_;
    const uint16_t b = static_cast<uint16_t>(base);
    // Each division by the base yields the next digit from the least significant end; for example,
    // 255 in base 16 gives the values 15, then 15. The loop ends when the work value is trimmed to
    // {0}, and the text is reversed afterwards, so the '-' pushed last ends up in front.
    while (!(work.size() == 1 && work[0] == 0))
        out.push_back(DigitAlphabet[divideByDigitInPlace(work, b)]);
    if (negative_) out.push_back('-');
    std::reverse(out.begin(), out.end());
    return out;
}

// --- Addition and subtraction ---

TBigint& TBigint::Abs() {
    negative_ = false;
    return *this;
}

TBigint& TBigint::Add(const TBigint& other) {
    // With equal signs the magnitudes add and the sign stays. With different signs, 5 + (-7) takes
    // the else branch: d = 7 - 5 = 2, and other's sign gives -2.
    if (negative_ == other.negative_) {
        setMagnitude(addDigits(digits_, other.digits_), negative_);
        return *this;
    }
    // Different signs: the larger magnitude keeps its sign.
    const int c = compareMagnitude(other);
    if (c == 0) {
        *this = TBigint();
    } else if (c > 0) {
        subtractDigitsInPlace(digits_, other.digits_);
        normalise();
    } else {
        DigitVec d = other.digits_;
        subtractDigitsInPlace(d, digits_);
        setMagnitude(std::move(d), other.negative_);
    }
    return *this;
}

TBigint& TBigint::Subtract(const TBigint& other) {
    // x - x becomes zero at once.
    if (this == &other) {
        *this = TBigint();
        return *this;
    }
    TBigint negated = other;
    // Negating zero keeps it non-negative.
    negated.negative_ = !other.negative_ && !other.IsZero();
    return Add(negated);
}

TBigint& TBigint::AddDigit(uint16_t d) {
    if (negative_) {
        // -|x| + d
        if (digits_.size() == 1 && digits_[0] <= d) {
            digits_[0] = static_cast<uint16_t>(d - digits_[0]);
            negative_ = false;
        } else {
            subtractDigitsInPlace(digits_, DigitVec{d});
        }
        normalise();
        return *this;
    }
    uint32_t carry = d;
    // The carry ripples only while it is set. For example, 0xFFFF + 1 leaves {0} and pushes a new
    // digit, giving {0, 1}.
    for (size_t i = 0; carry && i < digits_.size(); ++i) {
        const uint32_t s = digits_[i] + carry;
        digits_[i] = static_cast<uint16_t>(s);
        carry = s >> 16;
    }
    if (carry) digits_.push_back(static_cast<uint16_t>(carry));
    return *this;
}

TBigint& TBigint::SubtractDigit(uint16_t d) {
    // For a negative or zero value the magnitude grows: -3 - 5 = -8 and 0 - 5 = -5. 0 - 0 stays
    // non-negative because the sign is set only for a nonzero result.
    if (negative_ || IsZero()) {
        // -(|x| + d)
        negative_ = false;
        AddDigit(d);
        negative_ = !IsZero();
        return *this;
    }
    // A positive single digit below d crosses zero: 3 - 5 = -2.
    if (digits_.size() == 1 && digits_[0] < d) {
        digits_[0] = static_cast<uint16_t>(d - digits_[0]);
        negative_ = true;
        return *this;
    }
    subtractDigitsInPlace(digits_, DigitVec{d});
    normalise();
    return *this;
}

// --- Multiplication and shifts ---

TBigint& TBigint::Multiply(const TBigint& other) {
    // A single-digit factor takes the faster path and keeps its sign.
    if (other.digits_.size() == 1) return MultiplyDigit(other.digits_[0], other.negative_);
    setMagnitude(multiplyDigits(digits_, other.digits_), negative_ != other.negative_);
    return *this;
}

TBigint& TBigint::MultiplyDigit(uint16_t d, bool negative) {
    uint32_t carry = 0;
    for (auto& digit : digits_) {
        const uint32_t t = uint32_t{digit} * d + carry;
        digit = static_cast<uint16_t>(t);
        carry = t >> 16;
    }
    if (carry) digits_.push_back(static_cast<uint16_t>(carry));
    // The sign flips only for a negative factor. normalise clears it when the product is zero.
    if (negative) negative_ = !negative_;
    normalise();
    return *this;
}

TBigint& TBigint::ShiftDigitsLeft(int32_t n) {
    if (n < 0) return ShiftDigitsRight(-n);
    if (n == 0 || IsZero()) return *this;
    // Inserting n low zero digits multiplies the magnitude by 65536^n. Zero stays {0}.
    digits_.insert(digits_.begin(), static_cast<size_t>(n), 0);
    return *this;
}

TBigint& TBigint::ShiftDigitsRight(int32_t n) {
    if (n < 0) return ShiftDigitsLeft(-n);
    if (n == 0) return *this;
    // Shifting out every digit gives zero and clears the sign.
    if (static_cast<size_t>(n) >= digits_.size()) {
        *this = TBigint();
        return *this;
    }
    digits_.erase(digits_.begin(), digits_.begin() + n);
    normalise();
    return *this;
}

TBigint& TBigint::ShiftBitsLeft(int32_t n) {
    if (n < 0) return ShiftBitsRight(-n);
    // Whole digits move first, then the remaining bits: n = 20 shifts by one digit and 4 bits. The
    // magnitude shifts while the sign stays, so -3 shifted by 1 gives -6.
    ShiftDigitsLeft(n / 16);
    const int bits = n % 16;
    if (bits == 0 || IsZero()) return *this;
    uint16_t carry = 0;
    for (auto& d : digits_) {
        const uint16_t next = static_cast<uint16_t>(d >> (16 - bits));
        d = static_cast<uint16_t>((d << bits) | carry);
        carry = next;
    }
    if (carry) digits_.push_back(carry);
    return *this;
}

TBigint& TBigint::ShiftBitsRight(int32_t n) {
    if (n < 0) return ShiftBitsLeft(-n);
    // The magnitude is shifted, so negative values truncate toward zero: -3 gives -1, and -1 gives
    // 0 once normalise clears the sign.
    ShiftDigitsRight(n / 16);
    const int bits = n % 16;
    if (bits == 0) return *this;
    for (size_t i = 0; i < digits_.size(); ++i) {
        const uint16_t high = i + 1 < digits_.size() ? digits_[i + 1] : 0;
        digits_[i] = static_cast<uint16_t>((digits_[i] >> bits) | (high << (16 - bits)));
    }
    normalise();
    return *this;
}

// --- Division ---

void TBigint::divModMagnitude(const TBigint& divisor, TBigint* quotient, TBigint* remainder) const {
    DigitVec q, r;
    // Signs are ignored here, and zero divisors are rejected by the caller. Long division is used
    // only when the divisor has two or more digits and does not exceed the dividend.
    if (divisor.digits_.size() == 1) {
        q = digits_;
        r.assign(1, divideByDigitInPlace(q, divisor.digits_[0]));
    } else if (compareMagnitude(divisor) < 0) {
        q.assign(1, 0);
        r = digits_;
    } else {
        longDivide(digits_, divisor.digits_, &q, &r);
    }
    if (quotient) quotient->setMagnitude(std::move(q), false);
    if (remainder) remainder->setMagnitude(std::move(r), false);
}

// The remainder always lies in 0..|divisor|-1. For example, -7 by 3 first gives q = 2 and r = 1;
// the adjustment makes q = 3 and r = 3 - 1 = 2, and the sign makes q = -3, so -3 * 3 + 2 = -7.
void TBigint::euclideanDivMod(const TBigint& divisor, TBigint* quotient, TBigint* remainder) const {
    if (divisor.IsZero()) raiseDivByZero();
    TBigint q, r;
    // The remainder is always computed, because the adjustment for a negative dividend needs it.
    // The quotient is computed only when the caller wants it.
    divModMagnitude(divisor, quotient ? &q : nullptr, &r);
    if (negative_ && !r.IsZero()) {
        // Keep the remainder non-negative: one more step away from zero.
        if (quotient) q.AddDigit(1);
        DigitVec d = divisor.digits_;
        subtractDigitsInPlace(d, r.digits_);
        r.setMagnitude(std::move(d), false);
    }
    if (quotient) {
        // With 7 divided by -3, no adjustment happens: q = 2 becomes -2 and r = 1, so -2 * -3 + 1
        // = 7.
        q.negative_ = (negative_ != divisor.negative_) && !q.IsZero();
        *quotient = std::move(q);
    }
    if (remainder) *remainder = std::move(r);
}

std::pair<TBigint, TBigint> TBigint::DivMod(const TBigint& divisor) const {
    std::pair<TBigint, TBigint> result;
    euclideanDivMod(divisor, &result.first, &result.second);
    return result;
}

std::pair<TBigint, TBigint> TBigint::DivModDigit(uint16_t d, bool negative) const {
    // The digit becomes a full divisor, so the result follows the same Euclidean rules as DivMod.
    TBigint divisor = CreateFromInt64(negative ? -int64_t{d} : int64_t{d});
    return DivMod(divisor);
}

uint16_t TBigint::magnitudeModDigit(uint16_t d) const {
    uint32_t rem = 0;
    // Horner's rule modulo d: rem stays below d, which is at most 0xFFFF, so rem << 16 fits in 32
    // bits.
    for (size_t i = digits_.size(); i-- > 0;) rem = ((rem << 16) | digits_[i]) % d;
    return static_cast<uint16_t>(rem);
}

TBigint& TBigint::Modulo(const TBigint& m) {
    TBigint r;
    euclideanDivMod(m, nullptr, &r);
    *this = std::move(r);
    return *this;
}

TBigint& TBigint::ModuloDigit(uint16_t d) {
    if (d == 0) raiseDivByZero();
    uint16_t r = magnitudeModDigit(d);
    // The result is non-negative: -7 mod 3 gives 7 % 3 = 1, then 3 - 1 = 2.
    if (negative_ && r != 0) r = static_cast<uint16_t>(d - r);
    *this = CreateFromInt64(r);
    return *this;
}

TBigint& TBigint::MulMod(const TBigint& factor, const TBigint& m) {
    // A zero modulus is rejected before the product is formed.
    if (m.IsZero()) raiseDivByZero();
    Multiply(factor);
    return Modulo(m);
}

// --- Gcd and inverse ---

TBigint TBigint::Gcd(const TBigint& other) const {
    if (negative_ || other.negative_) throw EBigint("Can't take gcd of negative number");
    // Both zero returns 1, and exactly one zero throws.
    const bool zeroA = IsZero(), zeroB = other.IsZero();
    if (zeroA && zeroB) return CreateFromInt64(1);
    if (zeroA || zeroB) throw EBigint("Can't compute gcd: X or Y is zero");

    TBigint a = compareMagnitude(other) >= 0 ? *this : other;
    TBigint b = compareMagnitude(other) >= 0 ? other : *this;
    // The common power of two 2^k is removed here and restored by the final left shift.
    const int32_t k = std::min(a.LowestSetBit(), b.LowestSetBit());
    a.ShiftBitsRight(k);
    b.ShiftBitsRight(k);
    // Each round makes both values odd, then replaces the larger one with their halved difference.
    // For gcd(12, 18): k = 1, giving 9 and 6; then 9 and 3 become a = 3; then 3 and 3 give a = 0;
    // b = 3 shifted left by 1 returns 6.
    while (!a.IsZero()) {
        a.ShiftBitsRight(a.LowestSetBit());
        b.ShiftBitsRight(b.LowestSetBit());
        TBigint t = a;
        t.Subtract(b).Abs().ShiftBitsRight(1);
        if (a.Compare(b) < 0)
            b = std::move(t);
        else
            a = std::move(t);
    }
    return b.ShiftBitsLeft(k);
}

TBigint TBigint::ModInverse(const TBigint& modulus) const {
    if (modulus.IsZero()) throw EBigintDivByZero("Zero modulus");
    TBigint u = *this;
    // Reducing first puts u in 0..|modulus|-1. A zero result has no inverse, and 1 is its own
    // inverse.
    u.Modulo(modulus);
    if (u.IsZero())
        throw EBigint(ToDecimal() + " does not have a multiplicative inverse modulo " +
                      modulus.ToDecimal());
    if (u.IsOne()) return u;

    TBigint v = modulus;
    v.Abs();
    const int32_t k = std::min(u.LowestSetBit(), v.LowestSetBit());
    u.ShiftBitsRight(k);
    v.ShiftBitsRight(k);

    // Binary extended Euclid, keeping c = e u + f v and d = g u + h v.
    TBigint c = u, d = v;
    TBigint e = CreateFromInt64(1), f, g, h = CreateFromInt64(1);
    while (!c.IsZero()) {
        while (c.IsEven()) {
            c.ShiftBitsRight(1);
            // Adding v to e and subtracting u from f changes e u + f v by v u - u v = 0, so the
            // invariant holds across the halving.
            if (e.IsOdd() || f.IsOdd()) {
                e.Add(v);
                f.Subtract(u);
            }
            e.ShiftBitsRight(1);
            f.ShiftBitsRight(1);
        }
        while (d.IsEven()) {
            d.ShiftBitsRight(1);
            if (g.IsOdd() || h.IsOdd()) {
                g.Add(v);
                h.Subtract(u);
            }
            g.ShiftBitsRight(1);
            h.ShiftBitsRight(1);
        }
        // Subtracting the smaller of c and d from the larger, together with its coefficients,
        // keeps both invariants. The loop ends when c reaches zero.
        if (c.Compare(d) < 0) {
            d.Subtract(c);
            g.Subtract(e);
            h.Subtract(f);
        } else {
            c.Subtract(d);
            e.Subtract(g);
            f.Subtract(h);
        }
    }
    // g is congruent to the inverse; bring it into 0..|modulus|-1 so callers get one fixed form.
    return g.Modulo(modulus);
}

// --- Unit tables ---

namespace {
// Built once, on first use, by the function-local static in tables(). chunkPower[base] is the
// factor by which CreateFromString scales per chunk, and entries 0 and 1 stay zero.
struct UnitTables {
    std::array<TBigint, 37> chunkPower;
    TBigint zero, one, minusOne, two, three, four, eight;

    UnitTables()
        : one(TBigint::CreateFromInt64(1)),
          minusOne(TBigint::CreateFromInt64(-1)),
          two(TBigint::CreateFromInt64(2)),
          three(TBigint::CreateFromInt64(3)),
          four(TBigint::CreateFromInt64(4)),
          eight(TBigint::CreateFromInt64(8)) {
        for (int base = 2; base <= 36; ++base) {
            uint64_t p = 1;
            // The power is computed in uint64 before it becomes a TBigint.
            for (int i = 0; i < ChunkDigits[base]; ++i) p *= static_cast<uint64_t>(base);
            chunkPower[base] = fromUInt64(p);
        }
    }
};

const UnitTables& tables() {
    static const UnitTables t;
    return t;
}
}  // namespace

const TBigint& ChunkPower(int base) {
    // The range check throws before the array is indexed.
    if (base < 2 || base > 36) throw EBigint("Invalid Base: " + std::to_string(base));
    return tables().chunkPower[static_cast<size_t>(base)];
}

// BigZero and the other constants return references into the one static table, valid for the whole
// run.
const TBigint& BigZero() {
    return tables().zero;
}
const TBigint& BigOne() {
    return tables().one;
}
const TBigint& BigMinusOne() {
    return tables().minusOne;
}
const TBigint& BigTwo() {
    return tables().two;
}
const TBigint& BigThree() {
    return tables().three;
}
const TBigint& BigFour() {
    return tables().four;
}
const TBigint& BigEight() {
    return tables().eight;
}

}  // namespace zerda
