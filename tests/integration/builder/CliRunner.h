// Runs zerda-builder as a child process with a virtual token directory: standard input and file
// descriptor 3 from texts, standard output and error captured in files, a time limit.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempDir.h"

namespace zerda::testing {

// Owns one run of the builder as a child process; while status_ is still negative the destructor
// kills and reaps it, so a test that never calls wait() leaves no running child behind.
class CliProcess {
  public:
    CliProcess(const std::string& workDir, const std::string& tokenDir,
               const std::vector<std::string>& args, const std::string& input,
               const std::string& fd3Input = {})
        : out_(workDir + "/out." + std::to_string(serial_++)), err_(out_ + ".err") {
        const std::string in = out_ + ".in";
        // The temporary stream is flushed and closed at the end of the statement, so the input
        // file is complete before the fork.
        std::ofstream(in) << input;
        const std::string in3 = out_ + ".fd3";
        std::ofstream(in3) << fd3Input;
        pid_ = ::fork();
        // Child branch: the argument vector is built before the standard streams are redirected,
        // with the executable path as argv[0].
        if (pid_ == 0) {
            std::vector<std::string> all = {ZERDA_BUILDER_EXE};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            // execv needs non-const char pointers; they point into `all`, which lives until the
            // exec replaces the process.
            for (auto& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::setenv("ZERDA_VIRTUAL_TOKENS", tokenDir.c_str(), 1);
            FILE* i = std::freopen(in.c_str(), "r", stdin);
            FILE* o = std::freopen(out_.c_str(), "w", stdout);
            FILE* e = std::freopen(err_.c_str(), "w", stderr);
            const int fd3 = ::open(in3.c_str(), O_RDONLY);
            // When open already returned 3 because that descriptor was free, no duplicate is
            // needed.
            if (fd3 >= 0 && fd3 != 3) ::dup2(fd3, 3);
            // The builder runs only when every redirection worked; otherwise, or when execv itself
            // fails, the child ends at once with status 127 through _exit.
            if (i && o && e && fd3 >= 0) ::execv(ZERDA_BUILDER_EXE, argv.data());
            ::_exit(127);
        }
    }
    ~CliProcess() {
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // Exit status, or -1 when it did not end in time (it is then killed).
    int wait(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (status_ < 0) {
            int raw = 0;
            if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
                // A child ended by a signal reports 128 plus the signal number, so SIGKILL gives
                // 137.
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                break;
            }
            if (std::chrono::steady_clock::now() > end) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                status_ = -1;
                return -1;
            }
            // Polls every 20 ms instead of blocking, so the time limit is checked on each round.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return status_;
    }
    void signal(int sig) { ::kill(pid_, sig); }
    // Waits until standard output contains the text.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        // Rereads the whole output file on each round; text shows up only once the child has
        // flushed its standard output.
        while (out().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    // Reads the capture files directly, so this also works while the child is still running.
    std::string out() const { return TempDir::read(out_); }
    std::string err() const { return TempDir::read(err_); }

  private:
    static inline int serial_ = 0;
    std::string out_, err_;
    pid_t pid_ = -1;
    int status_ = -1;
};

}  // namespace zerda::testing
