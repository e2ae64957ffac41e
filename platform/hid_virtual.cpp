// Virtual tokens as HID devices: the "*.token" files of a directory, each answering feature reports
// with the firmware model of vtoken/ run on its state file. Arrival and removal come from inotify.
#include "platform/hid_virtual.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "core/devices/PacketProtocol.h"
#include "vtoken/TokenStore.h"

namespace zerda::platform {
namespace {

namespace proto = zerda::protocol;
using vtoken::TokenFile;
using vtoken::TokenState;

// A name counts as a token only when it does not start with a dot and has at least one character
// before the plugged suffix, so hidden files and the bare suffix are skipped.
bool isTokenName(std::string_view name) {
    const std::string_view suffix = vtoken::kPluggedSuffix;
    return !name.empty() && name[0] != '.' && name.size() > suffix.size() &&
           name.substr(name.size() - suffix.size()) == suffix;
}

// Product strings are stored as UTF-8.
std::u16string utf8ToUtf16(std::string_view text) {
    // The lead byte picks the sequence length. A byte that starts no sequence, or a sequence cut
    // off by the end of the text, gives U+FFFD and advances one byte.
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<uint8_t>(text[i]);
        uint32_t c = 0xFFFD;
        size_t len = 1;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
        }
        if (len > 1) {
            if (i + len > text.size()) {
                len = 1;
            } else {
                // The lead byte keeps its low bits: for len 3 the mask is 0x7F >> 3 = 0x0F, and
                // each continuation byte then adds six bits.
                c = b & (0x7F >> len);
                for (size_t k = 1; k < len; ++k) {
                    c = (c << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3F);
                }
            }
        }
        i += len;
        // Code points above the BMP become a surrogate pair. For U+1F600, c becomes 0xF600, giving
        // 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            // Only values past U+10FFFF reach this branch above 0xFFFF, and they cannot be
            // encoded, so they become U+FFFD.
            out.push_back(static_cast<char16_t>(c > 0xFFFF ? 0xFFFD : c));
        }
    }
    return out;
}

// Each device wraps one token file and at most one prepared reply. A set-feature computes the
// reply under the mutex, and later get-features return it.
class VirtualHidDevice final : public HidDevice {
public:
    explicit VirtualHidDevice(std::string path) : file_(std::move(path)) {}

    // The token receives exactly the report's bytes (the rest of its buffer is zero), restores
    // them with its own serial and answers; the reply waits for the next get-feature.
    bool setFeature(std::span<const uint8_t> report) override {
        std::lock_guard guard(mutex_);
        // A reply not yet read is dropped first, so a rejected or unanswered request leaves
        // nothing to read.
        pending_.reset();
        if (report.empty()) return false;
        const uint8_t id = report[0];
        // Requests are accepted only as reports 1, 3 or 4, each at exactly its protocol length.
        if ((id != 1 && id != 3 && id != 4) || report.size() != proto::reportLength(id)) return false;
        proto::Packet request{};
        std::copy(report.begin(), report.end(), request.begin());
        Pending reply;
        bool answered = false;
        // The firmware runs inside transact on the file's state. The lambda returns whether the
        // firmware changed that state, and returns false under the NoReply fault, which leaves
        // answered false.
        const bool ok = file_.transact([&](TokenState& s) {
            if (s.fault == vtoken::Fault::NoReply) return false;
            proto::requestInverse(request, s.serial);
            bool changed = false;
            const vtoken::FirmwareReply fw = vtoken::runFirmware(s, request, changed);
            reply.reportId = fw.reportId;
            reply.packet = fw.packet;
            // Read-data replies are marked so getFeature may hand them out under report 1 or 2.
            reply.eitherDataReport = request[1] == proto::cmd::ReadData;
            proto::replyScramble(reply.packet, s.serial);
            // A delay is kept only under the Delay fault; getFeature sleeps it before answering.
            reply.delayMs = s.fault == vtoken::Fault::Delay ? s.delayMs : 0;
            answered = true;
            return changed;
        });
        // Nothing is stored when transact fails or when the token chose not to reply.
        if (!ok || !answered) return false;
        pending_ = reply;
        return true;
    }

    // Only the report the token prepared can be read, and only while the token is plugged in. Data
    // read replies hold the status and the bytes from P[2] on, so they can be read as the short
    // report 1 or the block report 2 (a block whose last packet asks for one byte reads report 2).
    bool getFeature(std::span<uint8_t> report) override {
        std::optional<Pending> reply;
        {
            std::lock_guard guard(mutex_);
            // The reply is copied under the lock so the fault delay below sleeps without blocking
            // setFeature. pending_ stays set, so the same reply can be read again.
            reply = pending_;
        }
        if (!reply || report.empty()) return false;
        const bool dataReport = reply->eitherDataReport && (report[0] == 1 || report[0] == 2);
        // Any other report id fails; the report must be the one the firmware produced unless this
        // is a data read.
        if (report[0] != reply->reportId && !dataReport) return false;
        if (reply->delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply->delayMs));
        struct stat sb{};
        // A token file removed since the request means an unplugged token, so the read fails.
        if (stat(file_.path().c_str(), &sb) != 0) return false;
        const uint8_t id = report[0];
        // At most the requested report's length is copied, and never past the caller's buffer.
        // Byte 0 is then rewritten because a data reply may be read under another id than it was
        // made with.
        const size_t n = std::min(report.size(), proto::reportLength(id));
        std::copy_n(reply->packet.begin(), n, report.begin());
        report[0] = id;
        return true;
    }

