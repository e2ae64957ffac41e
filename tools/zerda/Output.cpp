/*
 * Produces the tool's JSON text and moves bytes between files, standard input and standard output.
 * Json appends to one string as calls arrive and keeps a count of values per open bracket, which
 * tells it where commas, newlines and indentation go. Calls must nest, each end matching an
 * earlier begin, and each key must be followed by exactly one value. readInput and writeOutput
 * turn every open, read, write or close failure into a Failure with status 4. readOperand takes
 * the command's operand from either a positional argument or --input.
 */
#include "Output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Args.h"
#include "Exit.h"

namespace zerda::cli {

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (u < 0x20 || u == 0x7F) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04X", u);
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

void Json::newline() {
    if (!pretty_) return;
    out_ += '\n';
    // Indents two blanks per open level; compact output adds nothing here.
    out_.append(2 * counts_.size(), ' ');
}

void Json::beforeValue() {
    // A value right after its key follows the ": " with no separator or line break.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!counts_.empty()) {
        // Every value after the first at a level gets a comma. Compact output adds a blank, so a
        // one-line document reads {"a": 1, "b": 2}.
        if (counts_.back()++ > 0) out_ += pretty_ ? "," : ", ";
        newline();
    }
}

Json& Json::open(char bracket) {
    beforeValue();
    out_ += bracket;
    counts_.push_back(0);
    return *this;
}

Json& Json::close(char bracket) {
    const bool empty = counts_.back() == 0;
    // The level is popped before the newline, so the closing bracket is indented like its opener.
    // Pretty {"a":1} comes out as "{", a newline, two blanks, "a": 1, a newline, then "}". An
    // empty container stays "{}" or "[]".
    counts_.pop_back();
    if (!empty) newline();
    out_ += bracket;
    return *this;
}

Json& Json::key(std::string_view name) {
    beforeValue();
    out_ += jsonString(name) + ": ";
    afterKey_ = true;
    return *this;
}

Json& Json::value(std::string_view text) {
    beforeValue();
    out_ += jsonString(text);
    return *this;
}

Json& Json::value(long long number) {
    beforeValue();
    out_ += std::to_string(number);
    return *this;
}

Json& Json::value(bool flag) {
    beforeValue();
    out_ += flag ? "true" : "false";
    return *this;
}

Json& Json::null() {
    beforeValue();
    out_ += "null";
    return *this;
}

std::vector<uint8_t> readInput(const std::string& path) {
    const bool stdinInput = path == "-";
    // "-" reads descriptor 0, which is never closed here.
    const int fd = stdinInput ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Failure{kExitInput, "cannot open " + path + ": " + std::strerror(errno)};
    std::vector<uint8_t> data;
    uint8_t buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A read interrupted by a signal is retried rather than reported.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // errno is saved before close, which may change it.
            const int e = errno;
            if (!stdinInput) ::close(fd);
            throw Failure{kExitInput, "cannot read " +
                                          (stdinInput ? std::string("standard input") : path) +
                                          ": " + std::strerror(e)};
        }
        // A read of zero bytes means end of input; an empty file gives an empty vector.
        if (n == 0) break;
        data.insert(data.end(), buf, buf + n);
    }
    if (!stdinInput) ::close(fd);
    return data;
}

void writeOutput(const std::optional<std::string>& path, std::string_view bytes) {
    const bool toStdout = !path || path->empty() || *path == "-";
    const std::string name = toStdout ? "standard output" : *path;
    // Flushes stdio's buffer first, so text already printed through stdout comes before these raw
    // bytes on descriptor 1.
    std::fflush(stdout);
    const int fd =
        toStdout ? 1 : ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw Failure{kExitInput, "cannot create " + name + ": " + std::strerror(errno)};
    size_t done = 0;
    while (done < bytes.size()) {
        // Short writes are continued until every byte is out.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            if (!toStdout) ::close(fd);
            throw Failure{kExitInput, "cannot write " + name + ": " + std::strerror(e)};
        }
        done += static_cast<size_t>(n);
    }
    // A close error counts as a write failure, since delayed write errors can surface there.
    // Standard output is left open.
    if (!toStdout && ::close(fd) != 0) {
        throw Failure{kExitInput, "cannot write " + name + ": " + std::strerror(errno)};
    }
}

Operand readOperand(const Args& args, std::string_view what, std::string_view name) {
    const auto input = args.value("--input");
    const std::string w(what), n(name);
    if (input && !args.positional().empty())
        throw UsageError{"give the " + w + " either as " + n + " or with --input"};
    if (!input && args.positional().empty())
        throw UsageError{"no " + w + " given (" + n + " or --input FILE)"};
    // Only the first positional argument is used.
    if (!input) return {args.positional()[0], false};
    const auto bytes = readInput(*input);
    // File bytes are carried unchanged in a std::string, so they may hold NULs or text that is not
    // UTF-8.
    return {std::string(bytes.begin(), bytes.end()), true};
}

}  // namespace zerda::cli
