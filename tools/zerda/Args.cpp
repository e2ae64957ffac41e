/*
 * Sorts command-line words into options and positional words, checked against a list of option
 * specs. A word of two or more characters that starts with '-' is looked up by its name up to any
 * '='; every other word, and every word after "--", is positional. Option values are stored by
 * name and read later through value, number and choice, which fall back when the option is absent.
 * Any unknown, repeated, malformed or out-of-range input throws UsageError, and allowPositional
 * lets a command refuse extra positional words.
 */
#include "Args.h"

#include "Exit.h"
#include "Text.h"

namespace zerda::cli {

Args::Args(const std::vector<std::string>& words, const std::vector<OptionSpec>& specs) {
    bool optionsEnded = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // A lone "-" is shorter than two characters, so it counts as positional.
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            positional_.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        const size_t eq = word.find('=');
        const std::string name = word.substr(0, eq);
        const OptionSpec* spec = nullptr;
        for (const auto& s : specs) {
            // No break: if two specs share a name, the last one wins.
            if (name == s.name) spec = &s;
        }
        if (!spec) throw UsageError{"unknown option " + name};
        if (values_.count(name)) throw UsageError{name + " given twice"};
        if (!spec->takesValue) {
            if (eq != std::string::npos) throw UsageError{name + " takes no value"};
            // A flag is stored as an empty string, so value() still returns an engaged optional
            // and presence can be told apart from absence.
            values_[name] = "";
        } else if (eq != std::string::npos) {
            values_[name] = word.substr(eq + 1);
        } else {
            if (i + 1 >= words.size()) throw UsageError{name + " needs a value"};
            // The next word is taken as the value even when it starts with '-': "--out -x" stores
            // "-x".
            values_[name] = words[++i];
        }
    }
}

std::optional<std::string> Args::value(const std::string& name) const {
    const auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::string Args::value(const std::string& name, const std::string& fallback) const {
    return value(name).value_or(fallback);
}

unsigned long Args::number(const std::string& name, unsigned long fallback, unsigned long min,
                           unsigned long max) const {
    const auto text = value(name);
    if (!text) return fallback;
    // parseNumber is given max as the upper bound and min is checked here; with min 1 and max 10,
    // "0" throws.
    const auto v = parseNumber(*text, max);
    if (!v || *v < min) {
        throw UsageError{name + " needs a number from " + std::to_string(min) + " to " +
                         std::to_string(max)};
    }
    return *v;
}

std::string Args::choice(const std::string& name, const std::string& fallback,
                         const std::vector<std::string>& words) const {
    // The fallback is checked against the words too, so a fallback missing from the list also
    // throws.
    const std::string v = value(name, fallback);
    std::string list;
    for (const auto& w : words) {
        if (v == w) return v;
        list += (list.empty() ? "" : ", ") + w;
    }
    throw UsageError{name + " needs one of " + list};
}

void Args::allowPositional(size_t max) const {
    // The message names the first extra word, the one at index max.
    if (positional_.size() > max) throw UsageError{"unexpected argument " + positional_[max]};
}

}  // namespace zerda::cli
