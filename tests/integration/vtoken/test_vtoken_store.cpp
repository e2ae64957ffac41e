// State files: enumeration, persistence, atomic exchanges across processes, arrival and removal.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

#include "VtokenHarness.h"

namespace vt_test {
namespace {

constexpr int kOk = 0x80;

// The serial is stored big-endian, so 0xCAFE0002 becomes CA FE 00 02 and is listed as "CAFE0002".
TokenState tokenWithSerial(uint32_t serial) {
    TokenState s = provisionedState();
    for (int i = 0; i < 4; ++i) s.serial[i] = static_cast<uint8_t>(serial >> (24 - 8 * i));
    return s;
}

TEST(VtokenStore, EnumerationListsPluggedInTokenFilesOnly) {
    TempDir dir;
    TokenState a = tokenWithSerial(0x00000001);
    a.versionMajor = 10;
    a.versionMinor = 5;
    a.product = "Zerda \xD8\xB4";  // a non-ASCII product string
    // b.token is created first, yet a.token is listed first below.
    ASSERT_TRUE(zerda::vtoken::createTokenFile(dir.file("b.token"), a));
    ASSERT_TRUE(zerda::vtoken::createTokenFile(dir.file("a.token"), tokenWithSerial(0xCAFE0002)));
    // Files ending .unplugged, unparsable .token files and unrelated files are not listed.
    ASSERT_TRUE(zerda::vtoken::createTokenFile(dir.file("c.unplugged"), tokenWithSerial(3)));
    std::ofstream(dir.file("junk.token")) << "not a token";
    std::ofstream(dir.file("notes.txt")) << "hello";

    auto backend = zerda::vtoken::createVirtualHidBackend(dir.path());
    const auto devices = backend->enumerate();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].serial, "CAFE0002");
    EXPECT_EQ(devices[0].path, dir.file("a.token"));
    EXPECT_EQ(devices[1].serial, "00000001");
    for (const auto& d : devices) {
        EXPECT_EQ(d.vendorId, 0x03EB);
        EXPECT_EQ(d.productId, 0x8AC7);
    }
    // The version is major in the high byte and minor in the low byte: 10 and 5 give 0x0A05.
    // 0x0802 comes from provisionedState.
    EXPECT_EQ(devices[0].version, 0x0802);
    EXPECT_EQ(devices[1].version, 0x0A05);
    EXPECT_EQ(devices[0].product, u"Zerda Token");
    // The UTF-8 product bytes are reported converted to UTF-16.
    EXPECT_EQ(devices[1].product, u"Zerda \u0634");

    // A missing directory yields an empty list rather than an error.
    EXPECT_TRUE(zerda::vtoken::createVirtualHidBackend(dir.file("missing"))->enumerate().empty());
}

TEST(VtokenStore, FilesArePrivateAndCreationNeverReplaces) {
    TempDir dir;
    const std::string path = dir.file("t.token");
    ASSERT_TRUE(zerda::vtoken::createTokenFile(path, provisionedState()));
    struct stat sb {};
    ASSERT_EQ(stat(path.c_str(), &sb), 0);
    // The file is readable and writable only by its owner.
    EXPECT_EQ(sb.st_mode & 0777, 0600);
    // Creation refuses an existing path with EEXIST and does not overwrite it.
    EXPECT_FALSE(zerda::vtoken::createTokenFile(path, provisionedState()));
    EXPECT_EQ(errno, EEXIST);
}

TEST(VtokenStore, StateImageRoundTripsAndDamageIsRefused) {
    TokenState s = provisionedState(300);
    s.memory[299] = 7;
    s.permissions = {0x43, 0xE4, 5, 0, 0};
    s.rsa[2].length = 64;
    s.rsa[2].bytes[63] = 1;
    s.fault = zerda::vtoken::Fault::Delay;
    s.delayMs = 25;
    // The number passed to serializeState is the one parseHeader returns.
    const auto image = zerda::vtoken::serializeState(s, 42);
    EXPECT_EQ(zerda::vtoken::parseHeader(image), 42u);
    ASSERT_EQ(zerda::vtoken::parseState(image), s);

    auto truncated = image;
    // Dropping a single trailing byte is enough for parseState to refuse the image.
    truncated.pop_back();
    EXPECT_FALSE(zerda::vtoken::parseState(truncated));
    auto badMagic = image;
    badMagic[0] = 'X';
    EXPECT_FALSE(zerda::vtoken::parseState(badMagic));
    auto badFault = image;
    // The fault byte sits 15 bytes after the header, and 9 is refused there.
    badFault[zerda::vtoken::kHeaderSize + 15] = 9;  // the fault byte
    EXPECT_FALSE(zerda::vtoken::parseState(badFault));
}

