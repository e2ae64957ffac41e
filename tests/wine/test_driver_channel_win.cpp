// The legacy driver channel on Windows (CreateFileW / DeviceIoControl) where no driver answers: the
// lock's device is absent under Wine, and a handle that is no driver refuses the control. (The
// legacy family's own tests run on this channel and on the virtual lock in test_legacy.)
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>

#include "platform/driver_channel.h"
#include "tests/support/TempDir.h"

namespace zerda {
namespace {

using platform::kLegacyControlCode;
using platform::kLegacyDeviceName;

constexpr std::array<uint8_t, platform::kLegacyRequestInput> kRequest{1, 2, 3, 4, 5};

TEST(WinDriverChannel, AbsentDeviceDoesNotOpenAndRefusesControls) {
    auto channel = platform::createDriverChannel();
    EXPECT_FALSE(channel->open(kLegacyDeviceName));
    EXPECT_FALSE(channel->isOpen());
    platform::LegacyReplyArea reply;
    reply.fill(0xAA);
    const auto r = channel->control(kLegacyControlCode, kRequest, reply, 3 * 256 + 7);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.bytesReturned, 0u);
    EXPECT_TRUE(std::all_of(reply.begin(), reply.end(), [](uint8_t b) { return b == 0xAA; }));
    channel->close();  // closing a closed channel is harmless
    EXPECT_FALSE(channel->isOpen());
}

TEST(WinDriverChannel, HandleThatIsNoDriverFailsTheControlWithinTheReplyArea) {
    testing::TempDir dir;
    const std::string file = dir.file("not-a-driver");
    auto channel = platform::createDriverChannel();
    ASSERT_TRUE(channel->open(std::u16string(file.begin(), file.end())));  // open-always creates it
    EXPECT_TRUE(channel->isOpen());
    platform::LegacyReplyArea reply{};
    // The output length carries kind and sixth byte, far beyond the 256-byte reply area.
    const auto r = channel->control(kLegacyControlCode, kRequest, reply, 0xFF * 256 + 0xFF);
    EXPECT_FALSE(r.ok);
    EXPECT_LE(r.bytesReturned, platform::kLegacyReplySize);
    channel->close();
    EXPECT_FALSE(channel->isOpen());
}

}  // namespace
}  // namespace zerda
