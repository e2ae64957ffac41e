#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "vtoken/TokenStore.h"

namespace zerda::vtoken {
namespace {

bool lockFile(int fd, int mode) {
    while (flock(fd, mode) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

bool preadAll(int fd, uint8_t* buf, size_t n, off_t at) {
    while (n > 0) {
        const ssize_t got = pread(fd, buf, n, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        buf += got;
        n -= static_cast<size_t>(got);
        at += got;
    }
    return true;
}

bool pwriteAll(int fd, const uint8_t* buf, size_t n, off_t at) {
    while (n > 0) {
        const ssize_t put = pwrite(fd, buf, n, at);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        buf += put;
        n -= static_cast<size_t>(put);
        at += put;
    }
    return true;
}

}  // namespace

void TokenFile::closeFile() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    cacheValid_ = false;
}

// Opens (or keeps) the file and locks it. The path is checked again after the lock is taken: a file
// renamed away means an unplugged token, a file replaced under the same name is opened anew.
bool TokenFile::openLocked(Lock mode) {
    const int lockMode = mode == Lock::Exclusive ? LOCK_EX : LOCK_SH;
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (fd_ < 0) {
            fd_ = open(path_.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
            if (fd_ < 0) return false;
            struct stat own {};
            if (fstat(fd_, &own) != 0) {
                closeFile();
                return false;
            }
            dev_ = own.st_dev;
            ino_ = own.st_ino;
            cacheValid_ = false;
        }
        if (!lockFile(fd_, lockMode)) {
            closeFile();
            return false;
        }
        struct stat now {};
        if (stat(path_.c_str(), &now) != 0) {
            flock(fd_, LOCK_UN);
            closeFile();
            return false;
        }
        if (now.st_dev == dev_ && now.st_ino == ino_) return true;
        flock(fd_, LOCK_UN);
        closeFile();
    }
    return false;
}

void TokenFile::unlock() {
    flock(fd_, LOCK_UN);
}

bool TokenFile::readFileAt(uint8_t* buf, size_t n, uint64_t offset) {
    return preadAll(fd_, buf, n, static_cast<off_t>(offset));
}

std::optional<uint64_t> TokenFile::fileSize() {
    struct stat own {};
    if (fstat(fd_, &own) != 0 || own.st_size < 0) return std::nullopt;
    return static_cast<uint64_t>(own.st_size);
}

bool TokenFile::writeImage(const std::vector<uint8_t>& image) {
    struct stat own {};
    return pwriteAll(fd_, image.data(), image.size(), 0) && fstat(fd_, &own) == 0 &&
           (own.st_size <= static_cast<off_t>(image.size()) ||
            ftruncate(fd_, static_cast<off_t>(image.size())) == 0);
}

bool createTokenFile(const std::string& path, const TokenState& state) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string tmp = (slash == std::string::npos ? std::string() : dir) + "." + base +
                            ".tmp." + std::to_string(getpid());
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    const std::vector<uint8_t> image = serializeState(state, 1);
    bool ok = fchmod(fd, 0600) == 0 && pwriteAll(fd, image.data(), image.size(), 0);
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    // link() publishes the complete file under its name, and refuses to replace an existing one.
    if (ok && link(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    unlink(tmp.c_str());
    if (!ok) errno = err;
    return ok;
}

}  // namespace zerda::vtoken
