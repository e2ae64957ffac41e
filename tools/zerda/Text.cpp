/*
 * Parses and formats the command line's byte and number texts: hexadecimal with optional
 * separators, dotted decimal bytes, and plain or 0x-prefixed numbers, with trim and wipe as
 * helpers for secret input. parseByteText picks the hex or dotted path by whether a "." is
 * present.
 */
#include "Text.h"

#include <charconv>
#include <cstring>

#include "platform/TextCodec.h"

namespace zerda::cli {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

// Digits pair in order: "0a:1b" gives {0x0a, 0x1b}, while "0:a1b" fails at the colon after a lone
// digit. Empty text yields an empty vector, not nullopt.
std::optional<std::vector<uint8_t>> fromHex(std::string_view text) {
    std::vector<uint8_t> out;
    out.reserve(text.size() / 2);
    int high = -1;
    for (char c : text) {
        if (isBlank(c) || c == ':' || c == '-') {
            if (high >= 0) return std::nullopt;  // a separator inside a pair
            continue;
        }
        const int v = text::hexValue(c);
        if (v < 0) return std::nullopt;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0) return std::nullopt;
    return out;
}

std::optional<std::vector<uint8_t>> parseByteText(std::string_view text, size_t count) {
    text = trim(text);
    if (text.find('.') == std::string_view::npos) {
        // Separators count toward the length, so with count 4 "0a:0b:0c:0d" (11 characters) is
        // refused.
        if (text.size() != 2 * count) return std::nullopt;
        return fromHex(text);
    }
    std::vector<uint8_t> out;
    while (true) {
        const size_t dot = text.find('.');
        const std::string_view item = text.substr(0, dot);
        // Items must be non-empty digits, so "1..2", a trailing dot, signs and 0x are refused; one
        // item past count fails at once.
        const bool decimal = !item.empty() && item.find_first_not_of("0123456789") == item.npos;
        const auto value = decimal ? parseNumber(item, 255) : std::nullopt;
        if (!value || out.size() == count) return std::nullopt;
        out.push_back(static_cast<uint8_t>(*value));
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    if (out.size() != count) return std::nullopt;
    return out;
}

std::string toDotted(const std::vector<uint8_t>& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += '.';
        out += std::to_string(bytes[i]);
    }
    return out;
}

std::optional<unsigned long> parseNumber(std::string_view text, unsigned long max) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    unsigned long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
    // The end check refuses "12a"; a bare "0x" is not longer than 2, stays decimal and fails at
    // the x.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v > max) {
        return std::nullopt;
    }
    return v;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

void wipe(std::string& secret) {
    // Writing through volatile keeps the zeroing from being dropped as a dead store before clear.
    volatile char* p = secret.data();
    for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
    secret.clear();
}

}  // namespace zerda::cli
