// The token lock on Linux: an flock on <name>.lock in /run/lock (in /tmp on a system without
// /run/lock), shared by every process of every local user. The kernel drops an flock when its
// holder dies, so a crashed command never locks the others out (a named event would stay taken
// until every process that opened it ended). flock belongs to the open file, which all threads of
// a process share, so a flag guarded by a mutex makes the threads of one process exclude each other
// as well.
//
// The directory is chosen by what exists, never by what this process may open, so every process
// meets on the same file. When that file cannot be opened (another user created it first with
// mode 0600, a directory stands there), no command runs: acquire() fails (error 8), except for
// virtual tokens in a directory private to the user: their processes always take a per-user lock
// of the same name in the runtime directory as well, which excludes every process that can reach
// those tokens even while the system-wide file cannot be had. The packaging creates the file at
// boot (tmpfiles.d), so that its name cannot be taken first.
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

// Takes the flock of fd, polling until the deadline; false on time-out or failure.
bool lockFile(int fd, Clock::time_point deadline) {
    auto pause = kFirstPoll;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;  // a wait that fails holds nothing
        const auto now = Clock::now();
        if (now >= deadline) return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, kMaxPoll);
    }
}

class FlockTokenLock final : public TokenLock {
  public:
    FlockTokenLock(std::string_view name, std::string_view userDevices)
        : name_(name), privateDevices_(privateToUser(std::string(userDevices))) {
        openFiles();
    }
    ~FlockTokenLock() override {
        for (const int fd : {userFd_, systemFd_}) {
            if (fd >= 0) ::close(fd);
        }
    }

    bool acquire(std::chrono::milliseconds timeout) override {
        const auto deadline = Clock::now() + timeout;
        {
            std::unique_lock lock(mutex_);
            if (!freed_.wait_until(lock, deadline, [this] { return !held_; })) return false;
            openFiles();  // a file may have become usable meanwhile
            if (userFd_ < 0 && systemFd_ < 0) return false;  // no lock to be had: no command runs
            held_ = true;
        }
        // The per-user file first, then the system-wide one: the same order in every process.
        if (userFd_ >= 0 && !lockFile(userFd_, deadline)) {
            giveBack();
            return false;
        }
        if (systemFd_ >= 0 && !lockFile(systemFd_, deadline)) {
            if (userFd_ >= 0) ::flock(userFd_, LOCK_UN);
            giveBack();
            return false;
        }
        return true;
    }

    void release() override {
        if (systemFd_ >= 0) ::flock(systemFd_, LOCK_UN);
        if (userFd_ >= 0) ::flock(userFd_, LOCK_UN);
        giveBack();
    }

  private:
    // The system-wide file, and for tokens that only this user can reach the per-user file as
    // well, always: this user's processes then meet on it whatever becomes of the system-wide
    // file, which they take too whenever they can open it.
    void openFiles() {
        if (systemFd_ < 0) systemFd_ = openLockFile(systemLockDir(), name_, 0666);
        if (privateDevices_ && userFd_ < 0) {
            if (const auto dir = userRuntimeDir()) userFd_ = openLockFile(*dir, name_, 0600);
        }
    }

    void giveBack() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        freed_.notify_one();
    }

    const std::string name_;
    const bool privateDevices_;
    // Set under mutex_ while no thread holds the lock.
    int systemFd_ = -1;
    int userFd_ = -1;
    std::mutex mutex_;
    std::condition_variable freed_;
    bool held_ = false;  // a thread of this process holds the lock
};

}  // namespace

std::unique_ptr<TokenLock> openTokenLock(std::string_view name, std::string_view userDevices) {
    return std::make_unique<FlockTokenLock>(name, userDevices);
}

}  // namespace zerda::platform
