/*
 * Reads secrets line by line from one descriptor picked in the constructor: the --secrets-fd
 * descriptor, else standard input when it is no terminal and holds no data, else a newly opened
 * /dev/tty. On the terminal, line prompts with echo off through a scoped EchoOff, whose signal
 * handlers restore the saved settings if the process is ended mid-prompt. read turns each line
 * into the library's dotted text and wipes the raw input, and readNew confirms typed secrets by
 * asking twice.
 */
#include "Secrets.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Args.h"
#include "Exit.h"
#include "Text.h"

namespace zerda::cli {
namespace {

// The terminal's settings while echo is off, restored if a signal ends the process meanwhile.
int gTerminalFd = -1;
struct termios gSaved;

// Restores the terminal and writes a newline after the unanswered prompt, then returns the signal
// to its default action and raises it again, so the process ends or stops as it would have without
// this handler.
void restoreAndReraise(int sig) {
    if (gTerminalFd >= 0) {
        ::tcsetattr(gTerminalFd, TCSAFLUSH, &gSaved);
        const char nl = '\n';
        [[maybe_unused]] ssize_t n = ::write(gTerminalFd, &nl, 1);
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

class EchoOff {
  public:
    explicit EchoOff(int fd) : fd_(fd) {
        if (::tcgetattr(fd, &gSaved) != 0) return;
        struct termios quiet = gSaved;
        // ECHONL still echoes the closing newline, so output after the answer starts on a fresh
        // line.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        gTerminalFd = fd;
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) {
            struct sigaction sa {};
            sa.sa_handler = restoreAndReraise;
            ::sigaction(sig, &sa, &old_[index(sig)]);
        }
        // TCSAFLUSH discards anything typed before the prompt; active_ keeps the destructor from
        // restoring settings it never changed.
        active_ = ::tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (gTerminalFd < 0) return;
        if (active_) ::tcsetattr(fd_, TCSANOW, &gSaved);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP})
            ::sigaction(sig, &old_[index(sig)], nullptr);
        gTerminalFd = -1;
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

  private:
    // Slot in old_ for each handled signal; SIGTSTP falls to slot 4.
    static int index(int sig) {
        switch (sig) {
            case SIGINT:
                return 0;
            case SIGTERM:
                return 1;
            case SIGHUP:
                return 2;
            case SIGQUIT:
                return 3;
            default:
                return 4;
        }
    }
    int fd_;
    bool active_ = false;
    struct sigaction old_[5]{};
};

// For count 16 this gives "16 decimal values joined by "." or 32 hexadecimal digits".
std::string describeCount(size_t count) {
    return count == 4 ? "4 decimal values joined by \".\" or 8 hexadecimal digits"
                      : std::to_string(count) + " decimal values joined by \".\" or " +
                            std::to_string(2 * count) + " hexadecimal digits";
}

}  // namespace

Secrets::Secrets(const Args& args, bool dataOnStdin) {
    if (const auto fdText = args.value("--secrets-fd")) {
        const auto fd = parseNumber(*fdText, 1023);
        if (!fd) throw UsageError{"--secrets-fd needs a file descriptor number"};
        if (*fd == 0 && dataOnStdin) {
            throw UsageError{"secrets and data cannot both come from standard input"};
        }
        if (::fcntl(static_cast<int>(*fd), F_GETFD) < 0) {
            throw Failure{kExitInput,
                          "file descriptor " + *fdText + " of --secrets-fd is not open"};
        }
        fd_ = static_cast<int>(*fd);
        source_ = "file descriptor " + *fdText;
        return;
    }
    // A terminal on standard input falls through to /dev/tty, as does data on standard input.
    if (!dataOnStdin && !::isatty(0)) {
        fd_ = 0;
        source_ = "standard input";
        return;
    }
    fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
        throw Failure{kExitInput, dataOnStdin
                                      ? "no terminal to ask for secrets, and standard input "
                                        "holds the data; pass them with --secrets-fd N"
                                      : "no terminal to ask for secrets; pass them on standard "
                                        "input or with --secrets-fd N"};
    }
    ownFd_ = true;
    terminal_ = true;
    source_ = "the terminal";
}

Secrets::~Secrets() {
    if (ownFd_) ::close(fd_);
}

std::string Secrets::readLineFrom(int fd) {
    std::string text;
    for (;;) {
        char c;
        // One byte per read, so nothing after the newline is consumed and the next secret stays in
        // the descriptor.
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            wipe(text);
            throw Failure{kExitInput,
                          "cannot read secrets from " + source_ + ": " + std::strerror(errno)};
        }
        // End of input closes a last line that has no newline; with nothing read, more secrets
        // were asked for than given. An empty line returns an empty string.
        if (n == 0) {
            if (text.empty()) throw Failure{kExitInput, "no more secrets on " + source_};
            break;
        }
        if (c == '\n') break;
        text.push_back(c);
    }
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

std::string Secrets::line(const std::string& prompt) {
    if (!terminal_) return readLineFrom(fd_);
    // Echo goes off before the prompt shows, so nothing typed after it is ever echoed.
    EchoOff quiet(fd_);
    const std::string ask = prompt + ": ";
    [[maybe_unused]] ssize_t n = ::write(fd_, ask.data(), ask.size());
    return readLineFrom(fd_);
}

std::string Secrets::read(const std::string& prompt, size_t count) {
    std::string text = line(prompt);
    const auto bytes = parseByteText(text, count);
    wipe(text);
    if (!bytes) {
        throw Failure{kExitInput, prompt + " (from " + source_ + ") needs " + describeCount(count)};
    }
    std::vector<uint8_t> raw = *bytes;
    std::string dotted = toDotted(raw);
    std::fill(raw.begin(), raw.end(), 0);
    return dotted;
}

std::string Secrets::readNew(const std::string& prompt, size_t count) {
    std::string first = read(prompt, count);
    // Secrets from a descriptor or standard input are read once; only typed ones are confirmed,
    // compared in dotted form so hex and dotted entries of the same bytes agree.
    if (!terminal_) return first;
    std::string again = read(prompt + " again", count);
    const bool same = first == again;
    wipe(again);
    if (!same) {
        wipe(first);
        throw Failure{kExitInput, "the two entries of " + prompt + " differ"};
    }
    return first;
}

AccessLevel::~AccessLevel() {
    wipe(vid);
    wipe(password);
}

AccessLevel readAccessLevel(Secrets& secrets, bool user) {
    AccessLevel level;
    // The end user logs in with the all-zero VID and the PIN; otherwise the VID line comes before
    // the Password line.
    if (user) {
        level.vid = "0.0.0.0";
        level.password = secrets.read("PIN", 16);
    } else {
        level.vid = secrets.read("VID", 4);
        level.password = secrets.read("Password", 16);
    }
    return level;
}

}  // namespace zerda::cli
