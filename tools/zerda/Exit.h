// Exit status of the tool and the two ways a command ends early.
#pragma once

#include <string>

namespace zerda::cli {

enum ExitCode : int {
    kExitOk = 0,
    kExitFailed = 1,   // the library or the token reported an error
    kExitUsage = 2,    // bad command line
    kExitNoToken = 3,  // no token found, or not the one asked for
    kExitInput = 4,    // a secret, input file or output file could not be read or written
    kExitTimeout = 5,  // watch: the time ran out before the expected events
};

// The exit status table, as every --help shows it.
inline constexpr const char* kExitStatusHelp = R"(Exit status:
  0  success
  1  the library or the token reported an error (its number and description are printed)
  2  bad usage
  3  no token found, or none with the given serial
  4  a secret, input file or output file could not be read or written
  5  watch: the timeout passed before --count events were seen
)";

// A command that cannot go on: "zerda: <message>" and the exit status.
struct Failure {
    int code;
    std::string message;
};

// A command line the command does not accept.
struct UsageError {
    std::string message;
};

}  // namespace zerda::cli
