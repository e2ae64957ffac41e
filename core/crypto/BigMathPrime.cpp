// TBigint: random values, random primes and the probabilistic primality test.
#include <cmath>
#include <numeric>

#include "core/crypto/BigMath.h"
#include "platform/random.h"

namespace zerda {

namespace {

// count uniform digits 0..65535 from the cryptographic source.
void fillUniformDigits(uint16_t* out, size_t count) {
    std::vector<uint8_t> bytes(2 * count);
    platform::randomBytes(bytes);
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
}

bool isPrimeBelow65536(uint32_t v) {
    if (v < 2) return false;
    if (v % 2 == 0) return v == 2;
    for (uint32_t p = 3; p * p <= v; p += 2) {
        if (v % p == 0) return false;
    }
    return true;
}

// The small primes gathered into groups whose product stays below 2^32. For every group the weights
// 2^(16 j) mod product let a residue be formed as one dot product with the digits and one division.
struct TrialGroups {
    static constexpr size_t MaxDigits = 64;
    struct Group {
        uint32_t product;
        size_t first, count;  // range in SmallPrimes
    };
    std::vector<Group> groups;
    std::vector<uint32_t> weights;  // groups.size() x MaxDigits

    TrialGroups() {
        for (size_t i = 0; i < SmallPrimes.size();) {
            Group g{1, i, 0};
            uint64_t product = 1;
            while (i < SmallPrimes.size() && product * SmallPrimes[i] < (uint64_t{1} << 32)) {
                product *= SmallPrimes[i];
                ++i;
                ++g.count;
            }
            g.product = static_cast<uint32_t>(product);
            groups.push_back(g);
        }
        weights.resize(groups.size() * MaxDigits);
        for (size_t gi = 0; gi < groups.size(); ++gi) {
            uint64_t w = 1;
            for (size_t j = 0; j < MaxDigits; ++j) {
                weights[gi * MaxDigits + j] = static_cast<uint32_t>(w);
                w = (w << 16) % groups[gi].product;
            }
        }
    }

    // Whether one of SmallPrimes divides the magnitude given by its digits.
    bool divides(std::span<const uint16_t> digits) const {
        for (size_t gi = 0; gi < groups.size(); ++gi) {
            const Group& g = groups[gi];
            uint64_t r = 0;
            if (digits.size() <= MaxDigits) {
                const uint32_t* w = &weights[gi * MaxDigits];
                // Each term is below 2^48, so 64 of them fit in 64 bits.
                for (size_t j = 0; j < digits.size(); ++j) r += uint64_t{digits[j]} * w[j];
                r %= g.product;
            } else {
                for (size_t j = digits.size(); j-- > 0;) r = ((r << 16) | digits[j]) % g.product;
            }
            for (size_t p = g.first; p < g.first + g.count; ++p) {
                if (r % SmallPrimes[p] == 0) return true;
            }
        }
        return false;
    }
};

const TrialGroups& trialGroups() {
    static const TrialGroups t;
    return t;
}

}  // namespace

TBigint TBigint::CreateRandom(const TBigint& max) {
    if (max.IsZero() || max.IsNegative()) throw EBigint("Invalid Max: " + max.ToDecimal());
    const size_t n = max.digits_.size();
    TDynamicDigitArray d(n, 0);
    // While the digits drawn so far equal max's, the next one is scaled to max's digit; after the
    // first smaller digit any value is below max, so the rest are uniform.
    size_t i = n;
    while (i-- > 0) {
        const uint16_t limit = max.digits_[i];
        d[i] = static_cast<uint16_t>(std::nearbyint(platform::randomReal() * limit));
        if (d[i] != limit) break;
    }
    if (i != static_cast<size_t>(-1) && i > 0) fillUniformDigits(d.data(), i);
    TBigint r;
    r.setMagnitude(std::move(d), false);
    return r;
}

TBigint TBigint::CreateRandomPrime(int bits) {
    const size_t count = static_cast<size_t>(std::max(bits / 16, 1));
    TBigint candidate;
    for (;;) {
        TDynamicDigitArray d(count);
        fillUniformDigits(d.data(), count);
        d[0] |= 1;
        d[count - 1] |= 0xC000;  // full length, and p q keeps the full length of the key
        candidate.setMagnitude(std::move(d), false);
        if (candidate.IsProbablePrime(40)) return candidate;
    }
}

bool TBigint::IsProbablePrime(int rounds) const {
    if (IsZero() || IsOne()) return false;
    if (!negative_ && digits_.size() == 1) return isPrimeBelow65536(digits_[0]);
    if (!negative_ && IsEven()) return false;

    // 65536 = 1 mod 3, so the digit sum has the value's remainder modulo 3.
    const uint64_t digitSum = std::accumulate(digits_.begin(), digits_.end(), uint64_t{0});
    if (digitSum % 3 == 0) return false;
    if (magnitudeModDigit(5) == 0 || magnitudeModDigit(11) == 0 || magnitudeModDigit(7) == 0)
        return false;
    if (trialGroups().divides(digits_)) return false;
    if (rounds <= 0) return true;

    for (int round = 0; round < rounds; ++round) {
        // CreateRandom can return n itself, a witness every prime fails; draw again like 0 and 1.
        TBigint witness;
        do {
            witness = CreateRandom(*this);
        } while (witness.IsZero() || witness.IsOne() || witness.Equals(*this));
        if (!WitnessTest(witness)) return false;
    }
    return true;
}

bool TBigint::WitnessTest(const TBigint& witness) const {
    TBigint nMinusOne = *this;
    nMinusOne.SubtractDigit(1);
    const int32_t s = nMinusOne.LowestSetBit();
    TBigint d = nMinusOne;
    d.ShiftBitsRight(s);

    TBigint x = witness;
    x.PowMod(d, *this);
    if (x.IsOne() || x.Equals(nMinusOne)) return true;
    for (int32_t i = 1; i < s; ++i) {
        x.MulMod(x, *this);
        if (x.Equals(nMinusOne)) return true;
    }
    return false;
}

}  // namespace zerda
