/*
 * Reads the command's secrets one line at a time and turns them into the forms that recipes and
 * tokens use. SecretInput keeps a read buffer across calls; when standard input is a terminal,
 * prompt switches reading to /dev/tty (or stdin) with echo turned off. Each ask consumes the next
 * line, so callers must ask in the order in which the lines are supplied. openRecipe asks for a
 * file password only for .zkf paths and turns a failed or refused open into a printed message and
 * nullopt. tokenPassword and filePassword enforce the 16-unit limits.
 */
#include "builder/cli/CliSecrets.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "builder/cli/CliCommands.h"
#include "builder/model/BuilderText.h"
#include "builder/model/ResetActions.h"
#include "core/devices/ConvertorUnit.h"

namespace zerda::builder::cli {
namespace {

// 16 plain decimal values 0-255 joined by ".".
bool isDotted16(const std::string& text) {
    size_t values = 0, digits = 0;
    unsigned value = 0;
    // The added "." closes the last value through the same branch: "1.2" counts two values. "1..2"
    // fails on the empty field. At most three digits, so value stays below 1000 before the 255
    // test.
    for (char c : text + ".") {
        if (c == '.') {
            if (digits == 0 || value > 255) return false;
            ++values;
            digits = 0;
            value = 0;
        } else if (c >= '0' && c <= '9' && digits < 3) {
            value = value * 10 + static_cast<unsigned>(c - '0');
            ++digits;
        } else {
            return false;
        }
    }
    return values == 16;
}

void wipe(std::string& s) {
    // The characters are zeroed before clear, so the secret's bytes do not stay in the buffer's
    // storage.
    for (char& c : s) c = 0;
    s.clear();
}

}  // namespace

SecretInput::SecretInput(int fd)
    : fd_(fd < 0 ? STDIN_FILENO : fd), terminal_(fd < 0 && ::isatty(STDIN_FILENO)) {}

SecretInput::~SecretInput() {
    wipe(buffer_);
}

std::optional<std::string> SecretInput::readLine() {
    while (true) {
        // Text after the first newline stays in buffer_ for the next call. A trailing "\r" is
        // removed, so CRLF input works.
        const size_t nl = buffer_.find('\n');
        if (nl != std::string::npos) {
            std::string line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        char chunk[256];
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR) continue;
        // At end of input or on a read error, a final line without a newline is still returned.
        // nullopt comes only when nothing is left.
        if (n <= 0) {
            if (buffer_.empty()) return std::nullopt;
            std::string line;
            line.swap(buffer_);
            return line;
        }
        buffer_.append(chunk, static_cast<size_t>(n));
    }
}

std::optional<std::string> SecretInput::prompt(const std::string& text) {
    // /dev/tty is preferred so that the prompt and answer reach the terminal even when stdout is
    // redirected. Without it, stdin is used and the prompt goes to stderr.
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    const int io = tty >= 0 ? tty : STDIN_FILENO;
    termios saved{};
    const bool canHide = ::tcgetattr(io, &saved) == 0;
    if (canHide) {
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        // ECHO is turned off but ECHONL is kept, so the Enter key still moves the cursor to a new
        // line. TCSAFLUSH discards input typed before the prompt.
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(io, TCSAFLUSH, &quiet);
    }
    const std::string shown = text + ": ";
    if (::write(tty >= 0 ? tty : STDERR_FILENO, shown.data(), shown.size()) < 0) {
        // Nothing to do: the answer is still read.
    }
    const int keep = fd_;
    // fd_ is swapped so that readLine reads from the terminal, then restored. Any line still held
    // in buffer_ is returned first.
    fd_ = io;
    std::optional<std::string> line = readLine();
    fd_ = keep;
    if (canHide) ::tcsetattr(io, TCSAFLUSH, &saved);
    if (tty >= 0) ::close(tty);
    return line;
}

std::optional<std::string> SecretInput::ask(const std::string& text, bool confirm) {
    // When not on a terminal, confirm is ignored and one line is returned.
    if (!terminal_) return readLine();
    auto first = prompt(text);
    if (!first || !confirm) return first;
    auto again = prompt(text + " (again)");
    // On a mismatch, the first answer is wiped and nullopt makes callers report that no value was
    // given.
    if (!again || *again != *first) {
        std::fputs("zerda-builder: the two answers differ\n", stderr);
        wipe(*first);
        return std::nullopt;
    }
    wipe(*again);
    return first;
}

SecretInput secretInput(const Args& args) {
    // When --password-fd is absent, -1 selects standard input. 1 << 20 is the bound passed to
    // number.
    return SecretInput(static_cast<int>(args.number("--password-fd", 1 << 20).value_or(-1)));
}

std::optional<OpenOutcome> openRecipe(const std::string& path, SecretInput& in, TokenDetail& d) {
    std::u16string password;
    // An .xml recipe is opened with an empty password.
    if (isZkfPath(path)) {
        const auto line = in.ask("File password of " + path);
        if (!line) {
            fail("no file password given");
            return std::nullopt;
        }
        password = fromUtf8(*line);
    }
    const OpenOutcome outcome = OpenConfigFile(path, password, d);
    // Failure and WrongPassword print the same message. Any other outcome, such as Supervisor or
    // Operator, is returned to the caller.
    if (outcome == OpenOutcome::Failure || outcome == OpenOutcome::WrongPassword) {
        fail(toUtf8(choose(kOpenFailedText)));
        return std::nullopt;
    }
    return outcome;
}

// The code page has one byte per UTF-16 unit, so a text's length is its length in bytes there.
std::optional<std::u16string> tokenPassword(const std::string& utf8) {
    // A dotted text is kept character for character. Any other text over 16 units is rejected
    // before dottedPassword converts it.
    if (isDotted16(utf8)) return Widen(utf8);
    const std::u16string text = fromUtf8(utf8);
    if (text.size() > 16) return std::nullopt;
    return dottedPassword(text);
}

std::optional<std::u16string> filePassword(const std::string& utf8) {
    const std::u16string text = fromUtf8(utf8);
    if (text.empty() || text.size() > 16) return std::nullopt;
    return text;
}

}  // namespace zerda::builder::cli
