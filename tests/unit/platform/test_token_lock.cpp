// The token lock across processes and threads, and the frame's behaviour when another process
// holds it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "core/devices/CommandFrame.h"
#include "tests/support/TempDir.h"
#include "tests/support/TokenFixture.h"

namespace zerda {
namespace {

using namespace std::chrono_literals;

class TokenLock : public testing::TokenFixture {
  protected:
    // The lock file of the lock with this name; empty when there is none.
    static std::string lockPath(const std::string& name) {
        for (const char* dir : {"/run/lock/", "/tmp/"}) {
            const std::string path = dir + name + ".lock";
            if (std::filesystem::exists(path)) return path;
        }
        return {};
    }

    // A child process that takes the flock on the lock file and keeps it until it is killed.
    pid_t spawnHolder() {
        const std::string path = lockPath(lockName_);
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

    runInfo();
    EXPECT_EQ(errNo(), err::Busy);
    EXPECT_EQ(token->requestCount(), 0u);
    EXPECT_FALSE(lockIsFree());  // the holder still has it

    kill(holder);
}

TEST_F(TokenLock, HolderKilledWithSigkillBlocksNobody) {
    auto token = selectToken("0A1B2C3D");
    token->queueStatus(0x80);
    kill(spawnHolder());

    useLockTimeout(2000ms);
    const auto start = std::chrono::steady_clock::now();
    runInfo();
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

TEST_F(TokenLock, LockFileIsUsableByEveryLocalUserWhateverTheUmask) {
    const std::string name = lockName_ + "-umask";
    const mode_t old = ::umask(077);
    auto lock = platform::openTokenLock(name);
    ::umask(old);
    const std::string path = lockPath(name);
    ASSERT_FALSE(path.empty());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    ::unlink(path.c_str());
}

// A link where the lock file belongs is neither followed nor gone around: no command runs.
TEST_F(TokenLock, SymbolicLinkInPlaceOfTheLockFileIsNotFollowed) {
    const std::string name = lockName_ + "-link";
    const std::string link = "/run/lock/" + name + ".lock";
    const std::string target = "/run/lock/" + name + ".target";
    if (::symlink(target.c_str(), link.c_str()) != 0) GTEST_SKIP() << "/run/lock is not writable";
    {
        auto lock = platform::openTokenLock(name);
        EXPECT_FALSE(lock->acquire(0ms));
    }
    EXPECT_FALSE(std::filesystem::exists(target));
    ::unlink(link.c_str());
    ::unlink(("/tmp/" + name + ".lock").c_str());
}

// The lock's name taken before this process could make its file: a directory stands where the
// file belongs in every place a lock file could be looked for.
class SquattedTokenLock : public testing::TokenFixture {
  protected:
    void SetUp() override {
        TokenFixture::SetUp();
        name_ = lockName_ + "-squatted";
        for (const char* dir : {"/run/lock/", "/tmp/"}) {
            const std::string path = dir + name_ + ".lock";
            if (::mkdir(path.c_str(), 0700) == 0) squats_.push_back(path);
        }
        ASSERT_FALSE(squats_.empty());
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime) savedRuntime_ = runtime;
        ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);  // mkdtemp: mode 0700
    }
    void TearDown() override {
        for (const auto& path : squats_) ::rmdir(path.c_str());
        if (savedRuntime_)
            ::setenv("XDG_RUNTIME_DIR", savedRuntime_->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        TokenFixture::TearDown();
    }

    // A command through the given lock: whether it ran.
    bool commandRuns(const std::shared_ptr<platform::TokenLock>& lock) {
        auto token = selectToken("0A1B2C3D");
        token->queueStatus(0x80);
        platform::Services record = testing::currentServices();
        record.tokenLock = lock;
        useServices(std::move(record));
        setErrNo(err::Ok);
        runInfo();
        const bool ran = token->requestCount() > 0;
        EXPECT_EQ(errNo(), ran ? err::Ok : err::Busy);
        return ran;
    }

    std::string name_;
    std::vector<std::string> squats_;
    testing::TempDir runtime_;
    std::optional<std::string> savedRuntime_;
};

TEST_F(SquattedTokenLock, NoCommandRunsWithoutTheLock) {
    auto lock = platform::openTokenLock(name_);
    EXPECT_FALSE(lock->acquire(0ms));
    EXPECT_FALSE(commandRuns(std::move(lock)));
}

// Where the tokens are reached by this user's processes alone, a per-user lock in the runtime
// directory excludes them all; separate handles stand for separate processes.
TEST_F(SquattedTokenLock, PerUserLockWhereOnlyThisUserReachesTheTokens) {
    testing::TempDir tokens;  // mode 0700
    std::shared_ptr<platform::TokenLock> first = platform::openTokenLock(name_, tokens.path());
    auto second = platform::openTokenLock(name_, tokens.path());
    ASSERT_TRUE(first->acquire(0ms));
    EXPECT_FALSE(second->acquire(50ms));
    first->release();
    EXPECT_TRUE(second->acquire(0ms));
    second->release();
    struct stat st {};
    ASSERT_EQ(::stat(runtime_.file(name_ + ".lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(commandRuns(first));

    // Once the system-wide file can be had again, a new handle takes it as well as the per-user
    // one, so it still waits for a handle that has only the per-user lock.
    ASSERT_TRUE(first->acquire(0ms));
    for (const auto& path : squats_) ::rmdir(path.c_str());
    auto third = platform::openTokenLock(name_, tokens.path());
    EXPECT_FALSE(third->acquire(50ms));
    first->release();
    EXPECT_TRUE(third->acquire(0ms));
    third->release();
    for (const auto& path : squats_) {
        ::unlink(path.c_str());
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    }

    // Tokens that other users can reach, or a runtime directory that is not private: no lock.
    ::chmod(tokens.path().c_str(), 0755);
    EXPECT_FALSE(platform::openTokenLock(name_, tokens.path())->acquire(0ms));
    ::chmod(tokens.path().c_str(), 0700);
    ::chmod(runtime_.path().c_str(), 0755);
    EXPECT_FALSE(platform::openTokenLock(name_, tokens.path())->acquire(0ms));
    ::chmod(runtime_.path().c_str(), 0700);
}

// Another local user made the lock file first with mode 0600: a process of a third user can
// neither open it nor go on without it (run as root only, to have two other users).
TEST_F(TokenLock, FileOfAnotherUserWithMode0600LocksNobodyOutSilently) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two other users";
    const std::string name = lockName_ + "-private";
    std::vector<std::string> paths;
    for (const char* dir : {"/run/lock/", "/tmp/"}) {
        const std::string path = dir + name + ".lock";
        const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
        if (fd < 0) continue;
        ASSERT_EQ(::fchown(fd, 65534, 65534), 0);
        ::close(fd);
        paths.push_back(path);
    }
    ASSERT_FALSE(paths.empty());
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(65533) != 0 || ::setuid(65533) != 0) ::_exit(2);
        ::_exit(platform::openTokenLock(name)->acquire(0ms) ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the lock was taken without its file";
    for (const auto& path : paths) ::unlink(path.c_str());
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
