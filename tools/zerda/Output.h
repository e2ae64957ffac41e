// What the tool prints and reads besides secrets: JSON documents, input files and output files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zerda::cli {

class Args;

// Builds one JSON value. Pretty output indents by two blanks; compact output is one line (for
// watch, one event a line).
class Json {
  public:
    explicit Json(bool pretty = true) : pretty_(pretty) {}
    Json& beginObject() { return open('{'); }
    Json& endObject() { return close('}'); }
    Json& beginArray() { return open('['); }
    Json& endArray() { return close(']'); }
    Json& key(std::string_view name);
    Json& value(std::string_view text);
    Json& value(const char* text) { return value(std::string_view(text)); }
    Json& value(const std::string& text) { return value(std::string_view(text)); }
    Json& value(long long number);
    Json& value(bool flag);
    Json& null();
    // The document, ended by a newline.
    std::string str() const { return out_ + "\n"; }

  private:
    Json& open(char bracket);
    Json& close(char bracket);
    void beforeValue();
    void newline();

    bool pretty_;
    std::string out_;
    std::vector<int> counts_;  // values written so far at each open level
    bool afterKey_ = false;
};

// A JSON string literal of UTF-8 text.
std::string jsonString(std::string_view text);

// The bytes of a file, or of standard input for "-". Ends the command with status 4 on failure.
std::vector<uint8_t> readInput(const std::string& path);
// Writes bytes to a file, or to standard output when path is empty or "-". Status 4 on failure.
void writeOutput(const std::optional<std::string>& path, std::string_view bytes);

// The operand of a command: its positional argument, or the bytes of --input FILE (read here).
struct Operand {
    std::string bytes;
    bool fromInput = false;
};
// Exactly one of the two must be given, else UsageError naming the operand by what and name
// ("message", "TEXT").
Operand readOperand(const Args& args, std::string_view what, std::string_view name);

}  // namespace zerda::cli
