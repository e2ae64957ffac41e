// Several processes, two threads each, write and read tagged blocks on one virtual token while a
// third process is killed in the middle of a block write (holding the token lock): no block is
// seen torn, no acknowledged write is lost, the others go on within a second of the kill, and what
// the killed process wrote before it died stays written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/commands/ZerdaTokenUnitData.h"
#include "platform/TextCodec.h"
#include "tests/support/VirtualTokenFixture.h"

namespace zerda {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC: one time line for every process
using testing::kAdminPwd;
using testing::kVid;

constexpr int kWorkers = 2;             // processes that live
constexpr int kThreads = 2;             // threads of each
constexpr uint16_t kSlot = 40;          // bytes of a worker thread's block: 4 write packets
constexpr uint16_t kVictimStart = 200;  // the killed process's block: 10 write packets
constexpr uint16_t kVictimLength = 100;
constexpr int kPacketsBeforeKill = 3;  // the victim dies after this many packets of a block

// A block of ten copies of the 4-byte tag (writer, seq), as hexadecimal.
std::u16string tagBlock(int writer, int seq, size_t bytes) {
    std::string hex;
    for (size_t i = 0; i < bytes; i += 4) {
        char tag[9];
        std::snprintf(tag, sizeof tag, "%02X%02X%04X", writer, 0xA5, seq & 0xFFFF);
        hex += tag;
    }
    return Widen(hex.substr(0, 2 * bytes));
}

// Hexadecimal text of `length` bytes of a token's memory from `start`.
std::u16string memoryHex(const vtoken::TokenState& s, size_t start, size_t length) {
    return text::hexText<std::u16string>(std::span(s.memory).subspan(start, length));
}

long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// The HID backend of a process whose device stops for good before the given set-feature of an
// armed block (the token lock held), after telling the parent on a pipe.
class StoppingBackend final : public platform::HidBackend {
  public:
    StoppingBackend(std::unique_ptr<platform::HidBackend> inner, std::atomic<int>& countdown,
                    int pipe)
        : inner_(std::move(inner)), countdown_(countdown), pipe_(pipe) {}
    std::vector<platform::HidDeviceInfo> enumerate() override { return inner_->enumerate(); }
    std::unique_ptr<platform::HidDevice> open(const platform::HidDeviceInfo& info) override {
        return std::make_unique<Device>(inner_->open(info), countdown_, pipe_);
    }
    void watch(std::function<void()>) override {}

  private:
    struct Device final : platform::HidDevice {
        Device(std::unique_ptr<platform::HidDevice> d, std::atomic<int>& c, int p)
            : inner(std::move(d)), countdown(c), pipe(p) {}
        bool setFeature(std::span<const uint8_t> report) override {
            if (countdown.load() > 0 && --countdown == 0) {
                const char k = 'k';
                if (::write(pipe, &k, 1) != 1) ::_exit(3);
                for (;;) ::pause();
            }
            return inner->setFeature(report);
        }
        bool getFeature(std::span<uint8_t> report) override { return inner->getFeature(report); }
        std::unique_ptr<platform::HidDevice> inner;
        std::atomic<int>& countdown;
        int pipe;
    };
    std::unique_ptr<platform::HidBackend> inner_;
    std::atomic<int>& countdown_;
    int pipe_;
};

class StressTest : public testing::VirtualTokenTest {
  protected:
    void SetUp() override {
        VirtualTokenTest::SetUp();
        ASSERT_TRUE(vtoken::createTokenFile(tokenPath(), testing::provisionedState(512)));
    }

    // This process's registry on the token directory, with the fixture's token lock (a file that
    // every forked process opens anew) and the given backend.
    void attach(std::unique_ptr<platform::HidBackend> backend) {
        platform::Services record = testing::currentServices();
        record.tokenLock = platform::openTokenLock(lockName_);
        record.tokenLockTimeout = 20000ms;
        useServices(std::move(record));
        devices::init(std::move(backend));
        devices::registry()->SelectDevice(u"0A1B2C3D");
    }

