// zerda-builder: programs tokens from recipes, writes and shows recipes, and resets, enables
// and clears the PIN of tokens, over the builder's model.
#include <cstdio>
#include <cstring>
#include <string>

#include "builder/cli/CliCommands.h"
#include "builder/model/BuilderText.h"

namespace zerda::builder::cli {

// Returns 1 so callers can write `return fail(...)` or assign it to a status.
int fail(const std::string& message) {
    std::fprintf(stderr, "zerda-builder: %s\n", message.c_str());
    return 1;
}

}  // namespace zerda::builder::cli

int main(int argc, char** argv) {
    using namespace zerda::builder::cli;
    // The language is set before any text is chosen.
    zerda::builder::setLanguage(zerda::Language::English);
    const std::string command = argc > 1 ? argv[1] : "";
    // --help or -h anywhere wins over running the command. As the first argument it prints the
    // general help; later, the help of argv[1].
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(helpText(i > 1 ? command : ""), stdout);
            return 0;
        }
    }
    // Exit status: 2 for a usage error, 1 for other exceptions, otherwise the command's own
    // status.
    try {
        if (command == "program") return runProgram(argc, argv);
        if (command == "show") return runShow(argc, argv);
        if (command == "new") return runNew(argc, argv);
        if (command == "edit") return runEdit(argc, argv);
        if (command == "convert") return runConvert(argc, argv);
        if (command == "status") return runStatus(argc, argv);
        if (command == "reset" || command == "enable" || command == "clear-pin") {
            return runResetAction(command, argc, argv);
        }
        throw UsageError(command.empty() ? "no command given" : "unknown command " + command);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "zerda-builder: %s (zerda-builder --help)\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
