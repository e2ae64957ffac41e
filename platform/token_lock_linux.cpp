// The token lock on Linux: an flock on <name>.lock in /run/lock (in /tmp on a system without
// /run/lock), shared by every process of every local user. The kernel drops an flock when its
// holder dies, so a crashed command never locks the others out (a named event would stay taken
// until every process that opened it ended). flock belongs to the open file, which all threads of
// a process share, so a flag guarded by a mutex makes the threads of one process exclude each other
// as well.
//
// The directory is chosen by what exists, never by what this process may open, so every process
// meets on the same file. When that file cannot be opened (another user created it first with
// mode 0600, a directory stands there), no command runs: acquire() fails (error 8), except where a
// per-user lock in the runtime directory still excludes every process that can reach the tokens
// (virtual tokens in a directory private to the user). The packaging creates the file at boot
// (tmpfiles.d), so that its name cannot be taken first.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/token_lock.h"

namespace zerda::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::microseconds kFirstPoll{50};
constexpr std::chrono::microseconds kMaxPoll{2000};

bool isDirectory(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// A directory owned by this user that nobody else may enter.
bool privateToUser(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

std::string systemLockDir() {
    return isDirectory("/run/lock") ? "/run/lock" : "/tmp";
}

// $XDG_RUNTIME_DIR, else /run/user/<uid>; only a directory private to this user.
std::optional<std::string> userRuntimeDir() {
    const char* env = std::getenv("XDG_RUNTIME_DIR");
    const std::string dir = env && env[0] == '/' ? env : "/run/user/" + std::to_string(::geteuid());
    if (!privateToUser(dir)) return std::nullopt;
    return dir;
}

// Opens (creating it with `mode` if needed) the lock file in dir; -1 when that fails.
int openLockFile(const std::string& dir, std::string_view name, mode_t mode) {
    const std::string path = dir + "/" + std::string(name) + ".lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
        ::fchmod(fd, mode);  // the umask must not keep other users out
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
    FlockTokenLock(std::string_view name, std::string_view userDevices)
        : name_(name), userDevices_(userDevices) {
        open();
    }
    ~FlockTokenLock() override {
        if (fd_ >= 0) ::close(fd_);
    }

    bool acquire(std::chrono::milliseconds timeout) override {
        const auto deadline = Clock::now() + timeout;
        {
            std::unique_lock lock(mutex_);
            if (!freed_.wait_until(lock, deadline, [this] { return !held_; })) return false;
            if (fd_ < 0) open();        // the file may have been made meanwhile
            if (fd_ < 0) return false;  // no lock to be had: the command must not run
            held_ = true;
        }
        auto pause = kFirstPoll;
        for (;;) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
            if (errno != EWOULDBLOCK && errno != EINTR) {
                giveBack();  // a wait that fails holds nothing
                return false;
            }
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
    // The system-wide file, or the per-user one where that still excludes every process that can
    // reach the tokens.
    void open() {
        fd_ = openLockFile(systemLockDir(), name_, 0666);
        if (fd_ >= 0 || !privateToUser(userDevices_)) return;
        if (const auto dir = userRuntimeDir()) fd_ = openLockFile(*dir, name_, 0600);
    }

    void giveBack() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        freed_.notify_one();
    }

    const std::string name_;
    const std::string userDevices_;
    int fd_ = -1;  // set under mutex_ while no thread holds the lock
    std::mutex mutex_;
    std::condition_variable freed_;
    bool held_ = false;  // a thread of this process holds the lock
};

}  // namespace

std::unique_ptr<TokenLock> openTokenLock(std::string_view name, std::string_view userDevices) {
    return std::make_unique<FlockTokenLock>(name, userDevices);
}

}  // namespace zerda::platform
