// Arguments of zerda-builder's commands: positional arguments, options with a value and flags.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace zerda::builder::cli {

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Args {
  public:
    // Parses argv[first..]: "--name value" for valueOptions, "--name" for flags, anything else
    // not starting with "--" is positional. Throws UsageError for unknown or repeated options.
    Args(int argc, char** argv, int first, const std::set<std::string>& valueOptions,
         const std::set<std::string>& flags);

    const std::vector<std::string>& positional() const { return positional_; }
    bool flag(const std::string& name) const { return flags_.count(name) != 0; }
    std::optional<std::string> value(const std::string& name) const;
    // A number option; UsageError when it is not a non-negative decimal number up to max.
    std::optional<long> number(const std::string& name, long max) const;

  private:
    std::vector<std::string> positional_;
    std::map<std::string, std::string> values_;
    std::set<std::string> flags_;
};

// One of the words, or UsageError naming the option.
int choice(const std::string& option, const std::string& value,
           const std::vector<std::string>& words);

}  // namespace zerda::builder::cli
