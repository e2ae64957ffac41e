// What state files do the same on every system: the cached state reloaded when the generation
// counter moved, transactions under the file lock, and the names of plugged and unplugged tokens.
// The system files (TokenStore_linux.cpp, TokenStore_win.cpp) open, lock, read and write the files.
#include "vtoken/TokenStore.h"

namespace zerda::vtoken {
namespace {

constexpr uint64_t kMaxFileSize = 1 << 20;

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

TokenFile::TokenFile(std::string path) : path_(std::move(path)) {}

TokenFile::~TokenFile() {
    closeFile();
}

bool TokenFile::loadIfStale() {
    uint8_t header[kHeaderSize];
    if (!readFileAt(header, sizeof header, 0)) return false;
    const auto generation = parseHeader(header);
    if (!generation) return false;
    if (cacheValid_ && *generation == generation_) return true;
    const auto size = fileSize();
    if (!size || *size < kHeaderSize || *size > kMaxFileSize) return false;
    std::vector<uint8_t> image(static_cast<size_t>(*size));
    if (!readFileAt(image.data(), image.size(), 0)) return false;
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
    if (!writeImage(serializeState(cache_, generation_ + 1))) {
        cacheValid_ = false;
        return false;
    }
    ++generation_;
    return true;
}

bool TokenFile::transact(const std::function<bool(TokenState&)>& fn) {
    std::lock_guard guard(mutex_);
    if (!openLocked(Lock::Exclusive)) return false;
    bool ok = loadIfStale();
    if (ok && fn(cache_)) ok = store();
    unlock();
    return ok;
}

std::optional<TokenState> TokenFile::read() {
    std::lock_guard guard(mutex_);
    if (!openLocked(Lock::Shared)) return std::nullopt;
    std::optional<TokenState> result;
    if (loadIfStale()) result = cache_;
    unlock();
    return result;
}

std::string tokenBasePath(std::string_view path) {
    if (endsWith(path, kPluggedSuffix))
        path.remove_suffix(kPluggedSuffix.size());
    else if (endsWith(path, kUnpluggedSuffix))
        path.remove_suffix(kUnpluggedSuffix.size());
    return std::string(path);
}

}  // namespace zerda::vtoken
