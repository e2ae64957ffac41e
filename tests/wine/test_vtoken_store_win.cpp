// State files on Windows: LockFileEx keeps exchanges through separate handles atomic, a token file
// in use can be unplugged (renamed) and plugged in again, creation never replaces, and the
// directory watch reports arrival and removal.
#include <gmock/gmock.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "../integration/vtoken/VtokenHarness.h"

namespace vt_test {
namespace {

using namespace std::chrono_literals;
constexpr int kOk = 0x80;

// Two hosts, each with its own file handle, write their own halves of the memory over and over,
// reading back first what they wrote last: an exchange on a stale state would bring back an older
// value.
TEST(VtokenStoreWin, ExchangesThroughSeparateHandlesLoseNoUpdates) {
    TempDir dir;
    ASSERT_TRUE(zerda::vtoken::createTokenFile(dir.file("t.token"), provisionedState(64)));
    constexpr int kRounds = 300;
    auto worker = [&](uint16_t base, int& result) {
        Host host(dir.path());
        result = host.opened() ? 0 : 10;
        std::vector<uint8_t> last(10, zerda::vtoken::kFreshMemoryByte);
        for (int i = 1; i <= kRounds && result == 0; ++i) {
            const auto [status, got] = host.read(kAdmin, base, 10);
            if (status != kOk || got != last) result = 12;
            last.assign(10, static_cast<uint8_t>(i));
            if (host.write(kAdmin, base, last) != kOk) result = 11;
        }
    };
    int a = -1, b = -1;
    std::thread first(worker, 0, std::ref(a)), second(worker, 32, std::ref(b));
    first.join();
    second.join();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    Host host(dir.path());
    EXPECT_EQ(host.read(kAdmin, 0, 10).second, std::vector<uint8_t>(10, kRounds % 256));
    EXPECT_EQ(host.read(kAdmin, 32, 10).second, std::vector<uint8_t>(10, kRounds % 256));
}

TEST(VtokenStoreWin, TokenInUseCanBeUnpluggedAndPluggedInAgain) {
    TempDir dir;
    const std::string plugged = dir.file("t.token"), unplugged = dir.file("t.unplugged");
    ASSERT_TRUE(zerda::vtoken::createTokenFile(plugged, provisionedState()));
    Host host(dir.path());
    ASSERT_EQ(host.write(kAdmin, 0, std::vector<uint8_t>{5}), kOk);
    ASSERT_EQ(std::rename(plugged.c_str(), unplugged.c_str()), 0);  // the handle stays open
    EXPECT_EQ(host.write(kAdmin, 0, std::vector<uint8_t>{6}), 0);   // no reply: unplugged
    ASSERT_EQ(std::rename(unplugged.c_str(), plugged.c_str()), 0);
    EXPECT_EQ(host.read(kAdmin, 0, 1).second, std::vector<uint8_t>{5});
}

TEST(VtokenStoreWin, CreationNeverReplacesAndLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string path = dir.file("t.token");
    ASSERT_TRUE(zerda::vtoken::createTokenFile(path, provisionedState()));
    errno = 0;
    EXPECT_FALSE(zerda::vtoken::createTokenFile(path, provisionedState(64)));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(zerda::vtoken::TokenFile(path).read()->memory.size(), 32u);
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST(VtokenStoreWin, WatchReportsArrivalAndRemoval) {
    TempDir dir;
    std::atomic<int> changes{0};
    auto waitPast = [&](int seen) {
        for (int i = 0; i < 500 && changes <= seen; ++i) std::this_thread::sleep_for(10ms);
        return changes.load();
    };
    auto backend = zerda::vtoken::createVirtualHidBackend(dir.path());
    backend->watch([&] { ++changes; });
    const std::string plugged = dir.file("t.token"), unplugged = dir.file("t.unplugged");
    std::this_thread::sleep_for(100ms);  // the monitor thread starts following the directory

    ASSERT_TRUE(zerda::vtoken::createTokenFile(plugged, provisionedState()));
    int seen = waitPast(0);
    ASSERT_GT(seen, 0) << "arrival";
    EXPECT_EQ(backend->enumerate().size(), 1u);
    ASSERT_EQ(std::rename(plugged.c_str(), unplugged.c_str()), 0);
    const int afterUnplug = waitPast(seen);
    ASSERT_GT(afterUnplug, seen) << "removal";
    EXPECT_TRUE(backend->enumerate().empty());
    ASSERT_EQ(std::rename(unplugged.c_str(), plugged.c_str()), 0);
    EXPECT_GT(waitPast(afterUnplug), afterUnplug) << "arrival again";
    backend.reset();  // stops the monitor thread
}

}  // namespace
}  // namespace vt_test
