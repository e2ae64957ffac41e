// The token lock across processes and threads, and the frame's behaviour when another process
// holds it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "core/devices/CommandFrame.h"
#include "tests/support/TokenFixture.h"

namespace zerda {
namespace {

using namespace std::chrono_literals;

class TokenLock : public testing::TokenFixture {
  protected:
    std::string lockPath() const {
        for (const char* dir : {"/run/lock/", "/tmp/"}) {
            const std::string path = dir + lockName_ + ".lock";
            if (std::filesystem::exists(path)) return path;
        }
        return {};
    }

    // A child process that takes the flock on the lock file and keeps it until it is killed.
    pid_t spawnHolder() {
        const std::string path = lockPath();
        EXPECT_FALSE(path.empty());
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
            const char one = 1;
            if (::write(ready[1], &one, 1) != 1) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char got = 0;
        EXPECT_EQ(::read(ready[0], &got, 1), 1);
        ::close(ready[0]);
        return pid;
    }

    static void kill(pid_t pid) {
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
};

TEST_F(TokenLock, HeldByAnotherProcessPastTheTimeOutGivesBusyAndIsNotReleasedByTheLoser) {
    auto token = selectToken("0A1B2C3D");
    const pid_t holder = spawnHolder();

    devices::runTokenCommand({}, [](devices::TokenChannel& channel) {
        auto p = devices::TokenChannel::request(1, wire::cmd::GetDeviceInfo);
        channel.transact(p, 2);
    });
    EXPECT_EQ(errNo(), err::Busy);
    EXPECT_EQ(token->requestCount(), 0u);
    EXPECT_FALSE(lockIsFree());  // the holder still has it

    kill(holder);
}

TEST_F(TokenLock, HolderKilledWithSigkillBlocksNobody) {
    auto token = selectToken("0A1B2C3D");
    token->queueStatus(0x80);
    kill(spawnHolder());

    platform::Services record = testing::currentServices();
    record.tokenLockTimeout = 2000ms;
    useServices(std::move(record));
    const auto start = std::chrono::steady_clock::now();
    devices::runTokenCommand({}, [](devices::TokenChannel& channel) {
        auto p = devices::TokenChannel::request(1, wire::cmd::GetDeviceInfo);
        channel.transact(p, 2);
    });
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
}

TEST_F(TokenLock, WaiterGetsTheLockWhenTheHolderGivesItBack) {
    auto other = platform::openTokenLock(lockName_);
    ASSERT_TRUE(other->acquire(0ms));
    std::thread releaser([&] {
        std::this_thread::sleep_for(30ms);
        other->release();
    });
    EXPECT_TRUE(lock_->acquire(2000ms));
    lock_->release();
    releaser.join();
}

TEST_F(TokenLock, ThreadsOfOneProcessExcludeEachOther) {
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

TEST_F(TokenLock, LockFileIsUsableByEveryLocalUserWhateverTheUmask) {
    const std::string name = lockName_ + "-umask";
    const mode_t old = ::umask(077);
    auto lock = platform::openTokenLock(name);
    ::umask(old);
    std::string path;
    for (const char* dir : {"/run/lock/", "/tmp/"}) {
        if (std::filesystem::exists(dir + name + ".lock")) path = dir + name + ".lock";
    }
    ASSERT_FALSE(path.empty());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    ::unlink(path.c_str());
}

TEST_F(TokenLock, SymbolicLinkInPlaceOfTheLockFileIsNotFollowed) {
    const std::string name = lockName_ + "-link";
    const std::string link = "/run/lock/" + name + ".lock";
    const std::string target = "/run/lock/" + name + ".target";
    if (::symlink(target.c_str(), link.c_str()) != 0) GTEST_SKIP() << "/run/lock is not writable";
    {
        auto lock = platform::openTokenLock(name);
        EXPECT_TRUE(lock->acquire(0ms));
        lock->release();
    }
    EXPECT_FALSE(std::filesystem::exists(target));
    ::unlink(link.c_str());
    ::unlink(("/tmp/" + name + ".lock").c_str());
}

TEST(TokenLockSeams, TimeOutDefaultsToTwentySecondsAndCanBeShortenedForAScope) {
    EXPECT_EQ(platform::services()->tokenLockTimeout, 20000ms);
    {
        testing::ScopedServices scope({.tokenLockTimeout = 100ms});
        EXPECT_EQ(platform::services()->tokenLockTimeout, 100ms);
    }
    EXPECT_EQ(platform::services()->tokenLockTimeout, 20000ms);
    {
        testing::ScopedServices scope({.tokenLockTimeout = 0ms});  // no wait time: the default
        EXPECT_EQ(platform::services()->tokenLockTimeout, 20000ms);
    }
}

}  // namespace
}  // namespace zerda
