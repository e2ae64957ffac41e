// State files on Windows: the same format and rules as on Linux, with LockFileEx in place of flock
// and a rename that refuses to replace in place of link(). Files are opened with every sharing
// mode, delete included, so that another process can rename (unplug) a token file in use.
#include <windows.h>

#include <cerrno>
#include <vector>

#include "platform/win_text.h"
#include "vtoken/TokenStore.h"

namespace zerda::vtoken {
namespace {

// The lock covers one byte far past any state file's end: LockFileEx locks are mandatory, and a
// lock on the data itself would stop other handles' reads instead of making them wait.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

HANDLE handleOf(void* h) {
    return static_cast<HANDLE>(h);
}

bool lockFile(HANDLE h, DWORD mode) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    return LockFileEx(h, mode, 0, 1, 0, &at) != FALSE;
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
    HANDLE h = CreateFileW(text::wideFromUtf8(path).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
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

}  // namespace

void TokenFile::closeFile() {
    if (handle_) CloseHandle(handleOf(handle_));
    handle_ = nullptr;
    cacheValid_ = false;
}

// Opens (or keeps) the file and locks it. The path is checked again after the lock is taken: a file
// renamed away means an unplugged token, a file replaced under the same name is opened anew.
bool TokenFile::openLocked(Lock mode) {
    const DWORD lockMode = mode == Lock::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (!handle_) {
            HANDLE h = CreateFileW(text::wideFromUtf8(path_).c_str(), GENERIC_READ | GENERIC_WRITE,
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

void TokenFile::unlock() {
    unlockFile(handleOf(handle_));
}

bool TokenFile::readFileAt(uint8_t* buf, size_t n, uint64_t offset) {
    return readAt(handleOf(handle_), buf, n, offset);
}

std::optional<uint64_t> TokenFile::fileSize() {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handleOf(handle_), &size) || size.QuadPart < 0) return std::nullopt;
    return static_cast<uint64_t>(size.QuadPart);
}

bool TokenFile::writeImage(const std::vector<uint8_t>& image) {
    const HANDLE h = handleOf(handle_);
    const auto size = fileSize();
    if (!writeAt(h, image.data(), image.size(), 0) || !size) return false;
    if (*size <= image.size()) return true;
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(image.size());
    return SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end) != FALSE;
}

// The file is written complete under a temporary name beside the target, then renamed to it; the
// rename refuses to replace an existing file. The file gets the directory's default access rights
// (on Linux: mode 0600).
bool createTokenFile(const std::string& path, const TokenState& state) {
    const size_t slash = path.find_last_of("/\\");
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::wstring tmp =
        text::wideFromUtf8(dir + "." + base + ".tmp." + std::to_string(GetCurrentProcessId()));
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
    if (ok && !MoveFileExW(tmp.c_str(), text::wideFromUtf8(path).c_str(), MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        error = GetLastError();
    }
    DeleteFileW(tmp.c_str());
    if (!ok) errno = errnoOf(error);
    return ok;
}

}  // namespace zerda::vtoken
