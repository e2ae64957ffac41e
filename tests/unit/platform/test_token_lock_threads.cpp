// The token lock between the threads of one process, on each system's lock.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/TokenFixture.h"

namespace zerda {
namespace {

using namespace std::chrono_literals;

class TokenLockThreads : public testing::TokenFixture {};

TEST_F(TokenLockThreads, ThreadsOfOneProcessExcludeEachOther) {
    ASSERT_TRUE(lock_->acquire(0ms));
    bool otherThreadGotIt = true;
    std::thread([&] { otherThreadGotIt = lock_->acquire(50ms); }).join();
    EXPECT_FALSE(otherThreadGotIt);
    lock_->release();
    std::thread([&] {
        otherThreadGotIt = lock_->acquire(50ms);
        if (otherThreadGotIt) lock_->release();
    }).join();
    EXPECT_TRUE(otherThreadGotIt);
}

}  // namespace
}  // namespace zerda
