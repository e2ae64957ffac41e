// zerda: the everyday command-line tool for Zerda tokens, a client of the LZerdaToken C ABI only.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "Exit.h"
#include "Secrets.h"

#ifndef ZERDA_VERSION
#define ZERDA_VERSION "unknown"
#endif

namespace zerda::cli {
namespace {

struct Family {
    const char* heading;
    std::vector<Command> commands;
};

// Built anew on each call; this order is the order of the help listing and of the search in run.
std::vector<Family> families() {
    return {
        {"Tokens", deviceCommands()},
        {"Data memory", dataCommands()},
        {"User cipher and credentials", credentialCommands()},
        {"RSA, hashing and the key server", cryptoCommands()},
        {"This machine", diagnoseCommands()},
    };
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

std::string overview() {
    std::string out =
        "Usage: zerda COMMAND [OPTIONS]\n"
        "\n"
        "The everyday tool for Zerda USB security tokens: list and watch the tokens, read and\n"
        "write their data memory, use their cipher and RSA key pair, and find out what keeps a\n"
        "token from being seen. It uses the LZerdaToken library.\n";
    for (const auto& family : families()) {
        out += "\n" + std::string(family.heading) + ":\n";
        for (const auto& c : family.commands) {
            char line[160];
            // Command words are padded to 18 columns; snprintf cuts a line longer than the
            // 160-byte buffer.
            std::snprintf(line, sizeof line, "  %-18s %s\n", joined(c.words).c_str(), c.summary);
            out += line;
        }
    }
    out +=
        "\n"
        "Run 'zerda COMMAND --help' for the options of a command, 'zerda help --all' for\n"
        "those of every command.\n"
        "\n"
        "Options:\n"
        "  --help             show this text\n"
        "  --version          show the version\n"
        "\n"
        "Environment:\n"
        "  ZERDA_VIRTUAL_TOKENS  a directory of virtual tokens (see zerda-vtoken); the library\n"
        "                        then lists those instead of hardware\n"
        "  ZERDA_DIAGNOSE_ROOT   the root under which zerda diagnose looks (default /)\n"
        "\n";
    out += kSecretsHelp;
    out += "\n";
    out += kExitStatusHelp;
    return out;
}

// A command asks for secrets exactly when it declares --secrets-fd, which decides whether its help
// gains kSecretsHelp.
bool takesSecrets(const Command& c) {
    for (const auto& o : c.options) {
        if (std::string(o.name) == "--secrets-fd") return true;
    }
    return false;
}

std::string commandHelp(const Command& c) {
    std::string out = c.help;
    if (takesSecrets(c)) out += std::string("\n") + kSecretsHelp;
    return out + "\n" + kExitStatusHelp;
}

bool asksForHelp(const std::vector<std::string>& words) {
    for (const auto& w : words) {
        // Words after "--" are arguments, so a literal --help there does not ask for help.
        if (w == "--") return false;
        if (w == "--help" || w == "-h") return true;
    }
    return false;
}

int run(const std::vector<std::string>& argv) {
    // With no command, the overview goes to standard error with the usage status; help that was
    // asked for goes to standard output with status 0.
    if (argv.empty()) {
        std::fputs(overview().c_str(), stderr);
        return kExitUsage;
    }
    if (argv[0] == "--help" || argv[0] == "-h" || (argv[0] == "help" && argv.size() == 1)) {
        std::fputs(overview().c_str(), stdout);
        return kExitOk;
    }
    if (argv[0] == "help" && argv.size() == 2 && argv[1] == "--all") {
        // Every command's help, one after the other (the manual page's COMMANDS section).
        for (const auto& family : families()) {
            for (const auto& c : family.commands) std::printf("%s\n", c.help);
        }
        return kExitOk;
    }
    if (argv[0] == "--version") {
        std::printf("zerda %s\n", ZERDA_VERSION);
        return kExitOk;
    }
    // "zerda help rsa sign" is "zerda rsa sign --help".
    std::vector<std::string> words = argv;
    // help alone and help --all were handled above, so words is not empty after the erase.
    if (words[0] == "help") {
        words.erase(words.begin());
        words.push_back("--help");
    }

    std::optional<Command> found;
    std::vector<std::string> group;  // subcommands of a first word, for a helpful message
    // Every command sharing the first word adds its second word to group; a command matches when
    // its words are a prefix of the input, and a later match in families() order replaces an
    // earlier one.
    for (const auto& family : families()) {
        for (const auto& c : family.commands) {
            if (c.words[0] != words[0]) continue;
            if (c.words.size() > 1) group.push_back(c.words[1]);
            if (words.size() >= c.words.size() &&
                std::equal(c.words.begin(), c.words.end(), words.begin())) {
                found = c;
            }
        }
    }
    // For a first word known only through its subcommands, as in "zerda rsa", they are listed: on
    // standard output as help, otherwise in the usage error.
    if (!found) {
        if (group.empty()) throw UsageError{"unknown command " + words[0]};
        std::string list;
        for (const auto& g : group) list += (list.empty() ? "" : ", ") + g;
        if (asksForHelp(words)) {
            std::printf(
                "Usage: zerda %s SUBCOMMAND [OPTIONS]\n\nSubcommands: %s\n"
                "Run 'zerda %s SUBCOMMAND --help' for one of them.\n",
                words[0].c_str(), list.c_str(), words[0].c_str());
            return kExitOk;
        }
        throw UsageError{words[0] + " needs one of: " + list};
    }
    const std::vector<std::string> rest(words.begin() + static_cast<long>(found->words.size()),
                                        words.end());
    if (asksForHelp(rest)) {
        std::fputs(commandHelp(*found).c_str(), stdout);
        return kExitOk;
    }
    try {
        // Adds the command's own help hint; main then sees it and adds no general one.
        return found->run(Args(rest, found->options));
    } catch (UsageError& e) {
        e.message += "\nTry 'zerda " + joined(found->words) + " --help'.";
        throw;
    }
}

}  // namespace
}  // namespace zerda::cli

int main(int argc, char** argv) {
    using namespace zerda::cli;
    // Standard output is flushed before each message so output already written comes before the
    // error.
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "zerda: %s\n", e.message.c_str());
        // A usage error that already carries a command hint from run gets no second one.
        if (e.message.find("Try 'zerda") == std::string::npos)
            std::fputs("Try 'zerda --help'.\n", stderr);
        return kExitUsage;
    } catch (const Failure& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "zerda: %s\n", e.message.c_str());
        // Failures carry their own exit status; any other exception exits with kExitFailed.
        return e.code;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "zerda: %s\n", e.what());
        return kExitFailed;
    }
}
