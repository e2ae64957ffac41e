/*
 * Keeps the editor's 32 data bytes and turns them into text and back: hexadecimal for the whole
 * buffer, per-cell text in each view, typed cell edits, a fill answer and raw data files. Numeric
 * edits go through trimmed and parse, and character edits through the platform code page, so a
 * cell's shown text and its stored byte come from the same value. Prepare resets both the bytes
 * and the remembered file name, while Clear resets only the bytes.
 */
#include "builder/model/DataEditor.h"

#include <fstream>
#include <iterator>

#include "builder/model/TokenDetail.h"
#include "core/devices/ConvertorUnit.h"
#include "platform/TextCodec.h"
#include "platform/codepage.h"

namespace zerda::builder {
namespace {

// Drops leading and trailing spaces and every control character (anything up to U+0020), so a
// pasted tab or line end does not stop a number from parsing.
std::u16string_view trimmed(std::u16string_view s) {
    while (!s.empty() && s.front() <= u' ') s.remove_prefix(1);
    while (!s.empty() && s.back() <= u' ') s.remove_suffix(1);
    return s;
}

// The value of the text in the base; nullopt when it is not a number.
std::optional<unsigned long> parse(std::u16string_view text, int base) {
    text = trimmed(text);
    // At most eight digits, so even eight hexadecimal digits (up to 0xFFFFFFFF) fit in an unsigned
    // long.
    if (text.empty() || text.size() > 8) return std::nullopt;
    unsigned long v = 0;
    for (char16_t c : text) {
        const int d = text::hexValue(c);
        // hexValue serves both bases, and a digit at or above the base is refused, so "1A" fails
        // in base 10 while "1F" in base 16 gives 1*16 + 15 = 31.
        if (d < 0 || d >= base) return std::nullopt;
        v = v * static_cast<unsigned long>(base) + static_cast<unsigned long>(d);
    }
    return v;
}

uint8_t byteOfChar(char16_t c) {
    // One character is converted through the platform code page; a character that yields no byte
    // becomes a space (0x20).
    const std::string b = platform::toCodePage(std::u16string(1, c));
    return b.empty() ? 0x20 : static_cast<uint8_t>(b[0]);
}

}  // namespace

void DataEditor::Prepare() {
    Clear();
    fileName_.clear();
}

void DataEditor::Clear() {
    bytes_.fill(0x20);
}

void DataEditor::LoadHex(std::u16string_view hex) {
    // Stops at 32 bytes or when no full pair is left, so an odd trailing digit is ignored; a pair
    // that is not hexadecimal stores 0.
    for (size_t i = 0; i < kSize && 2 * i + 1 < hex.size(); ++i) {
        const int v = HexPairValue(hex[2 * i], hex[2 * i + 1]);
        bytes_[i] = static_cast<uint8_t>(v < 0 ? 0 : v);
    }
}

std::u16string DataEditor::Hex() const {
    std::u16string out;
    for (uint8_t b : bytes_) text::appendHexByte(out, b);
    return out;
}

int DataEditor::byteIndex(int row, int column) {
    if (row < 1 || column < 1 || row > kRows || column > kColumns) return -1;
    // Row 2, column 3 gives (2-1)*8 + (3-1) = 10; row or column 0 is the header and gives -1.
    const int index = (row - 1) * kColumns + (column - 1);
    return index < static_cast<int>(kSize) ? index : -1;
}

std::u16string DataEditor::header(int number) {
    std::u16string out;
    text::appendHexByte(out, static_cast<uint8_t>(number - 1));
    return out;
}

std::u16string DataEditor::cellText(DataView view, size_t index) const {
    // at() throws std::out_of_range for an index past 31.
    const uint8_t b = bytes_.at(index);
    switch (view) {
        case DataView::Hexadecimal: {
            std::u16string out;
            text::appendHexByte(out, b);
            return out;
        }
        case DataView::Decimal:
            return Widen(std::to_string(b));
        default:
            return std::u16string(1, platform::codePageChar(b));
    }
}

std::u16string DataEditor::stringText() const {
    std::u16string out;
    for (size_t i = 0; i < kSize; ++i) out += cellText(DataView::Character, i);
    return out;
}

bool DataEditor::acceptsHexKey(char16_t k) {
    return text::hexValue(k) >= 0 || k == 8 || k == 13;
}

bool DataEditor::acceptsDecimalKey(char16_t k) {
    return (k >= u'0' && k <= u'9') || k == 8 || k == 13;
}

std::u16string DataEditor::EditHex(size_t index, std::u16string_view text) {
    const unsigned long v = parse(text, 16).value_or(0);
    if (v > 255) {
        bytes_.at(index) = 0;
        return u"00";
    }
    bytes_.at(index) = static_cast<uint8_t>(v);
    std::u16string shown(trimmed(text));
    // Upper-cases a-f by the ASCII distance of 32, so " 1f " stores 31 and shows "1F".
    for (char16_t& c : shown) c = (c >= u'a' && c <= u'f') ? static_cast<char16_t>(c - 32) : c;
    return shown;
}

std::u16string DataEditor::EditDecimal(size_t index, std::u16string_view text) {
    const unsigned long v = parse(text, 10).value_or(0);
    if (v > 255) {
        bytes_.at(index) = 0;
        return u"0";
    }
    bytes_.at(index) = static_cast<uint8_t>(v);
    return std::u16string(trimmed(text));
}

void DataEditor::EditCharacter(size_t index, std::u16string_view text) {
    bytes_.at(index) = text.empty() ? 0x20 : byteOfChar(text[0]);
}

void DataEditor::EditString(std::u16string_view text) {
    for (size_t i = 0; i < text.size() && i < kSize; ++i) bytes_[i] = byteOfChar(text[i]);
}

void DataEditor::FillWithAnswer(std::u16string_view answer) {
    if (answer.empty()) return;
    uint8_t value = 0;
    if (answer[0] == u'#') {
        std::u16string digits;
        for (char16_t c : answer) {
            if (c != u'#') digits.push_back(c);
        }
        // Every '#' is removed first, so "#6#5" reads as 65.
        const unsigned long v = parse(digits, 10).value_or(0);
        value = v >= 256 ? 0 : static_cast<uint8_t>(v);
    } else {
        value = byteOfChar(answer[0]);
    }
    bytes_.fill(value);
}

bool DataEditor::LoadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string data(kSize, '\0');
    in.read(data.data(), static_cast<std::streamsize>(kSize));
    // A file shorter than 32 bytes leaves both the buffer and the file name unchanged, because
    // bytes are copied only after this check; bytes past the 32nd are never read.
    if (static_cast<size_t>(in.gcount()) < kSize) return false;
    for (size_t i = 0; i < kSize; ++i) bytes_[i] = static_cast<uint8_t>(data[i]);
    fileName_ = path;
    return true;
}

bool DataEditor::SaveFile(const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(kSize));
    out.close();
    // Checked after close, so a failed write or flush also reports false; the name is kept only on
    // success.
    if (!out) return false;
    fileName_ = path;
    return true;
}

std::array<std::u16string, 4> dataViewCaptions() {
    // Captions follow the order of DataView, so a tab index matches the DataView value.
    return {choose({u"نمايش مبناي 16", u"Hexadecimal View"}),
            choose({u"نمايش مبناي 10", u"Decimal View"}),
            choose({u"نمايش كاراكتري", u"Character View"}),
            choose({u"نمايش رشته اي", u"String View"})};
}

std::array<std::u16string, 6> dataButtonHints() {
    return {choose({u"پركردن با حرف", u"Fill by character"}),
            choose({u"ذخيره در فايل", u"Save to file"}),
            choose({u"پاك كردن داده", u"Clear data views"}),
            choose({u"بازكردن از فايل", u"Load from file"}),
            choose({u"نوشتن در شناسه", u"Write to Token"}),
            choose({u"خواندن از شناسه", u"Read from Token"})};
}

}  // namespace zerda::builder
