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

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

TokenFile::TokenFile(std::string path) : path_(std::move(path)) {}

TokenFile::~TokenFile() {
    closeFile();
}

void TokenFile::closeFile() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    cacheValid_ = false;
}

// Opens (or keeps) the file and locks it. The path is checked again after the lock is taken: a file
// renamed away means an unplugged token, a file replaced under the same name is opened anew.
bool TokenFile::openLocked(int lockMode) {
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

bool TokenFile::loadIfStale() {
    uint8_t header[kHeaderSize];
    if (!preadAll(fd_, header, sizeof header, 0)) return false;
    const auto generation = parseHeader(header);
    if (!generation) return false;
    if (cacheValid_ && *generation == generation_) return true;
    struct stat own {};
    if (fstat(fd_, &own) != 0 || own.st_size < static_cast<off_t>(kHeaderSize) ||
        own.st_size > (1 << 20)) {
        return false;
    }
    std::vector<uint8_t> image(static_cast<size_t>(own.st_size));
    if (!preadAll(fd_, image.data(), image.size(), 0)) return false;
    auto state = parseState(image);
    if (!state) {
        cacheValid_ = false;
        return false;
    }
    cache_ = std::move(*state);
    generation_ = *generation;
    cacheValid_ = true;
    return true;
}

bool TokenFile::store() {
    const std::vector<uint8_t> image = serializeState(cache_, generation_ + 1);
    struct stat own {};
    if (!pwriteAll(fd_, image.data(), image.size(), 0) || fstat(fd_, &own) != 0 ||
        (own.st_size > static_cast<off_t>(image.size()) &&
         ftruncate(fd_, static_cast<off_t>(image.size())) != 0)) {
        cacheValid_ = false;
        return false;
    }
    ++generation_;
    return true;
}

bool TokenFile::transact(const std::function<bool(TokenState&)>& fn) {
    std::lock_guard guard(mutex_);
    if (!openLocked(LOCK_EX)) return false;
    bool ok = loadIfStale();
    if (ok && fn(cache_)) ok = store();
    flock(fd_, LOCK_UN);
    return ok;
}

std::optional<TokenState> TokenFile::read() {
    std::lock_guard guard(mutex_);
    if (!openLocked(LOCK_SH)) return std::nullopt;
    std::optional<TokenState> result;
    if (loadIfStale()) result = cache_;
    flock(fd_, LOCK_UN);
    return result;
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

std::string tokenBasePath(std::string_view path) {
    if (endsWith(path, kPluggedSuffix))
        path.remove_suffix(kPluggedSuffix.size());
    else if (endsWith(path, kUnpluggedSuffix))
        path.remove_suffix(kUnpluggedSuffix.size());
    return std::string(path);
}

}  // namespace zerda::vtoken