// A state file kept from an earlier build: the format stays readable, field by field.
TEST(VtokenStore, StateFilesOfEarlierBuildsStillLoad) {
    // ZERDA_TEST_DATA must name the test data directory holding vtoken/format1.token.
    const char* data = std::getenv("ZERDA_TEST_DATA");
    ASSERT_NE(data, nullptr);
    TempDir dir;
    std::filesystem::copy_file(std::string(data) + "/vtoken/format1.token", dir.file("old.token"));
    const auto s = zerda::vtoken::TokenFile(dir.file("old.token")).read();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->serialText(), "0A1B2C3D");
    EXPECT_EQ(s->hidVersion(), 0x0801);
    EXPECT_EQ(s->product, "Zerda Token \u06F1");
    EXPECT_EQ(s->vid, kVid);
    EXPECT_EQ(s->memory.size(), 48u);
    EXPECT_EQ(s->adminPwd, kAdminPwd);
    EXPECT_EQ(s->pin, kPin);
    EXPECT_EQ(s->flags, proto::status::AdminPwdSet | proto::status::PinSet);
    EXPECT_EQ(s->fault, zerda::vtoken::Fault::Delay);
    EXPECT_EQ(s->delayMs, 7u);
    const auto listed = zerda::vtoken::createVirtualHidBackend(dir.path())->enumerate();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].product, u"Zerda Token \u06F1");
}

// A state file is refused when a field holds what neither the tool nor the firmware writes; a reply
// delay of 2^32 - 1 ms would hold the system-wide token lock for weeks.
TEST(VtokenStore, FieldsOutsideTheirBoundsAreRefused) {
    using zerda::vtoken::Fault;
    const TokenState good = provisionedState(64);
    const struct {
        const char* name;
        std::function<void(TokenState&)> spoil;
    } cases[] = {
        {"delay of 2^32 - 1 ms",
         [](TokenState& s) {
             s.fault = Fault::Delay;
             s.delayMs = 4294967295u;
         }},
        {"delay past ten minutes",
         [](TokenState& s) {
             s.fault = Fault::Delay;
             s.delayMs = zerda::vtoken::kMaxDelayMs + 1;
         }},
        {"delay without the delay fault", [](TokenState& s) { s.delayMs = 5; }},
        {"empty product", [](TokenState& s) { s.product.clear(); }},
        {"product of 127 bytes", [](TokenState& s) { s.product.assign(127, 'x'); }},
        {"key presence stored as a flag",
         [](TokenState& s) { s.flags |= zerda::wire::status::Rsa1024; }},
        {"four wrong tries", [](TokenState& s) { s.wrongTries = 4; }},
        {"key part of 65 bytes", [](TokenState& s) { s.rsa[0].length = 65; }},
        {"key part of 144 bytes", [](TokenState& s) { s.rsa[2].length = 144; }},
    };
    // serializeState writes each spoiled value as given, so it is parseState that must refuse it.
    for (const auto& c : cases) {
        TokenState s = good;
        c.spoil(s);
        EXPECT_FALSE(zerda::vtoken::parseState(zerda::vtoken::serializeState(s, 1))) << c.name;
    }
    auto byAdmin = zerda::vtoken::serializeState(good, 1);
    byAdmin[zerda::vtoken::kHeaderSize + 25] = 2;  // the keys-by-administrator byte
    EXPECT_FALSE(zerda::vtoken::parseState(byAdmin));

    // Each limit is accepted exactly at its bound: kMaxDelayMs, 126 product bytes and 3 wrong
    // tries. One more is refused in the cases above.
    TokenState limits = good;
    limits.fault = Fault::Delay;
    limits.delayMs = zerda::vtoken::kMaxDelayMs;
    limits.product.assign(126, 'x');
    limits.wrongTries = 3;
    EXPECT_EQ(zerda::vtoken::parseState(zerda::vtoken::serializeState(limits, 1)), limits);
}

TEST(VtokenStore, StatePersistsAcrossBackendInstances) {
    TempDir dir;
    ASSERT_TRUE(zerda::vtoken::createTokenFile(dir.file("t.token"), provisionedState()));
    {
        // The first host is destroyed at the end of this block, so the second reads the written
        // bytes from the file alone.
        Host host(dir.path());
        ASSERT_EQ(host.write(kAdmin, 3, std::vector<uint8_t>{7, 8, 9}), kOk);
    }
    Host host(dir.path());
    EXPECT_THAT(host.read(kAdmin, 3, 3).second, ::testing::ElementsAre(7, 8, 9));
}

