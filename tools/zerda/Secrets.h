// Secrets (VIDs, passwords, PINs, keys) come from a file descriptor (--secrets-fd N), from the
// terminal without echo, or from standard input, one a line in the order the command asks for
// them; never from the command line.
#pragma once

#include <string>

namespace zerda::cli {

class Args;

// The option every command that asks for secrets accepts.
inline constexpr const char* kSecretsHelp = R"(Secrets:
  VIDs, passwords, PINs and keys are never given as arguments. They are read one a line,
  in the order the command's help lists them, from the file descriptor of --secrets-fd N
  when given, else from the terminal without echo when standard input is a terminal,
  else from standard input. A VID is 4 decimal values joined by "." (1.2.3.4) or 8
  hexadecimal digits; a password, PIN or key is 16 values
  (1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16) or 32 hexadecimal digits.
)";

class Secrets {
  public:
    // dataOnStdin: the command reads its data from standard input, which secrets may then not
    // share.
    explicit Secrets(const Args& args, bool dataOnStdin = false);
    ~Secrets();
    Secrets(const Secrets&) = delete;
    Secrets& operator=(const Secrets&) = delete;

    // The next secret, `count` bytes, as the dotted text the library takes. Ends the command with
    // status 4 when it cannot be read or is malformed.
    std::string read(const std::string& prompt, size_t count);
    // A new secret; on a terminal it is asked twice and both must agree.
    std::string readNew(const std::string& prompt, size_t count);

  private:
    std::string line(const std::string& prompt);
    std::string readLineFrom(int fd);

    int fd_ = -1;            // where secrets come from
    bool terminal_ = false;  // fd_ is the terminal: prompt and switch echo off
    bool ownFd_ = false;
    std::string source_;  // for messages
};

// The VID and password of an access level, or (user) VID 0.0.0.0 and the end user's PIN, as the
// library's dotted texts.
struct AccessLevel {
    std::string vid;
    std::string password;
    ~AccessLevel();
};
AccessLevel readAccessLevel(Secrets& secrets, bool user);

}  // namespace zerda::cli
