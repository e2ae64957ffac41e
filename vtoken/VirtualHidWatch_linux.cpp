// The token directory followed with inotify: creations, removals and renames of token files wake a
// monitor thread, which a pipe stops.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "vtoken/VirtualHid.h"

namespace zerda::vtoken {
namespace {

class InotifyWatch final : public DirectoryWatch {
  public:
    InotifyWatch(int inotifyFd, const int stopPipe[2], std::function<void()> onChange)
        : inotifyFd_(inotifyFd), stopRead_(stopPipe[0]), stopWrite_(stopPipe[1]) {
        monitor_ = std::thread([this, cb = std::move(onChange)] { monitorLoop(cb); });
    }

    ~InotifyWatch() override {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(stopWrite_, &one, 1);
        monitor_.join();
        for (int fd : {inotifyFd_, stopRead_, stopWrite_}) close(fd);
    }

  private:
    void monitorLoop(const std::function<void()>& onChange) {
        alignas(inotify_event) char buf[4096];
        while (true) {
            pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {stopRead_, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents != 0) return;
            bool tokenEvent = false;
            while (true) {
                const ssize_t n = read(inotifyFd_, buf, sizeof buf);
                if (n <= 0) break;
                for (ssize_t at = 0; at < n;) {
                    const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
                    if (ev->len > 0 && isTokenFileName(ev->name)) tokenEvent = true;
                    if (ev->mask & IN_Q_OVERFLOW) tokenEvent = true;
                    at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
                }
            }
            if (tokenEvent) onChange();
        }
    }

    int inotifyFd_;
    int stopRead_;
    int stopWrite_;
    std::thread monitor_;
};

}  // namespace

std::unique_ptr<DirectoryWatch> watchTokenDirectory(const std::string& directory,
                                                    std::function<void()> onChange) {
    const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0) return nullptr;
    int stopPipe[2] = {-1, -1};
    if (inotify_add_watch(fd, directory.c_str(),
                          IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO) < 0 ||
        pipe2(stopPipe, O_CLOEXEC) != 0) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<InotifyWatch>(fd, stopPipe, std::move(onChange));
}

}  // namespace zerda::vtoken
