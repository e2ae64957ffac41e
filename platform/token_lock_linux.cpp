// The token lock on Linux: an flock on /run/lock/<name>.lock (or /tmp/<name>.lock), shared by every
// process of every local user. The kernel drops an flock when its holder dies, so a crashed command
// never locks the others out (a named event would stay taken until every process that opened it
// ended). flock belongs to the open file, which all threads of a process share, so a flag guarded
// by a mutex makes the threads of one process exclude each other as well.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/token_lock.h"

namespace zerda::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::microseconds kFirstPoll{50};
constexpr std::chrono::microseconds kMaxPoll{2000};

// Opens (creating it if needed) the lock file in dir; -1 when that fails.
int openLockFile(const std::string& dir, std::string_view name) {
    const std::string path = dir + "/" + std::string(name) + ".lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::fchmod(fd, 0666);  // the umask must not keep other users out
        return fd;
    }
    if (errno != EEXIST) return -1;
    fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class FlockTokenLock final : public TokenLock {
  public:
    explicit FlockTokenLock(std::string_view name) {
        for (const char* dir : {"/run/lock", "/tmp"}) {
            fd_ = openLockFile(dir, name);
            if (fd_ >= 0) break;
        }
    }
    ~FlockTokenLock() override {
        if (fd_ >= 0) ::close(fd_);
    }

    bool acquire(std::chrono::milliseconds timeout) override {
        const auto deadline = Clock::now() + timeout;
        {
            std::unique_lock lock(mutex_);
            if (!freed_.wait_until(lock, deadline, [this] { return !held_; })) return false;
            held_ = true;
        }
        if (fd_ < 0)
            return true;  // no lock file could be made: threads of this process still exclude
        auto pause = kFirstPoll;
        for (;;) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
            if (errno != EWOULDBLOCK && errno != EINTR)
                return true;  // a wait that fails counts as held
            const auto now = Clock::now();
            if (now >= deadline) {
                giveBack();
                return false;
            }
            std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
            pause = std::min(pause * 2, kMaxPoll);
        }
    }

    void release() override {
        if (fd_ >= 0) ::flock(fd_, LOCK_UN);
        giveBack();
    }

  private:
    void giveBack() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        freed_.notify_one();
    }

    int fd_ = -1;
    std::mutex mutex_;
    std::condition_variable freed_;
    bool held_ = false;  // a thread of this process holds the lock
};

}  // namespace

std::unique_ptr<TokenLock> openTokenLock(std::string_view name) {
    return std::make_unique<FlockTokenLock>(name);
}

}  // namespace zerda::platform
