// TBigint random draws: bounds, the scaled digit procedure, primes, and repeatability under a seed.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/crypto/BigMath.h"
#include "tests/support/ScopedServices.h"
#include "tests/support/SeededRandom.h"

using namespace zerda;

namespace {

// Routes the random source to a seeded generator for the lifetime of a test.
class SeededRandom : public ::testing::Test {
  protected:
    // Declared before services_, so the source is built first and destroyed after the scope that
    // borrows it.
    zerda::testing::SeededRandomSource source_{20240601};
    zerda::testing::ScopedServices services_{{.random = zerda::testing::borrow(source_)}};
};

TBigint dec(const std::string& text) {
    return TBigint::CreateFromString(text, 10);
}

}  // namespace

TEST_F(SeededRandom, CreateRandomStaysWithinZeroAndMax) {
    // The maxima sit on digit boundaries: 1, 2, 2^16 - 1, 2^16, 2^32, 2^128 - 1 and 2^128.
    const char* maxima[] = {"1",
                            "2",
                            "65535",
                            "65536",
                            "4294967296",
                            "340282366920938463463374607431768211455",
                            "340282366920938463463374607431768211456"};
    for (const char* m : maxima) {
        SCOPED_TRACE(m);
        const TBigint max = dec(m);
        for (int i = 0; i < 300; ++i) {
            const TBigint r = TBigint::CreateRandom(max);
            EXPECT_FALSE(r.IsNegative());
            EXPECT_LE(r.Compare(max), 0);
            // A draw may never carry a leading digit beyond the ones max has.
            EXPECT_LE(r.DigitCount(), max.DigitCount());
        }
    }
}

TEST_F(SeededRandom, CreateRandomWithMaxOneGivesBothValues) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) seen.insert(TBigint::CreateRandom(BigOne()).ToDecimal());
    // Both 0 and 1 appearing shows the bound is inclusive.
    EXPECT_EQ(seen, (std::set<std::string>{"0", "1"}));
}

TEST_F(SeededRandom, CreateRandomCanReachMax) {
    // With max = 2^16 the top digit is round(r * 1), so max itself comes out about half the time.
    const TBigint max = dec("65536");
    int atMax = 0;
    for (int i = 0; i < 400; ++i) atMax += TBigint::CreateRandom(max).Equals(max) ? 1 : 0;
    // Expected count is about 200 of 400; the window 100..300 allows wide variation.
    EXPECT_GT(atMax, 100);
    EXPECT_LT(atMax, 300);
}

TEST(BigintRandom, InvalidMax) {
    for (const char* m : {"0", "-5"}) {
        SCOPED_TRACE(m);
        try {
            TBigint::CreateRandom(dec(m));
            FAIL() << "no exception";
        } catch (const EBigint& e) {
            // The message carries the decimal text as given, e.g. "Invalid Max: -5".
            EXPECT_EQ(std::string(e.what()), std::string("Invalid Max: ") + m);
        }
    }
}

TEST_F(SeededRandom, RandomPrimesHaveFullLengthAndAreOdd) {
    for (int bits : {64, 128, 256, 512}) {
        SCOPED_TRACE(bits);
        const TBigint p = TBigint::CreateRandomPrime(bits);
        EXPECT_EQ(p.BitLength(), bits);
        // A top digit of at least 0xC000 means the two highest bits are set, e.g. Digit(3) for 64
        // bits.
        EXPECT_GE(p.Digit(bits / 16 - 1), 0xC000);
        EXPECT_TRUE(p.IsOdd());
        EXPECT_TRUE(p.IsProbablePrime(10));
    }
}

TEST(BigintRandom, SeededDrawsRepeatAndUnseededDrawsDiffer) {
    auto draw = [](uint64_t seed) {
        zerda::testing::SeededRandomSource s(seed);
        zerda::testing::ScopedServices scope({.random = zerda::testing::borrow(s)});
        return TBigint::CreateRandomPrime(128).ToBase(16);
    };
    EXPECT_EQ(draw(7), draw(7));
    // Different seeds must give different primes, and an equal seed must give the same one.
    EXPECT_NE(draw(7), draw(8));
    const TBigint max = dec("340282366920938463463374607431768211455");
    // Outside the lambda no seeded source is in scope; two equal 128-bit draws would be
    // vanishingly rare.
    EXPECT_FALSE(TBigint::CreateRandom(max).Equals(TBigint::CreateRandom(max)));
}
