// The options and arguments of one command: "--name value", "--name=value", flags, "--" ending the
// options, and positional arguments.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zerda::cli {

struct OptionSpec {
    const char* name;  // with its dashes: "--serial"
    bool takesValue;
};

class Args {
  public:
    // Throws UsageError for an unknown option, a missing value or an option given twice.
    Args(const std::vector<std::string>& words, const std::vector<OptionSpec>& specs);

    bool has(const std::string& name) const { return values_.count(name) != 0; }
    std::optional<std::string> value(const std::string& name) const;
    std::string value(const std::string& name, const std::string& fallback) const;
    // A number in [min, max] (decimal, or hexadecimal after 0x); fallback when the option is
    // absent.
    unsigned long number(const std::string& name, unsigned long fallback, unsigned long min,
                         unsigned long max) const;
    // One of the given words.
    std::string choice(const std::string& name, const std::string& fallback,
                       const std::vector<std::string>& words) const;

    const std::vector<std::string>& positional() const { return positional_; }
    // At most `max` positional arguments, else UsageError.
    void allowPositional(size_t max) const;

  private:
    std::map<std::string, std::string> values_;
    std::vector<std::string> positional_;
};

}  // namespace zerda::cli
