// The data section editor's buffer: 32 bytes seen in four views (hexadecimal, decimal and
// character grids of 4 rows of 8, and a string), the cell edits of each view, fill, clear, and
// 32-byte data files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "builder/model/BuilderText.h"

namespace zerda::builder {

enum class DataView { Hexadecimal, Decimal, Character, String };

class DataEditor {
  public:
    static constexpr size_t kSize = 32;
    static constexpr int kColumns = 8;  // data columns of a grid (column 0 is the header)
    static constexpr int kRows = 4;     // data rows of a grid (row 0 is the header)

    DataEditor() { Prepare(); }

    // On every showing of the page: 32 spaces, no data file remembered.
    void Prepare();
    // The bytes of a hexadecimal text (at most 32); bytes it does not reach keep their values.
    void LoadHex(std::u16string_view hex);
    // 64 upper-case hexadecimal digits.
    std::u16string Hex() const;
    const std::array<uint8_t, kSize>& bytes() const { return bytes_; }

    // Grid layout: byte index of a data cell, -1 for header cells or cells past the buffer.
    static int byteIndex(int row, int column);
    static std::u16string header(int number);  // "00".."07" from column or row number - 1

    // A data cell's text in a view, and the string view's text.
    std::u16string cellText(DataView view, size_t index) const;
    std::u16string stringText() const;

    // Keys a grid accepts (others are dropped): hexadecimal digits or decimal digits, plus
    // Backspace (8) and Enter (13); a-f are shown upper case.
    static bool acceptsHexKey(char16_t key);
    static bool acceptsDecimalKey(char16_t key);

    // Cell edits; each returns the text the cell shows afterwards. A value above 255 shows "00"
    // (hexadecimal) or "0" (decimal) and stores 0; text that is not a number stores 0.
    std::u16string EditHex(size_t index, std::u16string_view text);
    std::u16string EditDecimal(size_t index, std::u16string_view text);
    // The first character, or a space for an empty cell.
    void EditCharacter(size_t index, std::u16string_view text);
    // Byte i takes character i for the first 32 characters; later bytes keep their values.
    void EditString(std::u16string_view text);

    // The fill box's answer: empty changes nothing; "#65" (every "#" dropped, the rest a decimal
    // number, 256 and more fill with 0) fills with that byte; any other text with its first
    // character.
    void FillWithAnswer(std::u16string_view answer);
    // 32 spaces.
    void Clear();

    // A data file: its first 32 bytes (false when unreadable or shorter), or the 32 bytes written
    // as they are. The name is remembered on success.
    bool LoadFile(const std::string& path);
    bool SaveFile(const std::string& path);
    const std::string& fileName() const { return fileName_; }

  private:
    std::array<uint8_t, kSize> bytes_{};
    std::string fileName_;
};

// Texts of the editor.
inline constexpr TextPair kFillTitle{u"پركردن با كاراكتر", u"Fill Character"};
inline constexpr TextPair kFillPrompt{u"كاراكتر براي پركردن را وارد كنيد",
                                      u"Please Enter Fill Character"};
inline constexpr TextPair kOpenDataTitle{u"بازكردن فايل داده", u"Open Data File"};
inline constexpr TextPair kSaveDataTitle{u"ذخيره فايل داده", u"Save Data File"};
inline constexpr std::u16string_view kDataFilter = u"Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
inline constexpr std::string_view kUntitledData = "_untitleData.txt";
inline constexpr TextPair kDataReadError{u"فايل براي خواندن اطلاعات باز نشد",
                                         u"Cannot open or read data file"};
inline constexpr TextPair kDataSaveError{u"فايل داده ذخيره نشد", u"Cannot Save data file"};

// Tab captions, in tab order, and the button hints (fill, save, clear, open, write, read).
std::array<std::u16string, 4> dataViewCaptions();
std::array<std::u16string, 6> dataButtonHints();

}  // namespace zerda::builder
