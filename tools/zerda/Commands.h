// The commands of zerda, by family; main.cpp finds the one the command line names.
#pragma once

#include <string>
#include <vector>

#include "Args.h"

namespace zerda::cli {

struct Command {
    std::vector<std::string> words;  // {"rsa", "sign"}
    const char* summary;             // one line for the overview of zerda --help
    const char* help;                // the whole text of zerda WORDS --help (exit status appended)
    std::vector<OptionSpec> options;
    int (*run)(const Args& args);
};

// list, info, watch
std::vector<Command> deviceCommands();
// read, write
std::vector<Command> dataCommands();
// encrypt, decrypt, pin change, key set
std::vector<Command> credentialCommands();
// rsa ..., hash, pubkey fetch
std::vector<Command> cryptoCommands();
// diagnose
std::vector<Command> diagnoseCommands();

}  // namespace zerda::cli