TEST(VtokenStore, ChangesThroughOneHandleAreSeenByAnother) {
    TempDir dir;
    ASSERT_TRUE(zerda::vtoken::createTokenFile(dir.file("t.token"), provisionedState()));
    Host first(dir.path()), second(dir.path());
    for (uint8_t v = 1; v <= 20; ++v) {
        ASSERT_EQ(first.write(kAdmin, 0, std::vector<uint8_t>{v}), kOk);
        // Every write is visible to the other handle on its very next read, so no handle caches
        // the state between exchanges.
        ASSERT_EQ(second.read(kAdmin, 0, 1).second, std::vector<uint8_t>{v});
    }
    // A token file replaced under the same name is a new token to the open handle.
    std::filesystem::remove(dir.file("t.token"));
    ASSERT_TRUE(zerda::vtoken::createTokenFile(dir.file("t.token"), provisionedState()));
    // The handle opened before the replacement reads the new file's fresh memory.
    EXPECT_EQ(first.read(kAdmin, 0, 1).second, std::vector<uint8_t>{0x20});
}

// Two processes write their own halves of the memory over and over. Before each write a process
// reads back what it wrote last: an exchange that worked on a stale state would have brought back
// an older value.
TEST(VtokenStore, ConcurrentProcessesLoseNoUpdates) {
    TempDir dir;
    ASSERT_TRUE(zerda::vtoken::createTokenFile(dir.file("t.token"), provisionedState(64)));
    constexpr int kRounds = 2000;
    auto worker = [&](uint16_t base) {
        Host host(dir.path());
        if (!host.opened()) return 10;
        // The first read must match the fresh memory, since provisionedState starts every byte at
        // kFreshMemoryByte.
        std::vector<uint8_t> last(10, zerda::vtoken::kFreshMemoryByte);
        for (int i = 1; i <= kRounds; ++i) {
            const auto [status, got] = host.read(kAdmin, base, 10);
            // The return codes 10, 12 and 11 become the child's exit status, telling which step
            // failed.
            if (status != kOk || got != last) return 12;
            last.assign(10, static_cast<uint8_t>(i));
            if (host.write(kAdmin, base, last) != kOk) return 11;
        }
        return 0;
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child opens its own Host after the fork. It leaves through _exit with the worker's
    // result, so it never returns into the rest of the test.
    if (child == 0) _exit(worker(32));
    const int mine = worker(0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(mine, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    Host host(dir.path());
    // Both halves hold the last round's value: 2000 % 256 = 208.
    EXPECT_EQ(host.read(kAdmin, 0, 10).second, std::vector<uint8_t>(10, kRounds % 256));
    EXPECT_EQ(host.read(kAdmin, 32, 10).second, std::vector<uint8_t>(10, kRounds % 256));
}

// Counts watch callbacks, which arrive on the backend's monitor thread, and lets the test thread
// wait for the next one.
class ChangeCounter {
  public:
    void bump() {
        std::lock_guard g(m_);
        ++count_;
        cv_.notify_all();
    }
    // Waits until the count passed `seen`; the new count, or `seen` on time-out.
    int waitPast(int seen) {
        std::unique_lock g(m_);
        // The predicate covers both bumps made before the wait starts and spurious wakeups.
        cv_.wait_for(g, std::chrono::seconds(5), [&] { return count_ > seen; });
        return count_;
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    int count_ = 0;
};

TEST(VtokenStore, WatchReportsArrivalAndRemoval) {
    TempDir dir;
    ChangeCounter changes;
    auto backend = zerda::vtoken::createVirtualHidBackend(dir.path());
    backend->watch([&] { changes.bump(); });
    const std::string plugged = dir.file("t.token"), unplugged = dir.file("t.unplugged");

    int seen = 0;
    ASSERT_TRUE(zerda::vtoken::createTokenFile(plugged, provisionedState()));
    // Each wait must see the count pass the previous value, so the arrival, removal and second
    // arrival each need their own callback.
    seen = changes.waitPast(seen);
    ASSERT_GT(seen, 0) << "arrival";
    EXPECT_EQ(backend->enumerate().size(), 1u);

    ASSERT_EQ(std::rename(plugged.c_str(), unplugged.c_str()), 0);
    const int afterUnplug = changes.waitPast(seen);
    ASSERT_GT(afterUnplug, seen) << "removal";
    EXPECT_TRUE(backend->enumerate().empty());

    ASSERT_EQ(std::rename(unplugged.c_str(), plugged.c_str()), 0);
    const int afterPlug = changes.waitPast(afterUnplug);
    ASSERT_GT(afterPlug, afterUnplug) << "arrival again";

    // Exchanges write the state in place: no arrival or removal.
    Host host(dir.path());
    ASSERT_EQ(host.write(kAdmin, 0, std::vector<uint8_t>{1}), kOk);
    // Deleting the file, not only renaming it to .unplugged, also reports a change.
    ASSERT_TRUE(std::filesystem::remove(plugged));
    EXPECT_GT(changes.waitPast(afterPlug), afterPlug) << "removal by deletion";
    backend.reset();  // stops the monitor thread
}

}  // namespace
}  // namespace vt_test