private:
    struct Pending {
        uint8_t reportId = 0;
        proto::Packet packet{};
        uint32_t delayMs = 0;
        bool eitherDataReport = false;
    };
    TokenFile file_;
    std::mutex mutex_;
    std::optional<Pending> pending_;
};

// Lists the token files of one directory, opens them as virtual devices, and watches the directory
// with inotify on a thread that is stopped through a pipe.
class VirtualHidBackend final : public HidBackend {
public:
    explicit VirtualHidBackend(std::string directory) : dir_(std::move(directory)) {
        while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
    }

    // One byte on the stop pipe wakes the monitor's poll. The join comes before the descriptors
    // are closed because the thread still polls them.
    ~VirtualHidBackend() override {
        if (monitor_.joinable()) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = write(stopPipe_[1], &one, 1);
            monitor_.join();
        }
        for (int fd : {inotifyFd_, stopPipe_[0], stopPipe_[1]}) {
            if (fd >= 0) close(fd);
        }
    }

    std::vector<HidDeviceInfo> enumerate() override {
        std::vector<std::string> names;
        if (DIR* d = opendir(dir_.c_str())) {
            while (const dirent* e = readdir(d)) {
                if (isTokenName(e->d_name)) names.emplace_back(e->d_name);
            }
            closedir(d);
        }
        // Sorting gives the same device order on every listing, whatever order readdir returns.
        std::sort(names.begin(), names.end());
        std::vector<HidDeviceInfo> devices;
        for (const std::string& name : names) {
            const std::string path = dir_ + "/" + name;
            TokenFile file(path);
            const auto state = file.read();
            if (!state) continue;  // removed meanwhile, or not a token state file
            HidDeviceInfo info;
            info.vendorId = proto::kVendorId;
            info.productId = proto::kProductId;
            info.version = state->hidVersion();
            info.product = utf8ToUtf16(state->product);
            info.serial = state->serialText();
            info.path = path;
            devices.push_back(std::move(info));
        }
        return devices;
    }

    std::unique_ptr<HidDevice> open(const HidDeviceInfo& device) override {
        struct stat sb{};
        // Opening only checks that the file still exists; the state is read on each request.
        if (device.path.empty() || stat(device.path.c_str(), &sb) != 0) return nullptr;
        return std::make_unique<VirtualHidDevice>(device.path);
    }

    void watch(std::function<void()> onChange) override {
        // Only one monitor runs per backend; a second call, or an empty callback, does nothing.
        if (monitor_.joinable() || !onChange) return;
        inotifyFd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (inotifyFd_ < 0) return;
        // Renames count as well as creation and deletion, so a file renamed to or from a token
        // name is reported.
        if (inotify_add_watch(inotifyFd_, dir_.c_str(),
                              IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO) < 0 ||
            pipe2(stopPipe_, O_CLOEXEC) != 0) {
            // The inotify descriptor is reset to -1 so the destructor neither closes it twice nor
            // finds a thread to stop.
            close(inotifyFd_);
            inotifyFd_ = -1;
            return;
        }
        monitor_ = std::thread([this, cb = std::move(onChange)] { monitorLoop(cb); });
    }

private:
    void monitorLoop(const std::function<void()>& onChange) {
        // The buffer is aligned for inotify_event because records are read in place.
        alignas(inotify_event) char buf[4096];
        while (true) {
            pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
            // Poll has no time-out. Interrupted waits are retried, and any other error ends the
            // thread.
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // A readable stop pipe ends the loop before pending events are read.
            if (fds[1].revents != 0) return;
            bool tokenEvent = false;
            // The non-blocking descriptor is drained until read fails or returns nothing, so a
            // burst of events gives one callback.
            while (true) {
                const ssize_t n = read(inotifyFd_, buf, sizeof buf);
                if (n <= 0) break;
                for (ssize_t at = 0; at < n;) {
                    const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
                    if (ev->len > 0 && isTokenName(ev->name)) tokenEvent = true;
                    // An overflow means events were lost, so it is treated as a change.
                    if (ev->mask & IN_Q_OVERFLOW) tokenEvent = true;
                    // Each record is the fixed header followed by len name bytes, padding
                    // included.
                    at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
                }
            }
            // The callback runs on the monitor thread.
            if (tokenEvent) onChange();
        }
    }

    std::string dir_;
    int inotifyFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::thread monitor_;
};

}  // namespace

std::unique_ptr<HidBackend> createVirtualHidBackend(const std::string& directory) {
    return std::make_unique<VirtualHidBackend>(directory);
}

}  // namespace zerda::platform
