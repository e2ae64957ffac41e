/*
 * Exercises the random helpers two ways: the system source must give varying bytes and in-range
 * values, and two seeded sources with the same seed, each borrowed into its own ScopedServices
 * scope, must give identical bytes.
 */
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "platform/random.h"
#include "tests/support/ScopedServices.h"
#include "tests/support/SeededRandom.h"

using namespace zerda::platform;
using zerda::testing::borrow;
using zerda::testing::ScopedServices;
using zerda::testing::SeededRandomSource;

TEST(Random, SystemSourceVariesAndHelpersStayInRange) {
    std::array<uint8_t, 32> a{}, b{};
    randomBytes(a);
    randomBytes(b);
    // Two matching 32-byte draws are vanishingly unlikely, so equality means the source is not
    // varying.
    EXPECT_NE(a, b);
    for (int i = 0; i < 2000; ++i) {
        const double r = randomReal();
        EXPECT_GE(r, 0.0);
        EXPECT_LT(r, 1.0);
        EXPECT_LT(randomBelow(65536), 65536u);
        EXPECT_LT(randomBelow(3), 3u);
    }
    // A bound of zero has no value below it, and the helper must answer 0 rather than fail.
    EXPECT_EQ(randomBelow(0), 0u);
}

TEST(Random, SeededSourceRepeats) {
    SeededRandomSource s1(42), s2(42);
    std::array<uint8_t, 13> a{}, b{};
    {
        ScopedServices scope({.random = borrow(s1)});
        randomBytes(a);
    }
    {
        ScopedServices scope({.random = borrow(s2)});
        randomBytes(b);
    }
    EXPECT_EQ(a, b);
}
