// State files on Windows: the same format and rules as on Linux, with LockFileEx in place of flock
// and a rename that refuses to replace in place of link(). Files are opened with every sharing
// mode, delete included, so that another process can rename (unplug) a token file in use.
#include <windows.h>

#include <cerrno>
#include <vector>

#include "platform/TextCodec.h"
#include "vtoken/TokenStore.h"

namespace zerda::vtoken {
namespace {

constexpr int kShared = 0;
constexpr int kExclusive = LOCKFILE_EXCLUSIVE_LOCK;
constexpr int64_t kMaxFileSize = 1 << 20;

// The lock covers one byte far past any state file's end: LockFileEx locks are mandatory, and a
// lock on the data itself would stop other handles' reads instead of making them wait.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

std::wstring wide(std::string_view path) {
    const std::u16string u = text::utf8ToUtf16(path);
    return std::wstring(u.begin(), u.end());
}

HANDLE handleOf(void* h) {
    return static_cast<HANDLE>(h);
}

bool lockFile(HANDLE h, int mode) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    return LockFileEx(h, static_cast<DWORD>(mode), 0, 1, 0, &at) != FALSE;
}

void unlockFile(HANDLE h) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    UnlockFileEx(h, 0, 1, 0, &at);
}

bool readAt(HANDLE h, uint8_t* buf, size_t n, uint64_t offset) {
    while (n > 0) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        if (!ReadFile(h, buf, static_cast<DWORD>(n), &got, &at) || got == 0) return false;
        buf += got;
        n -= got;
        offset += got;
    }
    return true;
}

bool writeAt(HANDLE h, const uint8_t* buf, size_t n, uint64_t offset) {
    while (n > 0) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD put = 0;
        if (!WriteFile(h, buf, static_cast<DWORD>(n), &put, &at) || put == 0) return false;
        buf += put;
        n -= put;
        offset += put;
    }
    return true;
}

std::optional<int64_t> sizeOf(HANDLE h) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size)) return std::nullopt;
    return size.QuadPart;
}

// Volume serial number and file index: what tells one file from another.
std::optional<std::pair<uint64_t, uint64_t>> identity(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return std::nullopt;
    return std::pair<uint64_t, uint64_t>{
        info.dwVolumeSerialNumber,
        static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

// The identity of what the path names now (opened without access rights); nullopt when nothing.
std::optional<std::pair<uint64_t, uint64_t>> identityAt(const std::string& path) {
    HANDLE h =
        CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    auto id = identity(h);
    CloseHandle(h);
    return id;
}

int errnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        default:
            return EIO;
    }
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
    if (handle_) CloseHandle(handleOf(handle_));
    handle_ = nullptr;
    cacheValid_ = false;
}

// Opens (or keeps) the file and locks it. The path is checked again after the lock is taken: a file
// renamed away means an unplugged token, a file replaced under the same name is opened anew.
bool TokenFile::openLocked(int lockMode) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (!handle_) {
            HANDLE h = CreateFileW(wide(path_).c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
            if (h == INVALID_HANDLE_VALUE) return false;
            handle_ = h;
            const auto id = identity(h);
            if (!id) {
                closeFile();
                return false;
            }
            volume_ = id->first;
            fileIndex_ = id->second;
            cacheValid_ = false;
        }
        if (!lockFile(handleOf(handle_), lockMode)) {
            closeFile();
            return false;
        }
        const auto now = identityAt(path_);
        if (!now) {
            unlockFile(handleOf(handle_));
            closeFile();
            return false;
        }
        if (now->first == volume_ && now->second == fileIndex_) return true;
        unlockFile(handleOf(handle_));
        closeFile();
    }
    return false;
}

bool TokenFile::loadIfStale() {
    const HANDLE h = handleOf(handle_);
    uint8_t header[kHeaderSize];
    if (!readAt(h, header, sizeof header, 0)) return false;
    const auto generation = parseHeader(header);
    if (!generation) return false;
    if (cacheValid_ && *generation == generation_) return true;
    const auto size = sizeOf(h);
    if (!size || *size < static_cast<int64_t>(kHeaderSize) || *size > kMaxFileSize) return false;
    std::vector<uint8_t> image(static_cast<size_t>(*size));
    if (!readAt(h, image.data(), image.size(), 0)) return false;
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
    const HANDLE h = handleOf(handle_);
    const std::vector<uint8_t> image = serializeState(cache_, generation_ + 1);
    const auto size = sizeOf(h);
    bool ok = writeAt(h, image.data(), image.size(), 0) && size;
    if (ok && *size > static_cast<int64_t>(image.size())) {
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile.QuadPart = static_cast<LONGLONG>(image.size());
        ok = SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end) != FALSE;
    }
    if (!ok) {
        cacheValid_ = false;
        return false;
    }
    ++generation_;
    return true;
}

bool TokenFile::transact(const std::function<bool(TokenState&)>& fn) {
    std::lock_guard guard(mutex_);
    if (!openLocked(kExclusive)) return false;
    bool ok = loadIfStale();
    if (ok && fn(cache_)) ok = store();
    unlockFile(handleOf(handle_));
    return ok;
}

std::optional<TokenState> TokenFile::read() {
    std::lock_guard guard(mutex_);
    if (!openLocked(kShared)) return std::nullopt;
    std::optional<TokenState> result;
    if (loadIfStale()) result = cache_;
    unlockFile(handleOf(handle_));
    return result;
}

// The file is written complete under a temporary name beside the target, then renamed to it; the
// rename refuses to replace an existing file. The file gets the directory's default access rights
// (on Linux: mode 0600).
bool createTokenFile(const std::string& path, const TokenState& state) {
    const size_t slash = path.find_last_of("/\\");
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::wstring tmp =
        wide(dir + "." + base + ".tmp." + std::to_string(GetCurrentProcessId()));
    HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = errnoOf(GetLastError());
        return false;
    }
    const std::vector<uint8_t> image = serializeState(state, 1);
    bool ok = writeAt(h, image.data(), image.size(), 0);
    DWORD error = ok ? 0 : GetLastError();
    if (!CloseHandle(h) && ok) {
        ok = false;
        error = GetLastError();
    }
    if (ok && !MoveFileExW(tmp.c_str(), wide(path).c_str(), MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        error = GetLastError();
    }
    DeleteFileW(tmp.c_str());
    if (!ok) errno = errnoOf(error);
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
