/*
 * Splits a command's arguments into positional words, flags and options that take a value, and
 * answers queries about them afterwards. The constructor does all the checking and throws
 * UsageError; value and number only look up what it stored, and number parses and range-checks as
 * well. choice maps an option's word to its index.
 */
#include "builder/cli/CliArgs.h"

#include <charconv>

namespace zerda::builder::cli {

Args::Args(int argc, char** argv, int first, const std::set<std::string>& valueOptions,
           const std::set<std::string>& flags) {
    for (int i = first; i < argc; ++i) {
        const std::string a = argv[i];
        // Anything not starting with "--", including "-x" or "-", is positional.
        if (a.rfind("--", 0) != 0) {
            positional_.push_back(a);
            continue;
        }
        // A name listed both as a flag and as a value option is treated as a flag.
        if (flags.count(a)) {
            if (!flags_.insert(a).second) throw UsageError(a + " given twice");
        } else if (valueOptions.count(a)) {
            if (i + 1 >= argc) throw UsageError(a + " needs a value");
            // The next argument is taken as the value even if it starts with "--": "--log --all"
            // sets log to "--all".
            if (!values_.emplace(a, argv[++i]).second) throw UsageError(a + " given twice");
        } else {
            throw UsageError("unknown option " + a);
        }
    }
}

std::optional<std::string> Args::value(const std::string& name) const {
    const auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::optional<long> Args::number(const std::string& name, long max) const {
    const auto text = value(name);
    if (!text) return std::nullopt;
    long v = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
    // The whole text must be decimal within 0..max: "12x" stops early, "-3" is negative, and a
    // value too large for long sets ec; each of these throws.
    if (text->empty() || ec != std::errc() || end != text->data() + text->size() || v < 0 ||
        v > max) {
        throw UsageError(name + " needs a number from 0 to " + std::to_string(max));
    }
    return v;
}

int choice(const std::string& option, const std::string& value,
           const std::vector<std::string>& words) {
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == value) return static_cast<int>(i);
    }
    std::string list;
    // For words {"keep","random"} and value "x", the message reads "--user-key takes keep|random"
    // when option is "--user-key".
    for (const auto& w : words) list += (list.empty() ? "" : "|") + w;
    throw UsageError(option + " takes " + list);
}

}  // namespace zerda::builder::cli
