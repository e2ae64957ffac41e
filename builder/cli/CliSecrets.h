// Secrets of the command line (file passwords, token credentials): never from the arguments. On a
// terminal they are asked for without echo; otherwise each secret is one line of standard input,
// or of the file descriptor given with --password-fd, in the order the command's help lists.
#pragma once

#include <optional>
#include <string>

#include "builder/cli/CliArgs.h"
#include "builder/model/ConfigFile.h"
#include "builder/model/TokenDetail.h"

namespace zerda::builder::cli {

class SecretInput {
  public:
    // fd < 0: standard input (a terminal is prompted through /dev/tty without echo).
    explicit SecretInput(int fd);
    ~SecretInput();
    SecretInput(const SecretInput&) = delete;
    SecretInput& operator=(const SecretInput&) = delete;

    // The next secret; nullopt when the input ended. With confirm, a terminal asks twice and the
    // answers must match.
    std::optional<std::string> ask(const std::string& prompt, bool confirm = false);

  private:
    std::optional<std::string> readLine();
    std::optional<std::string> prompt(const std::string& text);

    int fd_;
    bool terminal_;
    std::string buffer_;
};

// The input of a command's secrets: the descriptor of --password-fd, else standard input.
SecretInput secretInput(const Args& args);

// Opens a recipe with its file password read from in (none for .xml). Prints the open's message
// on failure and returns nullopt.
std::optional<OpenOutcome> openRecipe(const std::string& path, SecretInput& in, TokenDetail& d);

// The dotted 16-byte form of a token password: 16 decimal values joined by "." are taken as they
// are; any other text is its code-page bytes padded with zeros (at most 16 bytes). nullopt for a
// longer text.
std::optional<std::u16string> tokenPassword(const std::string& utf8);

// A file password as text (at most 16 bytes in the code page); nullopt when longer or empty.
std::optional<std::u16string> filePassword(const std::string& utf8);

}  // namespace zerda::builder::cli
