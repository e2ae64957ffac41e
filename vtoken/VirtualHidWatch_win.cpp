// The token directory followed with ReadDirectoryChangesW: creations, removals and renames of token
// files wake a monitor thread, which an event stops. Where the directory cannot be followed that
// way, the thread compares the directory's token files every kPollInterval instead.
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

#include "text/TextCodec.h"
#include "vtoken/VirtualHid.h"

namespace zerda::vtoken {
namespace {

constexpr DWORD kPollInterval = 250;  // ms

std::wstring wide(std::string_view path) {
    const std::u16string u = text::utf8ToUtf16(path);
    return std::wstring(u.begin(), u.end());
}

std::string utf8(const wchar_t* text, size_t units) {
    std::u16string u(units, u'\0');
    std::copy_n(text, units, u.begin());
    return text::utf16ToUtf8(u);
}

class WinDirectoryWatch final : public DirectoryWatch {
  public:
    WinDirectoryWatch(std::string directory, HANDLE stop, std::function<void()> onChange)
        : directory_(std::move(directory)), stop_(stop) {
        monitor_ = std::thread([this, cb = std::move(onChange)] { monitorLoop(cb); });
    }

    ~WinDirectoryWatch() override {
        SetEvent(stop_);
        monitor_.join();
        CloseHandle(stop_);
    }

  private:
    void monitorLoop(const std::function<void()>& onChange) {
        HANDLE dir =
            CreateFileW(wide(directory_).c_str(), FILE_LIST_DIRECTORY,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (dir == INVALID_HANDLE_VALUE || !ready || !follow(dir, ready, onChange)) poll(onChange);
        if (dir != INVALID_HANDLE_VALUE) CloseHandle(dir);
        if (ready) CloseHandle(ready);
    }

    // False when the directory cannot be followed from the start.
    bool follow(HANDLE dir, HANDLE ready, const std::function<void()>& onChange) {
        alignas(DWORD) uint8_t buffer[16384];
        bool first = true;
        for (;;) {
            OVERLAPPED overlapped{};
            overlapped.hEvent = ready;
            ResetEvent(ready);
            if (!ReadDirectoryChangesW(dir, buffer, sizeof buffer, FALSE,
                                       FILE_NOTIFY_CHANGE_FILE_NAME, nullptr, &overlapped, nullptr))
                return !first;
            first = false;
            const HANDLE waits[2] = {ready, stop_};
            const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
            DWORD bytes = 0;
            if (woke != WAIT_OBJECT_0) {
                CancelIo(dir);
                GetOverlappedResult(dir, &overlapped, &bytes, TRUE);
                return true;
            }
            if (!GetOverlappedResult(dir, &overlapped, &bytes, FALSE)) return true;
            // No bytes: the system's buffer overflowed and the events were lost.
            if (bytes == 0 || touchesTokens(buffer)) onChange();
        }
    }

    static bool touchesTokens(const uint8_t* buffer) {
        for (size_t at = 0;;) {
            const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer + at);
            if (isTokenFileName(utf8(info->FileName, info->FileNameLength / sizeof(WCHAR))))
                return true;
            if (info->NextEntryOffset == 0) return false;
            at += info->NextEntryOffset;
        }
    }

    void poll(const std::function<void()>& onChange) {
        std::vector<std::string> seen = tokenNames();
        while (WaitForSingleObject(stop_, kPollInterval) == WAIT_TIMEOUT) {
            std::vector<std::string> now = tokenNames();
            if (now != seen) {
                seen = std::move(now);
                onChange();
            }
        }
    }

    std::vector<std::string> tokenNames() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(directory_, ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (isTokenFileName(name)) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string directory_;
    HANDLE stop_;
    std::thread monitor_;
};

}  // namespace

std::unique_ptr<DirectoryWatch> watchTokenDirectory(const std::string& directory,
                                                    std::function<void()> onChange) {
    std::error_code ec;
    if (!std::filesystem::is_directory(directory, ec)) return nullptr;
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!stop) return nullptr;
    return std::make_unique<WinDirectoryWatch>(directory, stop, std::move(onChange));
}

}  // namespace zerda::vtoken
