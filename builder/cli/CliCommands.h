// The commands of zerda-builder. Each returns the exit status: 0 success, 1 failure, 2 bad usage
// (thrown as UsageError and reported by main).
#pragma once

#include <string>

#include "builder/cli/CliArgs.h"

namespace zerda::builder::cli {

int runShow(int argc, char** argv);
int runNew(int argc, char** argv);
int runEdit(int argc, char** argv);
int runConvert(int argc, char** argv);
int runProgram(int argc, char** argv);
int runStatus(int argc, char** argv);
// action: "reset", "enable" or "clear-pin".
int runResetAction(const std::string& action, int argc, char** argv);

// Help of a command, or the overview for "".
const char* helpText(const std::string& command);

// Prints "zerda-builder: message" on standard error; returns 1.
int fail(const std::string& message);

}  // namespace zerda::builder::cli