    // A worker process: each thread writes its own block with rising tags until the stop file
    // appears, and reads the other blocks, counting torn ones. Results: one line per thread,
    // "last-acknowledged-seq failures torn", then its completion times.
    [[noreturn]] void worker(int p) {
        attach(testing::unwatchedTokens(dir_.path()));
        std::vector<std::string> lines(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                const int writer = p * kThreads + t;
                int last = -1, failures = 0, torn = 0;
                std::string times;
                for (int seq = 0; !std::filesystem::exists(dir_.file("stop")); ++seq) {
                    tokenunit::SetDataHexBlock(kVid, kAdminPwd,
                                               static_cast<uint16_t>(writer * kSlot), kSlot,
                                               tagBlock(writer, seq, kSlot));
                    if (errNo() == err::Ok) {
                        last = seq;
                        times += " " + std::to_string(nowNs());
                    } else {
                        ++failures;
                    }
                    const int other = (writer + 1 + seq) % (kWorkers * kThreads);
                    const auto read = tokenunit::GetDataHexBlock(
                        kVid, kAdminPwd, static_cast<uint16_t>(other * kSlot), kSlot);
                    if (errNo() != err::Ok || !read) {
                        ++failures;
                    } else if (*read != tagBlockLike(*read)) {
                        ++torn;  // fresh memory (all blanks) and whole blocks repeat one tag
                    }
                    std::this_thread::sleep_for(2ms);  // leave the lock to the others now and then
                }
                lines[t] = std::to_string(last) + " " + std::to_string(failures) + " " +
                           std::to_string(torn) + times;
            });
        }
        for (auto& th : threads) th.join();
        std::ofstream out(dir_.file("result-" + std::to_string(p)));
        for (const auto& line : lines) out << line << "\n";
        out.close();
        ::_exit(0);
    }

    // The block as it reads if its first tag were repeated throughout.
    static std::u16string tagBlockLike(const std::u16string& block) {
        std::u16string whole;
        while (whole.size() < block.size()) whole += block.substr(0, 8);
        return whole.substr(0, block.size());
    }

    // The victim: writes its big block until the armed write stops after kPacketsBeforeKill
    // packets.
    [[noreturn]] void victim(int pipe) {
        std::atomic<int> countdown{0};
        attach(std::make_unique<StoppingBackend>(testing::unwatchedTokens(dir_.path()), countdown,
                                                 pipe));
        for (int seq = 0;; ++seq) {
            if (seq == 3) countdown = kPacketsBeforeKill + 1;
            tokenunit::SetDataHexBlock(kVid, kAdminPwd, kVictimStart, kVictimLength,
                                       tagBlock(0xEE, seq, kVictimLength));
        }
    }
};

TEST_F(StressTest, KilledWriterTearsNothingAndHoldsNobodyUp) {
    int stopped[2];
    ASSERT_EQ(::pipe(stopped), 0);
    std::vector<pid_t> workers;
    for (int p = 0; p < kWorkers; ++p) {
        const pid_t pid = ::fork();
        if (pid == 0) worker(p);
        workers.push_back(pid);
    }
    const pid_t victimPid = ::fork();
    if (victimPid == 0) victim(stopped[1]);
    ::close(stopped[1]);

    pollfd wait{stopped[0], POLLIN, 0};
    ASSERT_EQ(::poll(&wait, 1, 30000), 1) << "the victim never reached the middle of its block";
    const long long killedAt = nowNs();
    ::kill(victimPid, SIGKILL);
    ::waitpid(victimPid, nullptr, 0);
    std::this_thread::sleep_for(1500ms);
    std::ofstream(dir_.file("stop")).close();
    for (pid_t pid : workers) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    const vtoken::TokenState s = state();
    for (int p = 0; p < kWorkers; ++p) {
        std::ifstream in(dir_.file("result-" + std::to_string(p)));
        for (int t = 0; t < kThreads; ++t) {
            const int writer = p * kThreads + t;
            SCOPED_TRACE(writer);
            int last = -1, failures = -1, torn = -1;
            in >> last >> failures >> torn;
            std::string rest;
            std::getline(in, rest);
            std::istringstream times(rest);
            long long at = 0, firstAfterKill = 0;
            while (times >> at) {
                if (at > killedAt && firstAfterKill == 0) firstAfterKill = at;
            }
            EXPECT_EQ(failures, 0);
            EXPECT_EQ(torn, 0);
            ASSERT_GE(last, 0);
            // No acknowledged write lost: the block holds the last one.
            EXPECT_EQ(memoryHex(s, static_cast<size_t>(writer) * kSlot, kSlot),
                      tagBlock(writer, last, kSlot));
            ASSERT_GT(firstAfterKill, 0) << "no write after the kill";
            EXPECT_LT(firstAfterKill - killedAt, 1'000'000'000LL);
        }
    }
    // The victim's packets before its death stay written; the rest of its block is the last
    // complete write.
    const std::u16string expected =
        tagBlock(0xEE, 3, 10 * kPacketsBeforeKill) +
        tagBlock(0xEE, 2, kVictimLength).substr(20 * kPacketsBeforeKill);
    EXPECT_EQ(memoryHex(s, kVictimStart, kVictimLength), expected);
}

}  // namespace
}  // namespace zerda
