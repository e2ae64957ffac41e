// The token directory followed with ReadDirectoryChangesW: creations, removals and renames of token
// files wake a monitor thread, which an event stops. Where the directory cannot be followed that
// way, the thread compares the directory's token files every kPollInterval instead.
#include <windows.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "platform/win_text.h"
#include "vtoken/VirtualHid.h"

namespace zerda::vtoken {
namespace {

constexpr DWORD kPollInterval = 250;  // ms

class WinDirectoryWatch final : public DirectoryWatch {
  public:
    // The directory is opened and its first change request issued here, before the thread starts,
    // so that a change made right after the watch was set up is not missed.
    WinDirectoryWatch(std::string directory, HANDLE stop, std::function<void()> onChange)
        : directory_(std::move(directory)), stop_(stop) {
        dir_ =
            CreateFileW(text::wideFromUtf8(directory_).c_str(), FILE_LIST_DIRECTORY,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
        ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        const bool following = dir_ != INVALID_HANDLE_VALUE && ready_ && request();
        monitor_ = std::thread([this, following, cb = std::move(onChange)] {
            if (following) {
                follow(cb);
            } else {
                poll(cb);
            }
        });
    }

    ~WinDirectoryWatch() override {
        SetEvent(stop_);
        monitor_.join();
        if (dir_ != INVALID_HANDLE_VALUE) CloseHandle(dir_);
        if (ready_) CloseHandle(ready_);
        CloseHandle(stop_);
    }

  private:
    // Asks for the next batch of file name changes; false when the directory cannot be followed.
    bool request() {
        overlapped_ = {};
        overlapped_.hEvent = ready_;
        ResetEvent(ready_);
        return ReadDirectoryChangesW(dir_, buffer_, sizeof buffer_, FALSE,
                                     FILE_NOTIFY_CHANGE_FILE_NAME, nullptr, &overlapped_,
                                     nullptr) != FALSE;
    }

    void follow(const std::function<void()>& onChange) {
        for (;;) {
            const HANDLE waits[2] = {ready_, stop_};
            const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
            DWORD bytes = 0;
            if (woke != WAIT_OBJECT_0) {
                CancelIoEx(dir_, &overlapped_);  // the request may be the constructor thread's
                GetOverlappedResult(dir_, &overlapped_, &bytes, TRUE);
                return;
            }
            if (!GetOverlappedResult(dir_, &overlapped_, &bytes, FALSE)) return;
            // No bytes: the system's buffer overflowed and the changes were lost.
            const bool changed = bytes == 0 || touchesTokens(buffer_);
            if (!request()) {
                if (changed) onChange();
                return poll(onChange);
            }
            if (changed) onChange();
        }
    }

    static bool touchesTokens(const uint8_t* buffer) {
        for (size_t at = 0;;) {
            const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer + at);
            if (isTokenFileName(text::utf8FromWide(
                    std::wstring_view(info->FileName, info->FileNameLength / sizeof(WCHAR)))))
                return true;
            if (info->NextEntryOffset == 0) return false;
            at += info->NextEntryOffset;
        }
    }

    void poll(const std::function<void()>& onChange) {
        std::vector<std::string> seen = tokenFileNames(directory_);
        while (WaitForSingleObject(stop_, kPollInterval) == WAIT_TIMEOUT) {
            std::vector<std::string> now = tokenFileNames(directory_);
            if (now != seen) {
                seen = std::move(now);
                onChange();
            }
        }
    }

    std::string directory_;
    HANDLE stop_;
    HANDLE dir_ = INVALID_HANDLE_VALUE;
    HANDLE ready_ = nullptr;
    OVERLAPPED overlapped_{};
    alignas(DWORD) uint8_t buffer_[16384];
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
